// The parcel window in the interface manager's slot 73: its builder, the queries the inventory
// and the slot grids ask of it, the send slot's put-downs, and the NPC box, the IME and the
// inventory reaching it.
#include "app/ImeView.h"
#include "ui/InterWindow.h"
#include "windows/chat/InterMessenger.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterPouch.h"
#include "windows/items/InterSendPackage.h"
#include "windows/items/TradeInstall.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/DragDrop.h"
#include "windows/social/InterMail.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterSendPackage* Parcels() {
    return g_pIFManager
               ? dynamic_cast<InterSendPackage*>(g_pIFManager->Window(S::kInterSendPackage))
               : nullptr;
}

InterInventory* Inventory() {
    return g_pIFManager ? dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory))
                        : nullptr;
}

// Routes an operation that a slot grid handed over to the parcel window's boxes. For the two
// parcel operations the 1 says that the item was passed on, not that a box opened; kPanelShown
// instead answers whether box 4 is up. An operation not listed returns 0.
intptr_t HandOverTo(InterSendPackage& p, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kParcelSingle:
            p.OpenPriceBox(h.id, h.slot);
            return 1;
        case HandOverOp::kParcelStack:
            p.OpenTotalBox(h.id, h.slot);
            return 1;
        case HandOverOp::kPanelShown:
            return p.BoxShown(4) ? 1 : 0;
        default:
            return 0;
    }
}

// Builds the table of callbacks the manager runs for this slot. The escape and query callbacks
// cast without a check, which relies on the slot holding the object that build made.
InterfaceWindowOps ParcelOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterSendPackage(&manager);
    };
    ops.escape = [](OBJECT* window, int) {
        return static_cast<InterSendPackage*>(window)->CloseTopBox();
    };
    // The answer's meaning depends on the query: a flag, a pointer carried as an integer, or a
    // hand-over result. The caller must cast it back to match, and 0 stands for no, null or an
    // unknown query.
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* p = static_cast<InterSendPackage*>(window);
        switch (query) {
            case Q::kShown:
                return p->BoxShown(1) ? 1 : 0;
            // The sub-frame is the send box, which has its own state apart from box 1 asked for
            // above.
            case Q::kSubFrameShown:
                return p->sendBoxOpen;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(p->mainFrame);
            case Q::kSlotGrid:
                switch (arg) {
                    case kParcelSendListId:
                        return reinterpret_cast<intptr_t>(ParcelSendList);
                    case kParcelReceiveListId:
                        return reinterpret_cast<intptr_t>(ParcelReceiveList);
                    case kParcelReturnListId:
                        return reinterpret_cast<intptr_t>(ParcelReturnList);
                    default:
                        return 0;
                }
            case Q::kSlotHandOver:
                // For this query arg carries the address of a SlotHandOver, which is read during
                // the call only; a zero arg is answered with 0.
                return arg ? HandOverTo(*p, *reinterpret_cast<const SlotHandOver*>(arg)) : 0;
            default:
                return 0;
        }
    };
    return ops;
}

}  // namespace

void InstallParcelWindow() {
    // The links below capture no window pointer. Each looks its window up when called, so a window
    // that is missing at that moment gives false, 0 or no action.
    RegisterInterfaceWindow(S::kInterSendPackage, ParcelOps());
    ParcelWindowLinkSet& l = ParcelWindowLinks();
    l.npcTalkOpen = [] {
        InterNpc* npc = TheNpcBox();
        return npc && npc->talkOpen != 0;
    };
    l.endNpcTalk = [] {
        if (InterNpc* npc = TheNpcBox())
            npc->SendNpcClose();
    };
    l.inventoryOpen = [] {
        InterInventory* inv = Inventory();
        return inv && inv->frame && inv->frame->visible;
    };
    l.showInventory = [](bool open) {
        InterInventory* inv = Inventory();
        // ToggleOpen only flips the state, so it is called just when the frame's state differs
        // from the wanted one. Without the comparison, asking to open an open inventory would
        // close it.
        if (inv && inv->frame && (inv->frame->visible != 0) != open)
            inv->ToggleOpen();
    };
    l.hasPouch = [] {
        InterInventory* inv = Inventory();
        return inv ? inv->HasPouch() : 0;
    };
    l.placeInventory = [](int x, int y) {
        InterInventory* inv = Inventory();
        if (!inv || !inv->frame)
            return;
        inv->frame->x = x;
        inv->frame->y = y;
        // The pouch is a separate window and does not follow the inventory frame by itself, so it
        // is placed again from the same x and y, but only when HasPouch gives 2.
        if (inv->HasPouch() == 2 && inv->pouch)
            inv->pouch->PlaceBeside(x, y);
    };
    l.chatInputFocus = [](bool focus) {
        if (MessengerWorld().chatInputFocus)
            MessengerWorld().chatInputFocus(focus);
    };
    l.closeMailWrite = [] {
        auto* mail =
            g_pIFManager ? dynamic_cast<InterMail*>(g_pIFManager->Window(S::kInterMail)) : nullptr;
        // Box 2 is closed only while the mail window reports its writing box shown.
        if (mail && mail->WriteShown())
            mail->ShowBox(2, false);
    };
    NpcBoxLinks().parcelWindow = [](bool show) {
        InterSendPackage* p = Parcels();
        if (!p)
            return;
        // Showing always goes to ShowBox, while hiding runs CloseMain only if box 1 is up, so a
        // hide request for a closed window does nothing.
        if (show)
            p->ShowBox(1, true);
        else if (p->BoxShown(1))
            p->CloseMain(false);
    };
    // The two IME answers differ: the first is true as soon as the window object exists, the
    // second only while its send box is open.
    ImeLinks ime;
    ime.parcelWindowExists = [] { return Parcels() != nullptr; };
    ime.parcelWindowShown = [] {
        InterSendPackage* p = Parcels();
        return p && p->sendBoxOpen != 0;
    };
    AddImeLinks(ime);
}
