#pragma once
// A script of input events by frame number, delivered to a window as if the user made them.
// One event a line ('#' starts a comment):
//   <frame> key <name>      a key press and release (a letter, a digit, Return, Tab, Escape,
//                           Backspace, Space, or the key's number)
//   <frame> press <name>    the key goes down and stays down (release: comes up): a key held
//                           over frames, or a modifier held under other keys
//   <frame> text <text>     committed text (UTF-8, to the end of the line)
//   <frame> click <x> <y>   the mouse moves there and the left button clicks
//   <frame> move <x> <y>    the mouse moves there
//   <frame> down <x> <y>    the mouse moves there and the left button goes down (up: comes up)
//   <frame> rdown <x> <y>   the same with the right button (rup: it comes up); a "move" while
//                           it is down drags the camera in the world
//   <frame> wheel <n> <x> <y>  the mouse moves there and the wheel turns n notches (positive:
//                           away from the user)
//   <frame> wait <text>     the script holds at this frame, before its events, until the
//                           player of the script reports the text seen (for the client: a line
//                           of its log containing it, to the end of the line); later frames
//                           move on by as many frames as it held
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace platform::window {

struct ReplayStep {
    long frame = 0;
    std::vector<WindowEvent> events;
    std::vector<std::string> waits;  // texts to be seen before this frame's events
};

class InputReplay {
public:
    // False (with the line and reason) at the first line it cannot read.
    bool Parse(const std::string& script, std::string* error);
    // Delivers every event of this frame (in script order) to the window.
    int DeliverFrame(long frame, Window& window);
    // The texts the next undelivered step waits for when it is due by this frame (none else).
    const std::vector<std::string>& WaitsDue(long frame) const;
    const std::vector<ReplayStep>& Steps() const { return steps_; }
    bool Done() const { return next_ >= steps_.size(); }

private:
    std::vector<ReplayStep> steps_;
    size_t next_ = 0;
};

// The scancode of a key name as the script writes it; SC_UNKNOWN when unknown.
int ScancodeForName(const std::string& name);

}  // namespace platform::window
