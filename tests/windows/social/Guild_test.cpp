/*
 * Feeds hand-built server packets to the guild window and checks what it shows, which globals it
 * sets and which packets it sends back; the GuildRules tests call the popup, sorting and parsing
 * functions without a window. The fixture prepares images, texts and link functions, builds the
 * window and empties the record of sent packets. Window tests then hand in bytes through Answer,
 * press buttons through OnMessage with raw message numbers and compare the captured packets.
 * Offsets count from the packet's start, so the payload begins at 6. Guild values live in globals,
 * which the fixture's destructor puts back.
 */
#include "windows/social/InterMunpa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "character/Pinokio.h"
#include "ui/EditBox.h"
#include "ui/InterPopupMenu.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "ui/controls/PopupTemp.h"
#include "windows/manager/ManagerFixture.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

struct Member {
    const char* name;
    int level, grade, presence;
};

// The guild information answer: the record, n rows (count may differ from the rows written)
// and the notice behind them.
std::vector<uint8_t> InfoAnswer(int level, const std::vector<Member>& rows, const char* notice,
                                int32_t count = -100, int honour = 500, int mark = 0) {
    const int n = static_cast<int>(rows.size());
    // 6 bytes of header, a 52-byte record, 22 bytes a row and 100 bytes of notice. Rows therefore
    // start at 58, and with two rows the notice starts at 58 + 44 = 102.
    PacketWriter w(0, GuildOpcode::kInfo, 6 + 52 + 22 * n + 100);
    w.U32(6, 1).Text(10, "Devs").U16(26, static_cast<uint16_t>(level)).U32(30, 77);
    // -100 stands for the true number of rows. -1 cannot play that part, because the payload test
    // sends it as a real count.
    w.U32(34, static_cast<uint32_t>(count == -100 ? n : count));
    w.U16(38, static_cast<uint16_t>(mark)).U32(42, static_cast<uint32_t>(honour));
    for (int i = 0; i < n; ++i) {
        const int at = 58 + 22 * i;
        w.Text(at, rows[i].name).U16(at + 16, static_cast<uint16_t>(rows[i].level));
        w.U16(at + 18, static_cast<uint16_t>(rows[i].grade));
        w.U16(at + 20, static_cast<uint16_t>(rows[i].presence));
    }
    // The notice follows the rows really written, so a count that is too large makes a reader look
    // for it past the packet's end.
    w.Text(58 + 22 * n, notice);
    return w.Bytes();
}

// Holds the scratch folder and the results that the link functions write into. Those functions
// keep the fixture's address, so the destructor has to empty GuildWindow() before the fixture is
// gone.
class GuildWindowTest : public fakes::ManagerFixture {
public:
    fakes::ScopedWorkDir work;
    std::vector<std::string> whispers;
    std::vector<int32_t> leftGuild;
    // The links read this and frameSeconds at the time of the call, so a test changes what the
    // window sees by assigning them, without building it again.
    int32_t ownGuild = 1;
    float frameSeconds = 0;

    GuildWindowTest() {
        // The mark folder lies beside the client's folder: both inside the scratch folder.
        std::filesystem::create_directories(work.Path() / "client");
        // Marks are stored beside the current folder, so the process has to stand in client for
        // the files to land directly under work.
        std::filesystem::current_path(work.Path() / "client");
        for (const char* image : {kGuildFrameImage, kGuildEditorImage, kGuildLeaveImage,
                                  kGuildHonourImage, kGuildHonourConfirmImage, kGuildQuizImage})
            shell.AddImage(image, 300, 300);
        for (const char* image : kGuildInviteImages)
            shell.AddImage(image, 300, 200);
        // Wider than the invitation images above, so that the centring test can tell the two
        // widths apart.
        shell.AddImage(kGuildInviteWidthImage, 400, 100);
        windows.Ops(S::kInterMunpa).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpa(10, 10, 0, &m);
        };
        windows.Ops(S::kInterChat).query = [this](OBJECT*, InterfaceQuery q,
                                                  intptr_t arg) -> intptr_t {
            // The name is copied into a string at once, so the test does not depend on the pointer
            // staying valid.
            if (q == InterfaceQuery::kStartWhisper)
                whispers.emplace_back(reinterpret_cast<const char*>(arg));
            return 0;
        };
        windows.Apply();
        InterfaceWorld().ownName = []() -> const char* { return "Hero"; };
        GuildWindowLinks& g = GuildWindow();
        g.ownExists = [] { return true; };
        g.ownGuildId = [this] { return ownGuild; };
        g.leaveGuild = [this](int32_t id) { leftGuild.push_back(id); };
        g.frameSeconds = [this] { return frameSeconds; };
        // Each number yields itself in angle brackets, so an expected string such as <1082> tells
        // which text the window took. The four texts below need words or format marks instead,
        // because they are joined with names and numbers.
        for (int n : {40, 147, 148, 409, 417, 418, 419, 420, 421, 464, 527, 528, 529, 1069, 1070,
                      1072, 1073, 1081, 1082, 1523, 1907, 1914, 1919, 2631, 2633})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(1527, "%s is %s");
        SetText(831, " gained");
        SetText(229, " lost");
        SetText(2630, "give %s %d?");
        Build();
        // Drops whatever building the window has sent, so that a test counts packets from zero.
        sent.clear();
    }
    ~GuildWindowTest() override {
        // The window goes first, while the link functions it may call still exist. The globals
        // reset after it would otherwise carry one test's guild into the next.
        manager.reset();
        GuildWindow() = GuildWindowLinks{};
        ClearOwnGuildValues();
        GuildPresenceToggle = GuildLevelToggle = 1;
    }
    InterMunpa& G() { return *manager->WindowAs<InterMunpa>(S::kInterMunpa); }
    // A negative length means the true size. A smaller one announces fewer bytes while the buffer
    // stays whole, which is how the short grade result is made. The scope must be alive during
    // OnMessage, as the message itself carries a pointer but no length.
    void Answer(std::vector<uint8_t> bytes, int length = -1) {
        const ReceivedPacketScope scope(length < 0 ? static_cast<int>(bytes.size()) : length);
        G().OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1);
    }
    void Answer(PacketWriter& w) { Answer(w.Bytes()); }
    // The opcode is in bytes 2 and 3, low byte first.
    std::vector<uint16_t> SentOpcodes() const {
        std::vector<uint16_t> out;
        for (const auto& p : sent)
            out.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
        return out;
    }
    // Column 1 holds the name and column 0 the grade text. The names come in display order, so
    // comparing them checks the sorting too.
    std::vector<std::string> Names(Board* b) {
        std::vector<std::string> out;
        for (int i = 0; i < b->Count(); ++i)
            out.emplace_back(b->Row(i)->Text(1));
        return out;
    }
    // The default guild: level 4, Hero the master.
    void Standard(int ownGrade = 6, int level = 4) {
        // The rows cover the special cases: Sleeper is offline, Ghost has level 0 and appears in
        // neither list, and Hero is marked absent but is the player. Grades 2 and up go to the
        // officers, grade 1 to the members.
        Answer(InfoAnswer(level,
                          {{"Walker", 20, 1, 1},
                           {"Sleeper", 25, 1, 0},
                           {"Hero", 30, ownGrade, 0},
                           {"Ghost", 0, 2, 1},
                           {"Elder", 40, 5, 1},
                           {"Aide", 35, 2, 1}},
                          "Hunt"));
    }
    // Changes the selection and then reports it with 1077, row first and list second. List 0 is
    // the officers, another number the members.
    void Select(int list, int row) {
        Board* b = list == 0 ? G().officers : G().members;
        b->SelectAll(false);  // a click selects one row
        b->Row(row)->selected = true;
        G().OnMessage(1077, row, list);
    }
    // The payload is a 2-byte id, the question and a 4-byte value at 522, which ends exactly at
    // 526 = 6 + 520. The window has to send id and value back with its answer.
    std::vector<uint8_t> Question(int id, const char* text, int32_t value) {
        PacketWriter w(0, GuildOpcode::kQuiz, 6 + 520);
        w.U16(6, static_cast<uint16_t>(id)).Text(8, text).U32(522, static_cast<uint32_t>(value));
        return w.Bytes();
    }
};

// At levels 4 and 5 the cases for grades 6, 5 and 3 offer each grade below the own one, highest
// first, and the master gets the transfer as well. At level 3 the master can give just 5 and 1,
// grade 5 just 1 and grade 4 nothing; at level 2 even the master has no items.
TEST(GuildRules, PopupItemsFollowTheOwnGradeAndTheGuildLevel) {
    struct Case {
        int grade, level;
        std::vector<int> grades;  // 0: the honour transfer
    } cases[] = {
        {6, 4, {5, 4, 3, 2, 1, 0}}, {5, 4, {4, 3, 2, 1}}, {3, 5, {2, 1}}, {2, 4, {}},
        {6, 3, {5, 1}},             {5, 3, {1}},          {4, 3, {}},     {6, 2, {}},
    };
    for (const Case& c : cases) {
        const GuildPopupItems items = GuildPopupFor(c.grade, c.level);
        EXPECT_EQ(std::vector<int>(items.grades, items.grades + items.count), c.grades)
            << "grade " << c.grade << " level " << c.level;
    }
    // An item number is a position in the list, not a grade: position 1 is grade 1 for a level-3
    // master, whose list is 5, 1, but would be grade 4 at level 4.
    EXPECT_EQ(GuildGradeForItem(6, 3, 1), 1) << "the second item of a level-3 master";
    EXPECT_EQ(GuildGradeForItem(6, 3, 0), 5);
    EXPECT_EQ(GuildGradeForItem(3, 4, 1), 1);
    // Grade 3 has two items here, so position 2 lies past the list and yields 0.
    EXPECT_EQ(GuildGradeForItem(3, 4, 2), 0);
}

TEST(GuildRules, TheMemberOrderKeepsGradesFirstAndDropsLevelZero) {
    // The rows fill just the front of a zeroed array; the remaining entries have level 0 and so
    // must not be counted.
    GuildMemberEntry m[kGuildMembers] = {};
    const Member rows[] = {{"a", 5, 1, 0}, {"b", 5, 1, 2}, {"c", 0, 6, 1},
                           {"d", 9, 3, 0}, {"e", 7, 6, 1}, {"f", 3, 9, 1}};
    for (int i = 0; i < 6; ++i) {
        std::strcpy(m[i].name, rows[i].name);
        m[i].level = static_cast<int16_t>(rows[i].level);
        m[i].grade = static_cast<int16_t>(rows[i].grade);
        m[i].presence = static_cast<int16_t>(rows[i].presence);
    }
    // c has level 0 and f has grade 9, and both are dropped, which leaves four. The grades then
    // run 6, 3, 1, 1, with b (presence 2) ahead of a (presence 0).
    EXPECT_EQ(SortGuildMembers(m), 4);
    std::string order;
    // A dropped entry must have an empty name, since a name left behind would show up in the
    // string.
    for (const GuildMemberEntry& e : m)
        order += e.name[0] ? e.name : "";
    EXPECT_EQ(order, "edba");
    // Direction 1 puts the highest level first: d with 9 leads e with 7.
    SortGuildByLevel(m, 1);
    EXPECT_STREQ(m[0].name, "d");
    SortGuildByPresence(m, 0);
    EXPECT_STREQ(m[0].name, "d") << "presence 0 first on the second click";
    SortGuildMembers(m);
    EXPECT_STREQ(m[0].name, "e") << "the grade order wins over the header sorts";
}

// The answer is read only when the record, the rows its count names and the notice fit.
TEST(GuildRules, GuildInfoIsReadOnlyWithinThePayload) {
    // A packet has 52 + 22 * rows + 100 bytes of payload. With 20 rows that is 592, while a count
    // of 138 needs 52 + 3036 = 3088 before the notice, so it is refused. With 71 or 138 full rows
    // 70 members are kept, yet the notice is still found behind the last row. The count 2147483647
    // tests the arithmetic: times 22 in 32 bits it would wrap to -22 and look small.
    struct Case {
        int32_t count;
        int rows;
        bool read;
        int kept;
    } cases[] = {{0, 0, true, 0},     {70, 70, true, 70},  {71, 71, true, 70},
                 {138, 138, true, 70}, {138, 20, false, 0}, {-1, 0, false, 0},
                 {2147483647, 3, false, 0}};
    for (const Case& c : cases) {
        std::vector<Member> rows(static_cast<size_t>(c.rows), Member{"m", 10, 1, 1});
        std::vector<uint8_t> p = InfoAnswer(4, rows, "late", c.count);
        GuildInfoBlock block{};
        char notice[kGuildNoticeSize] = {};
        // The parser gets the payload without the 6-byte header, so pointer and length move
        // together.
        const bool read =
            ReadGuildInfo(p.data() + 6, static_cast<int>(p.size()) - 6, &block, notice);
        EXPECT_EQ(read, c.read) << "count " << c.count;
        if (!read)
            continue;
        int kept = 0;
        for (const GuildMemberEntry& e : block.members)
            kept += e.name[0] != 0;
        EXPECT_EQ(kept, c.kept);
        EXPECT_STREQ(notice, "late") << "the notice behind the rows the server sent";
    }
}

TEST_F(GuildWindowTest, TheHotKeyOpensForAGuildAndAsksForTheInformation) {
    // Without a guild the toggle stays silent: the check further down finds text 40 alone, which
    // comes from the attempt on map 9001.
    ownGuild = 0;
    G().Toggle();
    EXPECT_FALSE(G().Shown());
    ownGuild = 1;
    map = 9001;
    G().Toggle();
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    map = 101;
    G().Toggle();
    EXPECT_TRUE(G().Shown());
    // Neither refused attempt has sent anything. The request is a bare 6-byte header with opcode
    // 232.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 232, 0, 0, 0}));
}

TEST_F(GuildWindowTest, TheListsShowOfficersAndMembersWithOnlineRowsEnabled) {
    Standard();
    // The officers stand in the order of their grades 6, 5, 2.
    EXPECT_EQ(Names(G().officers), (std::vector<std::string>{"Hero", "Elder", "Aide"}));
    EXPECT_EQ(Names(G().members), (std::vector<std::string>{"Walker", "Sleeper"}));
    EXPECT_STREQ(G().totalText->GetText(), "6") << "the level-0 member is counted";
    // The four are Hero, Elder, Aide and Walker: Sleeper is offline, and Ghost is left out here
    // although the total of 6 includes it.
    EXPECT_STREQ(G().onlineText->GetText(), "4") << "the own row is online off map 1201";
    EXPECT_STREQ(G().noticeText->GetText(), "Hunt");
    EXPECT_STREQ(G().officers->Row(0)->Text(0), "<1082>");
    EXPECT_EQ(OwnGuildGrade, 6);
    EXPECT_EQ(OwnGuildId, 1);
    EXPECT_STREQ(OwnGuildName, "Devs");
    EXPECT_TRUE(G().members->Row(1)->disabled) << "offline rows are greyed";
    EXPECT_FALSE(G().officers->Row(0)->popup->canShow) << "the own row never opens a popup";
    EXPECT_TRUE(G().officers->Row(1)->popup->canShow);
    // Position 5 is the transfer, behind the grades 5 to 1 in the master's popup.
    EXPECT_STREQ(G().members->Row(0)->popup->GetItemText(5), "<2633>");

    // Set directly, because Toggle would also ask the server for the information.
    G().frame->visible = 1;
    G().OnMessage(1049, 1, 1);
    EXPECT_TRUE(whispers.empty()) << "a greyed row starts no whisper";
    G().OnMessage(1049, 0, 1);
    EXPECT_EQ(whispers, std::vector<std::string>{"Walker"});
}

TEST_F(GuildWindowTest, AnOfficerOfGradeThreeReGradesOnlyLowerMembers) {
    // Grade 3 moves Hero between Elder and Aide, so Aide is row 2 in this test.
    Standard(3);
    BoardUnit* elder = G().officers->Row(0);
    ASSERT_STREQ(elder->Text(1), "Elder");
    EXPECT_FALSE(elder->popup->canShow);
    EXPECT_TRUE(G().officers->Row(2)->popup->canShow) << "Aide, grade 2";
    EXPECT_EQ(G().members->Row(0)->popup->itemCount, 2);
    Select(1, 0);
    // 1078 carries the position in the popup and then the list. Position 1 is grade 1 for this
    // officer, which would change nothing for Walker and so is not sent.
    G().OnMessage(1078, 1, 1);
    ASSERT_EQ(sent.size(), 0u) << "Walker is grade 1 already";
    Select(0, 2);
    G().OnMessage(1078, 1, 0);
    ASSERT_EQ(sent.size(), 1u);
    // 22 bytes: the header, a 2-byte grade at 6 and 14 bytes of name at 8.
    PacketWriter expect(0, GuildOpcode::kGrade, 22);
    expect.U16(6, 1).Text(8, "Aide");
    EXPECT_EQ(sent[0], expect.Bytes());
}

// The member context menu: refused below grade 3, for the own row and for a member not below the
// own grade; its entries follow the row popups' rules; a choice re-grades the member the menu
// was opened over even when the lists were re-sorted since, and 4096 opens the honour dialog.
TEST_F(GuildWindowTest, TheMemberMenuFollowsThePopupRulesForTheRememberedMember) {
    namespace pm = NameSpace_PopupMenu;
    pm::PopupMenuSettings settings;
    settings.owner = &G();
    pm::InterPopupMenu menu(settings);
    // Menu ids run against the grades: the grade is 6 minus the id, so id 1 gives grade 5 and id 5
    // gives grade 1. The entries exist from the start, and the window picks which of them are
    // shown.
    for (uint16_t id : {1, 2, 3, 4, 5, kGuildMenuHonour})
        menu.AddItem("x", 1, id, pm::kNoParentGroup, 0);
    auto shown = [&menu] {
        std::vector<int> out;
        for (const auto& item : menu.FindGroup(1)->items)
            if (item->shown)
                out.push_back(item->id);
        return out;
    };

    // Grade 3 in a level-4 guild: only grades 2 and 1 (ids 4 and 5), no honour entry.
    Standard(3);
    Select(0, 0);  // Elder, grade 5
    EXPECT_FALSE(G().CanOpenMenu(&menu, pm::kMenuKind, 0, 0));
    Select(0, 2);  // Aide, grade 2
    // A successful opening also makes the window remember Aide, as the commands below name no
    // member.
    ASSERT_TRUE(G().CanOpenMenu(&menu, pm::kMenuKind, 0, 0));
    EXPECT_EQ(shown(), (std::vector<int>{4, 5}));
    // The command itself is checked too, not just the display: id 2 would give 6 - 2 = 4 and is
    // not among the shown entries.
    G().OnMenuCommand(&menu, pm::kMenuKind, 2, nullptr);
    EXPECT_TRUE(sent.empty()) << "grade 4 is above what a grade-3 officer gives";
    G().OnMenuCommand(&menu, pm::kMenuKind, 5, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    PacketWriter expect(0, GuildOpcode::kGrade, 22);
    expect.U16(6, 1).Text(8, "Aide");
    EXPECT_EQ(sent[0], expect.Bytes());

    // The master of a level-4 guild: all five grades and the honour entry. The own row and a
    // member below grade 3's officer refuse.
    sent.clear();
    Standard(6);
    Select(0, 0);  // Hero
    EXPECT_FALSE(G().CanOpenMenu(&menu, pm::kMenuKind, 0, 0));
    Select(1, 0);  // Walker
    ASSERT_TRUE(G().CanOpenMenu(&menu, pm::kMenuKind, 0, 0));
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4, 5, kGuildMenuHonour}));
    // A fresh list sorts Walker elsewhere: the command still goes to Walker.
    Answer(InfoAnswer(4, {{"Hero", 30, 6, 1}, {"Aide", 35, 2, 1}, {"Zed", 9, 1, 1},
                          {"Walker", 20, 1, 0}}, "Hunt"));
    // Id 1 gives grade 5. The remembered member decides, as a remembered row number could now
    // point at Zed.
    G().OnMenuCommand(&menu, pm::kMenuKind, 1, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    PacketWriter toFive(0, GuildOpcode::kGrade, 22);
    toFive.U16(6, 5).Text(8, "Walker");
    EXPECT_EQ(sent[0], toFive.Bytes());
    // The remembered member outlasts the first command, so no new opening is needed.
    G().OnMenuCommand(&menu, pm::kMenuKind, kGuildMenuHonour, nullptr);
    EXPECT_STREQ(G().honourTarget, "Walker");
    EXPECT_TRUE(G().IsHonourTransferOpen());

    // Below grade 3 the menu never opens.
    G().SetHonourMode(0);
    Standard(2);
    Select(1, 0);
    EXPECT_FALSE(G().CanOpenMenu(&menu, pm::kMenuKind, 0, 0));
}

TEST_F(GuildWindowTest, AGradeRequestCarriesFourteenBytesOfTheName) {
    Answer(InfoAnswer(4, {{"Hero", 30, 6, 1}, {"Fifteen_Chars_X", 9, 1, 1}}, "x"));
    Select(1, 0);
    G().OnMessage(1078, 0, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 22u);
    // The length is given explicitly because the 15-character name fills the field and no
    // terminator follows within the packet: 8 + 14 = 22.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][8]), 14), "Fifteen_Chars_");
}

TEST_F(GuildWindowTest, TheNoticeEditorRefusesShortAndForeignTextAndKeepsIt) {
    Standard();
    // Button 103 opens the editor, which also raises WindowBusyFlag until it closes.
    G().OnMessage(1012, 103, 0);
    ASSERT_TRUE(G().editor->visible);
    EXPECT_EQ(WindowBusyFlag, 1u);
    G().editorBox->SetText("x");
    // Message 1005 with 13 is the Enter key. The editor has to stay open after a refusal, or the
    // typed text would be lost.
    G().OnMessage(1005, 0, 13);
    EXPECT_EQ(LineTexts(), std::vector<int>{1907});
    EXPECT_TRUE(G().editor->visible);
    G().editorBox->SetText("a@b!");
    G().OnMessage(1005, 0, 13);
    EXPECT_EQ(lines.back().scratch, "<147>\n<148>\n") << "Enter checks the characters as 104 does";
    EXPECT_TRUE(G().editor->visible);
    char kept[32];
    EXPECT_STREQ(G().editorBox->GetText(kept, sizeof kept), "a@b!");
    EXPECT_TRUE(sent.empty());
    G().editorBox->SetText("Dawn");
    G().OnMessage(1012, 104, 0);
    EXPECT_FALSE(G().editor->visible);
    EXPECT_EQ(WindowBusyFlag, 0u);
    ASSERT_EQ(sent.size(), 1u);
    // A 4-byte guild id at 6 and 100 bytes of text at 10 make 110.
    PacketWriter expect(0, GuildOpcode::kNotice, 110);
    expect.U32(6, 1).Text(10, "Dawn");
    EXPECT_EQ(sent[0], expect.Bytes());
}

TEST_F(GuildWindowTest, MembershipRequestsCarryTheirKindsAndCodes) {
    // The window must know the invitee beforehand: the answer brings id 12 without a name, but the
    // cancel request needs the name as well.
    G().RememberInvitee(12, "Walker");
    PacketWriter invite(44, GuildOpcode::kMemberAnswer, 40);
    invite.U16(6, 12).U8(23, 1).U8(24, 10);
    Answer(invite);
    EXPECT_EQ(G().inviteBox->GetPage(), 0) << "the inviter may cancel";
    EXPECT_STREQ(G().inviteText->GetText(), "<419>\n<420>\n");
    // Pressed now, as the next packet turns the box to page 1.
    G().OnMessage(1012, 97, 0);
    PacketWriter own(44, GuildOpcode::kMemberAnswer, 40);
    // The same kind and code with the player's own id means that he is the one invited. The
    // inviter's id 44 comes from the header, not from the payload.
    own.U16(6, static_cast<uint16_t>(ownId)).Text(8, "Elder").U8(23, 1).U8(24, 10);
    Answer(own);
    EXPECT_EQ(G().inviteBox->GetPage(), 1);
    EXPECT_EQ(G().inviterId, 44);
    G().OnMessage(1012, 98, 0);
    G().OnMessage(1012, 99, 0);
    ASSERT_EQ(sent.size(), 3u);
    // Requests carry kind 2. Button 97 gives code 23 and goes to the invitee 12; button 98 gives
    // 21 and goes to the inviter 44; button 99 gives 22.
    EXPECT_EQ(sent[0][23], 2);
    EXPECT_EQ(sent[0][24], 23);
    EXPECT_EQ(sent[0][6], 12);
    // In this request the name is at 25, behind kind and code; in an answer it is at 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][25])), "Walker");
    EXPECT_EQ(sent[1][24], 21);
    EXPECT_EQ(sent[1][6], 44);
    EXPECT_EQ(sent[2][24], 22);

    PacketWriter other(44, GuildOpcode::kMemberAnswer, 40);
    other.U16(6, static_cast<uint16_t>(ownId)).U8(23, 1).U8(24, 12);
    Answer(other);
    EXPECT_EQ(G().inviteBox->GetPage(), 1) << "an own invitation with another code keeps the page";
    PacketWriter refused(44, GuildOpcode::kMemberAnswer, 40);
    // The same code 12, now with an id that is not the player's, does change the page.
    refused.U16(6, 12).U8(23, 1).U8(24, 12);
    Answer(refused);
    EXPECT_EQ(G().inviteBox->GetPage(), 2);
    EXPECT_STREQ(G().inviteText->GetText(), "<421>\n");
}

TEST_F(GuildWindowTest, ARemovalWithCodeThirtyTwoClosesTheWindowAndTheBox) {
    G().Toggle();
    Standard();
    G().inviteBox->visible = 1;
    // Toggle has sent its own 232, so the record is emptied to make the request after the removal
    // visible.
    sent.clear();
    PacketWriter removed(0, GuildOpcode::kMemberAnswer, 40);
    // Kind 4 is at 23 and code 32 at 24. The id 12 is what leaveGuild receives.
    removed.U16(6, 12).Text(8, "Walker").U8(23, 4).U8(24, 32);
    Answer(removed);
    EXPECT_FALSE(G().Shown());
    EXPECT_FALSE(G().inviteBox->visible);
    EXPECT_EQ(leftGuild, std::vector<int32_t>{12});
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>{232});
}

TEST_F(GuildWindowTest, ShortOrOutOfBoundsAnswersChangeNothing) {
    Standard();
    // One row gives 52 + 22 + 100 = 174 bytes of payload, far below what 138 rows need, so the
    // lists from Standard must survive.
    std::vector<uint8_t> big = InfoAnswer(4, {{"Hero", 30, 6, 1}}, "n", 138);
    Answer(big);
    EXPECT_EQ(Names(G().officers).size(), 3u) << "a count past the payload is refused";
    // A count of 0 is valid, so unlike above the lists are emptied.
    std::vector<uint8_t> none = InfoAnswer(4, {}, "empty");
    Answer(none);
    EXPECT_EQ(G().officers->Count(), 0);
    EXPECT_EQ(OwnGuildGrade, 6) << "a list without the own name keeps the own values";
    // One byte less than the 34 of payload in the membership test, where kind 1 and code 10 are
    // accepted.
    PacketWriter shortMember(0, GuildOpcode::kMemberAnswer, 6 + 33);
    shortMember.U8(23, 1).U8(24, 10);
    Answer(shortMember);
    EXPECT_FALSE(G().inviteBox->visible);
    PacketWriter grade(0, GuildOpcode::kGradeResult, 6 + 22);
    grade.U16(6, 0).U8(25, 5).Text(27, "W");
    // The buffer is whole, but 27 bytes are announced and the name starts at 27, just outside.
    Answer(grade.Bytes(), 6 + 21);
    EXPECT_TRUE(lines.empty()) << "a grade result shorter than its name is dropped";
}

TEST_F(GuildWindowTest, ResultsShowTheirTexts) {
    Standard();
    lines.clear();
    PacketWriter grade(0, GuildOpcode::kGradeResult, 6 + 28);
    // The result is at 6, the grade at 25 and the name at 27. Grade 5 maps to text 1081, as grade
    // 6 does to 1082 in the lists.
    grade.U16(6, 0).U8(25, 5).Text(27, "Walker");
    Answer(grade);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Walker is <1081>");
    for (int result : {1, 77}) {
        PacketWriter r(0, GuildOpcode::kGradeResult, 6 + 22);
        r.U16(6, static_cast<uint16_t>(result)).Text(27, "W");
        Answer(r);
    }
    PacketWriter guild(0, GuildOpcode::kResult, 10);
    guild.U32(6, 0);
    Answer(guild);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1023, 1914, 1919, 1523}));
    sent.clear();
    // A notice result makes the window ask for the guild information again.
    PacketWriter notice(0, GuildOpcode::kNoticeResult, 8);
    Answer(notice);
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>{232});
    lines.clear();
    // The sign chooses the text and is dropped from the number: -7 becomes 7 lost. 0 prints
    // nothing, hence two lines for three packets.
    for (int64_t amount : {int64_t{25}, int64_t{-7}, int64_t{0}}) {
        PacketWriter a(0, GuildOpcode::kAmount, 14);
        a.S64(6, amount);
        Answer(a);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "25 gained");
    EXPECT_EQ(lines[1].scratch, "7 lost");
}

TEST_F(GuildWindowTest, AMarkAnswerWritesTheFileTheWindowThenFinds) {
    // The mark field at 12 doubles as an error code: -1 shows text 528 and -2 text 527. As an
    // unsigned number -1 is 65535, so the check below makes sure that no file was written under
    // it.
    for (int16_t refused : {int16_t{-1}, int16_t{-2}}) {
        PacketWriter m(0, GuildOpcode::kMark, 6 + 778);
        m.U32(6, 1).U16(12, static_cast<uint16_t>(refused));
        Answer(m);
    }
    EXPECT_EQ(LineTexts(), (std::vector<int>{528, 527}));
    EXPECT_FALSE(GuildMarkFileExists(1, 0xFFFF));
    PacketWriter m(0, GuildOpcode::kMark, 6 + 778);
    m.U32(6, 1).U16(12, 3);
    // The 768 bytes from 14 on make 256 triples; the first and third byte of each are set.
    for (int i = 0; i < 768; i += 3)
        m.U8(14 + i, 0xFF).U8(14 + i + 2, 0xFF);
    Answer(m);
    EXPECT_EQ(LineTexts().back(), 529);
    EXPECT_TRUE(GuildMarkFileExists(1, 3));
    EXPECT_TRUE(std::filesystem::exists(work.Path() / "datas" / "interface" / "guild" / "1_3.d2s"));
    // One byte short of 778 is enough to drop the whole mark.
    PacketWriter shortMark(0, GuildOpcode::kMark, 6 + 777);
    shortMark.U32(6, 1).U16(12, 4);
    Answer(shortMark);
    EXPECT_FALSE(GuildMarkFileExists(1, 4));
}

TEST_F(GuildWindowTest, TheHonourTransferTakesDigitsAndCapsTheAmount) {
    Standard();
    Select(1, 0);
    // Position 5 in the master's popup is the transfer, which opens the dialog in state 3.
    G().OnMessage(1078, 5, 1);
    ASSERT_EQ(G().honourState, 3);
    EXPECT_TRUE(G().IsHonourTransferOpen());
    G().honourEdit->SetText("1a2b");
    // The letters are removed by the frame message 8, so it has to come before the text is read.
    G().OnMessage(8, 0, 0);
    char text[16];
    EXPECT_STREQ(G().honourEdit->GetText(text, sizeof text), "12");
    G().honourEdit->SetText("0");
    G().OnMessage(1012, 127, 0);
    EXPECT_EQ(G().honourState, 3) << "an amount of 0 does nothing";
    // InfoAnswer gives the guild 500 honour by default, so 900 is cut to 500 and text 2631 is
    // shown. The state stays 3: the corrected amount needs a second press.
    G().honourEdit->SetText("900");
    G().OnMessage(1012, 127, 0);
    EXPECT_EQ(G().honourState, 3);
    EXPECT_STREQ(G().honourEdit->GetText(text, sizeof text), "500");
    EXPECT_EQ(LineTexts().back(), 2631);
    G().OnMessage(1012, 127, 0);
    ASSERT_EQ(G().honourState, 4);
    EXPECT_STREQ(G().honourConfirmText->GetText(), "give Walker 500?");
    G().OnMessage(1012, 133, 0);
    EXPECT_EQ(G().honourState, 0);
    ASSERT_EQ(sent.size(), 1u);
    PacketWriter expect(0, GuildOpcode::kHonour, 34);
    expect.U16(6, 20).U32(10, 500).U32(14, 1).Text(18, "Walker");
    EXPECT_EQ(sent[0], expect.Bytes());
}

TEST_F(GuildWindowTest, TheQuizCountsDownAndAnswersOnceAndANewQuestionReplacesTheOld) {
    Answer(Question(4, "Which?", 99));
    ASSERT_TRUE(G().QuizShown());
    EXPECT_STREQ(G().quizCountdown->GetText(), "10");
    EXPECT_STREQ(G().quizText->GetText(), "Which? ");
    // Arrives while the first is open; id 5 and value 123 must go out later, not 4 and 99.
    Answer(Question(5, "Second?", 123));
    ASSERT_TRUE(G().QuizShown()) << "the second question is shown in place of the first";
    EXPECT_STREQ(G().quizText->GetText(), "Second? ");
    G().quizAnswer->SetText("blue");
    // Each frame message adds frameSeconds: 4.5 leaves 5.5, shown as 5; a second one makes 9.0 and
    // sends nothing; the frame of 1.5 brings 10.5, past the limit of 10.
    frameSeconds = 4.5f;
    G().OnMessage(8, 0, 0);
    EXPECT_STREQ(G().quizCountdown->GetText(), "5");
    G().OnMessage(8, 0, 0);
    EXPECT_TRUE(sent.empty()) << "exactly 10 seconds do not answer yet";
    frameSeconds = 1.5f;
    G().OnMessage(8, 0, 0);
    // One frame more than needed shows that the closed quiz does not answer twice.
    G().OnMessage(8, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(G().QuizShown());
    PacketWriter expect(0, GuildOpcode::kQuiz, 142);
    expect.U16(6, 5).Text(8, "blue").U32(138, 123);
    EXPECT_EQ(sent[0], expect.Bytes());
}

TEST_F(GuildWindowTest, ServerPacketsCountOnlyWithExtraOne) {
    std::vector<uint8_t> p = InfoAnswer(4, {{"Hero", 30, 6, 1}}, "x");
    // The message is sent by hand, since Answer passes 1 as the last argument. One scope covers
    // both calls.
    const ReceivedPacketScope scope(static_cast<int>(p.size()));
    G().OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 0);
    // The grade starts at 0 because the destructor clears the guild values after each window test.
    EXPECT_EQ(OwnGuildGrade, 0);
    G().OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 1);
    EXPECT_EQ(OwnGuildGrade, 6);
}

TEST_F(GuildWindowTest, TheInvitationBoxIsCentredByTheLoginBoxWidth) {
    shell.screenW = 1000;
    G().OnMessage(1097, 0, 0);
    // (1000 - 400) / 2 = 300; the box's own image width of 300 would give 350.
    EXPECT_EQ(G().inviteBox->x, 300);
    EXPECT_EQ(G().inviteBox->y, 95);
}

}  // namespace
