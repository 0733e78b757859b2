// Putting the held slot object down on a grid: the common steps every put-down takes, the item
// rules that decide everything but the trading, combination and shortcut put-downs, and the
// move request. The grids change only when the server answers, except the work grids that hold
// local copies (manufacture materials, lock and unlock registration, wear requital).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "ui/MessageUnit.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

// ---- the data -----------------------------------------------------------------------------------

uint32_t ItemRestrictionFlags(uint64_t id) {
    // An item without a record gives 0, so no restriction rule matches it.
    const ItemRecord* r = FindItemRecord(id);
    return r ? r->U32(588) : 0;
}

// Kind 8 is tested first because it wins over both other rules: an id of 1000000100 or more still
// does not stack when its kind is 8. Kind 3 stacks whatever its id.
bool IsStackableItem(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    if (!r)
        return false;
    const uint32_t kind = r->U32(424);
    if (kind == 8)
        return false;
    return id >= 1000000100ULL || kind == 3;
}

// Takes the variant digit 2 out of an id and leaves other ids alone. Below 2000000002 it is the
// ten-thousands digit: 1008020916 becomes 1008000916. From there on it is the ten-millions digit:
// 2020000005 becomes 2000000005.
uint64_t VariantStrippedId(uint64_t id) {
    if (id < 2000000002ULL)
        return id / 10000 % 10 == 2 ? id - 20000 : id;
    return id % 100000000ULL / 10000000 == 2 ? id - 20000000 : id;
}

// Sends a request to one window and returns its answer. The request goes by address and often
// lives on the caller's stack, so the window must not keep the pointer. Without a manager the
// answer is 0.
intptr_t HandOver(InterfaceWindowSlot window, const SlotHandOver& request) {
    return g_pIFManager ? g_pIFManager->Query(window, InterfaceQuery::kSlotHandOver,
                                              reinterpret_cast<intptr_t>(&request))
                        : 0;
}

// Takes the request by value because it may fill in the list; 0 counts as not set. A list set by
// the caller stays, while the window is still chosen by the first argument.
intptr_t HandOverToOwner(int list, SlotHandOver request) {
    if (request.list == 0)
        request.list = list;
    return HandOver(GridOwnerSlot(list), request);
}

bool PanelShown(int list) {
    SlotHandOver h;
    h.op = HandOverOp::kPanelShown;
    h.list = list;
    return HandOverToOwner(list, h) != 0;
}

namespace drop {

void Sys(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// Posts the reason and returns kClear, so a rule can refuse and end the drag in one return
// statement.
After Refuse(int text) {
    Sys(text);
    return After::kClear;
}

// Goes through PostObjectMessage, while the clear in Drop calls the hand's OnMessage directly.
void QueueClear(Cursor& hand) {
    PostObjectMessage(&hand, kCursorMsgDragEnd, 0, 0);
}

// The grid that received the drop is preferred when it has the wanted list id; otherwise the id is
// looked up. The result can be null.
ListCtrl* GridOf(const Put& p, int list) {
    return p.grid.listId == list ? &p.grid : FindGrid(list);
}

// Null covers three cases: no such grid, an empty slot, and an object that is not an item.
ItemClass* ItemAt(const Put& p, int list, int slot) {
    ListCtrl* g = GridOf(p, list);
    return g ? dynamic_cast<ItemClass*>(g->At(slot)) : nullptr;
}

// Searches up to the smaller of count and the grid's own slot count. -1 means full or no grid at
// all, so a caller that has tested for it may use the grid pointer without another test.
int FirstEmptySlot(ListCtrl* grid, int count) {
    if (!grid)
        return -1;
    for (int i = 0; i < count && i < grid->slotCount; ++i)
        if (!grid->At(i))
            return i;
    return -1;
}

// dealCount is the amount of this deal and heldCount the whole stack, so the two differ when part
// of a stack is dealt. Both id fields get the same id, and the money is read when the body is
// made. The byte casts hold for slots because Drop refuses indexes above 114.
ItemDealBody DealBodyOf(const ItemClass& item, uint32_t action, int64_t count, int sourceList,
                        int sourceSlot) {
    ItemDealBody b;
    b.action = action;
    b.itemId = b.itemId2 = item.itemId;
    b.dealCount = count;
    b.heldCount = item.count;
    b.money = OwnMoney();
    b.serial = item.serial;
    b.sourceList = static_cast<uint8_t>(sourceList);
    b.sourceSlot = static_cast<uint8_t>(sourceSlot);
    b.recByte79 = static_cast<uint8_t>(item.recByte79);
    b.requiredLevel = static_cast<uint8_t>(item.requiredLevel);
    b.requiredSide = static_cast<uint8_t>(item.requiredSide);
    item.GetOptionValues(b.options);
    return b;
}

// Offers the whole stack: unlike the deal body, there is no separate amount.
ExchangeItemBody ExchangeBodyOf(const ItemClass& item, int sourceSlot) {
    ExchangeItemBody b;
    b.action = 1;
    b.serial = item.serial;
    b.sourceSlot = static_cast<uint32_t>(sourceSlot);
    b.itemId = item.itemId;
    b.count = item.count;
    item.GetOptionValues(b.options);
    return b;
}

// The opcode selects the kind of deal, while the body layout stays the same. The byte buffer lives
// until the send call returns.
void SendDeal(uint16_t opcode, const ItemDealBody& body) {
    const auto bytes = body.Bytes(opcode);
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

void SendExchange(const ExchangeItemBody& body) {
    const auto bytes = body.Bytes();
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

void SendMove(const MoveItemPacket& move) {
    const auto bytes = move.Bytes();
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

int64_t OwnMoney() {
    return OwnCharacterInfo().money;
}
int OwnLevel() {
    return OwnCharacterInfo().level;
}
int OwnJob() {
    return OwnCharacterInfo().job;
}
int OwnGrade() {
    return OwnCharacterInfo().grade;
}
// 0 while the link is still empty.
int OwnId() {
    const auto& id = InterfaceWorld().ownId;
    return id ? id() : 0;
}
// 0 while the link is still empty, so the map test in Drop then does not apply.
int CurrentMap() {
    const auto& map = InterfaceWorld().currentMap;
    return map ? map() : 0;
}

void PlayOwnVoice(int number) {
    if (EntryInterfaceLink* w = GameEntryLinks().windows)
        w->PlayInterfaceSound(2, number, OwnId());
}

namespace {

uint64_t Id(const ItemClass& i) {
    return i.itemId;
}

bool TimeItem(const ItemClass& i) {
    return i.timeKind == 1 || i.timeKind == 2;
}

// A chat line (channel 12) of the accessory and costume grids.
void ChatLine(int text) {
    const char* t = MainTextTable().GetText(text);
    char line[128];
    // The text is passed as an argument, not as the format, so percent signs in it stay as they
    // are. A text longer than 127 bytes is cut, and a missing one gives an empty line.
    std::snprintf(line, sizeof line, "%s", t ? t : "");
    auto* unit = new MessageUnit(line, 12, 0, static_cast<uint32_t>(-1));
    // A nonzero answer means the chat took the unit over. In the other cases, including no
    // manager, it is still owned here and has to be deleted.
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

// Asks for one piece of the held item. The 64-bit id is sent as its low and high 32 bits.
void Register(Put& p, int list) {
    RegisterIntoServiceGrid(list, 0, 1, p.sourceSlot, static_cast<uint32_t>(Id(*p.item)),
                            static_cast<uint32_t>(Id(*p.item) >> 32));
}

// A local copy of the held item for a work grid (count 1).
ItemClass* WorkCopy(const ItemClass& held, int slotIndex, int sourceSlot) {
    // The copy has the same id and serial as the held item but a count of 1, whatever the stack
    // holds. The caller owns it until a grid takes it.
    ItemClass* copy = ItemClass::ItemClassFromId(held.itemId, held.serial, 1,
                                                 static_cast<uint16_t>(slotIndex));
    for (int i = 0; i < kItemOptionSlots; ++i)
        copy->options[i] = held.options[i];
    // Remembers the bag slot the copy came from; the original stays in the bag.
    copy->linkValue = static_cast<uint64_t>(sourceSlot);
    copy->variantB = held.variantB;
    copy->defence = held.defence;
    copy->attack2 = held.attack2;
    copy->attack1 = held.attack1;
    copy->extraOptionCount = held.extraOptionCount;
    copy->extraInfo = held.extraInfo;
    return copy;
}

// The fixed array type keeps a rule's target list at exactly four entries.
bool OnTargets(const int (&targets)[4], int target) {
    for (int t : targets)
        if (t == target)
            return true;
    return false;
}

// A bound id off its targets: 1346.
template <size_t N>
bool BoundRefused(const BoundIdRule (&rules)[N], uint64_t id, int target) {
    // The first rule that names the id decides, and later ones are not read. With never set the
    // listed targets are forbidden; without it they are the only ones allowed. Zero entries are
    // empty places and match nothing.
    for (const BoundIdRule& r : rules)
        for (uint64_t bound : r.ids)
            if (bound && bound == id)
                return r.never ? OnTargets(r.targets, target) : !OnTargets(r.targets, target);
    return false;
}

// A single piece of parts 1 to 9 passes unless its id is 700004 or lies in 900000 to 999999. Parts
// 21 and 22 and the two given ids pass with any count. The callers give ids that differ by 20000,
// the variant digit: 1008000916 for the lock, 1008020916 for the unlock.
bool LockAccepted(const ItemClass& i, uint64_t a, uint64_t b) {
    const uint64_t id = Id(i);
    if (i.count == 1 && i.partCode >= 1 && i.partCode <= 9 && id != 700004 &&
        !(id >= 900000 && id <= 999999))
        return true;
    return i.partCode == 21 || i.partCode == 22 || id == a || id == b;
}

// Step 3: the manufacture material grid.
After ManufactureMaterial(Put& p) {
    ItemClass& h = *p.item;
    SlotHandOver ask;
    ask.op = HandOverOp::kManufactureMaking;
    // Material comes from the bag only, and nothing may be added while a making is running. Both
    // cases end the drag without a line.
    if (p.source != GridList::kBag || HandOverToOwner(92, ask))
        return After::kClear;
    ask.op = HandOverOp::kManufactureMaterialMode;
    // Three modes are known; 0, which is also the answer of a missing window, ends the drop here.
    const int mode = static_cast<int>(HandOverToOwner(92, ask));
    if (mode < 1 || mode > 3)
        return After::kClear;
    if (mode == 3) {
        if (!ListedIn({800000001, 800000002, 800000023, 800000024, 800000028}, Id(h)))
            return Refuse(2485);
    } else {
        // Mode 1 takes part 3, mode 2 takes parts 1, 2, 4 and 5. Mode 3 was settled above by its
        // list of ids.
        const bool partOk = mode == 1 ? h.partCode == 3
                                      : h.partCode == 1 || h.partCode == 2 || h.partCode == 4 ||
                                            h.partCode == 5;
        // Timed items, set pieces, items with a recValue412 of 1 or more and kinds 2 and 32 are
        // refused even when the part fits.
        const bool plain = partOk && !(TimeItem(h)) && !h.FindSetRecord() && h.recValue412 < 1 &&
                           h.kind != 2 && h.kind != 32;
        if (!plain)
            return Refuse(2485);
        // Mode 1 needs a required grade of at least 2, mode 2 a required level of at least 35.
        // Level 34 is refused with 2651, level 35 goes on.
        if (mode == 1 ? h.requiredGrade <= 1 : h.requiredLevel < 35)
            return Refuse(2651);
    }
    ListCtrl* grid = GridOf(p, 92);
    // Also -1 when the grid does not exist, so the grid pointer is valid below this test.
    const int free = FirstEmptySlot(grid, 108);
    if (free < 0)
        return After::kClear;
    ItemClass* copy = WorkCopy(h, free, p.sourceSlot);
    // A copy without an amount in its first two options is placed at once. Otherwise the player
    // has to confirm first, and neither the grid nor the bag mark changes here.
    if (copy->options[0].amount == 0 && copy->options[1].amount == 0) {
        grid->InsertSlot(copy, free);
        // Marks the original so that the bag shows it as in use while its copy lies in the work
        // grid.
        if (ItemClass* bag = ItemAt(p, GridList::kBag, p.sourceSlot))
            bag->inUseMark = 1;
        ask.op = HandOverOp::kManufactureRefresh;
        HandOverToOwner(92, ask);
    } else {
        // The level is set before the box opens, because the box is given this copy.
        copy->enhanceLevel = copy->options[0].amount;
        grid->OpenSecondConfirmBox(copy, p.sourceSlot, free);
        if (grid->keptItem != copy)
            delete copy;  // the box was not built: nothing keeps the copy
    }
    return After::kClear;
}

// Step 13: the lock registration grid.
bool LockRegistration(Put& p, After* after) {
    ItemClass& h = *p.item;
    if (TimeItem(h)) {
        *after = Refuse(702);
        return true;
    }
    ListCtrl* grid = GridOf(p, GridList::kLock);
    // The grid offers five places. A missing grid gives -1 too, so the insertion below has a valid
    // pointer.
    const int free = FirstEmptySlot(grid, 5);
    if (free < 0) {
        *after = Refuse(1131);
        return true;
    }
    // The lock takes only items without variantB and the unlock only items with it, so the same
    // piece is never accepted by both.
    if (h.variantB) {
        *after = Refuse(1888);
        return true;
    }
    if (!LockAccepted(h, 1008000916, 1008000917)) {
        // Two lines are posted here: 1937 directly and 1942 through Refuse.
        Sys(1937);
        *after = Refuse(1942);
        return true;
    }
    // The grid gets its local copy before the server has answered; the return value then lets the
    // move request go out.
    grid->InsertSlot(WorkCopy(h, free, p.sourceSlot), free);
    if (ItemClass* bag = ItemAt(p, GridList::kBag, p.sourceSlot))
        bag->inUseMark = 1;
    return false;  // the move request follows
}

// Step 14: the unlock grid.
After UnlockRegistration(Put& p) {
    ItemClass& h = *p.item;
    // This grid uses slot 0 alone, so one registered piece fills it. Unlike the lock grid, the
    // put-down ends with the local copy and sends no move request.
    ListCtrl* grid = GridOf(p, 76);
    if (!grid || grid->At(0))
        return Refuse(1131);
    if (!h.variantB)
        return Refuse(1892);
    if (!LockAccepted(h, 1008020916, 1008020917)) {
        Sys(1937);
        return Refuse(1942);
    }
    grid->InsertSlot(WorkCopy(h, 0, p.sourceSlot), 0);
    if (ItemClass* bag = ItemAt(p, GridList::kBag, p.sourceSlot))
        bag->inUseMark = 1;
    return After::kClear;
}

// Gathers what the shop and parcel steps need to know about the held item, so they do not have to
// reach back to the object in the hand.
PendingShopRecord ShopRecordOf(const ItemClass& h, int sourceSlot) {
    PendingShopRecord r;
    // The price is stored as two 32-bit words, low word first. The high word is widened before the
    // shift, or its bits would be lost: words 5 and 1 give 4294967301.
    r.price = static_cast<uint64_t>(h.recValues100[2]) | static_cast<uint64_t>(h.recValues100[3]) << 32;
    r.itemId = h.itemId;
    r.serial = h.serial;
    r.count = h.count;
    r.sourceSlot = sourceSlot;
    h.GetOptionValues(r.options);
    return r;
}

// Step 15: from the personal shop's second grid back to the bag.
bool FromShopPage(Put& p, After* after) {
    // This grid gives goods back to the bag only. True ends the drop with the value in after;
    // false lets ItemRules go on to MoveRequest.
    if (p.target != GridList::kBag) {
        *after = After::kClear;
        return true;
    }
    if (FirstEmptySlot(GridOf(p, GridList::kBag), kBagSlotCount) < 0) {
        *after = Refuse(227);
        return true;
    }
    ItemClass& h = *p.item;
    // Stored in the grid, not on the stack, before either branch: the shop page receives a pointer
    // to it, and the number box has no other way to get the serial and price.
    p.grid.dropPending.shop = ShopRecordOf(h, p.sourceSlot);
    // A single piece, or one with an option style, has no amount to ask for and goes straight to
    // the shop window.
    if (h.count == 1 || h.optionStyle) {
        SlotHandOver s;
        s.op = HandOverOp::kShopPage;
        s.count = 8;
        s.record = &p.grid.dropPending.shop;
        HandOver(InterfaceWindowSlot::kInterPCStore, s);
    } else {
        p.grid.OpenTotalInputBox(static_cast<uint32_t>(h.itemId),
                                 static_cast<uint32_t>(h.itemId >> 32), 0, 16);
    }
    return false;
}

// Step 16's row of the personal shop's goods.
bool ShopGoods(Put& p, After* after) {
    ItemClass& h = *p.item;
    // The checks run from silent to spoken: a wrong source just ends the drag, while the next ones
    // each name their reason. The test for a free place among the eight comes last.
    if (p.source != GridList::kBag) {
        *after = After::kClear;
        return true;
    }
    if (h.variantB) {
        *after = Refuse(384);
        return true;
    }
    if (IsUntradeableId(Id(h)) || Id(h) == 1008000033) {
        *after = Refuse(1346);
        return true;
    }
    if (FirstEmptySlot(GridOf(p, GridList::kShopGoods), 8) < 0) {
        *after = Refuse(958);
        return true;
    }
    // The record is kept before the price box opens, since the box is given only the id and the
    // count.
    p.grid.dropPending.shop = ShopRecordOf(h, p.sourceSlot);
    p.grid.OpenPriceInputBox(static_cast<uint32_t>(h.itemId), static_cast<uint32_t>(h.itemId >> 32),
                             static_cast<int>(h.count), 14);
    return false;
}

After Parcel(Put& p) {
    ItemClass& h = *p.item;
    ListCtrl* parcel = GridOf(p, 133);
    // One text covers a filled parcel, money, and a source other than the bag. A missing parcel
    // grid does not refuse by itself.
    if ((parcel && parcel->At(0)) || Id(h) == kMoneyId || p.source != GridList::kBag)
        return Refuse(2509);
    if (h.variantB)
        return Refuse(384);
    p.grid.dropPending.shop = ShopRecordOf(h, p.sourceSlot);
    const ItemRecord* rec = FindItemRecord(Id(h));
    const uint32_t kind = rec ? rec->U32(424) : 0;
    // Decides between sending one piece and asking for an amount. Kind 8 and a nonzero record byte
    // 121 always go as single. Otherwise kind 3 goes as a stack, even with one piece, and the rest
    // need two pieces and an id from 1000000100: 20 of id 1000000200 are a stack, 20 of a lower id
    // are not.
    const bool single = ((h.count < 2 || Id(h) < 1000000100ULL) && kind != 3) || kind == 8 ||
                        (rec && rec->U8(121) != 0);
    SlotHandOver s;
    s.op = single ? HandOverOp::kParcelSingle : HandOverOp::kParcelStack;
    s.id = Id(h);
    s.slot = p.sourceSlot;
    s.count = h.count;
    HandOver(InterfaceWindowSlot::kInterSendPackage, s);
    return After::kClear;
}

After AccessoryTarget(Put& p) {
    ListCtrl* g = GridOf(p, p.target);
    // The slot index is checked against this grid before it is used, and 0 stands for no grid or
    // no such slot.
    const int accepted = g && p.slot >= 0 && p.slot < g->slotCount ? g->slots[p.slot].acceptedKind : 0;
    const uint64_t id = Id(*p.item);
    // A slot that accepts kind 29 registers nothing here; the line depends on whether grid 125
    // already holds an item.
    if (accepted == 29) {
        ListCtrl* upgrade = GridOf(p, 125);
        ChatLine(upgrade && upgrade->CountItems() ? 2509 : 3323);
        return After::kClear;
    }
    // Each of the three grids has its own short list of ids, so an item that fits one of them is
    // refused by the other two.
    const bool fits = (p.target == 126 && id == 1000000640) ||
                      (p.target == 127 && ListedIn({1000000637, 1000000638, 1000000639, 1008000452,
                                                    1008000453, 1008000454},
                                                   id)) ||
                      (p.target == 128 && (id == 1000000619 || id == 1008000072));
    if (fits)
        Register(p, p.target);
    else
        ChatLine(2509);
    return After::kClear;
}

int AcceptedKind(const Put& p) {
    ListCtrl* g = GridOf(p, p.target);
    return g && p.slot >= 0 && p.slot < g->slotCount ? g->slots[p.slot].acceptedKind : 0;
}

After CostumeTarget(Put& p) {
    SlotHandOver box;
    box.op = HandOverOp::kConfirmBoxShown;
    box.list = p.target;
    // While the owner's confirmation box is open the drop ends without a change, so the pieces
    // being confirmed stay as they are.
    if (HandOverToOwner(p.target, box))
        return After::kClear;
    const uint64_t id = Id(*p.item);
    const int part = p.item->partCode;
    const auto filled = [&](int list) {
        ListCtrl* g = GridOf(p, list);
        return g && g->CountItems() > 0;
    };
    switch (p.target) {
        case 146:
        case 147:
            // The compared kind is 29 for grid 146 and 11 for grid 147. On a match only a line is
            // posted, chosen by whether grid 145 holds an item.
            if (AcceptedKind(p) == (p.target == 146 ? 29 : 11)) {
                ChatLine(filled(145) ? 2509 : 4177);
            } else if ((p.target == 146 && id == 1000000545) || (p.target == 147 && part == 11)) {
                Register(p, p.target);
            } else {
                ChatLine(2509);
            }
            break;
        case 149:
        case 150:
            if (part == 9)
                Register(p, p.target);
            else
                ChatLine(2509);
            break;
        default:  // 151
            // The last grid works the other way round from 146: its slot must accept kind 29, or
            // the drop ends without a line.
            if (AcceptedKind(p) != 29)
                break;
            // Grids 149 and 150 must both be filled before 151 takes its item. Until then the line
            // is 4177, whichever item is held.
            if (filled(149) && filled(150))
                id == 1000000545 ? Register(p, p.target) : ChatLine(2509);
            else
                ChatLine(4177);
            break;
    }
    return After::kClear;
}

// Step 16. True when the row ends the drop (after is set); false goes on with step 17 or 18
// (*toMove: straight to the move request rules).
bool ServiceRow(Put& p, After* after, bool* toMove) {
    const int t = p.target;
    ItemClass& h = *p.item;
    // These targets register the item and still return false, so ItemRules carries on with
    // GenericPath.
    if (t >= 21 && t <= 23) {
        Register(p, t);
        return false;
    }
    if ((t >= 24 && t <= 26) || (t >= 64 && t <= 68) || (t >= 95 && t <= 98) || t == 144) {
        Register(p, t);
        return false;
    }
    if (t == GridList::kShopGoods) {
        // When ShopGoods has opened its price box, the drop skips GenericPath and goes to the move
        // request rules.
        if (ShopGoods(p, after))
            return true;
        *toMove = true;
        return false;
    }
    if (t == 71) {
        PetStorageDeposit(p);
        return false;
    }
    if (t == 7) {
        *after = NpcSale(p);
        return true;
    }
    if (t == 47) {
        // These four ids stay in the hand: kKeep stops Drop from clearing it, so the player can
        // put the item elsewhere.
        if (Id(h) == 800000023 || Id(h) == 800000024) {
            Sys(1347);
            *after = After::kKeep;
        } else if (Id(h) == 800000061 || Id(h) == 800000062) {
            Sys(3898);
            *after = After::kKeep;
        } else {
            Register(p, t);
            *after = After::kClear;
        }
        return true;
    }
    if (t == 48) {
        SlotHandOver s;
        s.op = HandOverOp::kCoatChangeTake;
        s.list = t;
        s.slot = p.sourceSlot;
        s.id = Id(h);
        // The pointer is to the held object itself, not to a copy, and is meant for use during
        // this call.
        s.object = &h;
        HandOver(InterfaceWindowSlot::kInterCoatChange, s);
        *after = After::kClear;
        return true;
    }
    // For these grids the registration is the whole put-down: returning true keeps GenericPath and
    // MoveRequest from running after it.
    const bool registration = (t >= 49 && t <= 52) || (t >= 55 && t <= 58) || t == 79 ||
                              t == 80 || (t >= 99 && t <= 102) || (t >= 111 && t <= 118) ||
                              t == 125 || t == 129 || t == 145 || t == 148;
    if (registration) {
        Register(p, t);
        *after = After::kClear;
        return true;
    }
    if (t == 93) {
        // The outfit exchange's slot is the client's alone: no request, the window decides.
        SlotHandOver s;
        s.op = HandOverOp::kOutfitPlace;
        s.list = p.source;
        s.slot = p.sourceSlot;
        s.id = Id(h);
        s.object = &h;
        HandOver(InterfaceWindowSlot::kInterNpc, s);
        *after = After::kClear;
        return true;
    }
    if (t >= 87 && t <= 89) {
        SlotHandOver s;
        s.op = HandOverOp::kNumberCard;
        // The list names the target here, whereas the outfit request above puts the source list in
        // the same field.
        s.list = t;
        s.slot = p.sourceSlot;
        HandOver(InterfaceWindowSlot::kInterSecretCode, s);
        *after = After::kClear;
        return true;
    }
    if (t == 117 || t == 118) {
        *after = Refuse(2656);
        return true;
    }
    if (t >= 126 && t <= 128) {
        *after = AccessoryTarget(p);
        return true;
    }
    if (t == 133) {
        *after = Parcel(p);
        return true;
    }
    if (t == 146 || t == 147 || (t >= 149 && t <= 151)) {
        *after = CostumeTarget(p);
        return true;
    }
    if (t == 153) {
        // Consignment starts from the bag only. The window gets the slot and the id and takes over
        // from there.
        if (p.source != GridList::kBag) {
            *after = Refuse(4223);
            return true;
        }
        SlotHandOver s;
        s.op = HandOverOp::kConsignmentRegister;
        s.slot = p.sourceSlot;
        s.id = Id(h);
        HandOverToOwner(153, s);
        *after = After::kClear;
        return true;
    }
    // A target without a row ends up here and is left to GenericPath.
    return false;
}

// The item rules (held kind 0).
After ItemRules(Put& p) {
    // The held kind alone does not prove that the object is an item, so a failed cast ends the
    // drop before the reference is made.
    if (!p.item)
        return After::kClear;
    ItemClass& h = *p.item;
    const uint64_t id = Id(h);
    // The id is looked up as it is and then in its decoded form; the drop stops only when neither
    // has a record.
    if (!FindItemRecord(id) && !FindItemRecord(static_cast<uint64_t>(DecodeItemId(
                                   static_cast<int64_t>(id)).id))) {
        LogLine("Drop: item %" PRIu64 " has no record", id);
        return After::kClear;
    }
    const int t = p.target, s = p.source;
    // 1. Restriction bits.
    if (id == 1700101) {
        // Closes the auto play panels first and then goes on: this id still has to pass the rules
        // below.
        SlotHandOver c;
        c.op = HandOverOp::kAutoPlayClosePanels;
        HandOver(InterfaceWindowSlot::kInterAutoPlay, c);
    }
    // Only rules whose bit is set on the item and whose list is the target count, and the first
    // such rule ends the drop. A rule without a text does so silently.
    for (const RestrictionRule& r : kRestrictionRules) {
        if (!(p.flags & r.bit) || r.targetList != t)
            continue;
        // For target 7 an expired item passes over the restriction bits; the later rules still
        // apply to it.
        if (t == 7 && h.expired)
            continue;
        return r.text ? Refuse(r.text) : After::kClear;
    }
    if (t == 139 && (h.optionStyle || h.partCode == 20))
        return After::kClear;
    // 2. Items with an expiry date.
    if (h.hasExpireAt) {
        // Dated items are refused with a line on the listed targets; on 139 the drag ends without
        // one.
        if (Listed(kExpireAtRefusedTargets, t))
            return Refuse(1346);
        if (t == 139)
            return After::kClear;
    }
    // 3., 4. Manufacture.
    if (t == 92)
        return ManufactureMaterial(p);
    // Two exact pairs: 91 takes only from 90, 141 only from the bag. Another source falls through
    // to the rules below.
    if ((t == 91 && s == 90) || (t == 141 && s == GridList::kBag)) {
        SlotHandOver m;
        m.op = t == 91 ? HandOverOp::kManufactureSelectRecipe : HandOverOp::kManufacturePlaceSingle;
        m.id = id;
        m.slot = p.sourceSlot;
        HandOverToOwner(t, m);
        return After::kClear;
    }
    // 5. Bound ids.
    if (BoundRefused(kBoundIdRules, id, t))
        return Refuse(1346);
    // 6. The lottery.
    if (t == 143) {
        SlotHandOver l;
        l.op = HandOverOp::kLotteryPanelExists;
        // Without the lottery panel the item stays in the hand. With it the drag ends, whether the
        // ticket is placed or only a message is asked for.
        if (!HandOverToOwner(143, l))
            return After::kKeep;
        if (id == 1000000306) {
            l.op = HandOverOp::kLotteryPlaceTicket;
            l.object = &h;
        } else {
            l.op = HandOverOp::kLotteryMessage;
            l.count = -2;
        }
        HandOverToOwner(143, l);
        return After::kClear;
    }
    // 7., 8.
    if (BoundRefused(kLateBoundIdRules, id, t))
        return Refuse(1346);
    if (h.variantB && t == GridList::kPetInventory)
        return Refuse(1346);
    // 9. The bag and its pouch.
    if (id == 1600001) {
        // The item 1600001 may lie only in the bag slots 0 to 35, never in the range 36 to 65 that
        // depends on the pouch.
        if (t != GridList::kBag || p.slot > 35)
            return Refuse(1346);
    } else if (t == GridList::kBag && p.slot >= 36 && p.slot <= 65) {
        // The slots 36 to 65 open only when the inventory answers 2; a missing window gives 0 and
        // so refuses.
        SlotHandOver pouch;
        pouch.op = HandOverOp::kHasPouch;
        if (HandOver(InterfaceWindowSlot::kInterInventory, pouch) != 2)
            return Refuse(2479);
    }
    // 10. The ability exchange's sides.
    {
        SlotHandOver a;
        a.op = HandOverOp::kAbilityPartnerLevel;
        // The answer is the partner's level plus 1, so a missing window or partner becomes -1.
        // Take an own level of 70: an answer of 61 means level 60, so sources 81 and 82 and target
        // 82 do nothing. With 71, or with no partner, the 81 side is closed instead.
        const intptr_t partnerLevel = HandOver(InterfaceWindowSlot::kInterInitiateAbility, a) - 1;
        if (partnerLevel >= 0 && partnerLevel < OwnLevel()) {
            if (s == 81 || s == 82 || t == 82)
                return After::kClear;
        } else if (s == 81 || t == 81) {
            return After::kClear;
        }
    }
    // 11. Put-downs that do nothing.
    if (s == 15 || s == 16 || s == GridList::kQuickBar || s == GridList::kShopGoods || t == 16 ||
        t == GridList::kShopBuy || (t == s && p.slot == p.sourceSlot))
        return After::kClear;
    // The piece already lying in the target slot decides here: if it carries inUseMark or
    // pouchMark, nothing may be put on it.
    if (t == GridList::kPetInventory)
        if (ItemClass* pet = ItemAt(p, GridList::kPetInventory, p.slot);
            pet && (pet->inUseMark || pet->pouchMark))
            return After::kClear;
    if (p.slot == 14)
        if (ItemClass* worn = ItemAt(p, GridList::kEquipment, 14); worn && worn->coolRemaining)
            return After::kClear;
    // 12. The combo item slots.
    if (t >= 44 && t <= 46) {
        if (s != GridList::kBag)
            return After::kClear;
        return GenericPath(p);
    }
    // 13., 14. Lock and unlock.
    if (t == GridList::kLock && s == GridList::kBag) {
        After after = After::kClear;
        // True means the registration was refused and its line posted; otherwise the copy is in
        // the grid and the server is asked.
        if (LockRegistration(p, &after))
            return after;
        return MoveRequest(p);
    }
    if (t == 76 && s == GridList::kBag)
        return UnlockRegistration(p);
    // 15. Back from the personal shop.
    if (s == GridList::kShopBuy) {
        After after = After::kClear;
        if (FromShopPage(p, &after))
            return after;
        return MoveRequest(p);
    }
    // 16. Service placements and special targets.
    After after = After::kClear;
    bool toMove = false;
    // This has to come before GenericPath because many special grids end the drop here and must
    // not cause a second request.
    if (ServiceRow(p, &after, &toMove))
        return after;
    if (toMove)
        return MoveRequest(p);
    return GenericPath(p);
}

// Chooses the rules by what kind of object is held; only kind 0 goes through the item rules. An
// unknown kind ends the drag without a line.
After DispatchHeldKind(Put& p) {
    switch (p.heldKind) {
        case 0:
            return ItemRules(p);
        case 2:
            return TechniqueCombination(p);
        case 4:
            return QuickSlotShortcut(p);
        case 7: {
            // Putting the object back where it was taken from is no error, so this is tested
            // before the refusal below.
            if (p.target == p.source && p.slot == p.sourceSlot)
                return After::kClear;
            if (p.source == 156 || p.source == 131) {
                SlotHandOver s;
                s.op = HandOverOp::kSajeRegister;
                s.id = p.object.itemId;
                s.slot = p.slot;
                HandOver(InterfaceWindowSlot::kCSajeSystem, s);
                return After::kClear;
            }
            return Refuse(4219);
        }
        case 11: {
            SlotHandOver s;
            s.op = HandOverOp::kPetQuickRegister;
            s.list = p.target;
            s.slot = p.slot;
            HandOver(InterfaceWindowSlot::kInterPetQuickslot, s);
            return After::kClear;
        }
        case 14:
        case 15:
        case 16: {
            // The three kinds share one window and one request shape; only the operation differs,
            // and the source is not sent.
            SlotHandOver s;
            s.op = p.heldKind == 14   ? HandOverOp::kAutoPlaySetSlot
                   : p.heldKind == 15 ? HandOverOp::kAutoPlaySetSingle
                                      : HandOverOp::kAutoPlaySetListSlot;
            s.slot = p.slot;
            HandOver(InterfaceWindowSlot::kInterAutoPlay, s);
            return After::kClear;
        }
        default:
            return After::kClear;
    }
}

}  // namespace

// The last checks before a move goes to the server. Nothing is moved locally, so a refused or
// unanswered request leaves the grids as they were. LockRegistration has already put its copy in
// the lock grid by then.
After MoveRequest(Put& p) {
    if (p.object.slotKind == SlotKind::kChosic || !p.item)
        return After::kClear;
    ItemClass& h = *p.item;
    const int s = p.source, t = p.target;
    if (s == GridList::kBag) {
        // Outside parts 1 to 8, a bag piece dropped on another of the same id and the same first
        // option sends no move. Parts 1 to 8 are moved even so.
        if (t == GridList::kBag && (h.partCode < 1 || h.partCode > 8))
            if (ItemClass* there = ItemAt(p, GridList::kBag, p.slot);
                there && there != &h && there->itemId == h.itemId &&
                there->options[0].kind == h.options[0].kind &&
                there->options[0].sub == h.options[0].sub &&
                there->options[0].amount == h.options[0].amount)
                return After::kClear;
        if (t == GridList::kEquipment || t == GridList::kEquipment2) {
            // The two equipment grids have 15 and 14 slots. The range test stands before the part
            // comparison because the slot is the index into kEquipmentSlotParts.
            const int slots = t == GridList::kEquipment ? 15 : 14;
            if (p.slot < 0 || p.slot >= slots || h.partCode != kEquipmentSlotParts[p.slot])
                return Refuse(2624);
        }
        if (t == GridList::kEquipment && p.slot == 3) {
            // A worn piece of time kind 2 without expiredShade blocks slot 3; the same text
            // answers an attempt to take such a piece off, further down.
            if (ItemClass* worn = ItemAt(p, GridList::kEquipment, 3);
                worn && worn->timeKind == 2 && !worn->expiredShade)
                return Refuse(2149);
            // A piece of time kind 2 that suits the job and grade is not moved yet: the main
            // window is asked first and no request goes out from here. One that does not suit goes
            // on to the request below.
            if (h.timeKind == 2 && h.requiredJob == OwnJob() && h.requiredGrade <= OwnGrade() &&
                !h.expiredShade) {
                SlotHandOver ask;
                ask.op = HandOverOp::kAskEquip;
                ask.slot = p.sourceSlot;
                ask.object = &h;
                HandOver(InterfaceWindowSlot::kInterMAIN, ask);
                return After::kClear;
            }
        }
    }
    if (s == GridList::kEquipment && t == GridList::kBag && h.timeKind == 2 && !h.expiredShade)
        return Refuse(2149);
    if (h.variantB) {
        // The rules compare the id without its digit; the object keeps the id it was made with,
        // so the hand and the bag never lose it.
        if (t == 24)
            return Refuse(385);
        if (t == 21)
            return Refuse(386);
    }
    if (s == GridList::kBag && t == GridList::kEquipment) {
        // The level limits are written for plain ids, so the variant digit is taken out first:
        // 16920475 is judged as 16900475.
        const uint64_t id = VariantStrippedId(h.itemId);
        // The first pair needs level 120 and grade 7 together; the second pair fits levels 80 to
        // 119, both ends included.
        if ((id == 16900475 || id == 26900384) && (OwnLevel() < 120 || OwnGrade() < 7))
            return Refuse(3568);
        if ((id == 16900476 || id == 26900385) && (OwnLevel() < 80 || OwnLevel() > 119))
            return Refuse(3569);
    }
    // Moves the whole stack. The byte casts lose nothing from the target slot, which Drop has
    // limited to 0 to 114.
    MoveItemPacket m;
    m.sourceList = static_cast<uint8_t>(s);
    m.sourceSlot = static_cast<uint8_t>(p.sourceSlot);
    m.targetList = static_cast<uint8_t>(t);
    m.targetSlot = static_cast<uint8_t>(p.slot);
    m.count = static_cast<uint32_t>(h.count);
    SendMove(m);
    return After::kClear;
}

}  // namespace drop

// ---- the operations -----------------------------------------------------------------------------

uint8_t ListCtrl::Drop(int32_t held, uint32_t targetList, int32_t targetSlot) {
    using drop::After;
    // The entry point of a put-down. It returns 0 when nothing usable is held or an index is out
    // of range, and then leaves the hand as it is. Once the drop was handled it returns 1, even if
    // a rule refused it.
    Cursor* hand = TheCursor();
    auto* object = hand ? dynamic_cast<SlotObject*>(hand->draggedObject) : nullptr;
    if (!object)
        return 0;
    // Later steps put this slot into bytes and use it as an index, so it is limited before
    // anything else runs.
    if (targetSlot < 0 || targetSlot > 114) {
        LogLine("Drop slot error :%d", targetSlot);
        return 0;
    }
    const int sourceSlot = object->SlotIndex();
    if (sourceSlot > 114) {
        LogLine("Drop t_DragSlot error :%d", sourceSlot);
        return 0;
    }
    const int target = static_cast<int>(targetList);
    const int source = object->ListId();
    auto* item = dynamic_cast<ItemClass*>(object);
    // Ends the drag at once through the hand's own handler, so the hand has handled the message
    // before Drop returns.
    const auto clear = [hand] { hand->OnMessage(kCursorMsgDragEnd, 0, 0); };
    if (target == GridList::kEquipment2 && targetSlot == 12 && item && item->partCode == 20) {
        drop::Sys(2656);
        clear();
        return 1;
    }
    if (hand->dragging && target == GridList::kBag) {
        // This grid may itself be the bag, in which case no lookup is needed. A bag item with
        // ungsinguFlag set takes nothing on top of it.
        ListCtrl* bag = listId == GridList::kBag ? this : FindGrid(GridList::kBag);
        auto* there = bag ? dynamic_cast<ItemClass*>(bag->At(targetSlot)) : nullptr;
        if (there && there->ungsinguFlag) {
            clear();
            return 1;
        }
    }
    const uint32_t flags = item ? ItemRestrictionFlags(item->itemId) : 0;
    // On map 8001 the equipment is closed in both directions: a piece can be neither put on nor
    // taken off.
    if (drop::CurrentMap() == 8001) {
        const auto equipment = [](int list) {
            return list == GridList::kEquipment || list == GridList::kEquipment2;
        };
        if (equipment(target) || equipment(source)) {
            drop::Sys(40);
            clear();
            return 1;
        }
    }
    if (owner) {
        DropNotice notice;
        const uint64_t id = object->itemId;
        const uint64_t serial = item ? item->serial : 0;
        // The id and the serial are 64 bits wide and take two words each, low word first. The
        // order is kind, source list and slot, id, held kind, target list and slot, serial; the
        // receiver reads them by position.
        const int32_t words[10] = {object->slotKind, source, sourceSlot,
                                   static_cast<int32_t>(static_cast<uint32_t>(id)),
                                   static_cast<int32_t>(static_cast<uint32_t>(id >> 32)), held,
                                   target, targetSlot,
                                   static_cast<int32_t>(static_cast<uint32_t>(serial)),
                                   static_cast<int32_t>(static_cast<uint32_t>(serial >> 32))};
        std::memcpy(notice.words, words, sizeof words);
        // The owner hears of the drop before the rules decide, so a notice does not mean that the
        // put-down was accepted. The notice is a local object and valid only during this call.
        owner->OnMessage(kMsgDropNotice, reinterpret_cast<intptr_t>(&notice),
                         reinterpret_cast<intptr_t>(this));
    }
    // Put refers to the hand, the object and this grid without owning them, so it must not outlive
    // the call.
    drop::Put p{*this, *hand, *object, item, held, source, sourceSlot, target, targetSlot, flags};
    // A handler may already have emptied the hand or given it another object. The clear therefore
    // runs only while the hand still holds the object this drop began with.
    if (drop::DispatchHeldKind(p) == After::kClear && hand->draggedObject == object)
        clear();
    return 1;
}

// For callers that have no particular slot: slot 0 is the target even when it is occupied, and the
// rules of Drop apply unchanged.
uint8_t ListCtrl::DropAtFirstSlot(int32_t held, uint32_t targetList) {
    return Drop(held, targetList, 0);
}
