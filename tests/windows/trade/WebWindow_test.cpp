// The web window with its mall as the client installs them: the mall's close button reaches a
// server on 127.0.0.1 as one framed 14-byte request, the mall opens and closes on the page
// requests, and stays shut on the barred maps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "fakes/WebFakes.h"
#include "framework/ObjectList.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "platform/net/Winsock.h"
#include "platform/web/WebTestDoubles.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "ui/web/CWndBrowser.h"
#include "windows/manager/IFManager.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/trade/web/InterWeb.h"
#include "windows/trade/web/WebInstall.h"

namespace pn = platform::net;

namespace {

// Runs one web window against fakes and checks what leaves it: bytes on a loopback socket, or
// addresses and windows recorded by a browser host. The fixture installs the mall links, the
// screen size and a login id before it builds the window, and its destructor undoes them. The
// socket test runs on one thread, so the client has to connect before the server accepts. The
// browser test swaps in its own host, which must outlive every browser the window opens.
class LoopbackServer {
public:
    LoopbackServer() {
        listen_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, pn::IPPROTO_TCP);
        // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
        // has to read it back after the bind.
        pn::sockaddr_in a{};
        a.sin_family = pn::AF_INET;
        a.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        pn::bind(listen_, reinterpret_cast<pn::sockaddr*>(&a), sizeof a);
        pn::listen(listen_, 1);
        int len = sizeof a;
        pn::getsockname(listen_, reinterpret_cast<pn::sockaddr*>(&a), &len);
        port_ = pn::ntohs(a.sin_port);
    }
    ~LoopbackServer() {
        if (peer_ != pn::INVALID_SOCKET)
            pn::closesocket(peer_);
        pn::closesocket(listen_);
    }
    uint16_t Port() const { return port_; }
    bool Accept() {
        // The wait is bounded, so a client that never connects fails the test after three seconds
        // instead of hanging it.
        if (pn::WaitReadable(listen_, 3000) != 1)
            return false;
        peer_ = pn::accept(listen_, nullptr, nullptr);
        return peer_ != pn::INVALID_SOCKET;
    }
    // TCP may split the frame, so chunks are gathered until n bytes have arrived, a wait times out
    // or the peer closes. The result can be shorter than n, or longer, since a whole chunk is
    // appended; either makes an exact comparison fail.
    std::vector<uint8_t> Read(size_t n) {
        std::vector<uint8_t> out;
        char buf[256];
        while (out.size() < n && pn::WaitReadable(peer_, 3000) == 1) {
            const int r = pn::recv(peer_, buf, sizeof buf, 0);
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

private:
    pn::SOCKET listen_;
    pn::SOCKET peer_ = pn::INVALID_SOCKET;
    uint16_t port_ = 0;
};

struct WebWindowTest : ::testing::Test {
    WebWindowTest() {
        fakes::ResetFrameworkState();
        // Copied before InstallWebWindow runs, so the destructor puts back the links that stood
        // before the fixture.
        saved = WebMall();
        InstallWebWindow();
        shell.AddImage(kMallFrameImage, 1016, 746);
        shell.AddImage(kMallCloseImage, 19, 18);
        shell.screenW = 1024;  // an 800-wide screen shows no page
        shell.screenH = 768;
        wm = std::make_unique<WindowManager>();
        std::snprintf(LoginValues().loginId, sizeof LoginValues().loginId, "acct");
        web = std::make_unique<InterWeb>(nullptr);
    }
    ~WebWindowTest() override {
        web.reset();
        wm.reset();
        // The test's socket is a local of its body and is already gone here, so the global pointer
        // must not be left for the next test.
        SetGameConnection(nullptr);
        ResetLoginValuesForTests();
        WebMall() = saved;
        fakes::ResetFrameworkState();
    }
    WebMallLinks saved;
    fakes::FakeUiShell shell;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<InterWeb> web;
};

TEST_F(WebWindowTest, TheCloseButtonSendsOneFramedRequestToTheGameServer) {
    LoopbackServer server;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(server.Accept());
    SetGameConnection(&sock);
    web->OpenPage(WebPageKind::kMallOpen, nullptr, 1);
    ASSERT_TRUE(web->IsFlashMallOpen());
    web->flash->OnMessage(1012, kMallCloseId, 0);
    // AA 55, the length 14, the packet (header id 0, opcode 212, payload 8: sub-command 2 and
    // seven zeros), 55 AA.
    const std::vector<uint8_t> frame = {0xAA, 0x55, 14, 0, 0, 0, 212, 0, 8,    0,
                                        2,    0,    0,  0, 0, 0, 0,   0, 0x55, 0xAA};
    // The 20 bytes are 2 of lead, 2 of length, 14 of packet and 2 of tail; the packet is three
    // 16-bit fields, low byte first, and the 8-byte payload.
    EXPECT_EQ(server.Read(frame.size()), frame);
}

TEST_F(WebWindowTest, TheMallOpensAndClosesOnPageRequestsAndStaysShutOnBarredMaps) {
    web->OpenPage(WebPageKind::kMallOpen, nullptr, 5);
    EXPECT_TRUE(web->IsFlashMallOpen());
    EXPECT_TRUE(WebViewOpenFlag());
    web->OpenPage(WebPageKind::kMallClose, nullptr, 0);
    EXPECT_FALSE(web->IsFlashMallOpen());
    EXPECT_FALSE(WebViewOpenFlag());

    const auto savedMap = InterfaceWorld().currentMap;
    for (int map : {9001, 9101, 9201}) {
        // The map number is captured by value because the stored function outlives the loop
        // variable.
        InterfaceWorld().currentMap = [map] { return map; };
        web->OpenPage(WebPageKind::kMallOpen, nullptr, 5);
        EXPECT_FALSE(web->IsFlashMallOpen()) << map;
    }
    InterfaceWorld().currentMap = savedMap;
    EXPECT_FALSE(IsWebBarredMap(101));
}

TEST_F(WebWindowTest, PagesOpenInTheWindowsBrowsersAndItsControlsCloseThem) {
    setenv("CLIENT_WEB", "desktop", 1);  // the hand-off, where a choice of backend exists
    platform::web::testing::RecordingLauncher launcher;
    platform::web::BrowserHost host(launcher);
    // This local hides the fixture's member of the same name, which holds the mall links.
    const BrowserLinks saved = Browsers();
    Browsers().host = [&] { return &host; };
    shell.screenW = 1024;
    shell.screenH = 768;
    web->OpenPage(WebPageKind::kTitled, "http://board.example/list", 0);
    ASSERT_NE(web->browser, nullptr);
    EXPECT_EQ(host.Find(web->browser->window)->headers, "");
    EXPECT_TRUE(web->IsOpen() || web->titledBar2->visible);
    web->OpenPage(WebPageKind::kClose, nullptr, 0);
    EXPECT_EQ(web->browser, nullptr) << "every close path deletes the browser";
    EXPECT_EQ(host.Count(), 0u);
    web->OpenPaymentWindow(1, nullptr, 505, 564);
    const std::string signIn = MallSettings().signInHost + "/game_login/mall_login.qvx";
    EXPECT_EQ(launcher.launched,
              (std::vector<std::vector<std::string>>{{"xdg-open", "http://board.example/list"},
                                                     {"xdg-open", signIn}}));
    ASSERT_NE(web->browser, nullptr);
    const platform::web::BrowserWindow* pay = host.Find(web->browser->window);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->headers, kShopPageHeaders);
    // The 505 x 564 window is centred on the 1024 x 768 screen: (1024 - 505) / 2 gives 259 and
    // (768 - 564) / 2 gives 102.
    EXPECT_EQ(pay->rect, (platform::window::RECT{259, 102, 764, 666}));
    web->OnMessage(1012, kWebPaymentFrameClose, 0);
    EXPECT_EQ(web->browser, nullptr);
    EXPECT_EQ(host.Count(), 0u);
    web->OpenPaymentWindow(0, "http://pay.example/top", 798, 437);
    EXPECT_EQ(host.Count(), 1u);
    // Destroyed here, not in the fixture, because the host is a local and must still be alive when
    // the window gives its browser back.
    web.reset();
    EXPECT_EQ(host.Count(), 0u);
    Browsers() = saved;
}

}  // namespace
