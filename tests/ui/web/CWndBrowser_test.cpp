// Browser windows over the desktop hand-off: which windows count as children, what reaches the
// desktop browser, the loading picture of the first page, and that no window is cut out of the
// present. Over a scripted page engine: the request as given, and the engine's events driving
// the loading picture and whether the host draws the page.
#include "ui/web/CWndBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fakes/LogCapture.h"
#include "fakes/WebFakes.h"
#include "framework/Log.h"
#include "platform/base/DebugOutput.h"
#include "platform/web/FakePageEngine.h"
#include "platform/web/WebTestDoubles.h"
#include "ui/UiTestEnv.h"

namespace pw = platform::window;

namespace {

struct BrowserTest : UiTest {
    BrowserTest() : host(launcher) {
        setenv("CLIENT_WEB", "desktop", 1);  // the hand-off, where a choice of backend exists
        ResetWebLoadingState();
        saved = Browsers();
        Browsers().host = [this] { return &host; };
        host.SetListener(&BrowserNavigations());  // as the composition root does
        Browsers().parentRect = [this](pw::HWND, pw::RECT* r) {
            *r = parent;
            return true;
        };
        for (int kind = 0; kind < 4; ++kind)
            shell.AddImage(WebLoadingPicture(kind), 64, 32, static_cast<uint8_t>(0x20 + kind));
    }
    ~BrowserTest() override {
        Browsers() = saved;
        ResetWebLoadingState();
    }
    platform::web::testing::RecordingLauncher launcher;
    platform::web::BrowserHost host;
    pw::RECT parent{100, 50, 1124, 818};
    BrowserLinks saved;
};

TEST_F(BrowserTest, ChildWindowsJoinTheSetPopupsFollowTheirParent) {
    CWndBrowser child, popup;
    const pw::RECT r{10, 20, 410, 320};
    ASSERT_EQ(child.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    ASSERT_EQ(popup.Create(pw::kMainWindowHandle, 0, nullptr, &r, pw::WS_POPUP | pw::WS_VISIBLE),
              1);
    EXPECT_EQ(ChildBrowserSet().count(&child), 1u);
    EXPECT_EQ(ChildBrowserSet().count(&popup), 0u);
    EXPECT_EQ(child.width, 400);
    EXPECT_EQ(child.height, 300);

    // The parent moves by (30, -10): the popup keeps its size and moves along, the child stays.
    parent = {130, 40, 1154, 808};
    popup.UpdatePosition();
    child.UpdatePosition();
    EXPECT_EQ(host.Find(popup.window)->rect, (pw::RECT{40, 10, 440, 310}));
    EXPECT_EQ(host.Find(child.window)->rect, r);

    // A pending move of a child is applied once; a popup's keeps following.
    child.SetRect({0, 0, 100, 100});
    ApplyPendingBrowserMoves();
    EXPECT_EQ(host.Find(child.window)->rect, (pw::RECT{0, 0, 100, 100}));
    EXPECT_EQ(child.movePending, 0);

    // No native window lies over the frame: nothing is left out of the present, so the
    // rectangle the child occupies is presented with the rest (no stale pixels there).
    EXPECT_TRUE(BrowserCoveredRects().empty());

    child.Close();
    EXPECT_TRUE(ChildBrowserSet().empty());
    EXPECT_EQ(child.window, 0);
    EXPECT_EQ(host.Count(), 1u);
}

TEST_F(BrowserTest, OnlyWebAddressesReachTheDesktopBrowserAndPostDataIsLoggedNowhere) {
    fakes::LogCapture log;
    platform::base::ClearDebugOutput();
    CWndBrowser b;
    const pw::RECT r{0, 0, 200, 100};
    ASSERT_EQ(b.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    b.Navigate("", "x=1", "");
    b.Navigate(nullptr, nullptr, nullptr);
    b.Navigate("file:///home/user/.ssh/id_rsa", "", "");
    b.Navigate("javascript:alert(1)", "", "");
    EXPECT_TRUE(launcher.launched.empty());

    const char* form = "acct=secret-account&code=MEMBERCODE42";
    b.Navigate("https://mall.example/login", form,
               "Content-Type: application/x-www-form-urlencoded\r\n");
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0],
              (std::vector<std::string>{"xdg-open", "https://mall.example/login"}));
    // The host got the form and the headers, for a backend that can send them.
    EXPECT_EQ(host.Find(b.window)->postData, form);
    EXPECT_EQ(host.Find(b.window)->headers, "Content-Type: application/x-www-form-urlencoded\r\n");
    LogLine("after the navigation");  // the log exists, so reading it back is meaningful
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged |= line.find("secret-account") != std::string::npos ||
                  line.find("MEMBERCODE42") != std::string::npos;
    for (const std::string& line : platform::base::DebugOutputLines())
        logged |= line.find("secret-account") != std::string::npos ||
                  line.find("MEMBERCODE42") != std::string::npos;
    EXPECT_FALSE(logged);
}

TEST_F(BrowserTest, OnlyTheFirstPageOfTheProcessShowsTheLoadingPicture) {
    // Kind 5: no picture at creation; the first navigation still hides the page.
    WebLoadingKind = 5;
    CWndBrowser none;
    const pw::RECT r{40, 30, 440, 330};
    ASSERT_EQ(none.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    EXPECT_EQ(WebLoading().picture, nullptr);
    none.Sink()->Invoke(kWebEventBeforeNavigate, true);
    EXPECT_EQ(none.Control()->loading, 1);
    draws.calls.clear();
    none.Draw();
    EXPECT_EQ(draws.Count('S'), 0) << "no picture was ever loaded";
    none.Close();
    ResetWebLoadingState();

    WebLoadingKind = 0;
    CWndBrowser first, second;
    ASSERT_EQ(first.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    ASSERT_NE(WebLoading().picture, nullptr);
    EXPECT_EQ(first.Sink()->Invoke(kWebEventBeforeNavigate, false), -1) << "no parameters";
    EXPECT_EQ(first.Control()->loading, 0);
    first.Sink()->Invoke(kWebEventBeforeNavigate, true);
    EXPECT_EQ(first.Control()->loading, 1);
    draws.calls.clear();
    DrawOpenBrowsers();
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls[0].x1, 40);
    EXPECT_NEAR(draws.calls[0].y1, 30, 1);  // DrawTexture's own row rule
    EXPECT_EQ(draws.calls[0].texture, shell.DeviceTextureOf(WebLoadingPicture(0)));
    first.Sink()->Invoke(kWebEventNavigateComplete, true);
    EXPECT_EQ(first.Control()->loading, 0);
    EXPECT_FALSE(WebLoading().firstNavigation);

    ASSERT_EQ(second.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    second.Sink()->Invoke(kWebEventBeforeNavigate, true);
    EXPECT_EQ(second.Control()->loading, 0) << "later windows show their page directly";
    EXPECT_EQ(second.Control()->WindowProc(pw::WM_SETTEXT, 0, 0), 0);
}

TEST_F(BrowserTest, TheHandOffStartsAndFinishesTheFirstNavigationAtTheLaunch) {
    WebLoadingKind = 1;
    CWndBrowser b;
    const pw::RECT r{0, 0, 300, 200};
    ASSERT_EQ(b.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    launcher.succeed = false;
    b.Navigate("http://board.example/", "", "");
    EXPECT_TRUE(WebLoading().firstNavigation) << "nothing was launched";
    launcher.succeed = true;
    b.Navigate("http://board.example/", "", "");
    EXPECT_FALSE(WebLoading().firstNavigation);
    EXPECT_EQ(b.Control()->loading, 0);
    EXPECT_FALSE(WebLoading().pictureActive);
}

struct EngineBrowserTest : UiTest {
    EngineBrowserTest() {
        auto e = std::make_unique<platform::web::testing::FakePageEngine>();
        engine = e.get();
        host = std::make_unique<platform::web::BrowserHost>(std::move(e), launcher);
        host->SetListener(&BrowserNavigations());
        ResetWebLoadingState();
        saved = Browsers();
        Browsers().host = [this] { return host.get(); };
        shell.AddImage(WebLoadingPicture(0), 64, 32, 0x20);
    }
    ~EngineBrowserTest() override {
        Browsers() = saved;
        ResetWebLoadingState();
    }
    platform::web::testing::RecordingLauncher launcher;
    platform::web::testing::FakePageEngine* engine = nullptr;
    std::unique_ptr<platform::web::BrowserHost> host;
    BrowserLinks saved;
};

TEST_F(EngineBrowserTest, TheEngineGetsTheRequestAndItsEventsDriveTheLoadingPicture) {
    WebLoadingKind = 0;
    CWndBrowser first;
    const pw::RECT r{40, 30, 440, 330};
    ASSERT_EQ(first.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    ASSERT_TRUE(host->Find(first.window)->inFrame);
    first.Navigate("https://mall.example/login", "acct=a+b&code=7", "X-Game-Key: k1\r\n");
    ASSERT_EQ(engine->loads.size(), 1u);
    EXPECT_EQ(engine->loads[0].address, "https://mall.example/login");
    EXPECT_EQ(engine->loads[0].postData, "acct=a+b&code=7");
    EXPECT_EQ(engine->loads[0].headers, "X-Game-Key: k1\r\n");
    EXPECT_TRUE(launcher.launched.empty());
    // Asking is not arriving: the first navigation is still to come.
    EXPECT_TRUE(WebLoading().firstNavigation);

    const auto picturesDrawn = [&] {
        draws.calls.clear();
        DrawOpenBrowsers();
        return draws.Count('S');
    };
    engine->Start(first.window);
    EXPECT_EQ(first.Control()->loading, 1);
    EXPECT_FALSE(host->Find(first.window)->pageShown) << "the page would hide the picture";
    EXPECT_EQ(picturesDrawn(), 1);
    engine->Finish(first.window);
    EXPECT_EQ(first.Control()->loading, 0);
    EXPECT_TRUE(host->Find(first.window)->pageShown);
    EXPECT_FALSE(WebLoading().firstNavigation);
    EXPECT_EQ(picturesDrawn(), 0);

    // A later window shows its page at once; its moves and its end reach the engine.
    CWndBrowser second;
    ASSERT_EQ(second.Create(pw::kMainWindowHandle, 0, nullptr, &r, 0), 1);
    const int id = second.window;
    second.Navigate("http://board.example/", "", "");
    engine->Start(id);
    EXPECT_TRUE(host->Find(id)->pageShown);
    EXPECT_EQ(second.Control()->loading, 0);
    second.SetRect({0, 0, 200, 100});
    second.ApplyPendingMove();
    EXPECT_EQ(host->Find(id)->rect, (pw::RECT{0, 0, 200, 100}));
    second.Close();
    EXPECT_EQ(host->Find(id), nullptr);
    engine->Finish(id);  // a closed window's late event finds nobody
    const std::vector<std::string> tail(engine->calls.end() - 2, engine->calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"resize " + std::to_string(id) + " 200x100",
                                              "close " + std::to_string(id)}));
    EXPECT_TRUE(BrowserCoveredRects().empty()) << "pages drawn in the frame cover nothing";
}

}  // namespace
