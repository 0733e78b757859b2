/*
 * Shows web pages over the game by placing a browser under an image bar. OpenPage is the main
 * entry: it checks whether a page may open, closes what is showing, prepares address, form data
 * and sizes for the kind, and passes them to ShowBar or OpenTitledPage; the mall goes to the flash
 * window instead. The payment windows and the bars share one browser, so a new one replaces the
 * old. Game state is read through the links of WebWindowWorld, with a default where a link is
 * absent. Preview packets and clicks on the close buttons arrive in OnMessage.
 */
#include "windows/trade/web/InterWeb.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Environment.h"
#include "platform/window/WindowMessages.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/trade/web/InterWebPreview.h"
#include "framework/LinkTables.h"

namespace pw = platform::window;

namespace {

constexpr const char* kBar1024 = "..\\datas\\interface\\DATA\\web_bar_1024.bmp";
constexpr const char* kBar980 = "..\\datas\\interface\\DATA\\web_bar_980.bmp";
constexpr const char* kBarNew = "..\\datas\\interface\\DATA\\web_bar_new_1024.bmp";
constexpr const char* kCashImage = "..\\datas\\interface\\DATA\\web_wnd_mcash.bmp";
constexpr const char* kPayCloseImage = "..\\datas\\interface\\DATA\\web_wnd_payclose.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kClickCloseImage = "..\\datas\\interface\\DATA\\web_btn_clkclose.bmp";
// Used only for its height, so that pages are placed in the space above the main interface bar.
constexpr const char* kMainBar = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr int kTitleY = 3, kTitleHeight = 20;
constexpr int kPageHeight = 600, kTitledPageHeight = 700;
constexpr int kSystemChannel = 9, kRefusalChannel = 12;
// Put into WebLoadingKind before the board or party page is navigated to; the payment windows set
// 0.
constexpr int kBrowserBoard = 1, kBrowserParty = 3;

using linktables::Ask;

const WebWindowLinks& L() {
    return WebWindowWorld();
}

void Line(int text, int channel) {
    if (L().systemLine)
        L().systemLine(text, channel);
}

bool Shown(const InterWindow* f) {
    return f && f->visible;
}

ButtonClass* Button(INTERBASE* owner, InterWindow* frame, int x, int y, const char* image,
                    int id) {
    ButtonClass* b = CreateImageButton(owner, frame, static_cast<float>(x),
                                       static_cast<float>(y), image, id, 0, 0);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    return b;
}

InterWindow* Frame(INTERBASE* owner, const char* image, int x, int y) {
    auto* f = new InterWindow(x, y, image, owner, false);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(false);
    f->visible = 0;
    return f;
}

// The close picture is measured so that its button ends 6 pixels from the right edge: a bar 1024
// wide with a 17-pixel button puts it at x 1001.
void TitledBarLayout(InterWindow* f, int text, INTERBASE* owner, int id) {
    f->SetTitle(MainText(text), true);
    f->SetTitleLayout(kTitleY, kTitleHeight);
    int bw = 0, bh = 0;
    UiShell().ImageFileSize(kCloseImage, &bw, &bh);
    Button(owner, f, f->width - bw - 6, kTitleY, kCloseImage, id);
}

}  // namespace

WebPageSettings& WebPages() {
    static WebPageSettings s;
    return s;
}

void LoadWebPageSettingsFromEnvironment() {
    WebPageSettings& pages = WebPages();
    const auto address = [](const char* name, std::string* to) {
        const std::string v = platform::base::GetEnvironmentSetting(name);
        if (v.empty())
            return;
        if (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0)
            *to = v;
        else
            LogLine("web page setting %s refused : not an http or https address", name);
    };
    address("CLIENT_WEB_BOARD_ADDRESS", &pages.boardAddress);
    address("CLIENT_WEB_PARTY_LIST_ADDRESS", &pages.partyListAddress);
    const std::string code = platform::base::GetEnvironmentSetting("CLIENT_WEB_SERVICE_CODE");
    if (!code.empty())
        pages.serviceCode = code;
}

WebWindowLinks& WebWindowWorld() {
    static WebWindowLinks l;
    return l;
}

bool IsWebBarredMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

std::string BoardPostData(const std::string& loginId, const std::string& webKey,
                          const std::string& serviceCode) {
    // The fields are parted by vertical tabs. With '|' for the tab, the values "ann", "k1" and "c"
    // give "qvmac=|ann|k1|c|1||"; the order and the two closing tabs are part of the format.
    return "qvmac=\v" + loginId + "\v" + webKey + "\v" + serviceCode + "\v1\v\v";
}

bool SendWebMallRequest(uint8_t sub) {
    // Header (id 0, opcode 212, payload 8), then the sub-command and seven zero bytes.
    uint8_t packet[14] = {};
    packet[2] = static_cast<uint8_t>(kWebMallRequestOpcode & 0xFF);
    packet[3] = static_cast<uint8_t>(kWebMallRequestOpcode >> 8);
    packet[4] = 8;
    packet[6] = sub;
    const auto& send = WebMall().send;
    // False without a send link or when the link reports failure; SendMallClosed logs only on
    // true.
    return send && send(packet, sizeof packet);
}

InterWeb::InterWeb(OBJECT* manager) : INTERBASE() {
    owner = manager;
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // The frames are created hidden with y at the screen height, just below the visible area. The
    // methods that show them work out the real position first.
    const int x0 = sw - ImageWidth(kBar1024);
    // Page 0 is the 1024 bar and page 1 the 980 bar; OpenPage picks one with kSelectPage.
    const char* pages[] = {kBar1024, kBar980};
    webBar = new InterWindow(x0, sh, pages, 2, this);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, webBar);
    webBar->ShowCloseButton(false);
    webBar->SetTitle("", true);
    webBar->SetTitleLayout(kTitleY, kTitleHeight);
    webBar->visible = 0;
    barClose = Button(this, webBar, ImageWidth(kBar1024) - 23, 6, kCloseImage,
                      WebControl::kBarClose);
    titledBar = Frame(this, kBarNew, x0, sh);
    TitledBarLayout(titledBar, WebText::kTitledBar, this, WebControl::kTitledClose);
    titledBar2 = Frame(this, kBarNew, x0, sh);
    TitledBarLayout(titledBar2, WebText::kTitledBar2, this, WebControl::kTitled2Close);
    cashWindow = Frame(this, kCashImage, x0, sh);
    {
        int bw = 0, bh = 0;
        UiShell().ImageFileSize(kCloseImage, &bw, &bh);
        Button(this, cashWindow, cashWindow->width - bw - 12, 12, kCloseImage,
               WebControl::kCashClose);
    }
    payCloseWindow = Frame(this, kPayCloseImage, x0, sh);
    {
        int bw = 0, bh = 0;
        UiShell().ImageFileSize(kClickCloseImage, &bw, &bh);
        Button(this, payCloseWindow, payCloseWindow->width - bw - 26, 13, kClickCloseImage,
               WebControl::kPayClose);
    }
    // Receives the addresses of this window's x and y, not copies of their values.
    flash = new InterWebFlash(this, &x, &y);
    preview = new InterWebPreview(this, 0, 0);
}

InterWeb::~InterWeb() {
    // The browser is not one of the frames, so it is closed separately, before the frames are
    // hidden and the owned objects deleted.
    CloseBrowser();
    HideFrames({webBar, titledBar, titledBar2, cashWindow, payCloseWindow});
    DeleteOwnedObjects();
    flash = nullptr;
    preview = nullptr;
}

bool InterWeb::IsOpen() const {
    return Shown(webBar) || Shown(titledBar);
}

bool InterWeb::IsFlashMallOpen() const {
    return flash && flash->IsOpen();
}

void InterWeb::CloseBrowser() {
    if (browser) {
        browser->Close();
        browser.reset();
    }
}

// The old browser goes first, so a failed Create leaves none at all. The member is assigned only
// after Create succeeds, so a non-null browser is one that was created.
bool InterWeb::NewBrowser(const pw::RECT& r) {
    CloseBrowser();
    auto b = std::make_unique<CWndBrowser>();
    if (!b->Create(pw::kMainWindowHandle, 0, nullptr, &r, 0))
        return false;
    browser = std::move(b);
    return true;
}

void InterWeb::SendMallClosed() {
    if (SendWebMallRequest(kWebMallClosed))
        LogLine("web mall close sent");
    // Set even if the send failed. The next click on the close button then closes the page locally
    // instead of trying the request again.
    mallCloseSent = 1;
}

// Clearing mallCloseSent lets the next close click send a request again. Only the low 16 bits of
// value are kept.
void InterWeb::SetMallOpenedByServer(bool on, int value) {
    mallOpenedByServer = on ? 1 : 0;
    mallCloseSent = 0;
    mallValue = static_cast<uint16_t>(value);
}

// The refusals for map, kind, shop and ability reset come before anything is closed, so a refused
// request leaves the present page alone. After them, asking for the kind that is already open acts
// as a toggle, while another kind closes the present page and goes on to open its own.
void InterWeb::OpenPage(int kind, const char* text, int value) {
    // 1. and 2.
    if (IsWebBarredMap(Ask(L().currentMap, 0))) {
        Line(WebText::kBarredMap, kSystemChannel);
        return;
    }
    // These three kinds are refused with a message, whereas other numbers outside the list below
    // are dropped silently.
    if (kind == 0 || kind == 2 || kind == 6) {
        Line(WebText::kRefusedKind, kRefusalChannel);
        return;
    }
    // 3. and 4.
    if (Ask(L().personalShopBusy, false) || Ask(L().abilityResetMode, false))
        return;
    using namespace WebPageKind;
    if (kind != kPlainBar && kind != kBoard && kind != kNamedPage && kind != kClose &&
        kind != kMallOpen && kind != kPartyList && kind != kTitled)
        return;
    // 5. Whatever is shown closes first; the kind that is open closes and stays closed.
    if (IsOpen() || kind == kClose) {
        if (flash)
            flash->OpenPage(kMallPageClose, nullptr, 0);
        ShowFrame(webBar, false);
        ShowFrame(titledBar, false);
        ShowFrame(titledBar2, false);
        WebViewOpenFlag() = false;
        CloseBrowser();
        if (preview)
            preview->Open(false);
        previewShown = 0;
        // With the board open, a second kBoard request closes it and stops here, while kNamedPage
        // passes on and opens. Resetting currentKind to kClose lets the next request for the same
        // kind open it again.
        if (kind == currentKind || kind == kClose) {
            currentKind = kClose;
            if (WebMall().restoreCursor)
                WebMall().restoreCursor();
            return;
        }
    }
    // 6. A screen 800 pixels wide shows no page.
    if (UiShell().ScreenWidth() == kNarrowScreen) {
        // kTitled has no message of its own and is refused silently.
        switch (kind) {
            case kPlainBar: Line(1814, kSystemChannel); break;
            case kBoard: Line(1816, kSystemChannel); break;
            case kNamedPage: Line(1813, kSystemChannel); break;
            case kMallOpen: Line(1817, kSystemChannel); break;
            case kPartyList: Line(1818, kSystemChannel); break;
            default: break;
        }
        // No page opened, so a later close click must not report a closed mall to the server.
        mallOpenedByServer = 0;
        return;
    }
    // 7.
    const int sh = UiShell().ScreenHeight();
    std::string address, post;
    const char* headers = "";
    // Defaults for the wide bar; kPlainBar replaces both with the size of the 980 bar.
    barHeight = ImageHeight(kBar1024);
    browserWidth = ImageWidth(kBar1024);
    switch (kind) {
        case kPlainBar:
            webBar->OnMessage(UiMessageKind::kSelectPage, 1, 0);
            barHeight = ImageHeight(kBar980);
            browserWidth = ImageWidth(kBar980);
            // Fills the height down to one pixel above the main bar: a screen 768 high with bars
            // of 30 and 100 leaves 637. ShowBar then works out (768 - 637 - 30 - 100) / 2, which
            // is 0, so the bar touches the top.
            browserHeight = sh - barHeight - ImageHeight(kMainBar) - 1;
            break;
        case kBoard: {
            const std::string id = Ask(L().loginId, std::string());
            // The form is built around the login id, so without one no page is requested.
            if (id.empty())
                return;
            webBar->OnMessage(UiMessageKind::kSelectPage, 0, 0);
            webBar->ChangeTitle(MainText(WebText::kBoardTitle));
            browserHeight = kPageHeight;
            post = BoardPostData(id, Ask(L().webKey, std::string()), WebPages().serviceCode);
            address = WebPages().boardAddress;
            headers = kShopPageHeaders;
            WebLoadingKind = kBrowserBoard;
            break;
        }
        case kNamedPage:
            webBar->OnMessage(UiMessageKind::kSelectPage, 0, 0);
            webBar->ChangeTitle(text && *text ? text : "");
            browserHeight = kPageHeight;
            address = text && *text ? text : MainText(WebText::kNamedPageDefault);
            break;
        case kMallOpen:
            // The mall draws its own window, so this case returns before currentKind is set and
            // before a bar or browser is made.
            if (flash)
                flash->OpenPage(kMallPageOpen, text, value);
            return;
        case kPartyList: {
            const std::string id = Ask(L().loginId, std::string());
            if (id.empty())
                return;
            const int level = Ask(L().ownLevel, 0);
            if (level < kPartyListLevel) {
                Line(WebText::kPartyLevel, kSystemChannel);
                return;
            }
            webBar->OnMessage(UiMessageKind::kSelectPage, 0, 0);
            webBar->ChangeTitle(MainText(WebText::kPartyTitle));
            browserHeight = kPageHeight;
            char form[160];
            // The channel link counts from 0 and the form from 1, so channel 0 is sent as 1.
            // snprintf cuts a longer form to 159 characters and the terminator.
            std::snprintf(form, sizeof form, "G_SERVER=%d&G_CHANNEL=%d&G_LEVEL=%d&G_CHARNAME=%s",
                          Ask(L().serverNumber, 0), Ask(L().channel, 0) + 1, level,
                          Ask(L().ownName, std::string()).c_str());
            post = form;
            address = WebPages().partyListAddress;
            headers = kShopPageHeaders;
            WebLoadingKind = kBrowserParty;
            break;
        }
        case kTitled:
            // Set here because the return skips the common assignment after the switch.
            currentKind = kind;
            OpenTitledPage(text);
            return;
        default:
            return;
    }
    currentKind = kind;
    // The plain bar has no close button; it is closed by another OpenPage call.
    if (barClose)
        barClose->visible = kind == kPlainBar ? 0 : 1;
    ShowBar(address, post, headers);
}

// Uses the sizes OpenPage has just stored and centres bar and page together above the main bar. On
// a 1280 by 1024 screen with a 1024 by 600 page and bars of 30 and 100, x is 128 and y is (1024 -
// 600 - 30 - 100) / 2 = 147, and the browser covers y 177 to 777.
void InterWeb::ShowBar(const std::string& address, const std::string& post,
                       const char* headers) {
    // 8.
    WebViewOpenFlag() = true;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    webBar->x = (sw - browserWidth) / 2;
    webBar->y = (sh - browserHeight - barHeight - ImageHeight(kMainBar)) / 2;
    // Stretches the frame over the page as well, so bar and browser area count as one window.
    webBar->height = barHeight + browserHeight;
    ShowFrame(webBar, true);
    const pw::RECT r{webBar->x, webBar->y + barHeight, webBar->x + browserWidth,
                     webBar->y + barHeight + browserHeight};
    // Recorded before the browser is made, so both values describe the last request even when
    // Create fails.
    lastAddress = address;
    lastHadForm = !post.empty();
    // Without a browser the bar stays shown without a page.
    if (NewBrowser(r))
        browser->Navigate(address.c_str(), post.c_str(), headers);
}

void InterWeb::OpenTitledPage(const char* address) {
    if (!address || !*address)
        return;
    WebViewOpenFlag() = true;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    browserHeight = kTitledPageHeight;
    barHeight = titledBar2->height;
    browserWidth = titledBar2->width;
    titledBar2->x = (sw - browserWidth) / 2;
    // With a screen 1024 high and bars of 30 and 100 this is (1024 - 700 - 100 - 30 + 9) / 2 =
    // 101. The browser starts one pixel below the bar, at 132.
    titledBar2->y = (sh - kTitledPageHeight - ImageHeight(kMainBar) - barHeight + 9) / 2;
    ShowFrame(titledBar2, true);
    const pw::RECT r{titledBar2->x, titledBar2->y + barHeight + 1, titledBar2->x + browserWidth,
                     titledBar2->y + barHeight + 1 + kTitledPageHeight};
    lastAddress = address;
    lastHadForm = false;
    // A browser that still exists is moved and reused; only without one is a new one created at
    // the same rectangle.
    if (browser) {
        browser->SetRect(r);
        browser->Navigate(address, "", "");
    } else if (NewBrowser(r)) {
        browser->Navigate(address, "", "");
    }
}

// Opens a page of the given size at the screen's centre: which 0 puts it with the cash window, 1
// with the pay-close window, and other values do nothing. A null or empty address falls back to
// the mall login page on the sign-in host.
void InterWeb::OpenPaymentWindow(int which, const char* address, int width, int height) {
    if (which < 0 || which > 1)
        return;
    const std::string page =
        address && *address ? address : MallSettings().signInHost + "/game_login/mall_login.qvx";
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Right and bottom are added to the halved left and top, so the page keeps its exact size even
    // when the difference is odd.
    const pw::RECT r{(sw - width) / 2, (sh - height) / 2, (sw - width) / 2 + width,
                     (sh - height) / 2 + height};
    // The cash window is centred by its own width and starts 40 pixels above the page. The
    // pay-close window shares the page's left edge and ends exactly where the page begins.
    if (which == 0) {
        cashWindow->x = (sw - cashWindow->width) / 2;
        cashWindow->y = r.top - 40;
        ShowFrame(cashWindow, true);
    } else {
        // The working directory is never changed by a page, so there is nothing to save.
        payCloseWindow->x = (sw - width) / 2;
        payCloseWindow->y = (sh - height) / 2 - payCloseWindow->height;
        ShowFrame(payCloseWindow, true);
    }
    WebLoadingKind = 0;
    lastAddress = page;
    lastHadForm = false;
    if (browser) {
        browser->Navigate(page.c_str(), "", kShopPageHeaders);
    } else if (NewBrowser(r)) {
        browser->Navigate(page.c_str(), "", kShopPageHeaders);
    }
}

void InterWeb::UpdateBrowserPosition() {
    if (browser)
        browser->UpdatePosition();
}

void InterWeb::ShowPreview(bool show, uint64_t itemId) {
    if (!preview)
        return;
    if (!show && !preview->IsShown())
        return;
    if (!show) {
        preview->Open(false);
        previewShown = 0;
        return;
    }
    // Placed only when it opens. For a preview already on screen just the item changes, so its
    // position is kept. With the mall frame at x 100 and 900 wide, it opens at x 747.
    if (!preview->IsShown()) {
        preview->Open(true);
        if (flash && flash->frame)
            preview->SetPosition(flash->frame->x + flash->frame->width - 253,
                                 flash->frame->y + 38);
    }
    previewShown = 1;
    preview->TryOn(itemId);
}

// Handles two messages: one closes the preview, the other tries on an item. The first needs only
// the 4 bytes up to the opcode; the second needs 15, which are the 6-byte header, an 8-byte item
// id and the force byte.
void InterWeb::OnPreviewPacket(const uint8_t* p, int length) {
    if (!p || length < 4)
        return;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | (p[3] << 8));
    if (opcode == kPreviewCloseMessage) {
        ShowPreview(false, 0);
        return;
    }
    if (opcode != kPreviewItemMessage || length < 15)
        return;
    uint64_t item = 0;
    // Low byte first: bytes 1, 2 and six zeros give item 513.
    for (int i = 0; i < 8; ++i)
        item |= static_cast<uint64_t>(p[6 + i]) << (8 * i);
    const bool force = p[14] != 0;
    // Without the force byte an item is previewed only while the flash mall is open.
    if (!force && !IsFlashMallOpen())
        return;
    int gender = 0;
    // An item whose gender can't be looked up is ignored, as is one that doesn't match the own
    // character's gender.
    if (!L().itemGender || !L().itemGender(item, &gender))
        return;
    if (gender != Ask(L().ownGender, 0))
        return;
    ShowPreview(true, item);
}

intptr_t InterWeb::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // The web window is none of the manager's packet receivers: the receive loop's own copy
    // (extra 0) is the one it reads.
    if (kind == 1006 && extra == 0) {
        const auto* packet = reinterpret_cast<const uint8_t*>(param);
        // Read within the length the dispatcher received, whatever the header claims.
        if (packet)
            OnPreviewPacket(packet, ReceivedPacketLength());
        return 1;
    }
    if (kind != UiMessageKind::kClick)
        return 1;
    switch (param) {
        case WebControl::kBarClose:
        case WebControl::kTitledClose:
            // A click counts only if its own bar is showing, so a late click on a hidden bar
            // closes nothing.
            if ((param == WebControl::kBarClose && !Shown(webBar)) ||
                (param == WebControl::kTitledClose && !Shown(titledBar)))
                break;
            // For a mall opened by the server, the first click only sends the close request and
            // leaves the page up. SendMallClosed sets mallCloseSent, so a second click closes it
            // here.
            if (mallOpenedByServer && !mallCloseSent)
                SendMallClosed();
            else
                OpenPage(WebPageKind::kClose, nullptr, 0);
            break;
        case WebControl::kTitled2Close:
            if (Shown(titledBar2))
                OpenPage(WebPageKind::kClose, nullptr, 0);
            break;
        case WebControl::kCashClose:
        case WebControl::kPayClose: {
            InterWindow* f = param == WebControl::kCashClose ? cashWindow : payCloseWindow;
            // The browser is shared with the page bars, so it is closed only if this payment
            // window was really showing.
            if (Shown(f)) {
                ShowFrame(f, false);
                CloseBrowser();
            }
            break;
        }
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(WebWindowLinks, WebWindowWorld(), currentMap, personalShopBusy, abilityResetMode,
                  systemLine, loginId, webKey, ownLevel, ownName, serverNumber, channel, ownGender,
                  itemGender);
