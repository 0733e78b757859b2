// The snow's update with about 2,700 live flakes (what full snow at 60 updates a second keeps
// alive while the flakes stay on the screen): WeatherCtrl::Update interpolates every flake and
// projects it to the screen. The floor does the same interpolation and projection over a plain
// array of the same flakes. Target: at most 1.5 times the floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/effects/WeatherCtrl.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kFlakes = 2700;

class Player final : public OBJECT, public LocalPlayerLink {
public:
    Player() : OBJECT(true) { gfx::D3DXMatrixIdentity(&world); }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        return kind == ObjectMessageKind::kPositionQuery ? reinterpret_cast<intptr_t>(&world) : 0;
    }
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    gfx::D3DXMATRIX world;
};

// The camera behind and above the player; no time passes, so every flake stays where it is.
SnowFrame Frame() {
    SnowFrame f;
    f.seconds = 0.0f;
    const gfx::D3DXVECTOR3 eye(0, 60, -100), at(0, 0, 0), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&f.view, &eye, &at, &up);
    gfx::D3DXMATRIX proj;
    gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.7853982f, 4.0f / 3.0f, 1.0f, 1000.0f);
    gfx::D3DXMatrixMultiply(&f.viewProjection, &f.view, &proj);
    return f;
}

void Fill(SnowFlake* flakes) {
    for (int i = 0; i < kFlakes; ++i) {
        SnowFlake& f = flakes[i];
        const float x = float(i % 60 - 30) * 3.0f, z = float(i / 60) * 3.0f - 20.0f;
        f.start = gfx::D3DXVECTOR3(x, 80, z);
        f.end = gfx::D3DXVECTOR3(x + 5, 0, z - 5);
        f.t = float(i % 97) / 97.0f;
        f.alive = 1;
    }
}

void BM_WeatherUpdate(benchmark::State& state) {
    static Player player;
    SetLocalPlayer(&player);
    SetSnowFrameSource(&Frame);
    SetWorldReadySource([] { return 2; });
    auto snow = std::make_unique<WeatherCtrl>();
    Fill(snow->MutableFlakes());
    for (auto _ : state) {
        snow->Update();
        benchmark::DoNotOptimize(snow->VisibleCount());
    }
    state.counters["visible"] = snow->VisibleCount();
    snow.reset();
    SetLocalPlayer(nullptr);
}
BENCHMARK(BM_WeatherUpdate);

void BM_Floor(benchmark::State& state) {
    std::vector<SnowFlake> flakes(kSnowFlakeCount);
    std::vector<gfx::D3DXVECTOR3> points(kSnowFlakeCount);
    Fill(flakes.data());
    const SnowFrame frame = Frame();
    const gfx::D3DXMATRIX& vp = frame.viewProjection;
    for (auto _ : state) {
        int visible = 0;
        for (SnowFlake& f : flakes) {
            if (!f.alive)
                continue;
            gfx::D3DXVECTOR3& p = points[size_t(visible)];
            p = f.start + (f.end - f.start) * f.t;
            const float w = p.x * vp._14 + p.y * vp._24 + p.z * vp._34 + vp._44;
            if (w <= 0.0f)
                continue;
            const float sx = ((p.x * vp._11 + p.y * vp._21 + p.z * vp._31 + vp._41) / w + 1) *
                             0.5f * frame.width;
            const float sy = (1 - (p.x * vp._12 + p.y * vp._22 + p.z * vp._32 + vp._42) / w) *
                             0.5f * frame.height;
            if (sx >= 0 && sx < frame.width && sy >= 0 && sy < frame.height)
                ++visible;
        }
        benchmark::DoNotOptimize(visible);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_WeatherUpdate", "BM_Floor", 1.5}});
}
