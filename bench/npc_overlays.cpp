// The overlays of 200 selected monsters once a frame: each draws its name plate (colour kind,
// colour by level, the formatted name) and its target box with the gauge and three buff icons,
// through a painter that lays the labels out with the label font on the null device and takes
// the quads (a picture costs the null device nothing). The
// floor hands the same painter the same strings and quads from a bare loop, so the ratio is the
// overlays' own work over the drawing calls they make.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "npc/NPC1.h"
#include "npc/NpcOverlays.h"
#include "platform/base/MessageBox.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace {

namespace gfx = platform::gfx;
constexpr int kNpcs = 200;

// The null device with the label font made on it: the labels are laid out and batched as on a
// real device, the pictures cost nothing.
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
        glyphs = platform::font::CreateHeadlessFont({});
        font = std::make_unique<TRfont>();
        font->Create(glyphs.get(), device);
        SetMainTextFont(font.get());
        labels.InitDeviceObjects(device);
    }
    ~Headless() {
        labels.DeleteDeviceObjects();
        SetMainTextFont(nullptr);
        font.reset();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    std::unique_ptr<platform::font::Font> glyphs;
    std::unique_ptr<TRfont> font;
    CTextureFont labels{"Arial", 12, 1};
};

Headless& Device() {
    static Headless h;
    return h;
}

// Takes every call and keeps a sum, so neither side's calls can be dropped.
struct TakingPainter final : NpcOverlayPainter {
    uint64_t sum = 0;
    struct Call {
        bool label;
        float x1, y1, x2, y2;
        uint32_t colour;
        std::string text;
        rozu::cTexture* texture;
    };
    std::vector<Call>* record = nullptr;
    void Label(float x, float y, float, uint32_t colour, const char* text, uint32_t) override {
        sum += static_cast<uint64_t>(x + y) + colour;
        Device().labels.DrawLabel(x, y, 0.5f, colour, text, 0x8000);
        if (record)
            record->push_back({true, x, y, x, y, colour, text, nullptr});
    }
    void Sprite(int x, int y, float, rozu::cTexture* t, uint32_t) override {
        sum += static_cast<uint64_t>(x + y) + reinterpret_cast<uintptr_t>(t);
    }
    void Quad(float x1, float y1, float x2, float y2, float, rozu::cTexture* t) override {
        sum += static_cast<uint64_t>(x1 + y1 + x2 + y2) + reinterpret_cast<uintptr_t>(t);
        if (record)
            record->push_back({false, x1, y1, x2, y2, 0, {}, t});
    }
    rozu::cTexture* Texture(const char* path) override {
        return reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(std::strlen(path)));
    }
    void Begin() override {}
    void End() override {}
};

struct Monsters {
    Monsters() {
        Device();
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return 1; });
        SetOverlayPainter(&painter);
        NpcOverlays().debuffIcon = [](int i) {
            return reinterpret_cast<rozu::cTexture*>(static_cast<uintptr_t>(i + 1));
        };
        NpcOverlays().now = [] { return 1000u; };
        for (int i = 0; i < kNpcs; ++i) {
            auto* n = new NPC1(i, kNpcLayer, kNpcClass);
            n->npcNumber = 15001 + i % 3;
            n->level = 5 + i % 40;
            n->functionKinds[0] = i % 2 ? 37 : 0;
            std::snprintf(n->name, sizeof n->name, "Monster %d", i);
            n->targeted = 1;
            n->hp = 50 + i;
            n->maxHp = 300;
            for (int id : {3, 7, 12})
                n->AddDebuffIcon(id);
            npcs.push_back(n);
        }
        // The floor's calls: what one frame of the overlays hands the painter.
        painter.record = &calls;
        DrawAll();
        painter.record = nullptr;
    }
    ~Monsters() {
        for (NPC1* n : npcs)
            delete n;
        NpcOverlays() = NpcOverlayLinks{};
        SetOverlayPainter(nullptr);
        platform::base::SetMessageBoxHandler(nullptr);
    }
    void DrawAll() {
        for (size_t i = 0; i < npcs.size(); ++i) {
            const float x = static_cast<float>(100 + (i % 20) * 50);
            const float y = static_cast<float>(100 + (i / 20) * 60);
            npcs[i]->DrawNamePlate(x, y, 0.5f);
            npcs[i]->DrawTargetBox(x, y, 0.5f);
        }
    }
    TakingPainter painter;
    std::vector<NPC1*> npcs;
    std::vector<TakingPainter::Call> calls;
};

void BM_NpcOverlays(benchmark::State& state) {
    Monsters w;
    for (auto _ : state) {
        w.DrawAll();
        Device().font->FlushCache();
    }
    benchmark::DoNotOptimize(w.painter.sum);
    state.SetItemsProcessed(state.iterations() * kNpcs);
}
BENCHMARK(BM_NpcOverlays);

// Floor: the same labels and quads handed to the same painter from a list.
void BM_OverlayCallsFloor(benchmark::State& state) {
    Monsters w;
    NpcOverlayPainter& p = OverlayPainter();
    for (auto _ : state) {
        for (const TakingPainter::Call& c : w.calls) {
            if (c.label)
                p.Label(c.x1, c.y1, 0.5f, c.colour, c.text.c_str(), 0x8000);
            else
                p.Quad(c.x1, c.y1, c.x2, c.y2, 0.5f, c.texture);
        }
        Device().font->FlushCache();
    }
    benchmark::DoNotOptimize(w.painter.sum);
    state.SetItemsProcessed(state.iterations() * kNpcs);
}
BENCHMARK(BM_OverlayCallsFloor);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_NpcOverlays", "BM_OverlayCallsFloor", 2}});
}
