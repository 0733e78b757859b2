// The region markers and the blood-battle zones: which model each map's regions show and where,
// the zones that draw only with a state and within 250 of the player (and stop advancing from
// the next frame on when they leave that range), the centre that fires for 2000 ms, and its
// scatter, drawn from a generator of its own.
#include "EffectTestPlayer.h"
#include "effect/ZoneEffects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "platform/base/Clock.h"
#include "platform/base/Random.h"
#include "world/map/MapNumbers.h"
#include "world/region/CMobRegionMng.h"

namespace gfx = platform::gfx;

namespace {

using Me = effect_test::StandingPlayer;

using Player = effect_test::TestPlayer;

// One call of the draw trace: the model and the translation row of its world matrix.
struct Drawn {
    const CASEModel* model;
    float x, y, z;
};

gfx::D3DXMATRIX At(float x, float z) {
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixTranslation(&m, x, 0, z);
    return m;
}

// The tests steer the markers through states and places, which the links read at each call, and
// judge them by what the draw trace puts in drawn. No device is needed for that.
struct ZoneMarkers : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        // Every shared model the markers use: 100 frames of 160 ticks at 30 a second.
        asefile::Scene scene;
        const std::string text = asefile::WriteAseModel(scene);
        // The entries get separate model objects from the same text, so a test can tell by pointer
        // which entry was drawn.
        for (int entry : {0, 27, 28, 29, 30, 31, 32, 33, 34})
            Load(EffectTables().body[entry].model, text);
        Load(EffectTables().flashB[0], text);
        Load(EffectTables().flashB[1], text);
        player.object = &me;
        SetLocalPlayer(&player);
        SetZoneDrawTrace([this](const CASEModel* m, const gfx::D3DXMATRIX& w) {
            drawn.push_back({m, w._41, w._42, w._43});
        });
        // Indexing the map adds a missing zone with state 0, so a zone that a test doesn't mention
        // counts as off.
        ZoneMarkerLinks().zoneState = [this](int zone) { return states[zone]; };
        // Returning false tells the caller that the zone has no place, and w is left untouched.
        ZoneMarkerLinks().zoneMatrix = [this](int zone, gfx::D3DXMATRIX& w) {
            const auto it = places.find(zone);
            if (it == places.end())
                return false;
            w = it->second;
            return true;
        };
        // Updates need a non-zero frame time, or playTime would stand still even for a zone in
        // range.
        GetFrameClock().deltaSeconds = 0.1f;
        SetMapNumber(kBloodBattleMap);
        marker = new CMapZoneEff;
        made.push_back(marker);
    }
    // The objects go first, while the list and the models still exist. The links and the trace
    // capture this fixture, so they are cleared before it dies.
    void TearDown() override {
        for (OBJECT* o : made)
            delete o;
        ResetObjectListForTests();
        ZoneMarkerLinks() = {};
        SetZoneDrawTrace(nullptr);
        SetLocalPlayer(nullptr);
        ReleaseEffectResourceTables();
        GetFrameClock().deltaSeconds = 0;
        SetMapNumber(0);
    }
    // Takes the table's own pointer by reference, so the old model is deleted and the slot
    // refilled in place.
    static void Load(CASEModel*& m, const std::string& text) {
        DeleteEffectModel(m);
        m = new CASEModel;
        m->LoadText(text);
    }
    CASEModel* Body(int entry) const { return EffectTables().body[entry].model; }
    // The zone joins made before the check, so TearDown deletes it even if construction failed.
    // EXPECT is used because ASSERT can't return from a function with a result.
    CSpecialZoneEff* Zone(int n) {
        auto* z = new CSpecialZoneEff(n);
        made.push_back(z);
        EXPECT_FALSE(z->ConstructionFailed());
        return z;
    }

    Me me;
    Player player;
    std::map<int, int32_t> states;
    std::map<int, gfx::D3DXMATRIX> places;
    std::vector<Drawn> drawn;
    CMapZoneEff* marker = nullptr;
    std::vector<OBJECT*> made;
};

TEST_F(ZoneMarkers, AZoneDrawsOnlyWithAStateWithinRangeAndStopsAdvancingOnceOut) {
    CSpecialZoneEff* lit = Zone(0);  // blue, at 100: in range
    CSpecialZoneEff* off = Zone(1);  // state 0
    CSpecialZoneEff* far = Zone(7);  // 7 mod 5: green, at 251
    states = {{0, 1}, {1, 0}, {7, 1}};
    // Zone 1 is near but has state 0, and zone 7 has a state but is too far, so each fails just
    // one of the two conditions.
    places = {{0, At(100, 0)}, {1, At(10, 0)}, {7, At(0, 251)}};
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].model, Body(31));
    EXPECT_FLOAT_EQ(drawn[0].x, 100);
    EXPECT_EQ(lit->inRange, 1);
    EXPECT_EQ(far->inRange, 0);
    // The update relies on the inRange that the last draw left behind, which is why each draw here
    // comes before its update.
    marker->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_GT(lit->playTime, 0) << "drawn in range: advances";
    EXPECT_EQ(off->playTime, 0);
    EXPECT_EQ(far->playTime, 0);

    // The zone leaves the range: this draw shows nothing, the next update does not advance it.
    places[0] = At(250.5f, 0);
    drawn.clear();
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_TRUE(drawn.empty());
    const float before = lit->playTime;
    marker->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(lit->playTime, before);
    // Another map: nothing at all.
    places[0] = At(0, 0);
    // Zone 0 is back within range and its state is still 1, so the map number alone keeps it from
    // showing.
    SetMapNumber(2001);
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ZoneMarkers, TheCentreFiresForTwoSecondsWithAScatterOfItsOwn) {
    platform::base::ManualClock clock(50000);
    // The manual clock replaces the real one until the end of this test, so time passes only
    // through Advance.
    const platform::base::ScopedClock scoped(clock);
    CSpecialZoneEff* centre = Zone(kCentreZone);
    places[kCentreZone] = At(0, 0);
    // Stored before it is checked, since an object whose construction failed still has to be
    // deleted.
    made.push_back(new CSpecialZoneEff(kCentreZone));
    EXPECT_TRUE(static_cast<CSpecialZoneEff*>(made.back())->ConstructionFailed()) << "one centre";
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_TRUE(drawn.empty()) << "not armed";

    // Armed at tick 50000, the centre fires up to and including 52000.
    ArmCentreZone(clock.TickMs());
    // The drawing leaves the process-wide sequence alone.
    platform::base::crt_srand(77);
    const int expected = platform::base::crt_rand();
    platform::base::crt_srand(77);
    // The draw sits between the seeding and the next crt_rand. Had it taken even one number from
    // the shared sequence, the value after it would be the second of seed 77 and not the first.
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_EQ(platform::base::crt_rand(), expected);
    ASSERT_EQ(drawn.size(), 10u) << "five steps of two models";
    // The scatter is a walk that starts at the centre's place, (0, 0), and each step is measured
    // from the one before. Five steps can thus reach from -100 to 95 on either axis.
    float x = 0, z = 0;
    for (size_t i = 0; i < drawn.size(); i += 2) {
        EXPECT_EQ(drawn[i].model, EffectTables().flashB[0]);
        EXPECT_EQ(drawn[i + 1].model, EffectTables().flashB[1]);
        EXPECT_EQ(drawn[i].x, drawn[i + 1].x);
        const float stepX = drawn[i].x - x, stepZ = drawn[i].z - z;
        EXPECT_TRUE(stepX >= -20 && stepX <= 19 && stepZ >= -20 && stepZ <= 19) << stepX << stepZ;
        // Steps are whole numbers, and floats hold sums this small exactly, so comparing without a
        // tolerance works.
        EXPECT_EQ(stepX, static_cast<int>(stepX));
        x = drawn[i].x, z = drawn[i].z;
    }
    // A second frame within the same millisecond scatters anew.
    const std::vector<Drawn> first = drawn;
    // The clock hasn't moved since the first frame, so a scatter seeded afresh from the time would
    // repeat itself here.
    drawn.clear();
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    ASSERT_EQ(drawn.size(), first.size());
    // One changed position is enough, as single steps may repeat by chance.
    bool moved = false;
    for (size_t i = 0; i < drawn.size(); ++i)
        moved = moved || drawn[i].x != first[i].x || drawn[i].z != first[i].z;
    EXPECT_TRUE(moved);

    // The clock reads 52000 here, exactly 2000 ms after arming, and 52001 after the next advance.
    // The limit itself still counts as firing, and it is the update that sets the state back to 0.
    clock.Advance(kCentreZoneMs);
    marker->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(centre->state, 1) << "2000 ms: still firing";
    clock.Advance(1);
    marker->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(centre->state, 0);
    drawn.clear();
    marker->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_TRUE(drawn.empty());
}

// The box centre is (x, 5, z), which is where the 5 in the expected heights comes from.
RegionRecord Region(float x, float z, bool marked) {
    RegionRecord r;
    r.boxMin[0] = x - 2, r.boxMax[0] = x + 2;
    r.boxMin[1] = 0, r.boxMax[1] = 10;
    r.boxMin[2] = z - 4, r.boxMax[2] = z + 4;
    r.attributes[6] = marked ? 1 : 0;
    return r;
}

TEST_F(ZoneMarkers, EachMapSetShowsItsOwnModelAtTheRegions) {
    std::vector<RegionRecord> regions = {Region(10, 20, true), Region(-30, 40, true),
                                         Region(0, 0, false)};
    // The offsets are added to the box centre. On map 23500 the first region's model stands at y 5
    // - 3 = 2 and z 20 + 3 = 23, the second at y 5 and z 40 - 6 = 34.
    struct Case {
        int32_t map;
        int first, second;  // body entries drawn for the two marked regions
        float dy0, dz0, dy1, dz1;
    } cases[] = {
        {2001, 27, 27, 0, 0, 0, 0},
        {23500, 29, 28, -3, 3, 0, -6},
        {23999, 29, 29, -3, -3, -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        drawn.clear();
        marker->RenderRegions(c.map, regions);
        ASSERT_EQ(drawn.size(), 2u) << "the unmarked region shows nothing";
        EXPECT_EQ(drawn[0].model, Body(c.first));
        EXPECT_EQ(drawn[1].model, Body(c.second));
        EXPECT_FLOAT_EQ(drawn[0].x, 10);
        EXPECT_FLOAT_EQ(drawn[0].y, 5 + c.dy0);
        EXPECT_FLOAT_EQ(drawn[0].z, 20 + c.dz0);
        EXPECT_FLOAT_EQ(drawn[1].y, 5 + c.dy1);
        EXPECT_FLOAT_EQ(drawn[1].z, 40 + c.dz1);
    }
    // A region with a transform: the place is its inverse's translation.
    regions[0].hasMatrix = 1;
    // The inverse of a move by (-7, -1, -9) is a move by (7, 1, 9), so x is 7 and not the box
    // centre's 10.
    gfx::D3DXMatrixTranslation(&regions[0].matrix, -7, -1, -9);
    drawn.clear();
    marker->RenderRegions(2001, regions);
    ASSERT_FALSE(drawn.empty());
    EXPECT_FLOAT_EQ(drawn[0].x, 7);
    EXPECT_FLOAT_EQ(drawn[0].z, 9);
}

TEST_F(ZoneMarkers, TheBeaconMapHidesARegionWhileItsGateObjectIsOn) {
    // The marks are set against the expected result: the two unmarked regions show and the marked
    // third doesn't, so the mark doesn't decide on this map.
    std::vector<RegionRecord> regions = {Region(0, 0, false), Region(50, 0, false),
                                         Region(90, 0, true)};
    // Draws afresh and returns the x of each model shown, which is 5.5 below the region's centre:
    // 0 gives -5.5 and 50 gives 44.5.
    auto shownX = [&] {
        drawn.clear();
        marker->RenderRegions(7101, regions);
        std::vector<float> xs;
        for (const Drawn& d : drawn) {
            EXPECT_EQ(d.model, Body(0));
            xs.push_back(d.x);
        }
        return xs;
    };
    EXPECT_EQ(shownX(), (std::vector<float>{-5.5f, 44.5f})) << "regions 2 and up never";
    SetMapZoneMarkerHidden(1, true);  // the second flag: region 0
    EXPECT_EQ(shownX(), (std::vector<float>{44.5f}));
    // The first flag tested is cleared again, so that only one region is hidden at a time.
    SetMapZoneMarkerHidden(1, false);
    SetMapZoneMarkerHidden(0, true);  // the first flag: region 1
    EXPECT_EQ(shownX(), (std::vector<float>{-5.5f}));
    // Here drawn still holds the last call's single model, region 1, at 5 + 15 = 20.
    EXPECT_FLOAT_EQ(drawn[0].y, 20.0f) << "15 above the box centre";
}

}  // namespace
