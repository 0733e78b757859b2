// A browser window over the WebKitGTK engine, drawn by the GL backend and read back, the way the
// frame draws it (the interface pass with the loading picture, then the pages): the picture in
// the window's rectangle while the first page is held by a loopback server, then the page's own
// colour there once it has arrived. Skips without a display or without the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/web/LoopbackHttpServer.h"
#include "platform/web/WebTestDoubles.h"
#include "ui/UiDraw.h"
#include "ui/web/CWndBrowser.h"

namespace {

using namespace platform::gfx;
namespace pw = platform::window;
namespace pweb = platform::web;

constexpr uint32_t kLoading = 0xFF30A0E0u;
constexpr UINT W = 800, H = 600;
constexpr uint32_t kWaitMs = 60000;  // a loaded machine starts a web process in seconds

struct PictureShell : fakes::SolidBitmapShell {
    PictureShell() {
        images[WebLoadingPicture(0)] = {200, 100, kLoading};
        screenW = W;
        screenH = H;
    }
};

struct WebKitBrowserGl : ::testing::Test {
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        setenv("CLIENT_WEB", "webkit", 1);
        fakes::ResetFrameworkState();
        ResetWebLoadingState();
        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        SetUiRenderer(nullptr);
        rozu::SetTextureFileLoader(&files);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
        rozu::Engine().device = dev;
        // As the application object sets up its host.
        host = std::make_unique<pweb::BrowserHost>(launcher);
        host->SelectBackend(pweb::ConfiguredWebBackend());
        host->SetListener(&BrowserNavigations());
        saved = Browsers();
        Browsers().host = [this] { return host.get(); };
        ASSERT_NE(server.Port(), 0);
    }
    void TearDown() override {
        if (!dev)
            return;
        Browsers() = saved;
        host->ReleaseDeviceObjects();
        host.reset();
        ReleaseUiDeviceObjects();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        dev->Release();
        d3d->Release();
        ResetWebLoadingState();
        fakes::ResetFrameworkState();
        unsetenv("CLIENT_WEB");
    }
    // Pumps the host as the frame does until the condition holds; false when the bound passed.
    bool PumpUntil(const std::function<bool()>& done) {
        const uint32_t start = platform::base::GetTickCount();
        while (!done()) {
            if (platform::base::GetTickCount() - start > kWaitMs)
                return false;
            host->Pump();
            platform::base::Sleep(1);
        }
        return true;
    }
    // One frame: the interface pass draws the loading pictures, then the pages lie over it.
    fakes::BackBuffer Frame() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        DrawOpenBrowsers();
        host->DrawPages(dev);
        dev->EndScene();
        fakes::BackBuffer b = fakes::ReadBackBuffer(dev, W, H);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        return b;
    }
    static bool Near(uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 10); }
    static std::string Page(const char* colour) {
        return std::string("<!DOCTYPE html><html><body style=\"margin:0;background:") + colour +
               "\"></body></html>";
    }

    PictureShell shell;
    rozu::D3DXTextureFileLoader files;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    pweb::testing::RecordingLauncher launcher;
    pweb::testing::LoopbackHttpServer server;
    std::unique_ptr<pweb::BrowserHost> host;
    BrowserLinks saved;
};

TEST_F(WebKitBrowserGl, TheLoadingPictureStandsInUntilTheFirstPageArrivesThenThePageShows) {
    server.Page("/shop", Page("#00ff00"));
    server.Page("/login", Page("#0000ff"));
    server.Hold("/shop");
    WebLoadingKind = 0;
    CWndBrowser shop;
    const pw::RECT r{300, 200, 700, 500};
    ASSERT_EQ(shop.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    if (!host->HasPageEngine())
        GTEST_SKIP() << "WebKitGTK cannot start here";
    shop.Navigate(server.Url("/shop?kind=0").c_str(), "", "X-Game-Key: k1\r\n");

    // The server holds the page: the picture at the corner, nothing of the page beside it.
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/shop?kind=0").empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return shop.Control()->loading == 1; }));
    EXPECT_EQ(server.RequestsFor("/shop?kind=0")[0].headers["x-game-key"], "k1");
    fakes::BackBuffer b = Frame();
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(Near(b.At(305, 205), kLoading)) << std::hex << b.At(305, 205);
    EXPECT_TRUE(Near(b.At(495, 295), kLoading)) << std::hex << b.At(495, 295);
    EXPECT_TRUE(Near(b.At(650, 450), 0)) << "the page is not drawn while loading";

    server.ReleaseAll();
    ASSERT_TRUE(PumpUntil([&] { return shop.Control()->loading == 0; }));
    EXPECT_FALSE(WebLoading().firstNavigation);
    // The page paints a moment after it arrived.
    ASSERT_TRUE(PumpUntil([&] { return Near(Frame().At(650, 450), 0x00FF00); }));
    b = Frame();
    for (auto [x, y] : {std::pair{305, 205}, {495, 295}, {650, 450}, {699, 499}, {300, 200}})
        EXPECT_TRUE(Near(b.At(x, y), 0x00FF00)) << x << "," << y << " " << std::hex << b.At(x, y);
    for (auto [x, y] : {std::pair{299, 250}, {500, 199}, {700, 350}, {500, 500}, {100, 100}})
        EXPECT_TRUE(Near(b.At(x, y), 0)) << x << "," << y << " beside the window";

    // A later window posts its form and shows its page without the picture.
    CWndBrowser login;
    const pw::RECT l{20, 20, 220, 120};
    ASSERT_EQ(login.Create(pw::kMainWindowHandle, 0, nullptr, &l, 0), 1);
    login.Navigate(server.Url("/login").c_str(), "acct=x+y&code=42", "");
    ASSERT_TRUE(PumpUntil([&] { return Near(Frame().At(120, 70), 0x0000FF); }));
    EXPECT_EQ(login.Control()->loading, 0);
    const auto posts = server.RequestsFor("/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, "acct=x+y&code=42");
    EXPECT_TRUE(launcher.launched.empty()) << "nothing went to the desktop browser";

    // Closed, the window's rectangle is the game's frame again.
    shop.Close();
    EXPECT_TRUE(Near(Frame().At(650, 450), 0));
}

}  // namespace
