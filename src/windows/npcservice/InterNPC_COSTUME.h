#pragma once
// The smith's three costume windows: the upgrade (a costume, the upgrade stone and an optional
// kind-11 item), the disassembly (one costume) and the transference (two costumes and the
// stone). Every placement is the server's to accept (81 with the placed item); the window keeps
// the item the server registered and names it in its go and cancel. Cancel and close drop the
// registration (210) and end the talk; every opening and closing gives the placed items back.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/npcservice/NpcServiceRegistry.h"

class ButtonClass;
class InterMsgBox;
class InterWindow;
class ListCtrl;
namespace enhance {
struct UpgradeResult;
}

constexpr const char* kCostumeUpgradeImage =
    "..\\datas\\interface\\DATA\\npc_box_costume_upgrade.bmp";
constexpr const char* kCostumeDisassembleImage =
    "..\\datas\\interface\\DATA\\npc_box_costume_disassemble.bmp";
constexpr const char* kCostumeTransferenceImage =
    "..\\datas\\interface\\DATA\\npc_box_costume_trans.bmp";
constexpr uint64_t kCostumeUpgradeStone = 1000000545;
// The accepted kinds of the stone and extra slots: closed (no costume registered) and open.
constexpr int32_t kCostumeSlotClosed = 29, kCostumeSlotOpen = 10;
// The sub-commands of the family (opcode 80 and its answer 81).
namespace costume_sub {
constexpr uint16_t kCancel = 210, kCostume = 211, kStone = 212, kExtra = 213, kSecondCostume = 214,
                   kFirstCostume = 215, kUpgrade = 217, kDisassemble = 218, kTransfer = 219;
}

// What the three windows share; each names its own texts, slots and rules.
class CostumeWindow : public INTERBASE {
public:
    CostumeWindow(OBJECT* owner, NpcServiceWindow which, const char* image, int caption,
                  const char* maskWho, bool withBox, bool lockWhileShown);
    ~CostumeWindow() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y);
    bool Shown() const;
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void SendNpcClose();
    void OnUpgradeResult(const uint8_t* packet, int length);
    virtual void ClearSlots();
    // The window's grid of the list, null for a list not its own.
    ListCtrl* GridOf(int listId) const;
    // Whether the warning box is shown (drops and OK then wait for it).
    bool BoxShown() const;

    InterWindow* frame = nullptr;
    ButtonClass* closeButton = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    InterMsgBox* warningBox = nullptr;
    int32_t npcNumber = 0;
    uint64_t registeredId = 0;

protected:
    struct Slot {
        ListCtrl* grid = nullptr;
        int bagSlot = -1;
    };
    static constexpr int kMaxSlots = 3;
    ListCtrl* AddSlot(int listId, int x, int y, int32_t acceptedKind);
    Slot* SlotOf(int listId);
    // Puts the answered item into the list's slot: marks the bag item and keeps its slot. With
    // `onlyIfFree` an occupied slot changes nothing; otherwise the item there goes back first.
    // False when nothing was placed (no item, a bag slot outside the bag).
    bool Place(int listId, const enhance::UpgradeResult& r, bool onlyIfFree);
    void ReturnSlot(Slot& s);
    void SendRequest(uint16_t sub);
    // A system line of the text (nothing for 0), and text 4144 with the cost shown at once.
    static void Line(int text, int colour);
    static void CostLine(int text, int colour, int64_t cost);
    static void UnknownReasonLine();
    // Whether the bag has a free slot (36, or 66 with the extended bag); else text 1325.
    static bool BagHasRoom();
    virtual void Answer(const enhance::UpgradeResult& r) = 0;
    virtual void Go() = 0;

    NpcServiceWindow which_;
    const char* maskWho_;
    bool lockWhileShown_;
    Slot slots_[kMaxSlots];
    int slotCount_ = 0;
};

class InterNPC_COSTUME_Upgrade : public CostumeWindow {
public:
    explicit InterNPC_COSTUME_Upgrade(OBJECT* owner);
    void ClearSlots() override;

private:
    void Answer(const enhance::UpgradeResult& r) override;
    void Go() override;
    void SetStoneKinds(int32_t kind);
};

class InterNPC_COSTUME_Disassemble : public CostumeWindow {
public:
    explicit InterNPC_COSTUME_Disassemble(OBJECT* owner);

private:
    void Answer(const enhance::UpgradeResult& r) override;
    void Go() override;
};

class InterNPC_COSTUME_Transference : public CostumeWindow {
public:
    explicit InterNPC_COSTUME_Transference(OBJECT* owner);
    void ClearSlots() override;

private:
    void Answer(const enhance::UpgradeResult& r) override;
    void Go() override;
};

// Registers the three windows in the NPC box's registry (talk kinds 177, 178, 179).
void InstallCostumeWindows();
