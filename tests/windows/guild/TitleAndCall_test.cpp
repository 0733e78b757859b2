// The title window and the guild call over a built interface manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/MessageBox.h"
#include "windows/guild/InterByulho.h"
#include "ui/controls/Board.h"
#include "windows/guild/InterCallToGuild.h"
#include "windows/interface/ManagerFixture.h"
#include "windows/social/InterMunpa.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr uint32_t kTitleItem = 1008000189;  // grade 0

// Each test drives the real title window, while the four links that reach the own character and
// others are lambdas writing into this fixture. A test calls Use first, steps with message 1012,
// and then compares what landed in shown and others.
class TitleTest : public fakes::ManagerFixture {
public:
    // The fields are grade, number, first colour and second colour. Number 77 is not among the
    // offered 3 and 4, so the worn title takes a place of its own in the round.
    TitleValues worn{0, 77, 0x112233, 0x445566};
    std::vector<TitleValues> shown;  // the own character's title as set
    std::vector<std::pair<int32_t, TitleValues>> others;

    TitleTest() {
        shell.AddImage(kTitleWindowImage, 256, 450);
        // The hook is set before Apply and Build, because Build creates the window through it.
        windows.Ops(S::kInterByulho).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterByulho(&m);
        };
        windows.Apply();
        TitleWindowLinkSet& l = TitleWindowLinks();
        // Reads worn at the time of the call, so a test may change it before Use.
        l.ownTitle = [this](int) { return worn; };
        // Every preview is appended, so shown.back() is the title the character wears at that
        // moment.
        l.setOwnTitle = [this](const TitleValues& v) { shown.push_back(v); };
        l.setTitleOf = [this](int32_t id, const TitleValues& v) {
            others.emplace_back(id, v);
            return true;
        };
        l.titlesFor = [](uint64_t) {
            return std::vector<std::pair<int32_t, std::string>>{{3, "Brave"}, {4, "Wise"}};
        };
        SetText(2770, "no title");
        SetText(2771, "worn now");
        Build();
        platform::base::ClearRecordedMessageBoxes();
    }
    ~TitleTest() override {
        // The manager goes first, while the links still point at live lambdas. The links are
        // shared state and capture this fixture, so they are emptied before its members are gone.
        manager.reset();
        TitleWindowLinks() = TitleWindowLinkSet{};
    }
    InterByulho& T() { return *manager->WindowAs<InterByulho>(S::kInterByulho); }
    // The 12 is the bag slot, which comes back at offset 10 of the request.
    void Use(uint32_t item = kTitleItem) { T().CheckUseItem(item, 0, 12, 0); }
    void Deliver(PacketWriter& w, intptr_t extra = 0) {
        // The message hands over an address without a length, so the scope supplies the received
        // size while OnMessage runs.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        T().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    // Joins four bytes, lowest first. The top byte is widened to uint32_t before the shift, since
    // a value of 0x80 or more shifted by 24 would not fit an int. The bytes BD DC 14 3C give
    // 0x3C14DCBD, which is 1008000189.
    static int32_t At(const std::vector<uint8_t>& p, int off) {
        return static_cast<int32_t>(p[off] | p[off + 1] << 8 | p[off + 2] << 16 |
                                    uint32_t{p[off + 3]} << 24);
    }
};

// The round is worn, no title, Brave, Wise and back to worn. One step back from the start
// therefore lands on Wise, and one step forward lands on no title.
TEST_F(TitleTest, OpensOnTheWornTitleAndWrapsThroughNoTitle) {
    Use();
    ASSERT_TRUE(T().Open());
    EXPECT_STREQ(T().EntryName(), "worn now");
    // The worn title is on display, so there is nothing to confirm yet; the button appears once
    // another title is chosen.
    EXPECT_FALSE(T().OkShown());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), worn);
    T().OnMessage(1012, 3, 0);  // previous: the last offered title
    EXPECT_STREQ(T().EntryName(), "Wise");
    EXPECT_TRUE(T().OkShown());
    EXPECT_EQ(shown.back().number, 4);
    // The first step wraps from Wise to the worn title, the second goes on to no title.
    T().OnMessage(1012, 4, 0);
    T().OnMessage(1012, 4, 0);  // next from the worn title: no title
    EXPECT_STREQ(T().EntryName(), "no title");
    EXPECT_EQ(shown.back().number, 0);
    T().OnMessage(1012, 3, 0);  // previous from no title: the worn one again
    EXPECT_STREQ(T().EntryName(), "worn now");
}

TEST_F(TitleTest, AColourWithNoModeChosenSetsBoth) {
    Use();
    T().OnMessage(1012, 4, 0);
    T().OnMessage(1012, 4, 0);  // "Brave"
    // The colour is given without its top byte, and the window adds 0xFF there: 0x00FF00 becomes
    // 0xFF00FF00. The fields are signed, hence the casts from the unsigned literals.
    T().PickColour(0x00FF00);
    EXPECT_EQ(shown.back().first, static_cast<int32_t>(0xFF00FF00u));
    EXPECT_EQ(shown.back().second, static_cast<int32_t>(0xFF00FF00u));
    T().OnMessage(1012, 6, 0);  // the second colour only
    T().PickColour(0x0000FF);
    // The first colour keeps the value of the earlier pick, which shows that the chosen mode
    // limits the second pick to one field.
    EXPECT_EQ(shown.back().first, static_cast<int32_t>(0xFF00FF00u));
    EXPECT_EQ(shown.back().second, static_cast<int32_t>(0xFF0000FFu));
}

// Confirming sends a request and puts the worn title back on display. The new title is set through
// setTitleOf once an answer with result 1 arrives.
TEST_F(TitleTest, TheOldTitleShowsUntilTheAnswerApplies) {
    Use();
    T().OnMessage(1012, 4, 0);
    T().OnMessage(1012, 4, 0);  // "Brave"
    T().OnMessage(1012, 1, 0);
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0];
    // A six-byte header and 32 bytes of payload; the offsets below count from the start of the
    // packet, header included.
    ASSERT_EQ(p.size(), 38u);
    EXPECT_EQ(p[0] | p[1] << 8, ownId);
    EXPECT_EQ(p[2] | p[3] << 8, 6000);
    EXPECT_EQ(At(p, 6), 0);    // grade
    EXPECT_EQ(At(p, 10), 12);  // bag slot
    EXPECT_EQ(static_cast<uint32_t>(At(p, 14)), kTitleItem);
    EXPECT_EQ(At(p, 22), 3);
    EXPECT_EQ(shown.back(), worn);
    EXPECT_FALSE(T().Open());
    // Neither 0 nor 2 is the accepting result, so both answers must leave others empty.
    for (uint16_t result : {0, 2}) {
        PacketWriter w(static_cast<uint16_t>(ownId), 6001, 6 + 32);
        w.U32(6, 0).U32(22, 3).U16(34, result);
        Deliver(w);
    }
    EXPECT_TRUE(others.empty());
    PacketWriter w(static_cast<uint16_t>(ownId), 6001, 6 + 32);
    // The title number is at 22, the two colours at 26 and 30, and the result at 34. They come out
    // below as TitleValues 0, 3, 5, 6.
    w.U32(6, 0).U32(22, 3).U32(26, 5).U32(30, 6).U16(34, 1);
    Deliver(w, 1);  // the forwarded copy is not this window's
    EXPECT_TRUE(others.empty());
    Deliver(w);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].first, ownId);
    EXPECT_EQ(others[0].second, (TitleValues{0, 3, 5, 6}));
}

TEST_F(TitleTest, AnItemWithoutAGradeStopsAfterTheBox) {
    // The check compares with this count, so it holds whatever number of boxes was recorded
    // before.
    const unsigned before = platform::base::MessageBoxCount();
    Use(1008000190);
    EXPECT_EQ(platform::base::MessageBoxCount(), before + 1);
    EXPECT_FALSE(T().Open());
    EXPECT_TRUE(lines.empty());
    // No title was previewed either, so the character's look is untouched by the refused item.
    EXPECT_TRUE(shown.empty());
}

// The guild call.

class CallTest : public fakes::ManagerFixture {
public:
    CallTest() {
        windows.Ops(S::kInterCallToGuild).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCallToGuild(&m);
        };
        // The guild window is built as well, because the call takes its guild id and member count
        // from that window's record.
        windows.Ops(S::kInterMunpa).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpa(10, 10, 0, &m);
        };
        windows.Apply();
        Build();
        // The lists below carry a row of the same name, and the call's answer sends this name
        // back.
        std::strcpy(OwnCharacterInfo().name, "Hero");
        OwnCharacterInfo().guildId = 9;
        GuildRecord& r = G().info.record;
        r.guildId = 9;
        std::strcpy(r.name, "Devs");
        // This count limits how many rows of a list are taken, so tests with more members raise it
        // first.
        r.memberCount = 4;
        r.level = 4;
    }
    ~CallTest() override {
        // The windows are destroyed before the shared character and guild values they use are put
        // back to empty.
        manager.reset();
        OwnCharacterInfo() = CharacterInfo{};
        ClearOwnGuildValues();
    }
    InterCallToGuild& C() { return *manager->WindowAs<InterCallToGuild>(S::kInterCallToGuild); }
    InterMunpa& G() { return *manager->WindowAs<InterMunpa>(S::kInterMunpa); }
    // The default extra is 1, the opposite of the title window's helper: this window acts on the
    // copy the manager forwards and leaves the one with 0 alone.
    void Deliver(std::vector<uint8_t> bytes, intptr_t extra = 1) {
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        C().OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    // The call list: (grade, name, level, presence) per member.
    struct Row {
        int grade;
        const char* name;
        int level, presence;
    };
    // The packet holds parallel arrays for 49 members: grades from 4, names of 15 bytes from 53,
    // levels of two bytes from 788 and presence from 886. The sums agree, as 4 + 49 = 53, 53 + 15
    // * 49 = 788 and 788 + 2 * 49 = 886. A smaller size gives a packet cut short.
    static std::vector<uint8_t> List(const std::vector<Row>& rows, int size = kCallListBytes) {
        std::vector<uint8_t> p(static_cast<size_t>(size), 0);
        p[2] = GuildCallOpcode::kList & 0xFF;
        p[3] = GuildCallOpcode::kList >> 8;
        for (size_t n = 0; n < rows.size(); ++n) {
            p[4 + n] = static_cast<uint8_t>(rows[n].grade);
            // No terminator is copied; the zeroed buffer supplies it for names of up to 14
            // characters.
            std::memcpy(p.data() + 53 + 15 * n, rows[n].name, std::strlen(rows[n].name));
            // Just the low byte is written, so a test level must stay below 256.
            p[788 + 2 * n] = static_cast<uint8_t>(rows[n].level);
            p[886 + n] = static_cast<uint8_t>(rows[n].presence);
        }
        return p;
    }
    static std::vector<uint8_t> Notice(uint16_t opcode, int32_t result = 0) {
        PacketWriter w(0, opcode, 10);
        w.U32(6, static_cast<uint32_t>(result));
        return w.Bytes();
    }
    // Entries of grade 0 are empty places and are skipped. The rest keep their order, so the
    // result shows both filtering and sorting.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const GuildMemberEntry& e : C().members)
            if (e.grade)
                out.emplace_back(e.name);
        return out;
    }
};

TEST_F(CallTest, TheItemIsRefusedOnWarAndArenaMaps) {
    for (int refused : {2711, 7101}) {
        map = refused;
        C().CheckUseItem(3, 1, 1008000130, 0);
    }
    EXPECT_EQ(LineTexts(), (std::vector<int>{2245, 2245}));
    EXPECT_TRUE(sent.empty());
    map = 1;
    C().CheckUseItem(3, 1, 1008000130, 0);
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 26u);
    EXPECT_EQ(p[2] | p[3] << 8, 5682);
    // The first two arguments of CheckUseItem, 3 and 1, travel at offsets 6 and 10.
    EXPECT_EQ(p[6], 3);
    EXPECT_EQ(p[10], 1);
    EXPECT_EQ(p[22], 9);  // the guild window's guild id
}

TEST_F(CallTest, TheListOpensTheWindowAndTheResultClosesIt) {
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}, kCallListBytes - 1));
    EXPECT_FALSE(C().Shown());  // one byte short: ignored
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}), 0);
    EXPECT_FALSE(C().Shown());  // Receive's copy: the manager forwards this window's
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}));
    ASSERT_TRUE(C().Shown());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hero", "Walker"}));
    // Grade 6 stands in Hero's row of the list, and 9 is the id the fixture gave both the
    // character and the guild record.
    EXPECT_EQ(OwnGuildGrade, 6);
    EXPECT_EQ(OwnGuildId, 9);
    Deliver(Notice(GuildCallOpcode::kNoticeRefuse));
    EXPECT_EQ(C().boxPage, 0);
    C().OnMessage(1012, 98, 0);  // page 0 has no accepting button
    EXPECT_TRUE(sent.empty());
    C().OnMessage(1012, 153, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, 5689);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 6)), "Hero");
    // The 2 follows the name field, which runs from offset 6 to 22. The box stays up after
    // sending, because the result closes it.
    EXPECT_EQ(sent[0][22], 2);
    EXPECT_TRUE(C().BoxShown());
    Deliver(Notice(GuildCallOpcode::kResult, 0));
    EXPECT_TRUE(C().BoxShown());
    EXPECT_TRUE(C().Shown());
    Deliver(Notice(GuildCallOpcode::kResult, 1));
    EXPECT_EQ(LineTexts(), std::vector<int>{2189});
    EXPECT_FALSE(C().BoxShown());
    EXPECT_FALSE(C().Shown());
}

TEST_F(CallTest, TheLevelHeaderSortsFallingThenRisingAndDropsLevelZero) {
    // Five covers all four rows, so Zero goes missing because of its level and not because of the
    // count.
    G().info.record.memberCount = 5;
    Deliver(List({{1, "Low", 10, 1}, {1, "High", 50, 1}, {1, "Zero", 0, 1}, {1, "Mid", 30, 1}}));
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"High", "Mid", "Low"}));
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Low", "Mid", "High"}));
}

// The window's two lists show what the call reaches: officers above, plain members below, an
// absent member's row greyed, nothing past the guild's member count; a sort reorders the rows.
TEST_F(CallTest, TheListsShowOfficersAboveMembersAndFollowASort) {
    // With a count of 4 the fifth row, Past, is left out of both lists.
    G().info.record.memberCount = 4;
    Deliver(List({{6, "Hero", 30, 1},
                  {1, "Low", 10, 0},
                  {5, "Walker", 20, 1},
                  {1, "High", 50, 1},
                  {1, "Past", 40, 1}}));
    ASSERT_TRUE(C().officerList && C().memberList);
    // Column 1 is the name and column 2 the level. The greyed state is added as a word, so one
    // comparison covers text, order and presence.
    const auto rows = [](const Board* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(std::string(list->Row(i)->Text(1)) + " " + list->Row(i)->Text(2) +
                          (list->Row(i)->disabled ? " absent" : ""));
        return out;
    };
    EXPECT_EQ(rows(C().officerList), (std::vector<std::string>{"Hero 30", "Walker 20"}));
    EXPECT_EQ(rows(C().memberList), (std::vector<std::string>{"Low 10 absent", "High 50"}));
    // The absent mark must move along with Low when the rows change places.
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(rows(C().memberList), (std::vector<std::string>{"High 50", "Low 10 absent"}));
}

TEST_F(CallTest, ANinthCheckIsRefused) {
    // Twelve is more than the ten rows, so the member count cannot be what refuses a check.
    G().info.record.memberCount = 12;
    std::vector<Row> rows;
    static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (const char* n : kNames)
        rows.push_back({1, n, 10, 1});
    Deliver(List(rows));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(C().CheckRow(i, true)) << i;
    EXPECT_FALSE(C().CheckRow(8, true));
    EXPECT_EQ(LineTexts(), std::vector<int>{1196});
    // Unchecking row 0 frees one of the eight places, so row 8, refused a moment ago, is now
    // accepted.
    EXPECT_TRUE(C().CheckRow(0, false));
    EXPECT_TRUE(C().CheckRow(8, true));
    EXPECT_EQ(C().CheckedRows(), 8);
}

}  // namespace
