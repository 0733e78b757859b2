/*
 * Shows the item-mall movie in a frame, gives it one text of account and character data, and turns
 * its commands into browser pages. OpenPage is the way in: it opens the window, hides it, or sends
 * a close request. Opening loads the movie, builds the text into mallParameters and then passes it
 * once, guarded by parametersPassed. Game data and requests go through the WebMall() links.
 * Drawing and text input lend the movie the main window just for the length of the call.
 */
#include "ui/flash/InterWebFlash.h"

#include <cstdio>

#include "core/Texture.h"
#include "framework/Log.h"
#include "platform/net/Winsock.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/web/CWndBrowser.h"
#include "framework/LinkTables.h"

namespace pw = platform::window;

namespace {

using linktables::Ask;
using linktables::Run;

bool IsMouseMessage(uint32_t m) {
    return (m >= 512 && m <= 515) || (m >= 519 && m <= 522);
}

// Key-up, character and input-method messages. Key-down (256) is absent because OnWindowMessage
// filters it by key.
bool IsTextInputMessage(uint32_t m) {
    return m == 257 || m == 258 || (m >= 269 && m <= 271) || (m >= 641 && m <= 646) || m == 648 ||
           m == 656 || m == 657;
}

// Stands before each field of the mall text and once more at its end, so five fields take six
// marks.
constexpr char kFieldMark = 0x0B;

}  // namespace

WebMallSettings& MallSettings() {
    static WebMallSettings settings;
    return settings;
}

WebMallLinks& WebMall() {
    static WebMallLinks links;
    return links;
}

// A 1280 wide screen and a 1000 wide picture give 140 on each side. An 800 wide screen gives -100,
// which becomes 0.
int MallFrameOffset(int screen, int picture) {
    const int d = (screen - picture) / 2;
    return d < 0 ? 0 : d;
}

InterWebFlash::InterWebFlash(OBJECT* webWindow, int32_t* webX, int32_t* webY) : INTERBASE() {
    owner = webWindow;
    LinkParent(webX, webY);
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMallFrameImage, &w, &h);
    frame = CreateFrameWindow(this, static_cast<float>(MallFrameOffset(UiShell().ScreenWidth(), w)),
                              static_cast<float>(MallFrameOffset(UiShell().ScreenHeight(), h)),
                              kMallFrameImage, 0, 0, 0, 1);
    closeButton = CreateImageButton(this, frame, kMallCloseX, kMallCloseY, kMallCloseImage,
                                    kMallCloseId, 0, 0);
    AddFrameKeyHandler(kMallKeyClass, frame);
}

InterWebFlash::~InterWebFlash() {
    DeleteOwnedObjects();
    frame = nullptr;
    closeButton = nullptr;
    mallParameters.clear();
    CloseFlash();
}

bool InterWebFlash::IsOpen() const {
    return frame && frame->visible;
}

// Each message is answered with 1. Draw relies on the IsOpen test made here, since it reads frame
// without checking it.
intptr_t InterWebFlash::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            // The frame asks its first child to draw after its own picture; the draw pass's
            // own call (pass 0) and the frame's hover passes are not a second picture.
            if (param == UiDrawPass::kMain && IsOpen())
                Draw();
            return 1;
        case UiMessageKind::kUpdate:
            if (IsOpen() && view)
                UpdateFlash();
            return 1;
        // The button does not hide the window. Kind 0 is neither 7 nor 5, so OpenPage only sends
        // the close request and the frame stays until a call with kMallPageClose.
        case UiMessageKind::kClick:
            if (param == kMallCloseId)
                OpenPage(0, nullptr, 0);
            return 1;
        case 1097:
            Centre();
            return 1;
        default:
            return 1;
    }
}

void InterWebFlash::OpenPage(int kind, const char*, int value) {
    if (kind == kMallPageOpen)
        Open(value);
    else if (kind == kMallPageClose)
        Close();
    else
        SendCloseRequest();
}

// The movie has to be loaded and mallParameters built before OnFlashLoaded runs, as that call
// hands the text to the view and marks it passed.
void InterWebFlash::Open(int value) {
    if (!frame)
        return;
    frame->visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    OpenFlash(kMallMovie, kMallMovieWidth, kMallMovieHeight, 0);
    BuildMallParameters(value);
    Run(WebMall().chatInputFocus, false);
    Run(WebMall().closeOptionsAndInventory);
    // The movie was loaded into the control just now: it gets its parameters at once, and the
    // later ready-state report finds them passed.
    OnFlashLoaded();
    LogLine("web mall shown at %d,%d, movie %s", frame->x, frame->y,
            view && view->Player() ? "playing" : "not loaded");
}

// Hides the window without closing the movie, which the destructor does. Clearing parametersPassed
// lets the next Open pass a new text.
void InterWebFlash::Close() {
    if (frame) {
        frame->visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(frame);
    }
    parametersPassed = 0;
    Run(WebMall().chatInputFocus, true);
    Run(WebMall().setWebViewOpen, false);
    Run(WebMall().restoreCursor);
    Run(WebMall().clickWebWindow, kWebCashFrameClose);
    Run(WebMall().clickWebWindow, kWebPaymentFrameClose);
    LogLine("web mall hidden");
}

void InterWebFlash::SendCloseRequest() {
    // Header (id 0, opcode 212, payload 8), then the sub-command and seven zero bytes.
    uint8_t packet[14] = {};
    // The opcode goes low byte first: 212 gives 0xD4 in byte 2 and 0 in byte 3. The length in byte
    // 4 leaves out the 6-byte header, so 6 + 8 makes the 14 bytes sent.
    packet[2] = kWebMallRequestOpcode & 0xFF;
    packet[3] = kWebMallRequestOpcode >> 8;
    packet[4] = 8;
    packet[6] = kWebMallClosed;
    if (Ask(WebMall().send, false, packet, static_cast<int>(sizeof packet)))
        LogLine("web mall close requested");
}

void InterWebFlash::BuildMallParameters(int value) {
    const WebMallLinks& l = WebMall();
    // Without an account id nothing is changed: mallParameters keeps its former text and the
    // web-view flag is not raised.
    const std::string account = Ask(l.accountId, std::string());
    if (account.empty())
        return;
    // WebLoadingPicture knows kinds 0 to 3 only, so with 5 a browser window created afterwards
    // loads no picture.
    WebLoadingKind = 5;
    requestValue = value;
    const int premium = Ask(l.premiumMark, 0);
    const int premiumCode = premium == 1 ? 69 : premium == 2 ? 70 : 0;
    const std::string name = Ask(l.ownName, std::string());
    const std::string address = Ask(l.serverAddress, std::string());
    const std::string& code = MallSettings().mallCode;
    char inner[kMallInnerTextSize];
    // A text that does not fit is logged and left empty; what follows is appended all the same.
    if (!safe_sprintf(inner, sizeof inner, "QV,%d,%s,%d,%d,%s,%s,%s,%d,%u,%s,%s,%d",
                      static_cast<int>(Ask(l.serverId, 0u)), name.c_str(), premiumCode,
                      Ask(l.emptyBagSlots, 0), "NONE", code.c_str(), "NONE",
                      Ask(l.pcRoomBenefit, false) ? 2 : 0,
                      platform::net::inet_addr(address.c_str()), std::to_string(value).c_str(),
                      "\xB5\xB5", Ask(l.ownLevel, 0)))
        inner[0] = 0;
    std::string text = inner;
    text += ",0";
    text += ",1";
    const int side = Ask(l.ownSide, 0);
    if (side == 1)
        text += ",1";
    else if (side == 2)
        text += ",2";
    if (premium != 0) {
        const std::vector<MallBuffIcon> icons =
            Ask(l.buffIcons, std::vector<MallBuffIcon>(), kMallBuffSlots);
        const size_t n = icons.size() < size_t(kMallBuffSlots) ? icons.size() : kMallBuffSlots;
        // Reading stops at the first empty slot, and at 50 even if the link returns more. Kinds 8
        // and 9 each add a field of end date, space and end time. With a premium mark but neither
        // kind listed no field is added, while no mark at all adds a single 0.
        for (size_t i = 0; i < n && !icons[i].empty; ++i) {
            if (icons[i].kind != 8 && icons[i].kind != 9)
                continue;
            text += ",";
            text += icons[i].endDate;
            text += " ";
            text += icons[i].endTime;
        }
    } else {
        text += ",0";
    }
    // Account id, member code, mall code, "1" and the inner text, each after the field mark,
    // and one mark to close.
    const std::string fields[] = {account, Ask(l.memberCode, std::string()), code, "1", text};
    std::string outer;
    for (const std::string& field : fields) {
        outer += kFieldMark;
        outer += field;
    }
    outer += kFieldMark;
    // Raised here and not in Open, so that a missing account leaves it alone; Close lowers it.
    Run(l.setWebViewOpen, true);
    mallParameters = std::move(outer);
}

// Open calls this directly and the ready-state report may come later. The first call passes the
// text, and further ones are dropped until Close clears the flag.
void InterWebFlash::OnFlashLoaded() {
    if (parametersPassed)
        return;
    parametersPassed = 1;
    if (view)
        view->SetVariable(kMallVariable, mallParameters);
}

void InterWebFlash::OnFlashCommand(std::string command, std::string) {
    const WebMallLinks& l = WebMall();
    // Each command clicks one browser frame closed before it opens its own page: gameCash the
    // payment frame, then frame kind 0; settleShop the cash frame, then kind 1. Other commands are
    // ignored.
    if (command == "gameCash") {
        Run(l.clickWebWindow, kWebPaymentFrameClose);
        Run(l.openShopPage, 0, MallSettings().topUpAddress.c_str(), 798, 437);
    } else if (command == "settleShop") {
        Run(l.clickWebWindow, kWebCashFrameClose);
        const std::string page = MallSettings().signInHost + "/game_login/mall_login.qvx";
        Run(l.openShopPage, 1, page.c_str(), 505, 564);
    }
}

// Render's result is not checked: if the movie could not be drawn this time, the texture is shown
// with what it already holds. The overlay comes last so that it lies above the movie, and it is
// drawn even without a view.
void InterWebFlash::Draw() {
    if (view) {
        if (FlashPlayer* p = view->Player())
            p->SetSiteWindow(pw::kMainWindowHandle);
        view->Render(0, 0);
        if (FlashPlayer* p = view->Player())
            p->SetSiteWindow(0);
        if (rozu::cTexture* t = view->Texture()) {
            const int x = frame->x + kMallMovieX, y = frame->y + kMallMovieY;
            DrawTexture(x, y, x + kMallMovieWidth, y + kMallMovieHeight, t, 255);
        }
    }
    Run(WebMall().drawOverMovie);
}

void InterWebFlash::Centre() {
    if (!frame)
        return;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kMallFrameImage, &w, &h);
    frame->x = MallFrameOffset(UiShell().ScreenWidth(), w);
    frame->y = MallFrameOffset(UiShell().ScreenHeight(), h);
}

// Text input needs this because the control gets its window from the site. The window is taken
// back whether or not the movie took the message.
bool InterWebFlash::WithSiteWindow(uint32_t message, pw::WPARAM wParam, pw::LPARAM lParam) {
    FlashPlayer* p = view ? view->Player() : nullptr;
    if (p)
        p->SetSiteWindow(pw::kMainWindowHandle);
    const bool taken = view && view->HandleWindowMessage(message, wParam, lParam);
    if (p)
        p->SetSiteWindow(0);
    return taken;
}

bool InterWebFlash::OnWindowMessage(uint32_t message, pw::WPARAM wParam, pw::LPARAM lParam) {
    if (!view || !frame)
        return false;
    if (IsMouseMessage(message)) {
        const int x = static_cast<int>(static_cast<uint32_t>(lParam) & 0xFFFF);
        const int y = static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
        pw::RECT preview;
        if (Ask(WebMall().previewShown, false, &preview) && x > preview.left && y > preview.top)
            return false;
        // The movie counts points from its own corner. With the frame at 100,50, the point 218,188
        // becomes 218 - 100 - 18 = 100 and 188 - 50 - 38 = 100.
        return view->HandleWindowMessage(
            message, wParam,
            FlashPointParam(x - frame->x - kMallMovieX, y - frame->y - kMallMovieY));
    }
    // The set-cursor message carries a hit-test code and a mouse message, not a point: it goes
    // to the movie as it came.
    if (message == pw::WM_SETCURSOR)
        return view->HandleWindowMessage(message, wParam, lParam);
    // Of the key-downs only Backspace (8) and Enter (13) are offered to the movie. The rest return
    // false, while typed text still reaches it as character messages.
    if (message == pw::WM_KEYDOWN)
        return (wParam == 8 || wParam == 13) && view->HandleWindowMessage(message, wParam, lParam);
    if (IsTextInputMessage(message))
        return WithSiteWindow(message, wParam, lParam);
    return false;
}

CLIENT_LINK_TABLE(WebMallLinks, WebMall(), serverId, serverAddress, accountId, memberCode, ownName,
                  ownLevel, ownSide, premiumMark, pcRoomBenefit, emptyBagSlots, buffIcons, send,
                  chatInputFocus, closeOptionsAndInventory, clickWebWindow, openShopPage,
                  drawOverMovie, previewShown, setWebViewOpen, restoreCursor);
