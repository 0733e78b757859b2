// One frame of 10,000 screen-space textured quads and 2,000 text strings, on the null and on
// the GL device: each quad its own DrawPrimitiveUP (as the interface draws them) or all sprite
// quads in one draw. Text is drawn as the game draws it on this device: each string rendered
// once by the font layer into a texture of its own (CP1258 bytes, Vietnamese among them), then
// one textured quad per string and frame. A second pair renders all 2,000 strings again every
// iteration (font layout, glyph drawing and the texture upload). The floor of each device is
// its frame with all sprite quads in one draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

using namespace platform::gfx;
namespace font = platform::font;

namespace {

constexpr int kQuads = 10000;
constexpr int kStrings = 2000;
constexpr UINT kTextWidth = 128, kTextHeight = 16;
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
    std::unique_ptr<font::Font> face;
    std::vector<std::string> texts;
    std::vector<IDirect3DTexture9*> textTextures;
    std::vector<Vertex> textQuads;  // 4 per string

    // Renders one string through the font layer and copies it into its texture.
    void RenderString(size_t i) {
        image::Image img = image::Image::Create(image::Format::A8R8G8B8, kTextWidth, kTextHeight);
        font::Rect r{0, 0, int(kTextWidth), int(kTextHeight)};
        font::DrawText(*face, texts[i], &r, font::DT_SINGLELINE | font::DT_NOPREFIX, &img,
                       0xFFFFFFFF);
        D3DLOCKED_RECT lr{};
        if (textTextures[i]->LockRect(0, &lr, nullptr, 0) != D3D_OK)
            return;
        const std::vector<uint8_t>& bits = img.Surface(0, 0);
        for (UINT y = 0; y < kTextHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        bits.data() + size_t(y) * kTextWidth * 4, kTextWidth * 4);
        }
        textTextures[i]->UnlockRect(0);
    }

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
        // The same face on both devices, so that only the device differs.
        font::FontDesc desc;
        desc.height = -12;
        face = font::CreateFreeTypeFont(desc);
        if (!face)
            face = font::CreateHeadlessFont(desc);
        for (int i = 0; i < kStrings; ++i) {
            char text[64];
            if (i % 2) {
                std::snprintf(text, sizeof text, "Ti\xEA\xECng Vi\xEA\xF2t %d", i);
            } else {
                std::snprintf(text, sizeof text, "Player %d: 1,234 gold", i);
            }
            texts.push_back(text);
            IDirect3DTexture9* t = nullptr;
            if (dev->CreateTexture(kTextWidth, kTextHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                   &t, nullptr) != D3D_OK) {
                return false;
            }
            textTextures.push_back(t);
            RenderString(size_t(i));
            float x = float((i * 37) % (kWidth - kTextWidth)), y = float((i * 11) % (kHeight - 16));
            const float w = float(kTextWidth), h = float(kTextHeight);
            textQuads.insert(textQuads.end(),
                             {{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFF00, 0, 0},
                              {x + w - 0.5f, y - 0.5f, 0, 1, 0xFFFFFF00, 1, 0},
                              {x - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFF00, 0, 1},
                              {x + w - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFF00, 1, 1}});
        }
        return true;
    }

    void RenderAllStrings() {
        for (size_t i = 0; i < texts.size(); ++i)
            RenderString(i);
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
        // Text: one quad per string, its texture's colour modulated by the diffuse.
        for (int i = 0; i < kStrings; ++i) {
            dev->SetTexture(0, textTextures[size_t(i)]);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &textQuads[size_t(i) * 4], sizeof(Vertex));
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    ~Scene() {
        if (dev)
            dev->SetTexture(0, nullptr);
        if (tex)
            tex->Release();
        for (auto* t : textTextures)
            t->Release();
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
    state.counters["strings"] = kStrings;
}

void RunText(benchmark::State& state, bool gl) {
    Scene scene;
    if (!scene.Open(gl)) {
        state.SkipWithError("device not available (the GL run needs a display)");
        return;
    }
    for (auto _ : state) {
        scene.RenderAllStrings();
        scene.Frame(true);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["strings"] = kStrings;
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
void BM_NullFrame_TextRenderedEveryFrame(benchmark::State& s) {
    RunText(s, false);
}
void BM_GlFrame_TextRenderedEveryFrame(benchmark::State& s) {
    RunText(s, true);
}

}  // namespace

BENCHMARK(BM_NullFrame_QuadPerDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullFrame_OneDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlFrame_QuadPerDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlFrame_OneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NullFrame_TextRenderedEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlFrame_TextRenderedEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_NullFrame_QuadPerDraw", "BM_NullFrame_OneDraw", 0},
         {"BM_NullFrame_TextRenderedEveryFrame", "BM_NullFrame_OneDraw", 0},
         {"BM_GlFrame_QuadPerDraw/real_time", "BM_GlFrame_OneDraw/real_time", 0},
         {"BM_GlFrame_TextRenderedEveryFrame/real_time", "BM_GlFrame_OneDraw/real_time", 0}});
}
