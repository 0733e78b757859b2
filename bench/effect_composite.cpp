// The composite effects' frame: 200 clones of a composite whose billboard emitter holds 100 live
// children, each updated once a frame by CFXManager::Update (its key tracks of colour, rotation,
// direction and scale, the step along the direction, the facing matrix), against a plain loop
// doing the same track and matrix arithmetic on 20,000 records laid out as arrays (the floor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "effect/CFXManager.h"
#include "effect/EffectDraw.h"
#include "effect/FXObject.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kClones = 200;
constexpr int kChildren = 100;
constexpr int kRecords = kClones * kChildren;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpan = 1e9f;  // the keys' span: the children stay between the keys

// One emission makes all 100 children, so a single update fills an emitter. Each track has just
// two keys, at 0 and at kSpan, and the floor relies on that: it takes them by index and searches
// for none.
BillboardDefinition Definition() {
    BillboardDefinition d = BillboardDefinition::FileDefaults();
    d.maxChildren = kChildren;
    d.childrenPerEmission = kChildren;
    // Equal bounds give every child one life, 2e9 seconds, twice the last key's time, so none dies
    // during a run.
    d.childLifeMin = d.childLifeMax = 2 * kSpan;
    d.divideX = d.divideY = d.frameCount = 1;
    d.frameDelay = 0.1f;
    d.colorKeys = {{0, 0xFFFF8040u}, {kSpan, 0x00204080u}};
    d.rotateKeys = {{0, 0}, {kSpan, 6.28f}};
    d.directionKeys = {{0, 0, 1, 0, 2}, {kSpan, 1, 0, 0, 4}};
    d.scaleKeys = {{0, 1, 1}, {kSpan, 3, 3}};
    return d;
}

struct Clones {
    Clones() {
        auto* b = new CFXBillboard;
        // The emitter is finished before the master is cloned, so each clone starts from the same
        // complete billboard.
        b->ApplyDefinition(Definition());
        b->AllocateChildren();
        b->BuildFrameUVs();
        master.AddChild(b);
        for (int i = 0; i < kClones; ++i) {
            clones.emplace_back(master.Clone());
            clones.back()->Update(kFrame);  // all children spawn
            // Emission stops only after the update that spawned the children; the timed frames
            // then work on a fixed set.
            clones.back()->SetStopEmitting(1);
        }
    }
    ~Clones() {
        for (auto& c : clones)
            c->Release();
        master.Release();
    }
    CFXManager master;
    std::vector<std::unique_ptr<CFXManager>> clones;
};

struct Records {
    Records()
        : age(kRecords, 0.0f), life(kRecords, 2 * kSpan), px(kRecords), py(kRecords),
          pz(kRecords), rotation(kRecords), colour(kRecords), matrix(kRecords) {}
    std::vector<float> age, life, px, py, pz, rotation;
    std::vector<uint32_t> colour;
    std::vector<gfx::D3DXMATRIX> matrix;
};

float Lerp(float a, float b, float f) {
    return a + f * (b - a);
}

void BM_CompositeUpdate(benchmark::State& state) {
    Clones c;
    for (auto _ : state) {
        for (auto& fx : c.clones)
            fx->Update(kFrame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CompositeUpdate);

void BM_FloorChildArrays(benchmark::State& state) {
    Records r;
    const BillboardDefinition d = Definition();
    for (auto _ : state) {
        // One facing matrix a frame, as the emitter makes it.
        gfx::D3DXMATRIX view = FX::EffectViewMatrix(), facing;
        // The translation is cleared before inverting, so the facing matrix only turns a quad; the
        // child's own position is written in at the end.
        view._41 = view._42 = view._43 = 0;
        gfx::D3DXMatrixInverse(&facing, nullptr, &view);
        for (int i = 0; i < kRecords; ++i) {
            const size_t k = size_t(i);
            r.age[k] += kFrame;
            if (r.life[k] < r.age[k])
                continue;
            // The first key lies at 0, so age over span is the fraction between the two keys: 10
            // seconds of age give 1e-8.
            const float f = r.age[k] / kSpan;
            uint32_t c = 0;
            // Takes the four bytes from the top one down. Each is scaled by 1/255 to the range 0
            // to 1, so 0x80 becomes about 0.502, then blended and put back at the same shift.
            for (int shift = 24; shift >= 0; shift -= 8)
                c |= FX::PackChannel(Lerp(float(d.colorKeys[0].colour >> shift & 255) * 0.003921569f,
                                          float(d.colorKeys[1].colour >> shift & 255) * 0.003921569f,
                                          f))
                     << shift;
            r.colour[k] = c;
            r.rotation[k] = Lerp(d.rotateKeys[0].angle, d.rotateKeys[1].angle, f) + 3.14f;
            const DirectionKey &a = d.directionKeys[0], &b = d.directionKeys[1];
            // The blended speed times the frame time is this frame's distance: near the first key
            // 2 / 60, about 0.033 along y.
            const float speed = Lerp(a.speed, b.speed, f) * kFrame;
            r.px[k] += Lerp(a.x, b.x, f) * speed;
            r.py[k] += Lerp(a.y, b.y, f) * speed;
            r.pz[k] += Lerp(a.z, b.z, f) * speed;
            gfx::D3DXMATRIX s, z, rz;
            gfx::D3DXMatrixScaling(&s, Lerp(d.scaleKeys[0].x, d.scaleKeys[1].x, f),
                                   Lerp(d.scaleKeys[0].y, d.scaleKeys[1].y, f), 1);
            gfx::D3DXMatrixRotationZ(&z, r.rotation[k]);
            gfx::D3DXMatrixMultiply(&rz, &z, &facing);
            // With row vectors the scale acts first, in the quad's own plane, then the spin, then
            // the facing. None of the three carries a translation, so writing the fourth row
            // afterwards loses nothing.
            gfx::D3DXMatrixMultiply(&r.matrix[k], &s, &rz);
            r.matrix[k]._41 = r.px[k], r.matrix[k]._42 = r.py[k], r.matrix[k]._43 = r.pz[k];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FloorChildArrays);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_CompositeUpdate", "BM_FloorChildArrays", 2.0}});
}
