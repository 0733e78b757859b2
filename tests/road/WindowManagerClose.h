#pragma once
// What a window manager does when a player clicks a window's close button: it sends the window
// the WM_DELETE_WINDOW protocol message. Kept apart from the tests so that Xlib's macros stay out
// of them.
#include <sys/types.h>

namespace roadrun {

// Sends the close request to the top-level window of process pid on the display of $DISPLAY;
// false when there is no display or no window of that process takes the protocol.
bool AskWindowToClose(pid_t pid);

}  // namespace roadrun
