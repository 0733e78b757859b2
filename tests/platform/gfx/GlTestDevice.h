#pragma once
// What the GL device tests share: a small windowed back buffer they can read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"

namespace platform::gfx {

// A size x size X8R8G8B8 back buffer in a window, lockable, presented at once; with a D24S8
// depth buffer when asked.
inline D3DPRESENT_PARAMETERS SmallBackBuffer(UINT size, bool depth) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = size;
    pp.BackBufferHeight = size;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = depth ? 1 : 0;
    pp.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// The back buffer as 0x00RRGGBB values, row 0 at the top.
inline std::vector<uint32_t> BackBufferPixels(IDirect3DDevice9* dev, UINT size) {
    std::vector<uint32_t> out(size_t(size) * size);
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    if (!bb)
        return out;
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < size; ++y)
        std::memcpy(&out[size_t(y) * size], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, size * 4);
    bb->UnlockRect();
    bb->Release();
    for (auto& p : out)
        p &= 0x00FFFFFF;
    return out;
}

}  // namespace platform::gfx
