// The interface text batch on the headless device: a frame of 2,000 strings already in the
// cache, and a frame of 200 strings never drawn before (each rendered anew); a cached string
// against its own least cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchHeadless.h"
#include "BenchRatio.h"
#include "app/TRfont.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

std::vector<std::string> Strings(int n, const char* prefix) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(std::string(prefix) + " label " + std::to_string(i));
    return out;
}

// A crowded frame: 2,000 distinct strings, all in the cache (it holds a frame of them).
constexpr int kFrameStrings = 2000;
void BM_CachedStrings(benchmark::State& state) {
    bench::HeadlessFont h;
    const std::vector<std::string> texts = Strings(kFrameStrings, "cached");
    for (const std::string& t : texts) {
        gfx::RECT r{0, 0, 200, 14};
        h.font->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFFFF);
    }
    h.font->FlushCache();
    const int made = h.font->UsedEntries();
    // In a scene, as the floor draws: the quads reach the null device's backend on both sides.
    h.device->BeginScene();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            gfx::RECT r{10, 10, 210, 24};
            h.font->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFFFF);
        }
        h.font->FlushCache();
    }
    h.device->EndScene();
    if (made != kFrameStrings || h.font->UsedEntries() != kFrameStrings)
        state.SkipWithError("the frame's strings did not stay in the cache");
    state.SetItemsProcessed(state.iterations() * kFrameStrings);
}
BENCHMARK(BM_CachedStrings)->Unit(benchmark::kMillisecond);

void BM_NewStrings(benchmark::State& state) {
    bench::HeadlessFont h;
    int frame = 0;
    h.device->BeginScene();
    for (auto _ : state) {
        const std::vector<std::string> texts =
            Strings(200, ("frame" + std::to_string(frame++)).c_str());
        for (const std::string& t : texts) {
            gfx::RECT r{10, 10, 210, 24};
            h.font->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFFFF);
        }
        h.font->FlushCache();
    }
    h.device->EndScene();
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_NewStrings)->Unit(benchmark::kMillisecond);

// A cached string's own least cost: its key made as the cache makes it (the bytes and the
// length), one hash find, one texture set and one textured quad drawn on the same null device.
void BM_FloorCachedStringOwnCost(benchmark::State& state) {
    bench::HeadlessFont h;
    const std::vector<std::string> texts = Strings(kFrameStrings, "cached");
    std::unordered_map<std::string, int> index;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string key = texts[i];
        key.push_back(static_cast<char>(texts[i].size() & 0xFF));
        key.push_back(static_cast<char>(texts[i].size() >> 8));
        index.emplace(std::move(key), int(i));
    }
    gfx::IDirect3DTexture9* tex = nullptr;
    h.device->CreateTexture(256, 16, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, &tex, nullptr);
    struct V {
        float x, y, z, rhw;
        gfx::D3DCOLOR c;
        float u, v;
    };
    h.device->BeginScene();
    h.device->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_TEX1);
    int64_t found = 0;
    for (auto _ : state) {
        for (const std::string& t : texts) {
            std::string key(t.c_str(), t.size());
            key.push_back(static_cast<char>(t.size() & 0xFF));
            key.push_back(static_cast<char>(t.size() >> 8));
            auto it = index.find(key);
            found += it != index.end();
            const float x = float(it->second % 8) * 128, y = float(it->second / 8 % 48) * 16;
            const V quad[4] = {{x, y, 0, 1, 0xFFFFFFFF, 0, 0},
                               {x + 128, y, 0, 1, 0xFFFFFFFF, 1, 0},
                               {x, y + 16, 0, 1, 0xFFFFFFFF, 0, 1},
                               {x + 128, y + 16, 0, 1, 0xFFFFFFFF, 1, 1}};
            h.device->SetTexture(0, tex);
            h.device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
        }
        benchmark::DoNotOptimize(found);
    }
    h.device->EndScene();
    if (tex)
        tex->Release();
    state.SetItemsProcessed(state.iterations() * kFrameStrings);
}
BENCHMARK(BM_FloorCachedStringOwnCost)->Unit(benchmark::kMillisecond);

}  // namespace

// Per string: a cached one is wanted at a fifth of a new one's cost or less, and at no more than
// twice its own least cost.
int main(int argc, char** argv) {
    bench::Ratio cachedPerNew{"BM_CachedStrings", "BM_NewStrings", 0.2};
    cachedPerNew.figureItems = kFrameStrings;
    cachedPerNew.floorItems = 200;
    return bench::RunWithRatios(argc, argv,
                                {cachedPerNew, {"BM_CachedStrings", "BM_FloorCachedStringOwnCost", 2}});
}
