// NPC speech balloons: the text wrapping, the line choice, the schedule table, the timing of a
// balloon state, the error reports and the delivery of a balloon to the NPC that speaks it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "CharacterTestEnv.h"
#include "character/CBalloonMng.h"
#include "fakes/LogCapture.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"

using namespace chartest;

namespace {

// Copies just the first lineCount entries, each read as a zero-terminated string, so the result
// can be compared as a whole.
std::vector<std::string> Lines(const WordBalloonT& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.lineCount; ++i)
        out.emplace_back(b.lines[i]);
    return out;
}

TEST(BalloonText, WrapsAtSixteenBytesOnBarsAndCountsEveryByteAsOneLetter) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // The cases hold only pointers into these strings, so the strings must live until the loop is
    // done.
    const std::string sixteen(16, 'a'), seventeen(17, 'b');
    // Vietnamese letters of the single-byte code page are one byte each: none is paired with
    // the next, so a line still breaks after sixteen of them.
    const std::string viet = "\xE0\xE1\xE2\xE3\xE8\xE9\xEA\xEC\xED\xF2\xF3\xF4\xF5\xF9\xFA\xFD"
                             "\xD0";
    // Seventeen bytes split into 16 and 1. A bar ends its line early and is itself dropped, and an
    // empty text gives no line at all, not one empty line.
    const Case cases[] = {
        {sixteen.c_str(), {sixteen}},
        {seventeen.c_str(), {std::string(16, 'b'), "b"}},
        {"AB|CD", {"AB", "CD"}},
        {viet.c_str(), {viet.substr(0, 16), "\xD0"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(WrapBalloonText(c.text)), c.lines) << c.text;
    // At most 64 bytes of input and four lines.
    const std::string longText(100, 'z');
    // Of the 100 bytes 64 are used, which fill four lines of 16; the other 36 are dropped.
    const WordBalloonT b = WrapBalloonText(longText.c_str());
    EXPECT_EQ(b.lineCount, 4);
    EXPECT_EQ(std::string(b.lines[3]), std::string(16, 'z'));
}

TEST(BalloonText, TheNameFillsTheOneSlotAndNothingElseIsAFormat) {
    char out[kSpeechTextSize];
    // Just the first %s is replaced. The later %d, %n and %s stay as plain text, so a text can't
    // ask for arguments that nobody passed.
    ASSERT_TRUE(FormatSpeechText("Hello %s, 100%d %n %s", "Hero", out));
    EXPECT_STREQ(out, "Hello Hero, 100%d %n %s");
    // An empty name is refused, and the caller gets false instead of a greeting with a gap.
    EXPECT_FALSE(FormatSpeechText("Hi %s", "", out));
    const std::string longName(200, 'n');
    // The 200 letters are cut to 127, which leaves room for the terminator.
    ASSERT_TRUE(FormatSpeechText("%s", longName.c_str(), out));
    EXPECT_EQ(std::strlen(out), 127u);
}

TEST(BalloonText, GridRowsAndColumns) {
    BalloonPieceSizes s;
    s.normalCentreWidth = 20;
    int c = 0, r = 0;
    // The width of 96 over a centre piece of 20 is 4.8, which takes five columns. Rows follow the
    // wrapped lines: one for 16 letters, two for 17 in the next call.
    BalloonGrid(WrapBalloonText("abcdefghijklmnop"), s, 96, &c, &r);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(r, 1);
    // A width of 1000 would need 50 columns, so the maximum applies.
    BalloonGrid(WrapBalloonText("abcdefghijklmnopq"), s, 1000, &c, &r);
    EXPECT_EQ(c, kBalloonMaxColumns);
    EXPECT_EQ(r, 2);
    // Two lines by a bar get two rows though the text is short.
    BalloonGrid(WrapBalloonText("AB|CD"), s, 24, &c, &r);
    EXPECT_EQ(r, 2);
}

TEST(BalloonStateTest, ShowsAfterThePeriodAndHidesAfterTheShowTime) {
    platform::base::ManualClock clock(1000);
    platform::base::ScopedClock scoped(clock);
    BalloonState s;
    s.Init();
    EXPECT_EQ(s.period, kBalloonDefaultPeriodMs);
    EXPECT_EQ(s.lastToggle, 0u);
    s.SetActive(1);  // the cycle counts from now
    s.period = 5000;
    s.showTime = 2000;
    // The comparison is strict: exactly 5000 ms after activation nothing happens, and one
    // millisecond later the balloon shows.
    clock.Set(1000 + 5000);
    EXPECT_EQ(s.Tick(), 0);  // not past the period yet
    clock.Advance(1);
    EXPECT_EQ(s.Tick(), kBalloonShow);
    // The show time counts from the moment of showing, at 6001. At 8001 exactly 2000 ms have
    // passed and the balloon stays; at 8002 it hides.
    clock.Advance(2000);
    EXPECT_EQ(s.Tick(), 0);
    clock.Advance(1);
    EXPECT_EQ(s.Tick(), kBalloonHide);
    EXPECT_EQ(s.visible, 0);
    // A period of 0 turns the cycle off, however long the clock runs.
    s.period = 0;
    clock.Advance(100000);
    EXPECT_EQ(s.Tick(), 0);
    s.SetActive(0);
    EXPECT_EQ(s.lastToggle, 0u);
}

// A world with the player "Hero" and one NPC, id 77, that exists only as two links: deliver stores
// its balloons and state hands out npcState. Other ids are refused, which the delivery error below
// depends on.
struct BalloonWorld : CharacterWorld {
    platform::base::ManualClock clock{7};
    fakes::LogCapture log;
    Pinokio* me = nullptr;
    std::vector<std::pair<int32_t, BalloonTexture>> delivered;
    BalloonState npcState;

    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        SetOwnObjectId(5);
        me = Make(5, RecordBuilder("Hero", 1, 1));
        me->SetName("Hero");
        SetLocalPlayer(me);
        BalloonNpcs().deliver = [this](int32_t id, const BalloonTexture& b) {
            if (id != 77)
                return false;
            delivered.emplace_back(id, b);
            return true;
        };
        BalloonNpcs().state = [this](int32_t id) { return id == 77 ? &npcState : nullptr; };
        npcState.Init();
    }
    void TearDown() override {
        // Accepted balloons are kept here with their textures, so the fixture has to release them,
        // and does so while the world still stands.
        for (auto& d : delivered)
            if (d.second.texture)
                d.second.texture->Release();
        BalloonNpcs() = BalloonNpcLinks{};
        // The player is unset before it is deleted, so the global pointer does not outlive the
        // object.
        SetLocalPlayer(nullptr);
        delete me;
        platform::base::SetClockSource(nullptr);
        CharacterWorld::TearDown();
    }
    // Builds one speaker, id 3, whose lines use the speech ids from 10 upwards, and three
    // schedules for that speaker.
    static SpeechTables Tables() {
        SpeechTables t;
        SpeakerRecord s;
        s.speakerId = 3;
        s.displayValue = 4;
        for (int i = 0; i < kSpeakerLines; ++i)
            s.speechIds[i] = 10 + i;
        t.speakers.push_back(s);
        for (int i = 0; i < kSpeakerLines; ++i) {
            SpeechRecord r;
            r.speechId = 10 + i;
            r.frameKind = i == 1 ? 3 : 0;
            r.tintKind = 2;
            r.usesName = 1;
            // The doubled percent sign leaves a real %s in the stored text, the slot that the
            // player's name fills later.
            std::snprintf(r.text, sizeof r.text, "%%s line %d", i);
            t.speeches.push_back(r);
        }
        // The first value is the key, the third the speaker and the last the interval in seconds.
        // Key 1 has interval 0 and key 2 has 12; the negative key is there to be left out.
        t.schedules = {{1, 0, 3, 0}, {2, 0, 3, 12}, {-4, 0, 3, 5}};
        return t;
    }
    // Writes the tables to bytes and loads them from memory, so a test needs no file.
    void Load(CBalloonMng& m, const SpeechTables& t) {
        const std::vector<uint8_t> b = WriteSpeechInfo(t);
        m.LoadTables(b.data(), b.size());
    }
    bool Logged(const std::string& text) {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(BalloonWorld, AMissingFileIsLoggedAndSaysNothing) {
    CBalloonMng m;  // the log capture's folder has no SpeechInfo.cfg
    EXPECT_TRUE(Logged("[Warning] Failed Load SpeechInfo.cfg"));
    EXPECT_TRUE(m.LoadFailed());
    // Without tables no line can be chosen, so the call fails with 162 before anything is
    // delivered.
    EXPECT_EQ(m.CreateBalloon(77, 3), 0);
    EXPECT_TRUE(Logged("[errorCode : 162] [ Balloon Alarm ] Failed Create SpeechMsgT !!!"));
    EXPECT_TRUE(delivered.empty());
}

TEST_F(BalloonWorld, TheFileInTheWorkingFolderIsReadWithEverySchedule) {
    const std::vector<uint8_t> b = WriteSpeechInfo(Tables());
    // The manager reads the file in its constructor, so the file must be complete first. The
    // stream is a temporary and closes at the end of this statement.
    std::ofstream(log.Dir() / kSpeechInfoFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    CBalloonMng m;
    EXPECT_FALSE(m.LoadFailed());
    // Keys 1 and 2 (the last record too); the negative key is not entered.
    ASSERT_EQ(m.Schedules().size(), 2u);
    EXPECT_EQ(m.Schedules().count(2), 1u);
    EXPECT_EQ(m.GetDisplayValue(3), 4);
    // Speakers 99 and 1001 are not in the table, so both get the default value.
    EXPECT_EQ(m.GetDisplayValue(99), kBalloonDefaultDisplayValue);
    EXPECT_EQ(m.GetDisplayValue(1001), kBalloonDefaultDisplayValue);
}

TEST_F(BalloonWorld, TheLineFollowsTheSeedAndCarriesTheName) {
    CBalloonMng m;
    Load(m, Tables());
    // The seed is the square of the tick (both readings agree on a still clock).
    clock.Set(7);
    const uint32_t seed = 49u * 1664527u + 1013904223u;
    SpeechMsgT msg;
    ASSERT_TRUE(m.ChooseLine(3, msg));
    char expected[64];
    std::snprintf(expected, sizeof expected, "Hero line %u", seed % 10);
    EXPECT_STREQ(msg.record.text, expected);
    EXPECT_EQ(BalloonRandomSeed(), seed);
    EXPECT_FALSE(m.ChooseLine(99, msg));  // an unknown speaker says nothing
}

TEST_F(BalloonWorld, ErrorsAndDelivery) {
    CBalloonMng m;
    Load(m, Tables());
    struct Case {
        int32_t object, speaker;
        int code;
    };
    // Speaker 0 and object -1 are rejected as arguments with 161, the unknown speaker 99 fails at
    // the choice of a line with 162, and object 78 gets as far as the delivery, which refuses it
    // with 165.
    for (const Case c : {Case{77, 0, 161}, {-1, 3, 161}, {77, 99, 162}, {78, 3, 165}}) {
        EXPECT_EQ(m.CreateBalloon(c.object, c.speaker), 0);
        EXPECT_TRUE(Logged("[errorCode : " + std::to_string(c.code) + "] " +
                           BalloonErrorText(c.code)))
            << c.code;
    }
    // Codes 163 and 164 are checked by their text alone; an unknown code gives an empty string,
    // not null.
    EXPECT_STREQ(BalloonErrorText(163), "[ Balloon Alarm ] Failed Create WordBalloonT !!!");
    EXPECT_STREQ(BalloonErrorText(164), "[ Balloon Alarm ] Failed Create Balloon Texture !!!");
    EXPECT_STREQ(BalloonErrorText(170), "");

    ASSERT_EQ(m.CreateBalloon(77, 3), 1);
    // A count of one also shows that the failed calls above delivered nothing.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].second.displayValue, 4);
    EXPECT_NE(delivered[0].second.texture, nullptr);
}

TEST_F(BalloonWorld, ScheduledSpeechSetsTheNpcPeriod) {
    CBalloonMng m;
    Load(m, Tables());
    ASSERT_EQ(m.SpeakScheduled(77, 1), 1);
    EXPECT_EQ(npcState.period, 90000u);  // interval 0: 90 seconds
    // The interval is in seconds and the period in milliseconds, so 12 becomes 12000.
    ASSERT_EQ(m.SpeakScheduled(77, 2), 1);
    EXPECT_EQ(npcState.period, 12000u);
    // The call fails and still writes the period: 0, which BalloonState::Tick takes as no cycle.
    EXPECT_EQ(m.SpeakScheduled(77, 5), 0);
    EXPECT_EQ(npcState.period, 0u);  // an unknown key ends the automatic speech
}

}  // namespace
