// The WebKitGTK page engine against a loopback HTTP server: what the server sees of a GET with
// headers and of a POST, the navigation events, input reaching a form, the scheme filter, the
// web process ending with its window, and the page drawn into the game's frame. Every test
// skips where the engine cannot start (no display, or built without WebKitGTK).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/web/BrowserHost.h"
#include "platform/web/WebTestDoubles.h"
#include "platform/window/VirtualKeys.h"

namespace pweb = platform::web;
namespace pw = platform::window;
namespace gfx = platform::gfx;

namespace {

// Generous: a loaded machine starts a web process in seconds.
constexpr uint32_t kWaitMs = 60000;

std::string OneColourPage(const char* colour) {
    return std::string("<!DOCTYPE html><html><body style=\"margin:0;background:") + colour +
           "\"></body></html>";
}

// What the host reported, in order.
struct EventLog : pweb::BrowserListener {
    std::vector<std::string> events;
    void OnNavigationStarted(int id) override { events.push_back("started " + std::to_string(id)); }
    void OnNavigationCompleted(int id) override {
        events.push_back("completed " + std::to_string(id));
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (const std::string& s : events)
            n += s == e;
        return n;
    }
};

struct WebKitHost : ::testing::Test {
    void SetUp() override {
        auto engine = pweb::CreateWebKitPageEngine();
        if (!engine)
            GTEST_SKIP() << "WebKitGTK cannot start here (no display or not built in)";
        host = std::make_unique<pweb::BrowserHost>(std::move(engine), launcher);
        host->SetListener(&log);
        ASSERT_NE(server.Port(), 0);
    }
    void TearDown() override { host.reset(); }

    // Pumps the host until the condition holds; false when the bound passed first.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = kWaitMs) {
        const uint32_t start = platform::base::GetTickCount();
        while (!done()) {
            if (platform::base::GetTickCount() - start > ms)
                return false;
            host->Pump();
            platform::base::Sleep(1);
        }
        return true;
    }
    // The page's pixel at (x, y) as 0xRRGGBB, or ~0 before the page was painted.
    uint32_t PagePixel(int id, int x, int y) {
        const pweb::PagePixels* px = host->Pixels(id);
        if (!px)
            return ~0u;
        uint32_t v;
        std::memcpy(&v, px->bits + y * px->pitch + x * 4, 4);
        return v & 0xFFFFFF;
    }
    bool Completed(int id) { return log.Count("completed " + std::to_string(id)) > 0; }

    pweb::testing::RecordingLauncher launcher;
    pweb::testing::LoopbackHttpServer server;
    EventLog log;
    std::unique_ptr<pweb::BrowserHost> host;
};

TEST_F(WebKitHost, GetCarriesTheHeadersAndPostTheFormAsTheServerSawThem) {
    server.Page("/board", OneColourPage("#00ff00"));
    server.Page("/login", OneColourPage("#0000ff"));
    const int get = host->Create(pw::kMainWindowHandle, pw::RECT{0, 0, 200, 100}, 0);
    ASSERT_TRUE(host->Find(get)->inFrame);
    ASSERT_TRUE(host->Navigate(get, server.Url("/board?page=2"), "",
                               "X-Game-Key: abc 123\r\nAccept-Language: vi\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return Completed(get); }));
    auto gets = server.RequestsFor("/board?page=2");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(gets[0].headers["x-game-key"], "abc 123");
    EXPECT_EQ(gets[0].headers["accept-language"], "vi");
    EXPECT_TRUE(PumpUntil([&] { return PagePixel(get, 100, 50) == 0x00FF00; }));

    const int post = host->Create(pw::kMainWindowHandle, pw::RECT{0, 0, 200, 100}, 0);
    // The values hold a space, a plus, an ampersand and a byte above 0x7F (code page 1258).
    ASSERT_TRUE(
        host->Navigate(post, server.Url("/login"), "acct=x+y&code=42&memo=a%2Bb%26c%E0", ""));
    ASSERT_TRUE(PumpUntil([&] { return Completed(post); }));
    auto posts = server.RequestsFor("/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, "acct=x+y&code=42&memo=a%2Bb%26c%E0");
    EXPECT_EQ(posts[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_TRUE(PumpUntil([&] { return PagePixel(post, 100, 50) == 0x0000FF; }));
    // The form page of the post is no navigation of its own: one start, one completion.
    EXPECT_EQ(log.Count("started " + std::to_string(post)), 1);
    EXPECT_EQ(log.Count("completed " + std::to_string(post)), 1);
    // A post nobody answers still ends, so the owner's loading picture does not stay.
    pweb::testing::RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    ASSERT_TRUE(host->Navigate(post, "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/closed",
                               "a=1", ""));
    // The refused post ends, and the view's error page that follows is a navigation of its own
    // with its own start and end: one pump may hand over both ends, so the wait is for at least
    // the second, never for exactly it.
    EXPECT_TRUE(PumpUntil([&] { return log.Count("completed " + std::to_string(post)) >= 2; }));
    EXPECT_TRUE(launcher.launched.empty());
}

// The window's owner hides the page behind its loading picture on the process's first start
// and shows it at the first completion, as the browser control's events drove it; later
// windows show their pages at once.
struct FirstNavigationPicture : EventLog {
    pweb::BrowserHost* host = nullptr;
    bool first = true, pictureActive = false;
    void OnNavigationStarted(int id) override {
        EventLog::OnNavigationStarted(id);
        if (first && !pictureActive) {
            host->ShowPage(id, false);
            pictureActive = true;
        }
    }
    void OnNavigationCompleted(int id) override {
        EventLog::OnNavigationCompleted(id);
        if (first) {
            first = false;
            if (pictureActive)
                host->ShowPage(id, true);
            pictureActive = false;
        }
    }
};

struct WebKitFrame : WebKitHost {
    static constexpr gfx::UINT kWidth = 320, kHeight = 240;
    static constexpr gfx::D3DCOLOR kGameColour = 0xFF402010;
    void SetUp() override {
        WebKitHost::SetUp();
        if (IsSkipped())
            return;
        d3d = gfx::CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.Flags = gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr,
                                    gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
                  gfx::D3D_OK);
    }
    void TearDown() override {
        if (host)
            host->ReleaseDeviceObjects();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        WebKitHost::TearDown();
    }
    // One frame: the game's clear, then the pages; the back buffer as 0xRRGGBB, row 0 on top.
    std::vector<uint32_t> Frame() {
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, kGameColour, 1.0f, 0);
        dev->BeginScene();
        host->DrawPages(dev);
        dev->EndScene();
        std::vector<uint32_t> out(kWidth * kHeight);
        gfx::IDirect3DSurface9* bb = nullptr;
        dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb);
        gfx::D3DLOCKED_RECT lr{};
        bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY);
        for (gfx::UINT y = 0; y < kHeight; ++y)
            std::memcpy(&out[y * kWidth], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        kWidth * 4);
        bb->UnlockRect();
        bb->Release();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        for (uint32_t& p : out)
            p &= 0xFFFFFF;
        return out;
    }
    // Pixels of the frame inside and outside the rectangle that are not the expected colours.
    static int Wrong(const std::vector<uint32_t>& f, const pw::RECT& r, uint32_t inside,
                     uint32_t outside) {
        int wrong = 0;
        for (int y = 0; y < int(kHeight); ++y)
            for (int x = 0; x < int(kWidth); ++x) {
                const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                wrong += f[size_t(y) * kWidth + size_t(x)] != (in ? inside : outside);
            }
        return wrong;
    }
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* dev = nullptr;
};

TEST_F(WebKitFrame, APageFillsItsRectangleAndTheRestIsTheGamesFrame) {
    server.Page("/red", OneColourPage("#ff0000"));
    const pw::RECT rect{40, 30, 240, 180};
    const int id = host->Create(pw::kMainWindowHandle, rect, 0);
    ASSERT_TRUE(host->Navigate(id, server.Url("/red"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return Completed(id) && PagePixel(id, 199, 149) == 0xFF0000; }));
    EXPECT_EQ(Wrong(Frame(), rect, 0xFF0000, 0x402010), 0);
    // Moved, the page goes along; the old place shows the game again.
    const pw::RECT moved{100, 60, 300, 210};
    ASSERT_TRUE(host->Move(id, moved));
    EXPECT_EQ(Wrong(Frame(), moved, 0xFF0000, 0x402010), 0);
    ASSERT_TRUE(host->Close(id));
    EXPECT_EQ(Wrong(Frame(), moved, 0x402010, 0x402010), 0);
}

TEST_F(WebKitFrame, OnlyTheFirstNavigationShowsTheLoadingPictureUntilItCompletes) {
    FirstNavigationPicture owner;
    owner.host = host.get();
    host->SetListener(&owner);
    server.Page("/shop", OneColourPage("#ffff00"));
    server.Hold("/shop");
    const pw::RECT rect{0, 0, 160, 120};
    const int first = host->Create(pw::kMainWindowHandle, rect, 0);
    ASSERT_TRUE(host->Navigate(first, server.Url("/shop"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return owner.Count("started " + std::to_string(first)) > 0; }));
    // The server holds the page: still loading, the game's frame (its picture) in the rectangle.
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/shop").empty(); }));
    EXPECT_TRUE(host->Find(first)->loading);
    EXPECT_FALSE(host->Find(first)->pageShown);
    EXPECT_EQ(Wrong(Frame(), rect, 0x402010, 0x402010), 0);
    server.ReleaseAll();
    ASSERT_TRUE(PumpUntil([&] { return owner.Count("completed " + std::to_string(first)) > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return PagePixel(first, 80, 60) == 0xFFFF00; }));
    EXPECT_TRUE(host->Find(first)->pageShown);
    EXPECT_EQ(Wrong(Frame(), rect, 0xFFFF00, 0x402010), 0);

    const int second = host->Create(pw::kMainWindowHandle, pw::RECT{160, 120, 320, 240}, 0);
    ASSERT_TRUE(host->Navigate(second, server.Url("/shop"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return owner.Count("completed " + std::to_string(second)) > 0; }));
    EXPECT_TRUE(host->Find(second)->pageShown);  // never hidden
}

TEST_F(WebKitHost, AClickAndTypedTextReachAFormFieldThatTheServerReadsBack) {
    server.Page("/form",
                "<!DOCTYPE html><html><body style=\"margin:0\"><form action=\"/sent\" "
                "method=\"get\"><input name=\"who\" "
                "onfocus=\"document.body.style.background='#00ff00'\" "
                "style=\"position:absolute;left:0;top:0;"
                "width:180px;height:40px\"></form></body></html>");
    server.Page("/sent", OneColourPage("#ffffff"));
    const pw::RECT rect{100, 50, 300, 150};
    const int id = host->Create(pw::kMainWindowHandle, rect, 0);
    ASSERT_TRUE(host->Navigate(id, server.Url("/form"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return Completed(id) && host->Pixels(id); }));
    const auto at = [](int x, int y) { return pw::LPARAM((y << 16) | x); };
    // Beside the page the game keeps the mouse and the keys.
    EXPECT_FALSE(host->ForwardMessage(pw::WM_LBUTTONDOWN, 0, at(20, 20)));
    EXPECT_FALSE(host->ForwardMessage(pw::WM_CHAR, 'q', 0));
    // Into the field (client coordinates), then typed characters, code page 1258 included.
    EXPECT_TRUE(host->ForwardMessage(pw::WM_MOUSEMOVE, 0, at(120, 70)));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_LBUTTONDOWN, pw::MK_LBUTTON, at(120, 70)));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_LBUTTONUP, 0, at(120, 70)));
    // The page turns green beside the field once the click has focused it.
    ASSERT_TRUE(PumpUntil([&] { return PagePixel(id, 190, 90) == 0x00FF00; }));
    for (char c : std::string("Ly\xEA"))
        EXPECT_TRUE(host->ForwardMessage(pw::WM_CHAR, static_cast<uint8_t>(c), 1));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_KEYDOWN, pw::VK_BACK, 0));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_KEYUP, pw::VK_BACK, 0));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_CHAR, 'n', 1));
    EXPECT_FALSE(host->ForwardMessage(pw::WM_KEYDOWN, pw::VK_ESCAPE, 0));  // the game's
    EXPECT_TRUE(host->ForwardMessage(pw::WM_KEYDOWN, pw::VK_RETURN, 0));
    EXPECT_TRUE(host->ForwardMessage(pw::WM_KEYUP, pw::VK_RETURN, 0));
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/sent?who=Lyn").empty(); }))
        << (server.Requests().empty() ? "" : server.Requests().back().path);
}

TEST_F(WebKitHost, OtherSchemesAreRefusedAndAClosedWindowLeavesNoWebProcess) {
    server.Page("/ok", OneColourPage("#00ffff"));
    server.Page("/away",
                "<!DOCTYPE html><html><body><script>location.href=\"ftp://127.0.0.1/x\";"
                "</script></body></html>");
    const int id = host->Create(pw::kMainWindowHandle, pw::RECT{0, 0, 100, 100}, 0);
    for (const char* address :
         {"file:///etc/passwd", "data:text/html,<b>x</b>", "javascript:alert(1)", "about:blank"})
        EXPECT_FALSE(host->Navigate(id, address, "", "")) << address;
    EXPECT_EQ(host->Find(id)->refused, 4);
    EXPECT_TRUE(log.events.empty());

    // A page that sends the view elsewhere is stopped inside the view.
    ASSERT_TRUE(host->Navigate(id, server.Url("/away"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return host->Find(id)->refused == 5; }));
    ASSERT_TRUE(host->Navigate(id, server.Url("/ok"), "", ""));
    ASSERT_TRUE(PumpUntil([&] { return PagePixel(id, 50, 50) == 0x00FFFF; }));
    EXPECT_GE(pweb::RunningWebProcesses(), 1);

    ASSERT_TRUE(host->Close(id));
    EXPECT_TRUE(PumpUntil([] { return pweb::RunningWebProcesses() == 0; }))
        << pweb::RunningWebProcesses() << " web processes still run";
}

}  // namespace
