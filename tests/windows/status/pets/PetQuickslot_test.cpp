// The pet quick-slot bar in the interface manager's slot, over the real pet status window's bag
// and action list: the entry classes, drops, moves and throws, its requests and answers, the
// per-pet slot file, use by click and key, automatic use on a manual clock, modes, riding, the
// buff icons and the cool-downs. The pet is a fake that records its messages and answers orders
// with a scripted result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PetFixture.h"
#include "app/Cursor.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/InterWindow.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotClock.h"
#include "windows/trade/pcstore/InterPCStore.h"

namespace pet_test {
namespace {

struct PetMessage {
    int kind;
    intptr_t param;
    intptr_t extra;
    // Compares all three fields, so a whole list of messages can be checked in one EXPECT_EQ,
    // order included.
    bool operator==(const PetMessage&) const = default;
};

class FakePet : public OBJECT {
public:
    FakePet() : OBJECT(ObjectClassId::kDefault, true) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        // Recorded before the answer is chosen, so an order the fake would refuse still shows up
        // in the list.
        got.push_back({kind, param, extra});
        return kind == 2009 ? orderResult : 1;
    }
    std::vector<PetMessage> got;
    intptr_t orderResult = 1;
};

// ClassifyPetItem puts kPotion in class 1, kMpPotion in 2, both kRegItem ids in 5 and kReserveItem
// in 6. kPlainItem gets a kind byte of 0 below, so it is no pet item at all.
constexpr uint64_t kPotion = 1000000179, kMpPotion = 1000000182, kRegItem = 1008000065,
                   kRegItemB = 1008000076, kReserveItem = 1008000066, kBoundBuff = 1000000170,
                   kPlainItem = 3000001;

// PetFixture has already built the manager once. This constructor adds item and art records and
// the bar's two window pictures, builds again over them, and then makes the pet a kind-3 one
// called Bao, the name the slot file tests use.
class PetBar : public PetFixture {
public:
    FakePet pet;
    // Read by the ownPet link at each call, so a test can send the pet away and bring it back
    // halfway.
    bool petOut = true;
    int summons = 0;
    bool shop = false;
    // Holds the dragged object that RegQuick works on; DropFrom and DropObject set it just for the
    // call.
    std::unique_ptr<Cursor> cursor = std::make_unique<Cursor>();
    // The client folder: the log capture's fresh working folder, removed with it.
    std::filesystem::path folder = log.Dir();

    PetBar() {
        int n = 0;
        // Each call takes the next free item record: the id in the first 8 bytes, the name at 8
        // and the kind byte at 74, from which IsPetItem decides.
        auto item = [&](uint64_t id, int kind) {
            ItemRecord& r = GameData().items[static_cast<size_t>(n++)];
            r.SetU64(0, id);
            r.SetText(8, 64, "Item");
            r.SetU8(74, static_cast<uint8_t>(kind));
        };
        for (uint64_t id : std::initializer_list<uint64_t>{kPotion, 1000000180ULL, 1000000181ULL, kMpPotion, 1000000183ULL,
                            1000000184ULL, kRegItem, kRegItemB, kReserveItem, kBoundBuff})
            item(id, 7);
        item(kPlainItem, 0);
        // 2147483653 is a pet item by its kind byte, but its id does not fit the signed 32-bit id
        // of a slot file record.
        item(2147483648ULL + 5, 7);
        for (uint32_t a = kPetActionFirst; a <= kPetActionLast; ++a)
            item(a, 0);
        // Pet martial arts (class 6): kinds 3 (7001xx), 2 (7002xx), 4 (7004xx), 1 (7100xx).
        int m = 0;
        // Only 700200 costs MP, 30 for each of its techniques, so the MP refusal can be tested
        // with it and the other arts are free.
        for (uint32_t art : {700100u, 700200u, 700400u, 710010u})
            Art(m++, art, 6, art == 700200u ? 30 : 0);
        Art(m++, 700500, 6 + 2, 0);  // kind-2 pets only
        // The screen size matters to the resize test, which expects the bar to be moved back
        // inside 1280 pixels.
        shell.screenW = 1280, shell.screenH = 1024;
        shell.AddImage("..\\datas\\interface\\DATA\\pet_qSlot_vWindow.bmp", 96, 560);
        shell.AddImage("..\\datas\\interface\\DATA\\pet_qSlot_hWindow.bmp", 560, 96);
        Build();
        SetPet(3, 0, 12);
        std::strcpy(OwnPetInfo().name, "Bao");
        SetGauges(1000, 1000, 500, 500);
        // These lambdas capture this, and the destructor replaces the whole link set so that none
        // of them outlives the fixture.
        PetQuickslotLinks().ownPet = [this]() -> OBJECT* { return petOut ? &pet : nullptr; };
        PetQuickslotLinks().requestSummon = [this] { ++summons; };
        PetQuickslotLinks().shopBusy = [this] { return shop; };
        PetQuickslotLinks().petSpeed = nullptr;
        // Drops whatever was sent during construction, so tests count their own packets only.
        sent.clear();
    }
    ~PetBar() override {
        PetQuickslotLinks() = PetQuickslotLinkSet{};
    }
    // A martial art with one technique (id + 1) of this MP cost and cool-down/duration seconds.
    void Art(int index, uint32_t id, int cls, int mp, int coolS = 4, int durationS = 30) {
        MugongRecord& r = GameData().mugongs[static_cast<size_t>(index)];
        r.SetU32(0, id);
        r.SetU8(70, static_cast<uint8_t>(cls));
        // Fills three techniques, 400 bytes apart from offset 336, with the ids id + 1 to id + 3.
        // Art 700100 thus offers 700101, 700102 and 700103. Cool-down and duration are in seconds
        // here, while the bar keeps milliseconds: 30 becomes 30000.
        for (int e = 0; e < 3; ++e) {
            const size_t at = 336 + 400 * static_cast<size_t>(e);
            r.SetU32(at, id + 1 + static_cast<uint32_t>(e));
            r.SetText(at + 4, 64, "Tech");
            r.SetU16(at + 80, static_cast<uint16_t>(mp));
            r.SetU32(at + 88, static_cast<uint32_t>(coolS));
            r.SetU32(at + 92, static_cast<uint32_t>(durationS));
        }
        r.SetU8(333, 3);
    }
    // Current values sit in gauges 0 and 1 and their maxima three places on; gauges 2 and 5 are
    // left alone.
    static void SetGauges(int hp, int maxHp, int mp, int maxMp) {
        PetInfo& p = OwnPetInfo();
        p.gauges[0] = static_cast<uint32_t>(hp), p.gauges[3] = static_cast<uint32_t>(maxHp);
        p.gauges[1] = static_cast<uint32_t>(mp), p.gauges[4] = static_cast<uint32_t>(maxMp);
    }
    InterPetQuickslot& Bar() { return *manager->WindowAs<InterPetQuickslot>(S::kInterPetQuickslot); }
    void BagItem(int slot, uint64_t id, int count) {
        // This is the pet's bag in the status window; the local name hides the fixture's own bag
        // of the character.
        ListCtrl* bag = W().bag;
        // The old object is freed and its place set to null first, so InsertSlot meets an empty
        // slot. An ItemClass pointer taken from that slot earlier is dead after this.
        delete bag->objects[slot];
        bag->objects[slot] = nullptr;
        bag->InsertSlot(ItemClass::ItemClassFromId(id, 100 + static_cast<uint64_t>(slot), count, slot),
                        slot);
    }
    // Null when the slot is empty or holds something other than an item.
    ItemClass* BagAt(int slot) { return dynamic_cast<ItemClass*>(W().bag->At(slot)); }
    // Drops the object of list/slot onto bar slot `slot`.
    void DropFrom(int list, int sourceSlot, int slot) {
        // List 69 is the bar itself, which makes the drop a move within the bar; the status window
        // is asked for the other lists.
        ListCtrl* grid = list == 69 ? Bar().slots : W().ListOf(list);
        SlotObject* o = grid ? grid->At(sourceSlot) : nullptr;
        ASSERT_NE(o, nullptr);
        // The object carries the id of its source list, which decides whether the bar accepts it:
        // list 1 is refused, list 60 taken.
        o->SetListId(static_cast<uint16_t>(list));
        cursor->draggedObject = o;
        Bar().RegQuick(69, slot);
        cursor->draggedObject = nullptr;
    }
    // Leaves the list id as the caller set it, so a test can offer an object from a list the bar
    // refuses. Ownership stays with the caller.
    void DropObject(SlotObject& o, int slot) {
        cursor->draggedObject = &o;
        Bar().RegQuick(69, slot);
        cursor->draggedObject = nullptr;
    }
    void ToBar(PacketWriter& w) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Bar().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // A packet has a 6-byte header and then the payload, so the tests write offsets as 6 + payload
    // offset.
    PacketWriter ToPet(uint16_t opcode, int payload) {
        return PacketWriter(static_cast<uint16_t>(petId), opcode, 6 + payload);
    }
    // The opcode stands in bytes 2 and 3, low byte first: 4119 (0x1017) is sent as 17, 10. Matches
    // come back in sending order.
    std::vector<std::vector<uint8_t>> SentOf(uint16_t opcode) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (p.size() >= 4 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // The top byte is widened to unsigned before the shift by 24, since a value of 0x80 or more
    // would otherwise reach the sign bit of an int.
    static uint32_t U32(const std::vector<uint8_t>& p, size_t at) {
        return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    }
    // Picks out the four message kinds by which the bar commands the pet. Other messages stay in
    // pet.got without disturbing the comparisons.
    std::vector<PetMessage> Orders() {
        std::vector<PetMessage> out;
        for (const PetMessage& m : pet.got)
            if (m.kind == 2009 || m.kind == 4010 || m.kind == 8600001 || m.kind == 1118719)
                out.push_back(m);
        return out;
    }
    std::vector<uint8_t> FileBytes(const char* name) {
        // A file that cannot be opened yields no bytes, which a size assertion then catches.
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST(PetBarClasses, ItemsArtsActionsAndTheRidingTable) {
    ResetGameData();
    GameData().SizeTables();
    const struct {
        uint64_t id;
        int kindByte;
        bool pet;
    } items[] = {{10, 5, false}, {11, 6, true}, {12, 10, true}, {13, 11, false}};
    // The kind bytes 5 and 11 lie just outside the accepted values and 6 and 10 at their ends.
    for (size_t i = 0; i < std::size(items); ++i) {
        GameData().items[i].SetU64(0, items[i].id);
        GameData().items[i].SetU8(74, static_cast<uint8_t>(items[i].kindByte));
    }
    for (const auto& c : items)
        EXPECT_EQ(IsPetItem(c.id), c.pet) << c.id;
    // No record has the id 99, and an unknown id counts as no pet item.
    EXPECT_FALSE(IsPetItem(99));
    const struct {
        uint64_t id;
        int cls;
    } classes[] = {{1000000179, 1}, {1000000181, 1}, {1000000182, 2}, {1000000184, 2},
                   {1000000167, 3}, {1000000177, 3}, {1000000166, 4}, {1000000175, 4},
                   {1008000065, 5}, {1008000076, 5}, {1008000066, 6}, {1000000178, 0},
                   {1000000179ULL + (1ULL << 32), 0}};
    // The last row adds 2^32 to a class-1 id. Its low 32 bits are those of 1000000179, so class 0
    // shows that the whole 64-bit id is compared.
    for (const auto& c : classes)
        EXPECT_EQ(ClassifyPetItem(c.id), c.cls) << c.id;
    const uint32_t arts[][2] = {{700100, 6}, {700200, 6}, {700300, 6}, {700400, 6},
                                {710010, 6}, {700500, 8}, {700600, 5}};
    // The class byte ties an art to a pet kind: 8 is 6 + 2, so 700500 belongs to kind-2 pets,
    // while 6 serves the kind-1 pet and 5 serves none of the cases below.
    for (size_t i = 0; i < std::size(arts); ++i) {
        GameData().mugongs[i].SetU32(0, arts[i][0]);
        GameData().mugongs[i].SetU8(70, static_cast<uint8_t>(arts[i][1]));
    }
    const struct {
        int petKind;
        int64_t id;
        int kind;
    } kinds[] = {{1, 700101, 3}, {1, 700103, 3}, {1, 700201, 2}, {1, 700302, 2},
                 {1, 700401, 4}, {1, 710011, 1}, {2, 700501, 3}, {1, 700501, 0},
                 {1, 700601, 0}, {1, 700000, 0}, {1, 800001, 0}, {1, 699999, 0}};
    // The same id can differ by pet: 700501 is kind 3 for a kind-2 pet and 0 for a kind-1 pet. Ids
    // without an art in the table, such as 699999 and 800001, also give 0.
    for (const auto& k : kinds)
        EXPECT_EQ(GetPetMugongKind(k.petKind, k.id), k.kind) << k.id << " kind " << k.petKind;
    const int actions[] = {2, 1, 2, 2, 2, 2, 3};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ClassifyPetAction(8600001 + i), actions[i]);
    EXPECT_EQ(ClassifyPetAction(8600008), 0);
    const struct {
        int kind;
        int64_t id;
        bool notRiding, riding;
    } usable[] = {{2, 700401, false, true}, {2, 700101, true, false}, {9, 710011, true, false},
                  {0, 11, true, true},      {10, 8600002, true, true}, {10, 8600005, true, false},
                  {10, 8600007, false, true}};
    // Kind 10 entries are actions and go by their class: class 1 (8600002) works in both states,
    // class 2 (8600005) only on foot, class 3 (8600007) only while riding.
    for (const auto& u : usable) {
        EXPECT_EQ(PetEntryUsable(u.kind, u.id, 1, false), u.notRiding) << u.id;
        EXPECT_EQ(PetEntryUsable(u.kind, u.id, 1, true), u.riding) << u.id;
    }
    // This test has no fixture to restore the global tables, so it empties them itself.
    ResetGameData();
}

TEST(PetBarFile, TheRecordIs175BytesNameFirstAndReadsWithinWhatItGets) {
    PetQuickSlotFile f;
    std::strcpy(f.name, "Bao");
    f.records[3] = {10, 70, 4, 8600005};
    const std::vector<uint8_t> b = f.Write();
    // 175 is a 15-byte name field and ten records of 16 bytes. Record 3 therefore starts at 15 + 3
    // * 16 = 63, with its kind there and its list id 4 bytes on.
    ASSERT_EQ(b.size(), 175u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "Bao");
    EXPECT_EQ(b[15 + 48], 10);
    EXPECT_EQ(b[15 + 48 + 4], 70);
    const PetQuickSlotFile back = PetQuickSlotFile::Read(b.data(), b.size());
    EXPECT_STREQ(back.name, "Bao");
    EXPECT_EQ(back.records[3].id, 8600005);
    // A short file leaves the rest zero.
    const PetQuickSlotFile shortFile = PetQuickSlotFile::Read(b.data(), 20);
    // Twenty bytes hold the name and the first 5 bytes of record 0, so record 3 lies wholly beyond
    // the input.
    EXPECT_EQ(shortFile.records[3].id, 0);
    EXPECT_EQ(PetSlotFileName("Bao"), "Bao.scp");
    // The pet's name becomes a file name, so an empty one, path separators, a drive colon and
    // control characters all give an empty result, which callers take as no file.
    for (const char* bad : {"", "../up", "a/b", "c:\\d", "x\x01"})
        EXPECT_EQ(PetSlotFileName(bad), "") << bad;
}

TEST_F(PetBar, IsBuiltHiddenInItsSlotAndShowsOnlyWithThePetOut) {
    EXPECT_FALSE(Bar().Shown());
    petOut = false;
    Bar().ToggleVisible(false, false);
    EXPECT_FALSE(Bar().Shown());
    petOut = true;
    // The same call that did nothing without a pet now shows the bar, in orientation 0, the
    // vertical window.
    Bar().ToggleVisible(false, false);
    EXPECT_EQ(Bar().ShownOrientation(), 0);
    // Message 8 runs the bar's update, which copies orientation and position into the saved window
    // positions.
    Bar().OnMessage(8, 0, 0);
    EXPECT_EQ(TheWindowPositions().petQuickslot.open, 0);
    EXPECT_EQ(TheWindowPositions().petQuickslot.x, Bar().frames[0]->x);
    // The switch button: the horizontal frame with the slots and the buff icons in a row.
    Bar().OnMessage(1012, 10, 0);
    EXPECT_EQ(Bar().ShownOrientation(), 1);
    EXPECT_EQ(Bar().slots->ownerFrame, Bar().frames[1]);
    Bar().OnMessage(8, 0, 0);
    EXPECT_EQ(TheWindowPositions().petQuickslot.open, 1);
    EXPECT_EQ(Bar().buffList->ownerFrame, Bar().frames[1]);
    // Locked, the switch does nothing; the lock button flips its look.
    Bar().OnMessage(1012, 15, 0);
    EXPECT_TRUE(Bar().locked);
    EXPECT_TRUE(Bar().lockButtons[0]->checked);
    // Button 11 is pressed while the horizontal frame is up and locked, so the orientation must
    // stay 1.
    Bar().OnMessage(1012, 11, 0);
    EXPECT_EQ(Bar().ShownOrientation(), 1);
    Bar().OnMessage(1012, 14, 0);
    EXPECT_FALSE(Bar().locked);
    // Off the screen's edge after a resize: moved back in.
    Bar().frames[1]->x = 1200;
    Bar().OnMessage(1097, 0, 0);
    // At x 1200 the 560-wide frame would end at 1760. It is put back 10 pixels inside the right
    // edge, at 1280 - 560 - 10 = 710.
    EXPECT_EQ(Bar().frames[1]->x, 1280 - 560 - 10);
    // The mode marks' tooltips.
    for (int m = 0; m < 4; ++m)
        EXPECT_STREQ(Bar().modeMarks[0][m]->ToolTip(), ("<" + std::to_string(1784 + m) + ">").c_str());
}

TEST_F(PetBar, DropsComeFromThePetListsOnlyAndAnIdStandsOnce) {
    BagItem(0, kPotion, 12);
    ItemClass* own = ItemClass::ItemClassFromId(kPotion, 1, 5, 0);
    own->SetListId(1);
    DropObject(*own, 2);
    EXPECT_FALSE(Bar().entries[2].filled) << "the character's inventory cannot feed the bar";
    DropFrom(60, 0, 2);
    ASSERT_TRUE(Bar().entries[2].filled);
    EXPECT_EQ(Bar().entries[2].count, 12);
    EXPECT_TRUE(Bar().toggleEnabled[2]);
    // The second drop of the same id moves it: slot 2 is emptied as slot 5 fills, which keeps an
    // id on the bar once.
    DropFrom(60, 0, 5);
    EXPECT_FALSE(Bar().entries[2].filled);
    EXPECT_TRUE(Bar().entries[5].filled);
    // Inside the bar: onto its own slot nothing, onto an empty slot a move, onto a full a swap.
    DropFrom(70, 4, 1);
    // A drop onto its own slot must leave the entry, although clearing the earlier place of an id
    // would otherwise wipe it out.
    DropFrom(69, 5, 5);
    EXPECT_TRUE(Bar().entries[5].filled);
    DropFrom(69, 5, 7);
    EXPECT_FALSE(Bar().entries[5].filled);
    EXPECT_EQ(Bar().entries[7].id, static_cast<int64_t>(kPotion));
    // Slot 1 holds the attack action 8600005 at this point (list 70, place 4), so the two entries
    // change places.
    DropFrom(69, 7, 1);
    EXPECT_EQ(Bar().entries[1].id, static_cast<int64_t>(kPotion));
    EXPECT_EQ(Bar().entries[7].id, 8600005);
    // A plain item from the pet bag is no pet item.
    BagItem(3, kPlainItem, 1);
    DropFrom(60, 3, 4);
    EXPECT_FALSE(Bar().entries[4].filled);
    // The drops only lent the object to the cursor, so the test still owns it.
    delete own;
}

TEST_F(PetBar, AClass5ItemIsRegisteredOnceAndUnregisteredWhenItLeaves) {
    BagItem(0, kRegItem, 1);
    BagItem(1, kRegItemB, 1);
    DropFrom(60, 0, 0);
    auto regs = SentOf(4119);
    ASSERT_EQ(regs.size(), 1u);
    // A header of 6 bytes and a payload of 16. In the payload, byte 10 is the operation: 1
    // registers, 2 releases.
    ASSERT_EQ(regs[0].size(), 22u);
    EXPECT_EQ(regs[0][0] | regs[0][1] << 8, petId);
    EXPECT_EQ(U32(regs[0], 6), static_cast<uint32_t>(kRegItem));
    EXPECT_EQ(regs[0][6 + 8], 0);   // bag slot
    EXPECT_EQ(regs[0][6 + 10], 1);  // register
    EXPECT_EQ(regs[0][6 + 12], 0);  // bar slot
    EXPECT_TRUE(Bar().toggleChecked[0]);
    DropFrom(60, 1, 3);
    EXPECT_FALSE(Bar().entries[3].filled) << "a second class-5 item while one is registered";
    sent.clear();
    DropFrom(69, 0, 4);
    regs = SentOf(4119);
    // Moving a registered item sends the release for old slot 0 first and then the registration
    // for slot 4. The server thus does not see two registrations at once.
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0][6 + 10], 2);
    EXPECT_EQ(regs[0][6 + 12], 0);
    EXPECT_EQ(regs[1][6 + 10], 1);
    EXPECT_EQ(regs[1][6 + 12], 4);
    // The server's answers mark and unmark the bag item; a slot beyond the bag is ignored.
    PacketWriter ok = ToPet(4120, 16);
    // The answer's result at payload byte 10 is 1 for registered; the later answer with 4 takes
    // the mark away.
    ok.S64(6, static_cast<int64_t>(kRegItem)).U8(6 + 8, 0).U16(6 + 10, 1);
    ToBar(ok);
    EXPECT_EQ(BagAt(0)->inUseMark, 1);
    PacketWriter released = ToPet(4120, 16);
    released.S64(6, static_cast<int64_t>(kRegItem)).U8(6 + 8, 0).U16(6 + 10, 4);
    ToBar(released);
    EXPECT_EQ(BagAt(0)->inUseMark, 0);
    PacketWriter outside = ToPet(4120, 16);
    outside.S64(6, static_cast<int64_t>(kRegItem)).U8(6 + 8, 16).U16(6 + 10, 1);
    // Bag slot 16 has to be rejected before it is used as an index, and the log line shows that
    // the check was reached.
    ToBar(outside);
    EXPECT_EQ(LogCount("dPremiumPlus slot error :16"), 1);
    sent.clear();
    // Clearing the bar also has to release what it registered, or the server would go on holding
    // the item.
    Bar().Clear();
    regs = SentOf(4119);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0][6 + 10], 2);
    EXPECT_FALSE(Bar().entries[4].filled);
}

TEST_F(PetBar, UseResultsAndMovesFollowTheCountWithoutWritingThePacket) {
    BagItem(0, kPotion, 12);
    DropFrom(60, 0, 1);
    PacketWriter quiet = ToPet(59, 24);
    // The result byte has a flag in its top bit. With 0x80 the remaining result is 0 and the count
    // of 3 is not taken; with 0x81 it is 1 and the count becomes 11.
    quiet.S64(6 + 4, static_cast<int64_t>(kPotion)).U8(6 + 12, 0x80).U32(6 + 16, 3);
    ToBar(quiet);
    EXPECT_EQ(Bar().entries[1].count, 12);
    EXPECT_EQ(quiet.Bytes()[6 + 12], 0x80) << "the received message stays as it came";
    PacketWriter used = ToPet(59, 24);
    used.S64(6 + 4, static_cast<int64_t>(kPotion)).U8(6 + 12, 0x81).U32(6 + 16, 11);
    ToBar(used);
    EXPECT_EQ(Bar().entries[1].count, 11);
    // The flag is still in the message afterwards, so the bar masks a copy and other readers of
    // the same bytes see them unchanged.
    EXPECT_EQ(used.Bytes()[6 + 12], 0x81);
    EXPECT_EQ(Bar().countTexts[1]->GetText(), std::string("11"));
    // Eight of the stack move out of the pet bag.
    PacketWriter moved = ToPet(27, 40);
    moved.U32(6, 1).U8(6 + 4, 60).U8(6 + 5, 0).U8(6 + 6, 1).U32(6 + 8, 8)
        .S64(6 + 20, static_cast<int64_t>(kPotion)).U8(6 + 36, 1).U8(6 + 37, 3);
    ToBar(moved);
    // The moved amount is subtracted from the entry's own count: 11 - 8 = 3.
    EXPECT_EQ(Bar().entries[1].count, 3);
    PacketWriter gone = ToPet(59, 24);
    gone.S64(6 + 4, static_cast<int64_t>(kPotion)).U8(6 + 12, 1).U32(6 + 16, 0);
    ToBar(gone);
    // A confirmed use that leaves a count of 0 empties the slot.
    EXPECT_FALSE(Bar().entries[1].filled);
}

TEST_F(PetBar, TheSlotFileKeepsTheLayoutPerPet) {
    // No file: the attack action in slot 0, mount and dismount in 8 and 9 for a kind-3 pet.
    Bar().LoadSlotFile("Bao", 3);
    EXPECT_EQ(Bar().entries[0].id, 8600005);
    EXPECT_EQ(Bar().entries[8].id, 8600006);
    EXPECT_EQ(Bar().entries[9].id, 8600007);
    BagItem(2, kPotion, 4);
    DropFrom(60, 2, 3);
    // The layout is written before the bar is cleared and hidden; the other way round an empty
    // layout would be saved.
    Bar().SaveAndClear(3);
    const std::vector<uint8_t> saved = FileBytes("Bao.scp");
    ASSERT_EQ(saved.size(), 175u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()), 3), "Bao");
    // The name is closed by a zero byte within its field.
    EXPECT_EQ(saved[3], 0);
    EXPECT_FALSE(Bar().entries[0].filled);
    EXPECT_FALSE(Bar().Shown());
    Bar().LoadSlotFile("Bao", 3);
    EXPECT_EQ(Bar().entries[3].id, static_cast<int64_t>(kPotion));
    // A record's four numbers are kind, list, slot and id, with no count, so the 4 is read again
    // from the pet bag.
    EXPECT_EQ(Bar().entries[3].count, 4);
    EXPECT_EQ(Bar().entries[0].id, 8600005);
    // A kind-1 pet without a file gets the attack action only.
    Bar().Clear();
    Bar().LoadSlotFile("Rex", 1);
    EXPECT_TRUE(Bar().entries[0].filled);
    EXPECT_FALSE(Bar().entries[8].filled);
    EXPECT_FALSE(Bar().entries[9].filled);
    // A file under another pet's name restores nothing, not even the defaults.
    Bar().Clear();
    std::filesystem::copy_file(folder / "Bao.scp", folder / "Mimi.scp");
    // The copied file still has Bao inside, and the name within the file must agree with the
    // pet's. A mismatch counts as a file that was found, hence no defaults.
    Bar().LoadSlotFile("Mimi", 3);
    for (const PetBarEntry& e : Bar().entries)
        EXPECT_FALSE(e.filled);
}

TEST_F(PetBar, RecordsThatCannotComeBackLeaveTheirSlotsEmpty) {
    // Writes a slot file for Bao with only the given slots filled; the other records stay zero.
    auto write = [&](std::initializer_list<std::pair<int, PetQuickSlotRecord>> records) {
        PetQuickSlotFile f;
        std::strcpy(f.name, "Bao");
        for (const auto& [slot, r] : records)
            f.records[slot] = r;
        const std::vector<uint8_t> b = f.Write();
        std::ofstream(folder / "Bao.scp", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    // Every slot empty: the defaults.
    write({});
    Bar().LoadSlotFile("Bao", 3);
    // A file whose records are all empty is treated like a missing one.
    EXPECT_EQ(Bar().entries[0].id, 8600005);
    Bar().Clear();
    // The character's inventory (list 1), an id above 2^31 - 1, a slot beyond the pet bag.
    BagItem(0, kPotion, 2);
    write({{1, {0, 1, 0, static_cast<int32_t>(kPotion)}},
           {2, {0, 60, 0, static_cast<int32_t>(2147483648U + 5U)}},
           {3, {0, 60, 40, static_cast<int32_t>(kPotion)}},
           {4, {10, 70, 1, 8600002}}});
    // Four records, three of them unusable. In 32 bits the id 2147483653 is stored as -2147483643
    // and is not restored, and slot 40 is outside the pet bag and is logged. The action in slot 4
    // shows that loading goes on past bad records.
    Bar().LoadSlotFile("Bao", 3);
    EXPECT_FALSE(Bar().entries[1].filled);
    EXPECT_FALSE(Bar().entries[2].filled);
    EXPECT_FALSE(Bar().entries[3].filled);
    EXPECT_EQ(LogCount("RegQuickSlotWithLoad1 slot error :40"), 1);
    EXPECT_EQ(Bar().entries[4].id, 8600002);
    EXPECT_FALSE(Bar().entries[0].filled) << "a restored entry: no defaults";
}

TEST_F(PetBar, AnUnsafePetNameWritesNothingAndGetsTheDefaults) {
    std::strcpy(OwnPetInfo().name, "../Bao");
    Bar().LoadSlotFile("../Bao", 3);
    EXPECT_EQ(Bar().entries[0].id, 8600005);
    Bar().SaveSlotFile(3);
    // Joined to the folder as it stands, the name would lead to Bao.scp one level up. The loop
    // below checks that no file appeared in the folder under a changed name either.
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "Bao.scp"));
    for (const auto& f : std::filesystem::directory_iterator(folder))
        EXPECT_NE(f.path().extension(), ".scp") << f.path();
}

TEST_F(PetBar, RefreshAllRereadsCountsAndKeepsTheToggles) {
    BagItem(0, kPotion, 5);
    DropFrom(60, 0, 2);
    // Button 20 + n toggles the automatic use of bar slot n, so 22 is slot 2.
    Bar().OnMessage(1012, 22, 0);
    ASSERT_TRUE(Bar().toggleChecked[2]);
    // Puts a new item object with a count of 9 in the bag, so the refresh has to look the item up
    // again and still keep the toggle that was set.
    BagItem(0, kPotion, 9);
    Bar().RefreshAll();
    EXPECT_EQ(Bar().entries[2].count, 9);
    EXPECT_TRUE(Bar().toggleChecked[2]);
    EXPECT_TRUE(Bar().toggleEnabled[2]);
}

TEST_F(PetBar, UsesByKindAreRefusedUnderAModalWindow) {
    BagItem(1, kPotion, 7);
    DropFrom(60, 1, 0);
    // The flag stands for an open modal window; the use is dropped, not queued, as the single
    // packet after the flag is cleared shows.
    WindowBusyFlag = 1;
    Bar().ActionQuick(0);
    EXPECT_TRUE(SentOf(58).empty());
    WindowBusyFlag = 0;
    Bar().ActionQuick(0);
    auto uses = SentOf(58);
    ASSERT_EQ(uses.size(), 1u);
    // A header of 6 bytes and a payload of 28: list 60, bag slot 1, the id at 4 and the stack's
    // count at 16.
    ASSERT_EQ(uses[0].size(), 34u);
    EXPECT_EQ(uses[0][0] | uses[0][1] << 8, petId);
    EXPECT_EQ(uses[0][6], 60);
    EXPECT_EQ(uses[0][7], 1);
    EXPECT_EQ(U32(uses[0], 6 + 4), static_cast<uint32_t>(kPotion));
    EXPECT_EQ(U32(uses[0], 6 + 16), 7u);
    // The seven actions.
    for (int i = 0; i < 7; ++i)
        DropFrom(70, i, i + 1 > 9 ? 9 : i + 1);
    // Not riding, the dismount action in slot 7 would be refused, so the loop sets usable by hand
    // to reach each action's own branch.
    Bar().riding = false;
    pet.got.clear();
    for (int i = 1; i <= 7; ++i) {
        Bar().entries[i].usable = true;
        Bar().UseAction(i);
    }
    // Seven uses leave five orders in slot order and one summon request, so one of the actions
    // sends the pet nothing that Orders() picks up.
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{8600001, 0, 0}, {2009, 1, 5}, {4010, 0, 0},
                                                  {2009, 3, 5}, {2009, 4, 5}}));
    EXPECT_EQ(summons, 1);
    EXPECT_EQ(LogCount("UseAction slot error :10"), 0);
    // The bar has slots 0 to 9, so 10 is the first index that must be refused and logged.
    Bar().UseAction(10);
    EXPECT_EQ(LogCount("UseAction slot error :10"), 1);
}

TEST_F(PetBar, MartialArtOrdersAndTheirRefusals) {
    // Kind 3 (700101), kind 2 (700201, MP 30), kind 4 riding (700401), kind 1 (710011).
    Bar().SetMugongEntry(700101, 2, 0, 62, 0, false);
    Bar().SetMugongEntry(700201, 2, 1, 62, 1, false);
    Bar().SetMugongEntry(710011, 2, 3, 62, 3, false);
    Bar().ActionQuick(0);
    Bar().ActionQuick(3);
    // The third value depends on the art's kind: 0 for kind 3 (700101) and 1 for kind 1 (710011).
    // Further down kind 2 also sends 0 and the riding kind 4 sends 6.
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700101, 0}, {2009, 710011, 1}}));
    EXPECT_EQ(Bar().useMarks[0], 1);
    pet.got.clear();
    Bar().ActionQuick(0);
    EXPECT_TRUE(Orders().empty()) << "a use mark of 1 waits for the pet's report";
    // Choosing a mode drops the use marks, so a slot waiting for a report is freed.
    Bar().SelectMode(17, true);
    EXPECT_EQ(Bar().useMarks[0], 0);
    // Not enough MP without a reserved item: text 1788; with one, the order goes out.
    SetGauges(1000, 1000, 10, 500);
    Bar().ActionQuick(1);
    EXPECT_TRUE(Orders().empty());
    // Stops the test before lines.back() would be called on an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, 1788);
    BagItem(4, kReserveItem, 2);
    DropFrom(60, 4, 6);
    // The drop itself marks the bag item as reserved; unlike a class-5 item it needs no answer
    // from the server first.
    EXPECT_EQ(Bar().reservedBagSlot, 4);
    EXPECT_EQ(BagAt(4)->inUseMark, 1);
    Bar().ActionQuick(1);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700201, 0}}));
    EXPECT_FALSE(Bar().mpShort);
    // A cool-down from answer 61 holds the slot until it ends.
    pet.got.clear();
    // The use marks of the earlier orders would also refuse slot 0, so they are cleared to leave
    // the cool-down as the only cause.
    Bar().ClearSlotValues();
    PacketWriter done = ToPet(61, 6);
    done.U32(6, 700101).U8(6 + 4, 1);
    ToBar(done);
    Bar().ActionQuick(0);
    EXPECT_TRUE(Orders().empty());
    // One millisecond past the art's 4-second cool-down.
    clock.Advance(4001);
    Bar().ActionQuick(0);
    EXPECT_EQ(Orders().size(), 1u);
    // Riding skills: only 700401..700403 with mode 6, and not while another one cools down.
    PacketWriter mount = ToPet(4181, 4);
    // In answer 4181 the value 3 puts the pet into riding and 4 ends it.
    mount.U32(6, 3);
    ToBar(mount);
    Bar().SetMugongEntry(700401, 2, 4, 63, 0, false);
    Bar().SetMugongEntry(700402, 2, 5, 63, 1, false);
    // The cool-down is set on slot 5, not on slot 4 which is used: the riding arts 700401 and
    // 700402 wait for each other.
    Bar().entries[5].coolEndMs = SlotTickMs() + 5000;
    pet.got.clear();
    Bar().ActionQuick(4);
    EXPECT_TRUE(Orders().empty());
    Bar().entries[5].coolEndMs = 0;
    Bar().ActionQuick(4);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700401, 6}}));
}

TEST_F(PetBar, AutomaticUseFiresOnItsTimersAndThresholds) {
    BagItem(0, kPotion, 9);
    DropFrom(60, 0, 0);
    Bar().OnMessage(1012, 20, 0);
    ASSERT_TRUE(Bar().toggleChecked[0]);
    // Full HP: no use; 929 of 1000 is below 1000 - 70.
    Bar().UpdateAutoUse(0.016f);
    EXPECT_TRUE(SentOf(58).empty());
    SetGauges(929, 1000, 500, 500);
    Bar().UpdateAutoUse(0.016f);
    EXPECT_EQ(SentOf(58).size(), 1u) << "the first frame after the toggle";
    // Not confirmed: 100 seconds later again.
    Bar().UpdateAutoUse(99.0f);
    EXPECT_EQ(SentOf(58).size(), 1u);
    Bar().UpdateAutoUse(1.5f);
    EXPECT_EQ(SentOf(58).size(), 2u);
    // Confirmed (59 result 1): 8 seconds later.
    PacketWriter used = ToPet(59, 24);
    used.S64(6 + 4, static_cast<int64_t>(kPotion)).U8(6 + 12, 1).U32(6 + 16, 8);
    // The confirming answer swaps the long wait for one of 8 seconds, so 7.9 is too early and 7.9
    // + 0.2 = 8.1 fires.
    ToBar(used);
    Bar().UpdateAutoUse(7.9f);
    EXPECT_EQ(SentOf(58).size(), 2u);
    Bar().UpdateAutoUse(0.2f);
    EXPECT_EQ(SentOf(58).size(), 3u);
    // The heal art below 90 %; the kind-1 art never in passive mode; MP potions by MP.
    Bar().Clear();
    sent.clear();
    // HP is at exactly 90 % and must not start the heal art, since the limit is below 90 %. MP at
    // 400 is under 500 - 70 = 430, so only the MP potion goes out.
    SetGauges(900, 1000, 400, 500);
    Bar().SetMugongEntry(700101, 2, 1, 62, 0, false);
    Bar().SetMugongEntry(710011, 2, 2, 62, 3, false);
    BagItem(5, kMpPotion, 3);
    DropFrom(60, 5, 3);
    for (int id : {21, 22, 23})
        Bar().OnMessage(1012, id, 0);
    pet.got.clear();
    Bar().UpdateAutoUse(0.1f);
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(SentOf(58).size(), 1u) << "MP 400 is below 500 - 70";
    SetGauges(899, 1000, 400, 500);
    // 200 seconds is longer than either wait, so each slot is due and only thresholds and mode
    // decide.
    Bar().UpdateAutoUse(200.0f);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700101, 0}}));
    // Outside passive mode the kind-1 art may fire too, and the two orders come in slot order.
    Bar().SelectMode(18, false);
    pet.got.clear();
    Bar().ClearSlotValues();
    Bar().UpdateAutoUse(200.0f);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700101, 0}, {2009, 710011, 1}}));
}

// The pet's attack answer (10, the art at 24 and its cool-down byte at 45) and its art answer
// (61) confirm an automatic use as the item answer does: the art cools down for its 4 s and the
// slot fires again 8 s later, not 100 s.
TEST_F(PetBar, AttackAndArtAnswersCoolTheArtAndRestartItsAutoUseAtEightSeconds) {
    Bar().SetMugongEntry(700101, 2, 1, 62, 0, false);
    Bar().OnMessage(1012, 21, 0);
    ASSERT_TRUE(Bar().toggleChecked[1]);
    SetGauges(800, 1000, 500, 500);
    for (const uint16_t op : {uint16_t{10}, uint16_t{61}}) {
        // Each round starts without the marks and cool-downs of the one before; otherwise the
        // second answer would be tested on a blocked slot.
        Bar().ClearSlotValues();
        pet.got.clear();
        Bar().UpdateAutoUse(200.0f);
        ASSERT_EQ(Orders().size(), 1u) << op;
        // The attack answer needs a payload of 48 to reach its cool-down byte at 45, while the art
        // answer is complete with 6.
        PacketWriter answer = ToPet(op, op == 10 ? 48 : 6);
        if (op == 10)
            answer.U32(6 + 24, 700101).U8(6 + 45, 1);
        else
            answer.U32(6, 700101).U8(6 + 4, 1);
        ToBar(answer);
        pet.got.clear();
        Bar().ActionQuick(1);
        EXPECT_TRUE(Orders().empty()) << "cooling down after " << op;
        // Two separate times are at work: the cool-down follows the manual millisecond clock, and
        // the automatic timer adds up the seconds given to UpdateAutoUse. Without this step the
        // art would still be cooling down when its timer ran out.
        clock.Advance(4001);
        Bar().UpdateAutoUse(7.9f);
        EXPECT_TRUE(Orders().empty()) << op;
        Bar().UpdateAutoUse(0.2f);
        EXPECT_EQ(Orders().size(), 1u) << "8 s after " << op;
    }
}

// Throwing an entry off the bar (a right click on it) empties its slot; a registered class-5
// item is released at the server (4119 operation 2) as it goes.
TEST_F(PetBar, AThrownEntryLeavesItsSlotAndReleasesItsRegistration) {
    BagItem(0, kRegItem, 1);
    DropFrom(60, 0, 2);
    ASSERT_TRUE(Bar().entries[2].filled);
    // Removes the registration sent by the drop, so only the release is left to count.
    sent.clear();
    Bar().Throw(2);
    EXPECT_FALSE(Bar().entries[2].filled);
    EXPECT_FALSE(Bar().toggleChecked[2]);
    const auto regs = SentOf(4119);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0][6 + 10], 2) << "released";
    EXPECT_EQ(regs[0][6 + 12], 2) << "from bar slot 2";
    // An empty slot, or one beyond the bar, throws nothing.
    sent.clear();
    Bar().Throw(2);
    Bar().Throw(10);
    // An empty slot is passed over without a log line, while index 10 is logged as an error;
    // neither sends anything.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(LogCount("Throw slot error :10"), 1);
}

TEST_F(PetBar, ModesRidingAndTheFKeys) {
    // The mode buttons start at 16, so 18 selects mode 2. The marks of both orientations follow,
    // whichever frame is shown.
    Bar().OnMessage(1012, 18, 0);
    EXPECT_EQ(Bar().mode, 2);
    EXPECT_TRUE(Bar().modeMarks[1][2]->checked);
    EXPECT_FALSE(Bar().modeMarks[0][0]->checked);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{1118719, 2, 0}}));
    // Summon answer: quietly back to passive.
    pet.got.clear();
    PacketWriter summon = ToPet(4177, 8);
    summon.U32(6, 0).U32(6 + 4, 1);
    ToBar(summon);
    // A summon answer resets the bar's mode without ordering the pet, unlike the button, which
    // sends 1118719 with the mode.
    EXPECT_EQ(Bar().mode, 0);
    EXPECT_TRUE(Orders().empty());
    // Riding: kind-4 arts, items and actions of class 1 and 3 only.
    Bar().LoadSlotFile("Bao", 3);
    Bar().SetMugongEntry(700401, 2, 1, 63, 0, false);
    Bar().SetMugongEntry(700101, 2, 2, 62, 0, false);
    EXPECT_FALSE(Bar().entries[1].usable);
    PacketWriter mount = ToPet(4181, 4);
    mount.U32(6, 3);
    ToBar(mount);
    EXPECT_TRUE(Bar().riding);
    EXPECT_TRUE(Bar().entries[1].usable);
    // The riding change recomputes the automatic-use toggles along with the usable flags.
    EXPECT_TRUE(Bar().toggleEnabled[1]);
    EXPECT_FALSE(Bar().entries[2].usable);
    EXPECT_FALSE(Bar().entries[0].usable) << "attack (class 2)";
    EXPECT_FALSE(Bar().entries[8].usable) << "mount (class 2)";
    EXPECT_TRUE(Bar().entries[9].usable) << "dismount (class 3)";
    PacketWriter off = ToPet(4181, 4);
    off.U32(6, 4);
    ToBar(off);
    EXPECT_FALSE(Bar().entries[1].usable);
    EXPECT_TRUE(Bar().entries[0].usable);
    EXPECT_FALSE(Bar().entries[9].usable);
    // Shift+F1 uses slot 0 (the attack); F1 alone, or Shift+F1 while a shop is busy, nothing.
    pet.got.clear();
    // Message 3 is a key going down and 6 one going up; 59 is F1 and 42 the left Shift. The bar
    // remembers Shift between messages, so the order of these calls matters.
    Bar().OnMessage(3, 59, 0);
    EXPECT_TRUE(Orders().empty());
    Bar().OnMessage(3, 42, 0);
    shop = true;
    Bar().OnMessage(3, 59, 0);
    EXPECT_TRUE(Orders().empty());
    shop = false;
    Bar().OnMessage(3, 59, 0);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{4010, 0, 0}}));
    Bar().OnMessage(6, 42, 0);
    Bar().OnMessage(3, 59, 0);
    // The count is still the one from before: after Shift is released, F1 alone adds nothing.
    EXPECT_EQ(Orders().size(), 1u);
}

TEST_F(PetBar, TheBuffListHoldsFifteenAndMovesUpWhenOneEnds) {
    Bar().riding = false;
    PacketWriter buff = ToPet(61, 6);
    buff.U32(6, 700201).U8(6 + 4, 1);
    ToBar(buff);
    ASSERT_TRUE(Bar().buffs[0].filled);
    // The technique's duration of 30 seconds, held in milliseconds.
    EXPECT_EQ(Bar().buffs[0].durationMs, 30000u);
    EXPECT_TRUE(Bar().IsBuffActive(700201));
    // A kind-bound item of kind 2 on this kind-3 pet: texts 1924 and 1925.
    PacketWriter item = ToPet(135, 24);
    // In answer 135 the number at 12 switches the buff on (1) or off (0), and the one at 16 is its
    // time left, 60000 ms.
    item.S64(6, static_cast<int64_t>(kBoundBuff)).U32(6 + 12, 1).S64(6 + 16, 60000);
    ToBar(item);
    ASSERT_TRUE(Bar().buffs[1].filled);
    EXPECT_EQ(Bar().buffs[1].tooltipTexts[0], 1924);
    EXPECT_EQ(Bar().buffs[1].tooltipTexts[1], 1925);
    EXPECT_STREQ(Bar().buffs[1].icon->longText, "<1924>^<1925>");
    // Fills the other places by hand with the ids 5002 to 5014, so that each position can be
    // recognised after the list moves.
    for (int k = 2; k < 15; ++k) {
        Bar().buffs[k].filled = true;
        Bar().buffs[k].id = 5000 + k;
        Bar().buffs[k].durationMs = 1000;
    }
    // Places run from 0 to 14, so 15 means that none is free.
    EXPECT_EQ(Bar().TakeBuffSlot(9999), 15) << "a sixteenth buff is not shown";
    // An id that is already shown gets its own place back, so a renewed buff takes no second icon
    // even when the list is full.
    EXPECT_EQ(Bar().TakeBuffSlot(5004), 4);
    // Sets place 4 as taken again before the shift, which is checked over an unbroken row of
    // fifteen.
    Bar().buffs[4].filled = true, Bar().buffs[4].id = 5004;
    // While its buff lasts the art is not ordered again.
    Bar().SetMugongEntry(700201, 2, 1, 62, 1, false);
    pet.got.clear();
    Bar().ActionQuick(1);
    EXPECT_TRUE(Orders().empty()) << "the art's buff is on";
    // The kind-2 art's buff ends: every icon after it moves up a place.
    PacketWriter ended = ToPet(135, 24);
    ended.S64(6, 700201).U32(6 + 12, 0);
    ToBar(ended);
    // Place 0 is freed, so 1 goes to 0, 2 to 1 and so on to 14, which goes to 13 and leaves the
    // last place empty.
    EXPECT_EQ(Bar().buffs[0].id, static_cast<int64_t>(kBoundBuff));
    EXPECT_EQ(Bar().buffs[1].id, 5002);
    EXPECT_EQ(Bar().buffs[13].id, 5014);
    EXPECT_FALSE(Bar().buffs[14].filled);
    EXPECT_FALSE(Bar().IsBuffActive(700201));
    // The same call that was refused while the buff ran is now accepted, so the buff itself and
    // not a use mark had blocked it.
    Bar().ActionQuick(1);
    EXPECT_EQ(Orders(), (std::vector<PetMessage>{{2009, 700201, 0}}));
    // The speed class follows the pet's riding speed.
    for (const auto& [f, cls] : {std::pair{1.0f, 0}, {1.2f, 1}, {1.5f, 2}, {2.0f, 3}}) {
        Bar().speedFactor = f;
        EXPECT_EQ(Bar().GetSpeedClass(), cls) << f;
    }
}

TEST_F(PetBar, EachAnswerReadsOnlyItsOwnBytes) {
    BagItem(0, kPotion, 5);
    DropFrom(60, 0, 0);
    Bar().SetMugongEntry(700101, 2, 1, 62, 0, false);
    // Set by hand, so the check below can show that the dismissal answer clears use marks.
    Bar().useMarks[1] = 1;
    // A dismissal answer (8 bytes) is not read as an attack answer's cool-down at 45.
    PacketWriter dismiss = ToPet(4177, 8);
    dismiss.U32(6, 1).U32(6 + 4, 1);
    ToBar(dismiss);
    // The payload ends at 8 bytes, well before offset 45; a cool-down here would mean the bar had
    // read past it.
    EXPECT_EQ(Bar().entries[1].coolEndMs, 0u);
    EXPECT_EQ(Bar().useMarks[1], 0);
    // Answer 61 is not read as 59: its byte 12 is beyond it and the potion keeps its count.
    PacketWriter art = ToPet(61, 6);
    art.U32(6, 700101).U8(6 + 4, 1);
    ToBar(art);
    EXPECT_EQ(Bar().entries[0].count, 5);
    // Short answers change nothing.
    for (uint16_t op : {10, 27, 59, 61, 100, 135, 4120, 4177, 4181}) {
        // Two payload bytes are fewer than the first number of these answers needs, so each
        // handler has to check the length before reading.
        PacketWriter tiny = ToPet(op, 2);
        ToBar(tiny);
    }
    EXPECT_TRUE(Bar().entries[0].filled);
    // Answer 100: a record list whose count runs past the payload.
    PacketWriter info = ToPet(100, 8);
    // The count claims 1000 records in a payload of 8 bytes. The bar stays hidden, so the count is
    // checked against the bytes received.
    info.U32(6, 1000).U32(6 + 4, 7);
    ToBar(info);
    EXPECT_FALSE(Bar().Shown());
    PacketWriter own = ToPet(100, 88);
    // One record, complete this time and carrying the own pet's id, which is what brings the bar
    // up.
    own.U32(6, 1).U32(6 + 4, static_cast<uint32_t>(petId));
    ToBar(own);
    EXPECT_TRUE(Bar().Shown());
}

}  // namespace
}  // namespace pet_test
