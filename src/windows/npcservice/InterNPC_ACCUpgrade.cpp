/*
 * Runs the accessory upgrade window, where a slot's accepted kind says whether it is open. The
 * answer to the accessory's placement (sub 201) opens slots by the digits of its result; answers
 * 202, 203 and 204 then fill them, and 200 settles the upgrade. The bag slot of a placed item is
 * kept beside its grid so that ClearSlots can hand the item back. ClearSlots also closes the
 * material and book slots, so a new round starts with the accessory.
 */
#include "windows/npcservice/InterNPC_ACCUpgrade.h"

#include <algorithm>
#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/ServicePackets.h"

using namespace enhance;

namespace {

constexpr int kAccUpgradeTitle = 59;
constexpr uint64_t kBookPlain = 1008000072, kBookAged = 1000000619;
constexpr int32_t kAccessoryXy[2] = {113, 144};

// Opens the first slots of the grid and closes the rest: open 2 of 4 gives kinds 10, 10, 29, 29.
// The call passes the grid's own slot count with a four-entry array, so a grid given here may have
// at most kAccMaterialSlots slots; the book's single slot uses the first entry.
void SetKinds(ListCtrl* grid, int open) {
    int32_t kinds[kAccMaterialSlots];
    for (int i = 0; i < kAccMaterialSlots; ++i)
        kinds[i] = i < open ? kAccSlotOpen : kAccSlotClosed;
    grid->SetSlotItemKinds(kinds, grid->slotCount);
}

}  // namespace

// Closed slots are passed over even when empty, and a null row gives -1 because the loop condition
// tests it first.
int FirstOpenFreeSlot(const ListCtrl* row) {
    for (int i = 0; row && i < row->slotCount; ++i)
        if (row->slots[i].acceptedKind == kAccSlotOpen && !row->At(i))
            return i;
    return -1;
}

InterNPC_ACCUpgrade* TheAccUpgradeWindow() {
    return NpcServiceAs<InterNPC_ACCUpgrade>(NpcServiceWindow::kAccessoryUpgrade);
}

InterNPC_ACCUpgrade::InterNPC_ACCUpgrade(OBJECT* newOwner)
    : AccessoryWindow(newOwner, NpcServiceWindow::kAccessoryUpgrade, kAccUpgradeImage,
                      "accessory upgrade", "NPC_ACCUpgrade SetItemMask slot error :%d",
                      kAccUpgradeTitle, 125, kAccessoryXy) {
    const int32_t bookXy[2] = {113, 294};
    // Four x, y pairs in slot order: the first common slot stands at 113, 57.
    const int32_t commonXy[8] = {113, 57, 27, 145, 198, 145, 113, 228};
    const int32_t nativeXy[8] = {51, 82, 173, 84, 52, 205, 172, 203};
    commonGrid = MakeSlotGrid(this, frame, 126, kAccMaterialSlots, commonXy, kAccSlotClosed);
    nativeGrid = MakeSlotGrid(this, frame, 127, kAccMaterialSlots, nativeXy, kAccSlotClosed);
    bookGrid = MakeSlotGrid(this, frame, 128, 1, bookXy, kAccSlotClosed);
    AddButtons();
}

ListCtrl* InterNPC_ACCUpgrade::GridOf(int listId) const {
    switch (listId) {
        case 125: return accessoryGrid;
        case 126: return commonGrid;
        case 127: return nativeGrid;
        case 128: return bookGrid;
        default: return nullptr;
    }
}

void InterNPC_ACCUpgrade::ClearSlots() {
    ReturnSlot(accessoryGrid, 0, &accessoryBagSlot_);
    ReturnSlot(bookGrid, 0, &bookBagSlot_);
    for (int s = 0; s < kAccMaterialSlots; ++s) {
        ReturnSlot(commonGrid, s, &commonBagSlots_[s]);
        ReturnSlot(nativeGrid, s, &nativeBagSlots_[s]);
    }
    SetKinds(commonGrid, 0);
    SetKinds(nativeGrid, 0);
    SetKinds(bookGrid, 0);
}

// Reads the slot counts from the decimal digits: 241 leaves 41, and (41 - 1) / 10 opens 4 common
// slots, while 241 / 100 opens 2 native ones. The clamp holds both to four, so 991 opens 4 and 4.
// The book slot opens whatever the digits are.
void InterNPC_ACCUpgrade::OpenSlots(int result) {
    const int common = std::clamp(((result % 100) - 1) / 10, 0, kAccMaterialSlots);
    const int native = std::clamp(result / 100, 0, kAccMaterialSlots);
    SetKinds(commonGrid, common);
    SetKinds(nativeGrid, native);
    SetKinds(bookGrid, 1);
}

// The slot is chosen here, not read from the answer: the first open free one. The kept array is
// indexed by the same slot, so ClearSlots can pair the item with its bag slot. With no such slot
// the answer is logged and dropped.
void InterNPC_ACCUpgrade::PlaceMaterial(ListCtrl* row, int* kept, const UpgradeResult& r) {
    const int slot = FirstOpenFreeSlot(row);
    if (slot < 0) {
        LogLine("npc accessory upgrade : no open slot for %llu",
                static_cast<unsigned long long>(r.itemId));
        return;
    }
    if (PlaceAnswered(row, slot, r, &kept[slot]))
        ChatText(3309);
}

void InterNPC_ACCUpgrade::OnUpgradeAnswer(const uint8_t* p, int length) {
    if (!Shown() || !UpgradeAnswerFor(NpcServiceWindow::kAccessoryUpgrade, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    const int sub = r.subCommand;
    // The result is a signed word whose decimal digits each mean something.
    const int result = static_cast<int16_t>(r.result);
    LogLine("npc accessory upgrade answer : sub %d result %d", sub, result);
    // This test must come before the digit tests: 30 ends in 0 and would otherwise be taken for a
    // failed upgrade (text 3312).
    if (sub == 200 && result == 30) {
        ChatText(387);
        ShowAtNpc(0, frame->x, frame->y);
    } else if (result >= 0 && result % 10 == 1) {
        switch (sub) {
            case 200:
                ChatText(3311);
                ClearSlots();
                break;
            case 201:
                if (PlaceAccessory(r))
                    OpenSlots(result);
                break;
            case 202: PlaceMaterial(commonGrid, commonBagSlots_, r); break;
            case 203: PlaceMaterial(nativeGrid, nativeBagSlots_, r); break;
            case 204:
                if (PlaceAnswered(bookGrid, 0, r, &bookBagSlot_))
                    ChatText(r.itemId == kBookPlain ? 3315 : r.itemId == kBookAged ? 3316 : 0);
                break;
            case 205:
                ChatText(3310);
                ShowAtNpc(0, frame->x, frame->y);
                break;
            default: break;
        }
    } else if (result >= 0) {
        // The last digit names the refusal. Digit 0 after sub 200 also empties the window; the
        // other digits leave the placed items where they are.
        switch (result % 10) {
            case 0:
                if (sub == 200) {
                    ChatText(3312);
                    ClearSlots();
                } else if (sub == 201 || sub == 203) {
                    ChatText(2509);
                }
                break;
            case 4: ChatText(260); break;
            case 5: case 6: ChatText(2798); break;
            case 7: ChatText(2509); break;
            case 8: ChatText(2488); break;
            case 9: ChatText(4440); break;
            default: break;
        }
    }
    // The cost follows the result's own line and is shown for any result, negative ones included,
    // as long as it is above 0.
    if (r.money > 0) {
        char cost[32];
        FormatThousands(r.money, cost, sizeof cost);
        char line[MsgTable::kTextSize];
        std::snprintf(line, sizeof line, "%s%s", cost, MainTextTable().GetText(229));
        std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                      line);
        ChatLine(line);
    }
}

void InterNPC_ACCUpgrade::OnButton(int button) {
    if (!Shown())
        return;
    // Close and cancel send 205 before the NPC close; Go sends 200 without a look at the bag's
    // room.
    if (button == 97 || button == 99) {
        SendWithAccessory(205);
        SendNpcClose();
    } else if (button == 98) {
        SendWithAccessory(200);
    }
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallAccUpgradeWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kAccessoryUpgrade,
                             GridWindowOps<InterNPC_ACCUpgrade>());
}
