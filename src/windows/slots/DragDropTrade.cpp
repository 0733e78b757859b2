// The put-downs that are trades, not moves: selling to and buying from the NPC shop, storage
// deposits and withdrawals, the pet storage, the own side of a player trade and of the
// ability exchange; and the rest of the generic path (the pet inventory's count box, the wear
// requital copy). Each sends its request at once or prepares it for a box of the grid.
#include <cinttypes>

#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace drop {

namespace {

bool IsMoney(const ItemClass& i) {
    return i.itemId == kMoneyId;
}

// Prices are 64-bit values split over two entries, low word first: entries 0 and 1 hold the buying
// price, 2 and 3 the selling price. Low 0 with high 1 means 4294967296.
uint64_t BuyPrice(const ItemClass& i) {
    return static_cast<uint64_t>(i.recValues100[0]) | static_cast<uint64_t>(i.recValues100[1]) << 32;
}
uint64_t SellPrice(const ItemClass& i) {
    return static_cast<uint64_t>(i.recValues100[2]) | static_cast<uint64_t>(i.recValues100[3]) << 32;
}

// Has to run before a box is opened, because the box works from the remembered slot.
void Remember(Put& p) {
    p.grid.dropPending.rememberedSlot = p.sourceSlot;
    p.grid.pendingUse.slot = p.sourceSlot;  // the count box's limits read the remembered slot
}

// Lo and Hi split an item id into the two 32-bit halves that the input boxes take.
uint32_t Lo(uint64_t v) {
    return static_cast<uint32_t>(v);
}
uint32_t Hi(uint64_t v) {
    return static_cast<uint32_t>(v >> 32);
}

// The room a page or the bag has for the item: a counted slot, a full stack of the id, or
// neither.
enum class Room { kFree, kFullStack, kNone };
// A full stack outranks free space: with one full stack of the id and ten empty slots the answer
// is still kFullStack, and the callers refuse. A partly filled stack of the same id counts as
// free. A missing grid has no room.
Room RoomFor(const Put& p, int list, int slots, const ItemClass& item) {
    ListCtrl* g = GridOf(p, list);
    if (!g)
        return Room::kNone;
    const bool stackable = IsStackableItem(item.itemId);
    bool free = false, full = false;
    for (int i = 0; i < slots && i < g->slotCount; ++i) {
        auto* there = dynamic_cast<ItemClass*>(g->At(i));
        if (!g->At(i)) {
            free = true;
        } else if (there && there->itemId == item.itemId && stackable) {
            if (there->count >= kFullStack)
                full = true;
            else
                free = true;
        }
    }
    return full ? Room::kFullStack : free ? Room::kFree : Room::kNone;
}

// Returns -1 when the slot holds no item, so callers can tell a missing money slot from an amount
// of zero.
int64_t CountAt(const Put& p, int list) {
    ItemClass* i = ItemAt(p, list, 0);
    return i ? i->count : -1;
}

// Items that do not stack, and those listed as single purchases, are bought at once with a count
// of 1. For the others the request is stored in dropPending and the total box opens to ask for the
// number.
After Purchase(Put& p) {
    if (p.target != GridList::kBag)
        return After::kClear;
    ItemClass& h = *p.item;
    // While panel 7 is open, its owner supplies the upper limit for this shop slot.
    if (PanelShown(7)) {
        SlotHandOver s;
        s.op = HandOverOp::kShopSlotCount;
        s.slot = p.sourceSlot;
        p.grid.maximumCount = static_cast<int32_t>(HandOverToOwner(7, s));
    }
    if (!IsStackableItem(h.itemId) || Listed(kSinglePurchaseIds, h.itemId)) {
        if (FirstEmptySlot(GridOf(p, GridList::kBag), kBagSlotCount) < 0) {
            PlayOwnVoice(32);
            return Refuse(227);
        }
        ItemDealBody b;
        b.action = DealAction::kBuy;
        b.itemId = h.itemId;
        b.dealCount = 1;
        SendDeal(kNpcDealOpcode, b);
        return After::kClear;
    }
    p.grid.unitPrice = BuyPrice(h);
    Remember(p);
    p.grid.dropPending.purchase = ItemDealBody{};
    p.grid.dropPending.purchase.action = DealAction::kBuy;
    p.grid.dropPending.purchase.itemId = h.itemId;
    p.grid.OpenTotalInputBox(Lo(h.itemId), Hi(h.itemId), 1, 4);
    return After::kClear;
}

// Checks run from cheap refusals to room, and only then is the request sent or prepared. A drag
// inside one page leaves early as a plain move, while a drag from one page to the other goes
// through as a deposit.
After Deposit(Put& p) {
    const int s = p.source, t = p.target;
    if (s != GridList::kBag && s != GridList::kPetInventory && s != GridList::kStorage1 &&
        s != GridList::kStorage2 && s != GridList::kMoney)
        return After::kClear;
    ItemClass& h = *p.item;
    const bool second = t == GridList::kStorage2 || t == GridList::kStorageMoney2;
    if (OwnLevel() < 10 && second) {
        Sys(795);
        return After::kKeep;
    }
    // Untradeable items are accepted by the first storage page alone; 1008000033 is refused there
    // as well.
    if (h.itemId == 1008000033 || (t != GridList::kStorage1 && IsUntradeableId(h.itemId)))
        return Refuse(1346);
    // The item already lies on this page, so the whole count moves and neither room nor money
    // limits matter.
    if ((s == GridList::kStorage1 || s == GridList::kStorage2) && s == t) {
        MoveItemPacket m{static_cast<uint8_t>(s), static_cast<uint8_t>(p.sourceSlot),
                         static_cast<uint8_t>(t), static_cast<uint8_t>(p.slot),
                         static_cast<uint32_t>(h.count)};
        SendMove(m);
        return After::kClear;
    }
    // Money is checked against the amount already stored in the slot belonging to the target's
    // storage, and a missing money object ends the drop. Other items dropped on a money slot stay
    // in the hand.
    if (IsMoney(h)) {
        const int moneySlot = second ? GridList::kStorageMoney2 : GridList::kStorageMoney1;
        const int64_t kept = CountAt(p, moneySlot);
        if (kept < 0)
            return After::kClear;
        if (kept >= kStoredMoneyLimit)
            return Refuse(375);
    } else if (t == GridList::kStorageMoney1 || t == GridList::kStorageMoney2) {
        return After::kKeep;
    }
    if (!IsMoney(h)) {
        // Both failures return kKeep although a clear is queued: the hand lets go when the queued
        // message is delivered, not inside this call.
        const Room room = RoomFor(p, t, 60, h);
        if (room == Room::kFullStack) {
            Sys(379);
            QueueClear(p.hand);
            return After::kKeep;
        }
        if (room == Room::kNone) {
            Sys(233);
            QueueClear(p.hand);
            PlayOwnVoice(29);
            return After::kKeep;
        }
    }
    if (t == GridList::kStorage2 && h.variantB)
        return Refuse(1952);
    const bool page = t == GridList::kStorage1 || t == GridList::kStorage2;
    const uint32_t action = t == GridList::kStorage1 ? DealAction::kDeposit8
                            : t == GridList::kStorage2 ? DealAction::kDeposit9
                                                       : 0;
    // A single item has no number to choose, and one with an option style goes with its whole
    // count, so neither needs the box.
    if (h.count == 1 || h.optionStyle) {
        if (!page) {
            // The money slots take no action word the server knows: nothing is sent for a
            // single coin either, and the coin stays in the hand.
            LogLine("Drop: one coin onto storage money slot %d is not sent", t);
            return After::kKeep;
        }
        ListCtrl::FlashSlot(s, p.sourceSlot);
        SendDeal(kStorageDealOpcode, DealBodyOf(h, action, h.count, s, p.sourceSlot));
        return After::kClear;
    }
    // The body carries the full count for now. It, the source list and the slot are stored before
    // the box opens, since this call returns before any number is entered. Box kind 5 serves the
    // first page and 6 the second.
    ItemDealBody b = DealBodyOf(h, action, h.count, s, p.sourceSlot);
    b.partCode = static_cast<uint8_t>(h.partCode);
    p.grid.dropPending.deposit = b;
    p.grid.pendingSourceList = s;
    Remember(p);
    if (page)
        p.grid.OpenCountInputBox(Lo(h.itemId), Hi(h.itemId), 0, t == GridList::kStorage1 ? 5 : 6);
    return After::kClear;
}

// Mirrors the deposit: level gate, room in the bag, limit on carried money, then send or prepare.
// The room check covers the bag, not the pet inventory.
After Withdrawal(Put& p) {
    const int s = p.source, t = p.target;
    ItemClass& h = *p.item;
    const bool second = s == GridList::kStorage2 || s == GridList::kStorageMoney2;
    if (OwnLevel() < 10 && second) {
        Sys(795);
        return After::kKeep;
    }
    // The carried-money slot accepts money alone; anything else stays in the hand.
    if (t == GridList::kMoney && !IsMoney(h))
        return After::kKeep;
    if (!IsMoney(h) && t == GridList::kBag) {
        const Room room = RoomFor(p, GridList::kBag, kBagSlotCount, h);
        if (room == Room::kFullStack) {
            Sys(379);
            QueueClear(p.hand);
            return After::kKeep;
        }
        if (room == Room::kNone) {
            Sys(227);
            QueueClear(p.hand);
            PlayOwnVoice(32);
            return After::kKeep;
        }
    }
    // Money dropped on the bag counts against the same limit as money dropped on the money slot.
    if (IsMoney(h) && (t == GridList::kBag || t == GridList::kMoney)) {
        const int64_t kept = CountAt(p, GridList::kMoney);
        if (kept < 0)
            return After::kClear;
        if (kept >= kStoredMoneyLimit)
            return Refuse(374);
    }
    const uint32_t action = second ? DealAction::kWithdraw9 : DealAction::kWithdraw8;
    // For a drop on the pet inventory the body's source field names the pet inventory instead of
    // the storage list. The action word still tells which storage the item leaves, and the flash
    // below uses the real source.
    const int bodySource = t == GridList::kPetInventory ? GridList::kPetInventory : s;
    if (h.count == 1 || h.optionStyle) {
        ListCtrl::FlashSlot(s, p.sourceSlot);
        SendDeal(kStorageDealOpcode, DealBodyOf(h, action, h.count, bodySource, p.sourceSlot));
        return After::kClear;
    }
    ItemDealBody b = DealBodyOf(h, action, h.count, bodySource, p.sourceSlot);
    b.partCode = static_cast<uint8_t>(h.partCode);
    p.grid.dropPending.withdrawal = b;
    p.grid.pendingSourceList = bodySource;
    // Kept separately because pendingSourceList may name the pet inventory and then no longer
    // tells the page. The second money slot maps to the second page.
    p.grid.pendingPage = second ? GridList::kStorage2 : GridList::kStorage1;
    Remember(p);
    p.grid.OpenCountInputBox(Lo(h.itemId), Hi(h.itemId), 0, 7);
    return After::kClear;
}

// The direct or prepared offer of the trade and the ability exchange.
After OfferRequest(Put& p) {
    ItemClass& h = *p.item;
    const ExchangeItemBody b = ExchangeBodyOf(h, p.sourceSlot);
    // The same split as in the deposits: a single or styled item is offered at once, while a
    // larger count is stored and asked for in box kind 8.
    if (h.count == 1 || h.optionStyle) {
        SendExchange(b);
        return After::kClear;
    }
    p.grid.dropPending.trade = b;
    Remember(p);
    p.grid.OpenCountInputBox(Lo(h.itemId), Hi(h.itemId), 0, 8);
    return After::kClear;
}

// The money slots hold the money icon from the start: only an amount in it counts as money.
bool MoneyIn(const Put& p, int list) {
    ItemClass* i = ItemAt(p, list, 0);
    return i && i->itemId == kMoneyId && i->count > 0;
}

// A non-money item needs a free slot among the offer's 18: else 380 and a queued clear.
bool OfferRoom(Put& p, int list) {
    if (FirstEmptySlot(GridOf(p, list), 18) >= 0)
        return true;
    Sys(380);
    QueueClear(p.hand);
    return false;
}

// List 15 takes items and money from the bag or the money slot, list 17 money from the money slot.
// Both end in OfferRequest.
After TradeOffer(Put& p) {
    const int s = p.source, t = p.target;
    if ((s != GridList::kBag && s != GridList::kMoney) || (t == 17 && s != GridList::kMoney))
        return After::kClear;
    ItemClass& h = *p.item;
    const uint64_t id = h.itemId;
    if (id == 700000001)
        return After::kClear;
    if (h.variantB)
        return Refuse(384);
    // The range bounds are exclusive, so it covers 1008000261 to 1008000300.
    if (id == 1008000033 || id == 1008000237 || id == 1008000238 ||
        (id > 1008000260 && id < 1008000301) || IsUntradeableId(id))
        return Refuse(1346);
    // Money can be offered once: as soon as list 17 shows an amount, a further drop ends without a
    // request.
    if (IsMoney(h)) {
        if (MoneyIn(p, 17))
            return After::kClear;
    } else if (t == 15) {
        if (!OfferRoom(p, 15))
            return After::kKeep;
    } else {
        return After::kClear;
    }
    return OfferRequest(p);
}

After AbilityOffer(Put& p) {
    const int s = p.source, t = p.target;
    const bool fromMoney = s == GridList::kMoney;
    // List 82 accepts the bag and the money slot as sources; 81, 83 and 84 accept the money slot
    // alone.
    if (t == 82 ? !(s == GridList::kBag || fromMoney) : !fromMoney)
        return After::kClear;
    ItemClass& h = *p.item;
    const uint64_t id = h.itemId;
    if (id == 700000001 || h.variantB)
        return After::kClear;
    if (ListedIn({1008000033, 1008000194, 1008000224, 1008000246}, id) || IsUntradeableId(id))
        return Refuse(1346);
    if (IsMoney(h)) {
        // Each side has its own money slot: a drop on 81 or 83 looks at 83, a drop on 82 or 84
        // looks at 84.
        const int moneySlot = t == 81 || t == 83 ? 83 : 84;
        if (MoneyIn(p, moneySlot))
            return After::kClear;
    } else if (t == 82 && !OfferRoom(p, 82)) {
        return After::kKeep;
    }
    return OfferRequest(p);
}

// The wear requital grid (93): one local copy, its bag source marked.
After WearRequital(Put& p) {
    ItemClass& h = *p.item;
    // Stands before the source check, so a timed item gets its message from any list.
    if (h.timeKind == 1 || h.timeKind == 2)
        return Refuse(2509);
    if (p.source != GridList::kBag)
        return After::kClear;
    if (h.partCode != 9)
        return Refuse(2594);
    if ((h.itemId >= 900000 && h.itemId <= 1799999) || h.variantB)
        return Refuse(2509);
    ListCtrl* grid = GridOf(p, 93);
    if (!grid)
        return After::kClear;
    // The grid keeps one copy, so the previous one goes first. Its slot index is the bag slot it
    // came from, which has to be read before RemoveSlot in order to unmark that bag item.
    for (int i = 0; i < grid->slotCount; ++i)
        if (auto* old = dynamic_cast<ItemClass*>(grid->At(i))) {
            if (ItemClass* bag = ItemAt(p, GridList::kBag, old->SlotIndex()))
                bag->inUseMark = 0;
            grid->RemoveSlot(i);
            break;
        }
    ItemClass* copy = ItemClass::ItemClassFromId(h.itemId, h.serial, 1,
                                                 static_cast<uint16_t>(p.sourceSlot));
    // The copy is built from id and serial, so the options are carried over by hand.
    for (int i = 0; i < kItemOptionSlots; ++i)
        copy->options[i] = h.options[i];
    copy->extraOptionCount = h.extraOptionCount;
    // The grid did not take the copy, so it is still owned here.
    if (!grid->AddToFirstFreeSlot(copy)) {
        delete copy;
        return After::kClear;
    }
    // Set after the add so that the index ends up as the bag slot: a copy of bag slot 12 shown in
    // the grid's first slot keeps 12. The replacement step above depends on it.
    copy->SetSlotIndex(static_cast<uint16_t>(p.sourceSlot));
    h.inUseMark = 1;
    return After::kClear;
}

}  // namespace

// Refusals come first. Stacks and items with a shop price, option amounts or the group word are
// then prepared for a box, and a plain single item is sold directly further down.
After NpcSale(Put& p) {
    if (p.source != GridList::kBag)
        return After::kClear;
    ItemClass& h = *p.item;
    const uint64_t id = h.itemId;
    if (h.optionStyle == 1 && !Listed(kSellableStyleIds, id))
        return Refuse(id == 1008000033 ? 1346 : 959);
    if (Listed(kNeverSoldIds, id))
        return Refuse(882);
    if (h.variantB)
        return Refuse(959);
    const bool amounts = h.options[0].amount != 0 || h.options[1].amount != 0;
    const bool groupWord = h.options[0].groupG == 1;
    if (h.count > 1 || h.shopPrice || amounts || groupWord) {
        p.grid.unitPrice = SellPrice(h);
        ItemDealBody b = DealBodyOf(h, DealAction::kSell, h.count, p.source, p.sourceSlot);
        b.partCode = static_cast<uint8_t>(h.partCode);
        p.grid.dropPending.sale = b;
        // A plain stack asks how many to sell. Any of the other marks asks for a confirmation of
        // the whole count instead.
        if (!amounts && !groupWord && !h.shopPrice) {
            Remember(p);
            p.grid.OpenTotalInputBox(Lo(id), Hi(id), static_cast<int>(h.count), 3);
        } else if (id != 700000001) {
            p.grid.OpenThirdConfirmBox(Lo(id), Hi(id), static_cast<int>(h.count), 11);
        }
        if (id != 700000001)
            return After::kClear;
    }
    uint64_t price = SellPrice(h);
    // Modes 0, 1 and 5 leave the price alone. Otherwise quotient and remainder are scaled apart: 7
    // gives 1 * 6 + 2 * 6 / 5 = 8, the floor of 8.4.
    if (ShopPriceMode != 0 && ShopPriceMode != 1 && ShopPriceMode != 5)
        price = price / 5 * 6 + price % 5 * 6 / 5;  // times 1.2 without overflow
    // The price is compared with the limit first, so the subtraction cannot go below zero. A sale
    // that brings the money exactly to the limit is allowed.
    if (price > static_cast<uint64_t>(kStoredMoneyLimit) ||
        OwnMoney() > kStoredMoneyLimit - static_cast<int64_t>(price))
        return Refuse(374);
    SendDeal(kNpcDealOpcode, DealBodyOf(h, DealAction::kSell, 1, p.source, p.sourceSlot));
    return After::kClear;
}

// Sends the whole count at once, without a box.
void PetStorageDeposit(Put& p) {
    ItemClass& h = *p.item;
    SendDeal(kStorageDealOpcode,
             DealBodyOf(h, DealAction::kPetDeposit, h.count, p.source, p.sourceSlot));
}

// The order of the tests decides: a storage target is tested before a storage source, so
// page-to-page drags become deposits. What no branch claims ends as a move request.
After GenericPath(Put& p) {
    const int s = p.source, t = p.target;
    ItemClass& h = *p.item;
    const auto storage = [](int list) { return list >= 8 && list <= 11; };
    if (s == 7)
        return Purchase(p);
    if (storage(t))
        return Deposit(p);
    if (storage(s) && (t == GridList::kBag || t == GridList::kMoney || t == GridList::kPetInventory))
        return Withdrawal(p);
    // This direction needs two messages, the withdrawal deal first and then the move.
    if (s == 71 && t == GridList::kBag) {
        SendDeal(kStorageDealOpcode,
                 DealBodyOf(h, DealAction::kPetWithdraw, h.count, s, p.sourceSlot));
        return MoveRequest(p);
    }
    if (t == 15 || t == 17)
        return TradeOffer(p);
    if (t >= 81 && t <= 84)
        return AbilityOffer(p);
    if (t == 20)
        return After::kClear;
    if ((t == GridList::kPetInventory && s == GridList::kBag) ||
        (t == GridList::kBag && s == GridList::kPetInventory)) {
        // Only a plain stack can be split. Its move is stored with the full count until the box is
        // answered; anything else moves whole at once.
        if (h.count > 1 && h.optionStyle == 0) {
            MoveItemPacket& m = p.grid.dropPending.move;
            m = MoveItemPacket{static_cast<uint8_t>(s), static_cast<uint8_t>(p.sourceSlot),
                               static_cast<uint8_t>(t), static_cast<uint8_t>(p.slot),
                               static_cast<uint32_t>(h.count)};
            p.grid.pendingSourceList = s;
            Remember(p);
            p.grid.OpenCountInputBox(Lo(h.itemId), Hi(h.itemId), 0, 17);
            return After::kClear;
        }
        return MoveRequest(p);
    }
    if (t == 93)
        return WearRequital(p);
    // Carried money has no meaning for the remaining targets, so it must not reach the move
    // request.
    if (s == GridList::kMoney)
        return After::kClear;
    return MoveRequest(p);
}

}  // namespace drop
