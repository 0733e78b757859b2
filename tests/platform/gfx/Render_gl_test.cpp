// Scenes drawn by the GL backend and read back from the back buffer.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/d3dx/Sprite.h"
#include "GlTestDevice.h"

namespace platform::gfx {
namespace {

// Draws small scenes whose colours can be worked out by hand through the Direct3D 9 device, then
// compares pixels of the result. The first fixture makes a new device for each test, so states set
// by one test do not reach the next, while within a test they stay set from draw to draw. The
// usual path is clear, begin scene, set texture and stage states, draw a quad, end scene, read
// back. Tests release what they made before teardown, which expects the last references to go. The
// fixture at the end presents into a window of its own and reads that window instead.
constexpr UINT kSize = 64;

// The field order is the one Direct3D lays down for kTLFvf: position with rhw, then diffuse
// colour, then texture coordinates. That is 16 + 4 + 8 = 28 bytes, and sizeof(TLVertex) is passed
// as the stride, so a field added or moved here needs the same change in the format.
struct TLVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// XYZRHW marks the positions as already in pixels, so no transform is applied to them; TEX1 stands
// for one pair of texture coordinates.
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Both pointers stay null until SetUp fills them, and teardown relies on that when setup stops
// early.
struct GlDevice : ::testing::Test {
    void SetUp() override {
        d3d = CreateGlDirect3D();
        // A skip returns from SetUp and the test body does not run, but GoogleTest still calls
        // TearDown, which therefore checks both pointers.
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        D3DPRESENT_PARAMETERS pp = SmallBackBuffer(kSize, true);
        // The multithreaded flag is needed by the tests below that draw through this device from a
        // second thread.
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                    &pp, &dev),
                  D3D_OK);
        // Direct3D starts with lighting on, counter-clockwise culling and, given an automatic
        // depth buffer, depth testing on. Lighting would change the colours of untransformed
        // vertices that carry no normals, culling would make results depend on winding, and most
        // tests clear the colour without the depth. A test that needs one of these turns it on
        // itself.
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
    }
    void TearDown() override {
        if (dev) {
            // Release returns the references that remain, so a count above zero here means that
            // something made in the test still holds the device. The device goes before the
            // Direct3D object it was created from.
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    // The back buffer as A8R8G8B8 values, row 0 at the top.
    std::vector<uint32_t> Pixels() { return BackBufferPixels(dev, kSize); }

    // A screen-space quad covering pixels [l, r) x [t, b), with Direct3D's half-pixel rule.
    void Quad(float l, float t, float r, float b, D3DCOLOR c, float u0 = 0, float v0 = 0,
              float u1 = 1, float v1 = 1) {
        // Direct3D 9 puts pixel centres at whole coordinates, so the edges are moved back by half
        // a pixel: for l = 10 and r = 30 the quad runs from 9.5 to 29.5 and covers the centres 10
        // to 29. Without the shift the edges would pass through pixel centres and texels would be
        // sampled half a pixel off. The corners go top left, top right, bottom left, bottom right,
        // as a strip of two triangles needs.
        const TLVertex q[4] = {{l - 0.5f, t - 0.5f, 0, 1, c, u0, v0},
                               {r - 0.5f, t - 0.5f, 0, 1, c, u1, v0},
                               {l - 0.5f, b - 0.5f, 0, 1, c, u0, v1},
                               {r - 0.5f, b - 0.5f, 0, 1, c, u1, v1}};
        dev->SetFVF(kTLFvf);
        // A failed ASSERT returns from this helper alone; the calling test carries on to its own
        // checks.
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TLVertex)), D3D_OK);
    }

    // Makes a texture with one level and fills it from tightly packed rows. The caller owns the
    // returned reference and has to release it.
    IDirect3DTexture9* Texture(UINT w, UINT h, D3DFORMAT f, const std::vector<uint8_t>& bytes) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The size of a source row follows from the data, so bytes must hold exactly the whole
        // image. Compressed formats are stored in rows of 4x4 blocks: the 8 bytes of a 4x4 DXT1
        // texture are a single row, while a 2x2 A8R8G8B8 texture has 16 / 2 = 8 bytes in each of
        // two rows.
        UINT rowBytes = UINT(bytes.size()) / (IsCompressedFormat(f) ? FormatRows(f, h) : h);
        for (UINT y = 0; y < FormatRows(f, h); ++y) {
            // Rows are copied one at a time because the locked pitch may be larger than the packed
            // row.
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &bytes[y * rowBytes],
                        rowBytes);
        }
        t->UnlockRect(0);
        return t;
    }

    // Copies the values in the machine's byte order. On a little-endian machine 0xAARRGGBB becomes
    // the bytes B, G, R, A, which is how A8R8G8B8 lies in memory.
    static std::vector<uint8_t> Argb(const std::vector<uint32_t>& px) {
        std::vector<uint8_t> b(px.size() * 4);
        std::memcpy(b.data(), px.data(), b.size());
        return b;
    }

    // Without filtering a stretched texel keeps a hard edge and its exact colour, so a test can
    // compare pixels near a texel's border. The setting is for stage 0 and lasts for the rest of
    // the test.
    void PointSampling() {
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

// Compares blue, green and red separately and leaves out the top byte, as the shift stops before
// 24. With a tolerance of 3, 0x7F0081 is near 0x800080, since no channel differs by more than 1.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8) {
        int d = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
        if (std::abs(d) > tolerance)
            return false;
    }
    return true;
}

TEST_F(GlDevice, PreTransformedRectangleLandsOnExactPixels) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, nullptr);
    // The second colour argument is left at its default, the current colour, which in stage 0 is
    // the vertex's diffuse colour. The quad therefore takes its own colour with no texture bound.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    Quad(10, 20, 30, 28, 0xFFFF0000);
    dev->EndScene();
    auto px = Pixels();
    for (UINT y = 0; y < kSize; ++y) {
        for (UINT x = 0; x < kSize; ++x) {
            // The whole target is checked, not samples of it, so a quad one pixel too wide or
            // shifted by one fails at its border.
            bool inside = x >= 10 && x < 30 && y >= 20 && y < 28;
            ASSERT_EQ(px[y * kSize + x], inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Source and destination rectangles are allowed because the swap effect is D3DSWAPEFFECT_COPY.
    // Just the result code is checked here; where the pixels land is tested with the window
    // fixture further down.
    RECT part{0, 0, 32, 32};
    EXPECT_EQ(dev->Present(&part, &part, nullptr, nullptr), D3D_OK);
}

TEST_F(GlDevice, ViewportClipsScreenSpaceVerticesWithoutMovingThem) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The viewport covers pixels 16 to 47 both ways.
    D3DVIEWPORT9 vp{16, 16, 32, 32, 0, 1};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);  // only the viewport
    dev->BeginScene();
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // The quad spans x 10 to 23 and y 20 to 23, so clipping leaves x 16 to 23. Were the viewport's
    // origin added to the vertices, it would start at (26, 36) instead and pixel (16, 21) would
    // stay blue.
    Quad(10, 20, 24, 24, 0xFFFF0000);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[2 * kSize + 2], 0u) << "outside the viewport nothing was cleared";
    EXPECT_EQ(px[17 * kSize + 17], 0x0000FFu);
    EXPECT_EQ(px[21 * kSize + 12], 0u) << "clipped at the viewport's left edge";
    EXPECT_EQ(px[21 * kSize + 16], 0xFF0000u);
    EXPECT_EQ(px[21 * kSize + 23], 0xFF0000u);
    EXPECT_EQ(px[21 * kSize + 24], 0x0000FFu);
}

TEST_F(GlDevice, TexturedQuadWithAlphaBlending) {
    // 2x2: opaque red at the top left, the rest fully transparent.
    IDirect3DTexture9* t =
        Texture(2, 2, D3DFMT_A8R8G8B8, Argb({0xFFFF0000, 0x00FFFFFF, 0x000000FF, 0x0000FF00}));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, t);
    PointSampling();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Alpha comes from the texture alone, as the first alpha argument is the texture by default.
    // With opaque red the blend gives 1 x red + 0 x green; with alpha 0 it leaves the green of the
    // clear, whatever colour the texel holds.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Each texel is stretched over 4x4 pixels, so pixel (5, 1) reads the top right texel and (1,
    // 6) the bottom left one. Those two are white and blue underneath, which would show if their
    // alpha were ignored.
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[1 * kSize + 1], 0xFF0000u);  // top-left texel
    EXPECT_EQ(px[3 * kSize + 3], 0xFF0000u);
    EXPECT_EQ(px[1 * kSize + 5], 0x00FF00u);  // transparent texels show the clear colour
    EXPECT_EQ(px[6 * kSize + 1], 0x00FF00u);
    EXPECT_EQ(px[20 * kSize + 20], 0x00FF00u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// The driver's storage of a texture is counted once it is drawn from (when the driver is asked
// to keep its texels), at its internal format's size, and goes when the texture goes.
TEST_F(GlDevice, DriverStorageFollowsTheTexturesDrawnFrom) {
    // A first frame makes the device's own back and depth buffers' storage.
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->BeginScene();
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    dev->EndScene();
    // The totals are compared as differences from this point, so storage that exists already does
    // not matter.
    const MemoryTotals before = CurrentMemoryTotals();
    IDirect3DTexture9* t = Texture(16, 8, D3DFMT_A8R8G8B8, Argb(std::vector<uint32_t>(16 * 8, 0xFF00FF00)));
    EXPECT_EQ(CurrentMemoryTotals().driverBytes, before.driverBytes) << "not drawn from yet";
    dev->BeginScene();
    dev->SetTexture(0, t);
    PointSampling();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    dev->EndScene();
    const MemoryTotals drawn = CurrentMemoryTotals();
    // 16 x 8 texels of 4 bytes are 512 bytes, in one object for the single level.
    EXPECT_EQ(drawn.driverBytes - before.driverBytes, 16u * 8 * 4);
    EXPECT_EQ(drawn.driverObjects - before.driverObjects, 1u);
    // Unbinding has to come before the release: a texture still bound when released keeps its
    // texels until it is unbound, and the totals below would not have fallen yet.
    dev->SetTexture(0, nullptr);
    t->Release();
    const MemoryTotals after = CurrentMemoryTotals();
    EXPECT_EQ(after.driverBytes, before.driverBytes);
    EXPECT_EQ(after.driverObjects, before.driverObjects);
}

// A texture released while bound is still drawn from, in this frame and the next, until it
// is unbound (the GL backend keeps its texels until then).
TEST_F(GlDevice, TextureReleasedWhileBoundStillDraws) {
    IDirect3DTexture9* t = Texture(1, 1, D3DFMT_A8R8G8B8, Argb({0xFF0000FF}));
    dev->SetTexture(0, t);
    // The count reaches 0 although the texture is bound, so the binding is not part of the number
    // Release returns. The pointer must not be used after this.
    EXPECT_EQ(t->Release(), 0u);
    PointSampling();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Nothing in the loop binds a texture, so both frames depend on the binding made before the
    // release.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        Quad(0, 0, 8, 8, 0xFFFFFFFF);
        dev->EndScene();
        auto px = Pixels();
        EXPECT_EQ(px[4 * kSize + 4], 0x0000FFu);
        EXPECT_EQ(px[20 * kSize + 20], 0u);
    }
    dev->SetTexture(0, nullptr);
}

TEST_F(GlDevice, TextureStageOperations) {
    IDirect3DTexture9* t = Texture(1, 1, D3DFMT_A8R8G8B8, Argb({0xFF808080}));
    struct Case {
        const char* what;
        DWORD op, arg1, arg2;
        uint32_t expected;
    };
    // Worked by channel from the grey texel 0x808080 and the green vertex colour 0x00FF00:
    // modulate keeps 0x80 x 0xFF / 0xFF = 0x80 in green and 0 elsewhere, and add gives 0x80 +
    // 0xFF, held at 0xFF, in green and 0x80 in the other two.
    const Case cases[] = {
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x008000},
        {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x808080},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x00FF00},
        {"select factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0x336699},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x80FF80},
        // 0x80 x 0x33 x 2 = 0x33 and so on.
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x336699},
    };
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF336699);
    int column = 0;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, t);
    // The stage states change between quads of one scene, so each quad has to be drawn with the
    // states in force when it was issued. Case i fills the eight columns from i x 8.
    for (const auto& c : cases) {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        Quad(float(column * 8), 0, float(column * 8 + 8), 8, 0xFF00FF00);
        ++column;
    }
    dev->EndScene();
    auto px = Pixels();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Samples the middle of the case's column. The tolerance covers rounding: 0x80 is slightly
        // more than half of 255, so modulate 2x turns 0x99 (153) into about 153.6.
        EXPECT_TRUE(Near(px[4 * kSize + i * 8 + 4], cases[i].expected, 2))
            << cases[i].what << ": " << std::hex << px[4 * kSize + i * 8 + 4];
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDevice, AlphaTestDiscardsBelowTheReference) {
    IDirect3DTexture9* t = Texture(2, 1, D3DFMT_A8R8G8B8, Argb({0x64FFFFFF, 0xC8FFFFFF}));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, t);
    PointSampling();
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    // The stage passes on the texture's alpha by default, and a pixel stays when that alpha is
    // greater than 127. The two texels, alpha 0x64 = 100 and 0xC8 = 200, cover pixels 0 to 7 and 8
    // to 15; point sampling keeps a blend of the two from moving the border.
    dev->SetRenderState(D3DRS_ALPHAREF, 127);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    Quad(0, 0, 16, 8, 0xFFFFFFFF);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[4 * kSize + 3], 0u) << "alpha 100 fails the test";
    EXPECT_EQ(px[4 * kSize + 12], 0xFFFFFFu) << "alpha 200 passes";
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDevice, LinearVertexFogHalfWay) {
    struct V {
        float x, y, z;
        D3DCOLOR c;
    };
    // Orthographic, left-handed: x and y in [-1, 1] fill the target, z from 0 to 10.
    D3DMATRIX proj{};
    proj._11 = 1;
    proj._22 = 1;
    proj._33 = 0.1f;
    proj._44 = 1;
    // Depth 5 becomes 5 x 0.1 = 0.5 after projection, inside the visible range of 0 to 1. As _44
    // is 1 and _34 is 0, w stays 1 and nothing shrinks with distance.
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    const V quad[4] = {{-1, 1, 5, 0xFFFF0000},
                       {1, 1, 5, 0xFFFF0000},
                       {-1, -1, 5, 0xFFFF0000},
                       {1, -1, 5, 0xFFFF0000}};
    // SetRenderState takes a DWORD, and the fog distances are passed as the bits of a float. A
    // plain conversion would turn 10.0f into the integer 10, which read as a float is almost zero.
    auto f = [](float v) {
        DWORD d;
        std::memcpy(&d, &v, 4);
        return d;
    };
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGSTART, f(0.0f));
    // The fog factor is (10 - 5) / (10 - 0) = 0.5, so half red and half blue give about 0x800080.
    // It is worked out from the depth before projection, which is 5; the projected 0.5 would give
    // 0.95 and leave the quad nearly red.
    dev->SetRenderState(D3DRS_FOGEND, f(10.0f));
    // Positions without rhw go through the transforms, unlike those of the other quads. World and
    // view are left at their default, the identity.
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_TRUE(Near(px[32 * kSize + 32], 0x800080, 3)) << std::hex << px[32 * kSize + 32];
    EXPECT_TRUE(Near(px[0], 0x800080, 3)) << "the quad fills the target";
}

TEST_F(GlDevice, RenderTargetUsedAsTexture) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* back = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    // Both this call and GetSurfaceLevel hand out a reference, which the end of the test gives
    // back. The back buffer's surface is kept so that it can be made the target again.
    dev->GetRenderTarget(0, &back);
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    // Setting a render target also resets the viewport to that target's full size, so this clear
    // covers all 16x16 pixels.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev->BeginScene();
    Quad(0, 0, 8, 8, 0xFFFF0000);  // top-left quarter of the target
    dev->EndScene();
    dev->SetRenderTarget(0, back);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, rt);
    PointSampling();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The 16x16 target is stretched to 32x32, so its red quarter should cover pixels 0 to 15.
    // OpenGL counts rows from the bottom, and a target sampled upside down would show red at (4,
    // 20) and blue at (4, 4).
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[4 * kSize + 4], 0xFF0000u) << "no flip: the top left stays at the top left";
    EXPECT_EQ(px[4 * kSize + 20], 0x0000FFu);
    EXPECT_EQ(px[20 * kSize + 4], 0x0000FFu);
    EXPECT_EQ(px[40 * kSize + 40], 0u);
    // The target's own pixels read back the same way.
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData copies into a system-memory surface, which has to match the render
    // target in size and format.
    dev->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    ASSERT_EQ(dev->GetRenderTargetData(surface, copy), D3D_OK);
    D3DLOCKED_RECT lr{};
    copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    uint32_t topLeft, bottomRight;
    std::memcpy(&topLeft, lr.pBits, 4);
    // The last pixel is 15 rows down and 15 pixels of 4 bytes along; the row step uses the pitch,
    // which may be wider than 16 x 4 bytes.
    std::memcpy(&bottomRight, static_cast<uint8_t*>(lr.pBits) + 15 * lr.Pitch + 15 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(topLeft & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(bottomRight & 0xFFFFFF, 0x0000FFu);
    dev->SetTexture(0, nullptr);
    copy->Release();
    surface->Release();
    back->Release();
    rt->Release();
}

TEST_F(GlDevice, FramesNotDrawnIntoTheWindowStillDrawTheirOffScreenTargets) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* back = nullptr;
    rt->GetSurfaceLevel(0, &surface);
    dev->GetRenderTarget(0, &back);
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    // Green is the colour that must survive: the black clear and the red quad issued while window
    // drawing is off would each replace it at one of the pixels checked later.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);

    SetWindowFrameDrawing(false);
    // The back buffer's clear and draw are dropped, and the present succeeds.
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    // One scene runs over both targets, so dropping a draw has to depend on the target set at that
    // moment and not on the scene as a whole.
    dev->BeginScene();
    Quad(0, 0, 8, 8, 0xFFFF0000);
    // The off-screen target is drawn as ever.
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Quad(0, 0, 8, 8, 0xFFFF0000);
    dev->EndScene();
    dev->SetRenderTarget(0, back);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The switch is not part of the device, so the test turns it back on itself, before it draws
    // the next frame.
    SetWindowFrameDrawing(true);

    // The copy swap effect leaves the back buffer's contents in place after Present, so the green
    // from before is still there to read.
    auto px = Pixels();
    EXPECT_EQ(px[4 * kSize + 4], 0x00FF00u) << "the undrawn frame's quad";
    EXPECT_EQ(px[40 * kSize + 40], 0x00FF00u) << "the undrawn frame's clear";
    // A drawn frame samples what the undrawn one left in the target.
    dev->BeginScene();
    dev->SetTexture(0, rt);
    PointSampling();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    dev->EndScene();
    px = Pixels();
    EXPECT_EQ(px[4 * kSize + 4], 0xFF0000u);
    EXPECT_EQ(px[4 * kSize + 20], 0x0000FFu);
    dev->SetTexture(0, nullptr);
    surface->Release();
    back->Release();
    rt->Release();
}

TEST_F(GlDevice, SixteenBitAndCompressedFormats) {
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> bytes;
        uint32_t expected;
    };
    // DXT1 block: colour 0 pure red (0xF800), colour 1 blue, every index 0.
    std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    // The 16-bit values are written low byte first. {0xF0, 0xFF} is 0xFFF0, so alpha, red and
    // green are full and blue is 0, which is yellow; {0x1F, 0x80} is 0x801F, the alpha bit and a
    // full five-bit blue.
    const Case cases[] = {
        {D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFF0000},    // red
        {D3DFMT_R5G6B5, {0xE0, 0x07}, 0x00FF00},    // green
        {D3DFMT_A1R5G5B5, {0x1F, 0x80}, 0x0000FF},  // opaque blue
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0xFF0000},
        {D3DFMT_A4R4G4B4, {0xF0, 0xFF}, 0xFFFF00},  // opaque yellow
        {D3DFMT_DXT1, dxt1, 0xFF0000},
    };
    int i = 0;
    std::vector<IDirect3DTexture9*> textures;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    PointSampling();
    for (const auto& c : cases) {
        // One DXT1 block covers 4x4 pixels, so that is the smallest full texture its 8 bytes can
        // fill; the other formats need a single pixel.
        UINT side = IsCompressedFormat(c.format) ? 4 : 1;
        IDirect3DTexture9* t = Texture(side, side, c.format, c.bytes);
        ASSERT_NE(t, nullptr);
        textures.push_back(t);
        dev->SetTexture(0, t);
        Quad(float(i * 8), 0, float(i * 8 + 8), 8, 0xFFFFFFFF);
        ++i;
    }
    dev->EndScene();
    auto px = Pixels();
    for (size_t k = 0; k < std::size(cases); ++k) {
        // The tolerance of 8 is about one step of a five-bit channel, as 255 / 31 is a little over
        // 8.
        EXPECT_TRUE(Near(px[4 * kSize + k * 8 + 4], cases[k].expected, 8))
            << FormatName(cases[k].format) << " " << std::hex << px[4 * kSize + k * 8 + 4];
    }
    dev->SetTexture(0, nullptr);
    for (auto* t : textures)
        t->Release();
}

TEST_F(GlDevice, ClockwiseStaysClockwise) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    // Clockwise on screen (y grows downwards).
    const V cw[3] = {
        {0, 0, 0, 1, 0xFFFFFFFF}, {32, 0, 0, 1, 0xFFFFFFFF}, {0, 32, 0, 1, 0xFFFFFFFF}};
    struct Case {
        DWORD cull;
        uint32_t expected;
    };
    // The cull mode names the winding that is removed, so this clockwise triangle stays with CCW
    // and goes with CW. OpenGL's y axis points the other way, and a mirrored image without a
    // matching change of front face would swap the first two results.
    const Case cases[] = {{D3DCULL_CCW, 0xFFFFFF}, {D3DCULL_CW, 0}, {D3DCULL_NONE, 0xFFFFFF}};
    for (const auto& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->SetTexture(0, nullptr);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(V));
        dev->EndScene();
        // Pixel (4, 4) lies well inside the triangle, away from its edges. The clear at the start
        // of each round makes a culled triangle read as 0 and not as the white of the round
        // before.
        EXPECT_EQ(Pixels()[4 * kSize + 4], c.expected) << "cull mode " << c.cull;
    }
}

TEST_F(GlDevice, DepthTestAndIndexedBuffers) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kTLFvf,
                                      D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(12 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    TLVertex* v = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    // A near red quad over the left half, a far green quad over everything, drawn second.
    const TLVertex quads[8] = {
        {-0.5f, -0.5f, 0.2f, 1, 0xFFFF0000, 0, 0}, {31.5f, -0.5f, 0.2f, 1, 0xFFFF0000, 0, 0},
        {-0.5f, 63.5f, 0.2f, 1, 0xFFFF0000, 0, 0}, {31.5f, 63.5f, 0.2f, 1, 0xFFFF0000, 0, 0},
        {-0.5f, -0.5f, 0.8f, 1, 0xFF00FF00, 0, 0}, {63.5f, -0.5f, 0.8f, 1, 0xFF00FF00, 0, 0},
        {-0.5f, 63.5f, 0.8f, 1, 0xFF00FF00, 0, 0}, {63.5f, 63.5f, 0.8f, 1, 0xFF00FF00, 0, 0}};
    std::memcpy(v, quads, sizeof quads);
    vb->Unlock();
    uint16_t* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    // Two triangles that share the edge from corner 1 to corner 2. Both quads use these six
    // indices, as the base vertex picks the quad.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, indices, sizeof indices);
    ib->Unlock();
    // The depth has to be cleared as well, since this test turns depth testing on. At 1.0, the far
    // end, the first quad's 0.2 passes everywhere it is drawn.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, nullptr);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetFVF(kTLFvf);
    dev->SetStreamSource(0, vb, 0, sizeof(TLVertex));
    dev->SetIndices(ib);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // A base vertex of 4 is added to each index, so 0 to 3 reach vertices 4 to 7, the green quad.
    // On the left half its depth 0.8 fails against the stored 0.2; at x = 50 it meets the cleared
    // 1.0 and is drawn.
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[10 * kSize + 10], 0xFF0000u) << "the nearer quad wins";
    EXPECT_EQ(px[10 * kSize + 50], 0x00FF00u);
    // The buffers are taken off the device before their references are given up.
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(GlDevice, QuadsDrawnBeforeATextureChangeKeepTheOldContents) {
    IDirect3DTexture9* t = Texture(1, 1, D3DFMT_A8R8G8B8, Argb({0xFFFF0000}));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    Quad(8, 0, 16, 8, 0xFFFFFFFF);
    D3DLOCKED_RECT lr{};
    // The two quads above were issued with the red texel. A device that collects draws before
    // sending them has to send those two before the new texel takes effect, or they would turn
    // green too.
    t->LockRect(0, &lr, nullptr, 0);
    const uint32_t green = 0xFF00FF00;
    std::memcpy(lr.pBits, &green, 4);
    t->UnlockRect(0);
    Quad(16, 0, 24, 8, 0xFFFFFFFF);
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[4 * kSize + 4], 0xFF0000u);
    EXPECT_EQ(px[4 * kSize + 12], 0xFF0000u);
    EXPECT_EQ(px[4 * kSize + 20], 0x00FF00u);
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDevice, SpriteDrawsTexelsOnWholePixels) {
    // 2x2 texture drawn at (5, 7): each texel covers exactly one pixel, even with linear
    // filtering, because the sprite keeps Direct3D's half-pixel rule.
    IDirect3DTexture9* t =
        Texture(2, 2, D3DFMT_A8R8G8B8, Argb({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(dev, &sprite), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    sprite->Begin(D3DXSPRITE_ALPHABLEND);
    const D3DVECTOR at{5, 7, 0};
    // With no source rectangle the whole texture is drawn, and with no centre its top left corner
    // lands on the position. White leaves the texels' colours unchanged.
    sprite->Draw(t, nullptr, nullptr, &at, 0xFFFFFFFF);
    sprite->End();
    dev->EndScene();
    auto px = Pixels();
    EXPECT_EQ(px[7 * kSize + 5], 0xFF0000u);
    EXPECT_EQ(px[7 * kSize + 6], 0x00FF00u);
    EXPECT_EQ(px[8 * kSize + 5], 0x0000FFu);
    EXPECT_EQ(px[8 * kSize + 6], 0xFFFFFFu);
    // The pixels just right of and just above the sprite must stay black, which rules out a
    // smeared edge or a quad one pixel too large.
    EXPECT_EQ(px[7 * kSize + 7], 0u);
    EXPECT_EQ(px[6 * kSize + 5], 0u);
    sprite->Release();
    t->Release();
}

TEST_F(GlDevice, SecondThreadDrawsThroughItsOwnContext) {
    IDirect3DTexture9* t = Texture(1, 1, D3DFMT_A8R8G8B8, Argb({0xFF00FFFF}));
    // The worker clears, draws and presents while the test's own thread creates and fills textures
    // on the same device. The texture it draws from was made on the other thread, so its texels
    // have to be reachable from the worker.
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            dev->SetTexture(0, t);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            Quad(0, 0, 16, 16, 0xFFFFFFFF);
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
        }
    });
    std::vector<IDirect3DTexture9*> made;
    for (int i = 0; i < 20; ++i)
        made.push_back(Texture(4, 4, D3DFMT_A8R8G8B8, std::vector<uint8_t>(64, 0x40)));
    // The join comes before the read-back, so that the pixels belong to the worker's last finished
    // frame.
    worker.join();
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0x00FFFFu);
    dev->SetTexture(0, nullptr);
    for (auto* m : made)
        m->Release();
    t->Release();
}

// SDL's allocations still held, counted through its memory functions.
std::atomic<long> g_sdlHeld{0};
// These hold SDL's own memory functions, to which the counting ones below pass their calls. They
// have to be filled before the counting functions are installed.
SDL_malloc_func g_sdlMalloc;
SDL_calloc_func g_sdlCalloc;
SDL_realloc_func g_sdlRealloc;
SDL_free_func g_sdlFree;
void* SDLCALL CountedMalloc(size_t n) {
    ++g_sdlHeld;
    return g_sdlMalloc(n);
}
void* SDLCALL CountedCalloc(size_t n, size_t size) {
    ++g_sdlHeld;
    return g_sdlCalloc(n, size);
}
void* SDLCALL CountedRealloc(void* p, size_t n) {
    // Resizing a block leaves the number held as it was; a null pointer makes realloc allocate a
    // new one, which counts.
    if (!p)
        ++g_sdlHeld;
    return g_sdlRealloc(p, n);
}
void SDLCALL CountedFree(void* p) {
    // Freeing null releases nothing, so it must not lower the count.
    if (p)
        --g_sdlHeld;
    g_sdlFree(p);
}

// SDL keeps what a thread made current in a block of that thread's and frees it by itself only
// for threads it started: a thread of ours that drew through the device leaves none of SDL's
// memory behind when it ends (each loading thread of a session left one block).
TEST_F(GlDevice, ASecondThreadLeavesNothingOfSdlsBehind) {
    SDL_GetMemoryFunctions(&g_sdlMalloc, &g_sdlCalloc, &g_sdlRealloc, &g_sdlFree);
    // The counting functions hand the work to SDL's own, so a block allocated before this change
    // can be freed after it, and the other way round. The count is therefore meaningful as a
    // difference between two moments and not as a total.
    SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, CountedFree);
    const long before = g_sdlHeld;
    std::thread([&] {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        Quad(0, 0, 16, 16, 0xFFFFFFFF);
        dev->EndScene();
    }).join();
    // Read after the join, when the thread has ended and what it frees on its way out has been
    // counted.
    const long after = g_sdlHeld;
    SDL_SetMemoryFunctions(g_sdlMalloc, g_sdlCalloc, g_sdlRealloc, g_sdlFree);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0xFFFFFFu);  // the thread did draw
}

// Present on a window of the test's own, read back from the window's buffer (which keeps the
// copy after the swap on a software driver): the back buffer arrives upright, each pixel as it
// was drawn, and a presented rectangle lands where it was in the back buffer.
struct GlWindowPresent : ::testing::Test {
    // Width and height differ, so mixing them up would not go unnoticed.
    static constexpr int kW = 48, kH = 40;
    void SetUp() override {
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        window = SDL_CreateWindow("", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        // Present goes to this window because the device is given it here. The back buffer is not
        // asked to be lockable, as the tests read the window.
        pp.hDeviceWindow = window;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  D3D_OK);
    }
    void TearDown() override {
        if (dev) {
            // The device is released while the window it presents to still exists; the window goes
            // next and the Direct3D object last.
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (window)
            SDL_DestroyWindow(window);
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    // Clearing a rectangle colours whole pixels without vertices or texture coordinates, so the
    // picture does not depend on how quads are rasterised. The right and bottom edges are not
    // included.
    void Fill(const RECT& r, D3DCOLOR c) {
        ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK);
    }
    // The window's pixels as X8R8G8B8, row 0 at the top.
    std::vector<uint32_t> WindowPixels() {
        // Reading needs the device's context to be current on this thread. The window it was on is
        // remembered, so that it can be put back after the read.
        SDL_Window* was = SDL_GL_GetCurrentWindow();
        SDL_GLContext gl = SDL_GL_GetCurrentContext();
        std::vector<uint32_t> up(kW * kH), out(kW * kH);
        // On failure the caller still gets a vector of the full size, filled with zeros, so its
        // indexing stays in range while the test is marked as failed.
        if (!gl || SDL_GL_MakeCurrent(window, gl) != 0) {
            ADD_FAILURE() << "the device's context does not take the window";
            return out;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        // A row is 48 x 4 = 192 bytes, a multiple of 4, so the rows arrive without padding and fit
        // the vector exactly.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, up.data());
        SDL_GL_MakeCurrent(was, gl);
        for (int y = 0; y < kH; ++y) {
            // OpenGL returns the bottom row first, so row 0 of the result is taken from row 39 of
            // what was read. The mask drops the top byte, which X8R8G8B8 does not define.
            for (int x = 0; x < kW; ++x)
                out[size_t(y) * kW + x] = up[size_t(kH - 1 - y) * kW + x] & 0xFFFFFFu;
        }
        return out;
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    SDL_Window* window = nullptr;
};

TEST_F(GlWindowPresent, CopiesTheBackBufferUprightPixelForPixel) {
    // Distinct colours in each corner, a one-pixel line and a one-pixel column: a flip, an
    // offset or a smeared edge each changes some pixel.
    auto expected = [](int x, int y, bool second) -> uint32_t {
        if (second && x >= 10 && x < 30 && y >= 5 && y < 17)
            return 0x00FF00u;
        // The tests follow the fills below, with the full rows ahead of the column: the corner
        // (47, 0) is red and (47, 39) yellow, while (47, 20) is blue.
        if (y == 0)
            return 0xFF0000u;
        if (y == kH - 1)
            return 0xFFFF00u;
        if (x == kW - 1)
            return 0x0000FFu;
        return (x + y) % 2 ? 0x102030u : 0x405060u;
    };
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
    for (int y = 0; y < kH; ++y) {
        // Starts at x = 1 on even rows and x = 0 on odd ones, so that x + y is odd, as in
        // expected. On this one-pixel checkerboard a shift by one swaps the two colours, and
        // filtering would mix them.
        for (int x = (y + 1) % 2; x < kW; x += 2)
            Fill({x, y, x + 1, y + 1}, 0xFF102030);
    }
    Fill({0, 0, kW, 1}, 0xFFFF0000);
    Fill({0, kH - 1, kW, kH}, 0xFFFFFF00);
    Fill({kW - 1, 1, kW, kH - 1}, 0xFF0000FF);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    auto px = WindowPixels();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(px[size_t(y) * kW + x], expected(x, y, false)) << x << "," << y;
    }
    // A rectangle of a changed back buffer: only it reaches the window, in its own place.
    Fill({0, 0, kW, kH}, 0xFF000000);
    // Right and bottom are exclusive, so this is x 10 to 29 and y 5 to 16, the same range that
    // expected tests for the second picture.
    const RECT part{10, 5, 30, 17};
    Fill(part, 0xFF00FF00);
    // The back buffer is black outside the green rectangle, while the window should still show the
    // first picture there. Copying more than the rectangle would bring black into the window.
    ASSERT_EQ(dev->Present(&part, &part, nullptr, nullptr), D3D_OK);
    px = WindowPixels();
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(px[size_t(y) * kW + x], expected(x, y, true)) << x << "," << y;
    }
}

}  // namespace
}  // namespace platform::gfx
