#pragma once
// Shared by the benchmark programs that draw text: a 1024x768 null device with logging off and
// the main font made on it from the headless glyph source, and an interface renderer whose text
// goes to that font (pictures and fills cost nothing, so the figure is the text's own).
#include <cstdint>
#include <memory>

#include "app/TRfont.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/UiDraw.h"

namespace bench {

struct HeadlessFont {
    HeadlessFont() {
        namespace gfx = platform::gfx;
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
    ~HeadlessFont() {
        font.reset();  // its textures and sprites go before the device
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    // Draws the strings the font holds back in its batch (any device call does; this one
    // changes nothing), so that a timed region pays for its own text.
    void DrawHeldText() {
        device->SetRenderState(platform::gfx::D3DRS_ALPHABLENDENABLE, 0);
    }
    HeadlessFont(const HeadlessFont&) = delete;
    HeadlessFont& operator=(const HeadlessFont&) = delete;

    platform::gfx::IDirect3D9* d3d = nullptr;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    std::unique_ptr<platform::font::Font> gdi;
    std::unique_ptr<TRfont> font;
};

class FontRenderer : public UiRenderer {
public:
    explicit FontRenderer(TRfont& font) : font_(font) { SetUiRenderer(this); }
    ~FontRenderer() override { SetUiRenderer(nullptr); }
    void Sprite(platform::gfx::IDirect3DTexture9*, int, int, int, int, int, int, float, float,
                uint32_t) override {}
    void ColorRect(int, int, int, int, uint32_t) override {}
    void Text(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
              uint32_t argb) override {
        platform::gfx::RECT r{x1, y1, x2, y2};
        font_.DrawText(text, length, &r, format, argb);
    }

private:
    TRfont& font_;
};

}  // namespace bench
