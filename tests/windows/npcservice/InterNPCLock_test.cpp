/*
 * Tests the item lock window at the smith, from the list of item copies to the 222 request and the
 * 223 answer. OpenWithItems opens the talk, grants the window and fills its list; a test then
 * sends window messages or hands a built answer straight to the window. The outcome is read from
 * the packets in sent, the texts in lines, the bag items and the number of closes. Since the setup
 * clears sent and lines at its end, a test sees just its own traffic.
 */
#include "windows/npcservice/InterNPCLock.h"

#include <gtest/gtest.h>

#include "CareFixture.h"
#include "windows/manager/CharacterInfo.h"

namespace {

using namespace caretest;

// A lock answer (223 kind 3): the code, then the count and the entries {id, serial}.
PacketWriter LockAnswer(uint32_t code, std::vector<std::pair<uint64_t, uint64_t>> entries,
                        int declared = -1, int total = -1) {
    const int n = static_cast<int>(entries.size());
    // Six header bytes, seven for kind, code and count, then 16 an entry, so three entries make 61
    // bytes. The arguments declared and total override the count and the size separately, which
    // lets a test build an answer that contradicts its own entries.
    PacketWriter w(7, item_lock::kResultOpcode, total < 0 ? 6 + 7 + 16 * n : total);
    w.U8(6, 3).U32(7, code).U16(11, static_cast<uint16_t>(declared < 0 ? n : declared));
    for (int i = 0; i < n; ++i)
        w.S64(13 + 16 * i, static_cast<int64_t>(entries[static_cast<size_t>(i)].first))
            .S64(21 + 16 * i, static_cast<int64_t>(entries[static_cast<size_t>(i)].second));
    return w;
}

class LockTest : public CareTest {
public:
    // The lock window open at the smith with n copies in its list (bag slots 10..).
    void OpenWithItems(int n) {
        OpenTalk(kSmith);
        Grant(18);
        ASSERT_TRUE(Lock().Shown());
        for (int i = 0; i < n; ++i) {
            ItemClass* item = Put(10 + i, kWornBlade, 100 + static_cast<uint64_t>(i));
            // The mark shows that a bag item is in the window's list. Whatever empties the list
            // has to clear it again.
            item->inUseMark = 1;
            ItemClass* copy = ItemClass::ItemClassFromId(kWornBlade, item->serial, 1, 0);
            // The copy carries its bag slot here, and the request sends it as the last two bytes
            // of the entry.
            copy->linkValue = static_cast<uint64_t>(10 + i);
            Lock().list->InsertSlot(copy, i);
        }
        sent.clear();
        lines.clear();
    }
    void Answer(PacketWriter w) { Deliver(Lock(), w, 1); }
};

TEST_F(LockTest, FiveItemsAreLockedWithExactlyTheirFeeAndNotWithOneLess) {
    OpenWithItems(5);
    // Five items cost 5,000,000, so this is one short. The refusal leaves the list filled, which
    // is why the same list can be confirmed again below.
    OwnCharacterInfo().money = 4999999;
    Lock().OnMessage(1012, 0, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{260}));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Lock().Shown());
    EXPECT_NE(Lock().list->At(4), nullptr);

    OwnCharacterInfo().money = 5000000;
    Lock().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // The packet has 9 bytes before the entries and 18 for each: id 8, serial 8, bag slot 2. Five
    // items make 99 bytes, and the size word at 4 leaves out the six header bytes, giving 93.
    ASSERT_EQ(p.size(), 9u + 18 * 5);
    EXPECT_EQ(Half(p, 2), 222);
    EXPECT_EQ(Half(p, 4), 3 + 18 * 5);
    EXPECT_EQ(p[6], 3);
    EXPECT_EQ(Half(p, 7), 5);
    for (int i = 0; i < 5; ++i) {
        const int at = 9 + 18 * i;
        EXPECT_EQ(Word(p, at) | uint64_t{Word(p, at + 4)} << 32, kWornBlade);
        EXPECT_EQ(Word(p, at + 8), 100u + static_cast<uint32_t>(i));
        EXPECT_EQ(Half(p, at + 16), 10 + i);
    }
    // The window closes, drops its copies and clears the marks as soon as the request is out,
    // without waiting for the answer.
    EXPECT_FALSE(Lock().Shown());
    EXPECT_EQ(Lock().list->At(0), nullptr);
    EXPECT_EQ(BagAt(10)->inUseMark, 0);
    EXPECT_EQ(InteractionLock, 0);
}

// The answer finds the items by serial, keeps the id without its locked-form digit (64-bit ids
// too), shows the money line and ends the talk.
TEST_F(LockTest, ASuccessfulAnswerLocksTheItemsBySerial) {
    // The list can stay empty here because the answer is matched against the bag, not against the
    // window.
    OpenWithItems(0);
    Put(20, 1008000916, 501);
    Put(21, 3000000000, 502);
    Put(22, 1000030123, 503);
    // The digit's place depends on the id: 1008020916 becomes 1008000916, while 3020000000 becomes
    // 3000000000. 1000030123 has a 3 there and stays as it is.
    Answer(LockAnswer(item_lock::kSuccess,
                      {{1008020916, 501}, {3020000000, 502}, {1000030123, 503}}));
    EXPECT_EQ(BagAt(20)->itemId, 1008000916u);
    EXPECT_EQ(BagAt(21)->itemId, 3000000000u);
    EXPECT_EQ(BagAt(22)->itemId, 1000030123u);
    for (int s : {20, 21, 22})
        EXPECT_EQ(BagAt(s)->variantB, 1);
    // The second line holds the total fee, three items at 1,000,000 each.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, 1889);
    EXPECT_EQ(lines[1].scratch, "3000000 gold");
    EXPECT_EQ(Closes(), 1);
}

TEST_F(LockTest, ARefusalShowsItsTextEndsTheTalkAndChangesNoItem) {
    struct Case {
        uint32_t code;
        std::vector<int> texts;
    };
    // 1110100 gives two lines in this order. 1234 has no text of its own and falls back to 1891.
    const Case cases[] = {
        {1110010, {4427}}, {1110011, {1888}}, {1110012, {260}}, {1110100, {1940, 1941}},
        {1234, {1891}},
    };
    for (const Case& c : cases) {
        OpenWithItems(0);
        Put(20, 1008000916, 501);
        Answer(LockAnswer(c.code, {{1008020916, 501}}));
        EXPECT_EQ(LineTexts(), c.texts) << c.code;
        EXPECT_EQ(BagAt(20)->itemId, 1008000916u);
        EXPECT_EQ(BagAt(20)->variantB, 0);
        EXPECT_EQ(Closes(), 1);
        PacketWriter closed = Reply(2, 2, kSmith);  // the talk's end closes the window
        Dispatch(closed);
        EXPECT_FALSE(Lock().Shown());
    }
}

// The answer names at most the five items sent, each entry whole; a shorter answer or one
// naming more changes nothing.
TEST_F(LockTest, AnAnswerWithMoreEntriesThanSentOrCutShortChangesNothing) {
    OpenWithItems(0);
    Put(20, 1008000916, 501);
    // First a count of six with one entry present, then an entry one byte short (28 bytes instead
    // of 29), then a packet that ends inside the code. In all three the talk must stay open too.
    Answer(LockAnswer(item_lock::kSuccess, {{1008020916, 501}}, 6));
    Answer(LockAnswer(item_lock::kSuccess, {{1008020916, 501}}, 1, 6 + 7 + 15));
    Answer(LockAnswer(item_lock::kSuccess, {}, 0, 6 + 4));
    EXPECT_EQ(BagAt(20)->variantB, 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(Closes(), 0);
}

TEST_F(LockTest, CancelEmptiesTheListAndCloseEndsTheTalk) {
    OpenWithItems(2);
    // Button 1 only takes the items back out. Button 2 is the one that ends the talk.
    Lock().OnMessage(1012, 1, 0);
    EXPECT_EQ(Lock().list->At(0), nullptr);
    EXPECT_EQ(BagAt(10)->inUseMark, 0);
    EXPECT_TRUE(Lock().Shown());
    EXPECT_TRUE(sent.empty());
    Lock().OnMessage(1012, 2, 0);
    EXPECT_EQ(Closes(), 1);
    EXPECT_FALSE(Lock().Shown());
}

}  // namespace
