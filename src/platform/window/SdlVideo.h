#pragma once
// One way into SDL's video subsystem for the window, the GL device and the system facts. The
// driver is chosen from the environment (SDL_VIDEODRIVER, else x11 with DISPLAY, else wayland
// with WAYLAND_DISPLAY) and only that driver is tried: a display that refuses us is reported as
// a failure instead of SDL quietly falling back to another driver, whose GL rules differ.
#include <cstdint>

struct SDL_Window;

namespace platform::window {

// Takes one reference on SDL's video subsystem (and on `extra` subsystems, SDL_INIT_* flags).
// A driver that does not start is tried again, up to four times in all with short pauses between
// the tries. False, with the reason on stderr and in the debug output, when the chosen driver
// cannot start.
bool AcquireSdlVideo(uint32_t extra = 0);
// What starts the subsystems (SDL_InitSubSystem's contract: 0 on success) and what waits between
// tries; tests put in their own. Null restores SDL's and a real sleep.
using VideoStart = int (*)(uint32_t flags);
using VideoPause = void (*)(int milliseconds);
void SetVideoStartForTests(VideoStart start, VideoPause pause);
// Gives back what AcquireSdlVideo(extra) took. The display connection itself stays open until
// the process exits (reconnecting at once can be refused), when SDL is shut down, which also
// lets go of its desktop-bus connection.
void ReleaseSdlVideo(uint32_t extra = 0);

// The driver AcquireSdlVideo asks SDL for, or "" when the environment names none.
const char* ChosenVideoDriver();

// The GL attributes of every context the process makes: 2.1 compatibility, 8-bit colour,
// double-buffered, no depth or stencil (the device draws into textures of its own), sharing off.
// One set for all, so that a context made for one purpose (the driver query) can serve another
// (the device's second thread) and share objects with the rest.
void UseDeviceGlAttributes();

// A hidden 1x1 GL window: the surface a context is current on while it is not presenting.
// Null when SDL refuses. The caller holds video and destroys the window.
SDL_Window* CreateGlSurface();
// A context made on the window with the attributes now set (current on it afterwards), or null.
void* CreateGlContext(SDL_Window* window);
// How many surfaces and contexts the two calls above have made in this process, for the tests
// that check what a start costs.
int GlSurfacesMade();
int GlContextsMade();

// A held reference for the lifetime of the object.
class SdlVideoHold {
public:
    explicit SdlVideoHold(uint32_t extra = 0) : extra_(extra), held_(AcquireSdlVideo(extra)) {}
    ~SdlVideoHold() {
        if (held_)
            ReleaseSdlVideo(extra_);
    }
    SdlVideoHold(const SdlVideoHold&) = delete;
    SdlVideoHold& operator=(const SdlVideoHold&) = delete;
    bool held() const { return held_; }

private:
    uint32_t extra_;
    bool held_;
};

}  // namespace platform::window
