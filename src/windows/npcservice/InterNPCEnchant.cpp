/*
 * Runs the enchant window in two modes: an ordinary one opened at an NPC, and a cash mode started
 * by using one of three items. For cash mode, RequestOpen remembers the item's slot and list and
 * sends a talk; the matching reply sets cashMode and shows the window. From then on cashMode,
 * cashSlot and cashList decide which sub-command a request carries, and Close resets them. Upgrade
 * answers come back through OnUpgradeAnswer, which picks the text, fills the grid concerned and
 * passes the rest to FinishAnswer. The query handler at the end lets other windows ask for its
 * grids and its cash state.
 */
#include "windows/npcservice/InterNPCEnchant.h"

#include <cinttypes>
#include <cstdio>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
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

using namespace enhance;

namespace {

constexpr int kInterfaceCashTitle = 37;

// These three ids start cash mode. They also stand in EnchantCashMaskedIds, so the list masked
// once the window opens covers them too.
bool IsEnchantCashItem(uint64_t id) {
    return id == 1008000041 || id == 1008000137 || id == 1008001020;
}

}  // namespace

const std::vector<uint64_t>& EnchantCashMaskedIds() {
    static const std::vector<uint64_t> ids = {
        1000000034, 1008000023, 1008000024, 1008000025, 1008000026, 1008000030, 1008000031,
        1008000041, 1008000057, 1008000075, 1008000111, 1008000112, 1008000113, 1008000114,
        1008000115, 1008000116, 1008000126, 1008000131, 1008000132, 1008000137, 1008000214,
        1008000215, 1008000336, 1008000337, 1008000338, 1008000339, 1008001020};
    return ids;
}

InterNPCEnchant* TheEnchantWindow() {
    return NpcServiceAs<InterNPCEnchant>(NpcServiceWindow::kEnchant);
}

InterNPCEnchant::InterNPCEnchant(OBJECT* newOwner)
    : EnchantTwinWindow(newOwner, NpcServiceWindow::kEnchant, "enchant",
                        "NPCEnchant SetItemMask  slot error :%d", 21, 283) {}

// Outside cash mode the answer is 0, even while RequestOpen has already stored a slot and the
// reply is still awaited.
uint64_t InterNPCEnchant::CashItemId() const {
    return cashMode ? CharmItemId(cashList, cashSlot) : 0;
}

// Reads cashList and cashSlot at the moment of sending, so both must still be set. A negative slot
// goes out as 0, while the item id is looked up with the slot as stored.
void InterNPCEnchant::SendCash(uint32_t sub, uint16_t idWord) {
    SendCharmUpgrade(idWord, sub, static_cast<uint32_t>(cashSlot < 0 ? 0 : cashSlot),
                     CharmItemId(cashList, cashSlot));
}

void InterNPCEnchant::Close() {
    NpcUpgradeWindow::Close();
    if (cashMode) {
        // Must come before the resets below, because the message takes its owner id, slot and item
        // id from cashList and cashSlot.
        SendCash(149, CharmOwnerId(cashList));
        cashMode = 0;
        cashSlot = 0;
        cashList = 0;
    }
}

// cashMode has to be settled before this runs, as it chooses the branch. Cash mode uses the given
// position and its own title and leaves npcNumber untouched.
void InterNPCEnchant::Open(int npc, int x, int y) {
    if (cashMode) {
        frame->x = x;
        frame->y = y;
        frame->SetTitle(InterfaceTextTable().GetText(kInterfaceCashTitle), false);
        OpenServiceWindow(this, frame);
    } else {
        npcNumber = npc;
        OpenServiceWindowAtNpc(this, frame, npc, x, y);
    }
    LogLine("npc enchant window shown : npc %d, cash %d", npc, cashMode);
}

void InterNPCEnchant::ShowAtNpc(int npc, int x, int y) {
    NpcUpgradeWindow::ShowAtNpc(npc, x, y);
    ShowBenefitIcon();
}

// A go needs both an item and a stone, otherwise text 878 appears and nothing is sent. Without go,
// one filled grid of the three is enough, and with all empty the call does nothing. The
// sub-commands are 20 and 29 ordinarily, 140 and 148 in cash mode.
void InterNPCEnchant::SendEnchantRequest(bool go) {
    if (go) {
        if (!Holds(itemGrid) || !Holds(stoneGrid)) {
            SysText(878, 12);
            return;
        }
        if (cashMode)
            SendCash(140, 0);
        else
            SendCharmUpgrade(0, 20, 0, 0);
        return;
    }
    if (!Holds(itemGrid) && !Holds(extraGrid) && !Holds(stoneGrid))
        return;
    if (cashMode)
        SendCash(148, 0);
    else
        SendCharmUpgrade(0, 29, 0, 0);
}

// Only stores the place of the item and asks; cashMode stays as it was until OnTalkReply accepts
// the answer.
void InterNPCEnchant::RequestOpen(int bagSlot, int listKind) {
    cashSlot = bagSlot;
    cashList = listKind;
    if (const auto& f = PremiumLinks().setKind)
        f(static_cast<int>(kEnchantCashTalk));
    SendTalk(kEnchantCashTalk);
    LogLine("npc enchant cash item asked : slot %d list %d", bagSlot, listKind);
}

// Sub-commands come in pairs, 20 to 23 and their cash twins 120 higher. For example, result 1 with
// sub 142 gives text 267 and places the answer's item into stoneGrid, with clear left false.
void InterNPCEnchant::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!ReadAnswer(p, length, &r))
        return;
    const int sub = r.subCommand;
    const bool go = sub == 20 || sub == 140;
    int text = 0;
    bool clear = false;
    switch (r.result) {
        case 0:
            // Result 0 to anything but a go leaves text at 0 and clears nothing.
            if (go) {
                text = 264;
                clear = true;
            }
            break;
        case 1:
            if (go) {
                text = 265;
                clear = true;
            } else if (sub == 21 || sub == 141) {
                text = 266;
            } else if (sub == 22 || sub == 142) {
                text = 267;
            } else if (sub == 23 || sub == 143) {
                text = 268;
            } else {
                clear = true;  // 29, 148, 149
            }
            break;
        case 9: text = cashMode ? 2443 : 274; break;
        case 14: text = 2444; clear = true; break;
        case 15: text = 3543; break;
        case 20: text = 4200; break;
        case 21: text = 4491; break;
        case 30: text = 387; clear = true; break;
        default:
            // An unknown result shows nothing and changes nothing.
            text = EnchantRefusalText(r.result);
            // Of the results handled here, only 3 and 4 also ask FinishAnswer to clear.
            clear = r.result == 3 || r.result == 4;
            break;
    }
    ChatText(text);
    if (r.result == 1 && (sub == 21 || sub == 141)) {
        PlaceInto(itemGrid, r);
        ShowCostAndCount(r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && (sub == 22 || sub == 142)) {
        PlaceInto(stoneGrid, r);
    } else if (r.result == 1 && (sub == 23 || sub == 143)) {
        PlaceInto(extraGrid, r);
    }
    FinishAnswer(r, clear, go);
    // Every answer to a cash-mode go ends cash mode with the window.
    if (sub == 140 && Shown())
        ShowAtNpc(0, frame->x, frame->y);
}

void InterNPCEnchant::OnTalkReply(const uint8_t* p, int length) {
    // The box that forwards the reply has cleared the talk's pending flag (a short reply leaves
    // it as it is).
    uint16_t id = 0;
    uint32_t type = 0;
    if (!ReadTalkReply(p, length, &id, &type) || id != OwnId() || type != kEnchantCashTalk)
        return;
    // Set before ShowAtNpc so that Open takes its cash branch. A window already on screen skips
    // that call and just switches mode.
    cashMode = 1;
    if (!Shown())
        ShowAtNpc(0, frame->x, frame->y);
    // Masks only while the stored list and slot still hold an item, since it may have gone between
    // request and reply.
    if (CharmItem(cashList, cashSlot))
        MaskIds(EnchantCashMaskedIds(), 1, true);
}

void InterNPCEnchant::OnButton(int button) {
    if (!Shown() || PremiumBlocksButtons(button))
        return;
    if (button == 97) {
        // Cash mode has no NPC talk to end, so the window is put away locally; otherwise the
        // server is told through SendNpcClose.
        if (cashMode)
            ShowAtNpc(0, frame->x, frame->y);
        else
            SendNpcClose();
    } else if (button == 98) {
        // OfferTakesGo learns whether item and stone are both in place. When it returns true the
        // go is its to handle, and no request is sent from here.
        if (!OfferTakesGo(Holds(itemGrid) && Holds(stoneGrid)))
            SendEnchantRequest(true);
    } else if (button == 99) {
        SendEnchantRequest(false);
    }
}

// ---- the box's registry -----------------------------------------------------------------------

namespace {

using Q = InterfaceQuery;

// Starts from the shared grid-window operations and replaces only the query. The handler casts the
// window without a check, so these operations must be registered for an InterNPCEnchant alone.
NpcServiceOps EnchantOps() {
    NpcServiceOps ops = GridWindowOps<InterNPCEnchant>(&InterNPCEnchant::SendEnchantRequest);
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterNPCEnchant*>(window);
        switch (query) {
            case Q::kSlotGrid:
                return reinterpret_cast<intptr_t>(w->GridOf(static_cast<int>(arg)));
            case Q::kServiceCashItem:
                return static_cast<intptr_t>(w->CashItemId());
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
                if (h.op == HandOverOp::kPanelShown)
                    return w->GridOf(h.list) && w->Shown() ? 1 : 0;
                // An id of 0 asks about cash mode in general, whichever item started it. An id
                // outside the three falls through to the final 0, even in cash mode.
                if (h.op == HandOverOp::kUseKeepsItem && (h.id == 0 || IsEnchantCashItem(h.id)))
                    return w->cashMode;
                if (h.op == HandOverOp::kUseRequestOpen && IsEnchantCashItem(h.id)) {
                    // The pet inventory maps to kCashFromPetBag, and every other list counts as
                    // the ordinary bag. The 1 returned reports the use as taken, though the
                    // server's reply is still to come.
                    w->RequestOpen(h.slot, h.list == GridList::kPetInventory ? kCashFromPetBag
                                                                            : kCashFromBag);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    };
    return ops;
}

}  // namespace

void InstallEnchantWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kEnchant, EnchantOps());
}
