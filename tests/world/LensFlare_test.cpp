// The lens flares on the headless device: fading, the spot quads, the day and night clocks,
// the light direction they write, the disc each frame and the chain near midday.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FakeWorldPlayer.h"
#include "WorldTestEnv.h"
#include "framework/GameGlobals.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/sky/CLensFlare.h"

namespace {

using namespace platform::gfx;

// GameClock and Seconds are handed over as plain function addresses, which carry no state, so the
// values they return live at file scope. SetUp puts them back to 0 and 100 before each test.
int32_t g_gameClock = 0;
int32_t GameClock() {
    return g_gameClock;
}
float g_seconds = 0.0f;
float Seconds() {
    return g_seconds;
}
SkyDeviceCaps Caps() {
    SkyDeviceCaps c;
    c.backWidth = 800;
    c.backHeight = 600;
    c.elapsed = 0.25f;
    return c;
}

// Identity matrices leave the projection passed to UpdateSun as the one thing that decides where
// the light lands.
WorldFrameValues Frame() {
    WorldFrameValues v;
    D3DXMatrixIdentity(&v.view);
    D3DXMatrixIdentity(&v.viewProjection);
    return v;
}

// A projection that puts the light point (player + (1000, -250, 0)) at clip (a, b) with w.
D3DXMATRIX Shift(float a, float b, float w = 1.0f) {
    // The light stands at the origin, so the row vector (0, 0, 0, 1) picks out the fourth row and
    // clip space is (a, b, 0, w). With w = 1 the pixel is ((a + 1) x 400, (1 - b) x 300): a =
    // -1.125, b = 0.5 gives (-50, 150).
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = a, m._42 = b, m._44 = w;
    return m;
}

struct LensFlareTest : worldtest::WorldFixture {
    worldtest::FakeWorldPlayer player;

    void SetUp() override {
        WorldFixture::SetUp();
        // The clocks and the light direction outlive a single flare object, so they are reset
        // before and after each test. Otherwise one test's hour would leak into the next.
        ResetLensFlareClocksForTests();
        ResetWorldLightForTests();
        g_gameClock = 0;
        g_seconds = 100.0f;
        SetLensFlareSources({&GameClock, &Seconds});
        SetSkyCapsSource(&Caps);
        SetWorldFrameSource(&Frame);
        SetLocalPlayer(&player);
        player.MoveTo(-1000.0f, 250.0f, 0.0f);  // the light at the world origin
        TimeOfDay().fromPhase = TimePhase::kDay;
        dev->device->BeginScene();
    }
    void TearDown() override {
        dev->device->EndScene();
        SetLocalPlayer(nullptr);
        SetLensFlareSources({});
        SetSkyCapsSource(nullptr);
        SetWorldFrameSource(nullptr);
        ResetLensFlareClocksForTests();
        ResetWorldLightForTests();
        WorldFixture::TearDown();
    }
    // Counts the log lines that begin with the prefix: rfind from position 0 can only match at the
    // start. The log runs on from the last ClearDeviceLog, so clear it just before the call under
    // test.
    int Count(const std::string& prefix) {
        int n = 0;
        for (const std::string& l : DeviceLog(dev->device))
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // The sun flare as the sky builds it: a disc and two chain spots.
    std::unique_ptr<CLensFlare> Sun() {
        // With these three spots the tests expect one quad from UpdateSun, the disc, and two from
        // message 2, the rings. Adding or removing a spot here changes the draw counts below.
        auto f = std::make_unique<CLensFlare>();
        EXPECT_EQ(f->Init(dev->device), 0);
        CLensFlareSpot disc;
        disc.size = 0.3f, disc.position = 1.0f;
        f->AddSpot(disc);
        CLensFlareSpot ring;
        ring.size = 0.1f, ring.position = 0.5f, ring.a = 0.5f;
        f->AddSpot(ring);
        ring.position = -1.0f;
        f->AddSpot(ring);
        return f;
    }
    // Copies one vertex out while the buffer is locked. If the lock fails the zeroed vertex comes
    // back, which reads as alpha 0. The index is not checked.
    FlareVertex Vertex(CLensFlare& f, int i) {
        void* p = nullptr;
        FlareVertex v{};
        if (f.Buffer()->Lock(0, 0, &p, 0) == D3D_OK && p) {
            v = static_cast<FlareVertex*>(p)[i];
            f.Buffer()->Unlock();
        }
        return v;
    }
};

}  // namespace

TEST(LensFlareMath, IntensityQuadsAndColours) {
    // Full strength on the screen, edges included, then a linear fade to 0 over 100 pixels
    // outside: y = 675 is 75 past 600 and leaves 0.25. With both axes off, the larger overshoot
    // counts: (-20, -60) gives 0.4, not 0.2.
    const struct {
        int x, y;
        float intensity;
    } fades[] = {{-50, 100, 0.5f}, {-100, 100, 0.0f}, {-400, 100, 0.0f}, {400, 300, 1.0f},
                 {850, 300, 0.5f}, {400, 675, 0.25f}, {-20, -60, 0.4f}, {800, 600, 1.0f}};
    for (const auto& c : fades)
        EXPECT_FLOAT_EQ(FlareIntensity(c.x, c.y, 800, 600), c.intensity) << c.x << "," << c.y;

    // A spot at position 0 sits at the screen centre, at -1 mirrored through it, at 1 on the
    // light; its half size is size x width x 0.5.
    const struct {
        float position;
        float cx, cy;
    } quads[] = {{0.0f, 400, 300}, {-1.0f, 700, 500}, {1.0f, 100, 100}, {0.5f, 250, 200}};
    // The light at (100, 100) is (-300, -200) from the centre (400, 300), and the position scales
    // that offset: 0.5 gives (250, 200). The half size is 0.1 x 800 x 0.5 = 40 on both axes, so
    // the quad stays square on a wide screen.
    for (const auto& q : quads) {
        CLensFlareSpot s;
        s.size = 0.1f, s.position = q.position, s.r = 1.0f, s.g = 0.5f, s.b = 0.0f;
        FlareVertex v[6];
        BuildFlareQuad(s, 100, 100, 800, 600, 0.5f, v);
        EXPECT_FLOAT_EQ(v[0].x, q.cx - 40) << q.position;
        EXPECT_FLOAT_EQ(v[0].y, q.cy - 40);
        EXPECT_FLOAT_EQ(v[2].x, q.cx + 40);
        EXPECT_FLOAT_EQ(v[5].y, q.cy + 40);
        EXPECT_EQ(v[4].u, 1.0f);
        EXPECT_EQ(v[5].v, 1.0f);
        EXPECT_EQ(v[3].rhw, 1.0f);
        // The intensity 0.5 becomes alpha 0x80, followed by red 1.0 as FF, green 0.5 as 80 and
        // blue 0 as 00.
        EXPECT_EQ(v[1].colour, 0x80FF8000u);
    }
    // Values outside 0 to 1 are clamped, NaN becomes 0, and 0.5 x 255 = 127.5 rounds up to 128.
    for (auto [c, b] : {std::pair{1.0f, 255u}, {2.0f, 255u}, {0.0f, 0u}, {-1.0f, 0u},
                        {0.5f, 128u}, {NAN, 0u}})
        EXPECT_EQ(FlareColourByte(c), b) << c;
}

TEST(LensFlareMath, LightDirectionFollowsTheClockBand) {
    // Works out the expected direction independently: turn the light's offset (1000, -250) in the
    // xy plane, normalise and negate it, so that it points from the light to the player. With no
    // turn that is about (-0.970, 0.243, 0).
    auto turned = [](float a, float out[3]) {
        const float x = 1000.0f, y = -250.0f;
        float v[3] = {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0};
        const float l = std::hypot(v[0], v[1]);
        for (int i = 0; i < 3; ++i)
            out[i] = -v[i] / l;
    };
    // Both ends of each band belong to it: 4800 to 9600 by day and 1900 to 2900 by night give no
    // turn. Outside, the turn is a fixed angle for each side rather than one that grows with the
    // clock, as 0 and 4799 show.
    const struct {
        bool moon;
        int32_t clock;
        float turn;
    } cases[] = {{false, 0, 1.2435471f},    {false, 4799, 1.2435471f}, {false, 4800, 0.0f},
                 {false, 9600, 0.0f},       {false, 9601, 2.4870942f}, {true, 1899, 1.4767122f},
                 {true, 1900, 0.0f},        {true, 2900, 0.0f},        {true, 2901, 2.2539291f}};
    for (const auto& c : cases) {
        float got[4], want[3];
        FlareLightDirection(c.moon, c.clock, got);
        turned(c.turn, want);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-6f) << c.moon << " " << c.clock;
    }
}

TEST_F(LensFlareTest, DayClockStartsFromTheGameClockAndCountsOncePerFrame) {
    // The expected values fit the low 16 bits of the game clock plus 1200, wrapped at 19200: 18600
    // + 1200 = 19800 gives 600, and 0x10000 + 100 counts as 100 and gives 1300.
    const struct {
        int32_t gameClock;
        int32_t sun;
    } firsts[] = {{13200, 14400}, {18600, 600}, {0, 1200}, {0x10000 + 100, 1300}};
    const D3DXMATRIX p = Shift(0, 0);
    for (const auto& c : firsts) {
        // Without this reset only the first row would be seeded from the game clock, since the
        // first-use flag is shared by all flares.
        ResetLensFlareClocksForTests();
        g_gameClock = c.gameClock;
        CLensFlare f;
        f.Init(dev->device);
        f.UpdateSun(p, 800, 600);
        EXPECT_EQ(SunClock(), c.sun) << c.gameClock;
    }
    // Later frames count one second at most per frame, and only after more than a second.
    CLensFlare f;
    f.Init(dev->device);
    const int32_t start = SunClock();
    // The gaps 5, 5 and 1.5 count one second each. The 0.5 counts nothing, but the time is kept,
    // so 0.6 more makes 1.1 and counts the fourth.
    for (float gap : {5.0f, 5.0f, 1.5f, 0.5f, 0.6f}) {
        g_seconds += gap;
        f.UpdateSun(p, 800, 600);
    }
    EXPECT_EQ(SunClock(), start + 4);
    // At night the day clock stops at 0; a first use at night only clears the flag.
    TimeOfDay().fromPhase = TimePhase::kNight;
    f.UpdateSun(p, 800, 600);
    EXPECT_EQ(SunClock(), 0);
    ResetLensFlareClocksForTests();
    g_gameClock = 5000;
    f.UpdateSun(p, 800, 600);
    EXPECT_EQ(SunClock(), 0);
    EXPECT_FALSE(FlareClocks().dayFirstUse);

    // The night clock: the game clock's night seconds, then the frames' elapsed time.
    g_gameClock = 13300;
    // Night begins at 13200 on the game clock, so 13300 is 100 seconds in. The eight frames after
    // it add 8 x 0.25 = 2, which means the fractions are carried between frames.
    f.UpdateMoon(p, 800, 600);
    EXPECT_EQ(MoonClock(), 100);
    for (int i = 0; i < 8; ++i)
        f.UpdateMoon(p, 800, 600);
    EXPECT_EQ(MoonClock(), 102);
    float dir[4];
    FlareLightDirection(true, 102, dir);
    // UpdateMoon also writes the world's light direction, here the one for night second 102.
    EXPECT_FLOAT_EQ(WorldLightDirection()[0], dir[0]);
    TimeOfDay().fromPhase = TimePhase::kDay;
    f.UpdateMoon(p, 800, 600);
    EXPECT_EQ(MoonClock(), 0);
}

TEST_F(LensFlareTest, DiscFadesOffScreenAndHidesBehindTheCamera) {
    // At 50 pixels off the left edge the alpha is halved; at 100 it is 0 but the quad is still
    // drawn. A negative or zero w hides the disc, and for those rows x, y and alpha are not
    // compared.
    const struct {
        D3DXMATRIX projection;
        int x, y, depth;
        bool drawn;
        uint32_t alpha;
    } cases[] = {
        {Shift(0, 0), 400, 300, 1, true, 255},
        {Shift(-1.125f, 0.5f), -50, 150, 1, true, 128},
        {Shift(-1.25f, 0.5f), -100, 150, 1, true, 0},
        {Shift(0, 0, -1.0f), 400, 300, -1, false, 0},
        {Shift(0, 0, 0.0f), 0, 0, -1, false, 0},
    };
    for (const auto& c : cases) {
        auto f = Sun();
        ClearDeviceLog(dev->device);
        f->UpdateSun(c.projection, 800, 600);
        // Only the sign of the depth matters: negative marks a light that is not in front of the
        // camera.
        EXPECT_EQ(f->Depth() >= 0, c.depth >= 0);
        if (c.drawn) {
            EXPECT_EQ(f->ScreenX(), c.x);
            EXPECT_EQ(f->ScreenY(), c.y);
            EXPECT_EQ(Vertex(*f, 0).colour >> 24, c.alpha);
        }
        EXPECT_EQ(Count("DrawPrimitive TRIANGLELIST count=2"), c.drawn ? 1 : 0);
        EXPECT_FLOAT_EQ(f->SunPoint()[0], 0.0f);
        EXPECT_FLOAT_EQ(f->SunPoint()[1], 0.0f);
    }
}

TEST_F(LensFlareTest, ChainDrawsNearMiddayOnFlareMapsOnly) {
    int32_t terrainOnly = 0, skyShown = 0, cameraMode = 0;
    int flareMap = -1, plainMap = -1;
    // Looks through the map property table for one map of each kind instead of fixing their
    // numbers. The flare map is required; a missing plain map only skips its row.
    for (int m = 1; m < 30000 && (flareMap < 0 || plainMap < 0); ++m)
        if (FindMapPropertyRow(m, &terrainOnly, &skyShown, &cameraMode)) {
            if (terrainOnly == 1 && skyShown != 0 && flareMap < 0)
                flareMap = m;
            if (terrainOnly == 0 && plainMap < 0)
                plainMap = m;
        }
    ASSERT_GT(flareMap, 0);
    // The chain shows from 5400 to 9000, both ends included. The last two rows sit inside that
    // band, so the hidden light and the plain map are what stop the drawing.
    const struct {
        int map;
        int32_t sun;
        float w;
        int draws;
    } cases[] = {
        {flareMap, 5399, 1, 0}, {flareMap, 5400, 1, 2}, {flareMap, 9000, 1, 2},
        {flareMap, 9001, 1, 0}, {flareMap, 7000, -1, 0}, {plainMap, 7000, 1, 0},
    };
    for (const auto& c : cases) {
        if (c.map < 0)
            continue;
        LookUpMapProperties(c.map);
        auto f = Sun();
        f->UpdateSun(Shift(0, 0, c.w), 800, 600);
        // Set after UpdateSun, which moves the clock itself and would overwrite the hour. The log
        // is cleared next so that the disc's own quad is not counted.
        SunClock() = c.sun;
        ClearDeviceLog(dev->device);
        EXPECT_EQ(f->OnMessage(2, 0, 0), 1);
        EXPECT_EQ(Count("DrawPrimitive"), c.draws) << c.map << " " << c.sun;
        EXPECT_EQ(f->OnMessage(8, 0, 0), 1);
    }
    // The moon flare has a single spot: its chain is empty.
    LookUpMapProperties(flareMap);
    CLensFlare moon;
    moon.Init(dev->device);
    CLensFlareSpot disc;
    moon.AddSpot(disc);
    TimeOfDay().fromPhase = TimePhase::kNight;
    moon.UpdateMoon(Shift(0, 0), 800, 600);
    // The map and the hour would both let a chain show, so the empty log comes down to the missing
    // further spots.
    SunClock() = 7000;
    ClearDeviceLog(dev->device);
    moon.OnMessage(2, 0, 0);
    EXPECT_EQ(Count("DrawPrimitive"), 0);
    EXPECT_EQ(moon.layer, kLensFlareLayer);
    EXPECT_EQ(moon.classId, ObjectClassId::kLensFlare);
}
