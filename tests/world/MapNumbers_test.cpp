// The current map number, the map-set predicates at their edges, the built-in property table
// and the shared world records before any map is loaded.
#include <gtest/gtest.h>

#include "app/ProcControl.h"
#include "net/MapNumberLink.h"
#include "world/WorldInstall.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace {

class MapNumbersTest : public ::testing::Test {
protected:
    // The map number, properties, fog and time of day are shared by the process. They are reset
    // before a test so that defaults can be checked, and again after it so that nothing carries
    // over.
    void SetUp() override {
        ResetMapNumbersForTests();
        ResetWorldStateForTests();
    }
    void TearDown() override {
        ResetMapNumbersForTests();
        ResetWorldStateForTests();
    }
};

using Predicate = int (*)();

TEST_F(MapNumbersTest, PredicatesAtTheirEdges) {
    struct Case {
        const char* name;
        Predicate predicate;
        int32_t map;
        int expected;
    };
    // Neighbouring numbers with different results mark an edge, such as 2400 and 2401 or 3201 and
    // 3202. The sets overlap and have gaps: 7101 is in both the 2401 and the 1401 set, while 7201
    // is in the 4001 set but not in the 2401 one.
    const Case cases[] = {
        {"2401 set", IsMapSet2401, 2400, 0},   {"2401 set", IsMapSet2401, 2401, 1},
        {"2401 set", IsMapSet2401, 3201, 1},   {"2401 set", IsMapSet2401, 3202, 0},
        {"2401 set", IsMapSet2401, 7001, 1},   {"2401 set", IsMapSet2401, 7101, 1},
        {"2401 set", IsMapSet2401, 7201, 0},   {"map 2401", IsMap2401, 2401, 1},
        {"map 2401", IsMap2401, 3201, 0},      {"map 2401", IsMap2401, 3202, 0},
        {"map 2901", IsMap2901, 2901, 1},      {"map 2901", IsMap2901, 2902, 0},
        {"4001 set", IsMapSet4001, 4001, 1},   {"4001 set", IsMapSet4001, 7201, 1},
        {"4001 set", IsMapSet4001, 8001, 1},   {"4001 set", IsMapSet4001, 4002, 0},
        {"1401 set", IsMapSet1401, 1400, 0},   {"1401 set", IsMapSet1401, 1401, 1},
        {"1401 set", IsMapSet1401, 2001, 1},   {"1401 set", IsMapSet1401, 2002, 0},
        {"1401 set", IsMapSet1401, 2601, 1},   {"1401 set", IsMapSet1401, 2700, 0},
        {"1401 set", IsMapSet1401, 2801, 1},   {"1401 set", IsMapSet1401, 21401, 1},
        {"1401 set", IsMapSet1401, 21402, 0},  {"1401 set", IsMapSet1401, 23000, 0},
        {"1401 set", IsMapSet1401, 23500, 1},  {"1401 set", IsMapSet1401, 24000, 1},
        {"1401 set", IsMapSet1401, 24001, 0},  {"1401 set", IsMapSet1401, 25201, 1},
        {"1401 set", IsMapSet1401, 25202, 0},  {"1401 set", IsMapSet1401, 7101, 1},
        {"21001 set", IsMapSet21001, 21001, 1}, {"21001 set", IsMapSet21001, 21401, 1},
        {"21001 set", IsMapSet21001, 21402, 0}, {"21001 set", IsMapSet21001, 25701, 1},
        {"21001 set", IsMapSet21001, 5201, 1},  {"21001 set", IsMapSet21001, 5301, 0},
        {"201 set", IsMapSet201, 1101, 1},     {"201 set", IsMapSet201, 101, 0},
        {"201 set", IsMapSet201, 1201, 0},     {"5201 set", IsMapSet5201, 5601, 1},
        {"5201 set", IsMapSet5201, 5501, 0},   {"2501 set", IsMapSet2501, 25301, 1},
        {"2501 set", IsMapSet2501, 2701, 0},   {"2501 set", IsMapSet2501, 5401, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.map));
        // The predicates take no argument and read the current map number, so it has to be set
        // before each call.
        SetMapNumber(c.map);
        EXPECT_EQ(c.predicate(), c.expected);
    }
}

TEST_F(MapNumbersTest, PropertyRowsOfEachGroup) {
    struct Case {
        int32_t map;
        int32_t heightOnly, skyHidden, camera;
    };
    // One or two rows of each of the seven groups (terrain height only, sky shown, camera).
    const Case cases[] = {
        {101, 0, 0, 0},   {28201, 0, 0, 0}, {401, 1, 1, 1},   {28401, 1, 1, 1},
        {601, 1, 0, 1},   {701, 1, 0, 1},   {2401, 1, 0, 0},  {2501, 0, 1, 1},
        {25201, 0, 1, 1}, {25210, 0, 1, 1}, {24000, 0, 1, 1}, {3001, 0, 0, 1},
        {25900, 0, 0, 1}, {25301, 0, 1, 0}, {25701, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        // Writes its result into the shared record that CurrentMapProperties returns, so the
        // lookup must come before the reads.
        LookUpMapProperties(c.map);
        const MapProperties& p = CurrentMapProperties();
        EXPECT_EQ(p.terrainHeightOnly, c.heightOnly);
        EXPECT_EQ(p.skyHidden, c.skyHidden);
        EXPECT_EQ(p.cameraHeightMode, c.camera);
    }
    // Null outputs are accepted for numbers without a row. 25210 has a row and 25211 has none;
    // 23500 has none either, although IsMapSet1401 accepts it.
    EXPECT_FALSE(FindMapPropertyRow(25211, nullptr, nullptr, nullptr));
    EXPECT_FALSE(FindMapPropertyRow(23500, nullptr, nullptr, nullptr));
}

TEST_F(MapNumbersTest, UnknownMapAfterAKnownOneShowsTheSkyAndKeepsTheOtherTwo) {
    LookUpMapProperties(1401);  // 1, sky hidden, 1
    ASSERT_EQ(CurrentMapProperties().skyHidden, 1);
    // An unknown number clears skyHidden and leaves the other two at the values of 1401. What such
    // a map gets thus depends on the map looked up before it.
    LookUpMapProperties(99999);
    EXPECT_EQ(CurrentMapProperties().skyHidden, 0);
    EXPECT_EQ(CurrentMapProperties().terrainHeightOnly, 1);
    EXPECT_EQ(CurrentMapProperties().cameraHeightMode, 1);
}

TEST_F(MapNumbersTest, DefaultsBeforeAnyLoad) {
    EXPECT_EQ(GetMapNumber(), 0);
    const MapProperties& p = CurrentMapProperties();
    EXPECT_EQ(p.terrainHeightOnly, 0);
    EXPECT_EQ(p.skyHidden, 0);
    EXPECT_EQ(p.cameraHeightMode, 0);
    const MapFogSettings& fog = CurrentMapFog();
    EXPECT_EQ(fog.fogFilePresent, 0);
    EXPECT_FLOAT_EQ(fog.fogStart, 500.0f);
    EXPECT_FLOAT_EQ(fog.fogEnd, 850.0f);
    // One colour per time phase, indexed by the phase's number. The loop runs to kCount, so a new
    // phase needs an entry here as well.
    const uint32_t colours[] = {0xFF5F99DE, 0xFF181525, 0xFF98B1C7, 0xFFFA8A48};
    for (int i = 0; i < TimePhase::kCount; ++i)
        EXPECT_EQ(fog.colours[i], colours[i]) << i;
    // Below 0 before any time is set, which tells this state from a transition at its start: there
    // the phases are the same two but the blend is 0.
    EXPECT_LT(TimeOfDay().blend, 0.0f);
    EXPECT_EQ(TimeOfDay().fromPhase, TimePhase::kDay);
    EXPECT_EQ(TimeOfDay().toPhase, TimePhase::kEvening);
    // A changed record goes back to the defaults for a map without a FOG file.
    CurrentMapFog().fogFilePresent = 1;
    CurrentMapFog().fogStart = 10.0f;
    ResetMapFogSettings();
    EXPECT_EQ(CurrentMapFog().fogFilePresent, 0);
    EXPECT_FLOAT_EQ(CurrentMapFog().fogStart, 500.0f);
}

TEST_F(MapNumbersTest, AStoredThirteenCountsAsThirteen) {
    // The container stores the version as a float32; compared as a float, 1.3 is 1.3.
    const float stored = 1.3f;
    MapFileVersion() = stored;
    EXPECT_TRUE(MapVersionAtLeast(kMapVersionKeyframes));
    EXPECT_FALSE(MapVersionAtLeast(kMapVersionAnimatedMesh));
    MapFileVersion() = 1.29f;
    EXPECT_FALSE(MapVersionAtLeast(kMapVersionKeyframes));
}

TEST_F(MapNumbersTest, InstallWorldGivesTheGameEntryAndTheDispatcherTheMapNumber) {
    // Sets up two links at once: the scene's setter, which writes the map number, and the
    // dispatcher's source, which reads it.
    InstallWorld();
    ASSERT_TRUE(SceneLinks().setMapNumber);
    ASSERT_NE(MapNumbers(), nullptr);
    SceneLinks().setMapNumber(25501);
    EXPECT_EQ(GetMapNumber(), 25501);
    EXPECT_EQ(NetCurrentMapNumber(), 25501);
    // Changed directly, without the scene's setter. The dispatcher sees 101 too, because it asks
    // through its link and holds no copy from the earlier call.
    SetMapNumber(101);
    EXPECT_EQ(NetCurrentMapNumber(), 101);
    // The fixture's resets do not name these links, so the test takes them back itself. Without
    // its link the dispatcher reports map 0.
    SceneLinks().setMapNumber = nullptr;
    SetMapNumberLink(nullptr);
    EXPECT_EQ(NetCurrentMapNumber(), 0);
}

}  // namespace
