// Filling the chat box: 5,000 lines added to the box and the box drawn once on the null device,
// against its floor: the same number of lines made (and thrown away as the box drops the
// oldest) and the box's eight rows drawn by a bare loop through the interface text call.
// Goal: the box costs at most twice its floor.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "app/TRfont.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/MessageUnit.h"
#include "ui/UiDraw.h"
#include "ui/controls/BoxMessage.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kLines = 5000;
constexpr int kShownRows = 8;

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
        font.reset();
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

// The interface renderer with its text going to the main font; pictures and fills are free.
class FontRenderer : public UiRenderer {
public:
    explicit FontRenderer(TRfont& font) : font_(font) { SetUiRenderer(this); }
    ~FontRenderer() override { SetUiRenderer(nullptr); }
    void Sprite(gfx::IDirect3DTexture9*, int, int, int, int, int, int, float, float,
                uint32_t) override {}
    void ColorRect(int, int, int, int, uint32_t) override {}
    void Text(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
              uint32_t argb) override {
        gfx::RECT r{x1, y1, x2, y2};
        font_.DrawText(text, length, &r, format, argb);
    }

private:
    TRfont& font_;
};

std::string LineText(int i) {
    return "Walker: line " + std::to_string(i) + " of the chat box, a short one";
}

void BM_ChatBoxAddAndDraw(benchmark::State& state) {
    Headless h;
    FontRenderer renderer(*h.font);
    for (auto _ : state) {
        auto box = std::make_unique<BoxMessage>(0, 700, 400, kShownRows, false, nullptr);
        for (int i = 0; i < kLines; ++i)
            box->AddMessage(MessageUnit::MessageUnitNamed("Walker", LineText(i).c_str(), i % 28,
                                                          true, 0, 0));
        box->OnMessage(2, 1, 0);
        h.font->FlushCache();
        state.PauseTiming();
        box.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChatBoxAddAndDraw)->Unit(benchmark::kMillisecond);

void BM_BareLinesAndRows(benchmark::State& state) {
    Headless h;
    FontRenderer renderer(*h.font);
    std::vector<std::string> rows;
    for (int r = 0; r < kShownRows; ++r)
        rows.push_back("Walker: " + LineText(kLines - 1 - r));
    for (auto _ : state) {
        std::vector<std::unique_ptr<MessageUnit>> kept;
        for (int i = 0; i < kLines; ++i) {
            kept.emplace_back(MessageUnit::MessageUnitNamed("Walker", LineText(i).c_str(), i % 28,
                                                            true, 0, 0));
            if (kept.size() > static_cast<size_t>(kBoxMessageLines))
                kept.erase(kept.begin());
        }
        for (int r = 0; r < kShownRows; ++r)
            DrawUiText(rows[r].c_str(), static_cast<int>(rows[r].size()), 20, 600 + 15 * r, 420,
                       614 + 15 * r, 0, 0xFFFFFFFFu);
        h.font->FlushCache();
        state.PauseTiming();
        kept.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareLinesAndRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::Ratio box;
    box.figure = "BM_ChatBoxAddAndDraw";
    box.floor = "BM_BareLinesAndRows";
    box.goal = 2;
    return bench::RunWithRatios(argc, argv, {box});
}
