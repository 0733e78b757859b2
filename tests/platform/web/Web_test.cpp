/*
 * Checks what the web layer does without a page engine: the address filter, the command built for
 * the desktop browser, the host's record of its windows, the player without a control, and the
 * launcher. The host test passes in a recording launcher, so an accepted address ends up in a list
 * the test can read and no browser opens. The last test uses the system launcher and does start a
 * program.
 */
#include <gtest/gtest.h>

#include "platform/web/BrowserHost.h"
#include "platform/web/FlashPlayer.h"
#include "platform/web/WebTestDoubles.h"

namespace pweb = platform::web;
namespace pw = platform::window;

namespace {

TEST(BrowserAddress, OnlyHttpAndHttpsWithAHostReachTheDesktopBrowser) {
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"http://shop.example/mall?id=7", true},
        {"HTTPS://board.example/", true},
        {"ftp://files.example/a", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example", false},
        {"--help", false},
        {" http://example", false},
        {"http://", false},
        {"http:///path", false},
        {"http://a b", false},
        {"http://a\nb", false},
        {"httpx://example", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pweb::IsBrowserAddress(c.address), c.accepted) << c.address;
}

TEST(BrowserAddress, CommandIsAnArgumentVectorWithTheAddressEncoded) {
    // No shell parses an argument vector, so ";", "&" and "$(id)" stay plain characters of one
    // argument and need no quoting.
    EXPECT_EQ(pweb::BrowserCommand("http://x.example/a;b&c=$(id)"),
              (std::vector<std::string>{"xdg-open", "http://x.example/a;b&c=$(id)"}));
    EXPECT_EQ(pweb::BrowserCommand("http://x.example/\xE0"),
              (std::vector<std::string>{"xdg-open", "http://x.example/%E0"}));
    EXPECT_TRUE(pweb::BrowserCommand("file:///x").empty());
}

TEST(BrowserHost, KeepsWindowsAndHandsOnlyWebAddressesToTheLauncher) {
    pweb::testing::RecordingLauncher launcher;
    pweb::BrowserHost host(launcher);
    int child = host.Create(pw::kMainWindowHandle, pw::RECT{10, 20, 410, 320}, 0);
    int popup =
        host.Create(pw::kMainWindowHandle, pw::RECT{0, 0, 100, 100}, pw::WS_POPUP | pw::WS_VISIBLE);
    ASSERT_NE(child, 0);
    EXPECT_TRUE(host.Find(child)->child);
    EXPECT_EQ(host.Find(child)->style, pweb::WS_CHILD_VISIBLE);
    EXPECT_FALSE(host.Find(popup)->child);

    EXPECT_TRUE(host.Navigate(child, "https://mall.example/login", "id=a&pw=b", "X-A: 1\r\n"));
    ASSERT_EQ(launcher.launched.size(), 1u);
    // The command carries the address alone; the form body and the headers stay in the window's
    // record.
    EXPECT_EQ(launcher.launched[0],
              (std::vector<std::string>{"xdg-open", "https://mall.example/login"}));
    const pweb::BrowserWindow* w = host.Find(child);
    EXPECT_EQ(w->address, "https://mall.example/login");
    EXPECT_EQ(w->postData, "id=a&pw=b");
    EXPECT_EQ(w->headers, "X-A: 1\r\n");
    EXPECT_EQ(w->navigations, 1);

    EXPECT_FALSE(host.Navigate(child, "file:///home/user/.ssh/id_rsa", "", ""));
    EXPECT_FALSE(host.Navigate(child, "", "", ""));
    EXPECT_FALSE(host.Navigate(999, "http://a.example", "", ""));
    EXPECT_EQ(launcher.launched.size(), 1u);
    // The counter stands at one after three failed calls: the empty address and the unknown window
    // 999 add nothing to it.
    EXPECT_EQ(host.Find(child)->refused, 1);

    // An accepted address still fails when the launcher does. The recorder stores the call even
    // then, so the count of launches is checked before this.
    launcher.succeed = false;
    EXPECT_FALSE(host.Navigate(child, "http://a.example", "", ""));

    EXPECT_TRUE(host.Move(child, pw::RECT{0, 0, 50, 50}));
    EXPECT_EQ(host.Find(child)->rect, (pw::RECT{0, 0, 50, 50}));
    auto children = host.ChildWindows();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->id, child);
    EXPECT_TRUE(host.Close(child));
    EXPECT_FALSE(host.Close(child));
    EXPECT_TRUE(host.ChildWindows().empty());
}

TEST(FlashPlayer, ThePlatformPlayerHasNoControlAndLoadsNothing) {
    auto player = pweb::CreateFlashPlayer();
    EXPECT_FALSE(player->HasControl());
    player->LoadMovie("mall.swf");
    EXPECT_FALSE(player->Play());
    EXPECT_FALSE(player->IsPlaying());
    // A marker value shows that a failed Draw leaves the caller's buffer untouched.
    uint32_t pixel = 0x12345678;
    EXPECT_FALSE(player->Draw(&pixel, 1, 1, 4));
    EXPECT_EQ(pixel, 0x12345678u);
    EXPECT_FALSE(player->ForwardMessage(pw::WM_LBUTTONDOWN, 0, 0));
    EXPECT_EQ(pweb::GetFlashVersion(), 0.0f);
}

}  // namespace

namespace {
// The system launcher runs programs by argument vector and reports a program that cannot run.
TEST(SystemLauncher, StartsAProgramAndReportsOneThatCannotRun) {
    EXPECT_TRUE(pweb::SystemLauncher().Launch({"true"}));
    EXPECT_FALSE(pweb::SystemLauncher().Launch({"no-such-program-for-the-web-layer"}));
    EXPECT_FALSE(pweb::SystemLauncher().Launch({}));
}
}  // namespace
