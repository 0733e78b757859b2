// The snow: which maps it falls on, how a start and a stop set the fade, how many flakes an
// update makes, how far a flake falls on and off the screen, and the shared values it saves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FakeWorldPlayer.h"
#include "FlatTerrain.h"
#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "platform/base/Random.h"
#include "world/effects/WeatherCtrl.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"

namespace {

using namespace platform::gfx;

float g_seconds = 1.0f / 60.0f;

// The camera 100 behind and 60 above the player at the origin, looking at it.
SnowFrame Frame() {
    SnowFrame f;
    f.seconds = g_seconds;
    const D3DXVECTOR3 eye(0, 60, -100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&f.view, &eye, &at, &up);
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, 0.7853982f, 4.0f / 3.0f, 1.0f, 1000.0f);
    D3DXMatrixMultiply(&f.viewProjection, &f.view, &proj);
    f.width = 1024;
    f.height = 768;
    return f;
}
int Ready() {
    return 2;
}

struct SnowTest : worldtest::WorldFixture {
    worldtest::FlatTerrain ground{16, 16};
    worldtest::FakeWorldPlayer player;
    std::unique_ptr<WeatherCtrl> snow;

    void SetUp() override {
        WorldFixture::SetUp();
        g_seconds = 1.0f / 60.0f;
        SetSnowFrameSource(&Frame);
        SetWorldReadySource(&Ready);
        SetLocalPlayer(&player);
        SetMapNumber(101);
        CurrentViewDistance() = 800.0f;
        CurrentFogColour() = 0xFF112233u;
        platform::base::crt_srand(7);
        snow = std::make_unique<WeatherCtrl>();
        snow->SetGround(&ground);
    }
    void DropWorld() override { snow.reset(); }
    void TearDown() override {
        WorldFixture::TearDown();
        SetSnowFrameSource(nullptr);
        SetWorldReadySource(nullptr);
        SetLocalPlayer(nullptr);
    }
    // Snow at full strength on its way out: the kind stays, the intensity starts at 1.
    void FullIntensity() {
        snow->SetWeather(1);
        snow->SetWeather(0);
    }
};

TEST_F(SnowTest, StartAndStopSetTheFadeOnSnowMapsOnly) {
    struct Case {
        int map;
        std::vector<int> calls;  // SetWeather arguments, with 10 updates of 0.3 s before the last
        int kind;
        float intensity, rate;
    };
    const Case cases[] = {
        {102, {1}, 0, 0.0f, 0.0f},       // not a snow map: cleared instead
        {101, {1}, 1, 0.0f, 1.0f},
        {26000, {1}, 1, 0.0f, 1.0f},
        {101, {0}, 0, 1.0f, -1.0f},      // a stop without snow: the kind stays 0
        {101, {1, 0}, 1, 1.0f, -1.0f},   // a stop while fading in starts from full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        snow->Clear();
        SetMapNumber(c.map);
        for (size_t i = 0; i < c.calls.size(); ++i) {
            if (i + 1 == c.calls.size() && i > 0) {
                g_seconds = 0.3f;
                for (int k = 0; k < 10; ++k)
                    snow->Update();
                EXPECT_NEAR(snow->Intensity(), 0.3f, 1e-4f);
            }
            snow->SetWeather(c.calls[i]);
        }
        EXPECT_EQ(snow->Kind(), c.kind);
        EXPECT_FLOAT_EQ(snow->Intensity(), c.intensity);
        EXPECT_FLOAT_EQ(snow->Rate(), c.rate);
        g_seconds = 1.0f / 60.0f;
    }
}

TEST_F(SnowTest, SpawningFollowsIntensityAndFreeSlots) {
    // On map 102 a start clears flakes already falling.
    FullIntensity();
    snow->Update();
    ASSERT_GT(snow->AliveCount(), 0);
    SetMapNumber(102);
    snow->SetWeather(1);
    EXPECT_EQ(snow->AliveCount(), 0);

    // 1/60 s at full strength: 500 x 1/60 is about 8.3, so 9 flakes.
    SetMapNumber(101);
    FullIntensity();
    snow->Update();
    EXPECT_EQ(snow->AliveCount(), 9);
    // A stop while nothing snows makes nothing.
    snow->Clear();
    snow->SetWeather(0);
    snow->Update();
    EXPECT_EQ(snow->AliveCount(), 0);

    // Every slot taken: no flake is made (none starts again at t = 0).
    FullIntensity();
    for (int i = 0; i < kSnowFlakeCount; ++i) {
        SnowFlake& f = snow->MutableFlakes()[i];
        f.alive = 1;
        f.t = 0.5f;
        f.start = f.end = D3DXVECTOR3(0, 0, 0);
    }
    snow->Update();
    EXPECT_EQ(snow->AliveCount(), kSnowFlakeCount);
    int restarted = 0;
    for (int i = 0; i < kSnowFlakeCount; ++i)
        restarted += snow->Flakes()[i].t < 0.5f ? 1 : 0;
    EXPECT_EQ(restarted, 0);
}

TEST_F(SnowTest, NewFlakesFallFromAboveThePlayerToTheGround) {
    player.MoveTo(100, 5, -40);
    FullIntensity();
    snow->Update();
    ASSERT_EQ(snow->AliveCount(), 9);
    // The same draws again: start x, start z, then the end's x and z offsets, flake by flake.
    // The camera looks along +z, so the turn is none.
    platform::base::crt_srand(7);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const SnowFlake& f = snow->Flakes()[i];
        const float x = float(platform::base::crt_rand() % 200 - 100) + 100.0f;
        const float z = float(platform::base::crt_rand() % 200 - 50) - 40.0f;
        EXPECT_FLOAT_EQ(f.start.x, x);
        EXPECT_FLOAT_EQ(f.start.z, z);
        EXPECT_FLOAT_EQ(f.end.x, x + float(platform::base::crt_rand() % 50 - 25));
        EXPECT_FLOAT_EQ(f.end.z, z + float(platform::base::crt_rand() % 50 - 25));
        EXPECT_FLOAT_EQ(f.end.y, 0.0f);     // the flat ground
        EXPECT_FLOAT_EQ(f.start.y, 85.0f);  // 80 above the player
    }
}

TEST_F(SnowTest, FallSpeedOnAndOffScreenAndTheLongestStep) {
    struct Case {
        float seconds;
        D3DXVECTOR3 at;  // where the flake hangs (start = end)
        float t;
        int visible;
    };
    const Case cases[] = {
        {1.0f / 60.0f, {0, 0, 0}, 0.2f / 60.0f, 1},
        {0.5f, {0, 0, 0}, 0.06f, 1},                 // 0.5 s counts as 0.3
        {0.1f, {0, 0, -200}, 0.02f + 0.1f, 0},       // behind the camera: dt more
        {0.1f, {5000, 0, 100}, 0.02f + 0.1f, 0},     // far to the side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        snow->Clear();
        SnowFlake& f = snow->MutableFlakes()[0];
        f.alive = 1;
        f.t = 0;
        f.start = f.end = c.at;
        g_seconds = c.seconds;
        snow->Update();
        EXPECT_NEAR(snow->Flakes()[0].t, c.t, 1e-5f);
        EXPECT_EQ(snow->VisibleCount(), c.visible);
    }
    // A flake past t = 1 dies.
    snow->Clear();
    SnowFlake& f = snow->MutableFlakes()[0];
    f.alive = 1;
    f.t = 0.99f;
    g_seconds = 0.3f;
    snow->Update();
    EXPECT_EQ(snow->Flakes()[0].alive, 0);
}

TEST_F(SnowTest, SavedViewDistanceAndFogColourComeBack) {
    snow->SetWeather(1);
    g_seconds = 0.3f;
    snow->Update();
    EXPECT_EQ(CurrentWeatherTint().active, 1);  // the terrain's fog leans to the snow grey
    CurrentViewDistance() = 500.0f;
    CurrentFogColour() = 0xFF000000u;
    snow->Clear();
    EXPECT_FLOAT_EQ(CurrentViewDistance(), 800.0f);
    EXPECT_EQ(CurrentFogColour(), 0xFF112233u);
    EXPECT_EQ(CurrentWeatherTint().active, 0);
    EXPECT_EQ(snow->Kind(), 0);

    // The end of a fade-out puts them back as well.
    FullIntensity();
    CurrentFogColour() = 0xFF000000u;
    for (int i = 0; i < 40 && snow->Kind() != 0; ++i)
        snow->Update();
    EXPECT_EQ(snow->Kind(), 0);
    EXPECT_EQ(CurrentFogColour(), 0xFF112233u);
}

TEST_F(SnowTest, NothingMovesBeforeTheWorldIsReady) {
    SetWorldReadySource([] { return 1; });
    FullIntensity();
    snow->Update();
    EXPECT_EQ(snow->AliveCount(), 0);
    SetLocalPlayer(nullptr);
    SetWorldReadySource(&Ready);
    snow->Update();
    EXPECT_EQ(snow->AliveCount(), 0);
}

}  // namespace
