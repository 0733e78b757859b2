/*
 * Walks the outfit exchange through its pages and checks the refusals, the request it sends and
 * the ways out. Page 1 takes the outfit, page 2 confirms it, page 3 offers the options, page 4
 * confirms the choice, and page 5 follows the sending; page 0 means the exchange is over. A placed
 * outfit is marked in the bag, and that mark has to go when it is replaced or the exchange is
 * left. Every test first calls Open, which needs a talk that can be started.
 */
#include "windows/npcservice/InterNpc_OrgWear_Requital.h"

#include <gtest/gtest.h>

#include "CareFixture.h"
#include "ui/InterStatic.h"

namespace {

using namespace caretest;

class OutfitTest : public CareTest {
public:
    void Open() {
        OpenTalk(kSmith);
        Grant(94);
        // A failed assertion leaves only Open, not the test that called it, so later failures may
        // stem from here.
        ASSERT_EQ(Outfit().page, 1);
        sent.clear();
    }
    void Click(int id) { Outfit().OnMessage(1012, id, 0); }
    ItemClass* Held() { return AsItem(Outfit().outfit->At(0)); }
};

TEST_F(OutfitTest, ASecondOutfitReplacesTheFirstAndReleasesIt) {
    Open();
    ItemClass* first = Put(2, kCoat, 21);
    ItemClass* second = Put(3, kCoat, 31);
    second->partCode = 9;
    Outfit().PlaceOutfit(*first, 1, 2);
    EXPECT_EQ(first->inUseMark, 1);
    Outfit().PlaceOutfit(*second, 1, 3);
    EXPECT_EQ(first->inUseMark, 0);
    EXPECT_EQ(second->inUseMark, 1);
    ASSERT_NE(Held(), nullptr);
    // Both coats have the same id, so the serial shows which one is held.
    EXPECT_EQ(Held()->serial, 31u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(OutfitTest, TheOutfitRefusals) {
    Open();
    struct Case {
        const char* what;
        uint64_t id;
        int part, timeKind, source;
        bool locked;
        std::vector<int> texts;
    };
    // Each row differs in one point from a coat that would be accepted: part 9, no time kind,
    // source 1, not locked. Source 0, the equipment, is refused without a text.
    const Case cases[] = {
        {"a time item", kCoat, 9, 1, 1, false, {2509}},
        {"from the equipment", kCoat, 9, 0, 0, false, {}},
        {"not an outfit", kCoat, 3, 0, 1, false, {2594}},
        {"an id in the refused band", 950000, 9, 0, 1, false, {2509}},
        {"a locked form", kCoat, 9, 0, 1, true, {2509}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        ItemClass* item = Put(2, c.id, 21);
        item->partCode = c.part;
        item->timeKind = c.timeKind;
        item->variantB = c.locked ? 1 : 0;
        Outfit().PlaceOutfit(*item, c.source, 2);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Held(), nullptr);
        EXPECT_EQ(item->inUseMark, 0);
    }
}

// The wizard's road: go, OK, option 1 then 2, go, OK sends option 2 once.
TEST_F(OutfitTest, TheLastChosenOptionIsSent) {
    Open();
    Click(0);  // no outfit yet: nothing
    EXPECT_EQ(Outfit().page, 1);
    Outfit().PlaceOutfit(*Put(2, kCoat, 21), 1, 2);
    Click(0);
    EXPECT_EQ(Outfit().page, 2);
    EXPECT_STREQ(Outfit().boxText->GetText(), "<2597>");
    Click(20);
    EXPECT_EQ(Outfit().page, 3);
    Click(10);  // no option chosen: nothing
    EXPECT_EQ(Outfit().page, 3);
    Click(13);
    // Choosing 14 after 13 replaces the first choice, so the request carries option 2.
    Click(14);
    Click(10);
    EXPECT_EQ(Outfit().page, 4);
    EXPECT_STREQ(Outfit().boxText->GetText(), "take <2596>?");
    Click(20);
    EXPECT_EQ(Outfit().page, 5);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 22u);
    EXPECT_EQ(Half(p, 2), kOutfitExchangeOpcode);
    EXPECT_EQ(Half(p, 4), 16);
    EXPECT_EQ(Half(p, 6), 11);
    EXPECT_EQ(Word(p, 10), kCoat);
    EXPECT_EQ(Half(p, 18), 2);
    EXPECT_EQ(Half(p, 20), 2);
    // Button 20 also confirms pages 2 and 4, so the page decides what it does; on page 5 it must
    // not send again.
    Click(20);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(OutfitTest, CancelOrCloseOnAnyPageEndsTheTalk) {
    struct Case {
        std::vector<int> road;  // clicks that reach the page
        int button;
    };
    // The roads stop at pages 1, 2, 3 and 4 in turn, and each page is left by both of its buttons.
    // For example 0, 20, 13, 10 places the wizard on page 4.
    const Case cases[] = {
        {{}, 1}, {{}, 2}, {{0}, 21}, {{0}, 22}, {{0, 20}, 11}, {{0, 20}, 12},
        {{0, 20, 13, 10}, 21}, {{0, 20, 13, 10}, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Open();
        Outfit().PlaceOutfit(*Put(2, kCoat, 21), 1, 2);
        for (int id : c.road)
            Click(id);
        Click(c.button);
        EXPECT_EQ(Outfit().page, 0);
        EXPECT_EQ(Held(), nullptr);
        EXPECT_EQ(BagAt(2)->inUseMark, 0);
        EXPECT_EQ(Closes(), 1);
        // The click only asks for the end of the talk. Its answer has to arrive before the next
        // row can open a new one.
        PacketWriter closed = Reply(2, 2, kSmith);
        Dispatch(closed);
        EXPECT_FALSE(Outfit().Shown());
    }
}

// Every answer ends the talk, once: the window takes Receive's delivery, not a forwarded copy.
TEST_F(OutfitTest, EveryAnswerEndsTheTalkOnceAndOnlyAFullBagShowsAText) {
    for (uint16_t result : {1, 3, 7}) {
        SCOPED_TRACE(result);
        Open();
        lines.clear();
        PacketWriter w(7, kOutfitAnswerOpcode, 10);
        w.U16(8, result);
        // The forwarded copy comes first, so a window that acted on both would already fail at the
        // zero count.
        Deliver(Outfit(), w, 1);
        EXPECT_EQ(Closes(), 0);
        Deliver(Outfit(), w, 0);
        EXPECT_EQ(Closes(), 1);
        EXPECT_EQ(LineTexts(), result == 3 ? std::vector<int>{1325} : std::vector<int>{});
        PacketWriter closed = Reply(2, 2, kSmith);
        Dispatch(closed);
    }
}

}  // namespace
