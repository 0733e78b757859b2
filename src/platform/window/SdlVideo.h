#pragma once
// One way into SDL's video subsystem for the window, the GL device and the system facts. The
// driver is chosen from the environment (SDL_VIDEODRIVER, else x11 with DISPLAY, else wayland
// with WAYLAND_DISPLAY) and only that driver is tried: a display that refuses us is reported as
// a failure instead of SDL quietly falling back to another driver, whose GL rules differ.
#include <cstdint>

namespace platform::window {

// Takes one reference on SDL's video subsystem (and on `extra` subsystems, SDL_INIT_* flags).
// False, with the reason on stderr and in the debug output, when the chosen driver cannot start.
bool AcquireSdlVideo(uint32_t extra = 0);
// Gives back what AcquireSdlVideo(extra) took. The display connection itself stays open until
// the process exits (reconnecting at once can be refused), when SDL is shut down, which also
// lets go of its desktop-bus connection.
void ReleaseSdlVideo(uint32_t extra = 0);

// The driver AcquireSdlVideo asks SDL for, or "" when the environment names none.
const char* ChosenVideoDriver();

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
