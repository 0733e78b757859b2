/*
 * Runs the accessory disassembly window on top of the shared accessory window. Clicks send
 * requests, and OnUpgradeAnswer changes the slot when the server replies: sub 206 places the
 * accessory, 207 empties the slot after a disassembly and 208 ends the visit. Go first counts the
 * free bag slots, so no request leaves while the bag has no room for the parts. Clicks and answers
 * are dropped while the window is hidden.
 */
#include "windows/npcservice/InterNPC_ACCDisassemble.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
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

constexpr int kAccDisassembleTitle = 60;
constexpr int kBagWithoutPouch = 36, kBagWithPouch = 66;
constexpr int32_t kAccessoryXy[2] = {113, 152};

}  // namespace

// The inventory window's answer 2 raises the limit from 36 slots to 66; any other answer keeps 36.
// Without a character bag the result is 0, so Go is refused.
int FreeBagSlotsForParts() {
    SlotHandOver h;
    h.op = HandOverOp::kHasPouch;
    const int slots =
        HandOver(InterfaceWindowSlot::kInterInventory, h) == 2 ? kBagWithPouch : kBagWithoutPouch;
    ListCtrl* bag = CharacterBag();
    if (!bag)
        return 0;
    int free = 0;
    for (int s = 0; s < slots && s < bag->slotCount; ++s)
        free += bag->At(s) ? 0 : 1;
    return free;
}

InterNPC_ACCDisassemble* TheAccDisassembleWindow() {
    return NpcServiceAs<InterNPC_ACCDisassemble>(NpcServiceWindow::kAccessoryDisassemble);
}

InterNPC_ACCDisassemble::InterNPC_ACCDisassemble(OBJECT* newOwner)
    : AccessoryWindow(newOwner, NpcServiceWindow::kAccessoryDisassemble, kAccDisassembleImage,
                      "accessory disassembly", "NPC_ACCDisassemble SetItemMask slot error :%d",
                      kAccDisassembleTitle, 129, kAccessoryXy) {
    AddButtons();
}

ListCtrl* InterNPC_ACCDisassemble::GridOf(int listId) const {
    return listId == 129 ? accessoryGrid : nullptr;
}

void InterNPC_ACCDisassemble::ClearSlots() {
    ReturnSlot(accessoryGrid, 0, &accessoryBagSlot_);
}

void InterNPC_ACCDisassemble::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!Shown() || !ReadAnswer(p, length, &r))
        return;
    const int sub = r.subCommand;
    // The result is read first and the sub command second: 1 means the request succeeded, while 0
    // prints a line just for a refused placement (206). Result 8 reuses text 1325, the one Go
    // shows for a full bag, and empties the slot.
    switch (r.result) {
        case 0:
            if (sub == 206)
                ChatText(2509);
            break;
        case 1:
            if (sub == 206) {
                PlaceAccessory(r);
            } else if (sub == 207) {
                ClearSlots();
            } else if (sub == 208) {
                ChatText(818);
                ShowAtNpc(0, frame->x, frame->y);
            }
            break;
        case 5: ChatText(2798); break;
        case 8:
            ChatText(1325);
            ClearSlots();
            break;
        case 9: ShowAtNpc(0, frame->x, frame->y); break;
        default: break;
    }
}

void InterNPC_ACCDisassemble::OnButton(int button) {
    if (!Shown())
        return;
    // Close and cancel act alike; the answer to 208 with result 1 is what calls ShowAtNpc.
    if (button == 97 || button == 99) {
        SendWithAccessory(208);
        SendNpcClose();
    } else if (button == 98) {
        if (FreeBagSlotsForParts() == 0) {
            SysText(1325, 9);
            return;
        }
        // The id is taken before the request goes out and serves the two log lines; both print its
        // low 32 bits, and an id of 0 skips them.
        const uint64_t id = AccessoryInSlot();
        SendWithAccessory(207);
        if (id) {
            ObjectDebugPrint("분해 아이템 인덱스 : %d\n", static_cast<int>(id & 0xFFFFFFFFu));
            LogLine("npc accessory disassembly go : %u",
                    static_cast<unsigned>(id & 0xFFFFFFFFu));
        }
    }
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallAccDisassembleWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kAccessoryDisassemble,
                             GridWindowOps<InterNPC_ACCDisassemble>());
}
