// The particle effects' frame: 100 emitters of 200 live particles each, aged through three
// colour keys once a frame by CParticleEffect::Update, against a plain structure-of-arrays loop
// doing the same arithmetic on 20,000 particles (the floor): the key walk and interpolation of
// the colour, the age step and the life test, gravity and the position step. The pools' cost is
// their slot walk and the particles' array-of-structures layout.
//
// Also the vertex packing of the draw (position and packed colour of every live particle) by
// PackParticleVertices over the 100 pools, against a plain loop packing the arrays.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/EffectDraw.h"

namespace {

constexpr int kEmitters = 100;
constexpr int kLive = kParticlePoolSize;
constexpr int kParticles = kEmitters * kLive;
constexpr float kFrame = 1.0f / 60.0f;
// Keys far apart, so that the ages stay between them for the whole run and both segments are
// walked: ages start spread over the first two thirds of the span.
constexpr float kKeySpan = 1e9f;
const FxColor kKeys[3] = {{1, 0.8f, 0.4f, 1}, {1, 0.3f, 0.1f, 0.6f}, {0.5f, 0.1f, 0, 0}};
const float kKeyTimes[3] = {0, kKeySpan / 2, kKeySpan};

float StartAge(int i) {
    return static_cast<float>(i % 997) / 997.0f * kKeySpan * 0.66f;
}

struct Emitters {
    Emitters() {
        effect.endTime = 1e30f;
        effect.SetEmitRate(0, 0);  // the pools stay full, nothing dies
        effect.gravity = -2;
        for (int k = 0; k < 3; ++k)
            effect.events.AddColorKey(kKeyTimes[k], kKeys[k]);
        for (int e = 0; e < kEmitters; ++e) {
            auto d = std::make_unique<CPART_DATA>();
            FX::LoopsFlag(*d) = 1;
            for (int i = 0; i < kLive; ++i) {
                CParticle* p = d->pool->New();
                p->life = 1e30f;
                p->age = StartAge(e * kLive + i);
                p->gravity = -2;
                p->velocity = platform::gfx::D3DXVECTOR3(0.1f * float(i % 7), 1, 0.2f);
            }
            data.push_back(std::move(d));
        }
    }
    CParticleEffect effect;
    std::vector<std::unique_ptr<CPART_DATA>> data;
};

// The same particles as arrays.
struct Arrays {
    Arrays() : age(kParticles), life(kParticles, 1e30f), tick(kParticles, 160.0f),
               speed(kParticles, 30.0f), gravity(kParticles, -2.0f), r(kParticles),
               g(kParticles), b(kParticles), a(kParticles), px(kParticles), py(kParticles),
               pz(kParticles), vx(kParticles), vy(kParticles, 1.0f), vz(kParticles, 0.2f),
               alive(kParticles, 1) {
        for (int i = 0; i < kParticles; ++i) {
            age[size_t(i)] = StartAge(i);
            vx[size_t(i)] = 0.1f * float((i % kLive) % 7);
        }
    }
    std::vector<float> age, life, tick, speed, gravity, r, g, b, a, px, py, pz, vx, vy, vz;
    std::vector<uint8_t> alive;
};

void BM_ParticleUpdate(benchmark::State& state) {
    Emitters e;
    for (auto _ : state) {
        for (auto& d : e.data)
            e.effect.Update(*d, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleUpdate);

void BM_FloorParticleArrays(benchmark::State& state) {
    Arrays s;
    for (auto _ : state) {
        for (int i = 0; i < kParticles; ++i) {
            const size_t k = size_t(i);
            if (!s.alive[k])
                continue;
            // The colour at the age: the first pair whose second key lies after it.
            const float t = s.age[k];
            FxColor c{0, 0, 0, 0};
            for (int j = 0; j + 1 < 3; ++j) {
                if (t < kKeyTimes[j + 1]) {
                    const float f = (1.0f / (kKeyTimes[j + 1] - kKeyTimes[j])) * (t - kKeyTimes[j]);
                    const FxColor& p = kKeys[j];
                    const FxColor& q = kKeys[j + 1];
                    c = {p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f,
                         p.a + (q.a - p.a) * f};
                    break;
                }
            }
            s.r[k] = c.r, s.g[k] = c.g, s.b[k] = c.b, s.a[k] = c.a;
            s.age[k] += kFrame * s.speed[k] * s.tick[k];
            if (s.life[k] <= s.age[k]) {
                s.alive[k] = 0;
                continue;
            }
            s.vy[k] += s.gravity[k] * kFrame;
            s.px[k] += s.vx[k] * kFrame;
            s.py[k] += s.vy[k] * kFrame;
            s.pz[k] += s.vz[k] * kFrame;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_FloorParticleArrays);

void BM_ParticlePacking(benchmark::State& state) {
    Emitters e;
    for (auto& d : e.data)
        e.effect.Update(*d, kFrame);  // colours
    std::vector<FX::EffectVertex> out(kParticles);
    for (auto _ : state) {
        int n = 0;
        for (auto& d : e.data)
            n += PackParticleVertices(*d->pool, out.data() + n);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticlePacking);

void BM_FloorPackingArrays(benchmark::State& state) {
    Arrays s;
    for (int i = 0; i < kParticles; ++i)
        s.r[size_t(i)] = 1, s.g[size_t(i)] = 0.5f, s.b[size_t(i)] = 0.25f, s.a[size_t(i)] = 0.75f;
    std::vector<FX::EffectVertex> out(kParticles);
    for (auto _ : state) {
        int n = 0;
        for (int i = 0; i < kParticles; ++i) {
            const size_t k = size_t(i);
            if (!s.alive[k])
                continue;
            FX::EffectVertex& v = out[size_t(n++)];
            v.x = s.px[k], v.y = s.py[k], v.z = s.pz[k];
            v.diffuse = FX::PackEffectColor(s.r[k], s.g[k], s.b[k], s.a[k]);
            v.u = v.v = 0;
        }
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_FloorPackingArrays);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_ParticleUpdate", "BM_FloorParticleArrays", 2.0},
                                 {"BM_ParticlePacking", "BM_FloorPackingArrays"}});
}
