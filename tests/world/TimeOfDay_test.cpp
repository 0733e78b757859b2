// The fog file reader and the time-of-day machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFogFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace {

// ---- FOG file ----

struct FogCase {
    // Used as the trace label, so a failed comparison names the text it came from.
    const char* name;
    std::string text;
    // Only the distances and the four colours of this are compared; the loop checks fogFilePresent
    // against 1 directly.
    MapFogSettings expected;
};

// The colour arguments follow the array's index order (day, night, dawn, evening), which is not
// the order in which the phases follow one another during a day.
MapFogSettings With(float start, float end, uint32_t day, uint32_t night, uint32_t dawn,
                    uint32_t evening) {
    MapFogSettings f;
    f.fogFilePresent = 1;
    f.fogStart = start;
    f.fogEnd = end;
    f.colours[0] = day;
    f.colours[1] = night;
    f.colours[2] = dawn;
    f.colours[3] = evening;
    return f;
}

TEST(MapFogFile, ReadsTheKeysItKnowsAndConvertsOnlyTheColoursItSet) {
    // The settings before the file: every case starts from these.
    MapFogSettings before = With(1.0f, 2.0f, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00);
    // Cleared so that finding 1 after the call proves the parser sets the flag, even for the empty
    // text.
    before.fogFilePresent = 0;
    // The last line stands after the end marker and must be ignored: the start has to stay 300.5,
    // not become 1.
    const std::string full =
        "MAP_FOG_INFO:\n"
        "MAP_FOG_START: 300.5\n"
        "MAP_FOG_END: 900\r\n"
        "MAP_FOG_COLOR_DAY: -16776961\n"       // 0xFF0000FF: red in the low byte
        "MAP_FOG_COLOR_NIGHT: 16711680\n"      // 0x00FF0000: blue position
        "MAP_FOG_COLOR_DAWN: 4278255360\n"     // unsigned spelling of 0xFF00FF00
        "MAP_FOG_COLOR_EVENING: -2147483648\n"  // 0x80000000
        "MAP_FOG_INFO_END:\n"
        "MAP_FOG_START: 1\n";
    // Colours the text sets come out with red and blue exchanged: 255 is 0x000000FF and is stored
    // as 0x00FF0000. Colours it leaves out must keep their old value unswapped, so 0x11223344
    // stays as it is. In the wrong-case text, "MAP_FOG_START:7" has no blank after the colon and
    // so is a different word, while leading blanks before a key do no harm.
    const FogCase cases[] = {
        {"full", full, With(300.5f, 900.0f, 0xFFFF0000, 0x000000FF, 0xFF00FF00, 0x80000000)},
        {"partial keeps the rest",
         "MAP_FOG_INFO:\nMAP_FOG_END: 700\nMAP_FOG_COLOR_NIGHT: 255\nMAP_FOG_INFO_END:\n",
         With(1.0f, 700.0f, 0x11223344, 0x00FF0000, 0x99AABBCC, 0xDDEEFF00)},
        {"no end marker stops at the end",
         "MAP_FOG_START: 42\nMAP_FOG_COLOR_DAY: 1",
         With(42.0f, 2.0f, 0x00010000, 0x55667788, 0x99AABBCC, 0xDDEEFF00)},
        {"a long line is one line",
         "MAP_FOG_START: 10 " + std::string(300, 'x') + "MAP_FOG_END: 5\nMAP_FOG_END: 6\n",
         With(10.0f, 6.0f, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00)},
        {"wrong case is another word",
         "map_fog_start: 7\nMAP_FOG_color_DAY: 1\nMAP_FOG_START:7\n  MAP_FOG_END: 8\n",
         With(1.0f, 8.0f, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00)},
        {"a value that does not parse keeps the setting",
         "MAP_FOG_START: abc\nMAP_FOG_COLOR_DAY:\n",
         With(1.0f, 2.0f, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00)},
        {"empty file", "", With(1.0f, 2.0f, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00)},
    };
    for (const FogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text gets its own copy of the starting settings, so a value set by one case cannot
        // hide a missing one in the next.
        MapFogSettings fog = before;
        ParseMapFogText(c.text, fog);
        EXPECT_EQ(fog.fogFilePresent, 1);
        EXPECT_FLOAT_EQ(fog.fogStart, c.expected.fogStart);
        EXPECT_FLOAT_EQ(fog.fogEnd, c.expected.fogEnd);
        for (int i = 0; i < TimePhase::kCount; ++i)
            EXPECT_EQ(fog.colours[i], c.expected.colours[i]) << "colour " << i;
    }
}

// In 0xAABBCCDD the bytes AA and CC keep their places while BB and DD change over. Swapping twice
// must give the input back.
TEST(MapFogFile, RedAndBlueTradePlacesAlphaAndGreenStay) {
    EXPECT_EQ(SwapRedBlue(0xAABBCCDD), 0xAADDCCBBu);
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x12345678)), 0x12345678u);
}

// ---- Time of day ----

class TimeOfDayTest : public ::testing::Test {
protected:
    // The clock members are built with the fixture, before this runs, so the manager is created
    // with the manual clock already in place at 5000. The global state is reset first so that
    // nothing from an earlier test shows through.
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        SetMapWorldParts(&parts);
        SetMapNumber(101);
        manager = std::make_unique<CMapMng>(nullptr);
    }
    // The manager goes first, while the parts it may call are still registered. The pointer to the
    // parts is then cleared because they are a member and die with the fixture.
    void TearDown() override {
        manager.reset();
        SetMapWorldParts(nullptr);
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
    }
    // Only the step's receivers matter here.
    struct Parts : MapWorldParts {
        // Every reader in this stub reports failure or does nothing, so these tests run without
        // map data and set the state they need through messages and globals.
        bool ReadFile(const std::string&, std::vector<uint8_t>&) override { return false; }
        bool ReadTextures(MapFileReader&, int32_t, platform::gfx::IDirect3DDevice9*) override {
            return false;
        }
        bool ReadRenderUnits(MapFileReader&, platform::gfx::IDirect3DDevice9*, int) override {
            return false;
        }
        bool ReadMeshes(MapFileReader&, platform::gfx::IDirect3DDevice9*, int) override {
            return false;
        }
        bool ReadTerrain(MapFileReader&, int32_t, platform::gfx::IDirect3DDevice9*, int) override {
            return false;
        }
        bool ReadWater(MapFileReader&, platform::gfx::IDirect3DDevice9*) override { return false; }
        void ReadOctree(MapFileReader&) override {}
        OBJECT* CreateSky(platform::gfx::IDirect3DDevice9*) override { return nullptr; }
        void CreateFogParticles(platform::gfx::IDirect3DDevice9*) override {}
        void LinkObjects(OBJECT*) override {}
        void MarkAllVisible() override {}
        void SetMiniMap(OBJECT*) override {}
        bool ReadPathGraph(MapFileReader&) override { return false; }
        void ReadRegions(MapFileReader*) override {}
        void RunPathGraphSteps() override {}
        void ReadEvents(MapFileReader*) override {}
        void SetProjection(float, float, float, float) override {}
        void ClearWeather() override {}
        // These two return whatever the test has put in the pointers below, null until then.
        OBJECT* CurrentMeshManager() override { return meshes; }
        OBJECT* CurrentTerrain() override { return terrain; }
        // Not owned: the tests point these at recording objects on their own stack.
        OBJECT* meshes = nullptr;
        OBJECT* terrain = nullptr;
    } parts;
    // Must be declared before the ScopedClock, which takes a reference to it and is destroyed
    // first.
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    std::unique_ptr<CMapMng> manager;
};

struct ScheduleCase {
    int32_t map;
    int32_t value;
    int from, to;
    float blend;
    uint32_t interval;
};

// Each transition row is 1200 units long and its blend is the distance from the row's start over
// 1200: 11400 lies 600 into the row from 10800, so 0.5. The last value of a row gives 1199/1200
// and the next one starts a new row at 0.
TEST_F(TimeOfDayTest, EachScheduleRowAtItsEdges) {
    using namespace TimePhase;
    // Some maps leave the common schedule. Map 8001 gives night to dawn at blend 0 for both values
    // tried, and maps 23001 and 24000 give day to evening at 0. Map 24001 is back on the schedule:
    // 13000 is 1000 past 12000, so 1000/1200.
    const ScheduleCase cases[] = {
        {101, -32768, kDay, kEvening, 0.0f, kHoldStepMs},
        {101, 10799, kDay, kEvening, 0.0f, kHoldStepMs},
        {101, 10800, kDay, kEvening, 0.0f, kTransitionStepMs},
        {101, 11999, kDay, kEvening, 1199.0f / 1200.0f, kTransitionStepMs},
        {101, 12000, kEvening, kNight, 0.0f, kTransitionStepMs},
        {101, 13199, kEvening, kNight, 1199.0f / 1200.0f, kTransitionStepMs},
        {101, 13200, kNight, kDawn, 0.0f, kHoldStepMs},
        {101, 16799, kNight, kDawn, 0.0f, kHoldStepMs},
        {101, 16800, kNight, kDawn, 0.0f, kTransitionStepMs},
        {101, 17999, kNight, kDawn, 1199.0f / 1200.0f, kTransitionStepMs},
        {101, 18000, kDawn, kDay, 0.0f, kTransitionStepMs},
        {101, 19199, kDawn, kDay, 1199.0f / 1200.0f, kTransitionStepMs},
        {101, 11400, kDay, kEvening, 0.5f, kTransitionStepMs},
        {8001, 11400, kNight, kDawn, 0.0f, kTransitionStepMs},
        {8001, 100, kNight, kDawn, 0.0f, kTransitionStepMs},
        {23001, 17000, kDay, kEvening, 0.0f, kTransitionStepMs},
        {24000, 13000, kDay, kEvening, 0.0f, kTransitionStepMs},
        {24001, 13000, kEvening, kNight, 1000.0f / 1200.0f, kTransitionStepMs},
    };
    // One manager takes all the rows in turn, so each message must replace the phases, blend and
    // interval left by the row before.
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.map) + " " + std::to_string(c.value));
        SetMapNumber(c.map);
        manager->OnMessage(kMsgTimeOfDay, c.value, 0);
        EXPECT_EQ(TimeOfDay().fromPhase, c.from);
        EXPECT_EQ(TimeOfDay().toPhase, c.to);
        EXPECT_FLOAT_EQ(TimeOfDay().blend, c.blend);
        EXPECT_EQ(manager->StepInterval(), c.interval);
    }
}

TEST_F(TimeOfDayTest, ValuesFrom19200ChangeNothingButStillTellEveryone) {
    // Gives the blend 0.5 and the transition interval, values that a reset or a fresh start could
    // not be mistaken for.
    manager->OnMessage(kMsgTimeOfDay, 11400, 0);
    // Created after the first message, so it can have received only the broadcast of the second.
    fakes::RecordingObject watcher("watcher");
    clock.Set(90000);
    manager->OnMessage(kMsgTimeOfDay, 19500, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.5f);
    EXPECT_EQ(manager->StepInterval(), kTransitionStepMs);
    // The time stamp moves even though the phases do not, so the wait for the next step starts
    // again here.
    EXPECT_EQ(TimeOfDay().lastStepTime, 90000u);
    ASSERT_EQ(watcher.received.size(), 1u);
    EXPECT_EQ(watcher.received[0].kind, kMsgLightChanged);
    EXPECT_EQ(watcher.received[0].param, 19500);
}

TEST_F(TimeOfDayTest, StepsClimbByOne84thAfterEachIntervalAndFollowTheLight) {
    // From opaque white to opaque black the red part equals 1 minus the blend, while alpha stays 1
    // throughout.
    PhaseLightColours()[TimePhase::kDay] = 0xFFFFFFFF;
    PhaseLightColours()[TimePhase::kEvening] = 0xFF000000;
    fakes::RecordingObject meshes("meshes"), terrain("terrain");
    parts.meshes = &meshes;
    parts.terrain = &terrain;
    manager->OnMessage(kMsgTimeOfDay, 11400, 0);
    EXPECT_FLOAT_EQ(CurrentBlendedLight().r, 0.5f) << "the broadcast reached the manager";
    // Setting the time already sent a light message to both objects; only those of the steps are
    // to be counted from here on.
    meshes.received.clear();
    terrain.received.clear();

    clock.Advance(kTransitionStepMs);  // not yet: the difference must exceed the interval
    manager->OnMessage(ObjectMessageKind::kUpdate, 3, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.5f);
    clock.Advance(1);
    manager->OnMessage(ObjectMessageKind::kUpdate, 3, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.5f + kBlendStep);
    ASSERT_EQ(meshes.received.size(), 1u);
    EXPECT_EQ(meshes.received[0].kind, kMsgLightChanged);
    // The step passes on the parameter of the update message that caused it.
    EXPECT_EQ(meshes.received[0].param, 3);
    EXPECT_EQ(terrain.received.size(), 1u);
    EXPECT_FLOAT_EQ(CurrentBlendedLight().r, 1.0f - (0.5f + kBlendStep));
    EXPECT_FLOAT_EQ(CurrentBlendedLight().a, 1.0f);
}

TEST_F(TimeOfDayTest, AStoppedMachineDoesNotStep) {
    fakes::RecordingObject meshes("meshes");
    parts.meshes = &meshes;
    // A negative blend means the machine is stopped. The clock then moves on by nearly 28 hours,
    // so it is the blend and not the waiting time that holds the step back.
    TimeOfDay().blend = -1.0f;
    clock.Advance(100000000);
    manager->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, -1.0f);
    EXPECT_TRUE(meshes.received.empty());
}

// The blend starts at 1199/1200, so one step carries it past 1. That step is stored but not
// announced, and the following update finds the blend beyond 1 and leaves it alone.
TEST_F(TimeOfDayTest, TheStepPastOneSendsNothingAndTheNextDoesNotMove) {
    fakes::RecordingObject meshes("meshes");
    parts.meshes = &meshes;
    manager->OnMessage(kMsgTimeOfDay, 11999, 0);  // blend 1199/1200
    meshes.received.clear();  // the set's own broadcast
    for (int i = 0; i < 2; ++i) {
        // Both updates are due by the clock, yet the final blend shows exactly one step added.
        clock.Advance(kTransitionStepMs + 1);
        manager->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }
    EXPECT_GT(TimeOfDay().blend, 1.0f);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 1199.0f / 1200.0f + kBlendStep);
    EXPECT_TRUE(meshes.received.empty());
}

// Elapsed time is an unsigned 32-bit difference: 0x00000100 minus 0xFFFFFF00 is 0x200, or 512.
// That does not exceed the transition interval, so the blend stays at 0.
TEST_F(TimeOfDayTest, ATickWrapIsAShortStep) {
    clock.Set(0xFFFFFF00u);
    manager->OnMessage(kMsgTimeOfDay, 10800, 0);
    clock.Set(0x00000100u);  // 512 ms later across the wrap
    manager->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.0f);
    // This sum wraps as well, which puts the clock exactly one millisecond past the interval
    // counted from the first message.
    clock.Set(0xFFFFFF00u + kTransitionStepMs + 1);
    manager->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, kBlendStep);
}

}  // namespace
