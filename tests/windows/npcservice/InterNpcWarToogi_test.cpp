// The arena war window reached through the NPC dialogue box: the entry and its results, the
// offer and its answer, the champion's announcement on a manual clock, the countdown, the member
// board, the end and the leave button, and the one copy of each packet it acts on.
#include "windows/npcservice/InterNpcWarToogi.h"

#include <string>
#include <vector>

#include "ui/InterStatic.h"
#include "ui/InterTimer.h"
#include "ui/controls/Board.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/npcservice/NpcFixture.h"

namespace {

using fakes::PacketWriter;
using npctest::NpcTest;
using W = NpcServiceWindow;

constexpr uint32_t kArenaNpc = 5;

class Arena : public NpcTest {
public:
    std::vector<std::string> calls;
    bool musicOn = true;

    Arena() {
        Npc(kArenaNpc, "Arena keeper", 0, "The arena waits", {168, 0, 0, 0}, 0);
        for (int n : {3824, 3830, 3831, 3832, 3848, 3849, 3851, 3852, 3853, 3854, 3855})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        ArenaWarLinks& a = ArenaWarWindow();
        a.playMapMusic = [this](const char* f) { calls.push_back(std::string("music ") + f); };
        a.stopMusic = [this] { calls.push_back("stop music"); };
        a.musicOn = [this] { return musicOn; };
        a.applyMusicVolume = [this] { calls.push_back("volume"); };
        a.playOwnSound = [this](const char* p) { calls.push_back(std::string("sound ") + p); };
        a.miniMapFirstForm = [this] { calls.push_back("mini map"); };
        shell.AddImage(MsgBoxBitmap(3), 300, 150);
        InstallArenaWar();
        Build();
        sent.clear();
    }
    ~Arena() override {
        manager.reset();
        ArenaWarWindow() = ArenaWarLinks{};
    }
    InterNpcWarToogi& Win() {
        return *dynamic_cast<InterNpcWarToogi*>(Box().Service(W::kArenaWar));
    }
    // The dispatcher's delivery (extra 0) of answer 290.
    void Answer290(uint32_t kind, int32_t result, uint32_t value, intptr_t extra = 0,
                   int size = kArenaMessageSize) {
        PacketWriter w(7, ArenaOpcode::kAnswer, 6 + size);
        w.U32(6, kind).U32(10, static_cast<uint32_t>(result)).U32(14, value);
        Deliver(w.Bytes(), extra);
    }
    void Deliver(std::vector<uint8_t>& bytes, intptr_t extra = 0) {
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        Win().OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    void Click(int id) { Win().OnMessage(1012, id, 0); }
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        Win().OnMessage(8, 0, 0);
        Win().OnMessage(2, 0, 0);
    }
    // The arena requests sent (action, value), in order.
    std::vector<std::pair<uint32_t, uint32_t>> ArenaRequests() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& p : sent)
            if (Half(p, 2) == ArenaOpcode::kRequest)
                out.emplace_back(Word(p, 6), Word(p, 14));
        return out;
    }
    static bool Visible(InterWindow* f) { return f && f->visible != 0; }
    // The dialog's text without the line end the wrapping adds.
    std::string DialogText(int i) {
        std::string t = Win().dialogTexts[i]->GetText();
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }
    // Answer 71: the list's stated length, its count word, then the records (side, name, key).
    struct Rec {
        uint8_t side;
        const char* name;
        int16_t key;
    };
    void Members(uint32_t length, uint32_t count, const std::vector<Rec>& recs, int arrived = -1) {
        const int listBytes = arrived >= 0 ? arrived : static_cast<int>(length);
        PacketWriter w(7, ArenaOpcode::kAnswer, 6 + 12 + listBytes);
        w.U32(6, 71).U32(14, length).U32(18, count);
        for (size_t i = 0; i < recs.size(); ++i) {
            const int at = 22 + 40 * static_cast<int>(i);
            w.U8(at, recs[i].side)
                .Text(at + 1, recs[i].name)
                .U16(at + 20, static_cast<uint16_t>(recs[i].key));
        }
        Deliver(w.Bytes());
    }
    std::vector<std::string> Column(int side, int column) {
        std::vector<std::string> out;
        Board* b = Win().boards[side];
        for (int i = 0; i < b->Count(); ++i)
            out.emplace_back(b->Row(i)->Text(column));
        return out;
    }
};

TEST_F(Arena, TheNpcsArenaChoiceSendsTheEntryAndKeepsTheNpc) {
    OpenTalk(kArenaNpc);
    Answer(Reply(170, 170, kArenaNpc));
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 18u);
    EXPECT_EQ(Half(p, 0), 7) << "the own object id";
    EXPECT_EQ(Half(p, 2), 289);
    EXPECT_EQ(Half(p, 4), 12);
    EXPECT_EQ(Word(p, 6), 10u);
    EXPECT_EQ(Word(p, 10), 0u);
    EXPECT_EQ(Word(p, 14), 25900u);
    EXPECT_EQ(Win().npcNumber, static_cast<int32_t>(kArenaNpc));
    EXPECT_FALSE(Box().Shown());
}

// Entry results: 1 opens the result dialog, the listed failures their text in the message
// dialog, any other result nothing.
TEST_F(Arena, EntryResultsShowTheirDialogs) {
    const struct {
        int32_t result;
        int text;  // 0: nothing shown
    } cases[] = {{-10, 3831}, {-9, 3832}, {-8, 3851}, {-7, 3852}, {-6, 3854},
                 {-5, 3855},  {-4, 3853}, {-3, 0},    {0, 0}};
    for (const auto& c : cases) {
        Win().dialogTexts[1]->SetText("");
        Win().messageDialog->visible = 0;
        Answer290(10, c.result, 0);
        EXPECT_EQ(Visible(Win().messageDialog), c.text != 0) << c.result;
        EXPECT_EQ(DialogText(1), c.text ? "<" + std::to_string(c.text) + ">" : "") << c.result;
        EXPECT_FALSE(Visible(Win().resultDialog)) << c.result;
    }
    Answer290(10, 1, 0);
    EXPECT_TRUE(Visible(Win().resultDialog));
    EXPECT_EQ(DialogText(0), "<3830>");
    // Enter asks for the arena; the click first ends the talk.
    Win().npcNumber = static_cast<int32_t>(kArenaNpc);
    manager->m_bNpcTalkPending = 0;
    Click(163);
    EXPECT_FALSE(Visible(Win().resultDialog));
    EXPECT_EQ(Opcodes(), (std::vector<int>{144, 289}));
    EXPECT_EQ(Word(sent[0], 6), 2u);
    EXPECT_EQ(Word(sent[0], 14), kArenaNpc);
    EXPECT_EQ(ArenaRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{11, 25900}}));
    Answer290(11, 1, 0);
    EXPECT_TRUE(Win().standByShown);
    Win().OnMessage(2, 0, 0);
    EXPECT_TRUE(Win().lastStandByDrawn);
}

TEST_F(Arena, AnOfferAnsweredYesSendsItsValueBackAndResets) {
    Win().standByShown = true;
    Answer290(20, 0, 7);
    EXPECT_TRUE(Visible(Win().questionBox));
    EXPECT_FALSE(Win().standByShown);
    Click(161);
    EXPECT_FALSE(Visible(Win().questionBox));
    EXPECT_EQ(ArenaRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{21, 7}}));
    EXPECT_EQ(Win().offeredValue, 0u);
    EXPECT_EQ(Win().stage, 48);
    // No sends 22; the server's refusal (22, -1) shows the message box and the stand-by.
    sent.clear();
    Answer290(20, 0, 9);
    Click(162);
    EXPECT_EQ(ArenaRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{22, 9}}));
    Answer290(22, -1, 0);
    EXPECT_TRUE(Win().messageBox->IsShown());
    EXPECT_TRUE(Win().standByShown);
}

// Champion 5 (kind 15522) stands on the screen from 15 s to 20 s after the announcement.
TEST_F(Arena, TheChampionsPictureShowsFromFifteenToTwentySeconds) {
    map = kArenaMap;
    Answer290(30, 3, 15522);
    EXPECT_EQ(Win().stage, 49);
    EXPECT_EQ(Win().champion, 5);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "music BGM25900_B1.mp3");
    for (int t = 100; t <= 15000; t += 100) {
        Frame(100);
        ASSERT_EQ(Win().lastChampionDrawn, -1) << t;
    }
    Frame(100);
    EXPECT_EQ(Win().lastChampionDrawn, 5);
    for (int t = 100; t <= 5000; t += 100) {
        Frame(100);
        ASSERT_EQ(Win().lastChampionDrawn, 5) << t;
    }
    Frame(100);
    EXPECT_EQ(Win().lastChampionDrawn, -1);
    EXPECT_EQ(Win().champion, -1);
    // An unlisted kind announces no one; result 2 turns the mini map to its first form.
    calls.clear();
    Answer290(30, 3, 15528);
    EXPECT_EQ(Win().champion, -1);
    EXPECT_EQ(Win().announcementPhase, 0);
    Answer290(30, 2, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"mini map"}));
    // Off the arena map the announcement does nothing.
    Win().Reset();
    map = 101;
    Answer290(30, 3, 15522);
    EXPECT_EQ(Win().stage, 48);
    EXPECT_EQ(Win().champion, -1);
}

TEST_F(Arena, TheArenaMusicPlaysOnlyOnTheArenaMapAndFollowsTheVolume) {
    Frame(10);
    EXPECT_TRUE(calls.empty());
    map = kArenaMap;
    Frame(10);
    musicOn = false;
    Frame(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"music BGM25900_B1.mp3", "volume"}));
}

TEST_F(Arena, ASecondCountdownRestartsTheClockWithoutTheSound) {
    map = kArenaMap;
    Answer290(40, 0, 30);
    EXPECT_EQ(Win().stage, 50);
    EXPECT_TRUE(Win().clock->running);
    EXPECT_EQ(Win().clock->centreX, 512);
    EXPECT_EQ(calls, (std::vector<std::string>{"sound ..\\datas\\sound\\0002.wav"}));
    Answer290(40, 0, 90);
    EXPECT_EQ(calls.size(), 1u) << "no sound at stage 50";
    EXPECT_EQ(Win().clock->limit, 90);
    // The end with result 4: clock and music stop, the board and the leave button show.
    Answer290(50, 4, 0);
    EXPECT_EQ(Win().stage, 51);
    EXPECT_FALSE(Win().clock->running);
    EXPECT_EQ(calls.back(), "stop music");
    EXPECT_TRUE(Visible(Win().boardFrame));
    EXPECT_TRUE(Visible(Win().leaveFrame));
    Click(167);
    EXPECT_EQ(ArenaRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{80, 0}}));
    EXPECT_FALSE(Visible(Win().boardFrame));
    EXPECT_FALSE(Visible(Win().leaveFrame));
    EXPECT_EQ(Win().stage, 48);
    // Another end result resets at once.
    Answer290(40, 0, 30);
    Answer290(50, 1, 0);
    EXPECT_EQ(Win().stage, 48);
    EXPECT_FALSE(Visible(Win().leaveFrame));
}

TEST_F(Arena, TheMemberBoardTakesTwoRecordsLeftAndOneRight) {
    map = kArenaMap;
    Members(4 + 3 * 40, 3, {{1, "Aru", 5}, {2, "Bel", 9}, {1, "Cin", 8}});
    Win().OnMessage(3, 0x3A, 0);  // Caps Lock
    ASSERT_TRUE(Visible(Win().boardFrame));
    EXPECT_EQ(Win().boardFrame->x, 172);
    EXPECT_EQ(Column(0, 1), (std::vector<std::string>{"Cin", "Aru"})) << "highest key first";
    EXPECT_EQ(Column(0, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(1, 1), (std::vector<std::string>{"Bel"}));
    Win().OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(Visible(Win().boardFrame));
    map = 101;
    Win().OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(Visible(Win().boardFrame)) << "Caps Lock only on the arena map";
}

// The list is read only within 40..964 bytes that all arrived, at most 24 records, and only
// the records whole within the stated length.
TEST_F(Arena, AMemberListOutsideItsBoundsChangesNothing) {
    map = kArenaMap;
    Members(4 + 40, 1, {{1, "Keep", 1}});
    ASSERT_EQ(Win().members[0].size(), 1u);
    const struct {
        uint32_t length;
        int arrived;
    } bad[] = {{39, 39}, {965, 965}, {964, 200}, {0xFFFFFFFFu, 40}};
    for (const auto& c : bad) {
        Members(c.length, 2, {{2, "New", 1}, {2, "New", 2}}, c.arrived);
        EXPECT_EQ(Win().members[0].size(), 1u) << c.length;
        EXPECT_TRUE(Win().members[1].empty()) << c.length;
    }
    std::vector<Rec> many(30, Rec{2, "Many", 1});
    Members(964, 30, many);
    EXPECT_EQ(Win().members[1].size(), 24u);
    EXPECT_TRUE(Win().members[0].empty());
    // A count past the stated length: only the records inside it.
    Members(4 + 2 * 40 + 10, 5, {{1, "A", 1}, {1, "B", 2}, {1, "C", 3}});
    EXPECT_EQ(Win().members[0].size(), 2u);
}

// The box does not forward to this window: it acts on the dispatcher's copy (extra 0) alone,
// and a short answer changes nothing.
TEST_F(Arena, OnlyTheDispatchersCopyActs) {
    Answer290(10, -6, 0, 1);
    PacketWriter w(7, ArenaOpcode::kAnswer, 6 + 12);
    w.U32(6, 10).U32(10, static_cast<uint32_t>(-6));
    Dispatch(w);  // the manager's copy reaches the box, which forwards it (extra 1)
    EXPECT_FALSE(Visible(Win().messageDialog));
    Answer290(10, -6, 0, 0, kArenaMessageSize - 1);
    EXPECT_FALSE(Visible(Win().messageDialog));
    Answer290(10, -6, 0);
    EXPECT_TRUE(Visible(Win().messageDialog));
}

}  // namespace
