/*
 * Puts premium items in bag slots, uses them through the choice window and the item-use window,
 * and checks what then shows, what is sent and which system lines appear. Clicks and updates go in
 * as window messages, while answers to a use are built as byte blocks and handed over with ToWin.
 * Both windows work on the same inUseMark of the bag items: opening the choice window sets it, and
 * cancelling, sending or a matching answer gives it back. The sent and lines lists grow during a
 * test, so a test that checks several steps has to clear them or count on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ui/ButtonClass.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/trade/premium/PremiumUseFixture.h"

namespace {

using premium_test::PremiumUseFixture;
using S = InterfaceWindowSlot;
namespace SB = PremiumSelectButton;
namespace WB = PremiumWinButton;

// Used with two groups in the choice tests; 1008000027 is the box used with one.
constexpr uint64_t kChoiceBox = 1008000124;

// ---- the choice window ---------------------------------------------------------------------

class PremiumSelectTest : public PremiumUseFixture {
public:
    // Goes through the message handler, so the mapping from button id to group or row is tested
    // too: kRow0 + 1 picks the second row.
    void Click(int id) { Select().OnMessage(UiMessageKind::kClick, id, 0); }
    void Update() { Select().OnMessage(UiMessageKind::kUpdate, 0, 0); }
};

TEST_F(PremiumSelectTest, TheUseOpensTwoEmptyGroupsAndDimsOnlyThePremiumItems) {
    ItemClass* box = Put(4, kChoiceBox);
    ItemClass* other = Put(5, 1008000319);  // one of the twenty
    ItemClass* plain = Put(6, 1008000050);  // a premium item, but not one of them
    // The last argument is the group count for this window; for the item-use window the same place
    // carries the kind.
    EXPECT_EQ(Use(S::kInterPremiumSelect, 4, kChoiceBox, 2), 1);
    InterPremiumSelect& w = Select();
    EXPECT_TRUE(w.Shown());
    EXPECT_EQ(w.groupCount, 2);
    EXPECT_EQ(w.sourceSlot, 4);
    EXPECT_EQ(w.sourceItemId, kChoiceBox);
    EXPECT_EQ(box->inUseMark, 1);
    EXPECT_EQ(other->inUseMark, 1);
    EXPECT_EQ(plain->inUseMark, 0);
    for (int g = 0; g < kPremiumGroups; ++g) {
        EXPECT_TRUE(w.groupBox[g]->visible);
        EXPECT_FALSE(w.chosenBack[g]->visible);
    }
    EXPECT_FALSE(w.rows[0]->visible);
    EXPECT_STREQ(w.names[1][2], "<2183>");
    // Cancel gives the look back and sends nothing.
    Click(SB::kCancel);
    EXPECT_FALSE(w.Shown());
    EXPECT_EQ(box->inUseMark, 0);
    EXPECT_EQ(other->inUseMark, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PremiumSelectTest, MarkingDoesNothingWhileTheSourceSlotIsEmpty) {
    // The test above sees this item marked while the box lies in its slot, so a mark of 0 here
    // comes from the empty source slot and not from the item id.
    ItemClass* other = Put(5, 1008000319);
    Select().Show(true, 2);
    Select().SetSourceItem(3, kChoiceBox);  // slot 3 holds nothing
    Select().MarkSelectableItems(1);
    EXPECT_EQ(other->inUseMark, 0);
}

TEST_F(PremiumSelectTest, BothGroupsChosenAndOkSendTheUseWithThePicks) {
    Put(0, kChoiceBox);
    Use(S::kInterPremiumSelect, 0, kChoiceBox, 2);
    InterPremiumSelect& w = Select();
    // OK with nothing chosen, then with only the first group, is message 1806 alone.
    Click(SB::kOk);
    Click(SB::kGroup0);
    EXPECT_TRUE(w.listOpen);
    EXPECT_TRUE(w.rows[2]->visible);
    EXPECT_FALSE(w.ok->IsDisabled());  // the first group keeps OK and cancel
    // A pick closes the list, stores the item id and shows the icon of that row only, which is why
    // icon 1 is visible and icon 0 is not.
    Click(SB::kRow0 + 1);
    EXPECT_FALSE(w.listOpen);
    EXPECT_EQ(w.chosenItem[0], 1008000112u);
    EXPECT_TRUE(w.chosenBack[0]->visible);
    EXPECT_TRUE(w.chosenIcon[0][1]->visible);
    EXPECT_FALSE(w.chosenIcon[0][0]->visible);
    Click(SB::kOk);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1806, 1806}));
    EXPECT_TRUE(sent.empty());

    // The second group's list holds OK and cancel until 50 ms after it closes.
    Click(SB::kGroup0 + 1);
    EXPECT_TRUE(w.ok->IsDisabled());
    EXPECT_TRUE(w.cancel->IsDisabled());
    // The same rows serve both groups and move under the box that was clicked, here to y 144.
    EXPECT_EQ(w.rows[0]->y, 120 + 24);  // below the second box
    Click(SB::kRow0 + 2);
    EXPECT_EQ(w.chosenItem[1], 1008000116u);
    // The limit is strict: after exactly kPremiumListSettleMs the buttons are still held, and one
    // millisecond more frees them. An update follows each step of the clock so that the window can
    // look at the time again.
    clock.Advance(kPremiumListSettleMs);
    Update();
    EXPECT_TRUE(w.ok->IsDisabled());
    clock.Advance(1);
    Update();
    EXPECT_FALSE(w.ok->IsDisabled());
    EXPECT_FALSE(w.cancel->IsDisabled());

    // A chosen group opened again shows empty but keeps its pick until a new one.
    Click(SB::kGroup0);
    EXPECT_FALSE(w.chosenBack[0]->visible);
    EXPECT_EQ(w.chosenItem[0], 1008000112u);
    Click(SB::kGroup0);  // its own box only closes the list
    EXPECT_FALSE(w.listOpen);
    EXPECT_EQ(w.chosenItem[0], 1008000112u);

    // Drops the two earlier 1806 lines, so that an empty list afterwards means this OK was
    // accepted.
    lines.clear();
    Click(SB::kOk);
    EXPECT_TRUE(lines.empty());
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // The field at 4 counts only what follows the first six bytes: 42 - 6 = 36.
    ASSERT_EQ(p.size(), 42u);
    EXPECT_EQ(Le(p, 0, 2), 0u);
    EXPECT_EQ(Le(p, 2, 2), 4115u);
    EXPECT_EQ(Le(p, 4, 2), 36u);
    EXPECT_EQ(Le(p, 6, 2), 3u);             // both lists
    EXPECT_EQ(Le(p, 8, 8), kChoiceBox);
    EXPECT_EQ(Le(p, 16, 2), 0u);            // bag slot 0
    EXPECT_EQ(Le(p, 18, 2), 1u);
    EXPECT_EQ(Le(p, 20, 2), 1u);
    EXPECT_EQ(Le(p, 22, 2), 2u);
    // The picks go out in group order, the first group at 24 and the second at 32, whatever order
    // they were chosen in. The first is still the old pick, since reopening its list did not
    // replace it.
    EXPECT_EQ(Le(p, 24, 8), 1008000112u);
    EXPECT_EQ(Le(p, 32, 8), 1008000116u);
    EXPECT_EQ(Le(p, 40, 2), 0u);
    EXPECT_FALSE(w.Shown());

    // Opened again, both groups are empty and OK refuses.
    Use(S::kInterPremiumSelect, 0, kChoiceBox, 2);
    // Opening must reset the picks, or the ones sent before would let OK through at once.
    EXPECT_EQ(w.chosenItem[0], 0u);
    Click(SB::kOk);
    EXPECT_EQ(LineTexts(), std::vector<int>{1806});
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PremiumSelectTest, OneGroupNeedsOnlyItsPickAndIgnoresTheSecondBox) {
    Put(2, 1008000027);
    Use(S::kInterPremiumSelect, 2, 1008000027, 1);
    InterPremiumSelect& w = Select();
    EXPECT_FALSE(w.groupBox[1]->visible);
    // The second box is hidden with one group, but a click message with its id can still arrive
    // and must not open a list.
    Click(SB::kGroup0 + 1);
    EXPECT_FALSE(w.listOpen);
    Click(SB::kGroup0);
    Click(SB::kRow0);
    Click(SB::kOk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 24, 8), 1008000111u);
    // The block keeps its place for a second pick and holds 0 there.
    EXPECT_EQ(Le(sent[0], 32, 8), 0u);
}

// ---- the item-use window -------------------------------------------------------------------

class PremiumWinTest : public PremiumUseFixture {
public:
    void Click(int id) { Win().OnMessage(UiMessageKind::kClick, id, 0); }
    std::string Body() const { return manager->WindowAs<InterPremiumWin>(S::kInterPremiumWin)->useBody->GetText(); }
    std::string Result() const {
        return manager->WindowAs<InterPremiumWin>(S::kInterPremiumWin)->resultBody->GetText();
    }
};

// One use and the text it should put in the use frame. The text depends on item and kind together:
// 1008000094 has one with kind 2 and none with kind 1, and 1008000028 is the other way round.
struct KindCase {
    uint64_t item;
    int kind;
    const char* body;  // nullptr: the body it had before
};

const KindCase kKinds[] = {
    {1008000028, 1, "\n<1798> \n <1799> \n <1800>\n"},
    {1008000051, 1, "\n<1801> \n <1799> \n <1800>"},
    {1008000027, 2, "\n<1597>\n<1803> \n <1804> \n <1805> \n <1806> \n <1807>"},
    {1008000050, 1, "\n<1802>\n<1803> \n <1804> \n <1805> \n <1806> \n <1807>"},
    {1008000094, 2, "<2011>\n"},
    {1008000094, 1, nullptr},
    {1008000028, 2, nullptr},
    {1008000140, 35, " <2247>\n <1806>\n"},
    {1008000140, 36, "<2462>"},
    {1008000311, 37, "<2252>"},
    {1008000312, 38, "<2254>"},
};

TEST_F(PremiumWinTest, EachKindShowsItsExplanation) {
    for (const KindCase& k : kKinds) {
        Put(3, k.item);
        // A marker text makes an untouched body visible: the pairs with nullptr must still read
        // "before" afterwards.
        Win().useBody->SetText("before", false);
        // Hides the frame left by the previous pair, so that UseShown can only be true through the
        // Use that follows.
        Win().ShowForKind(false, 1);
        EXPECT_EQ(Use(S::kInterPremiumWin, 3, k.item, k.kind), 1);
        EXPECT_TRUE(Win().UseShown()) << k.item << " kind " << k.kind;
        EXPECT_EQ(Body(), k.body ? k.body : "before") << k.item << " kind " << k.kind;
        // These kinds wait for the OK button, so opening the frame alone sends nothing.
        EXPECT_TRUE(sent.empty());
    }
    // With false, kind 2 hides the use frame and kind 0 the result box.
    Win().ShowForKind(false, 2);
    EXPECT_FALSE(Win().UseShown());
}

TEST_F(PremiumWinTest, TheSendAtOnceKindsSendTheUseWithoutAFrame) {
    for (int kind : {3, 11, 12, 13, 30, 31, 32, 48}) {
        // Each kind has to add its own block; without the clear the size check would fail from the
        // second kind on.
        sent.clear();
        Put(0, 1008000058);
        Use(S::kInterPremiumWin, 0, 1008000058, kind);
        EXPECT_FALSE(Win().UseShown()) << kind;
        ASSERT_EQ(sent.size(), 1u) << kind;
        const std::vector<uint8_t>& p = sent[0];
        // Shorter than the choice window's block because there are no picks: 26 - 6 = 20, the
        // value at 4. The number 4115 at 2 and the fields up to the bag slot lie in the same
        // places.
        ASSERT_EQ(p.size(), 26u);
        EXPECT_EQ(Le(p, 2, 2), 4115u);
        EXPECT_EQ(Le(p, 4, 2), 20u);
        EXPECT_EQ(Le(p, 6, 2), 3u);
        EXPECT_EQ(Le(p, 8, 8), 1008000058u);
        EXPECT_EQ(Le(p, 16, 2), 0u);  // bag slot 0 is a use like any other
        EXPECT_EQ(Le(p, 18, 2), 1u);
        EXPECT_EQ(Le(p, 20, 2), 0u);
        EXPECT_EQ(Le(p, 22, 2), 0u);
        EXPECT_EQ(Le(p, 24, 2), 0u);
    }
    sent.clear();
    Use(S::kInterPremiumWin, 0, 1008000058, 7);  // a kind of nothing
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(Win().UseShown());
}

TEST_F(PremiumWinTest, OkSendsOnceAndGivesTheLookBackAndCancelOnlyGivesItBack) {
    ItemClass* used = Put(9, 1008000140);
    ItemClass* other = Put(10, 1008000063);
    ItemClass* plain = Put(11, 1008000032);  // dimmed by the choice window, not one of the 26
    // The marks are set by hand, so the checks below show which items this window restores,
    // whichever window dimmed them.
    used->inUseMark = other->inUseMark = plain->inUseMark = 1;
    Use(S::kInterPremiumWin, 9, 1008000140, 35);
    Click(WB::kUse);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 16, 2), 9u);
    EXPECT_FALSE(Win().UseShown());
    EXPECT_EQ(used->inUseMark, 0);
    EXPECT_EQ(other->inUseMark, 0);
    // Giving the look back goes by this window's own item ids, so an item outside them stays
    // dimmed even though the use is over.
    EXPECT_EQ(plain->inUseMark, 1);
    EXPECT_FALSE(Win().Pending());
    // Nothing is pending now: the use frame's OK sends nothing more.
    Win().ShowForKind(true, 36);
    // The frame is visible again without a new Use, which separates being shown from being
    // pending: OK needs a pending use to send.
    Click(WB::kUse);
    EXPECT_EQ(sent.size(), 1u);

    Use(S::kInterPremiumWin, 9, 1008000140, 36);
    // The OK above already cleared the mark, so it is set again for the cancel to have something
    // to undo.
    used->inUseMark = 1;
    Click(WB::kCancel);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(used->inUseMark, 0);
    EXPECT_FALSE(Win().UseShown());
}

// One answer with result 1. A nullptr body means the result box must stay hidden and its text
// untouched.
struct ResultCase {
    uint64_t item;
    const char* body;
};

// The ids on either side of the range's end are both here: 1008000320 has a body and 1008000321 is
// already outside. 1008000124 has a body without the name line.
const ResultCase kResults[] = {
    {1008000027, "\n <1597> \n name Ruby \n <1810>"},
    {1008000062, "\n <1798> \n name Ruby \n <1810>"},
    {1008000063, "\n <1808> \n name Ruby \n <1810>"},
    {1008000050, "\n <1802> \n name Ruby \n <1810>"},
    {1008000051, "\n <1801> \n name Ruby \n <1810>"},
    {1008000052, "\n <1811> \n name Ruby \n <1810>"},
    {1008000319, "\n <2253> \n name Ruby \n <1810>"},
    {1008000320, "\n <2255> \n name Ruby \n <1810>"},
    {1008000124, "\n <1597> \n"},
    {1008000313, nullptr},  // in the range, without a body: nothing shown
    {1008000321, nullptr},  // outside the range
};

TEST_F(PremiumWinTest, ResultOneShowsTheItemsBodyInTheResultBox) {
    for (const ResultCase& r : kResults) {
        // Hides the box and empties its text, so that neither can be left over from the case
        // before.
        Win().ShowForKind(false, 0);
        Win().resultBody->SetText("", false);
        auto p = UseResult(static_cast<uint16_t>(ownId), r.item, 1);
        ToWin(p);
        EXPECT_EQ(Win().ResultShown(), r.body != nullptr) << r.item;
        EXPECT_EQ(Result(), r.body ? r.body : "") << r.item;
    }
    Click(WB::kResultOk);
    EXPECT_FALSE(Win().ResultShown());
    EXPECT_TRUE(lines.empty());
}

// Lists the lines expected for each result code, in order: 4 gives two lines, -1 and 2 share one,
// and codes with an empty list are passed over silently. None of them opens the result box.
TEST_F(PremiumWinTest, OtherResultsAreSystemLines) {
    const struct {
        int16_t result;
        std::vector<int> lines;
    } cases[] = {{-1, {867}}, {2, {867}}, {3, {782}}, {4, {2213, 2214}},
                 {5, {2212}}, {-2, {}},   {-3, {}},    {9, {}}};
    for (const auto& c : cases) {
        lines.clear();
        auto p = UseResult(static_cast<uint16_t>(ownId), 1008000124, c.result);
        ToWin(p);
        EXPECT_EQ(LineTexts(), c.lines) << c.result;
        EXPECT_FALSE(Win().ResultShown());
    }
}

TEST_F(PremiumWinTest, AnAnswerForAnotherCharacterOrAShortBlockChangesNothing) {
    ItemClass* used = Put(0, 1008000028);
    used->inUseMark = 1;
    Use(S::kInterPremiumWin, 0, 1008000028, 1);
    auto other = UseResult(static_cast<uint16_t>(ownId + 1), 1008000028, 1);
    ToWin(other);
    auto cut = UseResult(static_cast<uint16_t>(ownId), 1008000028, 1);
    cut.resize(cut.size() - 1);
    // Writes the shortened length back into the header, size minus the six header bytes, so the
    // block agrees with itself and is turned down for being too short and not for a wrong length
    // field.
    cut[4] = static_cast<uint8_t>(cut.size() - 6);
    ToWin(cut);
    // The manager's extra-0 copy is not this window's.
    auto own = UseResult(static_cast<uint16_t>(ownId), 1008000028, 1);
    ToWin(own, 0);
    // None of the three blocks may end the use. The pending state, the slot and the dimmed look
    // must all survive, or the real answer would find nothing to finish.
    EXPECT_TRUE(Win().Pending());
    EXPECT_EQ(Win().useSlot, 0);
    EXPECT_EQ(used->inUseMark, 1);
    EXPECT_FALSE(Win().ResultShown());
    // The same block as just before, now without the 0, is taken: it ends the use, restores the
    // item and opens the result box.
    ToWin(own);
    EXPECT_FALSE(Win().Pending());
    EXPECT_EQ(used->inUseMark, 0);
    EXPECT_TRUE(Win().ResultShown());
}

TEST_F(PremiumWinTest, AScreenSizeChangeCentresTheFramesAtY95) {
    shell.screenW = 1280;
    Win().OnMessage(1097, 0, 0);
    // Centred by each frame's own width, 256 and 300, which gives x 512 and 490 on a screen 1280
    // wide.
    EXPECT_EQ(Win().useFrame->x, (1280 - 256) / 2);
    EXPECT_EQ(Win().useFrame->y, 95);
    EXPECT_EQ(Win().resultBox->x, (1280 - 300) / 2);
    EXPECT_EQ(Win().resultBox->y, 95);
}

}  // namespace
