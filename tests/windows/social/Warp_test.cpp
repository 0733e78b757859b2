/*
 * Checks the two warp dialogs from the use of the item to the server's answer. Opening a dialog
 * fills in its text, message 1012 confirms it and sends the request, and a result packet then
 * changes the bag, shows a line or is ignored. The fixture answers the dialogs' questions from
 * plain fields and records their orders, so a test sets a field, sends a message and compares the
 * records.
 */
#include "windows/social/InterWarp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/InterStatic.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/GuildRecord.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class WarpTest : public fakes::ManagerFixture {
public:
    // With kind 2 and a member's name set the party dialog opens; the other kinds are used for
    // their refusals.
    int target = 2;
    std::string member;       // the selected party member's name; empty: not a member
    int64_t itemLeft = 3;     // the count the bag item keeps; -1: the slot lost the item
    std::vector<int> removed;
    std::vector<std::pair<int, int64_t>> quick;

    WarpTest() {
        shell.AddImage(kWarpBoxImage, 300, 200);
        windows.Ops(S::kInterWarpToParty).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterWarpToParty(&m);
        };
        windows.Ops(S::kInterWarpToGuild).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterWarpToGuild(&m);
        };
        windows.Apply();
        WarpWindowLinks& w = WarpWindow();
        // The links read the fields on each call, so a test may change target, member or itemLeft
        // between two steps.
        w.targetKind = [this] { return target; };
        w.selectedPartyMember = [this](char* name) {
            // The name goes into the caller's buffer, while the return value alone says whether a
            // member is selected.
            std::strcpy(name, member.c_str());
            return !member.empty();
        };
        w.updateItem = [this](int, uint64_t, int32_t, int32_t) { return itemLeft; };
        w.removeItem = [this](int slot) { removed.push_back(slot); };
        w.refreshQuickSlots = [this](int slot, int64_t n) { quick.emplace_back(slot, n); };
        // Each text becomes its own number in brackets, so an expected string such as "Walker
        // <2201>" shows which text was used and where.
        for (int n : {287, 1396, 2190, 2201, 2204, 2205, 2206, 2207, 2245, 2270, 2271, 2272, 2273,
                      2298, 4036})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        Build();
    }
    ~WarpTest() override {
        // The windows go before the links, which hold a pointer to this fixture.
        manager.reset();
        WarpWindow() = WarpWindowLinks{};
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    InterWarpToParty& Party() { return *manager->WindowAs<InterWarpToParty>(S::kInterWarpToParty); }
    InterWarpToGuild& Guild() { return *manager->WindowAs<InterWarpToGuild>(S::kInterWarpToGuild); }
    // Sends a result of 30 bytes with the slot at 7 and the result at 18. Both are single bytes,
    // so a slot of 200 still fits. The scope announces the same 30 bytes.
    void Result(OBJECT& w, uint16_t opcode, int slot, int result, int extra = 1) {
        PacketWriter p(0, opcode, 6 + 24);
        p.U8(7, static_cast<uint8_t>(slot)).U8(18, static_cast<uint8_t>(result));
        const ReceivedPacketScope scope(30);
        w.OnMessage(1006, reinterpret_cast<intptr_t>(p.Bytes().data()), extra);
    }
};

TEST_F(WarpTest, ThePartyWarpNeedsAPartyMemberAsTarget) {
    // No member is selected yet, so even kind 2 is refused, with text 2204. The loop leaves target
    // at 2 for the steps after it.
    for (const auto& [kind, text] : std::vector<std::pair<int, int>>{{0, 2205}, {1, 2206}, {2, 2204}}) {
        target = kind;
        lines.clear();
        Party().CheckUseItem(1, 4, 1008000120, 0);
        EXPECT_EQ(LineTexts(), std::vector<int>{text});
        EXPECT_FALSE(Party().Shown());
    }
    // Now the member is there and the map alone decides: 2401 is refused with text 2245, and 101
    // opens the dialog.
    map = 2401;
    member = "Walker";
    lines.clear();
    Party().CheckUseItem(1, 4, 1008000120, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2245});
    map = 101;
    Party().CheckUseItem(1, 4, 1008000120, 0);
    ASSERT_TRUE(Party().Shown());
    EXPECT_STREQ(Party().text->GetText(), "Walker <2201>\n");
    Party().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    PacketWriter expect(0, GuildOpcode::kPartyWarp, 38);
    // The field at 4 must be 22, although 32 bytes follow the header in this packet of 38.
    expect.U16(4, 22).U32(6, 1).U32(10, 4).U32(14, 1008000120).Text(22, "Walker");
    EXPECT_EQ(sent[0], expect.Bytes());
    EXPECT_TRUE(Party().Shown()) << "the party dialog waits for the result";
    Result(Party(), GuildOpcode::kPartyWarpResult, 4, 1, 0);
    EXPECT_TRUE(Party().Shown()) << "only extra 1 carries server packets";
    // None of the item is left, so the success both removes slot 4 and refreshes the quick slots
    // with a count of 0.
    itemLeft = 0;
    Result(Party(), GuildOpcode::kPartyWarpResult, 4, 1);
    EXPECT_FALSE(Party().Shown());
    EXPECT_EQ(removed, std::vector<int>{4});
    EXPECT_EQ(quick, (std::vector<std::pair<int, int64_t>>{{4, 0}}));
}

TEST_F(WarpTest, TheGuildDialogClosesOnOkAndResultsShowTheirTexts) {
    Guild().Open(1, 9, 1008000122, 0, "Walker");
    EXPECT_STREQ(Guild().text->GetText(), "<2270><2271>\n<2272> Walker<2273>\n");
    Guild().OnMessage(1012, 0, 0);
    EXPECT_FALSE(Guild().Shown());
    ASSERT_EQ(sent.size(), 1u);
    // The shift binds tighter than the or, so this joins bytes 2 and 3 into the opcode, low byte
    // first.
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, GuildOpcode::kGuildWarp);
    lines.clear();
    Result(Guild(), GuildOpcode::kGuildWarpResult, 9, 16);
    Result(Party(), GuildOpcode::kPartyWarpResult, 9, 16);
    EXPECT_EQ(LineTexts(), std::vector<int>{4036}) << "16 has a text for the guild warp only";
    lines.clear();
    Result(Guild(), GuildOpcode::kGuildWarpResult, 9, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].scratch, "Walker<2190>");
}

// Three kinds of result must leave things as they are: a slot number beyond the bag, a slot that
// no longer holds the item, and a packet that is too short.
TEST_F(WarpTest, ASlotOutsideTheBagOrWithoutTheItemChangesNothing) {
    member = "Walker";
    Party().CheckUseItem(1, 4, 1008000120, 0);
    lines.clear();
    Result(Party(), GuildOpcode::kPartyWarpResult, 200, 1);
    EXPECT_TRUE(Logged("WarpToParty slot error :200"));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Party().Shown());
    // -1 differs from 0 here: 0 means the last item was used and the slot is cleared, while -1
    // must neither remove nor refresh anything.
    itemLeft = -1;
    Result(Party(), GuildOpcode::kPartyWarpResult, 4, 1);
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(quick.empty()) << "a slot that lost the used item changes nothing";
    Guild().Open(1, 9, 1008000122, 0, "Walker");
    Result(Guild(), GuildOpcode::kGuildWarpResult, 150, 1);
    EXPECT_TRUE(Logged("WarpToGuild slot error : 150 "));
    EXPECT_TRUE(Guild().Shown());
    // One byte short of the 30 a whole result has. The scope has to say 29 as well, because it
    // tells the window the length received.
    PacketWriter shortResult(0, GuildOpcode::kGuildWarpResult, 6 + 23);
    shortResult.U8(18, 1);
    const ReceivedPacketScope scope(29);
    Guild().OnMessage(1006, reinterpret_cast<intptr_t>(shortResult.Bytes().data()), 1);
    EXPECT_TRUE(Guild().Shown());
}

}  // namespace
