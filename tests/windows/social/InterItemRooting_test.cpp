/*
 * Sends loot offers with opcode 5701 to the loot window and checks which box opens and which 5700
 * answers go back. Offer builds the record, To delivers it, button presses go in through message
 * 1012, and Frame moves the clock for the timeout. Answers picks the replies out of the captured
 * packets, and State and Name read single fields from them. The names in the choice box come from
 * the party's member list, so tests that pick a name feed that list first.
 */
#include "windows/social/InterItemRooting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PartyFixture.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"

namespace {

using fakes::PacketWriter;

class LootWindow : public fakes::PartyFixture {
public:
    // An offer: every byte of the record holds its own offset's low bits, then the fields.
    PacketWriter Offer(int mode, int state, uint64_t item) {
        PacketWriter w(0, 5701, 6 + kLootRecordSize);
        // 7 * i + 1 keeps neighbouring bytes different, so a shifted byte in the answer shows. The
        // real fields are written over the pattern afterwards.
        for (int i = 0; i < kLootRecordSize; ++i)
            w.U8(6 + i, static_cast<uint8_t>(i * 7 + 1));
        w.U32(6, static_cast<uint32_t>(mode)).U32(10, static_cast<uint32_t>(state));
        w.S64(14, static_cast<int64_t>(item)).U32(22, 0).U32(26, 1);
        return w;
    }
    void Frame(uint32_t ms) {
        // The clock moves before the frame message, so the window judges the offer by the new
        // time.
        clock.Advance(ms);
        Loot().OnMessage(8, 0, 0);
    }
    std::vector<std::vector<uint8_t>> Answers() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (p.size() >= 4 && (p[2] | p[3] << 8) == 5700)
                out.push_back(p);
        return out;
    }
    static int32_t State(const std::vector<uint8_t>& p) {
        int32_t v;
        std::memcpy(&v, p.data() + 10, 4);
        return v;
    }
    // Reads up to the first zero byte, so the name must be terminated inside the packet.
    static std::string Name(const std::vector<uint8_t>& p) {
        return std::string(reinterpret_cast<const char*>(p.data() + 6 + kLootNameAt));
    }
};

TEST_F(LootWindow, TheModeChoosesTheBoxAndTheChoiceBoxNamesTheLastMemberList) {
    auto accept = Offer(1, 0, 0);
    To(&Loot(), accept);
    EXPECT_TRUE(Loot().AcceptShown());
    EXPECT_FALSE(Loot().ChoiceShown());
    Loot().OnMessage(1012, kLootAcceptOkId, 0);
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(State(Answers()[0]), 1);
    EXPECT_FALSE(Loot().AcceptShown());

    // Party kind 4: the member list writes the names the leader chooses from.
    auto kind = KindResult(1, 4);
    ToParty(kind);
    auto list = MemberList(1, {{ownId, "Own", 1, 1, 1}, {31, "Ann"}, {32, "Bob"}});
    ToParty(list);
    // Without Ann, Bob moves from entry 2 to entry 1, and entry 2 has to be emptied.
    auto shorter = MemberList(1, {{ownId, "Own", 1, 1, 1}, {32, "Bob"}});
    ToParty(shorter);
    EXPECT_STREQ(Loot().memberNames[0]->GetText(), "Own");
    EXPECT_STREQ(Loot().memberNames[1]->GetText(), "Bob");
    EXPECT_STREQ(Loot().memberNames[2]->GetText(), "") << "a member who left is cleared";

    sent.clear();
    auto choice = Offer(4, 0, 1001);
    To(&Loot(), choice);
    EXPECT_TRUE(Loot().ChoiceShown());
    // Button numbers from 0 pick a member, so 1 is Bob; nothing is sent until OK.
    Loot().OnMessage(1012, 1, 0);
    Loot().OnMessage(1012, kLootChoiceOkId, 0);
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(State(Answers()[0]), 1);
    EXPECT_EQ(Name(Answers()[0]), "Bob");
    // Item id 0 with mode 4 asks with the accept box.
    auto none = Offer(4, 0, 0);
    To(&Loot(), none);
    EXPECT_TRUE(Loot().AcceptShown());
}

TEST_F(LootWindow, AnOfferNotAnsweredInThirtySecondsIsDeclinedOnce) {
    auto offer = Offer(1, 0, 0);
    To(&Loot(), offer);
    // 29999 ms is just inside the limit. The next millisecond reaches 30000, where state 2, a
    // refusal, is sent.
    Frame(29999);
    EXPECT_TRUE(Answers().empty());
    Frame(1);
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(State(Answers()[0]), 2);
    EXPECT_FALSE(Loot().AcceptShown());
    Frame(31000);
    EXPECT_EQ(Answers().size(), 1u);
    // The server's state 3 closes the box without an answer.
    To(&Loot(), offer);
    auto over = Offer(1, 3, 0);
    To(&Loot(), over);
    EXPECT_FALSE(Loot().AcceptShown());
    // Well past the limit, so a timer left running by the closed box would add a second answer.
    Frame(40000);
    EXPECT_EQ(Answers().size(), 1u);
}

TEST_F(LootWindow, TheAnswerKeepsTheOffersBytesButTheStateAndTheName) {
    auto offer = Offer(1, 0, 0);
    To(&Loot(), offer);
    Loot().OnMessage(1012, kLootAcceptCancelId, 0);
    const auto answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    const std::vector<uint8_t>& a = answers[0];
    ASSERT_EQ(a.size(), size_t(kLootAnswerSent));
    // The length field at 4 counts the record without the 6-byte header.
    EXPECT_EQ(a[4] | a[5] << 8, kLootRecordSize);
    for (int i = 0; i < kLootNameAt; ++i) {
        // Bytes 4 to 7 of the record are the state, which the answer changes from 0 to 2.
        if (i < 4 || i >= 8) {
            EXPECT_EQ(a[6 + i], offer.Bytes()[6 + i]) << i;
        }
    }
    EXPECT_EQ(State(a), 2);
    // The offer filled this stretch with the pattern, so the zeros come from the window.
    for (int i = kLootNameAt; i < kLootRecordSize; ++i)
        EXPECT_EQ(a[6 + i], 0) << i;
}

TEST_F(LootWindow, ASecondOfferStartsWithoutTheFirstOffersChoice) {
    auto kind = KindResult(1, 4);
    ToParty(kind);
    auto list = MemberList(1, {{31, "Ann"}});
    ToParty(list);
    auto first = Offer(4, 0, 1001);
    To(&Loot(), first);
    // Picks Ann, the single entry, without confirming, which leaves a choice that the next offer
    // must forget.
    Loot().OnMessage(1012, 0, 0);
    EXPECT_STREQ(Loot().chosenName, "Ann");
    auto second = Offer(4, 0, 1002);
    To(&Loot(), second);
    EXPECT_TRUE(Loot().ChoiceShown());
    EXPECT_STREQ(Loot().chosenName, "") << "the choice of the first offer is not carried over";
    sent.clear();
    // OK with nobody picked sends nothing and keeps asking.
    Loot().OnMessage(1012, kLootChoiceOkId, 0);
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(Loot().ChoiceShown());
    Loot().OnMessage(1012, 0, 0);
    Loot().OnMessage(1012, kLootChoiceOkId, 0);
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_EQ(Name(Answers()[0]), "Ann");
    uint64_t item = 0;
    // The item id is 8 bytes at 14, copied out because a byte buffer promises no alignment.
    std::memcpy(&item, Answers()[0].data() + 14, 8);
    EXPECT_EQ(item, 1002u) << "the answer is for the item shown last";
}

TEST_F(LootWindow, AShortOfferAndOtherExtrasChangeNothing) {
    // One byte below the record size is enough to have the offer ignored.
    PacketWriter shortOffer(0, 5701, 6 + kLootRecordSize - 1);
    To(&Loot(), shortOffer);
    EXPECT_FALSE(Loot().AcceptShown());
    auto offer = Offer(1, 0, 0);
    // A complete offer this time, but with 0 as the extra argument.
    To(&Loot(), offer, 0);
    EXPECT_FALSE(Loot().AcceptShown());
}

}  // namespace
