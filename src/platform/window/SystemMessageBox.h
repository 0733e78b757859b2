#pragma once
// The system's own message box: SDL's modal dialog where a person can answer it, else a line on
// stderr with the box's default answer. A run that nobody watches (no display, the null or an
// off-screen video driver, a frame count that ends the run, a test program) must never wait on a
// dialog. Dialogs are off until the client program allows them (tests never do); then the route
// is chosen from the environment at each box:
//   CLIENT_MESSAGE_BOXES=log     never a dialog
//   CLIENT_MESSAGE_BOXES=dialog  always try the dialog
//   otherwise                    the dialog only with DISPLAY or WAYLAND_DISPLAY set, a video
//                                driver that shows windows (not CLIENT_VIDEO=null, not
//                                SDL_VIDEODRIVER offscreen or dummy) and no
//                                CLIENT_EXIT_AFTER_FRAMES.
#include "platform/base/MessageBox.h"

namespace platform::window {

enum class MessageBoxRoute { kDialog, kStderr };

// The program a person runs allows dialogs once at start; everything else keeps them off.
void AllowMessageBoxDialogs(bool allowed);

MessageBoxRoute ChooseMessageBoxRoute();

// The answer a box gets when nobody is asked: OK, Yes for a yes/no box, Ignore for
// abort/retry/ignore (the same as the unhandled default).
int DefaultMessageBoxAnswer(unsigned type);

// Shows the box on the chosen route and returns its answer. A dialog SDL cannot show falls back
// to stderr.
int ShowSystemMessageBox(const base::MessageBoxRequest& request);

}  // namespace platform::window
