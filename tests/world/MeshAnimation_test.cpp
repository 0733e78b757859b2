// A mesh's run time: the morph neighbour table, key search and tracks, the three clocks,
// the fade, the colour split and packing, recolouring and the draws it skips.
#include <cmath>

#include "WorldSections.h"
#include "WorldTestEnv.h"
#include "core/VertexBuffer.h"
#include "framework/DrawLayers.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"

namespace {

using mapformat::AnimKey;
using platform::gfx::D3DXMATRIX;

// Checks a mesh's clocks, key tracks, fade and colours with a frame time set by hand. A test
// writes g_frameSeconds, TestFrame copies it into the frame values, and the mesh code asks for
// those through the installed frame source, so one call steps a clock by a known amount. The first
// tests call free functions on plain data. The MeshRunTest cases write map sections in memory,
// load the render units and then the meshes, and look up mesh 1.
float g_frameSeconds = 0.0f;
WorldFrameValues TestFrame() {
    WorldFrameValues v;
    platform::gfx::D3DXMatrixIdentity(&v.view);
    platform::gfx::D3DXMatrixIdentity(&v.viewProjection);
    v.frameSeconds = g_frameSeconds;
    return v;
}

TEST(MorphFrames, NeighbourTableForOneThreeAndFiveFrames) {
    struct Case {
        int frames;
        int q;
        int p, n1, n2;
    };
    // The neighbours wrap round the end of the frame list: of five frames, frame 3 has next 4 and
    // second next 0. With three frames the second next is the same frame as the next.
    const Case cases[] = {
        {1, 0, 0, 0, 0},                                                      // always frame 0
        {3, 0, 2, 1, 1}, {3, 1, 0, 2, 2}, {3, 2, 1, 0, 0},                    // three frames
        {5, 0, 4, 1, 2}, {5, 1, 0, 2, 3}, {5, 2, 1, 3, 4}, {5, 3, 2, 4, 0},  // n - 2
        {5, 4, 3, 0, 1},                                                      // last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, Q " << c.q);
        std::vector<int32_t> ticks;
        for (int i = 0; i < c.frames; ++i)
            ticks.push_back(100 * i);
        // Frames start 100 ticks apart and the length closes the last one's span, so the fraction
        // is 0.25 there too: with five frames and Q 4 the clock is 425, and (425 - 400) / (500 -
        // 400) = 0.25.
        const MorphFrames m = SelectMorphFrames(ticks, 100 * c.frames, 100.0f * c.q + 25.0f);
        EXPECT_EQ(m.current, c.q);
        EXPECT_EQ(m.previous, c.p);
        EXPECT_EQ(m.next, c.n1);
        EXPECT_EQ(m.secondNext, c.n2);
        EXPECT_FLOAT_EQ(m.fraction, 0.25f);
    }
    // Two frames at the same tick, and a last frame at the length: fraction 0, no division.
    const MorphFrames same = SelectMorphFrames({0, 0}, 0, 0.0f);
    // Both frames start at tick 0 and the later one is chosen. Its span up to the length 0 is
    // empty, which is why the fraction needs a case of its own.
    EXPECT_EQ(same.current, 1);
    EXPECT_FLOAT_EQ(same.fraction, 0.0f);
}

TEST(MorphFrames, ClocksWrapAndALengthOfZeroStaysAtTheStart) {
    // Half a second gives 640 ticks, so the rate is 1,280 a second. From 900 the sum is 1,540,
    // which wraps at the length 1,000 to 540. With length 0 there is nothing to wrap by, and the
    // clock goes to 0 whatever it held.
    EXPECT_FLOAT_EQ(AdvanceMorphClock(0.0f, 0.5f, kMorphTicksPerSecond, 1000), 640.0f);
    EXPECT_FLOAT_EQ(AdvanceMorphClock(900.0f, 0.5f, kMorphTicksPerSecond, 1000), 540.0f);
    EXPECT_FLOAT_EQ(AdvanceMorphClock(10.0f, 0.5f, kLegacyTicksPerSecond, 0), 0.0f);
}

TEST(KeyTracks, FindKeyIndexAndTracks) {
    const std::vector<AnimKey> keys = {{0, 0, 0, 0, 0}, {100, 10, 0, 0, 0}, {200, 10, 20, 0, 0}};
    struct Case {
        float t;
        int index;
        float x, y;
    };
    // A key holds its tick first, then x, y, z. Times before the first key clamp to it and times
    // after the last hold the last. Between keys the values blend linearly: at 150, halfway from
    // key 1 to key 2, x stays 10 and y is 10.
    const Case cases[] = {{-5, 0, 0, 0},   {0, 0, 0, 0},    {50, 0, 5, 0},   {100, 1, 10, 0},
                          {150, 1, 10, 10}, {200, 2, 10, 20}, {900, 2, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The index is that of the last key at or before the time, so a time exactly on a key
        // belongs to that key and not to the span before it.
        EXPECT_EQ(FindKeyIndex(3, keys.data(), c.t), c.index);
        const D3DXMATRIX m = SamplePositionTrack(keys, c.t);
        EXPECT_FLOAT_EQ(m._41, c.x);
        EXPECT_FLOAT_EQ(m._42, c.y);
    }
    // Equal neighbouring ticks: the key itself.
    const std::vector<AnimKey> same = {{0, 1, 0, 0, 0}, {0, 3, 0, 0, 0}, {100, 5, 0, 0, 0}};
    const D3DXMATRIX m = SamplePositionTrack(same, 0.0f);
    // A blend over the empty span between the two keys at tick 0 would be 0 / 0. The value
    // expected is the first key's 1, not the second key's 3.
    EXPECT_TRUE(std::isfinite(m._41));
    EXPECT_FLOAT_EQ(m._41, 1.0f);
    // Scales at or below zero become 0.1.
    const std::vector<AnimKey> scales = {{0, 0, -2, 3, 0}};
    // A zero scale would flatten the mesh and leave a matrix without an inverse. Here x (0) and y
    // (-2) are both raised to 0.1, while z keeps its 3.
    const D3DXMATRIX s = SampleScaleTrack(scales, 0.0f);
    EXPECT_FLOAT_EQ(s._11, 0.1f);
    EXPECT_FLOAT_EQ(s._22, 0.1f);
    EXPECT_FLOAT_EQ(s._33, 3.0f);
    // A track without keys gives the identity, so it can be multiplied in without effect.
    const D3DXMATRIX none = SampleRotationTrack({}, 5.0f);
    EXPECT_TRUE(platform::gfx::D3DXMatrixIsIdentity(&none));
}

TEST(Colours, SplitOverbrightAndPacking) {
    ColourF scratch{}, d{0.9f, 0.2f, 0.0f, 1.0f}, s{0.5f, 0.1f, 0.0f, 0.0f};
    // Diffuse and specular are added and scaled down by 1.15, and what then exceeds 1 goes to
    // specular. Red: (0.9 + 0.5) / 1.15 = 1.217, split into 1 and 0.217. Green: 0.3 scaled stays
    // below 1, so its specular becomes 0.
    SplitOverbright(scratch, d, s);
    EXPECT_FLOAT_EQ(d.r, 1.0f);
    EXPECT_NEAR(s.r, 0.217f, 0.001f);
    EXPECT_NEAR(d.g, 0.3f * kOverbrightFactor, 1e-6f);
    EXPECT_FLOAT_EQ(s.g, 0.0f);
    struct Case {
        float c;
        uint32_t byte;
    };
    // Values are clamped to 0..1 and rounded to the nearest byte, halves upwards: 0.5 x 255 =
    // 127.5 gives 128, while 254.4 gives 254.
    const Case cases[] = {{-0.5f, 0},        {0.0f, 0},          {0.5f / 255, 1},
                          {0.49f / 255, 0},  {0.5f, 128},        {254.4f / 255, 254},
                          {0.9999f, 255},    {1.0f, 255},        {7.0f, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(PackColour(ColourF{c.c, 0, 0, 0}), c.byte << 16) << c.c;
    EXPECT_EQ(PackColour(UnpackColour(0x80FF4001)), 0x80FF4001u);
}

struct MeshRunTest : worldtest::WorldFixture {
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    // Runs the teardown in dependency order, meshes before the units they were built on. The frame
    // source and the tint mode are global and would otherwise carry over into the next test.
    void DropWorld() override {
        meshes.reset();
        units.reset();
        SetWorldFrameSource(nullptr);
        SetSceneTintMode(0);
    }
    void SetUp() override {
        WorldFixture::SetUp();
        g_frameSeconds = 0.0f;
        SetWorldFrameSource(&TestFrame);
    }
    // The global file version and the version the sections are written with must agree, so both
    // come from one argument. Units load first because a mesh names its unit by id. The section
    // bytes live only until this method returns.
    void Build(const std::vector<datatool::RenderUnitDesc>& u,
               const datatool::MeshSectionDesc& m, float version = 1.4f) {
        MapFileVersion() = version;
        const auto ub = datatool::RenderUnitSection(u, version);
        units = std::make_unique<CRenderUnitMng>();
        units->Init(dev->device, 0);
        MapFileReader ur(ub.data(), ub.size());
        ASSERT_TRUE(units->Load(ur));
        const auto mb = datatool::MeshSection(m, version);
        meshes = std::make_unique<CMeshMng>();
        MapFileReader mr(mb.data(), mb.size());
        ASSERT_TRUE(meshes->Load(mr, dev->device, 0));
    }
    // One key-framed unit (frame rate 10, 20 frames of 160 ticks: 3,200 ticks) on mesh 1.
    CMesh* KeyframedMesh(float version = 1.4f) {
        datatool::RenderUnitDesc u;
        u.id = 1;
        u.animated = 1;
        u.frameRate = 10;
        u.frameCount = 20;
        // Together with the frame rate this sets the clock's speed: 10 frames x 160 ticks = 1,600
        // ticks a second.
        u.ticksPerFrame = 160;
        u.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0},
                      {{0, 1, 0}, {0, 0, 1}, 0, 1}};
        u.indices = {0, 1, 2};
        // Moving 32 units in 3,200 ticks makes x equal to the clock divided by 100, so the world
        // matrix shows which clock value it was built from.
        u.positionKeys = {{0, 0, 0, 0, 0}, {3200, 32, 0, 0, 0}};
        datatool::MeshSectionDesc d;
        datatool::MeshDesc m;
        m.meshId = 1;
        m.unitId = 1;
        m.animated = 1;
        datatool::FillMeshColours(m, 3, 0xFFFFFFFF);
        d.meshes = {m};
        Build({u}, d, version);
        return meshes->FindMesh(1);
    }
};

TEST_F(MeshRunTest, KeyframeClocksForwardAndBackwardWithAndWithoutLoop) {
    CMesh* m = KeyframedMesh();
    ASSERT_NE(m, nullptr);
    struct Case {
        int direction, loop;
        float start, seconds, expected;
    };
    // One second steps 1,600 ticks; the length is 3,200.
    const Case cases[] = {
        {1, 0, 0, 1.0f, 1600},   {1, 0, 2000, 1.0f, 3200}, {1, 1, 2000, 1.0f, 400},
        {-1, 0, 2000, 1.0f, 400}, {-1, 0, 1000, 1.0f, 0},   {-1, 1, 1000, 1.0f, 2600},
    };
    // Looping wraps by the length: 2,000 + 1,600 - 3,200 = 400, and backward 1,000 - 1,600 + 3,200
    // = 2,600. Without a loop the clock stops at 3,200 or 0. The cases share one mesh, so the
    // fields that steer the clock are set afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.loop << " " << c.start);
        m->playing = 1;
        m->direction = c.direction;
        m->loop = c.loop;
        m->keyframeClock = c.start;
        g_frameSeconds = c.seconds;
        // Asking for the matrix also advances the clock, so it is called once per case, and the
        // matrix already reflects the new time.
        const D3DXMATRIX w = m->GetWorldMatrix();
        EXPECT_FLOAT_EQ(m->keyframeClock, c.expected);
        EXPECT_NEAR(w._41, c.expected / 100.0f, 1e-3f);  // the position track moves 32 in 3,200
    }
    m->playing = 0;
    m->keyframeClock = 5;
    m->GetWorldMatrix();
    EXPECT_FLOAT_EQ(m->keyframeClock, 5.0f);
}

TEST_F(MeshRunTest, SetAnimationTimeBelowTheThresholdMeansTheEnd) {
    CMesh* m = KeyframedMesh();
    // A time of -1 selects the end of the animation, 20 x 160 = 3,200 ticks. A value just below
    // zero, such as -0.0005, is above the threshold and is stored as it is.
    m->SetAnimationTime(-1.0f);
    EXPECT_FLOAT_EQ(m->keyframeClock, 3200.0f);
    m->SetAnimationTime(-0.0005f);
    EXPECT_FLOAT_EQ(m->keyframeClock, -0.0005f);
    m->SetAnimationTime(100.0f);
    EXPECT_FLOAT_EQ(m->keyframeClock, 100.0f);
    EXPECT_EQ(m->HasAnimation(), 1);
}

TEST_F(MeshRunTest, FadeOfRemovableAndOrdinaryMeshes) {
    CMesh* m = KeyframedMesh();
    g_frameSeconds = 1.0f / 60.0f;
    m->flags = 0xF3;
    m->alpha = 255;
    int frames = 0;
    // The frame limit turns a fade that does not finish into a failed check instead of an endless
    // loop.
    while (m->alpha > 0 && frames < 1000) {
        m->UpdateFade();
        ++frames;
    }
    // The fade from 255 to 0 takes about 51 frames of 1/60 second. On reaching 0 it clears the
    // upper four flag bits and keeps the lower 0x03.
    EXPECT_NEAR(frames / 60.0, 0.85, 0.02);
    EXPECT_EQ(m->flags, 0x03u);
    m->UpdateFade();  // at 0 nothing moves
    EXPECT_EQ(m->alpha, 0);

    m->flags = 0;
    m->alpha = 255;
    // 200 frames are almost four times the length of the full fade above, so the alpha has come to
    // rest at its floor by the check.
    for (int i = 0; i < 200; ++i)
        m->UpdateFade();
    EXPECT_EQ(m->alpha, kSeeThroughFloorAlpha);
}

TEST_F(MeshRunTest, RecolourBlendsThePhasesAndSplitsWithTheGlow) {
    datatool::RenderUnitDesc u;
    u.id = 1;
    u.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0},
                  {{0, 1, 0}, {0, 0, 1}, 0, 1}};
    u.indices = {0, 1, 2};
    datatool::MeshSectionDesc d;
    datatool::MeshDesc md;
    md.meshId = 1;
    md.unitId = 1;
    datatool::FillMeshColours(md, 3, 0xFF000000, 0);
    md.diffuse[3].assign(3, 0xFFFF8000);  // evening
    md.specular[3].assign(3, 0x00800000);
    d.meshes = {md};
    Build({u}, d);
    CMesh* m = meshes->FindMesh(1);
    // Halfway from black in phase 0 to 0xFF8000 in phase 3: red 127.5 rounds to 0x80 and green
    // 0x80 halves to 0x40.
    TimeOfDay().fromPhase = 0;
    TimeOfDay().toPhase = 3;
    TimeOfDay().blend = 0.5f;
    // Creating the buffer also works out the blended colours, so the time of day is set before it
    // and no Recolour is needed yet.
    ASSERT_TRUE(m->EnsureColourBuffer());
    ASSERT_NE(m->ColourBuffer(), nullptr);
    EXPECT_EQ(m->currentDiffuse[2], 0xFF804000u);
    EXPECT_EQ(m->currentSpecular[2], 0x00400000u);
    // The buffer holds diffuse and specular per vertex.
    void* p = nullptr;
    m->ColourBuffer()->Buffer()->Lock(0, 0, &p, 0);
    // With two 32-bit values per vertex, vertex 2 starts at index 4, its specular at 5.
    EXPECT_EQ(static_cast<uint32_t*>(p)[4], 0xFF804000u);
    EXPECT_EQ(static_cast<uint32_t*>(p)[5], 0x00400000u);
    m->ColourBuffer()->Buffer()->Unlock();

    SetSceneTintMode(1);
    TimeOfDay().blend = 1.0f;
    m->Recolour();
    // red 1.0 + 0.502 over-bright: diffuse 1.0, specular (1.502 / 1.15 - 1).
    EXPECT_EQ(m->currentDiffuse[0] >> 16 & 0xFF, 255u);
    // 1.502 / 1.15 - 1 = 0.306, and 0.306 x 255 rounds to 78.
    EXPECT_EQ(m->currentSpecular[0] >> 16 & 0xFF, 78u);

    m->ReleaseColourBuffer();
    EXPECT_EQ(m->ColourBuffer(), nullptr);
}

TEST_F(MeshRunTest, AMeshWithoutColourBufferIsNotDrawnAndItsClocksStandStill) {
    CMesh* m = KeyframedMesh();
    // These marker values show whether Draw or UpdateAnimation touched the mesh; loading has not
    // given it a colour buffer.
    m->lastDrawnTime = 1234;
    m->morphClock = 7;
    // Drops what loading logged, so the lines checked below come from these calls alone.
    platform::gfx::ClearDeviceLog(dev->device);
    g_frameSeconds = 0.5f;
    m->Draw();
    m->UpdateAnimation();
    EXPECT_EQ(m->lastDrawnTime, 1234u);
    EXPECT_FLOAT_EQ(m->morphClock, 7.0f);
    for (const std::string& line : platform::gfx::DeviceLog(dev->device))
        EXPECT_EQ(line.find("Draw"), std::string::npos) << line;

    ASSERT_TRUE(m->EnsureColourBuffer());
    m->playing = 1;
    m->UpdateAnimation();
    // The unit's length is 1 tick: its legacy clock wraps to 0.
    EXPECT_FLOAT_EQ(m->morphClock, 0.0f);
    // Half a second at 1,600 ticks a second, from a clock that stood still until the buffer
    // existed.
    EXPECT_FLOAT_EQ(m->keyframeClock, 800.0f);
    dev->device->BeginScene();
    m->Draw();
    dev->device->EndScene();
    bool drew = false;
    for (const std::string& line : platform::gfx::DeviceLog(dev->device))
        drew = drew || line.find("DrawIndexedPrimitive") != std::string::npos;
    EXPECT_TRUE(drew);
}

TEST_F(MeshRunTest, LegacyRotationFollowsItsKeysAndWrapsToTheFirst) {
    datatool::RenderUnitDesc u;
    u.id = 1;
    u.animated = 1;
    // A quaternion holds the sine and cosine of half the angle. For 90 degrees both are those of
    // 45 degrees, the root of one half.
    const float h = std::sqrt(0.5f);
    u.legacyKeys = {{0, 0, 0, 0, 1}, {400, 0, h, 0, h}};  // identity, then 90 degrees about y
    u.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0},
                  {{0, 1, 0}, {0, 0, 1}, 0, 1}};
    u.indices = {0, 1, 2};
    datatool::MeshSectionDesc d;
    datatool::MeshDesc md;
    md.meshId = 1;
    md.unitId = 1;
    datatool::FillMeshColours(md, 3, 0xFFFFFFFF);
    d.meshes = {md};
    Build({u}, d, 1.2f);
    const CRenderUnit& unit = *units->FindUnit(1);
    // The length of a legacy unit is the tick of its last key.
    EXPECT_EQ(unit.length, 400);
    const D3DXMATRIX first = LegacyRotation(unit, 0.0f);
    EXPECT_TRUE(platform::gfx::D3DXMatrixIsIdentity(&first));
    // At the last key the next key is key 0 at the unit's length (equal ticks: no division).
    const D3DXMATRIX last = LegacyRotation(unit, 400.0f);
    // In Direct3D's row-vector layout _13 of a turn about y is minus the sine of the angle, so 90
    // degrees gives -1.
    EXPECT_NEAR(last._13, -1.0f, 1e-4f);
    const D3DXMATRIX half = LegacyRotation(unit, 200.0f);
    // Tick 200 of 400 is halfway between the keys: 45 degrees, or 0.785398 radians.
    EXPECT_NEAR(half._11, std::cos(0.785398f), 1e-3f);
}

}  // namespace
