// The smith's costume windows and the shopkeeper's item seal, opened by their talk kinds in the
// real NPC box over a bag of real items: bag items are put down on the windows' grids through
// the slot controls' drop, the server's answers come through the manager and the box, and the
// requests, lines, marks and voices are recorded.
#include <memory>
#include <string>

#include "CareFixture.h"
#include "app/Cursor.h"
#include "net/GameEntryLinks.h"
#include "ui/InterStatic.h"
#include "ui/MessageUnit.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/npcservice/InterNPCItemSeal.h"
#include "windows/npcservice/InterNPC_COSTUME.h"

namespace costumetest {
namespace {

using namespace caretest;

constexpr uint64_t kCostume = 1000000560, kSecondCostume = 1000000561, kStone = 1000000545,
                   kExtra = 1000000562, kSealable = 1000000563;
constexpr int kCostumeSlot = 3, kStoneSlot = 4, kExtraSlot = 6, kSecondSlot = 7;

class Voices : public EntryInterfaceLink {
public:
    void PlayInterfaceSound(int kind, int number, int32_t) override {
        played.push_back(kind * 100 + number);
    }
    std::vector<int> played;
};

class CostumeTest : public CareTest {
public:
    Cursor hand;
    Voices voices;
    // The lines the windows hand to the chat as prepared units: (text, colour).
    std::vector<std::pair<std::string, int>> units;
    std::function<uint32_t()> savedSeed = enhance::VoiceSeed();

    CostumeTest() {
        SetEntryInterfaceLink(&voices);
        enhance::VoiceSeed() = [] { return 12345u; };
        InterfaceWindowOps chat = InterfaceWindowRegistration(S::kInterChat);
        chat.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            if (q != InterfaceQuery::kAddMessageUnit || !arg)
                return 0;
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            units.emplace_back(unit->Text(), unit->channel);
            delete unit;
            return 1;
        };
        RegisterInterfaceWindow(S::kInterChat, chat);
        // The slot controls find the bag through the inventory.
        InterfaceWindowOps inventory = InterfaceWindowRegistration(S::kInterInventory);
        inventory.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            return q == InterfaceQuery::kSlotGrid && arg == 1 ? reinterpret_cast<intptr_t>(bag.get())
                                                               : 0;
        };
        RegisterInterfaceWindow(S::kInterInventory, inventory);
        shell.AddImage(MsgBoxBitmap(2), 300, 200);
        for (int n : {257, 260, 266, 387, 4156, 780, 1325, 1346, 2509, 2782, 2798, 2799, 2829, 4145, 4146,
                      4148, 4153, 4174, 4175, 4176, 4177, 4178, 4179, 4188})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        // (a text in angle brackets alone reads as a remark to the box's message)
        for (int n : {4316, 4317, 4318})
            SetText(n, ("warning " + std::to_string(n)).c_str());
        SetText(833, " gold");
        SetText(4144, "fee %d");
        SetText(4150, "taken apart for %d");
        ItemRow(kCostume, "Robe", 9, 0, 0);
        ItemRow(kSecondCostume, "Gown", 9, 0, 0);
        ItemRow(kStone, "Upgrade stone", 0, 0, 0);
        ItemRow(kExtra, "Luck charm", 11, 0, 0);
        ItemRow(kSealable, "Seal token", 0, 30, 0);
        Build();
        hand.dragging = 1;
    }
    ~CostumeTest() override {
        hand.draggedObject = nullptr;
        SetEntryInterfaceLink(nullptr);
        enhance::VoiceSeed() = savedSeed;
    }

    ItemClass* BagItem(int slot, uint64_t id) {
        ItemClass* item = Put(slot, id);
        item->SetListId(1);
        return item;
    }
    // The bag item of the slot put down on the list; the lines and requests since.
    void DropOn(int list, int bagSlot) {
        units.clear();
        lines.clear();
        sent.clear();
        ItemClass* item = BagAt(bagSlot);
        ASSERT_NE(item, nullptr);
        hand.draggedObject = item;
        ListCtrl* grid = FindGrid(list);
        ASSERT_NE(grid, nullptr) << list;
        grid->Drop(grid->heldKind, static_cast<uint32_t>(list), 0);
        hand.draggedObject = nullptr;
    }
    // The upgrade answer (81) for the sub-command: result, the item from its bag slot and the cost.
    void Answer81(uint16_t sub, int16_t result, uint64_t id = 0, uint32_t bagSlot = 0,
                  int64_t cost = 0, uint32_t firstOption = 0, int total = 106) {
        units.clear();
        lines.clear();
        PacketWriter w(7, 81, total);
        w.U16(6, sub).U16(8, static_cast<uint16_t>(result)).U32(22, bagSlot);
        w.S64(26, static_cast<int64_t>(id)).U32(34, firstOption).S64(90, cost);
        Dispatch(w);
    }
    // The sub-commands of the upgrade requests sent.
    std::vector<uint32_t> Subs() const {
        std::vector<uint32_t> out;
        for (const auto& p : sent)
            if (Half(p, 2) == 80)
                out.push_back(Word(p, 6));
        return out;
    }
    std::vector<std::string> UnitTexts() const {
        std::vector<std::string> out;
        for (const auto& u : units)
            out.push_back(u.first);
        return out;
    }
    template <class T>
    T& Window(W w) {
        return *static_cast<T*>(Box().Service(w));
    }
    InterNPC_COSTUME_Upgrade& Upgrade() { return Window<InterNPC_COSTUME_Upgrade>(W::kCostumeUpgrade); }
    InterNPC_COSTUME_Disassemble& Disassemble() {
        return Window<InterNPC_COSTUME_Disassemble>(W::kCostumeDisassemble);
    }
    InterNPC_COSTUME_Transference& Transfer() {
        return Window<InterNPC_COSTUME_Transference>(W::kCostumeTransference);
    }
    InterNPCItemSeal& Seal() { return Window<InterNPCItemSeal>(W::kItemSeal); }
    void OpenAt(int kind, uint32_t npc) {
        OpenTalk(npc);
        Grant(kind, npc);
        sent.clear();
    }
};

using Strings = std::vector<std::string>;
using SubList = std::vector<uint32_t>;

// The upgrade from the first drop to the made answer: the stone waits for the costume, the
// costume's empty first option holds the window behind its warning box, the registered costume
// opens the stone and extra slots, and the made answer empties and unmarks every slot.
TEST_F(CostumeTest, TheUpgradeRegistersTheCostumeThenTheStoneAndGoesWithTheRegisteredItem) {
    BagItem(kCostumeSlot, kCostume);
    BagItem(kStoneSlot, kStone);
    OpenAt(177, kSmith);
    InterNPC_COSTUME_Upgrade& w = Upgrade();
    ASSERT_TRUE(w.Shown());
    EXPECT_EQ(w.GridOf(146)->slots[0].acceptedKind, kCostumeSlotClosed);
    EXPECT_EQ(w.GridOf(147)->slots[0].acceptedKind, kCostumeSlotClosed);

    DropOn(146, kStoneSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<4177>"}) << "the stone before a costume";
    EXPECT_TRUE(sent.empty());

    DropOn(145, kCostumeSlot);
    ASSERT_EQ(Subs(), SubList{211});
    EXPECT_EQ(Word(sent[0], 22), static_cast<uint32_t>(kCostumeSlot));
    EXPECT_EQ(Word(sent[0], 26), static_cast<uint32_t>(kCostume));

    // A costume without a first option: the warning box; OK and drops wait for it.
    Answer81(211, 1, kCostume, kCostumeSlot);
    ASSERT_NE(w.GridOf(145)->At(0), nullptr);
    EXPECT_EQ(BagAt(kCostumeSlot)->inUseMark, 1);
    EXPECT_EQ(UnitTexts(), Strings{"<4176>"});
    ASSERT_TRUE(w.BoxShown());
    EXPECT_STREQ(w.warningBox->MessageText()->GetText(), "warning 4318");
    EXPECT_EQ(w.GridOf(146)->slots[0].acceptedKind, kCostumeSlotOpen);
    EXPECT_EQ(w.GridOf(147)->slots[0].acceptedKind, kCostumeSlotOpen);
    w.OnMessage(1012, 98, 0);
    DropOn(146, kStoneSlot);
    EXPECT_TRUE(sent.empty()) << "OK and the stone's drop while the box is shown";
    EXPECT_TRUE(units.empty());
    BagItem(kSecondSlot, kSecondCostume);
    DropOn(145, kSecondSlot);
    EXPECT_TRUE(lines.empty()) << "not even the taken slot's refusal";
    w.warningBox->Hide();
    DropOn(145, kSecondSlot);
    EXPECT_EQ(LineTexts(), std::vector<int>{2509}) << "the taken slot, once the box is gone";

    DropOn(146, kStoneSlot);
    EXPECT_EQ(Subs(), SubList{212});
    Answer81(212, 1, kStone, kStoneSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<4174>"});
    EXPECT_EQ(BagAt(kStoneSlot)->inUseMark, 1);
    BagItem(kExtraSlot, kExtra);
    DropOn(147, kExtraSlot);
    EXPECT_EQ(Subs(), SubList{213});
    Answer81(213, 1, kExtra, kExtraSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<257>"});
    EXPECT_EQ(BagAt(kExtraSlot)->inUseMark, 1);

    sent.clear();
    w.OnMessage(1012, 98, 0);
    ASSERT_EQ(Subs(), SubList{217});
    EXPECT_EQ(Word(sent[0], 26), static_cast<uint32_t>(kCostume)) << "the registered costume";
    EXPECT_EQ(Word(sent[0], 22), 0u);
    EXPECT_EQ(sent[0].size(), 110u);

    // A cost past 32 bits keeps its value in the fee line.
    Answer81(217, 1, kCostume, kCostumeSlot, 5000000000LL);
    EXPECT_EQ(UnitTexts(), (Strings{"fee 5000000000", "<4145>"}));
    EXPECT_EQ(units[0].second, 12);
    EXPECT_EQ(units[1].second, 4);
    EXPECT_EQ(w.GridOf(145)->At(0), nullptr);
    EXPECT_EQ(w.GridOf(146)->At(0), nullptr);
    EXPECT_EQ(BagAt(kCostumeSlot)->inUseMark, 0);
    EXPECT_EQ(BagAt(kStoneSlot)->inUseMark, 0);
    EXPECT_EQ(BagAt(kExtraSlot)->inUseMark, 0);
    EXPECT_EQ(w.GridOf(147)->At(0), nullptr);
    EXPECT_EQ(w.GridOf(146)->slots[0].acceptedKind, kCostumeSlotClosed);
}

// What the upgrade's answers change when they should not: an answer while the window is hidden,
// one too short for the item and cost, one naming a bag slot outside the bag; then a go answer
// with result 30 closes the window and cancel drops the registration and ends the talk.
TEST_F(CostumeTest, UpgradeAnswersOutsideTheirBoundsChangeNothingAndResult30Closes) {
    BagItem(kCostumeSlot, kCostume);
    Answer81(211, 1, kCostume, kCostumeSlot);
    EXPECT_TRUE(units.empty()) << "hidden";
    OpenAt(177, kSmith);
    InterNPC_COSTUME_Upgrade& w = Upgrade();
    {
        // Receive's own delivery (extra 0) is not the window's: the box's forwarded copy is.
        PacketWriter direct(7, 81, 106);
        direct.U16(6, 211).U16(8, 1).U32(22, kCostumeSlot).S64(26, kCostume);
        units.clear();
        Deliver(w, direct, 0);
        EXPECT_TRUE(units.empty());
        EXPECT_EQ(w.GridOf(145)->At(0), nullptr) << "direct delivery";
    }
    Answer81(211, 1, kCostume, kCostumeSlot, 0, 0, 105);
    EXPECT_TRUE(units.empty()) << "short";
    Answer81(211, 1, kCostume, 66);
    EXPECT_EQ(w.GridOf(145)->At(0), nullptr) << "outside the bag";
    EXPECT_EQ(w.registeredId, 0u);
    EXPECT_FALSE(w.BoxShown());

    // A first option of type 4 gives the other warning.
    Answer81(211, 1, kCostume, kCostumeSlot, 0, 40000010);
    ASSERT_TRUE(w.BoxShown());
    EXPECT_STREQ(w.warningBox->MessageText()->GetText(), "warning 4317");
    w.warningBox->Hide();

    const struct {
        int16_t result;
        Strings texts;
    } refusals[] = {{0, {"unknown reason"}}, {-22, {"<260>"}}, {-20, {"<4177>"}},
                    {-10, {"<4153>"}},       {-23, {"fee 70", "<4146>"}}};
    for (const auto& r : refusals) {
        Answer81(217, r.result, 0, 0, 70);
        EXPECT_EQ(UnitTexts(), r.texts) << r.result;
    }
    EXPECT_EQ(w.GridOf(145)->At(0), nullptr) << "-23 empties the slots";
    EXPECT_TRUE(w.Shown());

    Answer81(217, 30);
    EXPECT_EQ(UnitTexts(), Strings{"<387>"});
    EXPECT_FALSE(w.Shown());

    OpenAt(177, kSmith);
    Answer81(211, 1, kCostume, kCostumeSlot, 0, 30000025);
    sent.clear();
    w.OnMessage(1012, 99, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Subs(), SubList{210});
    EXPECT_EQ(Word(sent[0], 26), static_cast<uint32_t>(kCostume));
    EXPECT_EQ(Closes(), 1);
    Answer81(210, 1);
    EXPECT_EQ(UnitTexts(), Strings{"<4148>"});
    EXPECT_FALSE(w.Shown());
    EXPECT_EQ(BagAt(kCostumeSlot)->inUseMark, 0);
}

TEST_F(CostumeTest, DisassemblyAndTransferenceCheckTheBagBeforeTheirGo) {
    BagItem(kCostumeSlot, kCostume);
    OpenAt(178, kSmith);
    InterNPC_COSTUME_Disassemble& d = Disassemble();
    ASSERT_TRUE(d.Shown());
    DropOn(148, kCostumeSlot);
    EXPECT_EQ(Subs(), SubList{211});
    Answer81(211, 1, kCostume, kCostumeSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<4175>"});
    d.OnMessage(8, 0, 0);
    EXPECT_EQ(InteractionLock, 1) << "the disassembly holds the interaction while shown";
    sent.clear();
    d.OnMessage(1012, 98, 0);
    EXPECT_EQ(Subs(), SubList{218});
    Answer81(218, 1, kCostume, kCostumeSlot, 300);
    EXPECT_EQ(UnitTexts(), Strings{"taken apart for 300"});
    EXPECT_EQ(units[0].second, 4);
    EXPECT_EQ(BagAt(kCostumeSlot)->inUseMark, 0);
    Answer81(210, 1);
    EXPECT_FALSE(d.Shown());

    // The transference with every one of the 36 bag slots taken: text 1325, nothing sent.
    for (int s = 0; s < 36; ++s)
        if (!BagAt(s))
            BagItem(s, kStone);
    BagItem(kSecondSlot, kSecondCostume);
    OpenAt(179, kSmith);
    InterNPC_COSTUME_Transference& t = Transfer();
    ASSERT_TRUE(t.Shown());
    DropOn(151, kStoneSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<4177>"}) << "the stone before both costumes";
    DropOn(149, kCostumeSlot);
    EXPECT_EQ(Subs(), SubList{215});
    Answer81(215, 1, kCostume, kCostumeSlot);
    EXPECT_EQ(UnitTexts(), Strings{"<4178>"});
    ASSERT_TRUE(t.BoxShown());
    EXPECT_STREQ(t.warningBox->MessageText()->GetText(), "warning 4316");
    DropOn(150, kSecondSlot);
    EXPECT_TRUE(sent.empty()) << "the box holds the drops back";
    t.warningBox->Hide();
    DropOn(150, kSecondSlot);
    EXPECT_EQ(Subs(), SubList{214});
    Answer81(214, 1, kSecondCostume, kSecondSlot);
    EXPECT_EQ(t.registeredId, kSecondCostume);
    sent.clear();
    lines.clear();
    t.OnMessage(1012, 98, 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(LineTexts(), std::vector<int>{1325});
    EXPECT_EQ(lines[0].colour, 9);
    EmptySlot(bag.get(), 30);
    t.OnMessage(1012, 98, 0);
    EXPECT_EQ(Subs(), SubList{219});
    Answer81(219, -44);
    EXPECT_EQ(UnitTexts(), Strings{"<4156>"});
    Answer81(219, 1, 0, 0, 25);
    EXPECT_EQ(UnitTexts(), (Strings{"fee 25", "<2782>"}));
    EXPECT_EQ(BagAt(kCostumeSlot)->inUseMark, 0);
    EXPECT_EQ(BagAt(kSecondSlot)->inUseMark, 0);
}

TEST_F(CostumeTest, EachWindowLogsItsOwnTextForABadMaskSlot) {
    OpenTalk(kSmith);
    const struct {
        W window;
        const char* line;
    } cases[] = {{W::kCostumeUpgrade, "NPC_CostumeUpgrade SetItemMask slot error :115"},
                 {W::kCostumeDisassemble, "NPC_COSTUMEDisassemble SetItemMask slot error :115"},
                 {W::kCostumeTransference, "NPC_CostumeUpgrade SetItemMask slot error :115"},
                 {W::kItemSeal, "NPCItemSeal SetItemMask slot error :115"}};
    for (const auto& c : cases) {
        const size_t before = log.Lines().size();
        NpcServiceRegistration(c.window).setItemMask(Box().Service(c.window), kCostume, 115, 1);
        ASSERT_EQ(log.Lines().size(), before + 1);
        EXPECT_NE(log.Lines().back().find(c.line), std::string::npos) << log.Lines().back();
    }
}

// ---- the item seal ----------------------------------------------------------------------------

class SealTest : public CostumeTest {
public:
    void Answer6019(int16_t result, int64_t cost, int total = 18) {
        lines.clear();
        PacketWriter w(7, 6019, total);
        w.U16(6, static_cast<uint16_t>(result)).S64(10, cost);
        // The box does not forward to the seal window: Receive's own delivery reaches it.
        Dispatch(w);
        Deliver(Seal(), w, 0);
    }
    void Fill() {
        BagItem(8, kSealable);
        ItemClass* timed = BagItem(9, kSword);
        timed->extraInfo.windowValue2 = 1;
        DropOn(101, 8);
        DropOn(102, 9);
    }
};

TEST_F(SealTest, ACategory30ItemAndATimedItemFillTheSlotsAndOkSendsBothBagSlots) {
    BagItem(8, kSealable);
    BagItem(10, kSword);
    OpenAt(129, kShopkeeper);
    InterNPCItemSeal& w = Seal();
    ASSERT_TRUE(w.Shown());
    DropOn(101, 10);
    EXPECT_EQ(LineTexts(), std::vector<int>{2799});
    EXPECT_EQ(w.first->At(0), nullptr);
    DropOn(101, 8);
    EXPECT_EQ(LineTexts(), std::vector<int>{266});
    ASSERT_NE(w.first->At(0), nullptr) << "the category-30 item is placed";
    EXPECT_EQ(BagAt(8)->inUseMark, 1);

    // Cancel with one slot filled changes nothing; OK without both items says so.
    w.OnMessage(1012, 1, 0);
    EXPECT_NE(w.first->At(0), nullptr);
    lines.clear();
    w.OnMessage(1012, 0, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2798});
    EXPECT_TRUE(sent.empty());

    ItemClass* timed = BagItem(9, kSword);
    timed->extraInfo.windowValue2 = 2;
    DropOn(102, 9);
    ASSERT_NE(w.second->At(0), nullptr);
    w.OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 110u);
    EXPECT_EQ(Half(sent[0], 2), 6018);
    EXPECT_EQ(Half(sent[0], 4), 8) << "the size word";
    EXPECT_EQ(Word(sent[0], 6), 8u);
    EXPECT_EQ(Word(sent[0], 10), 9u);
    for (size_t i = 14; i < 110; ++i)
        ASSERT_EQ(sent[0][i], 0) << i;
}

TEST_F(SealTest, TheAnswersShowTheirLinesAndKeepOrClearTheSlots) {
    OpenAt(129, kShopkeeper);
    InterNPCItemSeal& w = Seal();
    Fill();
    Answer6019(-2, 500);
    EXPECT_EQ(LineTexts(), std::vector<int>{780});
    EXPECT_NE(w.first->At(0), nullptr) << "a refused seal keeps the items";
    EXPECT_NE(w.second->At(0), nullptr);
    Answer6019(1, 0, 17);
    EXPECT_TRUE(lines.empty()) << "too short for the cost";

    voices.played.clear();
    Answer6019(1, 0);
    ASSERT_EQ(LineTexts(), (std::vector<int>{2829, 1023}));
    EXPECT_EQ(lines[0].colour, 12);
    EXPECT_EQ(lines[1].scratch, "0 gold") << "the cost line shows a cost of 0";
    ASSERT_EQ(voices.played.size(), 1u);
    EXPECT_GE(voices.played[0], 216);
    EXPECT_LE(voices.played[0], 218);
    EXPECT_EQ(w.first->At(0), nullptr);
    EXPECT_EQ(w.second->At(0), nullptr);
    EXPECT_EQ(BagAt(8)->inUseMark, 0);
    EXPECT_EQ(BagAt(9)->inUseMark, 0);

    // Another result clears the slots without a line; the talk's end closes the window.
    Fill();
    Answer6019(3, 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(w.first->At(0), nullptr);
    EXPECT_EQ(BagAt(8)->inUseMark, 0);
    w.OnMessage(1012, 2, 0);
    EXPECT_EQ(Closes(), 1);
    Answer(Reply(2, 2, kShopkeeper));
    EXPECT_FALSE(w.Shown());
}

}  // namespace
}  // namespace costumetest
