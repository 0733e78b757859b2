// The pet status window drawn by the GL backend and read back at 1024 x 768: on the status page
// the HP and MP gauges filled to their percents and the loyalty icon's frame; on the bag page
// the lock icons over the bag rows the pet's grade keeps closed. Each picture is one colour.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "../PetFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/IconClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"

namespace {

using namespace platform::gfx;
using pet_test::PetFixture;

constexpr int kW = 1024, kH = 768;
constexpr uint32_t kPage = 0xFF305070u, kBagPage = 0xFF503070u;
constexpr uint32_t kHp = 0xFFD02020u, kMp = 0xFF2040D0u;
constexpr uint32_t kLoyalty1 = 0xFF20C060u, kLoyaltyOther = 0xFFC0C020u, kLock = 0xFFE0E0E0u;
const std::string kData = "..\\datas\\interface\\DATA\\";

class PetsGl : public PetFixture {};

TEST_F(PetsGl, GaugesLoyaltyAndBagLocksLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    {
        fakes::SolidBitmapShell gl;
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = kW;
        gl.screenH = kH;
        gl.images[kData + "pet_status.bmp"] = {256, 450, kPage};
        gl.images[kData + "pet_inventory.bmp"] = {256, 450, kBagPage};
        gl.images[kData + "status_gage_hp.bmp"] = {127, 9, kHp};
        gl.images[kData + "status_gage_mp.bmp"] = {127, 9, kMp};
        for (int i = 0; i < 8; ++i)
            gl.images[kData + "Royalty" + std::to_string(i) + ".bmp"] = {
                14, 14, i == 1 ? kLoyalty1 : kLoyaltyOther};
        for (int i = 1; i <= 16; ++i)
            gl.images[kData + "pet_icon" + std::to_string(i) + ".bmp"] = {32, 32, kLock};
        // The windows again, now over the GL shell.
        Build();
        OwnCharacterInfo().level = 50;
        SetPet(1, 0, 12);
        PetInfo& p = OwnPetInfo();
        const uint32_t g[6] = {100, 100, 500, 400, 200, 2000};  // HP 25 %, MP 50 %, loyalty 500
        std::copy(g, g + 6, p.gauges);
        W().Refresh(nullptr);
        W().Toggle();
        ASSERT_TRUE(W().Shown());
        InterWindow& frame = *W().frame;
        const int fx = frame.x, fy = frame.y;
        const auto draw = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, kW, kH);
        };
        const auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        fakes::BackBuffer shot = draw();
        ASSERT_TRUE(shot.ok);
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 30), kPage)) << show(fx + 5, fy + 30);
        // HP 25 % of 127 pixels from (91, 164), MP 50 % from (91, 183): read at the left end and
        // past the fill's end (the value text lies on the middle).
        EXPECT_TRUE(near(shot.At(fx + 91 + 3, fy + 164 + 1), kHp)) << show(fx + 94, fy + 165);
        EXPECT_FALSE(near(shot.At(fx + 91 + 120, fy + 164 + 4), kHp)) << show(fx + 211, fy + 168);
        EXPECT_TRUE(near(shot.At(fx + 91 + 3, fy + 183 + 1), kMp)) << show(fx + 94, fy + 184);
        EXPECT_FALSE(near(shot.At(fx + 91 + 120, fy + 183 + 4), kMp)) << show(fx + 211, fy + 187);
        // Loyalty 500: frame 1 at (203, 136), not blinking.
        EXPECT_EQ(W().loyaltyIcon->blink, 0u);
        EXPECT_TRUE(near(shot.At(fx + 203 + 5, fy + 136 + 5), kLoyalty1))
            << show(fx + 208, fy + 141);

        // The bag page of a grade-0 pet: slots 4..15 under their locks, 0..3 open.
        W().OnButton(1);
        ASSERT_EQ(W().Page(), 1);
        shot = draw();
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(near(shot.At(fx + 163 + 5, fy + 311 + 5), kLock)) << show(fx + 168, fy + 316);
        EXPECT_TRUE(near(shot.At(fx + 163 + 5, fy + 377 + 5), kLock)) << show(fx + 168, fy + 382);
        EXPECT_FALSE(near(shot.At(fx + 31 + 5, fy + 311 + 5), kLock)) << show(fx + 36, fy + 316);

        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
    SetMainTextFont(nullptr);
    font.reset();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
