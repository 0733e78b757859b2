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

// The manager holds the window as a plain OBJECT*, and the unchecked casts below rely on these ops
// serving only the slot whose build makes an InterExchange.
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
                // Here arg is a list id, and the grid comes from a global pointer, not from the
                // window. An id outside the four answers 0, the same value as a null grid.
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

// The chat's lines with the filter strip above them; empty without a chat window.
ScreenRect ChatRect() {
    // The lookup runs on each call, so a chat window built or removed after the install is still
    // handled.
    auto* chat =
        g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat)) : nullptr;
    if (!chat || !chat->box)
        return {};
    // The four values are used as x, y, width and height, in that order.
    int r[4] = {};
    chat->GetChatBoxRect(r);
    ScreenRect rect{r[0], r[1], r[2], r[3]};
    if (const InterWindow* strip = chat->box->StripWindow(); strip && strip->visible) {
        // The union is worked out in edges because widths can't be merged directly. Lines at y 500
        // with height 100 and a strip at y 480 with height 20 give top 480 and bottom 600, so
        // height 120. All four edges must be taken before rect is overwritten.
        const int left = std::min(rect.x, strip->x), top = std::min(rect.y, strip->y);
        const int right = std::max(rect.x + rect.width, strip->x + strip->width);
        const int bottom = std::max(rect.y + rect.height, strip->y + strip->height);
        rect = {left, top, right - left, bottom - top};
    }
    return rect;
}

}  // namespace

// An empty rectangle overlaps nothing, so a missing chat never moves the pouch. The comparisons
// are strict, so touching edges don't count: x 100 with width 50 and a neighbour at x 150 stay
// apart.
bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width &&
           b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool PlaceBagBesideTrade(const ScreenRect& trade, const ScreenRect& chat, ScreenRect* bag,
                         ScreenRect* pouch) {
    // Where the bag's own place falls on the frame it would hide both offers.
    if (!bag || !Overlap(trade, *bag))
        return false;
    // The bag's left edge lands exactly on the frame's right edge, which Overlap counts as apart,
    // so a second call with the results changes nothing.
    bag->x = trade.x + trade.width;
    bag->y = trade.y;
    if (!pouch)
        return true;
    // The clamp keeps the pouch from starting left of the screen: a frame at x 120 and a pouch 200
    // wide give 0, not -80. If it then meets the chat, only its y changes: a chat at y 480 and a
    // pouch 200 high put it at y 280.
    pouch->x = std::max(0, trade.x - pouch->width);
    pouch->y = trade.y;
    // Hanging down beside the frame it would reach over the chat's filter tabs and lines.
    if (Overlap(*pouch, chat))
        pouch->y = std::max(0, chat.y - pouch->height);
    return true;
}

// The lambdas capture nothing and look up the manager, windows and globals when called, so the
// links can be set before the windows exist.
void InstallTradeWindow() {
    RegisterInterfaceWindow(S::kInterExchange, TradeOps());
    TradeWindowLinkSet& l = TradeWindowLinks();
    l.cameraCloseUp = [] { return SharedCamera().closeUpState != 0; };
    l.voice = [](int number) {
        if (EntryInterfaceLink* w = GameEntryLinks().windows) {
            // The own id link may be unset; the sound is then played with -1 as the id.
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
        // Hidden first so that the toggle starts from a closed bag; a bag already open would
        // otherwise be toggled shut.
        inv->frame->visible = 0;
        inv->ToggleOpen();
        // The bag opens for the trade's put-downs beside the centred trade frame.
        auto* exchange = dynamic_cast<InterExchange*>(g_pIFManager->Window(S::kInterExchange));
        // The frames are read only after the toggle, so the test below works on the place and
        // visibility the opening gave them. A bag that stayed hidden is left alone.
        const InterWindow* trade = exchange ? exchange->tradeFrame : nullptr;
        InterWindow* bag = inv->frame;
        if (!trade || !bag->visible)
            return;
        InterWindow* pouchFrame = inv->pouch ? inv->pouch->frame : nullptr;
        // The placement works on copies, and the windows are written only when it reports a move.
        // Sizes never change, so just x and y go back.
        ScreenRect bagRect{bag->x, bag->y, bag->width, bag->height};
        ScreenRect pouchRect;
        if (pouchFrame)
            pouchRect = {pouchFrame->x, pouchFrame->y, pouchFrame->width, pouchFrame->height};
        if (!PlaceBagBesideTrade({trade->x, trade->y, trade->width, trade->height}, ChatRect(),
                                 &bagRect, pouchFrame ? &pouchRect : nullptr))
            return;
        bag->x = bagRect.x;
        bag->y = bagRect.y;
        // Moved, not stored: the pouch keeps its own offset from the bag for the next opening.
        if (pouchFrame) {
            pouchFrame->x = pouchRect.x;
            pouchFrame->y = pouchRect.y;
        }
    };
    HudActions().tradeFrameShown = [] { return TradeWindowOpen != 0; };
    ItemUseLinks().tradeOpen = [] { return TradeWindowOpen != 0; };
    // The result tells the chat whether the trade's box took the line; on false the unit has not
    // been touched here.
    ChatWorld().tradeLine = [](MessageUnit* unit) {
        if (!TradeChatBox || !unit)
            return false;
        TradeChatBox->AddMessage(unit);
        return true;
    };
}
