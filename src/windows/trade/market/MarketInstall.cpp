/*
 * Connects the consignment market to the rest of the client by storing lambdas in link tables that
 * other windows call. A slot query for one of the market's lists comes in through the NPC
 * dialogue's registration and is answered here, while other queries pass to the handler found
 * there before. The lambdas look windows up at call time instead of keeping pointers, so a window
 * that does not exist yet is tolerated. InstallMarket wraps what it finds, so the dialogue's
 * registration and the HUD link must be in place first.
 */
#include "windows/trade/market/MarketInstall.h"

#include "app/ImeView.h"
#include "ui/InterWindow.h"
#include "windows/manager/HudWorldLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/DragDrop.h"
#include "windows/trade/market/InterAutosell.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// The range test relies on the four list ids being consecutive; a new market list needs an id
// inside the range and its own case in MarketGrid.
bool MarketList(intptr_t list) {
    return list >= kMarketResultListId && list <= kMarketBuyListId;
}

intptr_t MarketGrid(InterAutosell& m, intptr_t list) {
    switch (list) {
        case kMarketResultListId:
            return reinterpret_cast<intptr_t>(m.resultIcons);
        case kMarketSellListId:
            return reinterpret_cast<intptr_t>(m.sellList);
        case kMarketSettleListId:
            return reinterpret_cast<intptr_t>(m.settleIcons);
        case kMarketBuyListId:
            return reinterpret_cast<intptr_t>(m.buyIcons);
        default:
            return 0;
    }
}

// Lists 152 to 155 are found through the NPC dialogue's slot; the market answers for them
// and everything else goes on to the dialogue.
void RouteMarketLists() {
    // The registration is copied, its query kept in inner and replaced, and the whole set
    // registered again, so the dialogue's other operations stay as they were. Running this twice
    // would wrap the wrapper.
    InterfaceWindowOps ops = InterfaceWindowRegistration(S::kInterNpc);
    auto inner = ops.query;
    ops.query = [inner](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        InterAutosell* m = InterAutosell::Existing();
        if (query == Q::kSlotGrid && MarketList(arg))
            return m ? MarketGrid(*m, arg) : 0;
        if (query == Q::kSlotHandOver && arg) {
            const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
            if (MarketList(h.list)) {
                if (h.op == HandOverOp::kPanelShown)
                    return m && m->IsPopupShown() ? 1 : 0;
                if (h.op == HandOverOp::kConsignmentRegister) {
                    // A drop on the sell slot may come before the first opening.
                    InterAutosell::Get()->RegisterFromInventory(h.slot, h.id);
                    return 1;
                }
                // Other hand-overs for a market list end here with 0 and do not reach the
                // dialogue's handler.
                return 0;
            }
        }
        return inner ? inner(window, query, arg) : 0;
    };
    RegisterInterfaceWindow(S::kInterNpc, ops);
}

InterInventory* Inventory() {
    return g_pIFManager ? dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory))
                        : nullptr;
}

}  // namespace

void InstallMarketViewLinks() {
    MarketViewLinkSet& view = MarketViewLinks();
    view.shown = [] {
        const InterAutosell* m = InterAutosell::Existing();
        return m && m->IsPopupShown();
    };
    view.toggle = [] {
        if (InterAutosell* m = InterAutosell::Existing())
            m->Toggle();
    };
}

void InstallMarket() {
    RouteMarketLists();
    NpcBoxLinks().openMarket = [] {
        // The window is toggled only when it reports itself shown, since a toggle would open a
        // closed one.
        if (g_pIFManager && g_pIFManager->Query(S::kInterPremiumCharm, Q::kShown))
            g_pIFManager->ToggleWindow(S::kInterPremiumCharm, 0);
        InterAutosell* m = InterAutosell::Get();
        // Toggle flips the state, so without this test choosing the service while the market is up
        // would close it.
        if (!m->IsPopupShown())
            m->Toggle();
    };
    AutosellLinkSet& l = AutosellLinks();
    l.showInventory = [](bool open, int x, int y) {
        InterInventory* inv = Inventory();
        if (!inv || !inv->frame)
            return;
        // Marked first so that its toggle goes the way asked.
        inv->frame->visible = open ? 0 : 1;
        inv->ToggleOpen();
        if (open) {
            inv->frame->x = x;
            inv->frame->y = y;
            // The pouch comes along at its place beside the bag, not where another window
            // left it.
            inv->PouchFollowsBag();
        }
    };
    l.npcClose = [] {
        auto* npc = g_pIFManager ? dynamic_cast<InterNpc*>(g_pIFManager->Window(S::kInterNpc))
                                 : nullptr;
        if (npc)
            npc->SendNpcClose();
    };
    InstallMarketViewLinks();
    ImeLinks ime;
    ime.autosellPopupShown = [] {
        const InterAutosell* m = InterAutosell::Existing();
        return m && m->IsPopupShown();
    };
    AddImeLinks(ime);
    // The HUD's overlay gives way to the market's main window too.
    auto covered = HudWorld().overlayCovered;
    // The earlier test is captured by value before the slot is overwritten; reading the slot
    // inside the lambda would make it call itself without end.
    HudWorld().overlayCovered = [covered] {
        const InterAutosell* m = InterAutosell::Existing();
        return (covered && covered()) || (m && m->IsPopupShown());
    };
}
