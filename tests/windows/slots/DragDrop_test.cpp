// Putting a held object down on a grid: the common steps, the item rules, the move request,
// the shop, storage and trade put-downs, the technique combinations and the quick put-down into
// an open service window, each case with the held object, its source, the target and the own
// values, and what came of it (lines, requests, hand-overs, the hand).
#include <functional>
#include <set>

#include "windows/manager/CharacterInfo.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/GridFixture.h"
#include "windows/slots/MugongClass.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"

namespace slottest {
namespace {

constexpr uint64_t kSword = 3001;        // a weapon (part code 3), not stackable
constexpr uint64_t kRing = 3002;         // a ring (part code 7)
constexpr uint64_t kPotion = 1000000500;  // stackable by its id
constexpr uint64_t kCharm = 3003;        // restriction bits set per case
constexpr uint64_t kNoRecord = 3999;

uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
uint64_t U64At(const std::vector<uint8_t>& b, size_t off) {
    return U32At(b, off) | static_cast<uint64_t>(U32At(b, off + 4)) << 32;
}
int Opcode(const std::vector<uint8_t>& b) {
    return b.size() >= 4 ? b[2] | b[3] << 8 : -1;
}

// The interface manager's sound operation, recorded.
class VoiceLink : public EntryInterfaceLink {
public:
    void PlayInterfaceSound(int kind, int number, int32_t) override {
        played.push_back(kind * 100 + number);
    }
    std::vector<int> played;
};

class DropTest : public GridTest {
public:
    DropTest() {
        SetEntryInterfaceLink(&voices);
        saved = OwnCharacterInfo();
        CharacterInfo& own = OwnCharacterInfo();
        own.level = 50;
        own.money = 1000;
        own.job = 1;
        own.grade = 1;
        tables.Item(kSword).Part(3);
        tables.Item(kRing).Part(7);
        tables.Item(kPotion);
        tables.Item(kCharm);
        for (uint64_t id : {uint64_t{1000000867}, uint64_t{1600001}, uint64_t{800000001},
                            uint64_t{800000023}, uint64_t{800000061}, uint64_t{16900475},
                            uint64_t{16900476}, kMoneyId, uint64_t{1008000034},
                            uint64_t{1000000900}})
            tables.Item(id);
        for (int s = 1; s < kInterfaceSlotCount; ++s) {
            const auto slot = static_cast<InterfaceWindowSlot>(s);
            auto earlier = windows.Ops(slot).query;
            windows.Ops(slot).query = [this, slot, earlier](OBJECT* w, InterfaceQuery q,
                                                            intptr_t arg) -> intptr_t {
                if (q != InterfaceQuery::kSlotHandOver)
                    return earlier ? earlier(w, q, arg) : 0;
                const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
                if (h.op == HandOverOp::kPanelShown)
                    return shown.count(h.list) ? 1 : 0;
                handOvers.push_back({slot, h});
                auto it = answers.find(h.op);
                return it == answers.end() ? 0 : it->second;
            };
        }
        windows.Apply();
        hand.dragging = 1;
        bag = &Grid(GridList::kBag, 66);
    }
    ~DropTest() override {
        SetEntryInterfaceLink(nullptr);
        hand.draggedObject = nullptr;
        OwnCharacterInfo() = saved;
        ClearObjectMessageQueue();
    }

    // An item of the id in a grid's slot, held.
    ItemClass& Hold(ListCtrl& from, int slot, uint64_t id, int64_t count = 1, int part = 0) {
        ItemClass* item = Item(id, count);
        item->partCode = part;
        delete from.objects[slot];
        from.objects[slot] = nullptr;
        from.InsertSlot(item, slot);
        hand.draggedObject = item;
        return *item;
    }
    ItemClass& HoldFromBag(uint64_t id, int64_t count = 1, int part = 0, int slot = 5) {
        return Hold(*bag, slot, id, count, part);
    }

    struct Outcome {
        std::vector<int> texts;
        std::vector<std::vector<uint8_t>> sent;
        bool held = false;
        int Sent(int opcode) const {
            int n = 0;
            for (const auto& p : sent)
                n += Opcode(p) == opcode;
            return n;
        }
    };
    Outcome DropOn(ListCtrl& g, int slot) {
        lines.clear();
        sent.clear();
        handOvers.clear();
        g.Drop(g.heldKind, static_cast<uint32_t>(g.listId), slot);
        Outcome o;
        for (const fakes::ChatLine& l : lines)
            o.texts.push_back(l.text);
        o.sent = sent;
        o.held = hand.draggedObject != nullptr;
        return o;
    }
    bool HandedOver(HandOverOp op) const {
        for (const auto& [slot, h] : handOvers)
            if (h.op == op)
                return true;
        return false;
    }
    // Delivers the queued messages to the cursor (the queued clears).
    void DeliverQueue() {
        while (ObjectMessageEntry* e = PopObjectMessage())
            if (e->targetSerial == hand.Serial())
                hand.OnMessage(e->kind, e->param, e->extra);
    }

    Cursor hand;
    VoiceLink voices;
    ListCtrl* bag = nullptr;
    CharacterInfo saved;
    std::set<int> shown;
    std::map<HandOverOp, intptr_t> answers;
    std::vector<std::pair<InterfaceWindowSlot, SlotHandOver>> handOvers;
};

using Texts = std::vector<int>;

// ---- common steps ----------------------------------------------------------------------------

TEST_F(DropTest, BadSlotsAreLoggedAndKeepTheHand) {
    ListCtrl& equipment = Grid(GridList::kEquipment, 15);
    HoldFromBag(kSword, 1, 3);
    Outcome o = DropOn(equipment, 115);
    EXPECT_TRUE(o.held);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_EQ(LogLinesWith("Drop slot error :115"), 1);
    static_cast<SlotObject*>(hand.draggedObject)->SetSlotIndex(115);
    o = DropOn(equipment, 3);
    EXPECT_TRUE(o.held);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_EQ(LogLinesWith("Drop t_DragSlot error :115"), 1);
}

TEST_F(DropTest, AnItemWithoutARecordGoesBackWithoutARequest) {
    ListCtrl& equipment = Grid(GridList::kEquipment, 15);
    HoldFromBag(kNoRecord, 1, 3);
    const Outcome o = DropOn(equipment, 3);
    EXPECT_FALSE(o.held);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_TRUE(o.texts.empty());
    EXPECT_EQ(LogLinesWith("has no record"), 1);
}

TEST_F(DropTest, CommonStepsComeBeforeEveryRule) {
    ListCtrl& equipment = Grid(GridList::kEquipment, 15);
    ListCtrl& second = Grid(GridList::kEquipment2, 14);
    // List 123's slot 12 refuses part code 20 before anything else.
    HoldFromBag(kSword, 1, 20);
    EXPECT_EQ(DropOn(second, 12).texts, Texts{2656});
    EXPECT_FALSE(hand.draggedObject);
    // On map 8001 no equipment grid takes or gives.
    map = 8001;
    HoldFromBag(kSword, 1, 3);
    Outcome o = DropOn(equipment, 3);
    EXPECT_EQ(o.texts, Texts{40});
    EXPECT_TRUE(o.sent.empty());
    Hold(equipment, 3, kSword, 1, 3);
    EXPECT_EQ(DropOn(*bag, 9).texts, Texts{40});
    map = 101;
    EXPECT_FALSE(hand.draggedObject);
}

TEST_F(DropTest, TheOwnerWindowHearsTheDropFirst) {
    fakes::RecordingObject window("storage window");
    std::vector<int32_t> words;
    window.onMessage = [&words](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
        if (kind == kMsgDropNotice) {
            const auto* n = reinterpret_cast<const DropNotice*>(param);
            words.assign(n->words, n->words + 10);
        }
        return 1;
    };
    auto owned = std::make_unique<ListCtrl>(0, 60, &window);
    owned->listId = GridList::kStorage2;
    ListCtrl& page = *owned;
    grids[GridList::kStorage2] = std::move(owned);
    ItemClass& held = HoldFromBag(kCharm, 1, 0, 6);
    held.serial = 0x0000000700000009ULL;
    // Restriction bit 4 refuses page 9, after the notice.
    GameData().items[3].SetU32(588, 0x010);
    const Outcome o = DropOn(page, 4);
    EXPECT_EQ(o.texts, Texts{1952});
    const std::vector<int32_t> expected = {0, 1, 6, static_cast<int32_t>(kCharm), 0, 0, 9, 4, 9, 7};
    EXPECT_EQ(words, expected);
}

// ---- the item rules --------------------------------------------------------------------------

TEST_F(DropTest, EachRestrictionBitRefusesItsTarget) {
    struct Case {
        uint32_t bit;
        int target;
        int text;  // 0: silent
    } cases[] = {{0x002, 7, 882},   {0x004, 40, 769},  {0x008, 15, 382}, {0x010, 9, 1952},
                 {0x020, 8, 383},   {0x040, 71, 1346}, {0x080, 60, 1346}, {0x200, 133, 3391},
                 {0x200, 139, 0},   {0x400, 153, 4223}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        GameData().items[3].SetU32(588, c.bit);
        ListCtrl& target = Grid(c.target, 18);
        HoldFromBag(kCharm, 1);
        const Outcome o = DropOn(target, 1);
        EXPECT_EQ(o.texts, c.text ? Texts{c.text} : Texts{});
        EXPECT_TRUE(o.sent.empty());
        EXPECT_FALSE(o.held);
        // Another target is not refused by the bit.
        GameData().items[3].SetU32(588, 0);
    }
    // An expired item passes the shop's bit and is sold.
    GameData().items[3].SetU32(588, 0x002);
    ListCtrl& shop = Grid(7, 30);
    HoldFromBag(kCharm, 1).expired = 1;
    EXPECT_EQ(DropOn(shop, 0).Sent(kNpcDealOpcode), 1);
}

TEST_F(DropTest, ExpiryDatesAndBoundIds) {
    ListCtrl& enchant = Grid(21, 1);
    HoldFromBag(kSword, 1, 3).SetExpireTime(100);
    EXPECT_EQ(DropOn(enchant, 0).texts, Texts{1346});
    ListCtrl& storage9 = Grid(GridList::kStorage2, 60);
    ListCtrl& storage8 = Grid(GridList::kStorage1, 60);
    HoldFromBag(1000000867);
    EXPECT_EQ(DropOn(storage9, 0).texts, Texts{1346});
    HoldFromBag(1000000867);
    EXPECT_EQ(DropOn(storage8, 0).Sent(kStorageDealOpcode), 1);
    // The pouch: 1600001 never beyond slot 35, others only while the pouch is open.
    HoldFromBag(1600001, 1, 0, 2);
    EXPECT_EQ(DropOn(*bag, 40).texts, Texts{1346});
    HoldFromBag(kPotion, 1, 0, 2);
    EXPECT_EQ(DropOn(*bag, 40).texts, Texts{2479});
    answers[HandOverOp::kHasPouch] = 2;
    HoldFromBag(kPotion, 1, 0, 2);
    EXPECT_EQ(DropOn(*bag, 40).Sent(kMoveItemOpcode), 1);
}

TEST_F(DropTest, ManufactureMaterials) {
    ListCtrl& materials = Grid(92, 108);
    materials.CreateSecondConfirmBox();
    struct Case {
        int mode;
        uint64_t id;
        int part, grade, level, firstAmount;
        int text;           // refusal
        bool inserted;      // a copy in slot 0
        bool confirmAsked;  // pending kind 18
    } cases[] = {
        {1, kSword, 3, 2, 0, 0, 0, true, false},     {1, kSword, 3, 1, 0, 0, 2651, false, false},
        {2, kSword, 3, 0, 40, 0, 2485, false, false}, {2, kRing, 2, 0, 30, 0, 2651, false, false},
        {3, 800000001, 0, 0, 0, 4, 0, false, true},  {3, kSword, 3, 2, 0, 0, 2485, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " id " << c.id);
        materials.Clear();
        materials.CloseInputBoxes();
        materials.pendingKind = 0;
        answers[HandOverOp::kManufactureMaterialMode] = c.mode;
        ItemClass& held = HoldFromBag(c.id, 1, c.part);
        held.requiredGrade = static_cast<uint8_t>(c.grade);
        held.requiredLevel = c.level;
        held.options[0].amount = c.firstAmount;
        const Outcome o = DropOn(materials, 7);
        EXPECT_EQ(o.texts, c.text ? Texts{c.text} : Texts{});
        EXPECT_EQ(materials.At(0) != nullptr, c.inserted);
        EXPECT_EQ(held.inUseMark, c.inserted ? 1 : 0);
        EXPECT_EQ(materials.pendingKind == 18, c.confirmAsked);
        EXPECT_TRUE(o.sent.empty());
    }
    // While the window makes, nothing is taken.
    answers[HandOverOp::kManufactureMaking] = 1;
    answers[HandOverOp::kManufactureMaterialMode] = 1;
    materials.Clear();
    HoldFromBag(kSword, 1, 3).requiredGrade = 2;
    EXPECT_TRUE(DropOn(materials, 0).texts.empty());
    EXPECT_EQ(materials.At(0), nullptr);
}

// The lock grid's refusals, in the order the rules run: a sixth item, an item already locked,
// and one of no lockable kind; a kind-21 item of the same id is taken.
TEST_F(DropTest, TheLockGridRefusesASixthItemALockedOneAndAnUnlockableKind) {
    tables.Item(950000);
    ListCtrl& lock = Grid(GridList::kLock, 5);
    struct Case {
        const char* what;
        uint64_t id;
        int part;
        bool locked;
        int filled;  // lock slots already holding an item
        Texts texts;
        bool taken;
    };
    const Case cases[] = {
        {"a sixth item", kSword, 3, false, 5, Texts{1131}, false},
        {"a locked item with slots free", kSword, 3, true, 0, Texts{1888}, false},
        {"a kind-5 outfit id", 950000, 5, false, 0, Texts{1937, 1942}, false},
        {"the same id as kind 21", 950000, 21, false, 0, Texts{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lock.Clear();
        for (int i = 0; i < c.filled; ++i)
            lock.InsertSlot(Item(kRing, 1), i);
        ItemClass& held = HoldFromBag(c.id, 1, c.part);
        held.variantB = c.locked ? 1 : 0;
        EXPECT_EQ(DropOn(lock, 0).texts, c.texts);
        EXPECT_EQ(held.inUseMark, c.taken ? 1 : 0);
        EXPECT_EQ(lock.At(c.filled) != nullptr && lock.At(c.filled)->itemId == c.id, c.taken);
    }
}

// A drop on the outfit exchange's slot goes to its window with the source list and slot; no
// request leaves the client.
TEST_F(DropTest, TheOutfitSlotHandsTheItemToItsWindow) {
    ListCtrl& outfit = Grid(93, 1);
    HoldFromBag(kSword, 1, 9, 4);
    const Outcome o = DropOn(outfit, 0);
    EXPECT_TRUE(o.sent.empty());
    ASSERT_TRUE(HandedOver(HandOverOp::kOutfitPlace));
    for (const auto& [slot, h] : handOvers)
        if (h.op == HandOverOp::kOutfitPlace) {
            EXPECT_EQ(slot, InterfaceWindowSlot::kInterNpc);
            EXPECT_EQ(h.list, GridList::kBag);
            EXPECT_EQ(h.slot, 4);
            EXPECT_EQ(h.id, kSword);
        }
}

TEST_F(DropTest, LockUnlockShopParcelAndCollate) {
    // The lock grid: a copy, the bag object marked, then the move to list 75.
    ListCtrl& lock = Grid(GridList::kLock, 5);
    ItemClass& weapon = HoldFromBag(kSword, 1, 3);
    Outcome o = DropOn(lock, 2);
    ASSERT_NE(lock.At(0), nullptr);
    EXPECT_EQ(lock.At(0)->itemId, kSword);
    EXPECT_EQ(weapon.inUseMark, 1);
    ASSERT_EQ(o.Sent(kMoveItemOpcode), 1);
    EXPECT_EQ(o.sent[0][8], GridList::kLock);
    // Unlock takes only a locked item.
    ListCtrl& unlock = Grid(76, 1);
    HoldFromBag(kSword, 1, 3);
    EXPECT_EQ(DropOn(unlock, 0).texts, Texts{1892});
    // The personal shop's goods: the price box, then the move; a full page refuses 958.
    ListCtrl& goods = Grid(GridList::kShopGoods, 8);
    goods.CreatePriceInputBox();
    HoldFromBag(kSword, 1, 3);
    o = DropOn(goods, 0);
    EXPECT_EQ(goods.pendingKind, 14);
    EXPECT_EQ(o.Sent(kMoveItemOpcode), 1);
    goods.CloseInputBoxes();
    for (int i = 0; i < 8; ++i)
        goods.InsertSlot(Item(kRing), i);
    HoldFromBag(kSword, 1, 3);
    EXPECT_EQ(DropOn(goods, 0).texts, Texts{958});
    // The parcel: a single item against a stack.
    ListCtrl& parcel = Grid(133, 1);
    HoldFromBag(kSword, 1, 3);
    DropOn(parcel, 0);
    EXPECT_TRUE(HandedOver(HandOverOp::kParcelSingle));
    HoldFromBag(kPotion, 5);
    DropOn(parcel, 0);
    EXPECT_TRUE(HandedOver(HandOverOp::kParcelStack));
    // The collate page keeps the hand for its two material pairs.
    ListCtrl& collate = Grid(47, 1);
    for (auto [id, text] : {std::pair{uint64_t{800000023}, 1347}, std::pair{uint64_t{800000061}, 3898}}) {
        HoldFromBag(id);
        o = DropOn(collate, 0);
        EXPECT_EQ(o.texts, Texts{text});
        EXPECT_TRUE(o.held);
    }
}

// ---- moves ------------------------------------------------------------------------------------

TEST_F(DropTest, MovesToTheEquipmentAndAlongTheBag) {
    ListCtrl& equipment = Grid(GridList::kEquipment, 15);
    struct Case {
        const char* what;
        uint64_t id;
        int part, slot;
        std::function<void(DropTest&, ItemClass&)> setup;
        int text;
        bool moved;
    } cases[] = {
        {"weapon on the weapon slot", kSword, 3, 3, nullptr, 0, true},
        {"helmet on the weapon slot", kSword, 2, 3, nullptr, 2624, false},
        {"ring on either ring slot", kRing, 7, 8, nullptr, 0, true},
        {"time-limited weapon worn", kSword, 3, 3,
         [](DropTest& t, ItemClass&) {
             ItemClass* worn = Item(kSword);
             worn->timeKind = 2;
             t.grids[GridList::kEquipment]->InsertSlot(worn, 3);
         },
         2149, false},
        {"level 120 grade 7 wear", 16900475, 3, 3, nullptr, 3568, false},
        {"levels 80..119 wear", 16900476, 3, 3,
         [](DropTest&, ItemClass&) { OwnCharacterInfo().level = 120; }, 3569, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        equipment.Clear();
        OwnCharacterInfo().level = 50;
        ItemClass& held = HoldFromBag(c.id, 1, c.part);
        if (c.setup)
            c.setup(*this, held);
        const Outcome o = DropOn(equipment, c.slot);
        EXPECT_EQ(o.texts, c.text ? Texts{c.text} : Texts{});
        EXPECT_EQ(o.Sent(kMoveItemOpcode), c.moved ? 1 : 0);
        EXPECT_FALSE(o.held);
    }
    // A time-limited weapon of the own job asks first (the HUD's 2150 question).
    equipment.Clear();
    ItemClass& timed = HoldFromBag(kSword, 1, 3);
    timed.timeKind = 2;
    timed.requiredJob = 1;
    Outcome o = DropOn(equipment, 3);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_TRUE(HandedOver(HandOverOp::kAskEquip));
    // A same-id stack on the bag sends nothing; the golden move of a stack.
    ItemClass* there = Item(kPotion, 3);
    bag->InsertSlot(there, 9);
    HoldFromBag(kPotion, 4, 0, 12);
    EXPECT_TRUE(DropOn(*bag, 9).sent.empty());
    HoldFromBag(kPotion, 4, 0, 12);
    o = DropOn(*bag, 10);
    ASSERT_EQ(o.sent.size(), 1u);
    const std::vector<uint8_t> golden = {0, 0, 26, 0, 8, 0, 1, 12, 1, 10, 4, 0, 0, 0};
    EXPECT_EQ(o.sent[0], golden);
}

TEST_F(DropTest, AVariantItemKeepsItsIdWhateverHappens) {
    ListCtrl& equipment = Grid(GridList::kEquipment, 15);
    constexpr uint64_t kSealed = 16920475;  // ten-thousands digit 2
    tables.Item(kSealed).Part(3);
    ItemClass& held = HoldFromBag(kSealed, 1, 3);
    held.variantB = 1;
    // Refused on the aging grid, sent to the equipment: the object's id never changes.
    ListCtrl& aging = Grid(24, 1);
    EXPECT_EQ(DropOn(aging, 0).texts, Texts{385});
    EXPECT_EQ(held.itemId, kSealed);
    hand.draggedObject = &held;
    const Outcome o = DropOn(equipment, 3);
    // The stripped id is 16900475, which needs level 120 and grade 7.
    EXPECT_EQ(o.texts, Texts{3568});
    EXPECT_EQ(held.itemId, kSealed);
    OwnCharacterInfo().level = 120;
    OwnCharacterInfo().grade = 7;
    hand.draggedObject = &held;
    const Outcome sentMove = DropOn(equipment, 3);
    ASSERT_EQ(sentMove.Sent(kMoveItemOpcode), 1);
    EXPECT_EQ(held.itemId, kSealed);
    EXPECT_EQ(bag->At(5)->itemId, kSealed);
}

// ---- trading ----------------------------------------------------------------------------------

TEST_F(DropTest, SellingToTheShop) {
    ListCtrl& shop = Grid(7, 30);
    shop.CreateTotalInputBox();
    shop.CreateThirdConfirmBox();
    const auto sellPrice = [](ItemClass& i, uint32_t price) { i.recValues100[2] = price; };
    // A single plain item goes at once.
    ItemClass& one = HoldFromBag(kSword, 1, 3);
    one.serial = 77;
    sellPrice(one, 10);
    Outcome o = DropOn(shop, 0);
    ASSERT_EQ(o.Sent(kNpcDealOpcode), 1);
    const std::vector<uint8_t>& b = o.sent[0];
    ASSERT_EQ(b.size(), 138u);
    EXPECT_EQ(U32At(b, 6), 2u);         // sell
    EXPECT_EQ(U64At(b, 14), kSword);    // id
    EXPECT_EQ(U64At(b, 22), 1u);        // one
    EXPECT_EQ(U64At(b, 30), 1000u);     // own money
    EXPECT_EQ(U64At(b, 38), 77u);       // serial
    EXPECT_EQ(U64At(b, 46), kSword);
    EXPECT_EQ(U64At(b, 54), 1u);        // held count
    EXPECT_EQ(b[62], 1);                // from the bag
    EXPECT_EQ(b[63], 5);
    EXPECT_EQ(b[65], 0);                // part stays 0
    // A stack asks for the number, an option amount for a confirmation.
    HoldFromBag(kPotion, 5);
    EXPECT_TRUE(DropOn(shop, 0).sent.empty());
    EXPECT_EQ(shop.pendingKind, 3);
    shop.CloseInputBoxes();
    HoldFromBag(kSword, 1, 3).options[0].amount = 2;
    DropOn(shop, 0);
    EXPECT_EQ(shop.pendingKind, 11);
    shop.CloseInputBoxes();
    // The money cap, and the price mode's 1.2.
    struct Cap {
        int64_t money;
        uint32_t price;
        uint16_t mode;
        bool sold;
    } caps[] = {{19999999990LL, 10, 0, true},
                {19999999990LL, 11, 0, false},
                {19999999988LL, 10, 2, true},
                {19999999989LL, 10, 2, false},
                {19999999989LL, 10, 5, true}};
    for (const Cap& c : caps) {
        SCOPED_TRACE(testing::Message() << c.money << " + " << c.price << " mode " << c.mode);
        OwnCharacterInfo().money = c.money;
        ShopPriceMode = c.mode;
        sellPrice(HoldFromBag(kSword, 1, 3), c.price);
        o = DropOn(shop, 0);
        EXPECT_EQ(o.Sent(kNpcDealOpcode), c.sold ? 1 : 0);
        EXPECT_EQ(o.texts, c.sold ? Texts{} : Texts{374});
    }
}

TEST_F(DropTest, BuyingFromTheShop) {
    ListCtrl& shop = Grid(7, 30);
    Hold(shop, 2, kSword, 1, 3);
    Outcome o = DropOn(*bag, 0);
    ASSERT_EQ(o.Sent(kNpcDealOpcode), 1);
    EXPECT_EQ(U32At(o.sent[0], 6), 1u);
    EXPECT_EQ(U64At(o.sent[0], 14), kSword);
    EXPECT_EQ(U64At(o.sent[0], 22), 1u);
    EXPECT_EQ(U64At(o.sent[0], 30), 0u);  // a purchase carries only action, id and count
    // A full bag: class voice 32 and 227, the hand cleared at once.
    for (int i = 0; i < 66; ++i)
        if (!bag->At(i))
            bag->InsertSlot(Item(kRing), i);
    Hold(shop, 2, kSword, 1, 3);
    o = DropOn(*bag, 0);
    EXPECT_EQ(o.texts, Texts{227});
    EXPECT_EQ(voices.played, std::vector<int>{232});
    EXPECT_FALSE(o.held);
    EXPECT_TRUE(o.sent.empty());
    // A stackable item asks for the number (total box, kind 4).
    bag->Clear();
    shop.CreateTotalInputBox();
    bag->CreateTotalInputBox();
    Hold(shop, 3, kPotion, 50);
    EXPECT_TRUE(DropOn(*bag, 0).sent.empty());
    EXPECT_EQ(bag->pendingKind, 4);
}

TEST_F(DropTest, StoragePutDowns) {
    ListCtrl& page8 = Grid(GridList::kStorage1, 60);
    ListCtrl& page9 = Grid(GridList::kStorage2, 60);
    ListCtrl& money10 = Grid(GridList::kStorageMoney1, 1);
    // Level 9 onto page 9 keeps the hand.
    OwnCharacterInfo().level = 9;
    HoldFromBag(kSword, 1, 3);
    Outcome o = DropOn(page9, 0);
    EXPECT_EQ(o.texts, Texts{795});
    EXPECT_TRUE(o.held);
    OwnCharacterInfo().level = 50;
    // Untradeable: refused on page 9, deposited on page 8 (action 3).
    tables.Item(1000000200);
    HoldFromBag(1000000200);
    EXPECT_EQ(DropOn(page9, 0).texts, Texts{1346});
    HoldFromBag(1000000200);
    o = DropOn(page8, 0);
    ASSERT_EQ(o.Sent(kStorageDealOpcode), 1);
    EXPECT_EQ(U32At(o.sent[0], 6), 3u);
    // A full page: 233 and voice 29, the hand cleared with the next queued delivery; a full
    // stack of the id: 379.
    for (int i = 0; i < 60; ++i)
        page8.InsertSlot(Item(kRing), i);
    HoldFromBag(kSword, 1, 3);
    o = DropOn(page8, 0);
    EXPECT_EQ(o.texts, Texts{233});
    EXPECT_EQ(voices.played, std::vector<int>{229});
    EXPECT_TRUE(o.held);
    DeliverQueue();
    EXPECT_FALSE(hand.draggedObject);
    page8.RemoveSlot(0);
    page8.InsertSlot(Item(kPotion, 9999), 59);
    HoldFromBag(kPotion, 3);
    o = DropOn(page8, 0);
    EXPECT_EQ(o.texts, Texts{379});
    DeliverQueue();
    // One coin onto storage money slot 10 sends nothing and stays in the hand.
    money10.InsertSlot(Item(kMoneyId, 500), 0);
    Hold(Grid(GridList::kMoney, 1), 0, kMoneyId, 1);
    o = DropOn(money10, 0);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_TRUE(o.held);
    EXPECT_EQ(LogLinesWith("one coin onto storage money slot 10"), 1);
    // A withdrawal onto the pet inventory names list 60 in its body.
    ListCtrl& pet = Grid(GridList::kPetInventory, 16);
    Hold(page9, 4, kSword, 1, 3);
    o = DropOn(pet, 2);
    ASSERT_EQ(o.Sent(kStorageDealOpcode), 1);
    EXPECT_EQ(U32At(o.sent[0], 6), 6u);
    EXPECT_EQ(o.sent[0][62], 60);
    EXPECT_EQ(o.sent[0][63], 4);
    // A withdrawal into a full bag: 227 with voice 32, cleared at the next delivery.
    for (int i = 0; i < 66; ++i)
        if (!bag->At(i))
            bag->InsertSlot(Item(kRing), i);
    Hold(page9, 4, kSword, 1, 3);
    o = DropOn(*bag, 0);
    EXPECT_EQ(o.texts, Texts{227});
    EXPECT_TRUE(o.held);
    DeliverQueue();
    EXPECT_FALSE(hand.draggedObject);
}

TEST_F(DropTest, TheDealBodiesOfEveryAction) {
    ListCtrl& page8 = Grid(GridList::kStorage1, 60);
    ListCtrl& page9 = Grid(GridList::kStorage2, 60);
    ListCtrl& petStorage = Grid(71, 30);
    struct Case {
        ListCtrl* from;
        ListCtrl* to;
        uint32_t action;
        int bodies;
    } cases[] = {{bag, &page8, 3, 1},      {bag, &page9, 4, 1},  {&page8, bag, 5, 1},
                 {&page9, bag, 6, 1},      {bag, &petStorage, 7, 1},
                 {&petStorage, bag, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ItemClass& held = Hold(*c.from, 4, kSword, 1, 3);
        held.serial = 0x1122334455667788ULL;
        held.recByte79 = 6;
        held.requiredLevel = 30;
        held.requiredSide = 2;
        held.options[0] = {7, 0, 3};
        const Outcome o = DropOn(*c.to, 1);
        ASSERT_EQ(o.Sent(kStorageDealOpcode), c.bodies);
        const std::vector<uint8_t>* body = nullptr;
        for (const auto& p : o.sent)
            if (Opcode(p) == kStorageDealOpcode)
                body = &p;
        const std::vector<uint8_t>& b = *body;
        EXPECT_EQ(b.size(), 138u);
        EXPECT_EQ(b[4] | b[5] << 8, 132);
        EXPECT_EQ(U32At(b, 6), c.action);
        EXPECT_EQ(U64At(b, 14), kSword);
        EXPECT_EQ(U64At(b, 22), 1u);
        EXPECT_EQ(U64At(b, 30), 1000u);
        EXPECT_EQ(U64At(b, 38), 0x1122334455667788ULL);
        EXPECT_EQ(U64At(b, 46), kSword);
        EXPECT_EQ(U64At(b, 54), 1u);
        EXPECT_EQ(b[62], c.from->listId);
        EXPECT_EQ(b[63], 4);
        EXPECT_EQ(b[64], 6);
        EXPECT_EQ(b[66], 30);
        EXPECT_EQ(b[67], 2);
        EXPECT_NE(U32At(b, 70), 0u);  // the first option's value
        c.to->Clear();
    }
}

TEST_F(DropTest, TradeAndAbilityExchangeOffers) {
    ListCtrl& offer = Grid(15, 18);
    ListCtrl& offerMoney = Grid(17, 1);
    ListCtrl& purse = Grid(GridList::kMoney, 1);
    // A single item goes at once: the golden 110 bytes of 153.
    ItemClass& held = HoldFromBag(kSword, 1, 3);
    held.serial = 0x0102030405060708ULL;
    Outcome o = DropOn(offer, 0);
    ASSERT_EQ(o.Sent(kExchangeOpcode), 1);
    const std::vector<uint8_t>& b = o.sent[0];
    ASSERT_EQ(b.size(), 110u);
    EXPECT_EQ(U32At(b, 6), 1u);
    EXPECT_EQ(U64At(b, 18), 0x0102030405060708ULL);
    EXPECT_EQ(U32At(b, 26), 5u);
    EXPECT_EQ(U64At(b, 30), kSword);
    EXPECT_EQ(U64At(b, 38), 1u);
    // The money slots show the money icon from the start: the icon without an amount lets the
    // first money offer go, in the trade and in the ability exchange.
    ListCtrl& upperMoney = Grid(83, 1);
    for (ListCtrl* slot : {&offerMoney, &upperMoney}) {
        slot->InsertSlot(Item(kMoneyId, 0), 0);
        Hold(purse, 0, kMoneyId, 1);
        EXPECT_EQ(DropOn(*slot, 0).Sent(kExchangeOpcode), 1) << slot->listId;
        slot->Clear();
    }
    // Money while the offer's money slot holds money does nothing.
    offerMoney.InsertSlot(Item(kMoneyId, 10), 0);
    Hold(purse, 0, kMoneyId, 100);
    o = DropOn(offerMoney, 0);
    EXPECT_TRUE(o.sent.empty());
    EXPECT_TRUE(o.texts.empty());
    // A full offer: 380, cleared at the next delivery.
    for (int i = 0; i < 18; ++i)
        offer.InsertSlot(Item(kRing), i);
    HoldFromBag(kSword, 1, 3);
    o = DropOn(offer, 0);
    EXPECT_EQ(o.texts, Texts{380});
    EXPECT_TRUE(o.held);
    DeliverQueue();
    // The ability exchange: the lower side's grid (82) is closed when the partner is below.
    ListCtrl& side82 = Grid(82, 18);
    ListCtrl& side81 = Grid(81, 18);
    answers[HandOverOp::kAbilityPartnerLevel] = 40 + 1;
    HoldFromBag(kSword, 1, 3);
    EXPECT_TRUE(DropOn(side82, 0).sent.empty());
    answers[HandOverOp::kAbilityPartnerLevel] = 60 + 1;
    HoldFromBag(kSword, 1, 3);
    EXPECT_EQ(DropOn(side82, 0).Sent(kExchangeOpcode), 1);
    Hold(purse, 0, kMoneyId, 100);
    EXPECT_TRUE(DropOn(side81, 0).sent.empty());
}

// ---- the quick put-down ------------------------------------------------------------------------

TEST_F(DropTest, PlacingIntoTheOpenServiceWindow) {
    for (int list : {24, 25})
        Grid(list, 1);
    // No window shown: nothing taken.
    HoldFromBag(kSword, 1, 3);
    EXPECT_FALSE(bag->PlaceHeldInOpenService(GridList::kBag));
    EXPECT_FALSE(bag->PlaceHeldInOpenService(8));
    // The aging panel: a part-11 item to list 25, the move request follows.
    shown = {24};
    HoldFromBag(kSword, 1, 11);
    sent.clear();
    EXPECT_TRUE(bag->PlaceHeldInOpenService(GridList::kBag));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Opcode(sent.back()), kMoveItemOpcode);
    EXPECT_EQ(sent.back()[8], 25);
    // The full trade page keeps the object in the hand.
    shown = {15};
    ListCtrl& offer = Grid(15, 18);
    for (int i = 0; i < 18; ++i)
        offer.InsertSlot(Item(kRing), i);
    HoldFromBag(kSword, 1, 3);
    EXPECT_TRUE(bag->PlaceHeldInOpenService(GridList::kBag));
    EXPECT_TRUE(hand.draggedObject);
    // An empty hand needs nothing more.
    hand.draggedObject = nullptr;
    EXPECT_TRUE(bag->PlaceHeldInOpenService(GridList::kBag));
}

// ---- technique combinations ----------------------------------------------------------------------

class CombinationTest : public DropTest {
public:
    CombinationTest() {
        combos = &Grid(43, 16, 2);
        list4 = &Grid(4, 30, 2);
        list5 = &Grid(5, 30, 2);
    }
    ChosicClass* Technique(uint64_t id, bool available = true) {
        auto* t = new ChosicClass();
        t->itemId = id;
        t->available = available;
        return t;
    }
    void HoldTechnique(ListCtrl& from, uint64_t id) {
        ChosicClass* t = Technique(id);
        delete from.objects[3];
        from.objects[3] = nullptr;
        from.InsertSlot(t, 3);
        hand.draggedObject = t;
    }
    ListCtrl* combos = nullptr;
    ListCtrl* list4 = nullptr;
    ListCtrl* list5 = nullptr;
};

TEST_F(CombinationTest, TheCombinationRules) {
    struct Case {
        const char* what;
        int job;
        int from;  // 4, 5 or 43
        uint64_t id;
        int slot;
        std::function<void(CombinationTest&)> setup;
        int text;
        int landed;  // the slot a new technique is in, -1 none
    } cases[] = {
        {"a group head is never a target", 1, 4, 400001, 4, nullptr, 0, -1},
        {"a gap is filled", 1, 4, 400001, 6, nullptr, 0, 5},
        {"job 5 takes only list 5", 5, 4, 400001, 6, nullptr, 960, -1},
        {"other jobs take only list 4", 1, 5, 400001, 6, nullptr, 961, -1},
        {"job 5 refuses its three", 5, 5, 601101, 6, nullptr, 962, -1},
        {"the head must be available", 1, 4, 400001, 6,
         [](CombinationTest& t) { t.combos->objects[4]->available = 0; }, 962, -1},
        {"a technique already in the group", 1, 4, 400002, 6,
         [](CombinationTest& t) { t.combos->InsertSlot(t.Technique(400002), 5); }, 963, -1},
        {"the last three only from the grid", 1, 4, 400001, 13, nullptr, 969, -1},
        {"the closed ids", 1, 4, 501501, 6, nullptr, 3305, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        combos->Clear();
        combos->InsertSlot(Technique(400000), 4);
        if (c.setup)
            c.setup(*this);
        OwnCharacterInfo().job = c.job;
        HoldTechnique(c.from == 4 ? *list4 : *list5, c.id);
        const Outcome o = DropOn(*combos, c.slot);
        EXPECT_EQ(o.texts, c.text ? Texts{c.text} : Texts{});
        if (c.landed >= 0) {
            ASSERT_NE(combos->At(c.landed), nullptr);
            EXPECT_EQ(combos->At(c.landed)->itemId, c.id);
            EXPECT_EQ(combos->At(c.slot), nullptr);
            EXPECT_EQ(dynamic_cast<ChosicClass*>(combos->At(4))->techniqueClass, 2);
        }
        EXPECT_FALSE(o.held);
    }
    // Slots 13..15 from the grid itself: mark 1, the head's mark 1 becomes 3; the same id
    // twice there is refused.
    combos->Clear();
    ChosicClass* head = Technique(400000);
    head->techniqueClass = 1;
    combos->InsertSlot(head, 12);
    ChosicClass* moved = Technique(400003);
    combos->InsertSlot(moved, 2);
    hand.draggedObject = moved;
    DropOn(*combos, 13);
    ASSERT_NE(combos->At(13), nullptr);
    EXPECT_EQ(dynamic_cast<ChosicClass*>(combos->At(13))->techniqueClass, 1);
    EXPECT_EQ(head->techniqueClass, 3);
    hand.draggedObject = moved;
    EXPECT_EQ(DropOn(*combos, 14).texts, Texts{970});
}

}  // namespace
}  // namespace slottest
