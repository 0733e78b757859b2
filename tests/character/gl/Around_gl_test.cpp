// On the GL backend: a balloon texture built from a two-line text shows its frame pieces'
// colours (times the tint) at its corners, black text inside and the tinted centre; the debuff
// strip draws its icons at their places from the right edge; a speech text over a character is
// drawn in its kind's colour.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "../NamePlateFakes.h"
#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "character/CBalloonMng.h"
#include "character/CPinoDeburp.h"
#include "character/PinoShowName.h"
#include "character/PinokioAround.h"
#include "core/EngineContext.h"
#include "framework/GameGlobals.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"

namespace {

namespace gfx = platform::gfx;

// The shell's screen gets this same size, so interface positions and back buffer pixels share one
// coordinate system.
constexpr gfx::UINT kSize = 256;
constexpr uint32_t kClear = 0xFF000000u;

// One-colour pictures made on the device, by path (each load adds a reference, as the pool's).
struct BitmapShell : fakes::SolidImageShell {
    // The extra reference belongs to the caller, whose release then leaves the shell's own copy in
    // textures alive until TearDown clears it. A failed load stays null and gets no reference.
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool share) override {
        rozu::cTexture* t = SolidImageShell::LoadInterfaceTexture(path, share);
        if (t)
            t->AddRef();
        return t;
    }
};

// x2 and y2 are exclusive, so an empty rectangle finds nothing. The mask drops the alpha byte, so
// colours with or without alpha can be passed.
bool AnyNear(const fakes::BackBuffer& b, int x1, int y1, int x2, int y2, uint32_t rgb, int tol) {
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (fakes::NearRgb(b.At(x, y), rgb & 0xFFFFFF, tol))
                return true;
    return false;
}

// Multiplies two colours channel by channel with 255 as one, rounding down: 0xFFFF00 times
// 0xF5DC71 gives 0xF5DC00. The loop stops before bit 24, so alpha is ignored and comes out 0.
uint32_t Times(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8)
        out |= (((a >> s) & 0xFF) * ((b >> s) & 0xFF) / 255) << s;
    return out;
}

// The fixture owns one device and the font on it for each test. dev stays null when the test is
// skipped, which is how TearDown knows there is nothing to undo. glyphs must outlive font, which
// was created from its raw pointer.
struct GlWorld : ::testing::Test {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<BitmapShell> shell;
    std::unique_ptr<platform::font::Font> glyphs;
    std::unique_ptr<TRfont> font;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        // The shell first: the fake shell brings its own engine device, which the GL one
        // replaces.
        shell = std::make_unique<BitmapShell>();
        d3d = gfx::CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), gfx::D3D_OK);
        rozu::Engine().device = dev;
        shell->screenW = shell->screenH = kSize;
        glyphs = platform::font::CreateHeadlessFont({});
        font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
    }
    void TearDown() override {
        if (!dev) {
            shell.reset();
            return;
        }
        // The global font pointer is cleared before the font it points to is destroyed.
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        shell->textures.clear();
        rozu::Engine().device = nullptr;
        shell.reset();
        // The count must reach 0 here, so a test that keeps a device object fails. Everything made
        // on the device therefore has to go before this line.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
    }
    fakes::BackBuffer Shot() { return fakes::ReadBackBuffer(dev, kSize, kSize); }
};

TEST_F(GlWorld, ABalloonShowsItsPiecesTextAndTint) {
    // Each piece of the normal style its own colour; the centre white so the tint shows.
    const uint32_t colours[11] = {0,          0xFFFF0000, 0xFF808080, 0xFF00FF00, 0xFF808080,
                                  0xFFFFFFFF, 0xFF808080, 0xFF0000FF, 0xFF808080, 0xFFFFFF00,
                                  0xFF808080};
    for (int piece = 1; piece <= 10; ++piece) {
        char path[128];
        std::snprintf(path, sizeof path, "..\\datas\\interface\\data\\BalloonPartNoraml_%02d.bmp",
                      piece);
        // Pieces 1, 3, 7 and 9 are 12 by 12 corners, 4 and 6 are 12 by 15 sides, 5 is the 20 by 15
        // centre, and the others are 20 by 12. The positions checked below follow from these
        // sizes.
        const bool corner = piece == 1 || piece == 3 || piece == 7 || piece == 9;
        const bool side = piece == 4 || piece == 6;
        shell->images[path] = {corner || side ? 12u : 20u, piece == 5 || side ? 15u : 12u,
                               colours[piece]};
    }
    BalloonTexture out;
    {
        // The manager is gone before the texture is drawn, so the texture has to live without it.
        // The test releases it after the shot.
        CBalloonMng balloons;
        WordBalloonT b = WrapBalloonText("HELLO|WORLD");
        b.tint = BalloonTint(1);
        ASSERT_TRUE(balloons.MakeTexture(b, out));
    }
    ASSERT_NE(out.texture, nullptr);
    // The widths of both lines are added up, not the wider one taken. The sum is rounded up to
    // whole 20 pixel columns, at most 8: a sum of 61 gives 4 columns.
    int textWidth = 0, w = 0;
    MeasureUiText("HELLO", 5, &w, nullptr);
    textWidth += w;
    MeasureUiText("WORLD", 5, &w, nullptr);
    textWidth += w;
    const int columns = std::min(8, (textWidth + 19) / 20), rows = 2;
    // These are not the size of the drawn frame. With 4 columns the frame is 104 wide and 54 high,
    // while width is half of that, 52, and height is 70.
    EXPECT_EQ(out.width, (columns * 20 + 2 * 12) / 2);
    EXPECT_EQ(out.height, 20 * rows + 30);

    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kClear, 1.0f, 0);
    dev->BeginScene();
    // Drawn at the origin, unscaled and in white, so each pixel of the shot can be compared with
    // the same pixel of the texture.
    UiDraw().Sprite(out.texture, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0xFFFFFFFFu);
    dev->EndScene();
    const fakes::BackBuffer shot = Shot();
    ASSERT_TRUE(shot.ok);
    out.texture->Release();

    const uint32_t tint = 0xF5DC71;
    // Where the far corner pieces begin: with 4 columns and 2 rows, 92 and 42. Adding 6 lands in
    // the middle of a 12 pixel corner, and adding 20 lands 8 pixels past the frame.
    const int right = 12 + 20 * columns, bottom = 12 + 15 * rows;
    struct Corner {
        int x, y;
        uint32_t colour;
    };
    for (const Corner c : {Corner{2, 2, 0xFF0000}, {right + 6, 2, 0x00FF00},
                           {2, bottom + 6, 0x0000FF}, {right + 6, bottom + 6, 0xFFFF00}})
        EXPECT_TRUE(fakes::NearRgb(shot.At(c.x, c.y), Times(c.colour, tint), 12))
            << c.x << "," << c.y << " " << std::hex << shot.At(c.x, c.y);
    // Past the frame nothing was drawn.
    EXPECT_TRUE(fakes::NearRgb(shot.At(right + 20, bottom + 20), kClear, 4));
    // Black letters on the tinted centre of the first row, and the tint where no letter is.
    EXPECT_TRUE(AnyNear(shot, 12, 12, right, 12 + 15, 0x000000, 40)) << "text";
    EXPECT_TRUE(fakes::NearRgb(shot.At(13, 13), tint, 12)) << std::hex << shot.At(13, 13);
}

TEST_F(GlWorld, TheStripDrawsTwoIconsFromTheRight) {
    const uint32_t yellow = 0xFFE0C020, violet = 0xFF8030C0;
    shell->images["..\\datas\\interface\\DATA\\deburp_yellow.bmp"] = {32, 32, yellow};
    shell->images["..\\datas\\interface\\DATA\\deburp_decrease_mp70.bmp"] = {32, 32, violet};
    // The links are global, so they and the own object id are put back after the drawing. The
    // records below carry the same id, 5, as the own character.
    TheStripLinks().screenWidth = [] { return int(kSize); };
    SetOwnObjectId(5);
    {
        CPinoDeburp strip(nullptr);
        for (int16_t kind : {2, 7}) {
            DebuffRecord r;
            r.objectId = 5;
            r.kind = kind;
            r.value = 1;
            strip.UpdateStrip(r);
        }
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kClear, 1.0f, 0);
        dev->BeginScene();
        UiDraw().WindowStates(true);
        // Walks every kind the strip can hold and draws just the icons the two records made
        // visible.
        for (int k = 0; k < kStripKinds; ++k)
            if (strip.Icon(k)->visible)
                strip.Icon(k)->Draw();
        UiDraw().WindowStates(false);
        dev->EndScene();
    }
    TheStripLinks() = StripLinks{};
    SetOwnObjectId(0);
    const fakes::BackBuffer shot = Shot();
    ASSERT_TRUE(shot.ok);
    // The left edges come to 46 and 8, so the places are 38 pixels apart. Adding 16 samples the
    // middle of a 32 pixel icon.
    const int first = int(kSize) - 210, second = int(kSize) - 248;
    EXPECT_TRUE(fakes::NearRgb(shot.At(first + 16, 30 + 16), yellow, 16))
        << std::hex << shot.At(first + 16, 30 + 16);
    EXPECT_TRUE(fakes::NearRgb(shot.At(second + 16, 30 + 16), violet, 16))
        << std::hex << shot.At(second + 16, 30 + 16);
    // Row 70 is 8 pixels below the icons, which end at 62, so it must still show the clear colour.
    EXPECT_TRUE(fakes::NearRgb(shot.At(first + 16, 30 + 40), kClear, 4));
}

// The plate's world with the client's own speech colours.
struct SpeechWorld : platetest::FakeWorld {
    // The qualified call goes straight to the base class, past any colour FakeWorld would give.
    uint32_t ChatKindColour(int32_t kind) override { return NamePlateWorld::ChatKindColour(kind); }
};

// Passes the plate's labels to a real texture font, which must outlive the painter. Begin and End
// are empty because the test opens and closes the scene itself.
struct LabelPainter : NamePlatePainter {
    explicit LabelPainter(CTextureFont& f) : font(f) {}
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        font.DrawLabel(x, y, depth, colour, text, flags);
    }
    void Begin() override {}
    void End() override {}
    CTextureFont& font;
};

TEST_F(GlWorld, SpeechOverACharacterInItsKindsColour) {
    CTextureFont labels("Arial", 12, 1);
    labels.InitDeviceObjects(dev);
    LabelPainter painter(labels);
    SpeechWorld world;
    SetPlateWorld(&world);
    SetPlatePainter(&painter);
    struct Case {
        int32_t kind;
        uint32_t colour, absent;
    };
    // Each case's absent colour is the other case's expected one, so a plate that ignored the kind
    // would fail. Owner and plate are new for each kind, so nothing carries over.
    for (const Case c : {Case{1, 0x00C832, 0xFFFF00}, {4, 0xFFFF00, 0x00C832}}) {
        platetest::FakeOwner owner;
        owner.anchor[0] = 128, owner.anchor[1] = 200, owner.anchor[2] = 0.5f;
        owner.f.balloon = true;
        owner.f.balloonChatKind = c.kind;
        owner.f.balloonText = "HELLO THERE";
        PinoShowName plate(&owner);
        plate.Prepare();
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kClear, 1.0f, 0);
        dev->BeginScene();
        plate.Draw();
        dev->EndScene();
        const fakes::BackBuffer shot = Shot();
        ASSERT_TRUE(shot.ok);
        // The area surrounds the anchor at 128, 200 and reaches mostly upwards, where the speech
        // is drawn.
        EXPECT_TRUE(AnyNear(shot, 60, 100, 196, 216, c.colour, 24)) << c.kind;
        EXPECT_FALSE(AnyNear(shot, 60, 100, 196, 216, c.absent, 24)) << c.kind;
    }
    // World and painter are locals, so the global pointers to them are cleared before they go out
    // of scope.
    SetPlateWorld(nullptr);
    SetPlatePainter(nullptr);
    labels.DeleteDeviceObjects();
}

}  // namespace
