#pragma once
// What the window read-back tests share: the shell sized to the screen, the texture file loader,
// a read-back device made the engine's, and (for the windows that write text) the main text font
// on a headless font. Opened at the start of a test and closed at its end, after the windows
// are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/UiDraw.h"

namespace fakes {

struct WindowGl {
    platform::gfx::IDirect3D9* d3d = nullptr;
    platform::gfx::IDirect3DDevice9* dev = nullptr;
    rozu::D3DXTextureFileLoader files;
    std::unique_ptr<platform::font::Font> gdi;
    std::unique_ptr<TRfont> font;

    // The device at w x h for the shell; the caller has checked that a GL device can be made
    // and stops on a fatal failure here.
    void Open(SolidImageShell& shell, uint32_t w, uint32_t h) {
        d3d = platform::gfx::CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        shell.screenW = static_cast<int>(w);
        shell.screenH = static_cast<int>(h);
        SetUiRenderer(nullptr);
        rozu::SetTextureFileLoader(&files);
        ASSERT_EQ(CreateReadBackDevice(d3d, w, h, &dev), platform::gfx::D3D_OK);
        rozu::Engine().device = dev;
    }

    // The main text font made on the device.
    void OpenFont() {
        gdi = platform::font::CreateHeadlessFont({});
        font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(gdi.get(), dev));
        SetMainTextFont(font.get());
    }

    // The font, the interface's device objects, the shell's textures and the device let go.
    void Close(SolidImageShell& shell) {
        if (font) {
            SetMainTextFont(nullptr);
            font.reset();
        }
        ReleaseUiDeviceObjects();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        dev = nullptr;
        d3d = nullptr;
    }
};

}  // namespace fakes
