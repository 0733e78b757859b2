/*
 * Drives the party window with packets as the server would send them and with the messages of its
 * buttons, then reads back the rows, the dialog and the panel. The fixture records the outcome:
 * sent holds outgoing packets, lines the texts shown and voices the sounds asked for. PartyState()
 * and the pending flags are shared between calls, so a test usually joins a party, acts, and
 * clears flags or recorders before the next request. An invitation that goes out blocks further
 * ones until a party answer or 30 seconds lift the block.
 */
#include "windows/social/InterParty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PartyFixture.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/GageBar.h"
#include "ui/InterStatic.h"
#include "ui/TextBox.h"
#include "windows/manager/SharedOperations.h"

namespace {

using fakes::Member;
using fakes::PacketWriter;
using Bytes = std::vector<uint8_t>;

// Adds nothing of its own; it names the suite and takes the window, packet builders and recorders
// from PartyFixture.
class PartyWindow : public fakes::PartyFixture {};

TEST_F(PartyWindow, AMemberListFillsRowsButNeverWithTheOwnCharacter) {
    // Count 0 stores the party value and nothing else.
    auto empty = MemberList(77, {});
    ToParty(empty);
    EXPECT_EQ(PartyState().value, 77);
    EXPECT_EQ(PartyState().leaderId, -1);
    EXPECT_FALSE(Row(0).present);

    // The own record leads but takes no row; two new members in one list both get theirs.
    auto list = MemberList(5, {{ownId, "Own", 10, 20, 1}, {31, "Ann"}, {32, "Bob", 0, 0}});
    ToParty(list);
    EXPECT_EQ(PartyState().leaderId, ownId);
    EXPECT_STREQ(PartyState().leaderName, "Own");
    // RowNames gives eight entries with a dash for an empty row, so this also shows that the own
    // record left no gap before Ann.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Ann", "Bob", "-", "-", "-", "-", "-", "-"}));
    EXPECT_TRUE(Row(1).frame->visible) << "the second new member is shown by the same list";
    EXPECT_EQ(lines.back().text, 3228) << "the own character became the leader";
    EXPECT_EQ(Row(0).nameText->Color(), kPartyNameColour);

    // A later list updates the rows in place; a member named as leader turns yellow.
    auto again = MemberList(5, {{32, "Bob", 30, 40, 1}, {31, "Ann", 70, 100}});
    // Bob comes first in this packet but keeps row 1: a known member is updated in the row that
    // holds him, not placed by record order.
    ToParty(again);
    EXPECT_EQ(RowNames()[0], "Ann");
    EXPECT_EQ(Row(1).nameText->Color(), kPartyLeaderColour);
    EXPECT_EQ(PartyState().leaderId, 32);
}

TEST_F(PartyWindow, GaugesShowTheHpShareAndAnEmptyGaugeForMaximumZero) {
    const struct {
        // The share is cut to a whole percent, so 1 of 3 (33.3) reads 33. A maximum of 0 cannot be
        // divided by, and 60 of 0 gives an empty gauge.
        int hp, max, percent;
    } cases[] = {{50, 100, 50}, {0, 100, 0}, {100, 100, 100}, {1, 3, 33}, {60, 0, 0}};
    for (const auto& c : cases) {
        auto list = MemberList(1, {{31, "Ann", c.hp, c.max}});
        ToParty(list);
        EXPECT_EQ(Row(0).Percent(), c.percent) << c.hp << "/" << c.max;
        // The tolerance is far below the 0.33 that 1 of 3 loses, so the gauge itself must be given
        // 33 and not 33.33.
        EXPECT_NEAR(Row(0).gauge->fillPercent, static_cast<float>(c.percent), 0.02)
            << c.hp << "/" << c.max;
    }
}

TEST_F(PartyWindow, RemovingTheMemberInRowTwoKeepsTheOrder) {
    JoinParty({{31, "A"}, {32, "B"}, {33, "C"}, {34, "D"}, {35, "E"}});
    // C leaves row 2, so D and E each move up one row and row 4 must lose its frame.
    auto left = Notice(55, 2, 1, 33, "C");
    ToParty(left);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"A", "B", "D", "E", "-", "-", "-", "-"}));
    EXPECT_EQ(Row(2).memberId, 34);
    EXPECT_TRUE(Row(3).frame->visible);
    EXPECT_FALSE(Row(4).frame->visible);
    EXPECT_EQ(voices, (std::vector<int>{5}));
    EXPECT_EQ(lines.back().scratch, std::string("C") + MainTextTable().GetText(282));
}

TEST_F(PartyWindow, PetMarksFollowBothPetIdsAndJobsSixToEightReadAsElevenToThirteen) {
    JoinParty({{31, "A"}, {32, "B"}});
    // Records: pet of 31 (first id), a player of job 6, a player of job 9, pet of 32 (second).
    const int n = 6 + 4 + 84 + 280 + 280 + 84;
    // After the 6 byte header and 4 byte count the records start at 10, 94, 374 and 654: a pet
    // takes 84 bytes and a player 280. A wrong length for one would misplace those behind it.
    PacketWriter w(7, 100, n);
    // Member m has two pet ids, 40000 + 2m and 40001 + 2m; for 31 they are 40062 and 40063.
    w.U32(6, 4).U32(10, 40000 + 2 * 31);
    w.U32(94, 500).U8(94 + 45, 6);
    w.U32(374, 501).U8(374 + 45, 9);
    w.U32(654, 40001 + 2 * 32);
    ToParty(w);
    EXPECT_TRUE(Row(0).petMark->visible);
    EXPECT_TRUE(Row(1).petMark->visible);
    // The job byte, 45 bytes into a player record, is rewritten inside the packet buffer, so the
    // writer's own bytes show it.
    EXPECT_EQ(w.Bytes()[94 + 45], 11);
    EXPECT_EQ(w.Bytes()[374 + 45], 9);
    // 11 lies outside 6 to 8, so reading the packet again must not turn it into 16.
    ToParty(w);
    EXPECT_EQ(w.Bytes()[94 + 45], 11) << "a second reading changes nothing";
    // Each mark is hidden by the id of the pair that did not show it, so both ids must lead to one
    // row.
    Party().HidePetGauge(40001 + 2 * 31);
    Party().HidePetGauge(40000 + 2 * 32);
    EXPECT_FALSE(Row(0).petMark->visible);
    EXPECT_FALSE(Row(1).petMark->visible);
    for (int job = 6; job <= 8; ++job) {
        PacketWriter one(7, 100, 6 + 4 + 280);
        one.U32(6, 1).U32(10, 600).U8(10 + 45, static_cast<uint8_t>(job));
        ToParty(one);
        EXPECT_EQ(one.Bytes()[10 + 45], job + 5);
    }
}

TEST_F(PartyWindow, HighlightingColoursTheChosenRowEvenTheLeaders) {
    JoinParty({{31, "A", 50, 100, 1}, {32, "B"}}, false);
    Party().OnMessage(1079, 31, 0);
    EXPECT_EQ(Row(0).nameText->Color(), kPartyHighlightColour);
    EXPECT_EQ(Row(1).nameText->Color(), kPartyNameColour);
    // Row 0 loses the highlight and must get the leader's colour back, not the plain one.
    Party().OnMessage(1079, 32, 0);
    EXPECT_EQ(Row(0).nameText->Color(), kPartyLeaderColour);
    EXPECT_EQ(Row(1).nameText->Color(), kPartyHighlightColour);
}

TEST_F(PartyWindow, PacketsReachTheWindowOnlyWithExtraOne) {
    auto list = MemberList(9, {{31, "A"}});
    ToParty(list, 0);
    EXPECT_FALSE(Row(0).present);
    EXPECT_EQ(PartyState().value, 0);
    ToParty(list, 1);
    EXPECT_TRUE(Row(0).present);
}

// ---- requests and invitations ---------------------------------------------------------------

TEST_F(PartyWindow, EachRequestHasItsBytes) {
    JoinParty({{31, "Ann"}});
    // A member command takes its id from here and its name from the row with that id.
    PartyState().selectedMemberId = 31;
    // Words are little endian: two zero bytes, the opcode, the body size, the body. Opcode 40 has
    // 2 + 2 + 14 = 18 bytes of command, id and zero padded name; 6433 is 0x1921 and goes out as
    // 0x21, 0x19.
    const struct {
        const char* what;
        std::function<void()> act;
        Bytes bytes;
    } cases[] = {
        {"40", [&] { Party().SendMemberCommand(2); },
         {0, 0, 40, 0, 18, 0, 2, 0, 31, 0, 'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"42", [&] { Party().SendPartyKind(3); }, {0, 0, 42, 0, 2, 0, 3, 0}},
        {"48 by id", [&] { Party().SendInvite(44, kInviteByIdSent); },
         {0, 0, 48, 0, 6, 0, 1, 0, 1, 0, 44, 0}},
        {"54", [&] { Party().SendLeave(); }, {0, 0, 54, 0, 0, 0}},
        {"6433", [&] { Party().SendSharingRule(2); }, {0, 0, 0x21, 0x19, 2, 0, 2, 0}},
    };
    for (const auto& c : cases) {
        sent.clear();
        ResetPartyPending();
        c.act();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0], c.bytes) << c.what;
    }
    sent.clear();
    ResetPartyPending();
    Party().SendInviteByName("Walker");
    ASSERT_EQ(sent.size(), 1u);
    // 0xFFFF fills the place of the id, the name starts at byte 12, and zeros fill the packet up
    // to 38 bytes.
    Bytes byName(38, 0);
    const Bytes head = {0, 0, 48, 0, 12, 0, 1, 0, 1, 0, 0xFF, 0xFF, 'W', 'a', 'l', 'k', 'e', 'r'};
    std::copy(head.begin(), head.end(), byName.begin());
    EXPECT_EQ(sent[0], byName);

    // The dialog's cancel (50) and answers (52).
    sent.clear();
    ResetPartyPending();
    auto waiting = Request(1, 1, 44, 1);
    ToParty(waiting);
    Party().OnMessage(1012, kPartyCancelId, 0);
    EXPECT_EQ(sent.back(), (Bytes{0, 0, 50, 0, 4, 0, 1, 0, 44, 0}));
}

TEST_F(PartyWindow, PendingFlagsBlockInvitationsUntilAnAnswerOrThirtySeconds) {
    EXPECT_TRUE(Party().SendInvite(44, kInviteByIdSent));
    EXPECT_FALSE(Party().SendInvite(45, kInviteByIdSent));
    EXPECT_FALSE(Party().SendInviteByName("Walker"));
    EXPECT_EQ(sent.size(), 1u);
    // Any party answer re-enables them, even a party kind answer.
    auto kind = KindResult(1, 2);
    ToParty(kind);
    EXPECT_TRUE(Party().SendInvite(45, kInviteByIdSent));
    // An answer that never comes stops blocking after 30 seconds.
    Party().OnMessage(8, 0, 0);
    // The window checks the clock on message 8. At 29999 ms the flag still blocks, and the refused
    // attempt does not restart the wait: 1 ms later the next message clears it.
    clock.Advance(29999);
    Party().OnMessage(8, 0, 0);
    EXPECT_FALSE(Party().SendInvite(46, kInviteByIdSent));
    clock.Advance(1);
    Party().OnMessage(8, 0, 0);
    EXPECT_EQ(PartyInvitePending, 0);
    EXPECT_TRUE(Party().SendInvite(46, kInviteByIdSent));
    // The HUD's own flag is the same flag.
    ResetPartyPending();
    // Set by hand right after a reset, so the refusal can come only from this flag.
    PartyRequestPending = 1;
    EXPECT_FALSE(Party().SendInvite(47, kInviteByIdSent));
}

TEST_F(PartyWindow, AnInvitationOpensPageOneAndItsButtonsAnswer) {
    SetText(293, "invites you");
    auto invite = Request(1, 2, 55, 0, "Walker");
    ToParty(invite);
    EXPECT_TRUE(Party().DialogShown());
    EXPECT_EQ(Party().DialogPage(), 1);
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(PartyState().inviterId, 55);
    EXPECT_EQ(PartyState().kind, 2);
    EXPECT_EQ(std::string(Party().inviteText->GetText()).rfind("Walker invites you\n", 0), 0u);
    // Cancel (97) belongs to page 0: nothing goes out.
    Party().OnMessage(1012, kPartyCancelId, 0);
    EXPECT_TRUE(sent.empty());
    // Page 1's close button carries the refuse id.
    Party().OnMessage(1012, kPartyRefuseId, 0);
    // The second word is the answer, 2 to refuse and 1 to accept; the third is the inviter's id.
    EXPECT_EQ(sent.back(), (Bytes{0, 0, 52, 0, 6, 0, 1, 0, 2, 0, 55, 0}));
    // While the answer is pending no second answer goes out.
    Party().OnMessage(1012, kPartyAcceptId, 0);
    EXPECT_EQ(sent.size(), 1u);
    auto cancelled = PacketWriter(0, 51, 10);
    cancelled.U16(8, 55);
    ToParty(cancelled);
    EXPECT_FALSE(Party().DialogShown());
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(LineTexts().back(), 1063);
    EXPECT_EQ(voices, (std::vector<int>{10}));

    // The invitation can be accepted this time because packet 51 also ended the wait for the
    // earlier answer.
    ToParty(invite);
    Party().OnMessage(1012, kPartyAcceptId, 0);
    EXPECT_EQ(sent.back(), (Bytes{0, 0, 52, 0, 6, 0, 1, 0, 1, 0, 55, 0}));
}

TEST_F(PartyWindow, InvitationsSwitchedOffAreRefusedWithTheirInviterAndChangeNothing) {
    Options().bAcceptParty = 0;
    // A kind other than the packet's 1 is stored first, so that an overwrite would show.
    PartyState().kind = 3;
    auto invite = Request(1, 1, 56, 0, "Walker");
    ToParty(invite);
    EXPECT_EQ(sent, (std::vector<Bytes>{{0, 0, 52, 0, 6, 0, 1, 0, 2, 0, 56, 0}}));
    EXPECT_FALSE(Party().DialogShown());
    EXPECT_EQ(PartyState().kind, 3);
    EXPECT_EQ(PartyState().inviterId, 0);
    EXPECT_EQ(PartyState().counterpartId, 0);
}

TEST_F(PartyWindow, ARefusedDialogStaysHiddenAndHoldsNoInput) {
    // With this set the dialog may not open; a busy flag raised for a hidden dialog would hold
    // input with nothing to close.
    charmOpen = true;
    auto invite = Request(1, 1, 56, 0, "Walker");
    ToParty(invite);
    EXPECT_EQ(LineTexts(), (std::vector<int>{878}));
    EXPECT_FALSE(Party().DialogShown());
    EXPECT_EQ(WindowBusyFlag, 0u);
    auto waiting = Request(1, 1, 56, 1);
    ToParty(waiting);
    EXPECT_FALSE(Party().DialogShown());
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(PartyWindow, JoinResultsAndRefusals) {
    SetText(298, "joined");
    auto joined = Join(1, 44, "Walker");
    ToParty(joined);
    EXPECT_TRUE(PartyState().inParty);
    EXPECT_EQ(lines.back().scratch, "Walker joined");

    ResetPartyState();
    lines.clear();
    auto refused = Join(2, 44);
    ToParty(refused);
    EXPECT_FALSE(PartyState().inParty);
    EXPECT_EQ(LineTexts(), (std::vector<int>{297}));

    // A refused invitation shows its text and leaves the party as it was.
    JoinParty({{31, "A"}});
    auto no = Request(2, 1, 44, 1);
    ToParty(no);
    EXPECT_EQ(LineTexts(), (std::vector<int>{287}));
    EXPECT_TRUE(PartyState().inParty);
    EXPECT_EQ(RowNames()[0], "A");
}

TEST_F(PartyWindow, VoicesOfTheAnswers) {
    const struct {
        int opcode, kind;
        int voice;
    } cases[] = {{49, 4, 8}, {49, 6, 9}, {49, 7, 7}, {55, 2, 5}, {55, 3, 3}, {55, 4, 6}, {55, 5, 2}};
    for (const auto& c : cases) {
        // Joining again restores what the case before removed, and must leave voices empty, since
        // each case expects exactly one.
        JoinParty({{31, "A"}});
        if (c.opcode == 49) {
            auto w = Request(c.kind, 1, 31, 1);
            ToParty(w);
        } else {
            auto w = Notice(55, c.kind, 1, 31, "A");
            ToParty(w);
        }
        EXPECT_EQ(voices, (std::vector<int>{c.voice})) << c.opcode << " " << c.kind;
    }
    // Kinds 3, 4 and 5 end the party.
    EXPECT_FALSE(PartyState().inParty);
    EXPECT_EQ(PartyState().leaderId, -1);
    EXPECT_EQ(RowNames()[0], "-");
}

TEST_F(PartyWindow, AShortPacketChangesNothing) {
    JoinParty({{31, "A"}});
    // Each packet is one byte short of the fields its first word asks for.
    const struct {
        // total includes the 6 byte header. The first word sets the length needed: opcode 41 wants
        // 36 bytes of body for 1 but 20 for 2.
        int opcode, total, first;
    } cases[] = {{41, 6 + 35, 1}, {41, 6 + 19, 2}, {41, 6 + 3, 2}, {43, 6 + 3, 1},
                 {49, 6 + 9, 1},  {49, 6 + 23, 1}, {51, 6 + 3, 1}, {53, 6 + 19, 1},
                 {55, 6 + 19, 2}, {55, 6 + 35, 1}, {120, 6 + 4 + 29, 1}, {120, 6 + 3, 1}};
    for (const auto& c : cases) {
        PacketWriter w(0, static_cast<uint16_t>(c.opcode), c.total);
        if (c.total >= 6 + 4) {
            w.U16(6, static_cast<uint16_t>(c.first));
            w.U16(8, 1);
        }
        // Byte 9 makes the list claim one member; its record takes 30 bytes and 29 follow.
        if (c.opcode == 120 && c.total > 9)
            w.U8(9, 1);
        // A party answer clears this flag, so finding it still set shows the packet was dropped
        // before it took effect.
        PartyInvitePending = 1;
        ToParty(w);
        EXPECT_EQ(PartyInvitePending, 1) << c.opcode << " of " << c.total;
        EXPECT_EQ(RowNames()[0], "A") << c.opcode << " of " << c.total;
        EXPECT_TRUE(PartyState().inParty);
        EXPECT_TRUE(lines.empty()) << c.opcode << " of " << c.total;
    }
}

// ---- the own party panel and the member menu ------------------------------------------------

TEST_F(PartyWindow, MemberCommandsCarryTheNameOfTheRowThatHoldsTheMember) {
    JoinParty({{31, "Ann"}});
    PartyState().selectedMemberId = 31;
    Row(0).menu->Show(true);
    Row(0).menu->OnMessage(1012, kMemberMenuFirstId, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 24u);
    EXPECT_EQ(sent[0][6], 1);
    // A member no row holds any more: no name, size 4.
    sent.clear();
    PartyState().selectedMemberId = 99;
    Row(0).menu->OnMessage(1012, kMemberMenuSecondId, 0);
    // The panel's OK id sends nothing from the menu, hence the single packet below.
    Row(0).menu->OnMessage(1012, kMyPartyOkId, 0);
    EXPECT_EQ(sent, (std::vector<Bytes>{{0, 0, 40, 0, 4, 0, 2, 0, 99, 0}}));
}

TEST_F(PartyWindow, ThePanelsLineKindBoxesAndRuleBoxes) {
    SetText(1124, "party");
    SetText(1125, ".");
    panel->Show(true);
    JoinParty({{31, "A"}});
    panel->OnMessage(1012, kMyPartyInfoId, 0);
    EXPECT_EQ(lines.back().scratch, "party [3].");

    auto kind = KindResult(1, 3);
    ToParty(kind);
    EXPECT_EQ(panel->CheckedKind(), 3);
    EXPECT_EQ(LineTexts().back(), 2351);

    panel->OnMessage(1012, kMyPartyRuleFirstId + 2, 0);
    EXPECT_EQ(sent.back(), (Bytes{0, 0, 0x21, 0x19, 2, 0, 2, 0}));
    panel->SetSharingRule(2);
    EXPECT_EQ(panel->CheckedRule(), 2);
    // No box belongs to rule 7, so none stays checked and -1 comes back.
    panel->SetSharingRule(7);
    EXPECT_EQ(panel->CheckedRule(), -1);

    // A member who does not lead sends nothing, and the list disables the boxes.
    sent.clear();
    auto list = MemberList(3, {{31, "A", 50, 100, 1}});
    ToParty(list);
    EXPECT_FALSE(panel->ruleBoxes[0]->enabled);
    // The messages go straight to the panel, past the disabled boxes, so it must check for itself
    // who leads.
    panel->OnMessage(1012, kMyPartyRuleFirstId + 1, 0);
    panel->OnMessage(1012, kMyPartyKindFirstId + 1, 0);
    EXPECT_TRUE(sent.empty());
    // Leaving: OK sends 54 in a party; outside one it sends nothing and the box stays.
    panel->OnMessage(1012, kMyPartyLeaveId, 0);
    panel->OnMessage(1012, kMyPartyOkId, 0);
    EXPECT_EQ(sent, (std::vector<Bytes>{{0, 0, 54, 0, 0, 0}}));
    ResetPartyState();
    panel->OnMessage(1012, kMyPartyLeaveId, 0);
    panel->OnMessage(1012, kMyPartyOkId, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(panel->leaveBox->visible);
}

TEST_F(PartyWindow, AMemberListSetsTheRuleOnceWithItsLine) {
    SetText(3558, "rule %s");
    SetText(3561, "two");
    auto list = MemberList(1, {{31, "A", 5, 10, 0, 2}, {32, "B", 5, 10, 0, 2}});
    ToParty(list);
    EXPECT_EQ(PartyState().sharingRule, 2);
    EXPECT_EQ(panel->CheckedRule(), 2);
    // Both records carry rule 2, so a line for each would give two here.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "rule two");
}

}  // namespace
