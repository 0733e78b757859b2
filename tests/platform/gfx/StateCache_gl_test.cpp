// A GL start that replays the last start's state file draws what a start without one draws,
// and a start with a faulty file is an ordinary start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/GlStateCache.h"
#include "platform/gfx/TestControl.h"
#include "GlTestDevice.h"

namespace platform::gfx {
namespace {

namespace fs = std::filesystem;

constexpr UINT kSize = 48;

struct TLVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
struct Vertex3D {
    float x, y, z;
    D3DCOLOR color;
};

// Runs whole device starts against one state file in a temporary folder, so that the tests can
// compare the frames they draw. Start goes through a full run with the cache: it names the file,
// creates the system object and the device, draws Scene, reports how many states were replayed and
// closes down, device before system object. Calling it twice thus stands for a first run and a
// second one.
class StateFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
        char dir[] = "/tmp/gl-state-file-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        folder_ = dir;
        path_ = (folder_ / "states.bin").string();
    }
    void TearDown() override {
        SetGlStateCacheFile("");
        // The overload with an error code reports a failed removal there instead of throwing, so
        // it does not break the teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // One start: a system object (which reads the file), a device, the scene drawn, presented
    // and read back, everything released (which writes the file).
    bool Start(std::vector<uint32_t>* pixels, size_t* replayed) {
        // The path has to be in place before the system object is made, since that is when the
        // file is read.
        SetGlStateCacheFile(path_);
        IDirect3D9* d3d = CreateGlDirect3D();
        if (!d3d)
            return false;
        D3DPRESENT_PARAMETERS pp = SmallBackBuffer(kSize, true);
        IDirect3DDevice9* dev = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  D3D_OK);
        if (!dev) {
            d3d->Release();
            return false;
        }
        // Textures come and go while the replay may still run: none of it waits for the replay.
        for (int i = 0; i < 8; ++i) {
            IDirect3DTexture9* t = nullptr;
            EXPECT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t,
                                         nullptr),
                      D3D_OK);
            if (t)
                t->Release();
        }
        IDirect3DTexture9* argb = Texture(dev, D3DFMT_A8R8G8B8, 16, 16);
        IDirect3DTexture9* a1 = Texture(dev, D3DFMT_A1R5G5B5, 8, 4);
        Scene(dev, argb, a1);
        *replayed = GlStatesReplayed();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        *pixels = BackBufferPixels(dev, kSize);
        argb->Release();
        a1->Release();
        EXPECT_EQ(dev->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
        return true;
    }

    static IDirect3DTexture9* Texture(IDirect3DDevice9* dev, D3DFORMAT format, UINT w, UINT h) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        const UINT bytes = FormatBits(format) / 8;
        for (UINT y = 0; y < h; ++y) {
            auto* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
            // x counts bytes, so a 16-bit texture 8 texels wide gets 16 a row. Values wrap at 256:
            // byte 4 of row 0 is 4 x 37 + 128 = 276, stored as 20. The pattern depends on position
            // alone, so every start uploads the same texture.
            for (UINT x = 0; x < w * bytes; ++x)
                row[x] = uint8_t(x * 37 + y * 11 + 0x80);
        }
        t->UnlockRect(0);
        return t;
    }

    // States of several kinds: a plain quad, a blended textured one, a modulated 16-bit
    // texture, a depth-tested 3D triangle with fog.
    static void Scene(IDirect3DDevice9* dev, IDirect3DTexture9* argb, IDirect3DTexture9* a1) {
        // Each of the four draws uses its own combination of texture, blending, depth and fog, and
        // these are the four states the test expects to be replayed. Adding a draw with a new
        // combination would change that count.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->SetTexture(0, nullptr);
        Quad(dev, 2, 2, 20, 20, 0xFF10E020);
        dev->SetTexture(0, argb);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        Quad(dev, 10, 10, 40, 30, 0xC0FFFFFF);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        dev->SetTexture(0, a1);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Quad(dev, 24, 30, 46, 46, 0xFFFF8040);
        dev->SetTexture(0, nullptr);
        D3DMATRIX identity{};
        for (int i = 0; i < 4; ++i)
            identity.m[i][i] = 1;
        dev->SetTransform(D3DTS_WORLD, &identity);
        dev->SetTransform(D3DTS_VIEW, &identity);
        dev->SetTransform(D3DTS_PROJECTION, &identity);
        dev->SetRenderState(D3DRS_ZENABLE, 1);
        dev->SetRenderState(D3DRS_FOGENABLE, 1);
        dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF808080);
        dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
        const float start = 0.2f, end = 0.9f;
        DWORD bits;
        // Render states take a DWORD, so a float is handed over as its bit pattern. The triangle's
        // depth of 0.5 gives a fog factor of (0.9 - 0.5) / (0.9 - 0.2) = 0.57, which leaves a
        // visible mix of its colours and grey.
        std::memcpy(&bits, &start, 4);
        dev->SetRenderState(D3DRS_FOGSTART, bits);
        std::memcpy(&bits, &end, 4);
        dev->SetRenderState(D3DRS_FOGEND, bits);
        const Vertex3D tri[3] = {{-0.9f, -0.9f, 0.5f, 0xFFFF0000},
                                 {0.0f, 0.9f, 0.5f, 0xFF00FF00},
                                 {0.9f, -0.9f, 0.5f, 0xFF0000FF}};
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex3D)), D3D_OK);
        dev->EndScene();
    }

    static void Quad(IDirect3DDevice9* dev, float l, float t, float r, float b, D3DCOLOR c) {
        // Half a pixel is taken off because Direct3D 9 has pixel centres at whole coordinates: the
        // first quad, 2 to 20, fills pixels 2 to 19.
        const TLVertex q[4] = {{l - 0.5f, t - 0.5f, 0, 1, c, 0, 0},
                               {r - 0.5f, t - 0.5f, 0, 1, c, 1, 0},
                               {l - 0.5f, b - 0.5f, 0, 1, c, 0, 1},
                               {r - 0.5f, b - 0.5f, 0, 1, c, 1, 1}};
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(StateFile, ReplayedStartDrawsWhatAFirstStartDraws) {
    std::vector<uint32_t> first, replayed, again;
    size_t count = 0;
    if (!Start(&first, &count))
        GTEST_SKIP() << "no display with OpenGL 2.1";
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(fs::exists(path_)) << "the first start keeps its states";
    // Compared after the second start, to tell an untouched file from one written again with the
    // same content.
    const auto written = fs::last_write_time(path_);

    ASSERT_TRUE(Start(&replayed, &count));
    EXPECT_EQ(count, 4u) << "the four states of the scene are replayed";
    EXPECT_EQ(replayed, first);
    EXPECT_EQ(fs::last_write_time(path_), written) << "the same states are not written again";

    // The device's first call finds the replay running: the textures and targets are made in
    // the second context meanwhile, and the frame is the same.
    HoldGlReplays(true);
    // The result is kept and the hold lifted before anything is asserted, because a failing ASSERT
    // returns at once and would leave replays held for the tests that follow.
    const bool held = Start(&replayed, &count);
    HoldGlReplays(false);
    ASSERT_TRUE(held);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(replayed, first);

    // A file the reader turns away is an ordinary start, and is replaced.
    {
        // The inner block closes the file before the next start reads it.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << "GLSTATES and then nothing a state file holds";
    }
    ASSERT_TRUE(Start(&again, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(again, first);
    // Only a further start can show the replacement: the one before found the bad file, replayed
    // nothing and wrote a good one as it closed.
    ASSERT_TRUE(Start(&again, &count));
    EXPECT_EQ(count, 4u) << "the faulty file was replaced by a good one";
    EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace platform::gfx
