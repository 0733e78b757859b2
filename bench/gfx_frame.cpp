// One frame of 10,000 screen-space textured quads, on the null and on the GL device: each quad
// its own DrawPrimitiveUP (as the interface draws them) and all quads in one draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

using namespace platform::gfx;

namespace {

constexpr int kQuads = 10000;
constexpr UINT kWidth = 800, kHeight = 600;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

struct Scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* tex = nullptr;
    std::vector<Vertex> strips;  // 4 per quad
    std::vector<Vertex> list;    // 6 per quad

    bool Open(bool gl) {
        d3d = gl ? CreateGlDirect3D() : CreateNullDirect3D([] {
            NullConfig c = DefaultNullConfig();
            c.logging = false;
            return c;
        }());
        if (!d3d)
            return false;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (Failed(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev)))
            return false;
        dev->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
        D3DLOCKED_RECT lr{};
        tex->LockRect(0, &lr, nullptr, 0);
        std::memset(lr.pBits, 0xC0, 32 * 32 * 4);
        tex->UnlockRect(0);
        for (int i = 0; i < kQuads; ++i) {
            float x = float((i * 7) % (kWidth - 16)), y = float((i * 13) % (kHeight - 16));
            Vertex a{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0};
            Vertex b{x + 15.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 1, 0};
            Vertex c{x - 0.5f, y + 15.5f, 0, 1, 0xFFFFFFFF, 0, 1};
            Vertex d{x + 15.5f, y + 15.5f, 0, 1, 0xFFFFFFFF, 1, 1};
            strips.insert(strips.end(), {a, b, c, d});
            list.insert(list.end(), {a, b, c, c, b, d});
        }
        return true;
    }

    void Frame(bool batched) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        if (batched) {
            dev->SetTexture(0, tex);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuads * 2, list.data(), sizeof(Vertex));
        } else {
            for (int i = 0; i < kQuads; ++i) {
                dev->SetTexture(0, tex);
                dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &strips[size_t(i) * 4],
                                     sizeof(Vertex));
            }
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    ~Scene() {
        if (dev)
            dev->SetTexture(0, nullptr);
        if (tex)
            tex->Release();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
    }
};

void Run(benchmark::State& state, bool gl, bool batched) {
    Scene scene;
    if (!scene.Open(gl)) {
        state.SkipWithError("device not available (the GL run needs a display)");
        return;
    }
    for (auto _ : state)
        scene.Frame(batched);
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["quads"] = kQuads;
}

void BM_NullFrame_QuadPerDraw(benchmark::State& s) {
    Run(s, false, false);
}
void BM_NullFrame_OneDraw(benchmark::State& s) {
    Run(s, false, true);
}
void BM_GlFrame_QuadPerDraw(benchmark::State& s) {
    Run(s, true, false);
}
void BM_GlFrame_OneDraw(benchmark::State& s) {
    Run(s, true, true);
}

}  // namespace

BENCHMARK(BM_NullFrame_QuadPerDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullFrame_OneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlFrame_QuadPerDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlFrame_OneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
