/*
 * Tests a timed notice window, a coloured or textured quad and a static picture. Time is under the
 * test's control twice over: a manual clock drives the counted seconds, and the shell's frame time
 * drives the fading. The window and the picture are checked through their fields and the recorded
 * draw calls, while the quad's draw test reads the log and the states of the graphics device,
 * since its blending cannot be seen in a recorded rectangle.
 */
#include "ui/ImageControls.h"

#include <string>

#include "UiTestEnv.h"
#include "platform/base/Clock.h"
#include "platform/gfx/TestControl.h"
#include "ui/UiDraw.h"

namespace {

using namespace UiMessageKind;

constexpr const char* kNoticePath = "..\\datas\\interface\\DATA\\notice.bmp";

struct ImageTest : UiTest {
    ImageTest() {
        platform::base::SetClockSource(&clock);
        shell.AddImage(kNoticePath, 200, 100);
        shell.AddImage("pic.bmp", 32, 16);
    }
    // The clock is a member of this fixture, so the global source must let go of it before it is
    // destroyed.
    ~ImageTest() override { platform::base::SetClockSource(nullptr); }
    // Runs one update with both times set apart: ms moves the counter of seconds, seconds moves
    // the fade. Passing 0.0f lets the counter run while the alpha stands still.
    void Step(uint32_t ms, float seconds, ImageWindow& w) {
        clock.Advance(ms);
        shell.frameSeconds = seconds;
        w.OnMessage(kUpdate, 0, 0);
    }
    platform::base::ManualClock clock{50000};
};

TEST_F(ImageTest, ServerNamedPictureComesFromTheInterfaceFolder) {
    ImageWindow w(owner.get());
    // Folders, parent steps and a drive prefix are all dropped; only the last part of the name is
    // joined to the interface folder.
    for (const char* name : {"notice.bmp", "sub\\dir\\notice.bmp", "../../notice.bmp",
                             "C:notice.bmp"}) {
        w.ShowImage(name);
        EXPECT_EQ(std::string(w.Path()), kNoticePath) << name;
        EXPECT_NE(w.picture, nullptr) << name;
        EXPECT_EQ(w.picX, 400 - 100);
        EXPECT_EQ(w.picY, 10) << "above a third of the screen: at the top";
    }
    // A picture taller than two thirds of the screen keeps its centred place.
    shell.AddImage("..\\datas\\interface\\DATA\\tall.bmp", 100, 500);
    w.ShowImage("tall.bmp");
    // The centre lies at a third of the height, 200, so a picture 500 high begins at -50. The
    // notice, 100 high, would begin at 150 and goes to 10 instead.
    EXPECT_EQ(w.picY, 200 - 250);
    // Without a name the picture is dropped, but the window still counts as showing.
    w.ShowImage(nullptr);
    EXPECT_EQ(w.picture, nullptr);
    EXPECT_EQ(w.state, ImageWindowState::kShowing);
}

TEST_F(ImageTest, AShownPictureIsCentredAgainOnANewScreenSize) {
    ImageWindow w(owner.get());
    w.ShowImage("notice.bmp");
    EXPECT_EQ(w.picX, 800 / 2 - 100);
    shell.screenW = 1024;
    // This message makes the window read the screen size again.
    w.OnMessage(1097, 0, 0);
    EXPECT_EQ(w.picX, 1024 / 2 - 100);
    EXPECT_EQ(w.picY, 10);
    w.Clear();
    shell.screenW = 1280;
    w.OnMessage(1097, 0, 0);
    EXPECT_EQ(w.picX, 1024 / 2 - 100) << "only while showing";
}

TEST_F(ImageTest, PictureFadesByTheFrameClock) {
    ImageWindow w(owner.get());
    w.ShowImage("notice.bmp");
    EXPECT_EQ(w.alpha, kImageNoticeStartAlpha);
    // Half a second is worth 255 * 0.5, cut to 127, so the alpha goes from 30 to 157. The next
    // step would reach 284 and is held at 255.
    Step(16, 0.5f, w);
    EXPECT_EQ(w.alpha, 30 + 127);
    Step(16, 0.5f, w);
    EXPECT_EQ(w.alpha, 255);
    w.OnMessage(kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls.back().color, 0xFFFFFFFFu);
    EXPECT_EQ(draws.calls.back().x1, 300);
    // Five counted seconds, then fading out.
    for (int i = 0; i < 5; ++i)
        Step(1001, 0.0f, w);
    // Each step of 1001 ms passes one full second and takes one off the five. The fade begins only
    // with the next update.
    EXPECT_EQ(w.secondsLeft, 0);
    EXPECT_EQ(w.alpha, 255);
    Step(16, 0.5f, w);
    EXPECT_EQ(w.alpha, 255 - 127);
    // 255 falls to 128 and then to 1; the third step would go below zero, which ends the notice
    // and releases its picture.
    Step(16, 0.5f, w);
    EXPECT_EQ(w.alpha, 1);
    Step(16, 0.5f, w);
    EXPECT_EQ(w.state, ImageWindowState::kIdle);
    EXPECT_EQ(w.picture, nullptr);
    // Showing again starts over at alpha 30.
    w.ShowImage("notice.bmp");
    // Moves the alpha away from 30, so that the restart below can be told from no change.
    Step(16, 0.1f, w);
    w.ShowImage("notice.bmp");
    EXPECT_EQ(w.alpha, 30);
    EXPECT_EQ(w.secondsLeft, 5);
}

TEST_F(ImageTest, InterImageAlphaColourAndPictures) {
    InterWindow* f = Frame(0, 0);
    InterImage a(0, 0, 50, 50, f, &f->x, &f->y, 0x123456, 255);
    EXPECT_EQ(a.color, 0xFF123456u);
    a.SetAlpha(128);
    const uint32_t byValue = a.color;
    // A value above a byte is taken as a packed colour with the alpha on top, so 0x80000000 and
    // 128 mean the same.
    a.SetAlpha(0x80000000u);
    EXPECT_EQ(a.color, byValue);
    EXPECT_EQ(a.color, 0x80123456u);
    // A new colour replaces the lower three bytes and keeps the alpha of 0x80.
    a.SetColor(0xABCDEF);
    EXPECT_EQ(a.color, 0x80ABCDEFu);
    a.SetImage("pic.bmp", true);
    EXPECT_NE(a.Texture(), nullptr);
    EXPECT_EQ(a.width, 50) << "fixed size";
    a.SetImage("", true);
    EXPECT_EQ(a.Texture(), nullptr) << "draws the plain colour";
    // Width and height 0 mean that the control takes its size from the picture. The caller owns
    // the result.
    std::unique_ptr<InterImage> sized(InterImage::InterImageAt(0, 0, f, nullptr, nullptr, 0, 0));
    sized->SetImage("pic.bmp", true);
    EXPECT_EQ(sized->width, 32);
    EXPECT_EQ(sized->height, 16);
}

// The quad's device state: blending and the alpha stage only with blend, the texture or the
// factor alone as colour, its filter and clamped addressing, and the world's state back after.
TEST_F(ImageTest, InterImageQuadTakesTheDeviceStateOfItsBlendAndTexture) {
    namespace gfx = platform::gfx;
    InterWindow* f = Frame(0, 0);
    InterImage quad(5, 6, 50, 40, f, &f->x, &f->y, 0x123456, 0x80);
    gfx::IDirect3DDevice9* d = shell.device.device;
    auto count = [this](const std::string& line) { return shell.device.CountLog(line); };
    struct Case {
        bool blend, texture;
    };
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.blend ? "blend" : "no blend") +
                     (c.texture ? ", texture" : ", colour"));
        quad.SetBlend(c.blend);
        quad.SetImage(c.texture ? "pic.bmp" : nullptr, true);
        // Tied to the blend flag so that the four cases cover point filtering (1) as well as
        // linear filtering (2).
        quad.SetFilter(c.blend ? 1 : 2);
        // Puts a texture on the second stage, so that finding none there afterwards proves the
        // quad removed it. The log is cleared after this, leaving only the calls of the draw.
        d->SetTexture(1, DrawableTexture(shell.LoadInterfaceTexture("pic.bmp", true)));
        gfx::ClearDeviceLog(d);
        d->BeginScene();
        quad.OnMessage(kDraw, UiDrawPass::kMain, 0);
        d->EndScene();
        for (const char* off :
             {"SetRenderState ZENABLE 0", "SetRenderState FOGENABLE 0", "SetRenderState LIGHTING 0",
              "SetRenderState CULLMODE 1", "SetTextureStageState 1 COLOROP 1",
              "SetTextureStageState 1 ALPHAOP 1"})
            EXPECT_EQ(count(off), 1) << off;
        EXPECT_EQ(count("SetRenderState ALPHATESTENABLE 1"), c.blend ? 1 : 0);
        EXPECT_EQ(count("SetRenderState ALPHABLENDENABLE 1"), c.blend ? 1 : 0);
        EXPECT_EQ(count("SetRenderState TEXTUREFACTOR 0x80123456"), 1);
        // Colour: texture x factor (modulate), or the factor alone (select argument 1).
        EXPECT_EQ(count("SetTextureStageState 0 COLOROP 2"), c.texture ? 0 : 1);
        EXPECT_EQ(count("SetTextureStageState 0 ALPHAOP 1"), c.blend ? 0 : 1);
        // One of these calls occurs in every case; the second comes only where the alpha of
        // texture and factor are multiplied.
        EXPECT_EQ(count("SetTextureStageState 0 ALPHAOP 4"), c.blend && c.texture ? 2 : 1);
        EXPECT_EQ(count("DrawPrimitiveUP"), 1);
        gfx::DWORD v = 0;
        d->GetSamplerState(0, gfx::D3DSAMP_MAGFILTER, &v);
        EXPECT_EQ(v, c.blend ? 1u : 2u);
        d->GetSamplerState(0, gfx::D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, c.blend ? 1u : 2u);
        d->GetSamplerState(0, gfx::D3DSAMP_ADDRESSV, &v);
        EXPECT_EQ(v, static_cast<gfx::DWORD>(gfx::D3DTADDRESS_CLAMP));
        gfx::IDirect3DBaseTexture9* bound = nullptr;
        d->GetTexture(1, &bound);
        EXPECT_EQ(bound, nullptr) << "no second texture";
        // What later drawing of the world relies on: depth test, fog and lighting on, blending
        // off.
        for (auto [state, want] : {std::pair{gfx::D3DRS_CULLMODE, gfx::DWORD(gfx::D3DCULL_CCW)},
                                   std::pair{gfx::D3DRS_ZENABLE, gfx::DWORD(1)},
                                   std::pair{gfx::D3DRS_FOGENABLE, gfx::DWORD(1)},
                                   std::pair{gfx::D3DRS_LIGHTING, gfx::DWORD(1)},
                                   std::pair{gfx::D3DRS_ALPHABLENDENABLE, gfx::DWORD(0)}}) {
            d->GetRenderState(state, &v);
            EXPECT_EQ(v, want) << state;
        }
        d->GetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, &v);
        EXPECT_EQ(v, static_cast<gfx::DWORD>(gfx::D3DTA_DIFFUSE)) << "the stage back to diffuse";
    }
}

TEST_F(ImageTest, StaticPictureKeepsAFailedImage) {
    // After a failed first load the control stays without an image, even when a later name exists.
    // The id is still taken over, except that 0 keeps the old one.
    CImageClass missing(0, 0, 10, 10, owner.get(), 1, "missing.bmp");
    missing.SetImage("pic.bmp", 7);
    EXPECT_EQ(missing.image, nullptr);
    EXPECT_EQ(missing.id, 7);
    missing.SetImage("pic.bmp", 0);
    EXPECT_EQ(missing.id, 7);
    CImageClass shown(30, 40, 10, 20, owner.get(), 1, "pic.bmp");
    EXPECT_EQ(shown.width, 20);
    EXPECT_EQ(shown.height, 20);
    shown.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(draws.Count('S'), 0) << "hidden until shown";
    shown.Show(true);
    shown.OnMessage(kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls.back().x1, 30);
    // The picture is drawn one pixel below its y of 40.
    EXPECT_EQ(draws.calls.back().y1, 41);
}

}  // namespace
