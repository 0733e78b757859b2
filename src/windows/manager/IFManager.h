#pragma once
// The in-game interface manager: built when the player enters the world while none exists,
// deleted when the game scene is left. It builds every in-game window in its fixed order
// (InterfaceWindows.h), keeps a pointer to each, and offers the operations the windows share.
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/INTERBASE.h"
#include "windows/manager/InterfaceWindows.h"

namespace rozu {
class cTexture;
}
class CBalloonMng;
class QuickClass;

constexpr int kDebuffIconCount = 27;
constexpr int kSavedPlaceCount = 30;
constexpr int kSavedPlaceNameSize = 15;
constexpr uint32_t kShortcutFormat = 1064;
constexpr uint32_t kOldShortcutFormat = 1000;
// Direct-input keys the manager listens to: left Ctrl, left Alt, right Alt.
constexpr int kInterfaceManagerKeys[3] = {29, 56, 184};
constexpr int kMsgHudRelayout = 1135;
constexpr const char* kPkButtonImage = "..\\datas\\interface\\data\\btn_pk.bmp";
constexpr const char* kDebuffIconFolder = "..\\datas\\interface\\DATA\\";
// The debuff mini icons (0..25) and the marriage name icon (26).
extern const char* const kDebuffIconFiles[kDebuffIconCount];
// The icons an NPC's name plate shows for the four bits of its state mask (bit 0 first).
constexpr int kPlateMarkCount = 4;
extern const char* const kPlateMarkFiles[kPlateMarkCount];

// What the manager asks of the world, the party and the HUD beside its windows.
// owner: subsystems 5 and 15, world and party
struct InterfaceWorldLinks {
    std::function<int()> currentMap;
    std::function<bool(int map)> isMapSet4001;
    std::function<bool(int map)> isMapSet2401;
    std::function<bool(int map)> isMapSet21001;
    std::function<int()> mapMode;
    std::function<void()> sendWarpRequest;
    std::function<bool()> abilityResetMode;
    // The own character: its name, id, job and the slot index of the character select list.
    std::function<const char*()> ownName;
    std::function<int()> ownId;
    std::function<int()> ownJob;
    std::function<int()> selectedCharacterSlot;
    // The name of the character in that slot of the select list: the shortcut file is read as
    // the manager is built, before the server's own record names the character.
    std::function<const char*()> selectedCharacterName;
    // The five guild uniform colours (read and written by the shortcut file).
    std::function<void(uint16_t* five)> guildColours;
    std::function<void(const uint16_t* five)> setGuildColours;
    // The IME view reports no active composition mode: the native conversion mode is set.
    std::function<void()> setNativeImeMode;
};
InterfaceWorldLinks& InterfaceWorld();

class IFManager : public INTERBASE {
public:
    IFManager();
    ~IFManager() override;

    // Keys, the frame update, Enter, server messages, the HUD's buttons and hot keys, the
    // screen-size change and the HUD relayout (ManagerMessages.cpp).
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The manager's own reader of a server message of length bytes (ServerMessages.cpp).
    void DispatchServerMessage(const uint8_t* packet, int length);
    // The action and notice messages (ActionMessages.cpp); false for another opcode.
    // Message 5897, the event's state: its lines, its notice and its buff-list icon.
    void OnEventState(const uint8_t* packet, int length);
    // Message 213, the web mall's page: its lines and the close of the web window's page.
    void OnWebMallPage(const uint8_t* packet, int length);
    bool OnActionMessage(const uint8_t* packet, int length);

    // The window of the slot, or null (never built, or built by nobody).
    OBJECT* Window(InterfaceWindowSlot slot) const {
        return windows_[static_cast<int>(slot)];
    }
    template <class T>
    T* WindowAs(InterfaceWindowSlot slot) const {
        return static_cast<T*>(Window(slot));
    }
    // The registered query to the slot's window; 0 when the window or the query is missing.
    intptr_t Query(InterfaceWindowSlot slot, InterfaceQuery query, intptr_t arg = 0) const;
    void ToggleWindow(InterfaceWindowSlot slot, int on);

    // A system line to the chat window (text number, colour code); the scratch texts 1022 and
    // 1023 are cleared after the line was added.
    void AddSysMessage(int text, int colour);

    // Shared operations (ManagerOperations.cpp).
    // The title of (side, job, grade) cut to titleSize, and the two 3-byte labels; plain drops
    // the first of two side-0 titles. Reads only the tables: callable without a manager.
    static bool GetClassTitle(int side, int job, int grade, char* title, int titleSize,
                              char* label1, char* label2, bool plain);
    void ShowDeathWindow();
    void ShowReviveWindow();
    int OpenPersonalShop(int open);
    // Escape: the first window of the chain that takes it.
    void CloseTopWindow();
    bool CloseAllWindows();
    void CloseWindowsOnWarp();
    void CloseCharmWindows();
    // 0 no party or not asked, 1 not the leader, 2 the party is full but for one.
    int GetPartyInviteState();
    void SetMiniMap(int map);
    // The combo acquisition picture of the count rises over the local player.
    void ShowComboAcquisition(int count);
    // The first of the 66 bag slots of the own inventory list whose item has the id and is
    // free (neither locked nor in use), else -1.
    int FindBagSlotByItemId(uint64_t id);
    // The mark (0 or 1) of the free item in the own inventory list's slot; an index above 114
    // is logged, one past the list's own slot count changes nothing either.
    void MaskItem(int index, int flag);

    // Per-user files (UserFiles.cpp). TRpos.cfg into TheWindowPositions() and m_nSavedPage.
    void LoadWindowPositions();
    // The shortcut file of the own character into ShortcutTable(), the technique quick slots
    // and the two colour sets.
    void LoadShortcuts();
    void SaveShortcuts();
    // TRpos.cfg, the shortcut file, TRc.cfg, then the pet quick-slot layout.
    void SaveUserFiles();
    // The colours held for the dye window and the guild until their windows take them.
    uint16_t m_aDyeColours[5] = {};
    uint16_t m_aGuildColours[5] = {};

    // The NPC speech balloons; the manager holds them until the chat window takes them over.
    CBalloonMng* Balloons() const { return balloons_.get(); }
    // The server's speech order (opcode 9217): an NPC says a line of its speaker.
    void OnSpeechOrder(const uint8_t* packet, int length);

    // The benefit state of the own character (message 249, BenefitState.cpp) and the tooltip
    // of a benefit icon from its benefit kind.
    void NfyItemBuff(const uint8_t* packet, int length);
    static void SetBenefitTooltip(QuickClass& icon);

    rozu::cTexture* DebuffIcon(int index) const {
        return index >= 0 && index < kDebuffIconCount ? debuffIcons_[index] : nullptr;
    }
    // The plate mark of state-mask bit 0..3 (null for other bits or a missing picture).
    rozu::cTexture* PlateMark(int bit) const {
        return bit >= 0 && bit < kPlateMarkCount ? plateMarks_[bit] : nullptr;
    }

    // Members read by the handlers and windows.
    int32_t m_nNpcTalkTarget = -1;
    int16_t m_wPremiumLevel = 0;
    int16_t m_wPcRoomLevel = 0;
    uint32_t m_dwServerTime = 0;
    uint32_t m_dwServerTimeTick = 0;
    int32_t m_bOptionPanelWatch = 1;
    int32_t m_nExpScale = 1;
    int32_t m_nRebirthCount = 0;
    uint32_t m_nSavedPage = 0;
    int16_t m_wLastLookId = -1;
    uint32_t m_dwLastLookTime = 0;
    uint8_t m_bNpcTalkPending = 0;
    // Set while the unlock code's box owns the keyboard: the chat line does not take it back.
    uint8_t m_bCodeEntry = 0;
    char m_szSavedPlaceNames[kSavedPlaceCount][kSavedPlaceNameSize] = {};
    uint8_t m_bBlockDrop = 0;
    uint8_t m_bExpReceived = 0;
    uint8_t m_bPetExpReceived = 0;
    uint32_t m_dwReminderTime = 0;
    uint32_t m_dwShortcutFormat = kShortcutFormat;
    uint32_t m_dwTimerBase = 0;
    uint8_t m_bQuitRequested = 0;
    uint8_t m_bQuitCompanion = 0;
    // A request to the server waits for its answer (the entry and the zone answers clear it);
    // the mode of the mode-change message (0 to 3) that the effect messages also read; the
    // flag of the interface's entry that the scene controller clears.
    uint8_t m_bRequestPending = 0;
    int32_t m_nModeValue = 0;
    uint8_t m_bInterfaceEntry = 0;

private:
    // Server messages (ServerMessages.cpp).
    void OnUserRecords(const uint8_t* packet, int length);
    void OnStateList(const uint8_t* packet, int length);
    void OnGauges(int id, const uint8_t* packet, bool target);
    void OnExperience(int id, const uint8_t* packet, bool target);
    void OnPetExperience(int64_t exp, int64_t max);
    void OnCharacterRecord(int id, const uint8_t* packet, int length, bool target);
    void OnMoney(const uint8_t* packet, bool reset);
    void OnLook(int id, const uint8_t* packet);
    void OnLevelUp(int id, const uint8_t* packet);
    void OnFullRecord(int header, const uint8_t* packet, int length);
    void OnTargetBaseRecord(int header, const uint8_t* packet);
    // Messages (ManagerMessages.cpp).
    intptr_t OnUpdate(intptr_t param, intptr_t extra);
    void OnEnter(intptr_t param);
    void ForwardServerMessage(intptr_t packet);
    void OnButtonCommand(int command);
    void OnHotKey(int command, intptr_t extra);
    void ForwardScreenSize(intptr_t param, intptr_t extra);
    void Relayout(intptr_t extra);
    void QuestCommand(bool hotKey);
    void MessengerCommand();
    void OptionsCommand();

    void Build(InterfaceWindowSlot slot);
    void BuildRange(InterfaceWindowSlot first, InterfaceWindowSlot last);

    OBJECT* windows_[kInterfaceSlotCount] = {};
    rozu::cTexture* debuffIcons_[kDebuffIconCount] = {};
    rozu::cTexture* plateMarks_[kPlateMarkCount] = {};
    std::unique_ptr<CBalloonMng> balloons_;
};

// The manager's switches, read by the characters, the slot lists and the screen fader.
extern uint8_t AltHeld;
extern uint8_t CtrlHeld;
extern uint8_t SwitchBytes[10];
extern uint32_t InterfaceFrameCounter;
extern uint8_t TitleDisplaySwitch;

// The one interface manager while it exists, else null.
extern IFManager* g_pIFManager;
// The PK button picture, loaded during construction and kept for the HUD.
rozu::cTexture* PkButtonTexture();
// Set while the manager asks the HUD for its relayout at construction (message 1135).
extern uint8_t AscLayoutRequested;
// The HUD's alternate layout switch (the HUD sets it).
extern uint8_t AscLayout;
