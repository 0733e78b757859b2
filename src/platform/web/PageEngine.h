#pragma once
// A page engine renders web pages offscreen for the browser host: one view per browser window,
// its pixels kept in memory and re-read only where the engine reports damage, the game's input
// injected into it. The host draws those pixels into the game's frame, so no native window is
// ever laid over the game.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/WindowMessages.h"

namespace platform::web {

// One navigation as the game asks for it. Empty POST data means GET.
struct PageRequest {
    std::string address;
    std::string postData;  // application/x-www-form-urlencoded fields
    std::string headers;   // "Name: value" lines, CR LF or LF separated
};

// The picture of a page: 32-bit pixels, B G R A in memory (A8R8G8B8), row 0 at the top.
struct PagePixels {
    int width = 0, height = 0, pitch = 0;
    const uint8_t* bits = nullptr;
    uint64_t serial = 0;  // changes each time the engine re-reads damaged pixels
    window::RECT damage;  // the area re-read last, in page coordinates
};

// What an engine reports, always on the thread that pumps it.
class PageEvents {
public:
    virtual ~PageEvents() = default;
    virtual void OnLoadStarted(int id) = 0;
    virtual void OnLoadFinished(int id) = 0;
    virtual void OnNavigationRefused(int id) = 0;  // an address of a scheme pages may not open
};

enum class PageButton { Left, Right, Middle };

class PageEngine {
public:
    virtual ~PageEngine() = default;
    virtual void SetEvents(PageEvents* events) = 0;
    // A view of the size; false when the engine cannot make one.
    virtual bool Open(int id, int width, int height) = 0;
    virtual void Resize(int id, int width, int height) = 0;
    // Starts a navigation; false when the view is unknown or the address is refused.
    virtual bool Load(int id, const PageRequest& request) = 0;
    virtual void Close(int id) = 0;
    // Runs what the engine has pending without blocking, then re-reads damaged pixels.
    virtual void Pump() = 0;
    // The view's pixels; null before anything was drawn or for an unknown view.
    virtual const PagePixels* Pixels(int id) const = 0;
    // Input in page coordinates. A button press also gives the view the keyboard.
    virtual void MouseMove(int id, int x, int y) = 0;
    virtual void MouseButton(int id, PageButton button, bool down, int x, int y) = 0;
    virtual void MouseWheel(int id, int x, int y, int delta) = 0;  // 120 a notch, up positive
    virtual void Key(int id, uint32_t virtualKey, bool down) = 0;  // editing and moving keys
    virtual void InsertText(int id, std::string_view utf8) = 0;    // typed or composed text
};

// True for an address a page may navigate to: http:// or https:// with a host.
bool IsPageAddress(std::string_view address);

// The form fields of URL-encoded POST data, decoded ("+" is a space, %XX a byte). A field
// without "=" has an empty value; empty fields are skipped.
std::vector<std::pair<std::string, std::string>> DecodeFormFields(std::string_view postData);
// The "Name: value" header lines of a header text; lines without a name or a colon are skipped,
// and so are lines whose name or value holds a control character.
std::vector<std::pair<std::string, std::string>> ParseHeaderLines(std::string_view headers);
// "scheme://host[:port]/" of an http or https address; empty for any other.
std::string AddressOrigin(std::string_view address);
// A page of windows-1252 bytes (every byte stands for itself there, so field bytes travel
// unchanged) whose form posts the fields to the address as soon as it is parsed.
std::string SelfSubmittingForm(std::string_view address, std::string_view postData);

// The WebKitGTK engine: null when it is not compiled in or there is no display to run it on.
std::unique_ptr<PageEngine> CreateWebKitPageEngine();
bool WebKitCompiledIn();
// Web content processes this process started that are still running (0 without the engine).
int RunningWebProcesses();

}  // namespace platform::web
