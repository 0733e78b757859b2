// One GL start per process: the driver query's window and context are handed to the first GL
// device, which makes only its own context and surface beside them (run under Xvfb). The
// program makes no other device, so the device here is the process's first.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/system/GlProbe.h"
#include "platform/window/SdlVideo.h"

namespace {

namespace gfx = platform::gfx;
namespace ps = platform::system;
namespace pw = platform::window;

constexpr gfx::UINT kSize = 16;

struct TLVertex {
    float x, y, z, rhw;
    gfx::D3DCOLOR color;
    float u, v;
};

struct Started {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* dev = nullptr;
    ~Started() {
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    bool Start() {
        d3d = gfx::CreateGlDirect3D();
        if (!d3d)
            return false;
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.Flags = gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
        return d3d->CreateDevice(
                   0, gfx::D3DDEVTYPE_HAL, nullptr,
                   gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING | gfx::D3DCREATE_MULTITHREADED, &pp,
                   &dev) == gfx::D3D_OK;
    }
    // A texture made on this thread, drawn over the whole target by another thread (whose
    // context must share the texture), then the target's middle pixel read back here.
    uint32_t DrawnOnASecondThread(uint32_t colour) {
        gfx::IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(
            dev->CreateTexture(1, 1, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED, &t, nullptr),
            gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::D3D_OK);
        *static_cast<uint32_t*>(lr.pBits) = colour;
        t->UnlockRect(0);
        std::thread worker([&] {
            const float e = float(kSize) - 0.5f;
            const TLVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                                   {e, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                                   {-0.5f, e, 0, 1, 0xFFFFFFFF, 0, 1},
                                   {e, e, 0, 1, 0xFFFFFFFF, 1, 1}};
            dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            dev->SetRenderState(gfx::D3DRS_LIGHTING, 0);
            dev->SetRenderState(gfx::D3DRS_ZENABLE, 0);
            dev->SetTexture(0, t);
            dev->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
            dev->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_TEX1);
            dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex));
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
        });
        worker.join();
        dev->SetTexture(0, nullptr);
        t->Release();
        uint32_t got = 0;
        gfx::IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        if (bb && bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY) == gfx::D3D_OK) {
            got = static_cast<const uint32_t*>(lr.pBits)[(kSize / 2) * (lr.Pitch / 4) + kSize / 2] &
                  0x00FFFFFF;
            bb->UnlockRect();
        }
        if (bb)
            bb->Release();
        return got;
    }
};

TEST(GlStart, TheFirstDeviceTakesTheDriverQuerysContextForItsSecondThread) {
    if (!ps::ProbeGl().available)
        GTEST_SKIP() << "no display with OpenGL";
    // The query made one hidden window and one context, and kept both.
    EXPECT_EQ(pw::GlSurfacesMade(), 1);
    EXPECT_EQ(pw::GlContextsMade(), 1);
    {
        Started first;
        ASSERT_TRUE(first.Start());
        // The device made its own context and surface and took the kept pair for the rest.
        EXPECT_EQ(pw::GlSurfacesMade(), 2);
        EXPECT_EQ(pw::GlContextsMade(), 2);
        const ps::KeptGlContext left = ps::TakeProbeContext();
        EXPECT_EQ(left.surface, nullptr);
        EXPECT_EQ(left.context, nullptr);
        EXPECT_EQ(first.DrawnOnASecondThread(0xFF20C040), 0x20C040u);
    }
    // Nothing is left to take: a later device makes both contexts itself, and they share too.
    Started second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(pw::GlSurfacesMade(), 4);
    EXPECT_EQ(pw::GlContextsMade(), 4);
    EXPECT_EQ(second.DrawnOnASecondThread(0xFF4080F0), 0x4080F0u);
}

}  // namespace
