// The title window and the guild call over a built interface manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/UiFakes.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/MessageBox.h"
#include "ui/CheckBoxes.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/WindowManager.h"
#include "ui/controls/PopupTemp.h"
#include "windows/social/guild/InterByulho.h"
#include "ui/controls/Board.h"
#include "windows/social/guild/InterCallToGuild.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/InterMunpa.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr uint32_t kTitleItem = 1008000189;  // grade 0

class TitleTest : public fakes::ManagerFixture {
public:
    TitleValues worn{0, 77, 0x112233, 0x445566};
    std::vector<TitleValues> shown;  // the own character's title as set
    std::vector<std::pair<int32_t, TitleValues>> others;

    TitleTest() {
        shell.AddImage(kTitleWindowImage, 256, 450);
        windows.Ops(S::kInterByulho).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterByulho(&m);
        };
        windows.Apply();
        TitleWindowLinkSet& l = TitleWindowLinks();
        l.ownTitle = [this](int) { return worn; };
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
        manager.reset();
        TitleWindowLinks() = TitleWindowLinkSet{};
    }
    InterByulho& T() { return *manager->WindowAs<InterByulho>(S::kInterByulho); }
    void Use(uint32_t item = kTitleItem) { T().CheckUseItem(item, 0, 12, 0); }
    void Deliver(PacketWriter& w, intptr_t extra = 0) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        T().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    static int32_t At(const std::vector<uint8_t>& p, int off) {
        return static_cast<int32_t>(p[off] | p[off + 1] << 8 | p[off + 2] << 16 |
                                    uint32_t{p[off + 3]} << 24);
    }
};

TEST_F(TitleTest, OpensOnTheWornTitleAndWrapsThroughNoTitle) {
    Use();
    ASSERT_TRUE(T().Open());
    EXPECT_STREQ(T().EntryName(), "worn now");
    EXPECT_FALSE(T().OkShown());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), worn);
    T().OnMessage(1012, 3, 0);  // previous: the last offered title
    EXPECT_STREQ(T().EntryName(), "Wise");
    EXPECT_TRUE(T().OkShown());
    EXPECT_EQ(shown.back().number, 4);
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
    T().PickColour(0x00FF00);
    EXPECT_EQ(shown.back().first, static_cast<int32_t>(0xFF00FF00u));
    EXPECT_EQ(shown.back().second, static_cast<int32_t>(0xFF00FF00u));
    T().OnMessage(1012, 6, 0);  // the second colour only
    T().PickColour(0x0000FF);
    EXPECT_EQ(shown.back().first, static_cast<int32_t>(0xFF00FF00u));
    EXPECT_EQ(shown.back().second, static_cast<int32_t>(0xFF0000FFu));
}

TEST_F(TitleTest, TheOldTitleShowsUntilTheAnswerApplies) {
    Use();
    T().OnMessage(1012, 4, 0);
    T().OnMessage(1012, 4, 0);  // "Brave"
    T().OnMessage(1012, 1, 0);
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 38u);
    EXPECT_EQ(p[0] | p[1] << 8, ownId);
    EXPECT_EQ(p[2] | p[3] << 8, 6000);
    EXPECT_EQ(At(p, 6), 0);    // grade
    EXPECT_EQ(At(p, 10), 12);  // bag slot
    EXPECT_EQ(static_cast<uint32_t>(At(p, 14)), kTitleItem);
    EXPECT_EQ(At(p, 22), 3);
    EXPECT_EQ(shown.back(), worn);
    EXPECT_FALSE(T().Open());
    for (uint16_t result : {0, 2}) {
        PacketWriter w(static_cast<uint16_t>(ownId), 6001, 6 + 32);
        w.U32(6, 0).U32(22, 3).U16(34, result);
        Deliver(w);
    }
    EXPECT_TRUE(others.empty());
    PacketWriter w(static_cast<uint16_t>(ownId), 6001, 6 + 32);
    w.U32(6, 0).U32(22, 3).U32(26, 5).U32(30, 6).U16(34, 1);
    Deliver(w, 1);  // the forwarded copy is not this window's
    EXPECT_TRUE(others.empty());
    Deliver(w);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].first, ownId);
    EXPECT_EQ(others[0].second, (TitleValues{0, 3, 5, 6}));
}

TEST_F(TitleTest, AnItemWithoutAGradeStopsAfterTheBox) {
    const unsigned before = platform::base::MessageBoxCount();
    Use(1008000190);
    EXPECT_EQ(platform::base::MessageBoxCount(), before + 1);
    EXPECT_FALSE(T().Open());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(shown.empty());
}

// The guild call.

class CallTest : public fakes::ManagerFixture {
public:
    CallTest() {
        windows.Ops(S::kInterCallToGuild).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCallToGuild(&m);
        };
        windows.Ops(S::kInterMunpa).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpa(10, 10, 0, &m);
        };
        windows.Apply();
        Build();
        std::strcpy(OwnCharacterInfo().name, "Hero");
        OwnCharacterInfo().guildId = 9;
        GuildRecord& r = G().info.record;
        r.guildId = 9;
        std::strcpy(r.name, "Devs");
        r.memberCount = 4;
        r.level = 4;
    }
    ~CallTest() override {
        manager.reset();
        OwnCharacterInfo() = CharacterInfo{};
        ClearOwnGuildValues();
    }
    InterCallToGuild& C() { return *manager->WindowAs<InterCallToGuild>(S::kInterCallToGuild); }
    InterMunpa& G() { return *manager->WindowAs<InterMunpa>(S::kInterMunpa); }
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
    static std::vector<uint8_t> List(const std::vector<Row>& rows, int size = kCallListBytes) {
        std::vector<uint8_t> p(static_cast<size_t>(size), 0);
        p[2] = GuildCallOpcode::kList & 0xFF;
        p[3] = GuildCallOpcode::kList >> 8;
        for (size_t n = 0; n < rows.size(); ++n) {
            p[4 + n] = static_cast<uint8_t>(rows[n].grade);
            std::memcpy(p.data() + 53 + 15 * n, rows[n].name, std::strlen(rows[n].name));
            p[788 + 2 * n] = static_cast<uint8_t>(rows[n].level);
            p[886 + n] = static_cast<uint8_t>(rows[n].presence);
        }
        return p;
    }
    // The guild's information (233): the record (guild 9 "Devs", the level, the count of the
    // rows), the rows and an empty notice.
    static std::vector<uint8_t> Info(const std::vector<Row>& rows, int level = 4) {
        const int n = static_cast<int>(rows.size());
        PacketWriter w(0, 233, 6 + 52 + 22 * n + 100);
        w.U32(6, 9).Text(10, "Devs").U16(26, static_cast<uint16_t>(level));
        w.U32(34, static_cast<uint32_t>(n));
        for (int i = 0; i < n; ++i) {
            const int off = 58 + 22 * i;
            w.Text(off, rows[static_cast<size_t>(i)].name);
            w.U16(off + 16, static_cast<uint16_t>(rows[static_cast<size_t>(i)].level));
            w.U16(off + 18, static_cast<uint16_t>(rows[static_cast<size_t>(i)].grade));
            w.U16(off + 20, static_cast<uint16_t>(rows[static_cast<size_t>(i)].presence));
        }
        return w.Bytes();
    }
    // A call list opens the window; the guild's answer to its request fills the rows.
    void Show(const std::vector<Row>& rows, int level = 4) {
        Deliver(List(rows));
        Deliver(Info(rows, level));
        sent.clear();
    }
    static std::vector<std::string> RowsOf(const Board* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(std::string(list->Row(i)->Text(1)) + " " + list->Row(i)->Text(2) +
                          (list->Row(i)->disabled ? " absent" : ""));
        return out;
    }
    static std::vector<uint8_t> Notice(uint16_t opcode, int32_t result = 0) {
        PacketWriter w(0, opcode, 10);
        w.U32(6, static_cast<uint32_t>(result));
        return w.Bytes();
    }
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
    EXPECT_EQ(p[6], 3);
    EXPECT_EQ(p[10], 1);
    EXPECT_EQ(p[22], 9);  // the guild window's guild id
}

TEST_F(CallTest, TheListOpensTheWindowAndTheResultClosesIt) {
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}, kCallListBytes - 1));
    EXPECT_FALSE(C().Shown());  // one byte short: ignored
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}), 0);
    EXPECT_FALSE(C().Shown());  // Receive's copy: the manager forwards this window's
    Show({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}});
    ASSERT_TRUE(C().Shown());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hero", "Walker"}));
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
    Show({{1, "Low", 10, 1}, {1, "High", 50, 1}, {1, "Zero", 0, 1}, {1, "Mid", 30, 1}});
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"High", "Mid", "Low"}));
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Low", "Mid", "High"}));
}

// The window's two lists show what the call reaches: officers above, plain members below, an
// absent member's row greyed; a sort reorders the rows.
TEST_F(CallTest, TheListsShowOfficersAboveMembersAndFollowASort) {
    Show({{6, "Hero", 30, 1}, {1, "Low", 10, 0}, {5, "Walker", 20, 1}, {1, "High", 50, 1}});
    ASSERT_TRUE(C().officerList && C().memberList);
    EXPECT_EQ(RowsOf(C().officerList), (std::vector<std::string>{"Hero 30", "Walker 20"}));
    EXPECT_EQ(RowsOf(C().memberList), (std::vector<std::string>{"High 50", "Low 10 absent"}));
    C().OnMessage(1012, 152, 0);  // level falling: High before Low either way; rising next
    C().OnMessage(1012, 152, 0);
    EXPECT_EQ(RowsOf(C().memberList), (std::vector<std::string>{"High 50", "Low 10 absent"}));
    C().OnMessage(1012, 151, 0);  // present first
    EXPECT_EQ(RowsOf(C().memberList), (std::vector<std::string>{"High 50", "Low 10 absent"}));
}

// Opening on a call list asks for the guild's information again (232) and shows nothing of the
// old copy meanwhile; only the answer to that request (233, the window's copy) fills the rows.
TEST_F(CallTest, AListAsksForTheGuildAndOnlyTheAnswerFillsTheRows) {
    Deliver(List({{6, "Hero", 30, 1}, {1, "Walker", 20, 1}}));
    ASSERT_TRUE(C().Shown());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 232, 0, 0, 0}));
    EXPECT_TRUE(C().RecordPending());
    EXPECT_EQ(C().officerList->Count() + C().memberList->Count(), 0);
    const std::vector<Row> guild{{6, "Hero", 30, 1}, {4, "Walker", 20, 1}, {1, "Low", 10, 0}};
    std::vector<uint8_t> shortInfo = Info(guild);
    shortInfo.resize(shortInfo.size() - 1);  // the notice one byte short
    Deliver(shortInfo);
    Deliver(Info(guild), 0);  // Receive's copy is not this window's
    EXPECT_TRUE(C().RecordPending());
    EXPECT_EQ(C().officerList->Count() + C().memberList->Count(), 0);
    Deliver(Info(guild));
    EXPECT_FALSE(C().RecordPending());
    EXPECT_EQ(RowsOf(C().officerList), (std::vector<std::string>{"Hero 30", "Walker 20"}));
    EXPECT_EQ(RowsOf(C().memberList), (std::vector<std::string>{"Low 10 absent"}));
    EXPECT_EQ(C().record.guildId, 9);
    // The guild window's own later answers leave the call's rows alone.
    Deliver(Info({{6, "Hero", 30, 1}}));
    EXPECT_EQ(C().officerList->Count() + C().memberList->Count(), 3);
    EXPECT_EQ(sent.size(), 1u);
    C().OnMessage(1012, 171, 0);
    Deliver(List({{6, "Hero", 30, 1}}));
    EXPECT_EQ(sent.size(), 2u);  // every opening asks again
    // No opening (and no request) while the ability reset is on.
    C().Open(false);
    resetMode = true;
    Deliver(List({{6, "Hero", 30, 1}}));
    EXPECT_FALSE(C().Shown());
    EXPECT_EQ(sent.size(), 2u);
}

// Every row has a check box, pressed through the window: with eight ticked in the two lists a
// further tick is refused (text 1196), a tick can always be taken off, and ticks follow the
// members through a sort.
TEST_F(CallTest, ANinthTickIsRefusedAndATickCanAlwaysBeTakenOff) {
    std::vector<Row> rows{{6, "Hero", 60, 1}, {5, "O1", 59, 1}, {4, "O2", 58, 1},
                          {3, "O3", 57, 1},   {2, "O4", 56, 1}, {2, "O5", 55, 1}};
    static const char* const kMembers[] = {"M0", "M1", "M2", "M3", "M4", "M5"};
    for (int i = 0; i < 6; ++i)
        rows.push_back({1, kMembers[i], 10 + i, 1});
    struct Lines : InterfaceManagerLink {
        std::vector<int> texts;
        void AddSysMessage(int text, int) override { texts.push_back(text); }
        ~Lines() override { SetInterfaceManagerLink(nullptr); }
    } boxLines;  // where a check box's refusal goes
    SetInterfaceManagerLink(&boxLines);
    WindowManager wm;  // the shown window is the active one and takes presses
    wm.RegisterWindow(C().frame);
    Show(rows);
    C().OnMessage(2, 1, 0);  // drawn: each shown row's box is placed and takes presses
    fakes::FakeCursor cursor(shell);
    Board& officers = *C().officerList;
    Board& members = *C().memberList;
    const auto press = [&](Board& list, int row) {
        CCheckBaks* box = list.RowCheckBox(row);
        EXPECT_TRUE(box);
        if (!box)
            return false;
        shell.mouseX = box->ScreenX() + 5;
        shell.mouseY = box->ScreenY() + 5;
        box->OnMessage(UiMessageKind::kPress, 0, 0);
        // The window hears of the change through the queue, as in a frame.
        while (ObjectMessageEntry* e = PopObjectMessage())
            if (OBJECT* target = ObjectAt(e->targetSlot); target && target->Serial() == e->targetSerial)
                target->OnMessage(e->kind, e->param, e->extra);
        return box->checked;
    };
    // The boxes sit over their rows inside the window.
    EXPECT_EQ(officers.RowCheckBox(1)->ScreenX(), C().frame->x + 18);
    EXPECT_EQ(officers.RowCheckBox(1)->ScreenY(), C().frame->y + 80 + 22);
    for (int r : {4, 5})  // below the shown rows: ticked as a scrolled list would have them
        officers.RowCheckBox(r)->SetCheck(true);
    for (int r : {1, 2, 3})
        EXPECT_TRUE(press(officers, r)) << r;
    for (int r : {0, 1, 2})
        EXPECT_TRUE(press(members, r)) << r;
    EXPECT_EQ(C().CheckedRows(), 8);
    EXPECT_TRUE(boxLines.texts.empty());
    EXPECT_FALSE(press(members, 3));
    EXPECT_EQ(boxLines.texts, std::vector<int>{1196});
    EXPECT_FALSE(press(officers, 2));  // taken off at eight
    EXPECT_TRUE(press(members, 3));
    EXPECT_EQ(C().CheckedRows(), 8);
    EXPECT_EQ(boxLines.texts, std::vector<int>{1196});
    const auto ticked = [&] {
        std::vector<std::string> out;
        for (Board* list : {&officers, &members})
            for (int i = 0; i < kBoardRows && list->RowCheckBox(i); ++i)
                if (list->RowCheckBox(i)->checked)
                    out.emplace_back(list->Row(i) ? list->Row(i)->Text(1) : "(no row)");
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = ticked();
    C().OnMessage(1012, 152, 0);  // members by level falling: M5 first
    EXPECT_EQ(std::string(members.Row(0)->Text(1)), "M5");
    EXPECT_EQ(ticked(), before);
}

// A present member's row has a grade menu by the guild window's rule; the own row's and a
// higher grade's stay shut, an absent member has none, a guild below level 3 has empty menus.
TEST_F(CallTest, GradeMenusFollowTheOwnGradeAndTheGuildLevel) {
    SetText(1081, "Elder");
    SetText(1069, "Disciple");
    const std::vector<Row> guild{
        {6, "Hero", 30, 1}, {5, "Walker", 20, 1}, {1, "Mid", 15, 1}, {1, "Low", 10, 0}};
    Show(guild);
    ASSERT_EQ(OwnGuildGrade, 6);
    const auto popupOf = [this](const char* name) -> PopupTemp* {
        for (Board* list : {C().officerList, C().memberList})
            for (int i = 0; i < list->Count(); ++i)
                if (std::string(list->Row(i)->Text(1)) == name)
                    return list->Row(i)->popup;
        return nullptr;
    };
    ASSERT_TRUE(popupOf("Hero") && popupOf("Walker") && popupOf("Mid"));
    EXPECT_FALSE(popupOf("Low"));
    EXPECT_FALSE(popupOf("Hero")->canShow);
    EXPECT_TRUE(popupOf("Walker")->canShow);
    EXPECT_EQ(popupOf("Walker")->itemCount, 6);
    EXPECT_STREQ(popupOf("Mid")->GetItemText(0), "Elder");
    EXPECT_STREQ(popupOf("Mid")->GetItemText(4), "Disciple");
    C().OnMessage(1078, 0, 0);  // a choice changes nothing here
    EXPECT_TRUE(sent.empty());
    C().OnMessage(1012, 171, 0);
    Show(guild, 2);
    ASSERT_TRUE(popupOf("Mid"));
    EXPECT_EQ(popupOf("Mid")->itemCount, 0);
    EXPECT_FALSE(popupOf("Mid")->GetItemText(0));
}

}  // namespace
