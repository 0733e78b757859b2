// The guild services at an NPC: founding a guild (kind 5) and the guild-war windows (115-117)
// over the real dialogue box and a real guild window.
#include <gtest/gtest.h>

#include <string>

#include "CareFixture.h"
#include "character/Pinokio.h"
#include "framework/GuildTypeLabels.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/social/guild/GuildUniform.h"
#include "windows/social/guild/GuildWar.h"
#include "windows/social/guild/InterMunpaCloth.h"
#include "windows/social/guild/InterMunpaWearSynthesis.h"
#include "windows/npcservice/GuildWarNpc.h"
#include "windows/npcservice/InterNPCMunpa.h"
#include "windows/social/InterMunpa.h"

namespace {

using namespace caretest;

// Runs the guild services in the real dialogue box beside a real InterMunpa. A test opens a talk
// with the smith, grants a service kind, clicks controls by id and hands server answers to the
// window with Deliver, then checks the packets, text lines and closes that were recorded. The war
// windows read the guild's state from the guild window, so Master has to fill that window before
// OpenWar.
class GuildServiceTest : public CareTest {
public:
    GuildServiceTest() {
        // Guild() casts this slot to InterMunpa without a check, so the slot needs a factory that
        // makes the real window, and it has to be in place before Apply and Build run.
        windows.Ops(S::kInterMunpa).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpa(10, 10, 0, &m);
        };
        windows.Apply();
        InstallNpcServices();  // the recording windows took the box's slot again
        Build();
        GuildWindow().ownExists = [] { return true; };
        GuildFoundingLinks().suffixText = [](int, int index) {
            static const char* const kSuffix[8] = {"", "ab", "c", "de", "fgh", "i", "jk", "l"};
            return kSuffix[index];
        };
        // Each of these texts becomes its own number in angle brackets, so a composed text shows
        // which entry it was built from: 459 turns up as "<459>" in the founding question.
        for (int n : {139, 147, 148, 429, 452, 453, 454, 455, 456, 457, 458, 459, 460, 1143, 1366,
                      2636, 2637, 2638, 2642, 2643, 2644, 2656, 2657, 2658, 2659, 2664, 2665,
                      2668, 2673, 2674, 2691})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(461, "free:");
        // These two need real conversions because the windows format into them: a name and four
        // numbers here, a map name in 2646.
        SetText(2647, "%s %d (%d %d %d)");
        SetText(2646, "go to %s?");
        CharacterInfo& own = OwnCharacterInfo();
        own.side = 1;
        own.grade = 2;
        // Enough for both services: founding is accepted at 1000000 and the war entry still
        // refuses 49999999, so a test that wants a money refusal has to lower it itself.
        own.money = 60000000;
    }
    // The link sets and the own guild values live outside the fixture object. Without this reset
    // the next test would start with this one's suffixes and guild.
    ~GuildServiceTest() override {
        GuildWindow() = GuildWindowLinks{};
        GuildFoundingLinks() = GuildFoundingLinkSet{};
        ClearOwnGuildValues();
    }
    InterNPCMunpa& Founding() {
        // The cast is unchecked here and in the accessors below; it holds because the constructor
        // installed the real services in the box.
        return *static_cast<InterNPCMunpa*>(Box().Service(W::kGuildFounding));
    }
    InterNpc_GuildWar_Enter& Enter() {
        return *static_cast<InterNpc_GuildWar_Enter*>(Box().Service(W::kGuildWarEnter));
    }
    InterNpc_GuildWar_ShowRank& Rank() {
        return *static_cast<InterNpc_GuildWar_ShowRank*>(Box().Service(W::kGuildWarRank));
    }
    InterNpc_GuildWar_Cancel& Cancel() {
        return *static_cast<InterNpc_GuildWar_Cancel*>(Box().Service(W::kGuildWarCancel));
    }
    InterMunpaWearSynthesis& Wear() {
        return *static_cast<InterMunpaWearSynthesis*>(Box().Service(W::kGuildWearSynthesis));
    }
    InterMunpaCloth& Uniform() {
        return *static_cast<InterMunpaCloth*>(Box().Service(W::kGuildUniform));
    }
    InterMunpa& Guild() { return *manager->WindowAs<InterMunpa>(S::kInterMunpa); }
    void OpenFounding() {
        OpenTalk(kSmith);
        Grant(5);
        // A failed ASSERT inside a helper returns from the helper alone, so the calling test would
        // still run on.
        ASSERT_TRUE(Founding().Shown());
        // Drops what opening the talk and granting the service recorded, so the tests count from
        // the first click.
        sent.clear();
        lines.clear();
    }
    void Type(const char* name) { Founding().nameBox->SetText(name); }
    void Click(OBJECT& w, int id) { w.OnMessage(1012, id, 0); }
    // A founding answer (228 or 230) for the name with the result.
    void NameAnswer(uint16_t opcode, const char* name, uint16_t result, intptr_t extra = 1) {
        // Six header bytes and 18 of body: the name has the 16 bytes from offset 6 to 21, the
        // result follows at 22, and the whole is 24 bytes.
        PacketWriter w(0, opcode, 6 + 18);
        w.Text(6, name).U16(22, result);
        Deliver(Founding(), w, extra);
    }
    std::string SentName(size_t i) const {
        // Reads the name as a C string from the start of the body, so it depends on the zero byte
        // behind the name. The at() call throws when fewer packets were sent, instead of reading
        // past the list.
        return std::string(reinterpret_cast<const char*>(sent.at(i).data() + 6));
    }
    // The master of a guild of the level with the honour, Hero and Walker on-line.
    void Master(int level = 4, int honour = 500) {
        CharacterInfo& own = OwnCharacterInfo();
        own.guildId = 1;
        // The rank is kept in the character info, in OwnGuildGrade and in the member entry below.
        // The three are set alike here; a test that wants a lower rank overrides guildRank after
        // this call.
        own.guildRank = 6;
        OwnGuildGrade = 6;
        GuildRecord& r = Guild().info.record;
        r.guildId = 1;
        std::strcpy(r.name, "Devs");
        r.level = static_cast<int16_t>(level);
        r.honour = honour;
        // Has to match the number of member entries filled below.
        r.memberCount = 2;
        GuildMemberEntry* m = Guild().info.members;
        std::strcpy(m[0].name, "Hero");
        m[0].grade = 6;
        m[0].presence = 1;
        m[0].level = 30;
        std::strcpy(m[1].name, "Walker");
        m[1].grade = 1;
        m[1].presence = 1;
        m[1].level = 20;
        // Comes last, when the record and both members are complete. In this state the application
        // lists Hero alone, although Walker is on-line too.
        Guild().RefreshParticipantChecks(true);
    }
    // Unlike OpenFounding this does not clear the lines after the grant, because the entry
    // window's refusals appear while it opens.
    void OpenWar(int kind) {
        OpenTalk(kSmith);
        Grant(kind);
    }
    // A negative result such as -2 travels as its 32-bit two's complement. The default extra is 0
    // here but 1 in NameAnswer: the war windows act on the direct copy, the founding window on the
    // one the box forwards.
    void Result(OBJECT& w, uint16_t opcode, int32_t value, intptr_t extra = 0) {
        PacketWriter p(0, opcode, 10);
        p.U32(6, static_cast<uint32_t>(value));
        Deliver(w, p, extra);
    }
};

TEST_F(GuildServiceTest, TheSuffixWrapsBothWays) {
    OpenFounding();
    EXPECT_EQ(Founding().suffix, 1);
    // Button 95 steps down. From 1 it goes to 7 and not to 0, so the step passes over the empty
    // suffix; 96 steps up and returns from 7 to 1.
    Click(Founding(), 95);
    EXPECT_EQ(Founding().suffix, 7);
    Click(Founding(), 96);
    EXPECT_EQ(Founding().suffix, 1);
}

// The suffix is the label the data tables give the own side's suffix index; a side or an index
// the table does not name adds nothing.
TEST_F(GuildServiceTest, TheSuffixIsTheOwnSidesLabelOfTheDataTables) {
    InstallGuildServiceWindows();  // the labels of the tables in place of the fixture's
    // The table has eight records a side, found at side * 8 + suffix index: 8 + 2 is side 1 and 16
    // + 2 is side 2. Side 3 would need record 26, past the 24 here, so the name stays bare.
    GuildTypeLabels().assign(24, GuildTypeLabelRecord{});
    GuildTypeLabels()[8 + 2].SetU16(0, 5141);
    GuildTypeLabels()[16 + 2].SetU16(0, 5148);
    SetText(5141, "Clan");
    SetText(5148, "Gang");
    OpenFounding();
    Type("Devs");
    // Moves the suffix from 1 to 2, the index both labels were stored under.
    Click(Founding(), 96);
    const struct {
        int side;
        const char* full;
    } cases[] = {{1, "DevsClan"}, {2, "DevsGang"}, {3, "Devs"}};
    for (const auto& c : cases) {
        // FullName looks the side up at the call, so changing it takes effect without opening the
        // window again.
        OwnCharacterInfo().side = c.side;
        EXPECT_EQ(Founding().FullName(), c.full);
    }
    // Suffix 3 leads to record 11, which exists but is blank, and so it adds nothing.
    Click(Founding(), 96);
    OwnCharacterInfo().side = 1;
    EXPECT_EQ(Founding().FullName(), "Devs");
    // The label table is shared with other tests and the fixture's destructor does not empty it.
    GuildTypeLabels().clear();
}

TEST_F(GuildServiceTest, TheFullNameMustLeaveRoomForItsTerminator) {
    OpenFounding();
    struct Case {
        const char* name;
        bool sent;
    };
    // Suffix 1 is "ab": 13 + 2 reaches 15 and is refused; 12 + 2 is sent.
    for (const Case& c : {Case{"Abcdefghijklm", false}, Case{"Abcdefghijkl", true}}) {
        SCOPED_TRACE(c.name);
        sent.clear();
        lines.clear();
        // No answer arrives in this loop, so a check still marked as waiting would swallow the
        // next click.
        Founding().waiting = 0;
        Type(c.name);
        Click(Founding(), 97);
        EXPECT_EQ(Opcodes(), c.sent ? std::vector<int>{227} : std::vector<int>{});
        EXPECT_EQ(LineTexts(), c.sent ? std::vector<int>{} : std::vector<int>{1143});
    }
    // Left over from the second case: 12 letters and the two of the suffix make 14.
    EXPECT_EQ(SentName(0), "Abcdefghijklab");
}

TEST_F(GuildServiceTest, OneCheckAtATimeAndAFreeNameOpensTheNotice) {
    OpenFounding();
    Type("Blade");
    Click(Founding(), 97);
    // The first check is still unanswered, so this click sends nothing and one 227 is recorded.
    Click(Founding(), 97);
    ASSERT_EQ(Opcodes(), std::vector<int>{227});
    EXPECT_EQ(sent[0].size(), 24u);
    EXPECT_EQ(SentName(0), "Bladeab");
    // Result 99 means the name is free; the other results tested here, 1 and 6, are refusals with
    // a line of their own.
    NameAnswer(228, "Bladeab", 99);
    EXPECT_EQ(Founding().boxPage, 0);
    EXPECT_STREQ(Founding().boxText->GetText(), "free: Bladeab\n");
    EXPECT_STREQ(Founding().approvedName, "Bladeab");
    // OK on the notice hides it and the talk goes on; the answer freed the next check.
    Click(Founding(), 98);
    EXPECT_EQ(Founding().boxPage, -1);
    EXPECT_EQ(Closes(), 0);
    Click(Founding(), 97);
    EXPECT_EQ(Opcodes(), (std::vector<int>{227, 227}));
}

TEST_F(GuildServiceTest, ARefusedNameEmptiesTheBox) {
    OpenFounding();
    Type("Blade");
    Click(Founding(), 97);
    NameAnswer(228, "Bladeab", 6);
    EXPECT_EQ(LineTexts(), std::vector<int>{453});
    // The typed name goes and nothing is approved, so the player has to type and check again.
    EXPECT_STREQ(Founding().nameBox->GetString(), "");
    EXPECT_EQ(Founding().approvedName[0], '\0');
}

TEST_F(GuildServiceTest, FoundingChecksAgainAfterTheNameChanged) {
    OpenFounding();
    Type("Blade");
    Click(Founding(), 97);
    NameAnswer(228, "Bladeab", 99);
    Click(Founding(), 98);
    sent.clear();
    Type("Other");
    // The box now gives "Otherab" while the approved name is still "Bladeab". Found therefore
    // sends a new check, 227, and not the founding request 229.
    Founding().Found();
    EXPECT_EQ(Opcodes(), std::vector<int>{227});
    EXPECT_EQ(SentName(0), "Otherab");
}

TEST_F(GuildServiceTest, FoundingRefusalsAndTheFoundedGuild) {
    OpenFounding();
    Type("Blade");
    Click(Founding(), 97);
    NameAnswer(228, "Bladeab", 99);
    Click(Founding(), 98);
    sent.clear();
    lines.clear();
    // One below the price. The same call gets through with exactly 1000000, so the limit itself is
    // enough.
    OwnCharacterInfo().money = 999999;
    Founding().Found();
    EXPECT_EQ(LineTexts(), std::vector<int>{452});
    OwnCharacterInfo().money = 1000000;
    // Found (93) asks first; its OK (100) sends the approved name.
    Click(Founding(), 93);
    EXPECT_EQ(Founding().boxPage, 1);
    EXPECT_STREQ(Founding().boxText->GetText(), "'Bladeab'<459>\n");
    Click(Founding(), 100);
    ASSERT_EQ(Opcodes(), std::vector<int>{229});
    EXPECT_EQ(SentName(0), "Bladeab");
    NameAnswer(230, "Bladeab", 99);
    // The good answer makes the window send a further packet, 232, by itself.
    EXPECT_EQ(Opcodes(), (std::vector<int>{229, 232}));
    // Page 0 also serves the free-name notice. The founded flag tells the two apart: with it set,
    // OK ends the talk instead of going back to the name.
    EXPECT_EQ(Founding().boxPage, 0);
    EXPECT_EQ(Founding().founded, 1);
    // OK on the founded notice ends the talk.
    Click(Founding(), 98);
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(Founding().founded, 0);
}

TEST_F(GuildServiceTest, FoundingAnswersActOnOneCopy) {
    OpenFounding();
    Type("Blade");
    Click(Founding(), 97);
    NameAnswer(228, "Bladeab", 1, 0);  // Receive's copy: the box forwards this window's
    EXPECT_EQ(Founding().waiting, 1);
    NameAnswer(228, "Bladeab", 1, 1);
    EXPECT_EQ(Founding().waiting, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{454});
    // A short answer is ignored.
    lines.clear();
    // One byte short of the 18-byte body, so the result at offset 22 is incomplete.
    PacketWriter w(0, 228, 6 + 17);
    w.Text(6, "Bladeab");
    Deliver(Founding(), w, 1);
    EXPECT_TRUE(lines.empty());
}

TEST_F(GuildServiceTest, TheEntryWindowsRefusals) {
    struct Case {
        const char* what;
        int level, honour, rank;
        int64_t money;
        int text;
    };
    // Each row spoils one condition of a master who would otherwise be let in (level 4, honour
    // 500, rank 6, money 60000000), so the line shown names the check that refused.
    const Case cases[] = {
        {"not the master", 4, 500, 5, 60000000, 2643},
        {"guild level 3", 3, 500, 6, 60000000, 2657},
        {"too little money", 4, 500, 6, 49999999, 2642},
        {"too little honour", 4, 49, 6, 60000000, 2674},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Master(c.level, c.honour);
        // Has to follow Master, which sets the rank back to 6.
        OwnCharacterInfo().guildRank = static_cast<uint16_t>(c.rank);
        OwnCharacterInfo().money = c.money;
        OpenWar(115);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text});
        EXPECT_EQ(Closes(), 1);
        // The refusal closes the talk and leaves the window on no page.
        EXPECT_EQ(Enter().page, 0);
        Enter().ShowAtNpc(kSmith, 0, 0);  // closed again for the next case
    }
}

TEST_F(GuildServiceTest, TheMapPageAndTheApplication) {
    Master();
    OpenWar(115);
    ASSERT_EQ(Enter().page, 1);
    Click(Enter(), 3);  // already the first map
    EXPECT_EQ(Enter().selected, 0);
    // The selection runs 0, 1, 2 and then stays at 2; it does not wrap round as the guild suffix
    // does.
    Click(Enter(), 4);
    Click(Enter(), 4);
    Click(Enter(), 4);  // already the last
    EXPECT_EQ(Enter().selected, 2);
    // The last map is refused with a line, and the page stays so that another can be picked.
    Click(Enter(), 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2656});
    EXPECT_EQ(Enter().page, 1);
    Click(Enter(), 3);
    Click(Enter(), 0);
    ASSERT_EQ(Enter().page, 2);
    // Map 1 is named by text 2637, and the name is put into the format of text 2646.
    EXPECT_STREQ(Enter().confirmText->GetText(), "go to <2637>?");
    Click(Enter(), 10);
    EXPECT_EQ(Enter().page, 3);
    ASSERT_EQ(Opcodes(), std::vector<int>{4156});
    const auto& p = sent[0];
    // Six header bytes and a fixed body of 752. The size does not follow the number of
    // participants, which is stated at offset 10 in front of the names.
    ASSERT_EQ(p.size(), 758u);
    EXPECT_EQ(Word(p, 6), 1u);             // guild id
    EXPECT_EQ(Half(p, 10), 1);             // the master alone takes part
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12)), "Hero");
    EXPECT_EQ(Word(p, 6 + 728), 7101u);    // the map chosen
    EXPECT_EQ(Word(p, 6 + 736), 1u);
    lines.clear();
    // Zero is success for 4157. The entry is noted in the guild window, not in this one, and that
    // is where withdrawing clears it.
    Result(Enter(), 4157, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2659});
    EXPECT_EQ(Guild().warEntered, 1);
    EXPECT_EQ(Closes(), 1);
}

TEST_F(GuildServiceTest, ARefusedApplicationHoldsTheNextOneForFiveSeconds) {
    Master();
    const auto apply = [this] {
        // Opens the window, takes the first map and confirms it. When the window refuses to open,
        // the two clicks find no page and send nothing.
        OpenWar(115);
        Click(Enter(), 0);
        Click(Enter(), 10);
    };
    apply();
    Result(Enter(), 4157, -2);
    Enter().ShowAtNpc(kSmith, 0, 0);
    sent.clear();
    lines.clear();
    apply();
    EXPECT_EQ(LineTexts(), std::vector<int>{2673});
    // The 144 is the talk's close; no second application went out.
    EXPECT_EQ(Opcodes(), std::vector<int>{144});
    Enter().ShowAtNpc(kSmith, 0, 0);
    // The manual clock has not moved since the refusal, so exactly 5000 ms are already enough to
    // apply again.
    clock.Advance(5000);
    apply();
    EXPECT_EQ(Opcodes(), std::vector<int>{4156});
}

TEST_F(GuildServiceTest, TheRecordShowsTheTotalBeforeTheCounts) {
    Master();
    GuildRecord& r = Guild().info.record;
    r.warResults[0] = 3;
    r.warResults[1] = 1;
    r.warResults[2] = 2;
    OpenWar(116);
    ASSERT_TRUE(Rank().Shown());
    // The total is the sum of the three results, 3 + 1 + 2 = 6, and stands before them.
    EXPECT_STREQ(Rank().text->GetText(), "Devs 6 (3 1 2)");
    Click(Rank(), 0);
    EXPECT_EQ(Closes(), 1);
}

TEST_F(GuildServiceTest, WithdrawingClearsTheEntry) {
    Master();
    Guild().warEntered = 1;
    OpenWar(117);
    Click(Cancel(), 0);
    ASSERT_EQ(Opcodes(), std::vector<int>{4154});
    EXPECT_EQ(sent[0].size(), 10u);
    EXPECT_EQ(Word(sent[0], 6), 1u);
    Result(Cancel(), 4155, 1, 1);  // the box's copy: not this window's
    EXPECT_EQ(Guild().warEntered, 1);
    // Here 1 is success, whereas the application's answer 4157 uses 0. The flag set at the start
    // of the test is cleared by this copy alone.
    Result(Cancel(), 4155, 1);
    EXPECT_EQ(LineTexts(), std::vector<int>{2668});
    EXPECT_EQ(Guild().warEntered, 0);
    EXPECT_EQ(Closes(), 1);
}

TEST_F(GuildServiceTest, EveryWearSynthesisResultEndsTheTalk) {
    struct Case {
        uint16_t result;
        std::vector<int> texts;
    };
    // The last two results have no line of their own but must still end the talk, or the player
    // would be stuck in it.
    const Case cases[] = {{1, {1974}}, {3, {1978}}, {4, {1975}}, {40, {1976}},
                          {41, {4186}}, {0, {}},     {7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        OpenTalk(kSmith);
        Grant(35);
        ASSERT_TRUE(Wear().Shown());
        // Opcode 81 is shared, and the first half-word names the sub-command. This window answers
        // to 120, so 121 must not close it even with a result it knows.
        PacketWriter other(0, 81, 10);
        other.U16(6, 121).U16(8, 1);  // another window's sub-command
        Deliver(Wear(), other, 1);
        EXPECT_EQ(Closes(), 0);
        PacketWriter w(0, 81, 10);
        w.U16(6, 120).U16(8, c.result);
        Deliver(Wear(), w, 1);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Closes(), 1);
        // A second close while the first is pending sends nothing.
        Wear().OnMessage(1012, 2, 0);
        EXPECT_EQ(Closes(), 1);
        Wear().ShowAtNpc(-1, false);
        // The close request above is still marked as pending. Left set, it would hold back the
        // close of the next case.
        manager->m_bNpcTalkPending = 0;
    }
}

TEST_F(GuildServiceTest, TheWearSynthesisSendsBothItemsAndReopensEmpty) {
    OpenTalk(kSmith);
    Grant(35);
    ItemClass* coat = Put(4, kCoat, 41);
    coat->inUseMark = 1;
    Wear().OnMessage(1012, 1, 0);  // nothing placed: nothing sent
    EXPECT_TRUE(sent.empty());
    // As the slot grids' drop leaves them: a copy carrying its bag slot.
    ItemClass* up = ItemClass::ItemClassFromId(kWornBlade, 11, 1, 0);
    ItemClass* low = ItemClass::ItemClassFromId(kCoat, 41, 1, 0);
    Wear().upper->InsertSlot(up, 0);
    Wear().lower->InsertSlot(low, 0);
    // The packet takes the bag slot from the copy, 3 and 4 here, and not the grid position, which
    // is 0 for both.
    up->SetSlotIndex(3);
    low->SetSlotIndex(4);
    Wear().OnMessage(1012, 1, 0);
    ASSERT_EQ(Opcodes(), std::vector<int>{80});
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 110u);
    EXPECT_EQ(Word(p, 6), 120u);
    // The items follow the sub-command in 12-byte steps, slot first and item id four bytes on: 10
    // and 14 for the lower one, 22 and 26 for the upper one.
    EXPECT_EQ(Word(p, 10), 4u);  // the lower item first
    EXPECT_EQ(Word(p, 14), static_cast<uint32_t>(kCoat));
    EXPECT_EQ(Word(p, 22), 3u);
    EXPECT_EQ(Word(p, 26), static_cast<uint32_t>(kWornBlade));
    // The talk's end closes the window: both slots empty, the bag item free again.
    Wear().ShowAtNpc(-1, false);
    EXPECT_EQ(Wear().upper->At(0), nullptr);
    EXPECT_EQ(Wear().lower->At(0), nullptr);
    EXPECT_EQ(coat->inUseMark, 0);
    Wear().ShowAtNpc(kSmith, true);
    EXPECT_EQ(Wear().lower->At(0), nullptr);
}

TEST_F(GuildServiceTest, TheUniformIsSentByTheMasterOnly) {
    Master();
    OpenTalk(kSmith);
    Grant(31);
    ASSERT_TRUE(Uniform().Shown());
    // The symbol runs from 1 to 12 and wraps: button 1 steps from 12 to 1, and button 0 steps back
    // to 12.
    GuildUniformSymbol = 12;
    Uniform().OnMessage(1012, 1, 0);
    EXPECT_EQ(GuildUniformSymbol, 1);
    Uniform().OnMessage(1012, 0, 0);
    EXPECT_EQ(GuildUniformSymbol, 12);
    Uniform().codeBox->SetText("fe08");
    // The code is read as hexadecimal when the 13, a carriage return, arrives.
    Uniform().OnMessage(1005, 0, 13);
    EXPECT_EQ(Uniform().colour, 0xFE08);
    // The colour has five bits a channel and the top bit is ignored: 0xFE08 gives red 31, green 16
    // and blue 8. Times eight that is F8, 80 and 40, behind a full alpha.
    EXPECT_EQ(Uniform().currentColour, 0xFFF88040u);
    // The rank is looked at on the click, so the open window sends nothing for rank 5 and sends
    // again once the rank is back at 6.
    OwnCharacterInfo().guildRank = 5;
    Uniform().OnMessage(1012, 2, 0);
    EXPECT_TRUE(sent.empty());
    OwnCharacterInfo().guildRank = 6;
    Uniform().OnMessage(1012, 2, 0);
    ASSERT_EQ(Opcodes(), std::vector<int>{5441});
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 22u);
    EXPECT_EQ(Word(p, 6), 1u);
    EXPECT_EQ(Half(p, 10), 1);
    EXPECT_EQ(Half(p, 12), 12);
    EXPECT_EQ(Half(p, 14), 0xFE08);
    // The symbol is a global that outlasts the window, so later tests need it back at 1.
    GuildUniformSymbol = 1;
}

TEST_F(GuildServiceTest, TheUniformAnswer) {
    OpenTalk(kSmith);
    Grant(31);
    std::vector<int32_t> dressed;
    // The link holds a reference to the local list, so it has to be reset before the test returns,
    // as the last line does.
    GuildUniformLinks().dressGuild = [&](int32_t guild, uint16_t, uint16_t) {
        dressed.push_back(guild);
    };
    SetText(229, " gold");
    const auto answer = [this](uint16_t id, int32_t amount) {
        PacketWriter w(id, 5442, 6 + 16);
        w.U32(6, 1).U16(12, 3).U16(14, 0xFE08).U32(18, static_cast<uint32_t>(amount));
        Deliver(Uniform(), w, 1);
    };
    answer(7, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{1911});
    EXPECT_TRUE(dressed.empty());
    lines.clear();
    answer(7, 1234567);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, 1910);
    // The amount is grouped in thousands and followed by text 229, which brings its own leading
    // space.
    EXPECT_EQ(lines[1].scratch, "1,234,567 gold");
    EXPECT_EQ(dressed, std::vector<int32_t>{1});
    GuildUniformLinks() = GuildUniformLinkSet{};
}

// The uniform answer dresses the guild's other characters; the own one shows the picked colour
// while the window is open and wears, after closing, what it wore before or what it bought.
TEST_F(GuildServiceTest, TheUniformDressesTheGuildAndTheOwnPreviewGivesWayOnClosing) {
    Pinokio me, mate, stranger;
    // The answer's guild is matched against these characters' own ids; the guild id 1 that Master
    // sets plays no part in who is dressed.
    me.m_guildId = mate.m_guildId = 10001;
    stranger.m_guildId = 10002;
    me.SetGuildMarkStyle(2, 0x7C00);
    fakes::FakeLocalPlayer own(&me);
    SetLocalPlayer(&own);
    Master();
    const auto answer = [this](uint16_t id, uint16_t symbol, uint16_t colour) {
        PacketWriter w(id, 5442, 6 + 16);
        w.U32(6, 10001).U16(12, symbol).U16(14, colour).U32(18, 5);
        Deliver(Uniform(), w, 1);
    };
    const auto open = [this](bool on) {
        if (on) {
            OpenTalk(kSmith);
            Grant(31);
        } else {
            Uniform().ShowAtNpc(kSmith, false);
        }
    };

    open(true);
    ASSERT_TRUE(Uniform().Shown());
    Uniform().codeBox->SetText("3e0");
    Uniform().OnMessage(1005, 0, 13);
    // The preview changes the model fields. The guild mark fields keep what the character really
    // wears, and closing goes back to those.
    EXPECT_EQ(me.m_modelMarkColour, Uniform().currentColour);
    EXPECT_EQ(me.m_modelMarkKind, GuildUniformSymbol);
    // Id 8 is another buyer: the guild mate is dressed at once, the stranger and the own character
    // are left alone.
    answer(8, 3, 0xFE08);
    EXPECT_EQ(mate.m_guildMarkKind, 3);
    EXPECT_EQ(mate.m_guildMarkColour, 0xFE08);
    EXPECT_EQ(stranger.m_guildMarkKind, 0);
    EXPECT_EQ(me.m_guildMarkKind, 2) << "another buyer's answer leaves the own look to its own";
    open(false);
    EXPECT_EQ(me.m_modelMarkKind, 2);
    EXPECT_EQ(me.m_modelMarkColour, Expand555(0x7C00));

    open(true);
    // Id 7 is the own purchase. It replaces the stored mark, so closing now falls back to symbol 4
    // and not to the earlier 2.
    answer(7, 4, 0x001F);
    open(false);
    EXPECT_EQ(me.m_modelMarkKind, 4);
    EXPECT_EQ(me.m_modelMarkColour, Expand555(0x001F));
    // The fake player and the character it points to are locals here, so the fixture's player must
    // be put back before they go.
    SetLocalPlayer(&player);
    GuildUniformSymbol = 1;
}

}  // namespace
