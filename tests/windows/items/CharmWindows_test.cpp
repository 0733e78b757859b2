// The one-slot charm windows and the pet charm box over the real inventory and the interface
// manager's slots: the opening exchange, the requests with the charm's owner, the answers as
// chat lines, the masks over both bags, and the ways out that clear the modal flag.
#include "EnhanceFixture.h"

#include "windows/slots/DragDrop.h"

namespace enhancetest {
namespace {

// Both windows are looked up afresh by slot on each call, so the tests always act on the instances
// the manager's slots hold.
class CharmTest : public EnhanceTest {
public:
    InterCharmWindow& Stone() { return Window<InterCharmWindow>(S::kInterAttributeJesukbu); }
    InterJesukbu& Option() { return Window<InterJesukbu>(S::kInterJesukbu); }
    // Puts the question to the window through its slot, as the rest of the interface would, and
    // returns the raw answer: 1 while the window holds a charm, 0 once it has closed.
    intptr_t Keeps(S slot) {
        SlotHandOver h;
        h.op = HandOverOp::kUseKeepsItem;
        return HandOver(slot, h);
    }
    // Runs both halves of the opening exchange: the use request through the slot, then the reply
    // carrying the talk number. That number has to fit the window, 103 for the stone charm and 102
    // for the option charm. Nothing here checks the result, so callers assert Shown() themselves.
    void Open(InterCharmWindow& w, int slot, int list, uint32_t talk) {
        SlotHandOver h;
        h.op = HandOverOp::kUseRequestOpen;
        h.slot = slot;
        h.list = list;
        HandOver(&w == &Stone() ? S::kInterAttributeJesukbu : S::kInterJesukbu, h);
        Forward(w, Reply(talk));
    }
};

TEST_F(CharmTest, TheStoneCharmOpensOnItsReplyAndAsksWithTheCharmsOwner) {
    Bag({{0, kStoneCharm, 1, 11}, {4, kOptionCharm, 1, 12}, {6, invtest::kSword, 1, 13}});
    // Set by hand so that the zero expected after the foreign reply is a real change and not the
    // starting value.
    manager->m_bNpcTalkPending = 1;
    SlotHandOver h;
    h.op = HandOverOp::kUseRequestOpen;
    h.slot = 0;
    h.list = GridList::kBag;
    HandOver(S::kInterAttributeJesukbu, h);
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(Sent(144)[0].size(), 30u);
    // The request carries the same talk number, 103, that the reply must bring back.
    EXPECT_EQ(W32(Sent(144)[0], 6), 103u);
    // A reply for another character clears the pending flag and opens nothing.
    Forward(Stone(), Reply(103, 99));
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);
    EXPECT_FALSE(Stone().Shown());
    Forward(Stone(), Reply(103));
    ASSERT_TRUE(Stone().Shown());
    EXPECT_EQ(Title(Stone().frame), "<1704>");
    EXPECT_EQ(LineTexts(), std::vector<int>{1245});
    // Every charm kind in both bags is masked; the sword is not.
    PetItem(2, kAgingCharm);
    // The pet's charm was added after the window opened, so a second reply is needed to run the
    // masking again over both bags.
    Forward(Stone(), Reply(103));
    EXPECT_EQ(MarkOf(BagList, 0), 1);
    EXPECT_EQ(MarkOf(BagList, 4), 1);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    EXPECT_EQ(MarkOf(petBag, 2), 1);
    // The charm sits in bag slot 0, a real slot: the window says it keeps one.
    EXPECT_EQ(Keeps(S::kInterAttributeJesukbu), 1);
    // Command 98 is OK and 97 is cancel. The 80 packet holds the charm owner's id at offset 0, the
    // sub-code at 6, the charm's slot at 10 and its item number at 14.
    Stone().OnMessage(1012, 98, 0);
    const auto ok = Sent(80).back();
    EXPECT_EQ(ok.size(), 110u);
    EXPECT_EQ(W16(ok, 0), ownId);
    EXPECT_EQ(W16(ok, 6), 70);
    EXPECT_EQ(W32(ok, 10), 0u);
    EXPECT_EQ(W64(ok, 14), kStoneCharm);
    // Cancel: 79, the masks off, the modal flag off, 1396.
    Stone().OnMessage(8, 0, 0);
    // Pinned at 1 here so that the zero after the cancel shows the flag was really cleared.
    EXPECT_EQ(WindowBusyFlag, 1u);
    lines.clear();
    Stone().OnMessage(1012, 97, 0);
    EXPECT_FALSE(Stone().Shown());
    EXPECT_EQ(W16(Sent(80).back(), 6), 79);
    EXPECT_EQ(MarkOf(BagList, 0), 0);
    EXPECT_EQ(MarkOf(petBag, 2), 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_EQ(Keeps(S::kInterAttributeJesukbu), 0);
}

TEST_F(CharmTest, ACharmFromThePetsBagAsksWithThePetsIdAndItsItem) {
    Bag({{3, invtest::kSword, 1, 13}});
    PetItem(5, kOptionCharm);
    // The list decides the owner: a charm from the pet's bag makes both OK and cancel go out under
    // petOwnerId, where the bag charm above used ownId.
    Open(Option(), 5, GridList::kPetInventory, 102);
    ASSERT_TRUE(Option().Shown());
    EXPECT_EQ(Title(Option().frame), "<1726>");
    EXPECT_EQ(ItemUseLock, 1);
    Option().OnMessage(1012, 98, 0);
    const auto ok = Sent(80).back();
    EXPECT_EQ(W16(ok, 0), petOwnerId);
    EXPECT_EQ(W16(ok, 6), 50);
    EXPECT_EQ(W32(ok, 10), 5u);
    EXPECT_EQ(W64(ok, 14), kOptionCharm);
    // Toggling an open window takes the cancel path: it sends 59, this window's counterpart of the
    // stone charm's 79, and releases the item lock.
    Option().Toggle();
    EXPECT_EQ(W16(Sent(80).back(), 0), petOwnerId);
    EXPECT_EQ(W16(Sent(80).back(), 6), 59);
    EXPECT_EQ(ItemUseLock, 0);
}

TEST_F(CharmTest, AnswersOfTheTwinsAreTheirLinesAndEffects) {
    // result, sub offset (0 OK, 1 place), the chat unit, the system line, shown after, placed
    const struct {
        uint16_t result;
        // Added to the window's base code, so a place answer is 71 for the stone charm and 51 for
        // the option charm.
        int which;
        const char* unit;
        int sys;
        bool stoneOpen, optionOpen;
        // Set only for the successful placing. The other results that leave the sword in the grid
        // are listed in the check of kept below.
        bool placed;
    } cases[] = {
        {0, 0, "<253>", 0, false, false, false},   {1, 0, "<1422>", 0, false, false, false},
        {1, 1, "<255>", 0, true, true, true},      {2, 1, "<259>", 0, true, true, false},
        {3, 1, "", 1312, false, true, false},      {4, 1, "<260>", 0, true, true, false},
        {5, 1, "", 1245, true, true, false},       {6, 1, "<262>", 0, true, true, false},
        {7, 1, "<263>", 0, true, true, false},     {12, 1, "", 1248, true, true, false},
        {77, 1, "", 0, true, true, false},
    };
    for (const auto& c : cases)
        for (bool stone : {true, false}) {
            SCOPED_TRACE(std::to_string(c.result) + (stone ? " stone" : " option"));
            Bag({{1, kStoneCharm, 1, 11}, {2, kOptionCharm, 1, 12}, {6, invtest::kSword, 1, 13}});
            InterCharmWindow& w = stone ? static_cast<InterCharmWindow&>(Stone()) : Option();
            Open(w, stone ? 1 : 2, GridList::kBag, stone ? 103 : 102);
            ASSERT_TRUE(w.Shown());
            const uint16_t base = stone ? 70 : 50;
            // The sword placed first, for the answers that return it.
            Forward(w, Answer(base + 1, 1, 6, invtest::kSword));
            ASSERT_NE(w.Grid()->At(0), nullptr);
            EXPECT_EQ(MarkOf(BagList, 6), 1);
            // The placing answer just sent has already written "<255>". Left in, it would be read
            // as the line of rows that expect none, such as results 3 and 5.
            units.clear();
            lines.clear();
            Forward(w, Answer(static_cast<uint16_t>(base + c.which), c.result, 6, invtest::kSword));
            std::string unit = units.empty() ? "" : units.back();
            if (stone && c.result == 1 && c.which == 0)
                EXPECT_EQ(unit, "<1422>");
            else if (!stone && c.result == 1 && c.which == 0)
                EXPECT_EQ(unit, "");  // the option charm closes without a line
            else
                EXPECT_EQ(unit, c.unit);
            EXPECT_EQ(LineTexts(), c.sys ? std::vector<int>{c.sys} : std::vector<int>{});
            // Result 3 is the one row where the twins part: the stone charm closes, the option
            // charm stays open.
            EXPECT_EQ(w.Shown(), stone ? c.stoneOpen : c.optionOpen);
            const bool kept = w.Grid()->At(0) != nullptr;
            EXPECT_EQ(kept, c.placed || c.result == 5 || c.result == 6 || c.result == 7 ||
                                c.result == 12 || c.result == 77);
            // The sword's mask follows the grid: it stays on while the sword is placed and comes
            // off when the answer returns it.
            EXPECT_EQ(MarkOf(BagList, 6), kept ? 1 : 0);
            // Some results have already closed the window, so only an open one is toggled. Either
            // way the grid must end empty and the modal flag at zero, ready for the next round.
            if (w.Shown())
                w.Toggle();
            EXPECT_EQ(w.Grid()->At(0), nullptr);
            EXPECT_EQ(WindowBusyFlag, 0u);
        }
}

TEST_F(CharmTest, ResultThreeLeavesTheOptionCharmOpenWithItsListUnmasked) {
    Bag({{2, kOptionCharm, 1, 12}, {3, 1008000132, 1, 14}, {6, invtest::kSword, 1, 13}});
    Open(Option(), 2, GridList::kBag, 102);
    MarkOf(BagList, 3);
    // Marked by hand after opening, so that the zero at the end can only come from the result 3
    // answer.
    At(BagList, 3)->inUseMark = 1;
    Forward(Option(), Answer(51, 1, 6, invtest::kSword));
    Forward(Option(), Answer(51, 3, 6, invtest::kSword));
    EXPECT_TRUE(Option().Shown());
    EXPECT_EQ(Option().Grid()->At(0), nullptr);
    // The charm's own mask is lifted too, although its window is still open.
    EXPECT_EQ(MarkOf(BagList, 2), 0);
    EXPECT_EQ(MarkOf(BagList, 3), 0);  // 1008000132 is in the result-3 list only
}

TEST_F(CharmTest, AShortOrForeignAnswerChangesNothing) {
    Bag({{2, kOptionCharm, 1, 12}, {6, invtest::kSword, 1, 13}});
    Open(Option(), 2, GridList::kBag, 102);
    Forward(Option(), Answer(51, 1, 6, invtest::kSword, 0, 0, 60));  // no item in it
    EXPECT_EQ(Option().Grid()->At(0), nullptr);
    Forward(Option(), Answer(51, 1, 6, invtest::kSword, 0, 0, 9));  // no result in it
    // 71 is the stone charm's place answer (70 + 1). The option charm reacts to 51, so the sword
    // must not land in its grid.
    Forward(Option(), Answer(71, 1, 6, invtest::kSword));            // the twin's
    EXPECT_EQ(Option().Grid()->At(0), nullptr);
    EXPECT_TRUE(Option().Shown());
}

TEST_F(CharmTest, TheGainedOptionLineNamesItsOption) {
    // Each text is its own number in brackets, so the expected lines show which text was picked.
    for (int n : {301 + 3, 301 + 7, 309, 326, 327})
        SetText(n, ("<" + std::to_string(n) + ">").c_str());
    SetText(1705, "A %s %d %s");
    SetText(1316, "B %s %d %s");
    SkillRecord& skill = GameData().skills.at(0);
    // The record at index 0 is given skill number 12, so finding it for code 1203 shows the lookup
    // goes by number and not by index.
    skill.SetU32(0, 12);
    skill.SetText(4, 32, "Palm");
    const struct {
        // The ten-millions digit picks the option and the rest is its value: 70000015 gives text
        // 301 + 7 = 308 and 15, and a minus sign swaps 327 for 326. Under 8 the rest splits by
        // hundreds into skill and amount, so 1203 is skill 12 with 3, while 5 has no skill part
        // and falls back to text 309.
        int32_t code;
        const char* line;
    } cases[] = {
        {70000015, "A <308> 15 <327>"},  {-70000015, "A <308> 15 <326>"},
        {30000020, "B <304> 20 <327>"},  {80000000 + 1203, "B Palm 3 <327>"},
        {80000000 + 5003, "B 50 3 <327>"},  // a skill without a record is named by its number
        {80000005, "B <309> 5 <327>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        lines.clear();
        // The callback prints only while a use is pending and clears the flag itself, so each
        // round has to set it again.
        Option().usePending = 1;
        InventoryWindowLinks().charmUsedUp(c.code);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].scratch, c.line);
        EXPECT_EQ(Option().usePending, 0);
        InventoryWindowLinks().charmUsedUp(c.code);  // no longer pending: no line
        EXPECT_EQ(lines.size(), 1u);
    }
}

TEST_F(CharmTest, ThePetCharmBoxChecksThePetAndSendsTheUseToIt) {
    Bag({{2, kPetCharm, 1, 12}, {4, kOptionCharm, 1, 13}});
    auto& box = Window<InterJedanbu>(S::kInterJedanbu);
    // The third word is a recognisable value to find again in the packet. The seven words follow a
    // 6-byte head, which puts it at 6 + 2 * 4 = 14 and makes the whole 6 + 28 = 34 bytes.
    const uint32_t use[kJedanbuPayloadWords] = {1, 2, 0xAABBCCDD, 4, 5, 6, 7};
    box.Open(use);
    EXPECT_EQ(LineTexts(), std::vector<int>{2096});
    OwnPetOutFlag = 1;
    lines.clear();
    box.Open(use);
    // The checks run in order: no pet out gives 2096, then a pet that is out but has no name gives
    // 2093. Only a named pet lets the box open.
    EXPECT_EQ(LineTexts(), std::vector<int>{2093});
    EXPECT_FALSE(box.Shown());
    std::strcpy(OwnPetInfo().name, "Rex");
    box.Open(use);
    ASSERT_TRUE(box.Shown());
    EXPECT_EQ(MarkOf(BagList, 2), 1);
    EXPECT_EQ(MarkOf(BagList, 4), 1);
    // The pet sent away after opening: OK refuses and the box stays.
    OwnPetOutFlag = 0;
    lines.clear();
    box.OnMessage(1012, 108, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2096});
    EXPECT_TRUE(box.Shown());
    EXPECT_TRUE(Sent(58).empty());
    OwnPetOutFlag = 1;
    // The refused OK left the box and its stored use intact, so the same command succeeds once the
    // pet is out again.
    box.OnMessage(1012, 108, 0);
    ASSERT_EQ(Sent(58).size(), 1u);
    const auto p = Sent(58)[0];
    EXPECT_EQ(p.size(), 34u);
    EXPECT_EQ(W16(p, 0), petOwnerId);
    EXPECT_EQ(W16(p, 4), 28);
    EXPECT_EQ(W32(p, 14), 0xAABBCCDDu);
    EXPECT_FALSE(box.Shown());
    EXPECT_EQ(MarkOf(BagList, 2), 0);
    // Cancel says 1396; a warp closes the box.
    box.Open(use);
    lines.clear();
    box.OnMessage(1012, 107, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    box.Open(use);
    manager->CloseWindowsOnWarp();
    EXPECT_FALSE(box.Shown());
}

}  // namespace
}  // namespace enhancetest
