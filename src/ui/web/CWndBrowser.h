#pragma once
// Web pages for the game's windows. A browser window is one window of the platform's browser
// host (which hands http and https pages to the desktop's browser, or shows them in a view of
// its own); this side keeps the window's place, follows the main window, and shows the loading
// picture while the first page of the process is on its way. No native window is ever laid over
// the game's frame, so none of these windows is cut out of the present. The host's navigation
// events reach the windows through BrowserNavigations(), as the browser control's events did.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/web/BrowserHost.h"
#include "platform/window/WindowMessages.h"

namespace rozu {
class cTexture;
}

// Chooses the loading picture of the next browser window (0 shop, 1 board, 2 mini page, 3 party
// board); any other value: no picture. The caller sets it before CWndBrowser::Create.
extern int32_t WebLoadingKind;
// The picture of a loading kind, or null for a kind without one.
const char* WebLoadingPicture(int kind);

// Window messages of the browser window: the event sink posts them to its window.
constexpr uint32_t kWebMsgNavigation = 1025;      // wParam 1 completed, 2 started
constexpr uint32_t kWebMsgBeforeNavigate = 1026;  // wParam 1 started
// Dispatch ids of the browser control's events.
constexpr int32_t kWebEventBeforeNavigate = 250;
constexpr int32_t kWebEventNavigateComplete = 252;

constexpr uint32_t kBrowserStyleChild = 0x40000000;

// The process-wide loading state: the first completed navigation clears the first-navigation
// flag for good; the picture flag is set while some window shows the picture.
struct WebLoadingState {
    bool firstNavigation = true;
    bool pictureActive = false;
    rozu::cTexture* picture = nullptr;  // loaded at the last window creation that had one
    int pictureWidth = 0, pictureHeight = 0;
};
WebLoadingState& WebLoading();
// Back to the start of the process (tests).
void ResetWebLoadingState();

// What the browser windows need of their surroundings. Defaults: the application object's
// host, the platform's window rectangles.
struct BrowserLinks {
    std::function<platform::web::BrowserHost*()> host;
    std::function<bool(platform::window::HWND window, platform::window::RECT* screenRect)>
        parentRect;
};
BrowserLinks& Browsers();

// Turns the host's navigation events into the events of the window they belong to (started:
// 250, completed: 252), so the engine, or the hand-off at its launch, drives the loading
// picture. The composition root installs it on the application object's host.
platform::web::BrowserListener& BrowserNavigations();

// The object behind one browser window: the loading state and the picture.
class CWebCtrl {
public:
    explicit CWebCtrl(int window);
    virtual ~CWebCtrl() = default;

    // Nothing for an empty address; POST data and headers travel with it to the host.
    void Navigate(const char* url, const char* postData, const char* headers);
    intptr_t WindowProc(uint32_t message, platform::window::WPARAM wParam,
                        platform::window::LPARAM lParam);
    // The loading picture as the window paints it, at the window's top-left corner.
    void Paint(int left, int top) const;
    // Loads the picture as the process-wide loading picture; null (and the old picture kept)
    // when the file cannot be read.
    static rozu::cTexture* LoadBitmapFile(const char* path);

    int window = 0;  // the host's window id
    int32_t extraWidth = 0, extraHeight = 0;
    int32_t loading = 0;  // 1 while the picture stands in for the page

private:
    // The host draws the page only while no picture stands in for it.
    void SetLoading(int32_t value);
};

// Reports the start and the end of a navigation to its window.
class CWebEventSink {
public:
    explicit CWebEventSink(CWebCtrl* window) : window_(window) {}
    // 0 (handled) for every id; -1 without a parameter block.
    int32_t Invoke(int32_t dispatchId, bool hasParameters);

private:
    CWebCtrl* window_;
};

class CWndBrowser {
public:
    CWndBrowser() = default;
    virtual ~CWndBrowser();
    CWndBrowser(const CWndBrowser&) = delete;
    CWndBrowser& operator=(const CWndBrowser&) = delete;

    // Style 0 means a visible child window. 1 when the window was made.
    int Create(platform::window::HWND parent, uintptr_t module, void* device,
               const platform::window::RECT* rect, uint32_t style);
    // The window must exist. POST data and headers go to the host as given.
    void Navigate(const char* url, const char* postData, const char* headers);
    void UpdatePosition();
    void SetRect(const platform::window::RECT& rect);
    void ApplyPendingMove();
    const platform::window::RECT* GetRect() const { return &rect; }
    void Close();
    // Nothing to capture: no native window shows the page inside the game's frame.
    void TakeSnapshot() {}
    void PaintSnapshot() {}
    // Whether a native window covers the rectangle (the present then goes around it).
    bool CoversFrame() const { return false; }
    // The loading picture while this window shows it.
    void Draw() const;

    CWebCtrl* Control() const { return control_.get(); }
    CWebEventSink* Sink() const { return sink_.get(); }

    int window = 0;  // the host's window id, 0 before Create and after Close
    platform::window::HWND parent = 0;
    uintptr_t module = 0;
    platform::window::RECT rect;
    int32_t created = 0;
    platform::window::RECT parentRect;
    int32_t width = 0, height = 0;
    uint8_t child = 0;
    uint8_t movePending = 0;
    void* device = nullptr;

private:
    void MoveTo(const platform::window::RECT& r);
    std::unique_ptr<CWebCtrl> control_;
    std::unique_ptr<CWebEventSink> sink_;
};

// Every browser created as a child window, until it is closed.
std::set<CWndBrowser*>& ChildBrowserSet();
// The rectangles a native browser window covers (none here) and the pending moves of the set.
std::vector<platform::window::RECT> BrowserCoveredRects();
void ApplyPendingBrowserMoves();
// Every open browser window's loading picture (the interface draw pass).
void DrawOpenBrowsers();
