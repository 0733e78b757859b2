// A game frame (clear, 2,000 screen-space quads, present) with a static 980 x 700 page of the
// WebKitGTK engine drawn over it, against the same frame without the page (the floor): a page
// that does not change costs one quad, since its texture is re-filled only on damage. Then one
// damaged redraw of the whole page: the pump that re-reads its pixels after the page changed,
// the texture upload and the frame, timed by hand. Runs under a display; without the engine
// the page benchmarks report an error and only the floor runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/web/BrowserHost.h"
#include "platform/web/LoopbackHttpServer.h"  // tests/: the loopback server of the page tests

namespace gfx = platform::gfx;
namespace pweb = platform::web;
namespace pw = platform::window;

namespace {

constexpr gfx::UINT kWidth = 1024, kHeight = 768;
constexpr int kPageWidth = 980, kPageHeight = 700;
constexpr int kQuads = 2000;
constexpr uint32_t kWaitMs = 60000;

struct Vertex {
    float x, y, z, rhw;
    gfx::D3DCOLOR color;
};

struct Scene {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* dev = nullptr;
    std::vector<Vertex> quads;
    std::unique_ptr<pweb::testing::LoopbackHttpServer> server;
    std::unique_ptr<pweb::BrowserHost> host;

    bool Start() {
        d3d = gfx::CreateGlDirect3D();
        if (!d3d)
            return false;
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
        if (gfx::Failed(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                          gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev)))
            return false;
        for (int i = 0; i < kQuads; ++i) {
            const float x = float((i * 37) % (kWidth - 16)), y = float((i * 53) % (kHeight - 16));
            const gfx::D3DCOLOR c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            const Vertex q[6] = {{x, y, 0, 1, c},           {x + 16, y, 0, 1, c},
                                 {x, y + 16, 0, 1, c},      {x + 16, y, 0, 1, c},
                                 {x + 16, y + 16, 0, 1, c}, {x, y + 16, 0, 1, c}};
            quads.insert(quads.end(), q, q + 6);
        }
        return true;
    }
    ~Scene() {
        host.reset();
        server.reset();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
    }
    void Frame(bool pages) {
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        dev->SetRenderState(gfx::D3DRS_ZENABLE, 0);
        dev->SetTexture(0, nullptr);
        dev->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE);
        for (int i = 0; i < kQuads; ++i)
            dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 2, &quads[size_t(i) * 6], sizeof(Vertex));
        if (pages) {
            host->Pump();
            host->DrawPages(dev);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // A window showing the page; 0 when the engine cannot start or the page never arrives.
    int OpenPage(const std::string& html) {
        auto engine = pweb::CreateWebKitPageEngine();
        if (!engine)
            return 0;
        server = std::make_unique<pweb::testing::LoopbackHttpServer>();
        server->Page("/page", html);
        host = std::make_unique<pweb::BrowserHost>(std::move(engine));
        const int id = host->Create(pw::kMainWindowHandle,
                                    pw::RECT{22, 34, 22 + kPageWidth, 34 + kPageHeight}, 0);
        if (!host->Navigate(id, server->Url("/page"), "", ""))
            return 0;
        const uint32_t start = platform::base::GetTickCount();
        while (!(host->Find(id) && !host->Find(id)->loading && host->Find(id)->navigations &&
                 host->Pixels(id) && host->Pixels(id)->serial > 1)) {
            if (platform::base::GetTickCount() - start > kWaitMs)
                return 0;
            host->Pump();
            platform::base::Sleep(1);
        }
        return id;
    }
};

const char kStaticPage[] =
    "<!DOCTYPE html><html><body style=\"margin:0;background:#e8e0c8;font:14px sans-serif\">"
    "<h1>Notice board</h1><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>"
    "<table border=1><tr><td>1</td><td>Party wanted</td></tr><tr><td>2</td><td>Selling"
    "</td></tr></table></body></html>";
// The whole page changes colour ten times a second.
const char kChangingPage[] =
    "<!DOCTYPE html><html><head><style>@keyframes b{0%{background:#ff0000}50%{background:"
    "#0000ff}}body{margin:0;animation:b .2s steps(1) infinite}</style></head><body></body>"
    "</html>";

void BM_GameFrame_NoPage(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no display with OpenGL 2.1");
        return;
    }
    for (auto _ : state)
        s.Frame(false);
}

void BM_GameFrame_StaticPage(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no display with OpenGL 2.1");
        return;
    }
    if (!s.OpenPage(kStaticPage)) {
        state.SkipWithError("WebKitGTK cannot start here");
        return;
    }
    s.Frame(true);  // the first draw makes the texture
    for (auto _ : state)
        s.Frame(true);
}

void BM_DamagedPageRedraw(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no display with OpenGL 2.1");
        return;
    }
    const int id = s.OpenPage(kChangingPage);
    if (!id) {
        state.SkipWithError("WebKitGTK cannot start here");
        return;
    }
    s.Frame(true);
    for (auto _ : state) {
        // Pumps until one re-reads the page; only that pump and the frame after it count.
        const uint64_t before = s.host->Pixels(id)->serial;
        double spent = 0;
        const uint32_t start = platform::base::GetTickCount();
        for (;;) {
            const double t0 = platform::base::AppTimerSeconds();
            s.host->Pump();
            const double t1 = platform::base::AppTimerSeconds();
            if (s.host->Pixels(id)->serial != before) {
                spent += t1 - t0;
                break;
            }
            if (platform::base::GetTickCount() - start > kWaitMs) {
                state.SkipWithError("the page stopped changing");
                return;
            }
            platform::base::Sleep(1);
        }
        const double t2 = platform::base::AppTimerSeconds();
        s.Frame(true);
        spent += platform::base::AppTimerSeconds() - t2;
        state.SetIterationTime(spent);
    }
}

}  // namespace

BENCHMARK(BM_GameFrame_NoPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GameFrame_StaticPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DamagedPageRedraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv, {{"BM_GameFrame_StaticPage/real_time", "BM_GameFrame_NoPage/real_time", 1.2}});
}
