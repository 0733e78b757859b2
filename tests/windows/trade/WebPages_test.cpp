// The web window's pages and bars, the web-shop prompt, the PC-room benefit button and the
// try-on preview, each against a browser host that records what it was asked, a fake shell and
// the window's links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "app/AppTimer.h"
#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "platform/web/WebTestDoubles.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "ui/web/CWndBrowser.h"
#include "windows/hud/HudActions.h"
#include "windows/items/HairStyles.h"
#include "windows/trade/web/InterPcRoomBenefit.h"
#include "windows/trade/web/InterWeb.h"
#include "windows/trade/web/InterWebPreview.h"
#include "world/WorldLight.h"
#include "world/map/WorldState.h"

namespace {

// These paths are the keys under which the fixtures give the fake shell image sizes. The layout
// numbers in the tests rest on those sizes: 800 by 40 for the bar and 53 for the height of the
// main bar.
const char* const kBar = "..\\datas\\interface\\DATA\\web_bar_1024.bmp";
const char* const kBar980 = "..\\datas\\interface\\DATA\\web_bar_980.bmp";
const char* const kBarNew = "..\\datas\\interface\\DATA\\web_bar_new_1024.bmp";
const char* const kMainBar = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";

// Observe is a plain function with no fixture to write into, so the lines collect in a static that
// outlives a test. The fixture empties it for the next one.
std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void Observe(const char* line) {
    LoggedLines().push_back(line);
}

struct Sent {
    std::vector<std::vector<uint8_t>> packets;
};

// Swaps the process-wide links for ones that read this fixture's members, so a test changes the
// map, level or shop state by assigning a field. The old links are kept by value and put back in
// the destructor. The launcher is declared before the host because the host is constructed from
// it.
struct WebPagesTest : ::testing::Test {
    WebPagesTest() : host(launcher) {
        fakes::ResetFrameworkState();
        setenv("CLIENT_WEB", "desktop", 1);
        savedMall = WebMall();
        savedLinks = WebWindowWorld();
        savedBrowsers = Browsers();
        // The link hands out the address of a member, so it must be replaced again before the
        // fixture goes; the destructor does that by restoring savedBrowsers.
        Browsers().host = [this] { return &host; };
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage(kBar, 800, 40);
        shell.AddImage(kBar980, 980, 40);
        shell.AddImage(kBarNew, 800, 40);
        shell.AddImage(kMainBar, 1024, 53);
        shell.AddImage(kMallFrameImage, 1016, 746);
        shell.AddImage(kMallCloseImage, 19, 18);
        wm = std::make_unique<WindowManager>();
        WebWindowLinks& l = WebWindowWorld();
        // Starts from an empty set of links, so nothing set by an earlier user of the global shows
        // through; the lines after it fill in what the pages ask for.
        l = WebWindowLinks{};
        l.currentMap = [this] { return map; };
        l.personalShopBusy = [this] { return shopBusy; };
        l.abilityResetMode = [this] { return resetMode; };
        l.systemLine = [this](int text, int channel) { lines.push_back({text, channel}); };
        l.loginId = [] { return std::string("acct"); };
        l.webKey = [] { return std::string("K3Y"); };
        l.ownLevel = [this] { return level; };
        l.ownName = [] { return std::string("Hero"); };
        l.serverNumber = [] { return 2; };
        l.channel = [] { return 0; };
        l.ownGender = [] { return 1; };
        // Item 555 belongs to gender 2 and other items to gender 1, while the own gender is 1, so
        // 555 is the one that does not fit. Item 0 reports failure.
        l.itemGender = [](uint64_t item, int* g) {
            *g = item == 555 ? 2 : 1;
            return item != 0;
        };
        // The bytes are copied at the moment of sending, so a test can compare whole packets after
        // the sender's buffer is gone.
        WebMall().send = [this](const uint8_t* p, int n) {
            sent.emplace_back(p, p + n);
            return true;
        };
        web = std::make_unique<InterWeb>(nullptr);
        // Lines written while the window was built are dropped and the observer goes in
        // afterwards, so a test sees just what its own calls logged.
        LoggedLines().clear();
        previousObserver = SetLogLineObserver(Observe);
    }
    // Undoes the set-up from the inside out: the window goes while its manager and links are still
    // in place, and then the saved links return.
    ~WebPagesTest() override {
        SetLogLineObserver(previousObserver);
        web.reset();
        wm.reset();
        WebMall() = savedMall;
        WebWindowWorld() = savedLinks;
        Browsers() = savedBrowsers;
        fakes::ResetFrameworkState();
    }
    // Null both when the window holds no browser and when the host does not find the browser's
    // window, which is why tests assert on it before reading the page.
    const platform::web::BrowserWindow* Page() const {
        return web->browser ? host.Find(web->browser->window) : nullptr;
    }

    platform::web::testing::RecordingLauncher launcher;
    platform::web::BrowserHost host;
    WebMallLinks savedMall;
    WebWindowLinks savedLinks;
    BrowserLinks savedBrowsers;
    LogLineObserver previousObserver = nullptr;
    fakes::FakeUiShell shell;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<InterWeb> web;
    // Defaults that pass the checks in OpenPage: the tests show that level 9 is too low for the
    // party list and that maps 9001, 9101 and 9201 are refused.
    int map = 101, level = 12;
    bool shopBusy = false, resetMode = false;
    std::vector<std::pair<int, int>> lines;
    std::vector<std::vector<uint8_t>> sent;
};

// The deployment names its pages in the environment; an address of another scheme (a file, a
// script) is refused, so the account's form goes to no local file or script.
TEST_F(WebPagesTest, PageSettingsComeFromTheEnvironmentAsWebAddressesOnly) {
    // The copy serves twice: it is the value the refused address must leave untouched, and it puts
    // the global settings back at the end.
    const WebPageSettings saved = WebPages();
    const char* names[] = {"CLIENT_WEB_BOARD_ADDRESS", "CLIENT_WEB_PARTY_LIST_ADDRESS",
                           "CLIENT_WEB_SERVICE_CODE"};
    setenv(names[0], "https://board.example/list", 1);
    setenv(names[1], "file:///etc/passwd", 1);
    setenv(names[2], "LIVE", 1);
    LoadWebPageSettingsFromEnvironment();
    EXPECT_EQ(WebPages().boardAddress, "https://board.example/list");
    // A refused setting keeps its previous value; it is not emptied. The other two settings of the
    // same load still take effect.
    EXPECT_EQ(WebPages().partyListAddress, saved.partyListAddress);
    EXPECT_EQ(WebPages().serviceCode, "LIVE");
    const auto logged = LoggedLines();
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "web page setting CLIENT_WEB_PARTY_LIST_ADDRESS refused : not an http or "
                        "https address"),
              logged.end());
    web->OpenPage(WebPageKind::kBoard, nullptr, 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->address, "https://board.example/list");
    // The variables belong to the whole process, so they are removed before a later load could
    // read them.
    for (const char* n : names)
        unsetenv(n);
    WebPages() = saved;
}

TEST_F(WebPagesTest, TheBoardPostsItsFormUnderTheBarAndNeverLogsIt) {
    web->OpenPage(WebPageKind::kBoard, nullptr, 0);
    ASSERT_TRUE(web->IsOpen());
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->address, WebPages().boardAddress);
    // Vertical tabs part the fields. The first one is empty, then come the account id, the web
    // key, the service code and a 1, and two empty fields end the form. The page depends on the
    // positions, so the empty fields count too.
    EXPECT_EQ(Page()->postData, "qvmac=\vacct\vK3Y\v" + WebPages().serviceCode + "\v1\v\v");
    EXPECT_EQ(Page()->headers, kShopPageHeaders);
    // The bar centred over the 600-pixel page, the page right under the bar.
    EXPECT_EQ(web->webBar->x, (1024 - 800) / 2);
    // The bar, the 600-pixel page and the 53-pixel main bar share the height: 768 - 600 - 40 - 53
    // = 75, halved by integer division to 37. The page then starts at 37 + 40 = 77 and ends at
    // 677.
    EXPECT_EQ(web->webBar->y, (768 - 600 - 40 - 53) / 2);
    EXPECT_EQ(Page()->rect, (platform::window::RECT{112, 37 + 40, 912, 37 + 40 + 600}));
    EXPECT_EQ(web->barClose->visible, 1u);
    EXPECT_TRUE(WebViewOpenFlag());
    // Looks for both the key and the form's field name, so a log line that carried the form with
    // the key cut out would fail as well.
    for (const std::string& line : LoggedLines()) {
        EXPECT_EQ(line.find("K3Y"), std::string::npos) << line;
        EXPECT_EQ(line.find("qvmac"), std::string::npos) << line;
    }
    // The board again closes it, and every close deletes the browser.
    web->OpenPage(WebPageKind::kBoard, nullptr, 0);
    EXPECT_FALSE(web->IsOpen());
    EXPECT_EQ(web->browser, nullptr);
    EXPECT_EQ(host.Count(), 0u);
    EXPECT_EQ(web->currentKind, WebPageKind::kClose);
    EXPECT_FALSE(WebViewOpenFlag());
}

TEST_F(WebPagesTest, PageKindsOpenTheirPagesAndSwitchFromOneToAnother) {
    web->OpenPage(WebPageKind::kNamedPage, "http://page.example/a", 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->address, "http://page.example/a");
    // A named page is fetched without a form, so the account and key do not go to an address that
    // came in as an argument.
    EXPECT_EQ(Page()->postData, "");
    EXPECT_STREQ(web->webBar->Title(), "http://page.example/a");
    // Another kind while one is shown: the first closes, the second opens.
    level = 10;
    web->OpenPage(WebPageKind::kPartyList, nullptr, 0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->address, WebPages().partyListAddress);
    // The link gives channel 0 and the form carries 1, so channels are sent counted from one.
    // Level 10 is the lowest that opens this list, as level 9 is refused in the table of refusals.
    EXPECT_EQ(Page()->postData, "G_SERVER=2&G_CHANNEL=1&G_LEVEL=10&G_CHARNAME=Hero");
    // One browser left in the host proves that switching deleted the named page's browser and did
    // not just hide it.
    EXPECT_EQ(host.Count(), 1u);
    EXPECT_EQ(web->currentKind, WebPageKind::kPartyList);
    // The plain bar: page 1, no close button, the browser down to the main bar.
    web->OpenPage(WebPageKind::kPlainBar, nullptr, 0);
    EXPECT_EQ(web->webBar->GetPage(), 1);
    EXPECT_EQ(web->barClose->visible, 0u);
    // The full height less the 40-pixel bar, the 53-pixel main bar and one more pixel: 768 - 40 -
    // 53 - 1 = 674.
    EXPECT_EQ(web->browserHeight, 768 - 40 - 53 - 1);
    // The titled page: 700 pixels under the second titled bar.
    web->OpenPage(WebPageKind::kTitled, "http://page.example/t", 0);
    EXPECT_TRUE(web->titledBar2->visible);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->rect.bottom - Page()->rect.top, 700);
    // Message 1012 with a control id is a button press; the tests drive the windows through it so
    // that the id handling is covered too.
    web->OnMessage(1012, WebControl::kTitled2Close, 0);
    EXPECT_FALSE(web->titledBar2->visible);
    EXPECT_EQ(web->browser, nullptr);
}

// Runs through the reasons for OpenPage to refuse. Each row breaks one condition and leaves the
// others acceptable, so a failure points at one check. A refusal must leave no page, no mall, no
// titled bar and no browser behind.
TEST_F(WebPagesTest, RefusalsShowTheirLinesAndOpenNothing) {
    // The kind is a plain number here because the table also feeds in values that open nothing,
    // such as 0, 2 and 6.
    struct Case {
        const char* what;
        int kind;
        int screenW;
        int mapNumber;
        int lvl;
        bool busy, reset;
        int text;  // 0: no line
    };
    const Case cases[] = {
        {"party list below level 10", 8, 1024, 101, 9, false, false, 1461},
        {"kind 0", 0, 1024, 101, 12, false, false, 839},
        {"kind 2", 2, 1024, 101, 12, false, false, 839},
        {"kind 6", 6, 1024, 101, 12, false, false, 839},
        {"map 9001", 3, 1024, 9001, 12, false, false, 40},
        {"map 9101", 4, 1024, 9101, 12, false, false, 40},
        {"map 9201", 8, 1024, 9201, 12, false, false, 40},
        {"shop busy", 3, 1024, 101, 12, true, false, 0},
        {"ability reset", 4, 1024, 101, 12, false, true, 0},
        {"800 plain bar", 1, 800, 101, 12, false, false, 1814},
        {"800 board", 3, 800, 101, 12, false, false, 1816},
        {"800 named", 4, 800, 101, 12, false, false, 1813},
        {"800 mall", 7, 800, 101, 12, false, false, 1817},
        {"800 party", 8, 800, 101, 12, false, false, 1818},
        {"800 titled", 15, 800, 101, 12, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        shell.screenW = c.screenW;
        map = c.mapNumber;
        level = c.lvl;
        shopBusy = c.busy;
        resetMode = c.reset;
        // Set before every case so that the 800-wide rows can show it being cleared; with 0 to
        // start with, that check would pass without proving anything.
        web->mallOpenedByServer = 1;
        web->OpenPage(c.kind, "http://page.example/x", 1);
        EXPECT_FALSE(web->IsOpen());
        EXPECT_FALSE(web->IsFlashMallOpen());
        EXPECT_FALSE(web->titledBar2->visible);
        EXPECT_EQ(web->browser, nullptr);
        if (c.text == 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            // The line for an unknown kind, 839, goes to channel 12 and the other refusals go to
            // channel 9. Comparing the whole list also catches a line shown twice.
            EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{c.text, c.text == 839 ? 12 : 9}}));
        }
        if (c.screenW == 800) {
            EXPECT_EQ(web->mallOpenedByServer, 0) << "an 800-wide refusal forgets the mall";
        }
    }
}

TEST_F(WebPagesTest, TheBarCloseSendsTheMallCloseOnceThenClosesThePage) {
    web->OpenPage(WebPageKind::kNamedPage, "http://page.example/a", 0);
    web->SetMallOpenedByServer(true, 3);
    web->OnMessage(1012, WebControl::kBarClose, 0);
    ASSERT_EQ(sent.size(), 1u);
    // A six-byte header and eight bytes of payload. Bytes 2 and 3 hold 212 with the low byte
    // first, byte 4 holds the payload length 8, and byte 6 is 2 for closing the mall, where the
    // prompt's request to open it sends 1.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 212, 0, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(web->IsOpen()) << "the first press only tells the server";
    // With the server already told, the second press sends nothing and closes the page. The two
    // steps must stay in this order, or the page would go without the mall close being sent.
    web->OnMessage(1012, WebControl::kBarClose, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(web->IsOpen());
    // A hidden bar's button does nothing.
    web->OnMessage(1012, WebControl::kBarClose, 0);
    EXPECT_EQ(sent.size(), 1u);
}

// Checks two quiet cases: a position update without a browser returns without doing anything, and
// one with a browser leaves it open.
TEST_F(WebPagesTest, TheBrowserFollowsTheMainWindowOnlyWhileThereIsOne) {
    web->UpdateBrowserPosition();  // no browser: nothing to move
    web->OpenPage(WebPageKind::kNamedPage, "http://page.example/a", 0);
    ASSERT_NE(web->browser, nullptr);
    web->UpdateBrowserPosition();
    EXPECT_NE(Page(), nullptr);
}

// The mall's two payment windows: each shows its frame over a browser of its own, and only its
// own close button (105 the cash window's, 106 the pay-close window's) takes both away.
TEST_F(WebPagesTest, EachPaymentWindowClosesWithItsOwnButtonOnly) {
    // Pairs each payment window with its own button and the other window's button. The second
    // round also relies on the first having closed completely, since both windows share the one
    // browser field.
    const struct {
        int which, own, other;
    } cases[] = {{0, WebControl::kCashClose, WebControl::kPayClose},
                 {1, WebControl::kPayClose, WebControl::kCashClose}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        InterWindow* frame = c.which == 0 ? web->cashWindow : web->payCloseWindow;
        web->OpenPaymentWindow(c.which, "http://pay.example/top", 798, 437);
        ASSERT_NE(web->browser, nullptr);
        EXPECT_EQ(frame->visible, 1u);
        web->OnMessage(1012, c.other, 0);
        EXPECT_NE(web->browser, nullptr) << "the other window's button is not shown";
        EXPECT_EQ(frame->visible, 1u);
        web->OnMessage(1012, c.own, 0);
        EXPECT_EQ(frame->visible, 0u);
        EXPECT_EQ(web->browser, nullptr);
        EXPECT_EQ(host.Count(), 0u);
    }
}

// The preview packets: 59393 with the item id and the force byte, 59394 closes.
std::vector<uint8_t> PreviewPacket(uint16_t opcode, uint64_t item, uint8_t force) {
    // Builds a packet as the window expects it: the opcode low byte first at 2 and 3, the payload
    // length at 4, the payload from 6. An item packet has 6 + 8 + 1 = 15 bytes, so byte 4 is 9; a
    // close packet is the bare header. Opcode 59393 becomes the bytes 1 and 232.
    std::vector<uint8_t> p(opcode == kPreviewItemMessage ? 15 : 6, 0);
    p[2] = static_cast<uint8_t>(opcode), p[3] = static_cast<uint8_t>(opcode >> 8);
    p[4] = static_cast<uint8_t>(p.size() - 6);
    if (opcode == kPreviewItemMessage) {
        // The item id takes bytes 6 to 13, low byte first, whatever the byte order of the machine;
        // the force byte follows at 14.
        for (int i = 0; i < 8; ++i)
            p[6 + i] = static_cast<uint8_t>(item >> (8 * i));
        p[14] = force;
    }
    return p;
}

TEST_F(WebPagesTest, PreviewMessagesOpenAndCloseThePreview) {
    // Message 1006 carries just a pointer, so the scope makes the packet's length known for the
    // duration of the call. Without it the window could not tell where the bytes end.
    auto send = [this](const std::vector<uint8_t>& p) {
        const ReceivedPacketScope scope(static_cast<int>(p.size()));
        web->OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 0);
    };
    // The window reads the receive loop's copy (extra 0), not a forwarded one.
    const std::vector<uint8_t> forced = PreviewPacket(kPreviewItemMessage, 1008000331, 1);
    {
        const ReceivedPacketScope scope(static_cast<int>(forced.size()));
        web->OnMessage(1006, reinterpret_cast<intptr_t>(forced.data()), 1);
    }
    EXPECT_FALSE(web->preview->IsShown());
    send(PreviewPacket(kPreviewItemMessage, 1008000331, 0));
    EXPECT_FALSE(web->preview->IsShown()) << "without the force byte the mall must be open";
    // The force byte is set here, so the item's gender is what keeps the preview shut: 555 is for
    // gender 2 and the own gender is 1.
    send(PreviewPacket(kPreviewItemMessage, 555, 1));
    EXPECT_FALSE(web->preview->IsShown()) << "an item for the other gender";
    send(PreviewPacket(kPreviewItemMessage, 1008000331, 1));
    ASSERT_TRUE(web->preview->IsShown());
    EXPECT_EQ(web->preview->wingKind, 1);
    EXPECT_EQ(web->previewShown, 1);
    // A short packet is read no further than it goes.
    std::vector<uint8_t> shortOne = PreviewPacket(kPreviewItemMessage, 1008000250, 1);
    // Fourteen bytes cut off the force byte at index 14, and the length field is set to 8 to
    // match. The item 1008000250 would give wing kind 2, so a kind still at 1 shows that the
    // packet was dropped.
    shortOne.resize(14);
    shortOne[4] = 8;
    web->OnPreviewPacket(shortOne.data(), static_cast<int>(shortOne.size()));
    EXPECT_EQ(web->preview->wingKind, 1);
    send(PreviewPacket(kPreviewCloseMessage, 0, 0));
    EXPECT_FALSE(web->preview->IsShown());
    EXPECT_EQ(web->previewShown, 0);
}

// ---- the web-shop prompt ------------------------------------------------------------------

struct WebShopTest : WebPagesTest {
    // Adds the prompt's own links on top of the base fixture. The prompt reaches the web window
    // through a link, so the tests can follow its effect on the same InterWeb that the page tests
    // use.
    WebShopTest() {
        savedShop = WebShopWorld();
        WebShopLinks& l = WebShopWorld();
        // Returns the state and writes the tick at which it was entered; both are read from the
        // fixture on each call, so a test can change them between two calls.
        l.ownState = [this](uint32_t* entered) {
            *entered = enteredMs;
            return state;
        };
        l.nowMs = [this] { return now; };
        l.webWindow = [this] { return web.get(); };
        shop = std::make_unique<InterWebShop>(nullptr);
    }
    // Runs before the base destructor, so the prompt is gone while the web window and the window
    // manager it was built with still exist.
    ~WebShopTest() override {
        shop.reset();
        WebShopWorld() = savedShop;
    }
    WebShopLinks savedShop;
    std::unique_ptr<InterWebShop> shop;
    int state = 0;
    // The entry tick lies 4096 ms before the 32-bit counter wraps, so the waiting time has to be
    // computed across the wrap. In the default state 0 the prompt opens without waiting, though
    // only 4096 ms have passed at tick 0.
    uint32_t enteredMs = 0xFFFFF000u, now = 0;
};

TEST_F(WebShopTest, ThePromptWaitsElevenSecondsAfterTheStateChange) {
    state = 2;
    // The sum wraps to 10999 - 4096 = 6903, which is smaller than the entry tick. Unsigned
    // subtraction still gives 10999, one short of the limit; comparing the two ticks directly
    // would go wrong here.
    now = enteredMs + 10999;  // across the tick counter's wrap
    shop->Show(true);
    EXPECT_FALSE(shop->IsShown());
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{2623, 9}}));
    // Exactly 11000 ms is enough, so the limit itself belongs to the allowed side.
    now = enteredMs + 11000;
    shop->Show(true);
    EXPECT_TRUE(shop->IsShown());
    EXPECT_TRUE(shop->CloseIfShown());
    EXPECT_FALSE(shop->CloseIfShown()) << "Escape passes on when it is hidden";
}

TEST_F(WebShopTest, OkAsksTheServerForTheMallOnce) {
    shop->OnMessage(1012, kWebShopOk, 0);
    EXPECT_TRUE(sent.empty()) << "the buttons act only while the prompt is shown";
    shop->Show(true);
    shop->OnMessage(1012, kWebShopOk, 0);
    ASSERT_EQ(sent.size(), 1u);
    // The same packet as the mall close but with 1 in byte 6, the request to open.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 212, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(web->mallOpenedByServer, 1);
    EXPECT_FALSE(shop->IsShown());
    shop->Show(true);
    shop->OnMessage(1012, kWebShopOk, 0);
    // The flag set by the first OK suppresses a second request. The prompt still closes, so the
    // player is not left with a button that seems dead.
    EXPECT_EQ(sent.size(), 1u) << "the mall is already on its way";
    EXPECT_FALSE(shop->IsShown());
    // Clears the flag first, so that the narrow screen is the one reason left for not sending. The
    // line shown, 1817, is the one OpenPage gives for the mall at that width.
    web->mallOpenedByServer = 0;
    shell.screenW = 800;
    shop->Show(true);
    shop->OnMessage(1012, kWebShopOk, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(lines.back(), (std::pair<int, int>{1817, 9}));
    shop->Show(true);
    shop->OnMessage(1012, kWebShopCancel, 0);
    EXPECT_FALSE(shop->IsShown());
}

// ---- the PC-room benefit button -----------------------------------------------------------

struct PcRoomTest : ::testing::Test {
    // The chat box rectangle is the button's one outside input for its place, so the fixture
    // serves it from an array that a test can change while the button is shown.
    PcRoomTest() {
        fakes::ResetFrameworkState();
        saved = HudActions().chatBoxRect;
        shell.AddImage(kPcRoomButtonOnImage, 72, 22);
        shell.AddImage(kPcRoomButtonOffImage, 72, 22);
        HudActions().chatBoxRect = [this](int* r) {
            r[0] = chat[0], r[1] = chat[1], r[2] = chat[2], r[3] = chat[3];
            return true;
        };
        wm = std::make_unique<WindowManager>();
        button = std::make_unique<InterPcRoomBenefit>(nullptr);
        // The doubled percent signs come out as single ones, so the tip holds three lines parted
        // by carets: "Exp +20%", "Drops +10%" and "Speed".
        std::snprintf(button->tipText, sizeof button->tipText, "Exp +20%%^Drops +10%%^Speed");
    }
    ~PcRoomTest() override {
        button.reset();
        wm.reset();
        HudActions().chatBoxRect = saved;
        fakes::ResetFrameworkState();
    }
    std::function<bool(int*)> saved;
    fakes::FakeUiShell shell;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<InterPcRoomBenefit> button;
    // The first two values are the chat box's left and top edge, which the button's expected
    // position is worked out from.
    int chat[4] = {10, 500, 400, 200};
};

TEST_F(PcRoomTest, ItSitsAboveTheChatBoxAndUnfoldsItsTip) {
    EXPECT_FALSE(button->IsShown());
    button->Reposition();
    EXPECT_EQ(button->GetFrame()->y, 0) << "a hidden button is not moved";
    button->Show();
    ASSERT_TRUE(button->IsShown());
    EXPECT_FALSE(button->IsUnfolded());
    EXPECT_EQ(button->GetFrame()->x, 10);
    // The button's 22-pixel height and a gap of 25 above the chat box's top: 500 - 22 - 25 = 453.
    EXPECT_EQ(button->GetFrame()->y, 500 - 22 - 25);
    // Two buttons share the place and one is visible at a time: button 1 while the tip is folded,
    // where a press unfolds it, and button 0 while it is unfolded, where a press folds it.
    EXPECT_EQ(button->buttons[1]->visible, 1u);
    EXPECT_EQ(button->buttons[0]->visible, 0u);
    int x, y, w, h, rows;
    button->OnMessage(1012, 1, 0);
    EXPECT_TRUE(button->IsUnfolded());
    EXPECT_EQ(button->buttons[0]->visible, 1u);
    EXPECT_EQ(button->buttons[1]->visible, 0u);
    ASSERT_TRUE(button->TipBox(&x, &y, &w, &h, &rows));
    EXPECT_EQ(h, 75) << "three lines and the empty first row";
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(x, 7);
    // The longest line sets the width. "Drops +10%" has ten characters at seven pixels each, which
    // makes 70.
    EXPECT_EQ(w, 7 * static_cast<int>(std::strlen("Drops +10%")));
    // The tip ends up above the button, at 453 - 45 - 35 = 373.
    EXPECT_EQ(y, 453 - 45 - 35);
    // Show while shown keeps the unfolded state.
    button->Show();
    EXPECT_TRUE(button->IsUnfolded());
    // The chat box moves: an update follows it.
    chat[1] = 600;
    // Message 8 is the update that reads the chat box again; until it arrives, the button stays at
    // its old height.
    button->OnMessage(8, 0, 0);
    EXPECT_EQ(button->GetFrame()->y, 600 - 22 - 25);
    button->OnMessage(1012, 0, 0);
    EXPECT_FALSE(button->IsUnfolded());
    button->OnMessage(1012, 7, 0);
    EXPECT_FALSE(button->IsUnfolded()) << "other ids do nothing";
    button->Hide();
    EXPECT_FALSE(button->IsShown());
}

TEST_F(PcRoomTest, ATipNearTheTopOfTheScreenIsNotDrawn) {
    chat[1] = 100;  // the button at 53: the tip would start at -27
    button->Show();
    button->OnMessage(1012, 1, 0);
    int x, y, w, h, rows;
    // The button is unfolded and still TipBox returns false, since 53 - 45 - 35 is -27. A caller
    // must check the result before using the five values.
    EXPECT_FALSE(button->TipBox(&x, &y, &w, &h, &rows));
}

TEST(PcRoomTip, LinesAreCutAtCaretsWithinTheirRows) {
    EXPECT_EQ(SplitPcRoomTip("a^b^c"), (std::vector<std::string>{"a", "b", "c"}));
    // A caret ends a line, so one at the end of the text adds no empty line, while one at the
    // start does leave an empty first line.
    EXPECT_EQ(SplitPcRoomTip("a^b^"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitPcRoomTip("^a"), (std::vector<std::string>{"", "a"}));
    EXPECT_TRUE(SplitPcRoomTip("").empty());
    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "x^";
    EXPECT_EQ(SplitPcRoomTip(many.c_str()).size(), 19u) << "20 rows, row 0 kept empty";
    const std::string wide(700, 'w');
    // A line longer than its row is cut to 511 characters; the rest is dropped and does not run on
    // into the next row.
    EXPECT_EQ(SplitPcRoomTip(wide.c_str())[0].size(), 511u);
}

// ---- the try-on preview -------------------------------------------------------------------

TEST(WebPreviewRules, WingKindsAndBaseLooks) {
    // The ids form blocks with holes, so the list samples members, the hole at 1008000243, the
    // neighbours 1008000239 and 1008000335 outside the blocks, and 2008000331, which shares the
    // last digits but not the leading one. Those four give 0, no wings.
    const std::pair<uint64_t, int> wings[] = {
        {1008000240, 1}, {1008000242, 1}, {1008000243, 0}, {1008000244, 1}, {1008000247, 1},
        {1008000331, 1}, {1008000250, 2}, {1008000251, 2}, {1008000332, 2}, {1008000304, 3},
        {1008000307, 3}, {1008000333, 3}, {1008000334, 3}, {1008000325, 4}, {1008000326, 4},
        {1008000239, 0}, {1008000335, 0}, {2008000331, 0},
    };
    for (auto [id, kind] : wings)
        EXPECT_EQ(PreviewWingKind(id), kind) << id;
    // An id with a 2 in the variant digit is brought back to the base one: 2020000005 loses
    // 20000000. An id with a 1 there is left alone. The shorter ids follow the same pattern, with
    // 20000 taken off.
    EXPECT_EQ(PreviewBaseLook(2020000005ull), 2000000005ull);
    EXPECT_EQ(PreviewBaseLook(2010000005ull), 2010000005ull);
    EXPECT_EQ(PreviewBaseLook(1020005ull), 1000005ull);
    EXPECT_EQ(PreviewBaseLook(1010005ull), 1010005ull);
}

TEST(WebPreviewRules, CostumePartsTexturesAndFileNames) {
    EXPECT_EQ(CostumePartNumber(16900012, false), 23) << "digits 4 and 5 are 69: t + 11";
    EXPECT_EQ(CostumePartNumber(900003, false), 5);
    EXPECT_EQ(CostumePartNumber(1234567, true), 565);
    // The expression spells out the rule for this id: 25 - 9 is 16, halved is 8, plus 6 is 14.
    EXPECT_EQ(CostumePartNumber(1000025, false), (25 - 9) / 2 + 6);
    EXPECT_EQ(SportsUniformTexture(16900061, 'M'), "SoccergkM0001.d2s");
    EXPECT_EQ(SportsUniformTexture(16900070, 'M'), "SoccerM0007.d2s");
    EXPECT_EQ(SportsUniformTexture(26900054, 'F'), "SoccergkF0003.d2s");
    EXPECT_EQ(SportsUniformTexture(26900060, 'F'), "SoccerF0006.d2s");
    // An id outside the known uniforms gives an empty name, which a caller has to treat as no
    // texture.
    EXPECT_EQ(SportsUniformTexture(16900084, 'M'), "");
    EXPECT_EQ(PreviewAnimationName('M', 'K', 7), "MMK0007.ani");
    EXPECT_EQ(PreviewAnimationName('F', 'S', 101), "MFS0101.ani");
    // The number is padded to four digits, so 7 becomes 0007, and a number of four digits is used
    // as it is.
    EXPECT_EQ(PreviewAnimationName('M', 'K', 1234), "MMK1234.ani");
    EXPECT_EQ(WingAddOnName('K', 1), "M_WCK001.mdl");
    // Classes 11 and 12 share the letters, and with them the files, of classes 6 and 7.
    EXPECT_EQ(PreviewClassLetter(11), PreviewClassLetter(6));
    EXPECT_EQ(PreviewClassLetter(12), PreviewClassLetter(7));
    EXPECT_EQ(PreviewGenderLetter(1), 'M');
    EXPECT_EQ(PreviewGenderLetter(2), 'F');
}

TEST(WebPreviewRules, TheCameraCirclesTheModel) {
    // The angle is in degrees and the eye moves on a level circle: x is distance times cosine, z
    // is distance times sine, and the height stays 7.5. Angle 0 at distance 20 gives (20, 7.5, 0),
    // and 90 degrees at 17 gives (0, 7.5, 17).
    const PreviewCamera c = PreviewCameraFor(0.0f, 20.0f);
    EXPECT_FLOAT_EQ(c.eye[0], 20.0f);
    EXPECT_FLOAT_EQ(c.eye[1], 7.5f);
    EXPECT_NEAR(c.eye[2], 0.0f, 1e-5);
    const PreviewCamera d = PreviewCameraFor(90.0f, 17.0f);
    EXPECT_NEAR(d.eye[0], 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(d.eye[2], 17.0f);
    EXPECT_FLOAT_EQ(d.target[1], 5.0f);
    EXPECT_FLOAT_EQ(d.fieldOfView, 3.14159265f / 4);
    // The width over the height of the viewport the model is drawn in, 194 by 313. If one changes
    // without the other, the model looks stretched.
    EXPECT_FLOAT_EQ(d.aspect, 194.0f / 313.0f);
    EXPECT_FLOAT_EQ(d.nearPlane, 1.0f);
    // The far plane must lie well beyond the largest zoom distance, or the model would be clipped
    // when zoomed right out.
    EXPECT_GT(d.farPlane, kPreviewZoomFar * 2);
}

TEST(WebPreviewRules, TheLookRecordAndTheDyeColour) {
    EXPECT_EQ(PreviewHairPart(3, false), 4);
    // Under a head cover 3 becomes 2, while 1 stays 1 and does not drop to 0.
    EXPECT_EQ(PreviewHairPart(3, true), 2);
    EXPECT_EQ(PreviewHairPart(1, true), 1);
    // The top bit marks a colour given directly, five bits to each channel, and each is shifted up
    // by three: red 31 becomes F8, green 1 becomes 08 and blue 2 becomes 10. Alpha is set to FF.
    EXPECT_EQ(PreviewDyeColour(0x8000 | 31 << 10 | 1 << 5 | 2), 0xFFF80810u);
    EXPECT_EQ(PreviewDyeColour(9), PreviewDyeColour(0)) << "past the presets: the first";
    EXPECT_NE(PreviewDyeColour(1), PreviewDyeColour(0));
}

// Copies the eight bytes out because an offset into the record need not be aligned for a 64-bit
// read. The caller has to keep the offset at least eight bytes before the end.
uint64_t LookId(const std::vector<uint8_t>& look, size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, look.data() + at, 8);
    return v;
}
void PutLookId(std::vector<uint8_t>& look, size_t at, uint64_t v) {
    std::memcpy(look.data() + at, &v, 8);
}

// Records what the window asks of its model.
struct FakePreviewModel final : WebPreviewModel {
    // A copy of one build request. The look is stored as its own bytes, because the pointer in the
    // request belongs to the caller and may change before the test looks at it.
    struct BuildCall {
        int cls, gender, hairPart, costumeView, style;
        uint16_t backDecoration, backColour;
        bool timerStopped;  // the application timer while the model loads
        std::vector<uint8_t> look;
    };
    std::vector<BuildCall> builds;
    std::vector<std::pair<int, int>> dressed;
    std::vector<std::string> animations;
    std::vector<int> holds;
    std::vector<std::vector<int>> draws;
    std::vector<PreviewCamera> cameras;
    uint32_t colour = 0;
    bool exists = false;
    void HoldEffects(bool hold) override { holds.push_back(hold ? 1 : 0); }
    bool Build(const PreviewBuild& b) override {
        // A request without a look is stored as an empty vector; that is how a test tells a
        // costume dressed from the table from one that goes by the look. The timer is sampled
        // here, in the middle of the load.
        builds.push_back({b.cls, b.gender, b.hairPart, b.costumeView, b.style, b.backDecoration,
                          b.backColour, ApplicationTimer().IsStopped(),
                          b.look ? std::vector<uint8_t>(b.look, b.look + kPreviewLookSize)
                                 : std::vector<uint8_t>{}});
        exists = true;
        // The steps start again with each build, so they show what was done to the newest model.
        // The other lists run on, and a test clears them itself where it matters.
        steps.clear();
        return true;
    }
    void Dress(int part, int number) override {
        dressed.emplace_back(part, number);
        steps.push_back("dress " + std::to_string(part) + " " + std::to_string(number));
    }
    // The costume table's entries by id.
    std::vector<std::pair<uint64_t, PreviewCostumeParts>> table;
    // What was dressed and emptied since the last build, in order.
    std::vector<std::string> steps;
    // Returns false without touching the output when the costume has no entry, which sends the
    // window back to dressing by the look.
    bool CostumeParts(uint64_t costume, PreviewCostumeParts* out) override {
        for (const auto& [id, parts] : table)
            if (id == costume) {
                *out = parts;
                return true;
            }
        return false;
    }
    void EmptyPart(int part) override { steps.push_back("empty " + std::to_string(part)); }
    void SetColour(uint32_t argb) override { colour = argb; }
    void SetAnimation(const std::string& name) override { animations.push_back(name); }
    void SetAddOn(const std::string&) override {}
    // Costume 16900012 is the one with an animation of its own, number 7, and with grade-up data;
    // 0 means none for both calls.
    int CostumeAnimation(uint64_t costume) override { return costume == 16900012 ? 7 : 0; }
    int CostumeGradeUp(uint64_t costume) override { return costume == 16900012 ? 89021 : 0; }
    std::vector<int> glowsStarted;
    int glow = 0;  // the glow on the model now, 0 none
    bool loopEnded = false;
    bool StartGlow(int effect) override {
        glowsStarted.push_back(effect);
        glow = effect;
        return true;
    }
    void StopGlow() override { glow = 0; }
    // Reading the flag also clears it, so one loop end can restart the glow once and not on every
    // update after it.
    bool TakeLoopEnded() override { return std::exchange(loopEnded, false); }
    std::vector<uint64_t> costumeEffects;
    bool costumeEffectShown = true;
    void SetCostumeEffect(uint64_t costume) override { costumeEffects.push_back(costume); }
    void ShowCostumeEffect(bool show) override { costumeEffectShown = show; }
    std::vector<std::vector<float>> lights;  // the world light direction at each draw
    void Draw(const int (&view)[4], const PreviewCamera& camera) override {
        draws.push_back({view[0], view[1], view[2], view[3]});
        cameras.push_back(camera);
        // The light direction is sampled while the draw runs, as the preview puts it in place just
        // for that time and reading it afterwards would show the world's light again.
        const float* l = WorldLightDirection();
        lights.push_back({l[0], l[1], l[2]});
    }
    // Drops the model but keeps the records, so a test can still read them after the window has
    // closed.
    void Release() override { exists = false; }
    bool Exists() const override { return exists; }
};

// Opens a preview on a player of gender 2 and class 11 whose data come from the fixture's fields.
// Each call of ownLook builds a new answer, so a test can change the hair, cover or style between
// two try-ons.
struct WebPreviewTest : ::testing::Test {
    WebPreviewTest() {
        fakes::ResetFrameworkState();
        saved = WebPreviewWorld();
        ownLook.assign(kPreviewLookSize, 0);
        // One piece of equipment with a 2 in the variant digit, to be shown by its base look, and
        // a costume in the second slot, the one that costumeView 2 selects.
        PutLookId(ownLook, 8, 2020000005ull);
        PutLookId(ownLook, kPreviewSecondCostumeAt, 26900100ull);
        WebPreviewWorld().ownGender = [] { return 2; };
        WebPreviewWorld().ownClass = [this] { return ownClass; };
        // Just these ids count as costumes; others, the wings among them, report kind 3. A new
        // costume id used in a test must be added here, or the preview will not treat it as a
        // costume.
        WebPreviewWorld().itemKind = [](uint64_t item, int* kind) {
            const bool costume = item == 16900012 || item == 16900013 || item == 16900328 ||
                                 (item >= 16900500 && item <= 16900509);
            *kind = costume ? kCostumeKind : 3;
            return true;
        };
        WebPreviewWorld().ownLook = [this] {
            PreviewOwnLook own;
            own.hair = hair;
            own.headCover = headCover;
            own.hairCode = 30;
            own.secondHair = 44;
            own.hairMode = hairMode;
            own.colour = 0x8000 | 31 << 10;
            own.costumeView = 2;
            // The pointer refers to the fixture's own buffer, so ownLook must not be resized while
            // the preview may still read it.
            own.look = ownLook.data();
            own.specialLook = specialLook;
            own.style = style;
            own.backDecoration = 7;
            own.backColour = 0x801F;
            return own;
        };
        // The same model is returned every time, so its records span all builds of a test.
        WebPreviewWorld().model = [this] { return &model; };
        wm = std::make_unique<WindowManager>();
        preview = std::make_unique<InterWebPreview>(nullptr, 0, 0);
        preview->Open(true);
    }
    ~WebPreviewTest() override {
        preview.reset();
        wm.reset();
        WebPreviewWorld() = saved;
        // A hair style test points the global tables at its own entries, so they are emptied here
        // for the next test.
        ClearHairStyleTables();
        fakes::ResetFrameworkState();
    }
    WebPreviewLinks saved;
    std::vector<uint8_t> ownLook;
    int hairMode = 0;
    int specialLook = 0, style = 0;
    int ownClass = 11;
    int hair = 3;
    bool headCover = false;
    FakePreviewModel model;
    fakes::FakeUiShell shell;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<InterWebPreview> preview;
};

TEST_F(WebPreviewTest, TheModelWearsTheTriedCostumeOverTheOwnLook) {
    preview->TryOn(16900012);
    ASSERT_EQ(model.builds.size(), 1u);
    const FakePreviewModel::BuildCall& b = model.builds.back();
    EXPECT_EQ(b.cls, 6) << "class 11 is built as 6";
    EXPECT_EQ(b.gender, 2);
    EXPECT_EQ(b.hairPart, 4) << "the own hair value + 1 without a head cover";
    // The own setting is 2, so a 1 shows that the preview overrides it for as long as a costume is
    // tried on.
    EXPECT_EQ(b.costumeView, 1) << "the tried costume sits in the first costume slot";
    EXPECT_EQ(LookId(b.look, kPreviewFirstCostumeAt), 16900012u);
    EXPECT_EQ(LookId(b.look, 8), 2000000005u) << "equipment shown by its base look";
    EXPECT_EQ(model.colour, 0xFFF80000u);
    const std::string idle = std::string("MF") + PreviewClassLetter(6) + "0101.ani";
    EXPECT_EQ(model.animations.back(), idle);
    // Taken off: the own look again, with the costume the own display setting shows.
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    ASSERT_EQ(model.builds.size(), 2u);
    EXPECT_EQ(model.builds.back().costumeView, 2);
    // The first slot is empty again, so the tried costume was written into a copy and not into the
    // player's own look.
    EXPECT_EQ(LookId(model.builds.back().look, kPreviewFirstCostumeAt), 0u);
    EXPECT_EQ(LookId(model.builds.back().look, kPreviewSecondCostumeAt), 26900100u);
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(model.builds.size(), 2u) << "taking off twice builds nothing";
}

// A costume of the costume table dresses its own parts over a bare model (not the look's
// costume rules): the body, the armour's hands and legs off for a head of its own, face and
// fifth part, then the entry's head or, without one, the own hair value as the model was built.
TEST_F(WebPreviewTest, ACostumeTableEntryDressesItsPartsAndTheHeadByItsRules) {
    // The four numbers are head, face, body and fifth part, which go to model parts 0, 1, 2 and 5.
    // A 0 means that the entry has no such part.
    model.table = {
        {16900500, {12, 13, 14, 15}},
        {16900501, {kClassThreeHead, 0, 20, 0}},
        {16900502, {kNoHead, 0, 21, 0}},
        {16900503, {0, 0, 22, 0}},
    };
    using Steps = std::vector<std::string>;
    // Parts 3 and 4 are the hands and legs of the armour; every row but the one with kNoHead
    // expects them to be emptied.
    const Steps emptied{"empty 3", "empty 4"};
    const auto with = [](Steps a, const Steps& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        uint64_t costume;
        int cls, hair;
        bool headCover;
        Steps want;
    };
    // The order of the steps is part of the check. For the first row the body 14 comes first, then
    // parts 3 and 4 are emptied, then follow the face 13, the fifth part 15 and the head 12.
    const Case cases[] = {
        {16900500, 11, 3, false,
         with(with({"dress 2 14"}, emptied), {"dress 1 13", "dress 5 15", "dress 0 12"})},
        // The class-3 head: class 3 wears it, another class keeps its own hair (3 + 1).
        {16900501, 3, 3, false, with(with({"dress 2 20"}, emptied), {"dress 0 30"})},
        {16900501, 11, 3, false, with(with({"dress 2 20"}, emptied), {"dress 0 4"})},
        // Under a head cover the own hair value 3 is head 2.
        {16900501, 11, 3, true, with(with({"dress 2 20"}, emptied), {"dress 0 2"})},
        // -1: no head of its own, so the armour's pieces stay on.
        {16900502, 11, 3, false, {"dress 2 21", "dress 0 4"}},
        {16900503, 11, 3, false, with(with({"dress 2 22"}, emptied), {"dress 0 4"})},
        // Without an own hair value nothing goes on the head.
        {16900503, 11, 0, false, with({"dress 2 22"}, emptied)},
    };
    for (const Case& c : cases) {
        ownClass = c.cls;
        hair = c.hair;
        headCover = c.headCover;
        preview->TryOn(c.costume);
        ASSERT_FALSE(model.builds.empty());
        EXPECT_TRUE(model.builds.back().look.empty())
            << c.costume << ": the look's costume rules stay out of it";
        EXPECT_EQ(model.steps, c.want) << c.costume << " class " << c.cls << " hair " << c.hair;
    }
    // A costume outside the table goes by the look, and the window dresses nothing itself.
    ownClass = 11;
    hair = 3;
    headCover = false;
    preview->TryOn(16900012);
    EXPECT_EQ(model.builds.back().look.size(), kPreviewLookSize);
    // Build clears the steps, so an empty list means that the window dressed nothing after this
    // last build.
    EXPECT_TRUE(model.steps.empty());
    // Taken off, the own shown costume (26900100, not in the table) goes by the look too.
    preview->TryOn(16900500);
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(model.builds.back().look.size(), kPreviewLookSize);
}

TEST_F(WebPreviewTest, TheAnimationButtonPlaysTheCostumesOwnAnimation) {
    // F stands for gender 2, and class 11 uses the letter of class 6, so the files are those of
    // the class the model is built as.
    const std::string prefix = std::string("MF") + PreviewClassLetter(6);
    preview->TryOn(16900012);
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(preview->animating, 1);
    EXPECT_EQ(model.animations.back(), prefix + "0007.ani");
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(preview->animating, 0);
    EXPECT_EQ(model.animations.back(), prefix + "0101.ani");
    // A costume without an animation number: the flag stays off, nothing is loaded.
    preview->TryOn(16900013);
    // Counts the loads so far, so that the press on the next line can be shown to load nothing,
    // not even the idle animation again.
    const size_t loaded = model.animations.size();
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(preview->animating, 0);
    EXPECT_EQ(model.animations.size(), loaded);
}

TEST_F(WebPreviewTest, TheCostumesGradeUpGlowPlaysWithItsAnimationAndEachLoop) {
    preview->TryOn(16900012);
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(model.glowsStarted, std::vector<int>{89021});
    // An ordinary update without a finished loop. If the window started the glow on every update,
    // it would be restarted each frame and never play through.
    preview->OnMessage(8, 0, 0);
    EXPECT_EQ(model.glowsStarted.size(), 1u) << "no loop ended: the glow is not restarted";
    model.loopEnded = true;
    preview->OnMessage(8, 0, 0);
    EXPECT_EQ(model.glowsStarted, (std::vector<int>{89021, 89021})) << "each loop plays it again";
    // Animation off: the glow goes, and a loop end no longer brings it back.
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(model.glow, 0);
    model.loopEnded = true;
    preview->OnMessage(8, 0, 0);
    EXPECT_EQ(model.glowsStarted.size(), 2u);
    // Taking the costume off and closing the window both end it.
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    ASSERT_EQ(model.glow, 89021);
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(model.glow, 0);
    // Putting the costume on again is enough to make the animation button work, so taking it off
    // did not forget which item was tried.
    preview->OnMessage(1012, PreviewButton::kPutOn, 0);
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    ASSERT_EQ(model.glow, 89021);
    preview->Open(false);
    EXPECT_EQ(model.glow, 0);
    // A costume without grade-up data starts none.
    preview->Open(true);
    preview->TryOn(16900013);
    preview->OnMessage(1012, PreviewButton::kAnimation, 0);
    EXPECT_EQ(model.glow, 0);
}

TEST_F(WebPreviewTest, TheCostumeShownBringsItsEffectHiddenOnlyUnderAHairStyle) {
    HairStyleTables& t = HairStyles();
    t.first.resize(2);
    // The code differs from the own hair code 30, so entry 1 can be chosen. Entry 0 is passed over
    // while the hair mode is 0, which leaves one style and the own look to step between.
    t.first[1].hairCode = 20;
    t.active = &t.first;
    // Worn: the tried costume's; taken off: the one the own display setting shows (second).
    preview->TryOn(16900012);
    EXPECT_EQ(model.costumeEffects.back(), 16900012u);
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(model.costumeEffects.back(), 26900100u);
    preview->TryOn(1008000243);
    EXPECT_EQ(model.costumeEffects.back(), 26900100u) << "no costume tried: the own one";
    // A style keeps an ordinary costume's effect, and hides a head-covering one's.
    preview->TryOn(16900012);
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    ASSERT_EQ(preview->styleIndex, 1);
    EXPECT_TRUE(model.costumeEffectShown);
    // Trying on another item returns the style to the own look, so the effect is visible until the
    // next style is chosen, and the index is 1 again after one press.
    preview->TryOn(16900328);
    EXPECT_TRUE(model.costumeEffectShown);
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    ASSERT_EQ(preview->styleIndex, 1);
    EXPECT_FALSE(model.costumeEffectShown);
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    ASSERT_EQ(preview->styleIndex, -1);
    EXPECT_TRUE(model.costumeEffectShown) << "back to the own look: shown again";
}

TEST_F(WebPreviewTest, HairStylesSkipTheOwnCodeAndWrapThroughTheOwnLook) {
    HairStyleTables& t = HairStyles();
    t.first.resize(4);
    std::strcpy(t.first[1].name, "Short");
    t.first[1].hairCode = 20;
    t.first[2].hairCode = 30;  // the own hair code: skipped
    std::strcpy(t.first[3].name, "Long");
    t.first[3].hairCode = 40;
    t.active = &t.first;
    preview->TryOn(1008000243);
    // The list still holds what earlier calls dressed; it is emptied so that the comparison covers
    // the style change alone.
    model.dressed.clear();
    // The steps from here go -1 to 1, past entry 0; 1 to 3, past entry 2 with the own code 30; and
    // 3 back to -1, the own look.
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    EXPECT_EQ(preview->styleIndex, 1) << "index 0 only with the own hair mode 1";
    EXPECT_EQ(preview->CaptionText(), "Short");
    // The style brings a matching face on part 1 first and then its hair code on part 0.
    const std::vector<std::pair<int, int>> face{{1, kStyleFaceFemale}, {0, 20}};
    EXPECT_EQ(model.dressed, face);
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    EXPECT_EQ(preview->styleIndex, 3);
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    EXPECT_EQ(preview->styleIndex, -1);
    EXPECT_EQ(preview->caption, kPreviewCaption);
    preview->OnMessage(1012, PreviewButton::kPrevStyle, 0);
    EXPECT_EQ(preview->styleIndex, 3) << "below -1 to the last entry";
    // With a hairdressing style worn, index 0 is the own look's two hair codes.
    hairMode = 1;
    preview->styleIndex = -1;
    model.dressed.clear();
    preview->OnMessage(1012, PreviewButton::kNextStyle, 0);
    EXPECT_EQ(preview->styleIndex, 0);
    EXPECT_EQ(preview->caption, kPreviewOwnHairCaption);
    // Entry 0 uses the player's values: the second hair code 44 goes on part 1 and the first, 30,
    // on part 0.
    const std::vector<std::pair<int, int>> own{{1, 44}, {0, 30}};
    EXPECT_EQ(model.dressed, own);
}

TEST_F(WebPreviewTest, TheSwatchGivesTheColourUnderTheCursor) {
    // Every pixel stores its own position, the row in the second byte and the column in the
    // lowest, so the colour picked tells which pixel was read. Column 10 in row 5 gives 050A. The
    // alpha is left at 0 to show that the window adds it.
    std::vector<uint32_t> pixels(126 * 65);
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 126; ++x)
            pixels[size_t(y) * 126 + size_t(x)] = uint32_t(y) << 8 | uint32_t(x);
    preview->SetSwatch(126, 65, pixels);
    preview->SetPosition(100, 20);
    preview->TryOn(1008000243);
    shell.mouseX = 100 + kSwatchLeft + 10;
    shell.mouseY = 20 + kSwatchTop + 5;
    preview->OnMessage(7, 0, 0);
    EXPECT_EQ(model.colour, 0xFF00050Au) << "alpha forced on";
    shell.mouseX = 100 + kSwatchLeft - 1;
    preview->OnMessage(7, 0, 0);
    EXPECT_EQ(model.colour, 0xFF00050Au) << "left of the swatch: nothing";
    // The swatch area is wider than the picture, so a cursor inside the area still needs a check
    // against the picture's size, or the read would fall into the next row or past the end. The
    // colour stays as it was.
    shell.mouseX = 100 + kSwatchRight;  // inside the area, past the picture's 126 columns
    preview->OnMessage(7, 0, 0);
    EXPECT_EQ(model.colour, 0xFF00050Au);
}

TEST_F(WebPreviewTest, TheModelIsDrawnInItsViewportWhileShownAndTheRegistryHeldOnce) {
    preview->SetPosition(100, 20);
    preview->TryOn(1008000243);
    preview->frame->Draw();  // the model comes with the frame's own draw
    ASSERT_EQ(model.draws.size(), 1u);
    // The viewport moves with the window: 18 to the right of and 152 below its position (100, 20),
    // with a fixed size of 194 by 313.
    EXPECT_EQ(model.draws[0], (std::vector<int>{118, 172, 194, 313}));
    EXPECT_NEAR(model.cameras[0].eye[0], 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(model.cameras[0].eye[2], -17.0f) << "angle 270 at zoom 17";
    preview->Open(true);
    // The fixture has opened the window once already, so the second Open must not take the hold
    // again; a single release on closing has to balance it.
    EXPECT_EQ(model.holds, (std::vector<int>{1}));
    preview->OnMessage(1012, PreviewButton::kClose, 0);
    EXPECT_EQ(model.holds, (std::vector<int>{1, 0}));
    EXPECT_FALSE(model.exists) << "the character goes with the window";
    preview->OnMessage(1098, 1, 0);
    EXPECT_EQ(model.draws.size(), 1u);
}

TEST_F(WebPreviewTest, TheModelLoadsOnAStoppedClockThatStartsAfresh) {
    // Starts from a known clock, so the check for less than a second does not depend on how long
    // earlier tests ran.
    ResetApplicationTimerForTests();
    preview->TryOn(1008000243);
    ASSERT_EQ(model.builds.size(), 1u);
    EXPECT_TRUE(model.builds[0].timerStopped) << "the load is no frame of its own";
    EXPECT_FALSE(ApplicationTimer().IsStopped()) << "running again once built";
    EXPECT_LT(ApplicationTimer().Seconds(), 1.0) << "from 0 again";
}

// The style byte and the hair: the own style rides on the model only under the special look,
// and a style that is a head of its own (10 and up) wears no hair there.
TEST_F(WebPreviewTest, TheSpecialLookKeepsTheStyleAndItsHeadWearsNoHair) {
    struct Case {
        int specialLook, style, wantStyle, wantHair;
    };
    const Case cases[] = {
        {0, 12, 0, 4},  // option off: no style, the own hair + 1
        {1, 9, 9, 4},   // a style below 10 keeps the hair
        {1, 10, 10, 0},
        {1, 12, 12, 0},
    };
    for (const Case& c : cases) {
        specialLook = c.specialLook;
        style = c.style;
        preview->TryOn(1008000243);
        ASSERT_FALSE(model.builds.empty());
        EXPECT_EQ(model.builds.back().style, c.wantStyle) << c.specialLook << " " << c.style;
        EXPECT_EQ(model.builds.back().hairPart, c.wantHair) << c.specialLook << " " << c.style;
        EXPECT_EQ(model.builds.back().backDecoration, 7);
        EXPECT_EQ(model.builds.back().backColour, 0x801F);
    }
}

// Around the preview's draw the terrain takes its side-render colours at the start of the day
// (the time of day held there only for that message) and the model is lit by the preview's own
// light; the world gets both back, and the terrain follows the time of day again on close.
TEST_F(WebPreviewTest, TheDrawHoldsTheDayAndTheLightOnlyForTheModel) {
    struct Seen {
        int kind, from, to;
        float blend;
    };
    std::vector<Seen> seen;
    // Notes the time of day at the moment of the message, because the preview changes it for that
    // call and gives it back before Draw returns.
    WebPreviewWorld().terrainMessage = [&seen](int kind) {
        const TimeOfDayState& t = TimeOfDay();
        seen.push_back({kind, t.fromPhase, t.toPhase, t.blend});
    };
    ResetWorldLightForTests();
    TimeOfDayState& day = TimeOfDay();
    day.fromPhase = TimePhase::kNight;
    day.toPhase = TimePhase::kDawn;
    day.blend = 0.4f;
    float world[3];
    std::copy(WorldLightDirection(), WorldLightDirection() + 3, world);
    preview->TryOn(1008000243);
    preview->frame->Draw();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 1047);
    EXPECT_EQ(seen[0].from, 0);
    EXPECT_EQ(seen[0].to, 3);
    EXPECT_EQ(seen[0].blend, 0.0f);
    EXPECT_EQ(day.fromPhase, TimePhase::kNight) << "the time of day is given back";
    EXPECT_EQ(day.toPhase, TimePhase::kDawn);
    EXPECT_EQ(day.blend, 0.4f);
    // Towards the preview's light: normalize(500, 1000, -500).
    ASSERT_EQ(model.lights.size(), 1u);
    // The length is the root of 1500000, about 1224.7, so the expected direction is about (0.408,
    // 0.816, -0.408).
    const float n = std::sqrt(500.0f * 500 + 1000.0f * 1000 + 500.0f * 500);
    EXPECT_NEAR(model.lights[0][0], 500 / n, 1e-5);
    EXPECT_NEAR(model.lights[0][1], 1000 / n, 1e-5);
    EXPECT_NEAR(model.lights[0][2], -500 / n, 1e-5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WorldLightDirection()[i], world[i]) << "the world's light is given back";
    preview->OnMessage(1012, PreviewButton::kClose, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, 1046);
    // The light and the time of day are shared by the whole process, so both are set back here
    // after the test changed them.
    ResetWorldLightForTests();
    day = TimeOfDayState{};
}

TEST_F(WebPreviewTest, TryingOnWingsAndCostumes) {
    const char c = PreviewClassLetter(6);
    preview->TryOn(1008000331);
    EXPECT_EQ(preview->wingKind, 1);
    // Wings are no costume, so they set the wing kind and leave the tried costume empty.
    EXPECT_EQ(preview->triedItem, 0u);
    EXPECT_EQ(preview->AddOnName(), std::string("M_WC") + c + "001.mdl");
    EXPECT_EQ(preview->AnimationName(), std::string("MF") + c + "0122.ani");
    // Taken off: no add-on, the idle animation.
    preview->OnMessage(1012, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(preview->AddOnName(), "");
    EXPECT_EQ(preview->AnimationName(), std::string("MF") + c + "0101.ani");
    preview->OnMessage(1012, PreviewButton::kPutOn, 0);
    EXPECT_EQ(preview->AddOnName(), std::string("M_WC") + c + "001.mdl");
    // This id lies in the hole between the wing ids and has kind 0, so trying it on clears the
    // add-on left by the wings before it.
    preview->TryOn(1008000243);
    EXPECT_EQ(preview->AddOnName(), "");
    preview->TryOn(16900012);
    EXPECT_EQ(preview->triedItem, 16900012u);
    EXPECT_EQ(preview->zoom, 17.0f);
    EXPECT_EQ(preview->angle, 270.0f);
    EXPECT_EQ(preview->caption, kPreviewCaption);
}

TEST_F(WebPreviewTest, TurningZoomAndTheWheelStayInTheirRanges) {
    preview->TryOn(1008000331);
    // The zoom starts at 17, its near limit, so ten steps closer must leave it there. Message 1026
    // is the step sent for a button that is held down.
    for (int i = 0; i < 10; ++i)
        preview->OnMessage(1026, PreviewButton::kLarger, 0);
    EXPECT_FLOAT_EQ(preview->zoom, 17.0f);
    for (int i = 0; i < 200; ++i)
        preview->OnMessage(1026, PreviewButton::kSmaller, 0);
    EXPECT_FLOAT_EQ(preview->zoom, 29.0f);
    preview->OnWheel(120);
    // One wheel step of 120 brings the camera 0.6 nearer, to 28.4.
    EXPECT_FLOAT_EQ(preview->zoom, 29.0f - 0.6f);
    // As an unsigned value this is 65416. It has to be read as a signed 16-bit number to mean
    // -120; otherwise the step would zoom in and not out.
    preview->OnWheel(static_cast<uint16_t>(-120));  // the 16-bit delta of a step back
    EXPECT_FLOAT_EQ(preview->zoom, 29.0f);
    preview->angle = 359.0f;
    preview->OnMessage(1026, PreviewButton::kTurnLeft, 0);
    // One step turns by 2.5 degrees and the angle wraps at 360: 359 + 2.5 = 361.5 becomes 1.5. The
    // other way, 1 - 2.5 = -1.5 becomes 358.5.
    EXPECT_FLOAT_EQ(preview->angle, 1.5f);
    preview->angle = 1.0f;
    preview->OnMessage(1026, PreviewButton::kTurnRight, 0);
    EXPECT_FLOAT_EQ(preview->angle, 358.5f);
    preview->OnMessage(1012, PreviewButton::kCentre, 0);
    EXPECT_FLOAT_EQ(preview->angle, 270.0f);
    preview->OnMessage(1012, PreviewButton::kClose, 0);
    EXPECT_FALSE(preview->IsShown());
    const float before = preview->zoom;
    preview->OnWheel(120);
    EXPECT_EQ(preview->zoom, before) << "the wheel zooms only a shown preview";
}

}  // namespace
