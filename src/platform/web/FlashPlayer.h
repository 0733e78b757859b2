#pragma once
// The Flash control cannot exist here: the platform's player has no control, so a movie never
// loads, which is the failure the game already handles. The interface is the one the game's
// Flash host drives: the control talks back to its host through the site (which areas it
// changed, which window it may use) and the event sink (its dispatch events with their raw
// arguments), so the host's own answers, checks and dirty tracking can be tested against a
// scripted control.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/WindowMessages.h"

namespace platform::web {

// Result codes of the control's calls, as the control's own interfaces define them.
using FlashResult = int32_t;
constexpr FlashResult kFlashOk = 0;
constexpr FlashResult kFlashFalse = 1;
constexpr FlashResult kFlashNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr FlashResult kFlashNoInterface = static_cast<int32_t>(0x80004002u);
constexpr FlashResult kFlashInvalidArgument = static_cast<int32_t>(0x80070057u);
constexpr FlashResult kFlashMemberNotFound = static_cast<int32_t>(0x80020003u);

// Dispatch ids of the control's events.
constexpr int32_t kFlashEventReadyState = -609;
constexpr int32_t kFlashEventFSCommand = 150;
constexpr int32_t kFlashEventFlashCall = 197;
constexpr int32_t kFlashEventProgress = 1958;

// One argument of an event: a string or a number.
struct FlashEventArgument {
    bool isString = false;
    std::string text;
    int32_t value = 0;
};

// What the control asks of its host while it runs.
class FlashSite {
public:
    virtual ~FlashSite() = default;
    // The window the control may use for its own work; kFlashFalse and 0 when there is none.
    virtual FlashResult GetWindow(window::HWND* out) = 0;
    // The control drew over a rectangle (null: all of it).
    virtual FlashResult InvalidateRect(const window::RECT* rect, bool erase) = 0;
    virtual FlashResult InvalidateRgn(bool erase) = 0;
    virtual FlashResult AdjustRect(window::RECT* rect) = 0;
    // The control's place and the frame window it is told about.
    virtual FlashResult GetWindowContext(window::RECT* position, window::RECT* clip,
                                         window::HWND* frameWindow) = 0;
};

// The control's events, arguments listed last first, as the control sends them.
class FlashEvents {
public:
    virtual ~FlashEvents() = default;
    virtual FlashResult Invoke(int32_t dispatchId,
                               const std::vector<FlashEventArgument>& argumentsLastFirst) = 0;
};

class FlashPlayer {
public:
    virtual ~FlashPlayer() = default;
    virtual bool HasControl() const = 0;
    // Where the control reports what it changed and what happened; both may be null.
    virtual void Connect(FlashSite* site, FlashEvents* events) = 0;
    virtual void SetTransparent(bool on) = 0;
    // Starts loading the movie; the host plays it afterwards.
    virtual void LoadMovie(const std::string& path) = 0;
    virtual bool Play() = 0;  // true when the control starts playing
    virtual void Stop() = 0;
    virtual void Rewind() = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    // False once the movie has ended by itself (the end-of-movie report the host polls).
    virtual bool IsPlaying() const = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual int CurrentFrame() const = 0;
    virtual uint32_t BackgroundColor() const = 0;
    virtual void SetQuality(const std::string& quality) = 0;
    virtual void CallFrame(const std::string& target, int frame) = 0;
    virtual void CallLabel(const std::string& target, const std::string& label) = 0;
    virtual std::string CurrentLabel(const std::string& target) = 0;
    virtual void SetVariable(const std::string& name, const std::string& value) = 0;
    virtual std::string GetVariable(const std::string& name) = 0;
    // The control's place on the drawing surface.
    virtual void SetObjectRects(const window::RECT& position, const window::RECT& clip) = 0;
    // Draws the movie as 32-bit pixels (0x00RRGGBB words) into the buffer of width x height
    // (pitch in bytes) over whatever the host painted there; false when nothing was drawn.
    virtual bool Draw(uint32_t* pixels, int width, int height, int pitch) = 0;
    // A window message for the control (mouse coordinates relative to the movie); true when it
    // handled it.
    virtual bool ForwardMessage(uint32_t message, window::WPARAM wParam, window::LPARAM lParam) = 0;
    // The version of the control (major version in the high 16 bits).
    virtual int32_t FlashVersion() const = 0;
};

// The player of this platform: no control. Players are only ever made here, never by loading
// a library by name.
std::unique_ptr<FlashPlayer> CreateFlashPlayer();
// The version of the installed control (major.minor); 0 when there is none.
float GetFlashVersion();

}  // namespace platform::web
