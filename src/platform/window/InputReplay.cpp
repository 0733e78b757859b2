/*
 * Reads a script of input events and plays it into a Window frame by frame. Parse turns each line,
 * made of a frame number, a verb and its arguments, into WindowEvents or a wait text, and collects
 * them in one step per frame, sorted by frame. next_ marks the first step not yet played: WaitsDue
 * shows that step's waits without moving on, and DeliverFrame sends the events and advances.
 * DeliverFrame does not look at the waits, so a caller that honours them must ask WaitsDue first
 * and hold back the delivery itself.
 */
#include "platform/window/InputReplay.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/window/KeyCodes.h"

namespace platform::window {

// Tries a single letter or digit, then the named keys, then a decimal scancode. A lone digit is
// therefore a key: "5" gives the 5 key, while "05" gives scancode 5.
int ScancodeForName(const std::string& name) {
    if (name.size() == 1) {
        // The cast matters for bytes above 127, which may be negative as char and are not valid
        // arguments for toupper.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (c >= 'A' && c <= 'Z')
            return SC_A + (c - 'A');
        // Counts on SC_1 to SC_9 being consecutive; 0 is handled apart because it does not come
        // before 1 in that order.
        if (c >= '1' && c <= '9')
            return SC_1 + (c - '1');
        if (c == '0')
            return SC_0;
    }
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "return" || lower == "enter")
        return SC_RETURN;
    if (lower == "tab")
        return SC_TAB;
    if (lower == "escape" || lower == "esc")
        return SC_ESCAPE;
    if (lower == "backspace")
        return SC_BACKSPACE;
    if (lower == "space")
        return SC_SPACE;
    char* end = nullptr;
    const long n = std::strtol(name.c_str(), &end, 10);
    // The whole name must be a number from 1 to 511: "40x" stops at the x, an empty name yields 0,
    // and both end as SC_UNKNOWN.
    if (end && *end == '\0' && n > 0 && n < 512)
        return static_cast<int>(n);
    return SC_UNKNOWN;
}

bool InputReplay::Parse(const std::string& script, std::string* error) {
    steps_.clear();
    next_ = 0;
    std::istringstream in(script);
    std::string line;
    int number = 0;
    auto fail = [&](const char* why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the script as an
        // editor shows it.
        ++number;
        // A script with CRLF line ends would otherwise carry the '\r' into text and wait strings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t hash = line.find('#');
        // Without a '#', hash is npos and substr takes the whole line. The line itself stays uncut
        // for the text and wait verbs.
        std::string head = line.substr(0, hash);
        std::istringstream words(head);
        long frame = 0;
        std::string verb;
        if (!(words >> frame))
            continue;  // blank or comment
        if (frame < 0 || !(words >> verb))
            return fail("a frame number and an event");
        std::vector<WindowEvent> events;
        std::string wait;
        if (verb == "wait") {
            // Like text: the rest of the raw line, so that a log text may hold any character.
            const size_t at = line.find("wait");
            wait = line.substr(at + 4);
            if (!wait.empty() && wait[0] == ' ')
                wait.erase(0, 1);
            if (wait.empty())
                return fail("empty wait");
        } else if (verb == "key") {
            std::string name;
            words >> name;
            const int sc = ScancodeForName(name);
            if (sc == SC_UNKNOWN)
                return fail("unknown key");
            WindowEvent down = WindowEvent::Of(WindowEvent::Kind::KeyDown);
            down.scancode = sc;
            // Copied from the press so that both carry the same scancode; they are delivered in
            // the same frame.
            WindowEvent up = down;
            up.kind = WindowEvent::Kind::KeyUp;
            events = {down, up};
        } else if (verb == "press" || verb == "release") {
            // A key held across frames (the keyboard device still shows a tap within one frame
            // as down for one read).
            std::string name;
            words >> name;
            const int sc = ScancodeForName(name);
            if (sc == SC_UNKNOWN)
                return fail("unknown key");
            WindowEvent e = WindowEvent::Of(verb == "press" ? WindowEvent::Kind::KeyDown
                                                            : WindowEvent::Kind::KeyUp);
            e.scancode = sc;
            events = {e};
        } else if (verb == "text") {
            // The text is the rest of the raw line after the verb (comments included).
            const size_t at = line.find("text");
            std::string text = line.substr(at + 4);
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            if (text.empty())
                return fail("empty text");
            WindowEvent e = WindowEvent::Of(WindowEvent::Kind::TextInput);
            e.text = text;
            events = {e};
        } else if (verb == "down" || verb == "up" || verb == "rdown" || verb == "rup") {
            // A button held across frames: the mouse device reads its state once a frame, so a
            // press and release in one frame would not be seen by a reader of the state.
            int x = 0, y = 0;
            if (!(words >> x >> y))
                return fail("x and y");
            // The motion goes first so that the pointer is already at x, y when the button event
            // arrives.
            events.push_back(WindowEvent::Of(WindowEvent::Kind::MouseMotion, x, y));
            const bool down = verb == "down" || verb == "rdown";
            WindowEvent b = WindowEvent::Of(down ? WindowEvent::Kind::MouseButtonDown
                                                 : WindowEvent::Kind::MouseButtonUp,
                                            x, y);
            b.button = verb[0] == 'r' ? 3 : 1;
            events.push_back(b);
        } else if (verb == "wheel") {
            int notches = 0, x = 0, y = 0;
            // Negative counts are allowed: "120 wheel -2 400 300" moves to 400,300 in frame 120
            // and then turns by -2.
            if (!(words >> notches >> x >> y) || notches == 0)
                return fail("notches, x and y");
            events.push_back(WindowEvent::Of(WindowEvent::Kind::MouseMotion, x, y));
            WindowEvent turn = WindowEvent::Of(WindowEvent::Kind::MouseWheel, x, y);
            turn.wheelY = notches;
            events.push_back(turn);
        } else if (verb == "click" || verb == "move") {
            int x = 0, y = 0;
            if (!(words >> x >> y))
                return fail("x and y");
            events.push_back(WindowEvent::Of(WindowEvent::Kind::MouseMotion, x, y));
            if (verb == "click") {
                WindowEvent down = WindowEvent::Of(WindowEvent::Kind::MouseButtonDown, x, y);
                down.button = 1;
                WindowEvent up = down;
                up.kind = WindowEvent::Kind::MouseButtonUp;
                events.push_back(down);
                events.push_back(up);
            }
        } else {
            return fail("unknown event");
        }
        // Lines for the same frame join one step in script order, even when other frames stand
        // between them. WaitsDue looks at a single step, so this is also what lets it return all
        // waits of a frame together.
        auto same = std::find_if(steps_.begin(), steps_.end(),
                                 [&](const ReplayStep& s) { return s.frame == frame; });
        if (same == steps_.end()) {
            steps_.push_back({frame, {}, {}});
            same = steps_.end() - 1;
        }
        same->events.insert(same->events.end(), events.begin(), events.end());
        if (!wait.empty())
            same->waits.push_back(std::move(wait));
    }
    // Script lines may come in any frame order, but WaitsDue and DeliverFrame test only the step
    // at next_ and need ascending frames.
    std::stable_sort(steps_.begin(), steps_.end(),
                     [](const ReplayStep& a, const ReplayStep& b) { return a.frame < b.frame; });
    return true;
}

// The reference leads into steps_ and holds until the next Parse. Only the first unplayed step is
// considered: with steps at 10 and 20 and frame 25, the waits of 10 are returned, while
// DeliverFrame(25) plays both.
const std::vector<std::string>& InputReplay::WaitsDue(long frame) const {
    static const std::vector<std::string> none;
    if (next_ < steps_.size() && steps_[next_].frame <= frame)
        return steps_[next_].waits;
    return none;
}

int InputReplay::DeliverFrame(long frame, Window& window) {
    int delivered = 0;
    // Comparing with <= catches up on steps whose frame number was skipped.
    while (next_ < steps_.size() && steps_[next_].frame <= frame) {
        for (const WindowEvent& e : steps_[next_].events) {
            // The pointer itself moves too: the cursor is read from the system, not the events.
            if (e.kind == WindowEvent::Kind::MouseMotion) {
                // Script coordinates are relative to the client area and SetCursorPos wants screen
                // ones: with the client area at 100,50, a scripted 10,20 becomes 110,70.
                const POINT s = window.ClientToScreen(POINT{e.x, e.y});
                window.SetCursorPos(s.x, s.y);
            }
            window.DeliverEvent(e);
            // Counts scripted events only, not those that SetCursorPos may bring about.
            ++delivered;
        }
        ++next_;
    }
    return delivered;
}

}  // namespace platform::window
