// The personal shop in the interface manager's slot 59: its builder, its Escape step, the
// manager's queries (own shop open, busy, a page shown or hidden), the slot grids' lists 40 and
// 41 and their hand-overs, and the windows that refuse while a deal is busy.
#include "windows/trade/pcstore/PCStoreInstall.h"

#include <cstring>

#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "ui/InterWindow.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ExitWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/InterInventory.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/DropPackets.h"
#include "windows/slots/ItemUse.h"
#include "windows/status/InterStatus.h"
#include "windows/trade/pcstore/InterPCStore.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

PersonalShopItem FromPending(const PendingShopRecord& r) {
    PersonalShopItem item;
    item.itemId = r.itemId;
    item.serial = r.serial;
    item.count = static_cast<int16_t>(r.count);
    item.slot = static_cast<int16_t>(r.sourceSlot);
    item.price = static_cast<int64_t>(r.price);
    for (int i = 0; i < kItemOptionSlots; ++i)
        item.options[i] = r.options[i];
    return item;
}

intptr_t HandOverToShop(InterPCStore& shop, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kPanelShown:
            return h.list == kShopOwnListId   ? shop.PageShown(ShopPage::kOwnShop)
                   : h.list == kShopVisitListId ? shop.PageShown(ShopPage::kVisitShop)
                                                : 0;
        case HandOverOp::kShopPage: {
            if (!h.record)
                return 0;
            PersonalShopItem item = FromPending(*static_cast<const PendingShopRecord*>(h.record));
            if (h.count == 2) {
                shop.SendStoreSetup(2, 0, nullptr, &item);
            } else if (h.count == 8) {
                // The grid's own quantity entry on the visited shop: the row's price stays.
                for (int row = 0; row < kShopRows; ++row)
                    if (shop.Row(row).itemId == item.itemId && shop.Row(row).serial == item.serial) {
                        const int16_t count = item.count;
                        item = shop.Row(row);
                        item.count = count;
                        item.slot = static_cast<int16_t>(row);
                    }
                shop.ShowPage(ShopPage::kConfirmBuy, true, &item);
            }
            return 1;
        }
        default:
            return 0;
    }
}

InterfaceWindowOps ShopOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterPCStore(positions.shopX, positions.shopY, &manager);
    };
    ops.escape = [](OBJECT* window, int) { return static_cast<InterPCStore*>(window)->EscapeStep(); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* shop = static_cast<InterPCStore*>(window);
        switch (query) {
            case Q::kOwnShopOpen:
                return ShopOpen ? 1 : 0;
            case Q::kShopBusy:
                return IsPersonalShopBusy() ? 1 : 0;
            case Q::kShowPage:
                shop->ShowPage(static_cast<ShopPage>(arg / 16), (arg % 16) != 0);
                return 1;
            case Q::kShown:
                return shop->PageShown(ShopPage::kOwnShop) || shop->PageShown(ShopPage::kVisitShop);
            case Q::kSlotGrid:
                return arg == kShopOwnListId     ? reinterpret_cast<intptr_t>(shop->ownList)
                       : arg == kShopVisitListId ? reinterpret_cast<intptr_t>(shop->visitList)
                                                 : 0;
            case Q::kSlotHandOver:
                return arg ? HandOverToShop(*shop, *reinterpret_cast<const SlotHandOver*>(arg)) : 0;
            default:
                return 0;
        }
    };
    return ops;
}

InterPCStore* ShopWindow() {
    return g_pIFManager ? dynamic_cast<InterPCStore*>(g_pIFManager->Window(S::kInterPCStore))
                        : nullptr;
}

}  // namespace

void InstallPersonalShop() {
    RegisterInterfaceWindow(S::kInterPCStore, ShopOps());
    PCStoreLinkSet& l = PCStoreLinks();
    l.filterWords = [](const char* text, char* out, int size) {
        std::memset(out, 0, static_cast<size_t>(size));
        FilterChatText(text, out, size - 1);
    };
    l.showInventory = [](bool open) {
        auto* inv = g_pIFManager
                        ? dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory))
                        : nullptr;
        if (!inv || !inv->frame || (!open && !inv->frame->visible))
            return;
        if (open)
            inv->frame->visible = 0;  // its toggle then opens it
        inv->ToggleOpen();
    };
    l.itemSound = [](uint64_t itemId) { PlayItemSound(itemId, nullptr); };
    l.playerName = [](int id) -> const char* {
        auto* other = dynamic_cast<Pinokio*>(FindObjectById(id));
        if (!other || other->classId != ObjectClassId::kPlayerCharacter || !other->m_name[0])
            return nullptr;
        return other->m_name;
    };
    l.hideOptions = [] {
        // Its toggle opens a closed window: only a shown one is closed.
        if (g_pIFManager && g_pIFManager->Query(S::kInterOption, Q::kShown))
            g_pIFManager->ToggleWindow(S::kInterOption, 0);
    };
    l.chatFocus = [] {
        if (g_pIFManager)
            g_pIFManager->Query(S::kInterChat, Q::kChatInputFocus, 1);
    };
    // Every window that must not run during a deal asks the same state.
    MugongLinks().personalShopBusy = [] { return IsPersonalShopBusy(); };
    ItemUseLinks().personalShopBusy = [] { return IsPersonalShopBusy(); };
    StatusWindowLinks().personalShopBusy = [] { return IsPersonalShopBusy(); };
    // A click on another character's open shop sign starts a visit while nothing holds the
    // screen; the own character's state 2 closes the title entry and the open question.
    PinokioWindowLinks& character = PinokioWindows();
    character.visitShop = [](int32_t shopId) {
        InterPCStore* shop = ShopWindow();
        const auto& own = InterfaceWorld().ownId;
        if (!shop || shopId == -1 || (own && shopId == own()) || WindowBusyFlag)
            return false;
        WindowBusyFlag = 1;
        shop->SendStoreAction(1, shopId);
        return true;
    };
    character.closeStoreWindows = [] {
        if (InterPCStore* shop = ShopWindow()) {
            shop->ShowPage(ShopPage::kTitleEntry, false);
            shop->ShowPage(ShopPage::kConfirmOpen, false);
        }
    };
    // The exit window keeps the screen held while a deal is on; the HUD's ready command waits
    // while a shop window is shown. Neither posts the busy lines.
    ExitWindow().shopDealPending = [] {
        return ShopSetUp || ShopOpen || CurrentShopId != -1 || ActionPending || SetupPending;
    };
    HudActions().shopSubWindowShown = [] {
        const InterPCStore* shop = ShopWindow();
        if (!shop)
            return false;
        for (int page = 1; page <= 8; ++page)
            if (shop->PageShown(static_cast<ShopPage>(page)))
                return true;
        return false;
    };
}
