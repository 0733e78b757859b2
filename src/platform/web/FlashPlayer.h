#pragma once
// The Flash control cannot exist here: the player has no control, so a movie never loads,
// which is the failure the game already handles. The interface is the one the game's Flash
// host drives, so a scripted double can stand in for the control in tests.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/WindowMessages.h"

namespace platform::web {

// What the control reports to its host.
class FlashListener {
public:
    virtual ~FlashListener() = default;
    virtual void OnFSCommand(const std::string& command, const std::string& arguments) = 0;
    virtual void OnFlashCall(const std::string& request) = 0;
    virtual void OnReadyStateChange(int state) = 0;  // 4: loaded
};

class FlashPlayer {
public:
    virtual ~FlashPlayer() = default;
    virtual bool HasControl() const = 0;
    virtual void SetListener(FlashListener* listener) = 0;
    // True when the movie loaded and plays.
    virtual bool LoadMovie(const std::string& path) = 0;
    virtual bool Play() = 0;  // S_OK as true
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual int CurrentFrame() const = 0;
    virtual void SetVariable(const std::string& name, const std::string& value) = 0;
    virtual void SetBackgroundColor(uint32_t rgb) = 0;
    virtual void SetPosition(int x, int y, int width, int height) = 0;
    // Draws the movie as 32-bit pixels into the buffer (pitch in bytes); false when nothing was
    // drawn.
    virtual bool Draw(uint8_t* pixels, int width, int height, int pitch) = 0;
    // A window message for the control (mouse coordinates relative to the movie); true when it
    // took it.
    virtual bool ForwardMessage(uint32_t message, window::WPARAM wParam, window::LPARAM lParam) = 0;
};

// The player of this platform: no control.
std::unique_ptr<FlashPlayer> CreateFlashPlayer();
// The version of the installed control (major.minor); 0 when there is none.
float GetFlashVersion();

}  // namespace platform::web
