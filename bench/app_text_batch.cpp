// The interface text batch on the headless device: a frame of 2,000 strings already in the
// cache, and a frame of 200 strings never drawn before (each rendered into a texture of its own).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "app/TRfont.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace gfx = platform::gfx;

namespace {

struct Headless {
    Headless() {
        gfx::NullConfig c = gfx::DefaultNullConfig();
        c.logging = false;
        d3d = gfx::CreateNullDirect3D(c);
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 1024;
        pp.BackBufferHeight = 768;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          &pp, &device);
        gdi = platform::font::CreateHeadlessFont({});
        font = std::make_unique<TRfont>();
        font->Create(gdi.get(), device);
    }
    ~Headless() {
        font.reset();  // its textures and sprites go before the device
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    std::unique_ptr<platform::font::Font> gdi;
    std::unique_ptr<TRfont> font;
};

std::vector<std::string> Strings(int n, const char* prefix) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(std::string(prefix) + " label " + std::to_string(i));
    return out;
}

// 2,000 distinct strings would overflow the 1,000-entry cache; a frame's 2,000 draws are
// 1,000 strings drawn twice (two colours), as the interface does with shadows.
void BM_CachedStrings(benchmark::State& state) {
    Headless h;
    const std::vector<std::string> texts = Strings(1000, "cached");
    for (const std::string& t : texts) {
        gfx::RECT r{0, 0, 200, 14};
        h.font->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFFFF);
    }
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            for (const std::string& t : texts) {
                gfx::RECT r{10, 10, 210, 24};
                h.font->DrawText(t.c_str(), int(t.size()), &r, 0, pass ? 0xFF000000 : 0xFFFFFFFF);
            }
        h.font->FlushCache();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_CachedStrings)->Unit(benchmark::kMillisecond);

void BM_NewStrings(benchmark::State& state) {
    Headless h;
    int frame = 0;
    for (auto _ : state) {
        const std::vector<std::string> texts =
            Strings(200, ("frame" + std::to_string(frame++)).c_str());
        for (const std::string& t : texts) {
            gfx::RECT r{10, 10, 210, 24};
            h.font->DrawText(t.c_str(), int(t.size()), &r, 0, 0xFFFFFFFF);
        }
        h.font->FlushCache();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_NewStrings)->Unit(benchmark::kMillisecond);

}  // namespace

// Per string: a cached one is wanted at a fifth of a new one's cost or less.
int main(int argc, char** argv) {
    bench::Ratio cachedPerNew{"BM_CachedStrings", "BM_NewStrings", 0.2};
    cachedPerNew.figureItems = 2000;
    cachedPerNew.floorItems = 200;
    return bench::RunWithRatios(argc, argv, {cachedPerNew});
}
