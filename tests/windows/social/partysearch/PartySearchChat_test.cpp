// The party-search chat: asking a leader, the leader's request queue behind its icon, the
// conversations' windows, their lines and the invitation from the leader's window.
#include "windows/social/partysearch/PartySearchFixture.h"

#include "ui/ButtonClass.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/controls/BoxMessage.h"

namespace partysearchtest {
namespace {

using Chat = BoardFixture;

// The window's lines, oldest first (its box grows downwards).
std::vector<std::string> BoxLines(InterPartySearchChat* c) {
    std::vector<std::string> out;
    // Empty slots give null and are skipped, so the size of the result is the number of lines in
    // use. The tests below count on that.
    for (int i = 0; i < kBoxMessageLines; ++i)
        if (MessageUnit* u = c->box->Line(i))
            out.emplace_back(u->Text());
    return out;
}

MessageUnit* NewestLine(InterPartySearchChat* c) {
    // Lines run oldest first, so the last one found is the newest. An empty box gives null.
    MessageUnit* newest = nullptr;
    for (int i = 0; i < kBoxMessageLines; ++i)
        if (MessageUnit* u = c->box->Line(i))
            newest = u;
    return newest;
}

TEST_F(Chat, AskingTheLeaderOfASelectedRow) {
    Open();
    Search("50");
    auto r = Result({{100, "Walker", 50, 3, 0, 5}});
    Packet(r);
    // Drops the search request, so that sent[0] below is the question to the leader.
    sent.clear();
    Board().OnRowMenuCommand(1);
    EXPECT_TRUE(sent.empty()) << "no row selected";
    Board().list->Row(0)->SetSelected(true);
    ASSERT_EQ(Board().list->GetSelectedIndex(), 0);
    map = 4001;  // a guild-war map: only the own guild's parties
    Board().OnRowMenuCommand(1);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2210}));
    EXPECT_TRUE(sent.empty());
    OwnCharacterInfo().guildId = 5;
    Board().OnRowMenuCommand(1);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // Six bytes of header and 18 of body: the leader's id at 6, the zero-ended name from 8, and at
    // 23 the kind of notice. The tests here use kind 1 to ask, 2 to accept and 3 to leave.
    ASSERT_EQ(p.size(), 24u);
    EXPECT_EQ(p[2] | p[3] << 8, 6148);
    EXPECT_EQ(p[4] | p[5] << 8, 18);
    EXPECT_EQ(p[6] | p[7] << 8, 100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 8)), "Walker");
    EXPECT_EQ(p[23], 1);
}

TEST_F(Chat, TheLeaderAcceptsTheNewestOfItsRequests) {
    InParty(true);
    auto a = Notice(30, "Ann", 1);
    Packet(a);
    // Arrivals are 100 and 110, so the time left in the queue tells which of two otherwise equal
    // requests was taken.
    now += 10;
    auto b = Notice(30, "Ann", 1);
    Packet(b);
    EXPECT_EQ(Board().requests.size(), 2u) << "two requests from one player are two entries";
    EXPECT_TRUE(Board().IconShown());
    // Button 7 is the icon. One press answers one request and takes it off the queue.
    Board().OnMessage(1012, 7, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][23], 2);
    ASSERT_EQ(Board().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(Board().requests[0].arrival, 100.0) << "the newest went; the older stays";

    // At 180 s the old one goes at the next frame while the icon shows.
    now = 279.0;
    Board().OnMessage(8, 0, 0);
    EXPECT_EQ(Board().requests.size(), 1u);
    now = 280.0;
    Board().OnMessage(8, 0, 0);
    EXPECT_TRUE(Board().requests.empty());
    EXPECT_FALSE(Board().IconShown());
}

TEST_F(Chat, WhenTheLeaderLeavesEveryRequestGoesAndANonLeaderAcceptsNothing) {
    InParty(true);
    // Ids 30 to 40, all different, so the eleventh is dropped for want of room and not as a
    // repeat.
    for (int i = 0; i < 11; ++i) {
        auto n = Notice(30 + i, "Ann", 1);
        Packet(n);
    }
    EXPECT_EQ(Board().requests.size(), 10u) << "an eleventh request is dropped";
    PartyState().inParty = 0;  // the leader left the party
    // The queue isn't emptied by the change of state itself but by the next frame, which finds the
    // player out of the party.
    Board().OnMessage(8, 0, 0);
    EXPECT_TRUE(Board().requests.empty());
    EXPECT_FALSE(Board().IconShown());

    // A request is queued even outside a party; leadership is tested when the icon is pressed.
    // That press then empties the queue and sends no answer.
    auto again = Notice(60, "Bob", 1);
    Packet(again);
    EXPECT_TRUE(Board().IconShown());
    Board().OnMessage(1012, 7, 0);
    EXPECT_TRUE(sent.empty()) << "not a party's leader";
    EXPECT_FALSE(Board().IconShown());
}

TEST_F(Chat, AnAcceptedChatOpensOneWindowInTheLeadersOrTheUsersForm) {
    InParty(true);
    auto accepted = Notice(30, "Ann", 2);
    Packet(accepted);
    ASSERT_EQ(ShownChats(), 1);
    InterPartySearchChat* c = ShownChat();
    EXPECT_EQ(c, Board().chats[9]) << "the free window with the highest index";
    EXPECT_TRUE(c->LeaderForm());
    EXPECT_TRUE(c->inviteButton->visible);
    EXPECT_EQ(BoxLines(c), (std::vector<std::string>{"Hello", "Be kind"}));
    Packet(accepted);
    EXPECT_EQ(ShownChats(), 1) << "no second window for the same partner";

    // The form is fixed as the window opens, from the party state at that moment, so Bob's window
    // gets the user form. Windows are taken from the top down: 9, then 8.
    PartyState().inParty = 0;
    auto other = Notice(31, "Bob", 2);
    Packet(other);
    ASSERT_EQ(ShownChats(), 2);
    InterPartySearchChat* user = Board().chats[8];
    EXPECT_FALSE(user->LeaderForm());
    EXPECT_FALSE(user->inviteButton->visible);
}

TEST_F(Chat, LinesGoOutCutAndShowOnlyThroughTheRelay) {
    auto accepted = Notice(30, "Ann", 2);
    Packet(accepted);
    InterPartySearchChat* c = ShownChat();
    ASSERT_NE(c, nullptr);
    // A window may open with lines already in it, so the checks below count from here.
    const size_t before = BoxLines(c).size();
    c->input->SetText("");
    c->OnMessage(1005, 0, 13);
    EXPECT_TRUE(sent.empty()) << "an empty input sends nothing";
    const std::string longLine(100, 'x');
    // Writing into the buffer itself gets all 100 characters past SetText, so the cut to 80 has to
    // happen on sending. The buffer must hold 101 bytes.
    std::strcpy(c->input->GetString(), longLine.c_str());
    c->OnMessage(1005, 0, 13);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // The partner's name starts at 7, the text length is at 28, the text at 29 and the own name at
    // 157. That leaves 157 - 29 = 128 bytes for the text, of which 80 are used.
    ASSERT_EQ(p.size(), 183u);
    EXPECT_EQ(p[2] | p[3] << 8, 6336);
    EXPECT_EQ(p[6], 203);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 7)), "Ann");
    EXPECT_EQ(p[28], 80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 29)), std::string(80, 'x'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 157)), "Own");
    EXPECT_EQ(BoxLines(c).size(), before) << "the window shows nothing by itself";
    EXPECT_STREQ(c->input->GetString(), "");

    std::strcpy(c->input->GetString(), "typed");
    c->OnMessage(1005, 0, 9);
    EXPECT_STREQ(c->input->GetString(), "") << "Tab empties the input";

    // The own line comes back from the relay and takes two rows, the name and then the text. The
    // refused one, marked by the final 0, takes a single row, hence before + 3.
    auto mine = Relay("Own", ownId, "Ann", 30, "hi");
    Packet(mine);
    auto refused = Relay("Ann", 30, "Own", ownId, "x", 0);
    Packet(refused);
    const std::vector<std::string> lines = BoxLines(c);
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_EQ(lines[before], "Own :");
    EXPECT_EQ(lines[before + 1], " hi");
    EXPECT_EQ(lines[before + 2], "refused");
    EXPECT_EQ(NewestLine(c)->ownColor, 0xFFFF0000u) << "a refused line is red";
    ASSERT_NE(c->box->Slider(), nullptr);
    EXPECT_EQ(c->box->Slider()->GetPos(), 100) << "the newest line in sight";
    EXPECT_EQ(ShownChats(), 1) << "the open window took the partner's line";
}

TEST_F(Chat, AnUnsolicitedLineOpensAUserFormAndLeavingIsAnnouncedOnce) {
    InParty(true);
    auto line = Relay("Cid", 40, "Own", ownId, "hello");
    Packet(line);
    InterPartySearchChat* c = ShownChat();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->LeaderForm()) << "always the user form, also for a leader";
    const std::vector<std::string> lines = BoxLines(c);
    // Read from the end, since opening lines may stand above the partner's.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Cid :");
    EXPECT_EQ(lines.back(), " hello");

    auto left = Notice(40, "Cid", 3);
    Packet(left);
    EXPECT_TRUE(c->HasPartnerLeft());
    // Message 1132 closes the window. The kind 3 notice above has already marked the partner as
    // gone, which is what holds back the leave notice.
    c->OnMessage(1132, 0, 0);
    EXPECT_TRUE(sent.empty()) << "the partner left: no leave notice";
    EXPECT_FALSE(c->IsShown());

    auto again = Relay("Dan", 41, "Own", ownId, "x");
    Packet(again);
    // Cid's window is hidden by now, so the one found here is Dan's. Closing it while he is still
    // there sends kind 3 to id 41.
    InterPartySearchChat* d = ShownChat();
    ASSERT_NE(d, nullptr);
    d->OnMessage(1132, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][23], 3);
    EXPECT_EQ(sent[0][6] | sent[0][7] << 8, 41);
}

TEST_F(Chat, TheInviteButtonSendsTheInvitationByIdOnce) {
    InParty(false);
    auto accepted = Notice(30, "Ann", 2);
    Packet(accepted);
    InterPartySearchChat* c = ShownChat();
    ASSERT_NE(c, nullptr);
    c->OnMessage(1012, 0, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{185})) << "not the leader";
    EXPECT_TRUE(sent.empty());

    // The same window now invites: leadership is read at each press, not kept from when the window
    // opened.
    InParty(true);
    lines.clear();
    c->OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 38u);
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, 48);
    EXPECT_EQ(sent[0][10] | sent[0][11] << 8, 30) << "the partner's id";
    c->OnMessage(1012, 0, 0);
    EXPECT_EQ(sent.size(), 1u) << "an invitation is pending";
}

}  // namespace
}  // namespace partysearchtest
