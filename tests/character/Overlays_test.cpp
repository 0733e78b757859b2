// Beside the model: the speech text's wrapping, the debuff icon list and its row, the debuff
// timers' tick damage and texts, the combat log, the motion sounds, the region's music and the
// data names joined into paths.
#include <gtest/gtest.h>

#include <climits>

#include "AroundWorld.h"
#include "RegionFiles.h"
#include "character/AroundInstall.h"
#include "world/map/MapFile.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"
#include "character/HitNumber.h"
#include "character/PinoShowName.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"

using namespace chartest;

namespace {

// Counts Sprite calls whether or not a texture comes with them, and keeps their x in drawing
// order.
struct CountingPainter : NamePlatePainter {
    int sprites = 0;
    std::vector<int> xs;
    void Sprite(int x, int, float, rozu::cTexture*, uint32_t) override {
        ++sprites;
        xs.push_back(x);
    }
};

// Builds an active 32-byte timer: start at 0, end at 4, activity at 8, damage at 24, divisor at
// 28. Switching a timer off is done with 32 zero bytes instead.
std::vector<uint8_t> Timer(int32_t start, int32_t end, int16_t damage, int32_t divisor) {
    std::vector<uint8_t> r(32, 0);
    const int32_t active = 1;
    std::memcpy(r.data(), &start, 4);
    std::memcpy(r.data() + 4, &end, 4);
    std::memcpy(r.data() + 8, &active, 4);
    std::memcpy(r.data() + 24, &damage, 2);
    std::memcpy(r.data() + 28, &divisor, 4);
    return r;
}

// Collects the hit numbers from the global object list into a vector, so callers can delete them
// without disturbing a running iterator.
std::vector<HitNumber*> HitNumbers() {
    std::vector<HitNumber*> out;
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kHitNumber, it); o;
         o = FindNextObjectOfClass(it))
        out.push_back(static_cast<HitNumber*>(o));
    return out;
}

void DeleteHitNumbers() {
    for (HitNumber* h : HitNumbers())
        delete h;
}

TEST(SpeechText, SixteenLettersALineAndColoursByKind) {
    char out[256];
    const std::string forty(40, 'x');
    // Forty letters become lines of 16, 16 and 8.
    WrapSpeechText(forty.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(16, 'x') + "\n" + std::string(16, 'x') + "\n" +
                                    std::string(8, 'x'));
    // A letter of the single-byte code page at the end of a line is kept, not blanked.
    const std::string viet = std::string(15, 'a') + "\xE0\xE1";
    // 17 bytes: \xE0 is the sixteenth and closes the first line, \xE1 opens the second. A wrap
    // that took \xE0 for the first half of a two-byte letter would fail here.
    WrapSpeechText(viet.c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(15, 'a') + "\xE0\n\xE1");
    const std::string longText(200, 'y');
    // Longer text is cut, and the returned length is the limit.
    EXPECT_EQ(WrapSpeechText(longText.c_str(), out, sizeof out), kSpeechTextMax);
    const uint32_t colours[] = {0xFFFFFFFF, 0xFF00C832, 0xFFFC954A, 0xFFFF96C8,
                                0xFFFFFF00, 0xFFB45A00, 0xFFFFFF00, 0xFFFFFFFF};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(SpeechKindColour(k), colours[k]) << k;
}

TEST(DataNames, OnlyPlainRelativeNamesAreJoined) {
    struct Case {
        const char* name;
        bool joined;
    };
    std::string out;
    // Refused are steps to a parent folder with either slash, even in the middle of a name, a
    // leading slash, a drive letter and the empty name. A subfolder is allowed.
    for (const Case c : {Case{"dance.mp3", true}, {"sub\\dance.mp3", true}, {"..\\x.mp3", false},
                         {"a/../../x", false}, {"\\root.mp3", false}, {"c:x.mp3", false},
                         {"", false}}) {
        EXPECT_EQ(JoinDataName("%s\\datas\\sound\\%s", c.name, out), c.joined) << c.name;
    }
}

TEST_F(AroundWorld, SpeechIsShownForTenSeconds) {
    Pinokio* p = MakeLocal(5);
    const std::string forty(40, 'q');
    p->SetSpeech(forty.c_str(), 2);
    EXPECT_EQ(p->m_balloon, 1);
    EXPECT_EQ(p->PlateFields().balloonChatKind, 2);
    // The two steps add up to 10.5 seconds, just past the limit. The balloon only goes away in an
    // update, so each step needs its message.
    clock.Advance(9000);
    p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(p->m_balloon, 1);
    clock.Advance(1500);
    p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(p->m_balloon, 0);
    delete p;
}

TEST_F(AroundWorld, DebuffIconsListRowAndWrongIndexes) {
    Pinokio* p = MakeOther(6);
    // Both values are refused, but -1 passes without a log line while -2 is logged.
    p->AddDebuffIcon(-1);
    EXPECT_FALSE(Logged("Wrong DeBuffIndex"));
    p->AddDebuffIcon(-2);
    EXPECT_TRUE(Logged("Wrong DeBuffIndex : -2"));
    EXPECT_TRUE(p->m_debuffIcons.empty());
    // Large indexes are looked up as skills. The unknown one adds nothing, so the single entry
    // belongs to 501201.
    p->AddDebuffIcon(700000);  // a skill the table lacks
    p->AddDebuffIcon(501201);
    ASSERT_EQ(p->m_debuffIcons.size(), 1u);
    EXPECT_NE(p->m_debuffIcons[0].frame, nullptr);
    for (int i = 0; i < 8; ++i)
        p->AddDebuffIcon(i);
    p->AddDebuffIcon(3);  // listed once
    // One skill and the kinds 0 to 7 make nine; the second 3 is not added.
    EXPECT_EQ(p->m_debuffIcons.size(), 9u);
    CountingPainter painter;
    SetPlatePainter(&painter);
    p->DrawDebuffIcons(200, 50, 0.5f);
    SetPlatePainter(nullptr);
    EXPECT_EQ(painter.xs.size(), 7u);  // seven at most (the skill's frame is past them)
    // The row starts 11 to the left for each of the seven icons drawn: 200 - 77 = 123.
    EXPECT_EQ(painter.xs.front(), 200 - 11 * 7);
    EXPECT_EQ(painter.xs[1] - painter.xs[0], kDebuffIconStep);
    delete p;
}

TEST_F(AroundWorld, TimersTickDamageForTheBleedingKinds) {
    Pinokio* p = MakeOther(6);
    p->UpdateDebuffTimers();
    struct Case {
        int32_t kind;
        bool damages;
        uint32_t colour;
    };
    // Kinds 10 and 16 deal damage, each with its own colour. Kind 3 runs the same timer without
    // any.
    for (const Case c : {Case{10, true, 0xFFFF0000}, {16, true, 0xFF0000FF}, {3, false, 0}}) {
        partyDamage.clear();
        // 25 damage per tick, with a tick of 1000 ms. After 600 ms nothing is due; after 1200 ms
        // one whole tick has passed, so one number with 25 appears.
        const auto r = Timer(0, 0, 25, 1000);
        p->SetDebuffTimer(r.data(), c.kind);
        ASSERT_TRUE(p->m_debuffTimers[c.kind].Active());
        clock.Advance(600);
        p->UpdateDebuffTimers();
        EXPECT_TRUE(HitNumbers().empty()) << c.kind;  // not a whole tick yet
        clock.Advance(600);
        p->UpdateDebuffTimers();
        const auto numbers = HitNumbers();
        ASSERT_EQ(numbers.size(), c.damages ? 1u : 0u) << c.kind;
        if (c.damages) {
            EXPECT_EQ(numbers[0]->value, 25);
            EXPECT_EQ(numbers[0]->colour, c.colour);
            // The party display receives the same hit, as object id and damage.
            EXPECT_EQ(partyDamage, (std::vector<std::pair<int32_t, int32_t>>{{6, 25}}));
        }
        // 1200 ms divided by 1000 gives 1, the remainder dropped.
        EXPECT_EQ(p->m_debuffTimers[c.kind].End(), 1);  // recomputed from the elapsed time
        DeleteHitNumbers();
        // Switches this kind off, so that the next case has only its own timer running.
        const std::vector<uint8_t> off(32, 0);
        p->SetDebuffTimer(off.data(), c.kind);
    }
    // A negative or too large kind touches no timer.
    const auto r = Timer(0, 5, 1, 1);
    // Indexes on both sides of the range. All timers being inactive afterwards also shows that the
    // loop above switched its own off.
    p->SetDebuffTimer(r.data(), -1);
    p->SetDebuffTimer(r.data(), 26);
    for (const DebuffTimer& t : p->m_debuffTimers)
        EXPECT_FALSE(t.Active());
    // Server words at their extremes stay in range: the elapsed time is kept, not wrapped.
    p->SetDebuffTimer(Timer(INT32_MIN, INT32_MAX, 1, -1).data(), 5);
    // End minus start is 4294967295 here, more than 32 bits can hold, so the elapsed time stops at
    // INT32_MAX.
    EXPECT_EQ(p->m_debuffTimers[5].elapsedMs, INT32_MAX);
    clock.Advance(1000);
    p->UpdateDebuffTimers();
    // Another second must not push it past the limit, where it would turn negative.
    EXPECT_EQ(p->m_debuffTimers[5].elapsedMs, INT32_MAX);
    p->SetDebuffTimer(std::vector<uint8_t>(32, 0).data(), 5);
    // The timers stop while a warp is awaited.
    p->SetDebuffTimer(Timer(0, 0, 5, 100).data(), 10);
    p->m_awaitingWarp = 1;
    // One update is enough to end the timer; it is not merely paused.
    p->UpdateDebuffTimers();
    EXPECT_FALSE(p->m_debuffTimers[10].Active());

    // The text needs no running timer: that of kind 10 has just ended.
    p->ShowDebuffText(10);
    const auto texts = HitNumbers();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->pictureName, kDebuffTextPictures[1]);
    EXPECT_EQ(texts[0]->colour, 0x99FFFFFFu);
    p->ShowDebuffText(4);  // no text of its own
    EXPECT_EQ(HitNumbers().size(), 1u);
    // Hit numbers live in the global object list, where later tests would find any left behind.
    DeleteHitNumbers();
    delete p;
}

TEST_F(AroundWorld, CombatLogWithoutAttacksAveragesZero) {
    Pinokio* p = MakeLocal(5);
    p->UpdateCombatLog();  // starts the window
    // Two hits with a sum of 30 give an average of 15. No attacks are entered, so their average
    // must come out as 0 without a division by zero.
    p->m_combatLog.hits = 2;
    p->m_combatLog.takenSum = 30;
    p->m_combatLog.takenMin = 10;
    p->m_combatLog.takenMax = 20;
    // One millisecond short of a minute writes nothing; the next one completes 60000 and the log
    // is written.
    clock.Advance(59999);
    p->UpdateCombatLog();
    EXPECT_FALSE(Logged("[전투로그]"));
    clock.Advance(1);
    p->UpdateCombatLog();
    // The lines give the attacks made and hits taken, then minimum, maximum and average, first of
    // the damage dealt and then of the damage taken.
    EXPECT_TRUE(Logged("공격 횟수 : 0 피격 회수 : 2"));
    EXPECT_TRUE(Logged("최소 공격피해 : 0 최대 공격피해 : 0 평균 공격피해 : 0"));
    EXPECT_TRUE(Logged("최소 피격피해 : 10 최대 피격피해 : 20 평균 피격피해 : 15"));
    // Writing the log clears the counters, so the next minute starts from zero.
    EXPECT_EQ(p->m_combatLog.hits, 0);
    delete p;
}

TEST_F(AroundWorld, MotionSoundsPlayOncePerMotion) {
    Pinokio* p = MakeOther(6);
    // The header is written through this instance below, so the test has to stop if the stand
    // animation did not load.
    ASSERT_NE(p->m_instance, nullptr);
    ASSERT_NE(p->m_currentAni, nullptr);
    uint8_t* h = p->m_instance->header.data();
    // The number becomes a four-digit file name: 12 plays 0012.wav, and the cue's 40 below plays
    // 0040.wav.
    modelfiles::SetHeaderI32(h, modelfiles::kAniSoundOffset, 12);
    modelfiles::SetHeaderI32(h, 124, 100);           // the own sound plays up to time 200
    modelfiles::SetHeaderI32(h, modelfiles::kAniHitTimesOffset, 300);  // a cue at 300
    modelfiles::SetHeaderI32(h, 96, 40);
    // Cues play in states 1 to 3 only, so the state is set before the first call.
    p->m_action.state = 2;
    p->m_instance->time = 150;
    // Called twice on purpose: the second call at the same time must add no sound.
    p->PlayMotionSounds();
    p->PlayMotionSounds();
    EXPECT_EQ(sounds, (std::vector<std::string>{"..\\datas\\sound\\0012.wav"}));
    // Past 200 the motion's own sound is out of the question, and past 300 the cue is due, again
    // once for two calls.
    p->m_instance->time = 320;
    p->PlayMotionSounds();
    p->PlayMotionSounds();
    EXPECT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[1], "..\\datas\\sound\\0040.wav");
    // Walking to another state keeps the cues of states 1 to 3 only.
    std::memset(p->m_soundCueDone, 0, sizeof p->m_soundCueDone);
    // With the cue marks wiped, the state alone keeps the cue at 300 from playing again.
    p->m_action.state = 0;
    p->m_instance->time = 320;
    p->PlayMotionSounds();
    EXPECT_EQ(sounds.size(), 2u);  // past the own sound's time, and no cues in state 0
    delete p;
}

TEST_F(AroundWorld, RegionChangesPlayOrStopTheAreaMusic) {
    Pinokio* p = MakeLocal(5);
    // The same region twice, then another without music. The repeat must not restart the track,
    // and the third entry stops it.
    std::vector<RegionInfo> regions = {{1, "a.mp3", "", 0}, {1, "a.mp3", "", 0}, {2, "", "", -1}};
    size_t at = 0;
    std::vector<std::string> played;
    int stops = 0;
    // These links refer to locals of this test, so they must not be called after it returns.
    PinokioAround().regionAt = [&](float, float, float, RegionInfo& out) {
        out = regions[at];
        return true;
    };
    PinokioAround().playAreaMusic = [&](const RegionInfo& r) { played.push_back(r.music); };
    PinokioAround().stopAreaMusic = [&] { ++stops; };
    // The regionAt link reads this same counter, so each pass moves the player into the next
    // entry.
    for (at = 0; at < regions.size(); ++at)
        p->UpdateRegion();
    EXPECT_EQ(played, (std::vector<std::string>{"a.mp3"}));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(p->m_regionId, 2);
    delete p;
}

}  // namespace

namespace {

// Every check more than five seconds after the last one makes the idle character act with a
// chance of one in three: the draws of a seeded generator decide which.
// The installed region link: the map's tracks join the player's list once, on the first
// question, and the answer carries the region's track.
TEST(AroundInstall, TheRegionLinkResolvesTheMapsTracksOnce) {
    // Track numbers start at 7, the list size plus 6, so the number cannot be mistaken for an
    // index from 0 or a region id.
    struct Player : RegionMusicLink {
        std::vector<std::string> tracks;
        bool MusicPlayerExists() override { return true; }
        int32_t AddTrack(const std::string& name) override {
            tracks.push_back(name);
            return static_cast<int32_t>(tracks.size()) + 6;
        }
    } player;
    SetRegionMusicLink(&player);
    datatool::RegionDesc r;
    r.id = 4;
    r.priority = 1;
    // The box spans 0 to 50 in x and z and holds the point (10, 0, 10) asked for below.
    r.boxMin = {0, -100, 0};
    r.boxMax = {50, 100, 50};
    r.music = "bgm_04.ogg";
    datatool::RegionFileDesc f;
    f.regions = {r};
    // Must outlive the reader, which is given a pointer to these bytes.
    const std::vector<uint8_t> bytes = datatool::RegionFile(f);
    MapFileReader file(bytes.data(), bytes.size());
    auto regions = std::make_unique<CMobRegionMng>();
    regions->Load(&file);
    // Not passed to any link: the installed one finds the terrain by itself.
    auto* terrain = new CTerrain(nullptr);
    // InstallAroundLinks overwrites the global links and this test has no fixture to put them
    // back, so they are saved here and restored at the end.
    const PinokioAroundLinks saved = PinokioAround();
    InstallAroundLinks();
    RegionInfo none;
    EXPECT_FALSE(PinokioAround().regionAt(10, 0, 10, none)) << "a terrain without regions";
    terrain->SetRegions(std::move(regions));
    // The second question must give the same track 7 without adding it to the player's list again.
    for (int ask = 0; ask < 2; ++ask) {
        RegionInfo out;
        ASSERT_TRUE(PinokioAround().regionAt(10, 0, 10, out));
        EXPECT_EQ(out.id, 4);
        EXPECT_EQ(out.music, "bgm_04.ogg");
        EXPECT_EQ(out.track, 7);
    }
    EXPECT_EQ(player.tracks.size(), 1u) << "the tracks join the list once a map";
    PinokioAround() = saved;
    delete terrain;
    // The player is a local of this test, so the link has to go before it does.
    SetRegionMusicLink(nullptr);
}

TEST_F(AroundWorld, IdleChatterActsOnOneDrawInThree) {
    Pinokio* p = MakeOther(6);
    constexpr unsigned kSeed = 11;
    // Seeded twice with the same number: first to work out the draws, then to let the character
    // use the same ones. This holds only while a check takes exactly one draw and nothing else in
    // the update calls rand.
    std::srand(kSeed);
    std::vector<bool> expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back(std::rand() % 3 == 1);
    std::srand(kSeed);
    std::vector<bool> acted;
    for (int i = 0; i < 30; ++i) {
        // A fresh record makes the character idle again, whatever the last round started.
        p->m_action = ActionRecord{};
        clock.Advance(5001);
        p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        acted.push_back(p->m_action.active != 0 && p->m_action.skill == 1);
        // Within the five seconds nothing is drawn.
        clock.Advance(100);
        p->m_action = ActionRecord{};
        // Only 100 ms after the last check. A draw here would also shift the sequence, and the
        // comparison at the end would fail.
        p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        EXPECT_EQ(p->m_action.active, 0) << i;
    }
    EXPECT_EQ(acted, expected);
    delete p;
}

}  // namespace
