// The mall window and a loading web view drawn by the GL backend and read back: the scripted
// movie's picture inside the frame at (frame x + 18, frame y + 38), only the frame's picture
// with the platform's player, and a browser window's loading picture while its first page is on
// its way, with the whole frame presented around nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WebFakes.h"
#include "platform/gfx/Device.h"
#include "platform/web/WebTestDoubles.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "ui/web/CWndBrowser.h"

namespace {

using namespace platform::gfx;
namespace pw = platform::window;

// Each layer has its own colour, so one sampled pixel tells which layer drew it.
constexpr uint32_t kFrame = 0xFF8040C0u, kClose = 0xFF202020u, kLoading = 0xFF30A0E0u;
constexpr uint32_t kMovie = 0x0020C040u;  // the scripted control's colour
constexpr UINT W = 1024, H = 768;

// With the frame picture 1016 x 746 on a 1024 x 768 screen, a centred frame lands at (1024 - 1016)
// / 2 = 4 and (768 - 746) / 2 = 11, the position the mall test expects.
struct WebShell : fakes::SolidBitmapShell {
    WebShell() {
        images[kMallFrameImage] = {1016, 746, kFrame};
        images[kMallCloseImage] = {19, 18, kClose};
        images[WebLoadingPicture(0)] = {200, 100, kLoading};
        screenW = W;
        screenH = H;
    }
};

struct WebGl : ::testing::Test {
    // A skip here returns before any device exists and leaves dev null, which is what TearDown
    // checks, as gtest runs TearDown after a skipped SetUp too.
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        setenv("CLIENT_WEB", "desktop", 1);  // the hand-off, where a choice of backend exists
        fakes::ResetFrameworkState();
        ResetWebLoadingState();
        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        SetUiRenderer(nullptr);
        rozu::SetTextureFileLoader(&files);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
        rozu::Engine().device = dev;
    }
    void TearDown() override {
        if (!dev)
            return;
        // What was made on the device is let go first, then the device, then the IDirect3D9 it
        // came from. The loader pointer is cleared as well, because it points at a member of this
        // fixture.
        SetFlashControlFactory(nullptr);
        ReleaseUiDeviceObjects();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        dev->Release();
        d3d->Release();
        ResetWebLoadingState();
        fakes::ResetFrameworkState();
    }
    // The target is cleared to black first, so a pixel that nothing drew on compares equal to 0.
    // The picture is read right after EndScene, without a Present.
    template <class F>
    fakes::BackBuffer Shot(F draw) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        draw();
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, W, H);
    }
    // Only the colour counts: kFrame carries an alpha byte while kMovie and 0 do not, and all
    // three are compared with pixels of the same kind.
    static bool Near(uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 10); }

    WebShell shell;
    rozu::D3DXTextureFileLoader files;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

TEST_F(WebGl, TheMallShowsTheMovieInsideItsFrameOrOnlyTheFrameWithoutAPlayer) {
    fakes::ScriptedFlashControl* control = nullptr;
    // The window owns the control it is given; the test keeps a plain pointer only to see that one
    // was made. The lambda refers to a local variable, so the factory has to be replaced before
    // the test ends.
    SetFlashControlFactory([&] {
        auto c = std::make_unique<fakes::ScriptedFlashControl>();
        c->colour = kMovie;
        control = c.get();
        return c;
    });
    WindowManager manager;
    fakes::RecordingObject web("web window");
    InterWebFlash mall(&web);
    mall.OpenPage(kMallPageOpen, nullptr, 1);
    ASSERT_NE(control, nullptr);
    const int fx = mall.frame->x, fy = mall.frame->y;
    EXPECT_EQ(fx, 4);
    EXPECT_EQ(fy, 11);
    fakes::BackBuffer b = Shot([&] { mall.frame->Draw(); });
    ASSERT_TRUE(b.ok);
    // The movie's corner is (4 + 18, 11 + 38) = (22, 49). The samples just inside it are (23, 50)
    // and (1000, 747).
    const int mx = fx + 18, my = fy + 38;
    EXPECT_TRUE(Near(b.At(mx + 1, my + 1), kMovie)) << std::hex << b.At(mx + 1, my + 1);
    EXPECT_TRUE(Near(b.At(mx + 978, my + 698), kMovie)) << std::hex << b.At(mx + 978, my + 698);
    EXPECT_TRUE(Near(b.At(mx - 3, my + 5), kFrame)) << "the frame left of the movie";
    EXPECT_TRUE(Near(b.At(mx + 5, my - 3), kFrame)) << "the frame above the movie";
    // Row 49 + 705 = 754 is still on the frame, which ends at 11 + 746 = 757, so this sample shows
    // that the movie stops before the frame does.
    EXPECT_TRUE(Near(b.At(mx + 5, my + 705), kFrame)) << "the frame below the movie";

    // The platform's player: the frame opens with its picture alone.
    SetFlashControlFactory(nullptr);
    // Closing and opening again takes the window through its opening with no factory set. The
    // frame is expected at the same place, so mx and my stay in use.
    mall.OpenPage(kMallPageClose, nullptr, 0);
    mall.OpenPage(kMallPageOpen, nullptr, 1);
    b = Shot([&] { mall.frame->Draw(); });
    EXPECT_TRUE(Near(b.At(mx + 1, my + 1), kFrame)) << std::hex << b.At(mx + 1, my + 1);
    EXPECT_TRUE(Near(b.At(mx + 500, my + 350), kFrame));
}

TEST_F(WebGl, ALoadingWebViewDrawsItsPictureAndTheFrameIsPresentedWhole) {
    platform::web::testing::RecordingLauncher launcher;
    platform::web::BrowserHost host(launcher);
    // Browsers() is shared by the whole process and the lambda below refers to the local host, so
    // the old links are put back at the end.
    const BrowserLinks saved = Browsers();
    Browsers().host = [&] { return &host; };
    {
        // The kind is set before Create because the picture is chosen at creation, and kind 0 is
        // the one the shell has a picture for. The block ends the view while the links still lead
        // to this host.
        WebLoadingKind = 0;
        CWndBrowser view;
        const pw::RECT r{300, 200, 700, 500};
        ASSERT_EQ(view.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
        view.Sink()->Invoke(kWebEventBeforeNavigate, true);  // started, not ended
        EXPECT_TRUE(BrowserCoveredRects().empty()) << "nothing is cut out of the present";
        fakes::BackBuffer b = Shot([] { DrawOpenBrowsers(); });
        ASSERT_TRUE(b.ok);
        // The 200 x 100 picture starts at the window's corner (300, 200), so these two samples lie
        // five pixels inside its opposite corners.
        EXPECT_TRUE(Near(b.At(305, 205), kLoading)) << std::hex << b.At(305, 205);
        EXPECT_TRUE(Near(b.At(495, 295), kLoading)) << std::hex << b.At(495, 295);
        // (The picture is drawn at its texture's own size, which may round the file's up.)
        EXPECT_TRUE(Near(b.At(580, 205), 0)) << "beside the picture: the frame as drawn";
        // Rounded up to 256 x 128, the picture would reach x 556 and y 328. Both 580 and 340 lie
        // beyond that yet inside the window's rectangle.
        EXPECT_TRUE(Near(b.At(305, 340), 0)) << "below the picture";
        EXPECT_TRUE(Near(b.At(100, 100), 0));

        // This ends the first navigation, so the same pixel that showed the picture must now be
        // black: the hand-off draws no page into the frame.
        view.Sink()->Invoke(kWebEventNavigateComplete, true);
        b = Shot([] { DrawOpenBrowsers(); });
        EXPECT_TRUE(Near(b.At(305, 205), 0)) << "the page arrived: no picture";
    }
    Browsers() = saved;
}

}  // namespace
