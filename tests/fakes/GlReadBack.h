#pragma once
// What the GL display tests share: a device whose back buffer can be locked and read, the copy
// of that back buffer to memory, a per-channel colour comparison with a tolerance (drivers round
// blending differently), and an interface shell whose bitmaps are one-colour textures made on
// the device.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Texture.h"
#include "fakes/UiFakes.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace fakes {

// Why a test that draws through the GL device in the process cannot run here, or null when it
// can: it needs an X display and a context of OpenGL 2.1 on it.
inline const char* GlDeviceUnavailable() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "needs a display (run under Xvfb)";
    platform::gfx::IDirect3D9* probe = platform::gfx::CreateGlDirect3D();
    if (!probe)
        return "no display with OpenGL 2.1";
    probe->Release();
    return nullptr;
}

// Red, green and blue of the two colours each within the tolerance; alpha is not compared.
inline bool NearRgb(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// A windowed w x h device with a lockable X8R8G8B8 back buffer that presents at once.
inline platform::gfx::HRESULT CreateReadBackDevice(platform::gfx::IDirect3D9* d3d, uint32_t w,
                                                   uint32_t h,
                                                   platform::gfx::IDirect3DDevice9** out) {
    namespace gfx = platform::gfx;
    gfx::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    pp.SwapEffect = gfx::D3DSWAPEFFECT_COPY;
    pp.Windowed = 1;
    pp.Flags = gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
    return d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                             gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, out);
}

// The back buffer copied out row by row; ok is false when it could not be got or locked (the
// pixels are then all zero).
struct BackBuffer {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool ok = false;
    // The pixel's red, green and blue.
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }
};

inline BackBuffer ReadBackBuffer(platform::gfx::IDirect3DDevice9* device, int w, int h) {
    namespace gfx = platform::gfx;
    BackBuffer b;
    b.w = w;
    b.h = h;
    b.px.resize(size_t(w) * size_t(h));
    gfx::IDirect3DSurface9* bb = nullptr;
    if (device->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb) != gfx::D3D_OK)
        return b;
    gfx::D3DLOCKED_RECT lr{};
    if (bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY) == gfx::D3D_OK) {
        for (int y = 0; y < h; ++y)
            std::memcpy(&b.px[size_t(y) * size_t(w)],
                        static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, size_t(w) * 4);
        bb->UnlockRect();
        b.ok = true;
    }
    bb->Release();
    return b;
}

// Interface bitmaps made on the engine's device, each one solid colour, by path.
struct SolidImageShell : FakeUiShell {
    struct Image {
        uint32_t w, h;
        uint32_t argb;
    };
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        namespace gfx = platform::gfx;
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made) {
            made = std::make_unique<rozu::cTexture>();
            if (!made->CreateTexture(it->second.w, it->second.h, 1, 0, gfx::D3DFMT_A8R8G8B8,
                                     gfx::D3DPOOL_MANAGED))
                return nullptr;
            gfx::IDirect3DTexture9* t = made->Texture2D();
            gfx::D3DLOCKED_RECT lr{};
            t->LockRect(0, &lr, nullptr, 0);
            for (uint32_t y = 0; y < it->second.h; ++y)
                for (uint32_t x = 0; x < it->second.w; ++x)
                    static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(lr.pBits) +
                                                              y * lr.Pitch))[x] = it->second.argb;
            t->UnlockRect(0);
        }
        return made.get();
    }
    bool ImageFileSize(const char* path, int* w, int* h) override {
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return false;
        *w = static_cast<int>(it->second.w);
        *h = static_cast<int>(it->second.h);
        return true;
    }
    std::map<std::string, Image> images;
    std::map<std::string, std::unique_ptr<rozu::cTexture>> textures;
};

// A texture of one colour made from a 24-bit bitmap file in memory and loaded the way the client
// loads a picture file, so that it knows its picture's size; null when it does not load.
inline std::unique_ptr<rozu::cTexture> SolidBitmapTexture(uint32_t w, uint32_t h, uint32_t argb) {
    const uint32_t row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> bmp(54 + row * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, row * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &bmp[54 + y * row + x * 3];
            p[0] = uint8_t(argb), p[1] = uint8_t(argb >> 8), p[2] = uint8_t(argb >> 16);
        }
    auto t = std::make_unique<rozu::cTexture>();
    if (!t->LoadFromMemory(bmp.data(), bmp.size()))
        return nullptr;
    return t;
}

// Solid-colour interface pictures made from bitmap files, as SolidBitmapTexture makes them, so
// each knows its picture's size; the shell keeps them until it goes.
struct SolidBitmapShell : SolidImageShell {
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made)
            made = SolidBitmapTexture(it->second.w, it->second.h, it->second.argb);
        return made.get();
    }
    void UnloadTexture(rozu::cTexture*) override {}
};

}  // namespace fakes
