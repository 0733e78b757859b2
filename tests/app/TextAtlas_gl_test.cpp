// Text drawn from the shared atlas pages on the GL device shows exactly the font's own bitmap:
// every texel the font sets is white on the screen and every other pixel of the string's box
// stays black, also for a string whose region lies well inside a page among other strings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/TRfont.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/image/Image.h"

namespace gfx = platform::gfx;
namespace pf = platform::font;
namespace img = platform::gfx::image;

namespace {

TEST(TextAtlasGl, AnAtlasDrawnStringMatchesTheFontsBitmap) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    constexpr int kW = 320, kH = 120;
    gfx::IDirect3D9* d3d = gfx::CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    gfx::IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &device), gfx::D3D_OK);
    std::unique_ptr<pf::Font> face = CreateMainGdiFont();
    ASSERT_NE(face, nullptr);
    {
        TRfont font;
        ASSERT_TRUE(font.Create(face.get(), device));
        // Other strings first, so the tested one sits inside the page beside neighbours.
        for (int i = 0; i < 40; ++i) {
            const std::string filler = "filler " + std::to_string(i) + " WWW";
            gfx::RECT r{0, 0, 300, 20};
            font.CacheText(filler.c_str(), 0, int(filler.size()), &r);
        }
        const std::string text = "Atlas text Wg";
        const gfx::RECT box{20, 40, 300, 60};
        device->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        gfx::RECT r = box;
        font.DrawText(text.c_str(), int(text.size()), &r, 0, 0xFFFFFFFF);
        device->EndScene();
        const fakes::BackBuffer b = fakes::ReadBackBuffer(device, kW, kH);
        ASSERT_TRUE(b.ok);

        img::Image bitmap = img::Image::Create(img::Format::A8, 300, 20);
        pf::Rect br{0, 0, 300, 20};
        pf::DrawText(*face, text, &br, 0, &bitmap, 0xFFFFFFFF);
        const std::vector<uint8_t>& cover = bitmap.Surface(0, 0);
        int set = 0, wrong = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 280; ++x) {
                const bool on = cover[size_t(y) * 300 + size_t(x)] != 0;
                const uint32_t p = b.At(box.left + x, box.top + y);
                const bool lit = (p & 0xFF) > 0x80;
                set += on;
                wrong += on != lit;
            }
        }
        EXPECT_GT(set, 30) << "the font drew nothing";
        EXPECT_EQ(wrong, 0);
        const TextCacheEntry* e = nullptr;
        for (int i = 0; i < kTextCacheSize && !e; ++i)
            if (const TextCacheEntry* c = font.Entry(i); c && std::string(c->text) == text)
                e = c;
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->atlas, nullptr);
        EXPECT_TRUE(e->region.x > 0 || e->region.y > 0) << "the string is not at the page's origin";
    }
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace
