// The player trade in the interface manager's slot 50: its builder, its close-all step, the
// queries the slot grids ask of it, and the HUD, the item use and the chat reaching it.
#include "windows/items/TradeInstall.h"

#include <algorithm>

#include "character/Camera.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterExchange.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps TradeOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterExchange(&manager);
    };
    ops.closeAll = [](OBJECT* window, int) { static_cast<InterExchange*>(window)->CloseForShop(); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* trade = static_cast<InterExchange*>(window);
        switch (query) {
            case Q::kShown:
                return trade->TradeShown() ? 1 : 0;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(trade->tradeFrame);
            case Q::kSlotGrid:
                switch (arg) {
                    case kTradeOwnItemListId:
                        return reinterpret_cast<intptr_t>(TradeOwnItemList);
                    case kTradePartnerItemListId:
                        return reinterpret_cast<intptr_t>(TradePartnerItemList);
                    case kTradeOwnMoneyListId:
                        return reinterpret_cast<intptr_t>(TradeOwnMoneyList);
                    case kTradePartnerMoneyListId:
                        return reinterpret_cast<intptr_t>(TradePartnerMoneyList);
                    default:
                        return 0;
                }
            default:
                return 0;
        }
    };
    return ops;
}

}  // namespace

void InstallTradeWindow() {
    RegisterInterfaceWindow(S::kInterExchange, TradeOps());
    TradeWindowLinkSet& l = TradeWindowLinks();
    l.cameraCloseUp = [] { return SharedCamera().closeUpState != 0; };
    l.voice = [](int number) {
        if (EntryInterfaceLink* w = GameEntryLinks().windows) {
            const auto& own = InterfaceWorld().ownId;
            w->PlayInterfaceSound(2, number, own ? own() : -1);
        }
    };
    l.itemSound = [](uint64_t itemId) { PlayItemSound(itemId, nullptr); };
    l.exitHold = [](int delta) {
        AdjustExitHold(delta);
    };
    l.resetCursor = [] {
        if (OBJECT* cursor = UiCursorObject())
            cursor->OnMessage(0, 0, 0);
    };
    l.openInventory = [] {
        auto* inv = g_pIFManager
                        ? dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory))
                        : nullptr;
        if (!inv || !inv->frame)
            return;
        inv->frame->visible = 0;
        inv->ToggleOpen();
        // The bag opens for the trade's put-downs: where its place falls on the centred trade
        // frame it would hide both offers, so it stands at the frame's right and its pouch at
        // the frame's left for this trade (the pouch keeps its own place beside the bag for
        // the next opening).
        auto* exchange = dynamic_cast<InterExchange*>(g_pIFManager->Window(S::kInterExchange));
        const InterWindow* trade = exchange ? exchange->tradeFrame : nullptr;
        InterWindow* bag = inv->frame;
        if (!trade || !bag->visible)
            return;
        const bool apart = bag->x >= trade->x + trade->width || bag->x + bag->width <= trade->x ||
                           bag->y >= trade->y + trade->height || bag->y + bag->height <= trade->y;
        if (apart)
            return;
        bag->x = trade->x + trade->width;
        bag->y = trade->y;
        if (InterPouch* pouch = inv->pouch; pouch && pouch->frame) {
            pouch->frame->x = std::max(0, trade->x - pouch->frame->width);
            pouch->frame->y = trade->y;
        }
    };
    HudActions().tradeFrameShown = [] { return TradeWindowOpen != 0; };
    ItemUseLinks().tradeOpen = [] { return TradeWindowOpen != 0; };
    ChatWorld().tradeLine = [](MessageUnit* unit) {
        if (!TradeChatBox || !unit)
            return false;
        TradeChatBox->AddMessage(unit);
        return true;
    };
}
