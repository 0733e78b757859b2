// A selected monster's overlays drawn on the GL backend and read back: its name plate's text in
// the colour of its level against the player's, and its life gauge 55 pixels wide at half life
// (the box and gauge pictures are one-colour test pictures).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "character/PinoShowName.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "npc/NPC1.h"
#include "npc/NpcOverlays.h"
#include "platform/font/Font.h"
#include "ui/UiDraw.h"

namespace {

namespace gfx = platform::gfx;

constexpr gfx::UINT kSize = 256;
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kBoxColour = 0xFF2040A0u;
constexpr uint32_t kGaugeColour = 0xFFE02020u;
constexpr float kX = 128, kY = 120;

// Labels through the test's label font, pictures from the shell; quads and sprites through the
// overlays' own drawing.
class GlPainter : public NpcOverlayPainter {
public:
    GlPainter(CTextureFont& font, fakes::SolidImageShell& shell) : font_(font), shell_(shell) {}
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        font_.DrawLabel(x, y, depth, colour, text, flags);
    }
    rozu::cTexture* Texture(const char* path) override {
        return shell_.LoadInterfaceTexture(path, true);
    }

private:
    CTextureFont& font_;
    fakes::SolidImageShell& shell_;
};

struct World final : NamePlateWorld {
    int32_t MapNumber() override { return 101; }
    LocalPlateView LocalPlayer() override {
        LocalPlateView v;
        v.present = true;
        v.level = 30;
        return v;
    }
    const char* Text(uint32_t) override { return "Lv"; }
};

bool AnyNear(const fakes::BackBuffer& b, int x1, int y1, int x2, int y2, uint32_t rgb) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (fakes::NearRgb(b.At(x, y), rgb & 0xFFFFFF, 24))
                return true;
    return false;
}

TEST(NpcOverlaysGl, ThePlateTextTakesItsLevelColourAndHalfLifeIsFiftyFivePixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    gfx::IDirect3D9* d3d = gfx::CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    {
        fakes::SolidImageShell shell;
        gfx::IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), gfx::D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        shell.images[NpcOverlayPicture::kTargetBox] = {112, 6, kBoxColour};
        shell.images[NpcOverlayPicture::kGauge] = {110, 4, kGaugeColour};
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        {
            CTextureFont labels("Arial", 12, 1);
            labels.InitDeviceObjects(dev);
            GlPainter painter(labels, shell);
            World world;
            SetPlateWorld(&world);
            SetOverlayPainter(&painter);

            NPC1 npc(1, kNpcLayer, kNpcClass);
            npc.npcNumber = 15001;
            npc.level = 40;  // ten above the player: red
            std::strcpy(npc.name, "Wolf");
            npc.targeted = 1;
            npc.hp = 150;
            npc.maxHp = 300;

            dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kClear, 1.0f, 0);
            dev->BeginScene();
            npc.DrawNamePlate(kX, kY, 0.5f);
            npc.DrawTargetBox(kX, kY, 0.5f);
            dev->EndScene();
            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);

            const int ax = int(kX), ay = int(kY);
            // 0xE63232 at alpha 200 over the black clear.
            EXPECT_TRUE(AnyNear(shot, ax - 40, ay, ax + 40, ay + 14, 0xB42727)) << "red name";
            EXPECT_FALSE(AnyNear(shot, ax - 40, ay, ax + 40, ay + 14, 0x00C427)) << "not green";
            // The gauge row (y - 10 - 8 to y - 10 - 4): red from x - 55 for 55 pixels.
            const int row = ay - 16;
            int first = -1, last = -1;
            for (int x = 0; x < int(kSize); ++x)
                if (fakes::NearRgb(shot.At(x, row), kGaugeColour & 0xFFFFFF, 24)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            EXPECT_EQ(first, ax - 55);
            EXPECT_EQ(last - first + 1, 55);
            // The box beside the gauge, in its own colour.
            EXPECT_TRUE(fakes::NearRgb(shot.At(ax + 30, row), kBoxColour & 0xFFFFFF, 24))
                << std::hex << shot.At(ax + 30, row);

            SetPlateWorld(nullptr);
            SetOverlayPainter(nullptr);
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
}

}  // namespace
