// Recolouring the meshes near the player for the time of day: CMesh::Recolour of 101 meshes of
// 500 vertices (the most the mesh manager recolours in one step) on the headless device,
// against the floor: the same lerp and pack of the same colours into a plain array. Each
// benchmark keeps its per-iteration times; the recolour reports the ratio of the two medians
// ("x_floor", target at most 1.5) and the program prints the three figures at exit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"

namespace gfx = platform::gfx;

namespace {

// Scene builds the null device, the pools and the meshes once, and both benchmarks work on those
// same meshes. The floor is registered first because the recolour benchmark divides by its stored
// times. The phases set in Scene and the colour arrays read in FloorRecolour have to agree, or the
// two would do different work.
constexpr int kMeshes = 101;
constexpr int kVertices = 500;

// Takes a copy, so sorting leaves the stored times in order. An even count gives the upper middle
// value, an empty list 0, which the callers treat as not run.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> g_floorTimes, g_recolourTimes;

// Runs at exit and prints nothing unless both benchmarks left times.
void PrintSummary() {
    const double floor = Median(g_floorTimes), recolour = Median(g_recolourTimes);
    if (floor <= 0 || recolour <= 0)
        return;
    std::printf("world_recolour: CMesh::Recolour of %d x %d vertices %.1f us, floor %.1f us, "
                "median ratio %.2f (target <= 1.5)\n",
                kMeshes, kVertices, recolour * 1e6, floor * 1e6, recolour / floor);
}

// Repeatable mixed bits: the unsigned product wraps around instead of overflowing. The top bit is
// forced on, so alpha is at least 128.
uint32_t Colour(int i, int phase) {
    const uint32_t v = static_cast<uint32_t>(i * 2654435761u + phase * 40503u);
    return v | 0x80000000u;
}

// The headless device, the pools and the meshes with their colour buffers.
struct Scene {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    std::unique_ptr<CMeshMng> manager;
    std::vector<std::unique_ptr<CMesh>> meshes;

    Scene() {
        d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          &pp, &device);
        gfx::SetDeviceLogging(device, false);
        // The engine context is filled before the pools, the manager and the meshes are made, so
        // code that looks up the device there finds it.
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        manager = std::make_unique<CMeshMng>();
        for (int m = 0; m < kMeshes; ++m) {
            auto mesh = std::make_unique<CMesh>();
            mesh->manager = manager.get();
            mesh->colourCount = kVertices;
            // Four phases of both colours. Specular uses phase numbers 4 to 7, so it does not
            // repeat the diffuse values, and its alpha byte is cleared. Adding m shifts each mesh
            // by one vertex against the one before.
            for (int p = 0; p < 4; ++p) {
                mesh->diffuse[p].resize(kVertices);
                mesh->specular[p].resize(kVertices);
                for (int i = 0; i < kVertices; ++i) {
                    mesh->diffuse[p][i] = Colour(i + m, p);
                    mesh->specular[p][i] = Colour(i + m, p + 4) & 0x00FFFFFF;
                }
            }
            mesh->currentDiffuse.resize(kVertices);
            mesh->currentSpecular.resize(kVertices);
            // Done here, after the arrays have their size, so that this call stays out of the
            // timed passes.
            mesh->EnsureColourBuffer();
            meshes.push_back(std::move(mesh));
        }
        // FloorRecolour reads arrays 0 and 3 directly; change these phases and its indices
        // together.
        TimeOfDay().fromPhase = 0;
        TimeOfDay().toPhase = 3;
        TimeOfDay().blend = 0.37f;
    }
    // Meshes go first because they point at the manager. The pooled resources are destroyed while
    // the device still exists, and the engine context is reset last.
    ~Scene() {
        meshes.clear();
        manager.reset();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        device->Release();
        d3d->Release();
        rozu::ResetEngineContext();
    }
};

Scene& TheScene() {
    // The handler is registered inside the static's initialiser, so it happens once however many
    // benchmarks ask for the scene.
    static Scene* scene = [] {
        std::atexit(PrintSummary);
        return new Scene;  // left to the process end: the pools outlive every benchmark
    }();
    return *scene;
}

// Clamps each channel to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. Alpha
// ends up in the top byte, then red, green and blue.
inline uint32_t Pack(float r, float g, float b, float a) {
    auto c = [](float v) -> uint32_t {
        return v >= 1.0f ? 255u : v <= 0.0f ? 0u : uint32_t(int(v * 255.0f + 0.5f));
    };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// The same work without the mesh: lerp every channel of both colours and pack them into one
// plain array.
void FloorRecolour(const CMesh& m, float blend, uint32_t* out) {
    const uint32_t *dp = m.diffuse[0].data(), *dq = m.diffuse[3].data();
    const uint32_t *sp = m.specular[0].data(), *sq = m.specular[3].data();
    // s is the bit position of the channel: 24 alpha, 16 red, 8 green, 0 blue. At blend 0 the
    // result is a, at blend 1 it is b.
    auto ch = [blend](uint32_t a, uint32_t b, int s) {
        const float x = float((a >> s) & 0xFF) * kByteToUnit;
        const float y = float((b >> s) & 0xFF) * kByteToUnit;
        return x + (y - x) * blend;
    };
    for (int i = 0; i < kVertices; ++i) {
        // Diffuse and specular alternate, so vertex 3 fills out[6] and out[7], and out needs 2 *
        // kVertices entries.
        out[2 * i] = Pack(ch(dp[i], dq[i], 16), ch(dp[i], dq[i], 8), ch(dp[i], dq[i], 0),
                          ch(dp[i], dq[i], 24));
        out[2 * i + 1] = Pack(ch(sp[i], sq[i], 16), ch(sp[i], sq[i], 8), ch(sp[i], sq[i], 0),
                              ch(sp[i], sq[i], 24));
    }
}

void BM_RecolourFloor(benchmark::State& state) {
    Scene& s = TheScene();
    // Allocated ahead of the timing. Each mesh has its own 1,000 values, so mesh 2 starts at index
    // 2,000.
    std::vector<uint32_t> out(size_t(kMeshes) * kVertices * 2);
    // Drops the times of an earlier call, so the median comes from the last call alone.
    g_floorTimes.clear();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int m = 0; m < kMeshes; ++m)
            FloorRecolour(*s.meshes[m], TimeOfDay().blend, out.data() + size_t(m) * kVertices * 2);
        benchmark::DoNotOptimize(out.data());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count();
        state.SetIterationTime(t);
        g_floorTimes.push_back(t);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}
BENCHMARK(BM_RecolourFloor)->UseManualTime();

void BM_Recolour(benchmark::State& state) {
    Scene& s = TheScene();
    g_recolourTimes.clear();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& m : s.meshes)
            m->Recolour();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                             .count();
        state.SetIterationTime(t);
        g_recolourTimes.push_back(t);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
    // Reads what BM_RecolourFloor stored; when that was filtered out the median is 0 and the
    // counter is left out.
    const double floor = Median(g_floorTimes);
    if (floor > 0)
        state.counters["x_floor"] = Median(g_recolourTimes) / floor;
}
BENCHMARK(BM_Recolour)->UseManualTime();

}  // namespace
