#pragma once
// The main HUD: the bar along the bottom of the screen with the thirteen main buttons, the
// experience gauges and the quick-slot places (three pages of ten), the movable status box with
// the HP, MP and stamina gauges and the level, the pet box, the buff panels, the small centred
// boxes (HUD message box, revive boxes, play-time notice), the look-around window, the
// item-notice box and the right-button popup. One instance, built first by the interface
// manager; it lays itself out for the screen width and again on a screen-size change and on the
// asc switch.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "ui/INTERBASE.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/HudWorldLinks.h"

class InterWindow;
class ButtonClass;
class TextBox;
class GageBar;
class InterSTATIC;
class IconClass;
class InterAge;
class InterMainGageBar;
struct WindowPosEntry;
namespace rozu {
class cTexture;
}

constexpr int kMainButtonCount = 13;
constexpr int kQuickSlotCount = 30;
constexpr int kDebuffSlotCount = 15;
constexpr int kLookAroundSlotCount = 15;
constexpr int kMsgAscSwitch = 1135;
constexpr int kMsgGradeMark = 1136;
constexpr uint32_t kNoticeShowMs = 10000;
constexpr int kNoticeNextButton = 1200;

// Button places relative to the bar; y is rewritten by the asc switch.
extern SlotPos MainButtonPos[kMainButtonCount];
extern const SlotPos QuickSlotPos[kQuickSlotsPerPage];  // x from the bar bitmap's right edge
extern const std::array<SlotPos, kBuffSlotCount> BuffSlotPos;
extern const SlotPos DebuffSlotPos[kDebuffSlotCount];
extern const SlotPos LookAroundSlotPos[kLookAroundSlotCount];

struct MainButtonTip {
    char title[64];
    char text[192];
};

// The HUD's globals.
extern uint32_t BlockDropTime;
extern uint8_t DanStatusBox;
extern uint8_t MusicianStatusBox;
extern uint8_t KeyActionFlag;
extern int32_t RecoveryLevel1, RecoveryLevel2;
// The own character's dan marks (0..5), taken from the gauge message while its dan state allows
// them; the dan box shows that many.
extern uint8_t DanMarkCount;
// A job change waits for its grade message (the job change sets it, the grade message clears
// it).
extern uint8_t JobGradePending;
extern MainButtonTip MainButtonTips[kMainButtonCount + 1];

// The bitmaps the bar uses at a screen width.
struct HudBitmaps {
    const char* bar;
    const char* barAsc;
    const char* exp;
    const char* expAsc;
    const char* ascGauge;
    int pageButtonX;        // at construction
    int pageButtonXLater;   // after a relayout
    int recovery[2][2];     // left, right of the two recovery-line frames
};
HudBitmaps HudBitmapsFor(int screenWidth);



class Pinokio;
class InterMAIN : public INTERBASE {
public:
    // statusX and statusY: the status box's saved place; the flag is not used. The saved place
    // is written back into the entry on every update (null: kept nowhere).
    InterMAIN(int statusX, int statusY, uint8_t flag, OBJECT* owner,
              WindowPosEntry* savedPlace = nullptr);
    ~InterMAIN() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void OnPacket(const uint8_t* packet);
    void Update();
    void Relayout();
    void AscSwitch(int barHeight, int on);
    void GradeMark(int on);

    // Server messages of the HUD (HudMessages.cpp); length is the packet's, header included.
    void OnOwnGauges();
    void OnOwnExperience(const uint8_t* packet, int length);
    void OnOwnLevel();
    void OnJobGrade(const uint8_t* packet);
    void OnHitNumber(const uint8_t* packet);
    void OnPointNotice(const uint8_t* packet);
    void OnGradeEffect(const uint8_t* packet);
    void OnItemObtainNotice(const uint8_t* payload);
    void OnValueNotice(const uint8_t* packet);
    void OnItemNotice(const uint8_t* packet, int length);
    // The own record's gauges, experience and level as they stand (the end of the entry).
    void ShowOwnValues();
    void ShowExperience();
    // The first queued item notice in the notice box, or the box hidden when none is left.
    void ShowNextNotice();
    // The marks over the main buttons of open windows and the two recovery lines.
    void DrawOverlay();

    // The quick-slot bar (QuickSlots.cpp): the shortcut table's registration through the
    // server, the rebuild of the bar from the table, the pet state, the keys, the activation of
    // a slot and the automatic item use.
    void CmdRegShortcut(uint32_t idLow, uint32_t idHigh, uint8_t bagSlot, uint16_t operation,
                        uint8_t quickIndex);
    void OnShortcutRegResult(const uint8_t* packet, int length);
    // Message 25, the older result that writes a quick slot's object directly.
    void OnQuickSlotResult(const uint8_t* packet, int length);
    void RebuildQuickSlots(INTERBASE* object);
    void ClearQuickMarks(uint32_t idLow, uint32_t idHigh);
    void OnPetState(const uint8_t* packet, int length);
    void OnPetReset();
    void ResetSlotUsable();
    void ReapplyPetState();
    // The bar's server messages; false for another opcode.
    bool OnQuickSlotPacket(const uint8_t* packet, int length);
    // A key press (message 3) of the bar: the F keys, Alt and Shift, Alt+1..3.
    void OnQuickSlotKey(int key, intptr_t extra);
    void SetQuickSlotPage(int page);
    void UseQuickSlot(int n);
    // The own job's special skill t before it starts: refused while it cools on the bar (text
    // 3002) or on a target that is no monster; on a ready monster within the skill's rank the
    // cut-in plays and the monster's mark is spent, otherwise the own character keeps why not.
    bool CheckSpecialJobSkill(int32_t t, Pinokio* me);
    void AutoUseQuickSlots();
    // Cool times and skill-use look-ups (CoolTimes.cpp).
    void StartSkillCoolTime(int32_t skill, uint32_t code);
    void CancelSkillCoolTime(int32_t /*skill*/) {}
    void OnItemCoolTime(const uint8_t* packet, int length);
    static int GetBaseCoolSeconds(int job);
    // False, with a log line, when the martial art or the technique is not in the table; the
    // out values are then left as they were.
    static bool FindMugongChosic(int32_t id, int* mugongIndex, int* chosicIndex);
    static bool IsSpecialCastSkill(int32_t id);
    int IsTargetRefusedForSkill(int32_t id);

    // Buff icons (HudBuffs.cpp); length is the packet's, header included. False for an opcode
    // that is not a buff message.
    bool OnBuffPacket(const uint8_t* packet, int length);
    void OnSkillBuff(const uint8_t* packet, int length);
    void OnItemBuff(const uint8_t* packet, int length);
    void OnStatEffect(const uint8_t* packet, int length);
    void OnObjectBuff(const uint8_t* packet, int length);
    void OnNpcBuffLists(const uint8_t* packet, int length);
    void OnCharBuffLists(const uint8_t* packet, int length);
    void OnNpcBuff(const uint8_t* packet, int length);
    bool SetExclusiveItemBuff(const uint8_t* payload, int length);
    void SetTimedBuff(int32_t skill, uint32_t durationMs);
    static int GetStatEffectName(int kind);
    // Own buff states (OwnBuffStates.cpp).
    void OnItemBuffState(const uint8_t* packet, int length);
    void OnSkillBuffState(const uint8_t* packet, int length);
    void FillBuffKindTable();
    // Item-use checks (ItemUseChecks.cpp).
    int CheckBuffItemConflict(uint32_t idLow, uint32_t idHigh);
    void CanUseSpecialItem(uint64_t id, int slot);
    void AskUseItem(bool show, int32_t value, int32_t pending);
    void SendSpecialUse(uint64_t id, int slot);
    void SendSpecialUseOnTarget(uint64_t id, int slot, int32_t target);
    void SendSpecialUseWithSkill(uint64_t id, int slot, int32_t art);
    void OnSpecialUseResult(const uint8_t* packet, int length);
    void OnTransformResult(const uint8_t* packet, int length);
    // The stat effect's name text (the last kind's name written), the pending use value.
    int m_nStatEffectName = 0;
    uint16_t m_wScanIndex = 0;
    int32_t m_nAskPending = 0;
    // The fade styles the special-use answers pick from.
    uint8_t m_abFadeStyles[8] = {};
    // The HUD's buttons, boxes and actions (HudActions.cpp).
    void OnHudClick(int id);
    bool ShowHudMessage(int show, int value, int text);
    bool ShowHudText(int show, const char* string, int text, int value);
    void SetHudMessageText(int value, int text);
    void SetHudMessageText2(const char* string, int text, int value);
    void SetHudMessagePlain(const char* string);
    void AnswerHudMessage(int id);
    void ExecuteAction(int id);
    void SendEmote(int id);
    void SendReady();
    void SendCommand60();
    void InviteTargetToParty();
    void RequestTrade();
    void TogglePkMode();
    void InviteTargetToGuild();
    void ChallengeTarget();
    void ChallengeFaction();
    // The answers the actions wait for, and the play-time notice; false for another opcode.
    bool OnActionPacket(const uint8_t* packet, int length);
    void OnPkModeResult(const uint8_t* packet, int length);
    void OnLookAroundResult(const uint8_t* packet, int length);
    void OnPlayTimeNotice(const uint8_t* packet, int length);
    void PlaceWebButton();
    void SwapReviveText2(int on);
    void SwapReviveText3(int on);
    void ResetReady();
    void SetProgressFramesY(uint8_t b);
    InterWindow* GetWebButtonFrame() const { return m_pWebBtnFrame; }

    // What a quick slot carries beside its object: the source bag slot, the check exemption
    // and the automatic use.
    struct QuickSlotState {
        int32_t sourceSlot = 0;
        uint8_t checkExempt = 0;
        uint8_t autoUsable = 0, autoOn = 0;
        int8_t counter = 0;
        uint8_t stateA = 0, stateB = 0;
    };
    QuickSlotState m_quickState[kQuickSlotCount];

    // Main bar and its controls.
    InterWindow* m_pMainBar = nullptr;
    ButtonClass* m_pMainButton[kMainButtonCount] = {};
    TextBox* m_pQuickCount[kQuickSlotCount] = {};
    GageBar* m_pExpGage = nullptr;
    GageBar* m_pAscGage = nullptr;
    ButtonClass* m_pQuickUp = nullptr;
    ButtonClass* m_pQuickDown = nullptr;
    // The quick-slot places (the slot grid takes them when it exists).
    SlotPos quickSlotRect[kQuickSlotCount] = {};
    // The page indicator (decoration 0 of the bar).
    int32_t pageLeft = 0, pageTop = 0, pageRight = 0, pageBottom = 0;

    // Status box.
    InterWindow* m_pStatusBox = nullptr;
    ButtonClass* m_pStatusBoxBtn = nullptr;
    ButtonClass* m_pScMark = nullptr;
    ButtonClass* m_pMusicianMark = nullptr;
    TextBox* m_pHpText = nullptr;
    TextBox* m_pMpText = nullptr;
    TextBox* m_pLevelText = nullptr;
    GageBar* m_pHpGage = nullptr;
    GageBar* m_pMpGage = nullptr;
    GageBar* m_pStGage = nullptr;
    GageBar* m_pDanGage = nullptr;     // never made (the gauge message's update of it is dead)
    InterMainGageBar* m_pGageBox = nullptr;
    INTERBASE* m_pSelfSlot = nullptr;  // list 19 (HudSlotGrids)
    INTERBASE* m_pMyParty = nullptr;   // owner: subsystem 15, own party panel
    uint32_t m_nStatusBoxWidth = 0;

    // Buff panels and recovery lines.
    InterWindow* m_pBuffFrame = nullptr;
    InterWindow* m_pDebuffFrame = nullptr;
    INTERBASE* m_pDebuffList = nullptr;  // list 12, 15 slots (HudSlotGrids)
    InterWindow* m_pRecoveryFrame1 = nullptr;
    InterWindow* m_pRecoveryFrame2 = nullptr;
    int32_t m_nRecoveryValue1 = 0, m_nRecoveryValue2 = 0;

    // Pet box.
    InterWindow* m_pPetBox = nullptr;
    INTERBASE* m_pPetSlot = nullptr;   // list 72 (HudSlotGrids)
    INTERBASE* m_pPetMenu = nullptr;   // owner: subsystem 19, pet menu popup
    ButtonClass* m_pPetBoxBtn = nullptr;
    TextBox* m_pPetHpText = nullptr;
    TextBox* m_pPetMpText = nullptr;
    TextBox* m_pPetLevelText = nullptr;
    GageBar* m_pPetHpGage = nullptr;
    GageBar* m_pPetMpGage = nullptr;
    IconClass* m_pPetGrade = nullptr;
    int32_t m_bPetState = 0;

    // Centred boxes.
    InterWindow* m_pReviveBox = nullptr;
    InterSTATIC* m_pReviveText = nullptr;
    InterSTATIC* m_pReviveText2 = nullptr;
    InterSTATIC* m_pReviveText3 = nullptr;
    uint8_t m_bReviveText2 = 0, m_bReviveText3 = 0;
    uint32_t m_dwReviveTime = 0;
    ButtonClass* m_pReviveOk = nullptr;
    InterWindow* m_pPremiumReviveBox = nullptr;
    ButtonClass* m_pPremiumReviveOk = nullptr;
    ButtonClass* m_pPremiumReviveCancel = nullptr;
    ButtonClass* m_pPremiumReviveClose = nullptr;
    int32_t m_nAskSlot = -1, m_nAskBag = -1;
    InterWindow* m_pHudMsgBox = nullptr;
    ButtonClass* m_pHudMsgOk = nullptr;
    ButtonClass* m_pHudMsgCancel = nullptr;
    InterSTATIC* m_pHudMsgText = nullptr;
    ButtonClass* m_pHudMsgClose = nullptr;
    InterWindow* m_pPlayTimeBox = nullptr;
    InterSTATIC* m_pPlayTimeText = nullptr;
    ButtonClass* m_pPlayTimeOk = nullptr;
    InterWindow* m_pNoticeBox = nullptr;
    InterSTATIC* m_pNoticeText = nullptr;
    ButtonClass* m_pNoticeOk = nullptr;

    // Age-rating mark.
    InterAge* m_pAgeMark = nullptr;
    int32_t m_bAgeMarkShown = 1;
    uint32_t m_nAgeSeconds = 0;
    uint32_t m_dwAgeNextTick = 0;
    int32_t m_dwAgeTickPeriod = 1000;
    uint8_t m_bPlayerReady = 0;

    // Web button, look-around window, item notices, popup.
    InterWindow* m_pWebBtnFrame = nullptr;
    ButtonClass* m_pWebBtn = nullptr;
    uint32_t m_wLookAroundOwner = 0xFFFF;
    InterWindow* m_pLookAroundFrame = nullptr;
    ButtonClass* m_pLookAroundClose = nullptr;
    InterWindow* m_pNoticeFrame = nullptr;
    ButtonClass* m_pNoticeCloseBtn = nullptr;
    ButtonClass* m_pNoticeAreaBtn = nullptr;
    InterSTATIC* m_pNoticeFrameText = nullptr;
    uint32_t m_dwNoticeShownTime = 0;
    int32_t m_nNoticeAction = 0;
    char m_szNoticeName[14] = {};
    // The first 80 bytes of an item notice of sub-kind 1 or 4, as the server sent them.
    struct ItemNoticeRecord {
        uint8_t bytes[80];
    };
    std::vector<ItemNoticeRecord> m_vecItemNotice;
    rozu::cTexture* m_pBtnMarkTex[14] = {};
    uint8_t m_bBtnMarkTexLoaded = 0;
    // A message the HUD cannot show is logged once.
    uint8_t m_bUnknownHitSaid = 0, m_bUnknownNoticeKindSaid = 0, m_bUnknownNoticeGradeSaid = 0;
    InterWindow* m_pRButtonPopup = nullptr;
    ButtonClass* m_pPopupBtn[7] = {};

    uint8_t m_bAltDown = 0, m_bShiftDown = 0;
    uint8_t m_bSpecialShortcutA = 0, m_bSpecialShortcutB = 0;
    // The inventory's time-limit notice index (-1 none); the inventory window takes it over.
    int32_t m_nNoticeQuickIndex = -1;
    uint8_t m_bMoveLock = 0;
    std::map<int32_t, int32_t> m_mapBuffKind;

private:
    InterWindow* MakeFrame(int x, int y, const char* bitmap);
    ButtonClass* MakeButton(InterWindow* frame, int id, int x1, int y1, int x2, int y2,
                            const char* bitmap, int page = 0);
    TextBox* MakeText(InterWindow* frame, int x, int y, uint32_t format, int w, int h,
                      int page = 0);
    GageBar* MakeGauge(InterWindow* frame, int x, int y, int w, int h, const char* bitmap,
                       uint32_t colour);
    InterSTATIC* MakeStatic(InterWindow* frame, int x, int y, int w, int h, bool add, int page = 0);
    void PlaceQuickSlots(int barWidth);
    INTERBASE* MakeGrid(const HudGridLayout& layout);
    void RelayoutQuickSlotGrid();
    void SetPageIndicator();
    void AgeTick(uint32_t now);

    WindowPosEntry* savedPlace_ = nullptr;
};

// The image path of a HUD bitmap name: the interface folder unless a folder is given.
const char* HudImagePath(const char* name, char* out, int size);
