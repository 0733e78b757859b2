#pragma once
// The game's browser windows. The host keeps each window (rectangle, address, POST data,
// headers) and shows its pages in one of two ways:
// - WebKitGTK: an offscreen view per window, its pixels drawn into the game's own frame in the
//   window's rectangle (POST data and headers travel, only http and https, nothing on disk);
// - desktop: http and https addresses handed to the desktop's browser, for machines without a
//   display or without the engine. No native window is laid over the game either way, so
//   nothing covers its frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/PageEngine.h"
#include "platform/window/WindowMessages.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

namespace platform::web {

// Starts a program with an argument vector (never through a shell). Tests install a recorder.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // argv[0] is the program, looked up in PATH. True when it was started.
    virtual bool Launch(const std::vector<std::string>& argv) = 0;
};

// The launcher of the system: fork and exec, the child detached so no zombie remains.
ProgramLauncher& SystemLauncher();

// The address as handed over: bytes above 0x7F percent-encoded.
std::string EncodeAddress(std::string_view address);
// {"xdg-open", address}, or empty when the address is refused.
std::vector<std::string> BrowserCommand(std::string_view address);

constexpr uint32_t WS_CHILD_VISIBLE = 0x50000000;  // the default style of a browser window

struct BrowserWindow {
    int id = 0;
    window::HWND parent = 0;
    window::RECT rect;
    uint32_t style = WS_CHILD_VISIBLE;
    bool child = true;
    std::string address;  // the last navigation
    std::string postData;
    std::string headers;
    int navigations = 0;    // handed to the desktop browser or started in the page engine
    int refused = 0;        // addresses that were not
    bool inFrame = false;   // a page engine draws this window into the game's frame
    bool pageShown = true;  // cleared while the window shows its loading picture instead
    bool loading = false;   // between a navigation's start and its end
};

// Navigation events of the host's windows, on the main thread: started is the moment the
// browser control would report before navigating, completed when the page has arrived. The
// desktop hand-off reports both at once when the browser was launched.
class BrowserListener {
public:
    virtual ~BrowserListener() = default;
    virtual void OnNavigationStarted(int /*id*/) {}
    virtual void OnNavigationCompleted(int /*id*/) {}
};

enum class WebBackend { Desktop, WebKit };

// The backend CLIENT_WEB asks for ("webkit" or "desktop"). Unset, WebKitGTK when it is
// compiled in, the video is not the headless one and a display is named; else the hand-off.
WebBackend ConfiguredWebBackend();

class PageLayer;

class BrowserHost final : private PageEvents {
public:
    // The desktop hand-off, until SelectBackend chooses the engine.
    explicit BrowserHost(ProgramLauncher& launcher = SystemLauncher());
    // A given page engine (tests); null means the hand-off.
    BrowserHost(std::unique_ptr<PageEngine> engine, ProgramLauncher& launcher = SystemLauncher());
    ~BrowserHost() override;
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // WebKit makes the engine start with the first window (nothing runs before one opens);
    // when it cannot start there, the host keeps handing addresses to the desktop.
    void SelectBackend(WebBackend backend);
    // True while windows are shown by a page engine (after it started).
    bool HasPageEngine() const { return engine_ != nullptr; }
    void SetListener(BrowserListener* listener) { listener_ = listener; }
    BrowserListener* Listener() const { return listener_; }

    // A new window (style 0 means WS_CHILD | WS_VISIBLE); its id, never 0.
    int Create(window::HWND parent, const window::RECT& rect, uint32_t style);
    // Records the navigation and starts it: in the engine with POST data and headers, or with
    // the desktop browser (POST data and headers cannot travel there). False for an unknown
    // window, an empty, refused or unlaunchable address.
    bool Navigate(int id, std::string_view address, std::string_view postData,
                  std::string_view headers);
    bool Move(int id, const window::RECT& rect);
    bool Close(int id);
    // Whether the window's page is drawn (false while its owner shows a loading picture).
    void ShowPage(int id, bool shown);
    const BrowserWindow* Find(int id) const;
    // The open child windows in creation order.
    std::vector<const BrowserWindow*> ChildWindows() const;
    size_t Count() const { return windows_.size(); }

    // Once a frame on the main thread: runs the engine's pending work (its GLib main context),
    // delivering navigation events and re-reading damaged pixels.
    void Pump();
    // The page pixels of a window, null without an engine or before the first paint.
    const PagePixels* Pixels(int id) const;
    // Draws every shown page into its rectangle, inside the scene, over what the game drew.
    // A texture is re-filled only where the page was damaged since.
    void DrawPages(gfx::IDirect3DDevice9* device);
    // Before a device reset or when the device goes: the page textures are dropped.
    void ReleaseDeviceObjects();

    // A message of the main window. While a page is shown, mouse messages inside its
    // rectangle and keys and characters after a click into it go to the page: true when the
    // page took the message, which the game then does not see.
    bool ForwardMessage(uint32_t message, window::WPARAM wParam, window::LPARAM lParam);

private:
    void OnLoadStarted(int id) override;
    void OnLoadFinished(int id) override;
    void OnNavigationRefused(int id) override;
    bool StartEngine();
    BrowserWindow* PageAt(int x, int y);

    ProgramLauncher* launcher_;
    std::unique_ptr<PageEngine> engine_;
    std::unique_ptr<PageLayer> layer_;
    bool engineWanted_ = false;  // start WebKitGTK with the first window
    BrowserListener* listener_ = nullptr;
    std::map<int, BrowserWindow> windows_;
    int nextId_ = 1;
    int focus_ = 0;     // the window that takes keys and characters, 0: the game
    int captured_ = 0;  // the window a held button went down in
    int mouseX_ = 0, mouseY_ = 0;
};

}  // namespace platform::web
