/*
 * Runs the embedded browser windows and covers a page with a loading picture during the first page
 * load. Create asks the browser host for a page and gives it a control and an event sink. The
 * host's navigation reports come back by window id and pass through the sink to
 * CWebCtrl::WindowProc, which switches between page and picture. The picture and its flags are one
 * state shared by all the windows, and WebLoadingKind has to be chosen before Create, which loads
 * the picture. SetRect only stores a move, which ApplyPendingMove carries out later.
 */
#include "ui/web/CWndBrowser.h"

#include <algorithm>

#include "app/CDirectX.h"
#include "platform/window/Window.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "framework/LinkTables.h"

namespace pw = platform::window;

// Index into kLoadingPictures, read when a control gets WM_CREATE. A value outside 0 to 3, such as
// this -1, loads no picture.
int32_t WebLoadingKind = -1;

namespace {

// The scroll bars of the page lie outside the window: the view is made this much larger.
constexpr int32_t kScrollBarExtra = 16 + 2;

// The order is the numbering of WebLoadingKind, and WebLoadingPicture repeats the count of 4 in
// its range check.
const char* const kLoadingPictures[] = {
    "..\\datas\\interface\\data\\web_shop_loading.bmp",
    "..\\datas\\interface\\data\\web_bbs_loading.bmp",
    "..\\datas\\interface\\data\\web_mini_loading.bmp",
    "..\\datas\\interface\\DATA\\web_Party_Board.bmp",
};

// Every open browser window, child or popup, for drawing their pictures.
std::set<CWndBrowser*>& OpenBrowsers() {
    // Holds plain pointers and owns nothing. Create adds a window and Close removes it, and the
    // destructor calls Close, so no entry outlives its window.
    static std::set<CWndBrowser*> open;
    return open;
}

platform::web::BrowserHost* Host() {
    if (const auto& h = Browsers().host)
        return h();
    return nullptr;
}

bool ParentRect(pw::HWND window, pw::RECT* r) {
    const auto& f = Browsers().parentRect;
    return f ? f(window, r) : false;
}

}  // namespace

const char* WebLoadingPicture(int kind) {
    return kind >= 0 && kind < 4 ? kLoadingPictures[kind] : nullptr;
}

WebLoadingState& WebLoading() {
    static WebLoadingState state;
    return state;
}

void ResetWebLoadingState() {
    WebLoading() = WebLoadingState{};
    WebLoadingKind = -1;
}

BrowserLinks& Browsers() {
    static BrowserLinks links = [] {
        BrowserLinks l;
        // The application is looked up on each call, so the link can be set up before one exists;
        // until then it answers null and callers do without a host.
        l.host = []() -> platform::web::BrowserHost* {
            CDirectX* app = DirectX();
            return app ? &app->browserHost : nullptr;
        };
        l.parentRect = [](pw::HWND window, pw::RECT* r) { return pw::GetWindowRect(window, r); };
        return l;
    }();
    return links;
}

namespace {

class NavigationEvents final : public platform::web::BrowserListener {
public:
    void OnNavigationStarted(int id) override {
        if (CWebEventSink* sink = SinkOf(id))
            sink->Invoke(kWebEventBeforeNavigate, true);
    }
    void OnNavigationCompleted(int id) override {
        if (CWebEventSink* sink = SinkOf(id))
            sink->Invoke(kWebEventNavigateComplete, true);
    }

private:
    // The host knows a window by its id only. A report for an id that is no longer open finds no
    // sink and is dropped.
    static CWebEventSink* SinkOf(int id) {
        for (CWndBrowser* b : OpenBrowsers())
            if (b->window == id)
                return b->Sink();
        return nullptr;
    }
};

}  // namespace

platform::web::BrowserListener& BrowserNavigations() {
    static NavigationEvents events;
    return events;
}

// ---- CWebCtrl ---------------------------------------------------------------------------------

CWebCtrl::CWebCtrl(int w) : window(w), extraWidth(kScrollBarExtra), extraHeight(kScrollBarExtra) {}

void CWebCtrl::Navigate(const char* url, const char* postData, const char* headers) {
    if (!url || !*url)
        return;
    platform::web::BrowserHost* host = Host();
    if (!host)
        return;
    // An empty POST text is a plain GET; empty headers add none.
    host->Navigate(window, url, postData ? postData : "", headers ? headers : "");
}

intptr_t CWebCtrl::WindowProc(uint32_t message, pw::WPARAM wParam, pw::LPARAM) {
    WebLoadingState& s = WebLoading();
    switch (message) {
        case pw::WM_CREATE:
            if (const char* picture = WebLoadingPicture(WebLoadingKind))
                LoadBitmapFile(picture);
            return 0;
        case pw::WM_DESTROY:
        case pw::WM_SETTEXT:  // the title stays "Web Browser"
        case pw::WM_SIZE:
            return 0;
        // A 1 ends the loading and a 2 starts it, sharing the code of the next case. The page is
        // switched only when pictureActive changes, so repeated reports do nothing.
        case kWebMsgNavigation:
            if (wParam == 1) {
                if (s.pictureActive) {
                    SetLoading(0);
                    s.pictureActive = false;
                }
                return 0;
            }
            if (wParam != 2)
                return 0;
            [[fallthrough]];
        case kWebMsgBeforeNavigate:
            // The message is tested too, because a kWebMsgNavigation with 2 arrives here by
            // fall-through and would otherwise be turned away for not being 1.
            if (message == kWebMsgBeforeNavigate && wParam != 1)
                return 0;
            if (!s.pictureActive) {
                SetLoading(1);
                s.pictureActive = true;
            }
            return 0;
        default:
            return 0;
    }
}

// The page is hidden while value is not 0, even if there is no picture to paint in its place.
void CWebCtrl::SetLoading(int32_t value) {
    loading = value;
    if (platform::web::BrowserHost* host = Host())
        host->ShowPage(window, value == 0);
}

void CWebCtrl::Paint(int left, int top) const {
    rozu::cTexture* picture = WebLoading().picture;
    if (!loading || !picture)
        return;
    const WebLoadingState& s = WebLoading();
    DrawTexture(left, top, left + s.pictureWidth, top + s.pictureHeight, picture, 255);
}

rozu::cTexture* CWebCtrl::LoadBitmapFile(const char* path) {
    rozu::cTexture* t = path ? UiShell().LoadInterfaceTexture(path, true) : nullptr;
    if (t) {
        WebLoadingState& s = WebLoading();
        s.picture = t;
        // Cleared first so that the former picture's size cannot stay with the new one. If loading
        // fails, the former picture and size are both kept.
        s.pictureWidth = s.pictureHeight = 0;
        UiShell().ImageFileSize(path, &s.pictureWidth, &s.pictureHeight);
    }
    return t;
}

int32_t CWebEventSink::Invoke(int32_t dispatchId, bool hasParameters) {
    if (!hasParameters)
        return -1;
    WebLoadingState& s = WebLoading();
    if (!window_ || !s.firstNavigation)
        return 0;
    // Only the first page load of the process hides the page behind the picture.
    if (dispatchId == kWebEventBeforeNavigate) {
        window_->WindowProc(kWebMsgBeforeNavigate, 1, 0);
    } else if (dispatchId == kWebEventNavigateComplete) {
        window_->WindowProc(kWebMsgNavigation, 1, 0);
        // Cleared at the end of the load and not at its start; otherwise the completion would be
        // ignored above and the page would stay hidden.
        s.firstNavigation = false;
    }
    return 0;
}

// ---- CWndBrowser ------------------------------------------------------------------------------

CWndBrowser::~CWndBrowser() {
    // Close does not reset created, so the cursor is released here even for a window that was
    // closed earlier. A null rectangle lifts the clip.
    if (created) {
        if (CDirectX* app = DirectX(); app && app->MainWindow())
            app->MainWindow()->ClipCursor(nullptr);
    }
    Close();
}

int CWndBrowser::Create(pw::HWND parentWindow, uintptr_t moduleHandle, void* dev, const pw::RECT* r,
                        uint32_t style) {
    device = dev;
    platform::web::BrowserHost* host = Host();
    if (!host || !r)
        return 0;
    const uint32_t s = style == 0 ? platform::web::WS_CHILD_VISIBLE : style;
    // The former page goes before the new one is requested, so if the host then answers 0 this
    // object has no page at all.
    if (window)
        Close();
    const int id = host->Create(parentWindow, *r, s);
    if (id == 0)
        return 0;
    window = id;
    parent = parentWindow;
    module = moduleHandle;
    rect = *r;
    created = 1;
    parentRect = {};
    ParentRect(parentWindow, &parentRect);
    width = r->right - r->left;
    height = r->bottom - r->top;
    child = (s & kBrowserStyleChild) != 0 ? 1 : 0;
    // The sink keeps a plain pointer to the control, so the control is made first.
    control_ = std::make_unique<CWebCtrl>(id);
    sink_ = std::make_unique<CWebEventSink>(control_.get());
    control_->WindowProc(pw::WM_CREATE, 0, 0);
    control_->WindowProc(pw::WM_SIZE, 0, 0);
    // From here on navigation reports can find this window, so this has to come before the first
    // Navigate.
    OpenBrowsers().insert(this);
    if (child)
        ChildBrowserSet().insert(this);
    return 1;
}

void CWndBrowser::Navigate(const char* url, const char* postData, const char* headers) {
    // The host reports the navigation's start and end through BrowserNavigations(): the engine
    // as the page loads, the hand-off both at once when the desktop browser was launched.
    if (window && control_)
        control_->Navigate(url, postData, headers);
}

void CWndBrowser::MoveTo(const pw::RECT& r) {
    if (platform::web::BrowserHost* host = Host())
        host->Move(window, r);
}

void CWndBrowser::UpdatePosition() {
    if (!window)
        return;
    if (child) {
        MoveTo(rect);
        return;
    }
    // A popup follows its parent by the distance moved since Create. With rect.left 100 and the
    // parent gone from 50 to 80, dx is 30 and the popup goes to 130. rect itself is not changed,
    // so repeated calls do not add up. If the parent's place cannot be read, the distance is 0.
    pw::RECT now;
    if (!ParentRect(parent, &now))
        now = parentRect;
    const int dx = now.left - parentRect.left, dy = now.top - parentRect.top;
    MoveTo({rect.left + dx, rect.top + dy, rect.left + dx + width, rect.top + dy + height});
}

void CWndBrowser::SetRect(const pw::RECT& r) {
    rect = r;
    width = r.right - r.left;
    height = r.bottom - r.top;
    movePending = 1;
}

void CWndBrowser::ApplyPendingMove() {
    if (!movePending)
        return;
    // A child moves once and is done. A popup leaves movePending set, so each later call lines it
    // up with its parent again.
    if (child) {
        MoveTo(rect);
        movePending = 0;
    } else {
        UpdatePosition();  // a popup keeps following its parent
    }
}

// The control is told while it still exists, the host gets the id before it is cleared, and the
// sink goes before the control it points to. A second call finds window 0 and returns, so the
// destructor may follow an earlier Close.
void CWndBrowser::Close() {
    if (!window)
        return;
    if (control_)
        control_->WindowProc(pw::WM_DESTROY, 0, 0);
    if (platform::web::BrowserHost* host = Host())
        host->Close(window);
    window = 0;
    sink_.reset();
    control_.reset();
    ChildBrowserSet().erase(this);
    OpenBrowsers().erase(this);
}

void CWndBrowser::Draw() const {
    if (window && control_)
        control_->Paint(rect.left, rect.top);
}

std::set<CWndBrowser*>& ChildBrowserSet() {
    static std::set<CWndBrowser*> set;
    return set;
}

std::vector<pw::RECT> BrowserCoveredRects() {
    std::vector<pw::RECT> out;
    for (CWndBrowser* b : ChildBrowserSet())
        if (b->CoversFrame())
            out.push_back(*b->GetRect());
    return out;
}

void ApplyPendingBrowserMoves() {
    // Popups are not in this set. Close erases from it, so nothing called inside the loop may
    // close a window.
    for (CWndBrowser* b : ChildBrowserSet())
        b->ApplyPendingMove();
}

void DrawOpenBrowsers() {
    for (CWndBrowser* b : OpenBrowsers())
        b->Draw();
}

CLIENT_LINK_TABLE(BrowserLinks, Browsers(), host, parentRect);
