// The status page and the learn panel drawn by the GL backend and read back at 1024 x 768: the
// HP and MP gauges filled to their percents, the rank text in its field, and on the learn panel
// an enabled learn button beside a disabled one. Each picture is one colour; the headless font
// draws each glyph as a solid box.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "windows/status/StatusFixture.h"

namespace {

using namespace platform::gfx;
using status_test::StatusFixture;
using fakes::PacketWriter;

constexpr int W = 1024, H = 768;
constexpr uint32_t kPage = 0xFF305070u, kLearnPage = 0xFF503070u;
constexpr uint32_t kHp = 0xFFD02020u, kMp = 0xFF2040D0u, kLearnButton = 0xFF20C060u;
const std::string kData = "..\\datas\\interface\\DATA\\";

class StatusGl : public StatusFixture {};

TEST_F(StatusGl, GaugesRankTextAndLearnButtonsLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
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
        gl.screenW = W;
        gl.screenH = H;
        gl.images[kData + "status_box1.bmp"] = {256, 440, kPage};
        gl.images[kData + "status_box2_asc1.bmp"] = {290, 440, kLearnPage};
        gl.images[kData + "status_box2_asc2.bmp"] = {290, 440, kLearnPage};
        gl.images[kData + "status_gage_hp.bmp"] = {127, 10, kHp};
        gl.images[kData + "status_gage_mp.bmp"] = {127, 10, kMp};
        gl.images[kData + "status_tab_learn.bmp"] = {26, 12, kLearnButton};
        gl.images[kData + "status_btn_learn.bmp"] = {26, 12, kLearnButton};
        // The windows again, now over the GL shell.
        Build();

        CharacterInfo& r = OwnCharacterInfo();
        const uint32_t g[6] = {50, 60, 10, 200, 120, 100};
        std::copy(g, g + 6, r.gauges);
        r.rankPoints = 60000;
        PutEntry(r, 0, 0, 1101, 3);
        PutEntry(r, 0, 1, 1102, 20);
        r.pointsWord = 3;
        PacketWriter record(static_cast<uint16_t>(ownId), 107, 6 + 672);
        record.U8(6 + 628 + 1, 20);  // entry 1 holds 20 points: its button stays disabled
        ToStatus(record);
        Status().Toggle();
        ASSERT_TRUE(Status().Shown());
        InterWindow& frame = *Status().frame;
        const int fx = frame.x, fy = frame.y;

        const auto draw = [&](InterWindow& f) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            f.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        const auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        fakes::BackBuffer shot = draw(frame);
        ASSERT_TRUE(shot.ok);
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 30), kPage)) << show(fx + 5, fy + 30);
        // HP 25 % of 127 pixels from (91, 186), MP 50 % from (91, 203); the text lies on the
        // gauge's middle, so the fill is read at its left end and right of the text.
        EXPECT_TRUE(near(shot.At(fx + 91 + 3, fy + 186 + 1), kHp)) << show(fx + 94, fy + 187);
        EXPECT_TRUE(near(shot.At(fx + 91 + 28, fy + 186 + 8), kHp)) << show(fx + 119, fy + 194);
        EXPECT_FALSE(near(shot.At(fx + 91 + 120, fy + 186 + 5), kHp)) << show(fx + 211, fy + 191);
        EXPECT_TRUE(near(shot.At(fx + 91 + 3, fy + 203 + 1), kMp)) << show(fx + 94, fy + 204);
        EXPECT_TRUE(near(shot.At(fx + 91 + 60, fy + 203 + 8), kMp, 40) ||
                    !near(shot.At(fx + 91 + 60, fy + 203 + 8), kPage))
            << show(fx + 151, fy + 211);
        EXPECT_FALSE(near(shot.At(fx + 91 + 120, fy + 203 + 5), kMp)) << show(fx + 211, fy + 208);
        // "60 / 120" centred on the MP gauge (from x 130) is drawn over the fill, which reaches
        // x 154: its glyphs show on the fill's right part.
        int onFill = 0;
        for (int y = fy + 203 + 2; y < fy + 203 + 9; ++y)
            for (int x = fx + 131; x < fx + 151; ++x)
                onFill += !near(shot.At(x, y), kMp, 40);
        EXPECT_GT(onFill, 20) << "the MP text over its gauge";
        // The rank text "60000(4...)" centred in its 130 x 14 field at (88, 327).
        int text = 0;
        for (int y = fy + 327; y < fy + 341; ++y)
            for (int x = fx + 88; x < fx + 218; ++x)
                text += !near(shot.At(x, y), kPage, 40);
        EXPECT_GT(text, 20) << "the rank text";

        // The learn panel in the page's place: entry 0's button drawn, entry 1's not.
        Status().SwapFrames(kSwapFramesCode);
        ASSERT_TRUE(Status().LearnShown());
        InterWindow& learn = *Status().learnFrame;
        shot = draw(learn);
        ASSERT_TRUE(shot.ok);
        const int lx = learn.x, ly = learn.y;
        EXPECT_FALSE(Status().learnButtons[0][0]->IsDisabled());
        EXPECT_TRUE(Status().learnButtons[0][1]->IsDisabled());
        // Slot i's button at (40 + 49 i + 3, 148 + 37).
        EXPECT_TRUE(near(shot.At(lx + 43 + 2, ly + 185 + 2), kLearnButton))
            << show(lx + 45, ly + 187);
        EXPECT_TRUE(near(shot.At(lx + 92 + 2, ly + 185 + 2), kLearnPage))
            << show(lx + 94, ly + 187);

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
