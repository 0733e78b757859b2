#pragma once
// The terminal's and the system's requests to end the process (SIGINT from Ctrl-C, SIGTERM from
// kill or a shutdown, SIGHUP when the terminal goes away) become the main window's WM_CLOSE, so
// that the program ends the way it ends when its window closes: the game's close handling
// saves what it saves and the connection is closed in order. The window class's missing close
// command does not stop them: they are not the window's close button.
//
// A handler only writes the signal's number to a pipe; a thread of its own posts the message,
// since posting takes a lock. A second signal after the first has been passed on ends the
// process at once, as the signal would have without this (a shutdown that hangs can still be
// stopped from the terminal). A signal before the main window exists is kept and posted once
// SetMainWindow has installed one.
namespace platform::window {

// Installs the handlers and starts the thread; later calls do nothing. Call it once the
// process may start threads.
void CloseMainWindowOnSignals();

// How many signals were turned into WM_CLOSE so far, and the number of the last one (0 before
// any): the window procedure says in its log why the window closes.
int SignalsPassedOn();
int LastCloseSignal();

// Called by SetMainWindow once it has emptied the queue: with a window, a close that came
// before it is posted now and later ones go straight to the queue; without one they wait.
void NoteMainWindow(bool present);

}  // namespace platform::window
