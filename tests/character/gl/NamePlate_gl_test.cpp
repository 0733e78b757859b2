// The name plate drawn through the label font and the depth-sorted sprite on the GL backend: a
// fake owner with a guild and a title in the icon slot shows its name at the anchor, the guild
// name one line (16 pixels) higher with its mark left of it, and the title icon left of the
// name in the title's colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../NamePlateFakes.h"
#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "fakes/DataFixture.h"
#include "fakes/GlReadBack.h"
#include "framework/ByulhoDataMgt.h"
#include "framework/FrameClock.h"
#include "platform/font/Font.h"
#include "ui/UiDraw.h"

namespace {

namespace gfx = platform::gfx;

constexpr gfx::UINT kSize = 256;
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kTitleB = 0x20C040;  // the title's colour at half its period
constexpr uint32_t kMarkColour = 0xFF3050E0u;
constexpr float kAnchorX = 128, kAnchorY = 160;

// Labels through a label font of the test's own, textures from the shell's one-colour
// pictures; sprites through the real depth-sorted sprite.
class GlPainter : public NamePlatePainter {
public:
    GlPainter(CTextureFont& font, fakes::SolidImageShell& shell) : font_(font), shell_(shell) {}
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        font_.DrawLabel(x, y, depth, colour, text, flags);
    }
    rozu::cTexture* Texture(const char* path) override {
        return shell_.LoadInterfaceTexture(path, true);
    }
    void Begin() override {}
    void End() override {}

private:
    CTextureFont& font_;
    fakes::SolidImageShell& shell_;
};

// Whether any pixel of the rectangle is near the colour.
bool AnyNear(const fakes::BackBuffer& b, int x1, int y1, int x2, int y2, uint32_t rgb) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (fakes::NearRgb(b.At(x, y), rgb & 0xFFFFFF, 24))
                return true;
    return false;
}

TEST(NamePlateGl, NameAtTheAnchorGuildLineAboveAndTitleIconLeftInItsColour) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::DataFixture data;
    ByulhoDataMgt::DestroyForTests();
    data.Write("datas/Scriptor/Byulho.cfg",
               BuildTitleTable({MakeTitleRecord(kTitleCodeType0, 1, 4, 255, 255, 1, 0, 2.0f)}));
    ByulhoDataMgt::SetInstallRootSource([] { return std::string("."); });
    ResetFrameClock();

    gfx::IDirect3D9* d3d = gfx::CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    {
        fakes::SolidImageShell shell;
        gfx::IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), gfx::D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        shell.images["..\\datas\\interface\\BYULHO\\BYULHO_ICON_TYPE1_2.D2S"] = {16, 16,
                                                                                 0xFFFFFFFFu};
        shell.images["guild mark"] = {16, 16, kMarkColour};
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        {
            CTextureFont labels("Arial", 12, 1);
            labels.InitDeviceObjects(dev);
            GlPainter painter(labels, shell);
            platetest::FakeWorld world;
            SetPlateWorld(&world);
            SetPlatePainter(&painter);

            platetest::FakeOwner owner;
            owner.anchor[0] = kAnchorX, owner.anchor[1] = kAnchorY, owner.anchor[2] = 0.5f;
            owner.f.guildId = 9, owner.f.guildName = "Lotus";
            owner.f.guildMark = shell.LoadInterfaceTexture("guild mark", true);
            owner.titles[1].Set(0, 1, 0xE02020, kTitleB);
            owner.titles[1].Update(1.0f);  // half the period: colour B, frame 2
            PinoShowName plate(&owner);
            plate.Prepare();

            dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kClear, 1.0f, 0);
            dev->BeginScene();
            plate.Draw();
            dev->EndScene();
            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);

            const int ax = int(kAnchorX), ay = int(kAnchorY);
            // The name: white glyphs on the line from the anchor down, centred on x.
            EXPECT_TRUE(AnyNear(shot, ax - 12, ay, ax + 12, ay + 12, 0xFFFFFF)) << "name";
            EXPECT_FALSE(AnyNear(shot, ax - 12, ay, ax + 12, ay + 12, 0xFFFF00)) << "name line";
            // The guild name in yellow 16 pixels higher, and no white there.
            EXPECT_TRUE(AnyNear(shot, ax - 15, ay - 16, ax + 15, ay - 4, 0xFFFF00)) << "guild";
            EXPECT_FALSE(AnyNear(shot, ax - 15, ay - 16, ax + 15, ay - 4, 0xFFFFFF))
                << "guild line";
            // The guild mark left of the guild name: x - (6 * 5 / 2 + 18), y - 16 - 2.
            EXPECT_TRUE(
                fakes::NearRgb(shot.At(ax - 33 + 8, ay - 18 + 8), kMarkColour & 0xFFFFFF, 24))
                << std::hex << shot.At(ax - 33 + 8, ay - 18 + 8);
            // The title icon left of the name: x - (6 * 4 / 2 + 18), y - 2, in colour B.
            EXPECT_TRUE(fakes::NearRgb(shot.At(ax - 30 + 8, ay - 2 + 8), kTitleB, 24))
                << std::hex << shot.At(ax - 30 + 8, ay - 2 + 8);
            EXPECT_TRUE(fakes::NearRgb(shot.At(ax - 30 - 4, ay + 6), kClear & 0xFFFFFF, 8))
                << "left of the icon";

            SetPlateWorld(nullptr);
            SetPlatePainter(nullptr);
            labels.DeleteDeviceObjects();
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        EXPECT_EQ(dev->Release(), 0u);
    }
    d3d->Release();
    ByulhoDataMgt::SetInstallRootSource(nullptr);
    ByulhoDataMgt::DestroyForTests();
}

}  // namespace
