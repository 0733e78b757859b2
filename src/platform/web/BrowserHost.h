#pragma once
// The embedded browser cannot exist here. The host keeps its windows (rectangle, address, POST
// data, headers) so the game's logic around them works, and hands http and https addresses to
// the desktop's browser; no native window is laid over the game, so nothing covers its frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/WindowMessages.h"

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

// True for an address the desktop browser may get: http:// or https:// (any case) followed by
// a host, with no control characters or spaces.
bool IsBrowserAddress(std::string_view address);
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
    int navigations = 0;  // handed to the desktop browser
    int refused = 0;      // addresses that were not
};

class BrowserHost {
public:
    explicit BrowserHost(ProgramLauncher& launcher = SystemLauncher()) : launcher_(&launcher) {}

    // A new window (style 0 means WS_CHILD | WS_VISIBLE); its id, never 0.
    int Create(window::HWND parent, const window::RECT& rect, uint32_t style);
    // Records the navigation and hands the address to the desktop browser (POST data and
    // headers cannot travel with it). False for an unknown window, an empty, refused or
    // unlaunchable address.
    bool Navigate(int id, std::string_view address, std::string_view postData,
                  std::string_view headers);
    bool Move(int id, const window::RECT& rect);
    bool Close(int id);
    const BrowserWindow* Find(int id) const;
    // The open child windows in creation order.
    std::vector<const BrowserWindow*> ChildWindows() const;
    size_t Count() const { return windows_.size(); }

private:
    ProgramLauncher* launcher_;
    std::map<int, BrowserWindow> windows_;
    int nextId_ = 1;
};

}  // namespace platform::web
