// Vietnamese text from CP1258 bytes, drawn by the font layer into a texture and through the
// GL device onto the back buffer, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace platform::gfx {
namespace {

namespace pf = platform::font;

// "Tiếng Việt": ê (0xEA) with the combining acute (0xEC), and ê with the combining dot below
// (0xF2).
const char kVietnamese[] = "Ti\xEA\xECng Vi\xEA\xF2t";
constexpr UINT kWidth = 160, kHeight = 48;
constexpr int kLeft = 8, kTop = 10;

// The field order is the memory layout that the SetFVF flags below describe: position with rhw,
// colour, one pair of texture coordinates. Change the struct and the flags together, or the device
// reads the wrong bytes.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

size_t Ink(const image::Image& im) {
    size_t n = 0;
    for (uint32_t y = 0; y < im.height; ++y) {
        for (uint32_t x = 0; x < im.width; ++x)
            n += (im.Pixel32(x, y) >> 24) != 0;
    }
    return n;
}

// The text is rendered to an image, copied into a texture, drawn one texel to one pixel at (8, 10)
// and compared with the image pixel by pixel. A machine without a face or a display skips the test
// instead of failing it.
TEST(VietnameseTextGl, GlyphsReachTheBackBufferWhereTheFontDrewThem) {
    std::unique_ptr<pf::Font> face = pf::CreateFreeTypeFont(pf::FontDesc{-16});
    if (!face)
        GTEST_SKIP() << "no FreeType face on this system";
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kWidth, kHeight, &dev), D3D_OK);

    const uint32_t format = pf::DT_SINGLELINE | pf::DT_NOPREFIX;
    image::Image text =
        pf::RenderText(*face, kVietnamese, format, image::Format::A8R8G8B8, 0xFFFFFFFF);
    image::Image plain =
        pf::RenderText(*face, "Tieng Viet", format, image::Format::A8R8G8B8, 0xFFFFFFFF);
    ASSERT_GT(text.width, 20u);
    ASSERT_LE(text.width + kLeft, kWidth);
    ASSERT_LE(text.height + kTop, kHeight);
    // The marks are drawn: more ink than the same letters without them.
    EXPECT_GT(Ink(text), Ink(plain) + 4);

    // Sides are rounded up to powers of two, so a text 70 wide would get a texture 128 wide. The
    // quad takes the texture's size, not the text's, which is why the loop below must zero the
    // padding: leftovers there would count as stray ink.
    UINT tw = image::NextPowerOfTwo(text.width), th = image::NextPowerOfTwo(text.height);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(tw, th, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < th; ++y) {
        // Rows are found by Pitch, in bytes, because a locked row may be longer than tw * 4.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (UINT x = 0; x < tw; ++x)
            row[x] = (x < text.width && y < text.height) ? text.Pixel32(x, y) : 0;
    }
    tex->UnlockRect(0);

    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTexture(0, tex);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // Direct3D 9 puts pixel centres at whole coordinates and texel centres at halves. With the
    // left edge at 7.5, pixel 8 samples u = 0.5 / tw, the centre of texel 0; without the shift,
    // samples would fall on the borders between texels.
    const float l = kLeft - 0.5f, t = kTop - 0.5f, r = l + float(tw), b = t + float(th);
    const Vertex quad[4] = {{l, t, 0, 1, 0xFFFFFFFF, 0, 0},
                            {r, t, 0, 1, 0xFFFFFFFF, 1, 0},
                            {l, b, 0, 1, 0xFFFFFFFF, 0, 1},
                            {r, b, 0, 1, 0xFFFFFFFF, 1, 1}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    dev->EndScene();

    const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, int(kWidth), int(kHeight));
    ASSERT_TRUE(shot.ok);
    // White text blended over black: every channel of a pixel is the font's coverage there.
    size_t lit = 0, mismatched = 0, strayOutside = 0;
    for (UINT y = 0; y < kHeight; ++y) {
        for (UINT x = 0; x < kWidth; ++x) {
            const uint32_t p = shot.At(int(x), int(y));
            int green = int((p >> 8) & 0xFF);
            int tx = int(x) - kLeft, ty = int(y) - kTop;
            bool inside = tx >= 0 && ty >= 0 && tx < int(text.width) && ty < int(text.height);
            if (!inside) {
                strayOutside += green != 0;
                continue;
            }
            int want = int(text.Pixel32(uint32_t(tx), uint32_t(ty)) >> 24);
            lit += green != 0;
            // The margin of 3 in 255 leaves room for rounding in the blend.
            mismatched += std::abs(green - want) > 3;
        }
    }
    // Equal counts catch what that margin lets pass: a coverage of 2 read back as 0 is no
    // mismatch, but it makes lit one too small.
    EXPECT_EQ(lit, Ink(text));
    EXPECT_EQ(mismatched, 0u);
    EXPECT_EQ(strayOutside, 0u);

    // Both final counts must be 0, so the texture is unbound and released first; a texture still
    // held could keep a reference alive.
    dev->SetTexture(0, nullptr);
    tex->Release();
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
}  // namespace platform::gfx
