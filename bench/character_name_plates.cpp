// The name plates of a crowded frame on the headless device: 200 plates prepared and drawn
// through the label font (each with its name), against the floor of 200 bare label draws of the
// same names. Wanted: the plates at most twice the labels.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "character/PinoShowName.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace gfx = platform::gfx;

namespace {

// Both benchmarks handle this many names per pass, so their pass times compare directly without
// scaling by item count.
constexpr int kPlates = 200;

// One null device with the fonts both benchmarks draw through. The glyph source is declared before
// the text font that is created from it, so it outlives that font on destruction.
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
        // Registers a raw pointer; this object keeps ownership, so the destructor clears the
        // registration before it frees the font.
        SetMainTextFont(font.get());
        labels.InitDeviceObjects(device);
    }
    // Teardown runs from user to used: the label font's device objects and the text font go while
    // the device still exists, then the device, then the interface that created it.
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

// Built on the first call and then shared, so whichever benchmark runs first does the set-up.
Headless& Device() {
    static Headless h;
    return h;
}

// Forwards to the same label font that BM_BareLabels calls directly, so the extra time measured is
// the plates' own work. It supplies no textures, and its begin and end steps cost nothing.
class LabelPainterOf : public NamePlatePainter {
public:
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        Device().labels.DrawLabel(x, y, depth, colour, text, flags);
    }
    rozu::cTexture* Texture(const char*) override { return nullptr; }
    void Begin() override {}
    void End() override {}
};

// A world of an ordinary map with no local player, read from members.
class BenchWorld : public NamePlateWorld {
public:
    int32_t MapNumber() override { return 101; }
    int32_t ZoneMapNumber() override { return 101; }
    int32_t MapMode() override { return 0; }
    LocalPlateView LocalPlayer() override { return {}; }
    const char* Text(uint32_t) override { return ""; }
    std::vector<std::string> CaptionKeywords() override { return {}; }
    bool FindCharacter(const char*, float*, float*) override { return false; }
    bool ShowNames() override { return true; }
};

class Owner : public NamePlateOwner {
public:
    // Spreads the anchors 5 pixels apart: owner 0 at x = 0, owner 199 at x = 995, inside the
    // 1024-pixel back buffer.
    explicit Owner(int i) : name("Player" + std::to_string(i)), x(float(5 * (i % 200))) {
        // Points into this object's own string, so an Owner must stay where it was built; a copy
        // or move would leave the pointer on the old one. Owners() therefore holds them by
        // unique_ptr.
        f.name = name.c_str();
    }
    const NamePlateFields& PlateFields() override { return f; }
    bool PlateAnchor(float out[3]) override {
        out[0] = x, out[1] = 300, out[2] = 0.5f;
        return true;
    }
    std::string name;
    float x;
    NamePlateFields f;
};

std::vector<std::unique_ptr<Owner>>& Owners() {
    static std::vector<std::unique_ptr<Owner>> owners = [] {
        std::vector<std::unique_ptr<Owner>> v;
        for (int i = 0; i < kPlates; ++i)
            v.push_back(std::make_unique<Owner>(i));
        return v;
    }();
    return owners;
}

void BM_NamePlates(benchmark::State& state) {
    // Called for its side effect: the device and fonts are made before the timed loop starts.
    Device();
    LabelPainterOf painter;
    BenchWorld world;
    // The painter and world are locals registered by address, so both registrations are cleared
    // before the function returns.
    SetPlatePainter(&painter);
    SetPlateWorld(&world);
    std::vector<std::unique_ptr<PinoShowName>> plates;
    for (auto& o : Owners())
        plates.push_back(std::make_unique<PinoShowName>(o.get()));
    for (auto _ : state) {
        for (auto& p : plates) {
            p->Prepare();
            p->Draw();
        }
        // Flushed once per pass, inside the timing, as the bare labels do.
        Device().font->FlushCache();
    }
    SetPlatePainter(nullptr);
    SetPlateWorld(nullptr);
    state.SetItemsProcessed(state.iterations() * kPlates);
}
BENCHMARK(BM_NamePlates)->Unit(benchmark::kMillisecond);

void BM_BareLabels(benchmark::State& state) {
    Headless& h = Device();
    for (auto _ : state) {
        // Uses each owner's anchor position and name, without going through a plate.
        for (auto& o : Owners())
            h.labels.DrawLabel(o->x, 300, 0.5f, 0xFFFFFFFF, o->name.c_str(), kLabelOutline);
        h.font->FlushCache();
    }
    state.SetItemsProcessed(state.iterations() * kPlates);
}
BENCHMARK(BM_BareLabels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_NamePlates", "BM_BareLabels", 2.0}});
}
