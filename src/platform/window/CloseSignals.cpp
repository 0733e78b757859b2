/*
 * Turns the first SIGINT, SIGTERM or SIGHUP into a WM_CLOSE by way of a pipe: OnSignal writes the
 * number, the thread in PassOn reads it and calls PostClose. g_windowReady and g_pending decide
 * whether PostClose posts at once or leaves the close for NoteMainWindow. The two counters are
 * atomic, so they can be read from other threads without g_lock.
 */
#include "platform/window/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/base/DebugOutput.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessages.h"

namespace platform::window {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_passedOn{0};
std::atomic<int> g_lastSignal{0};
// Under the lock: whether a main window is installed with its queue emptied, and a close that
// came before one was.
std::mutex g_lock;
bool g_windowReady = false;
bool g_pending = false;

void OnSignal(int signo) {
    // The handler can interrupt code between a failed call and its check of errno, which write may
    // overwrite.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // Nothing else is safe here; a full pipe means a close is on its way already.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void PostClose() {
    // Held across the post, so NoteMainWindow(false) cannot slip in between the check and the
    // message.
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_windowReady)
        PostMessage(kMainWindowHandle, WM_CLOSE, 0, 0);
    else
        g_pending = true;
}

void PassOn() {
    for (;;) {
        unsigned char signo = 0;
        const ssize_t n = ::read(g_pipe[0], &signo, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // The count is raised only while it is 0, so it stays at 0 or 1.
        if (g_passedOn.load() > 0) {
            // The second request: the default action, now.
            ::signal(signo, SIG_DFL);
            ::kill(::getpid(), signo);
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, "window: signal %d: closing the main window\n",
                      static_cast<int>(signo));
        base::OutputDebugStringA(line);
        // Stored before the close is posted, so whoever handles that WM_CLOSE already finds the
        // number.
        g_lastSignal.store(signo);
        g_passedOn.fetch_add(1);
        PostClose();
    }
}

}  // namespace

void CloseMainWindowOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The pipe must exist before the handlers that write to it. Only its write end is
        // non-blocking: a handler must not wait, while PassOn is meant to sleep in read.
        if (::pipe2(g_pipe, O_CLOEXEC) != 0)
            return;
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
        std::thread(PassOn).detach();
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signo : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signo, &action, nullptr);
    });
}

int SignalsPassedOn() {
    return g_passedOn.load();
}

int LastCloseSignal() {
    return g_lastSignal.load();
}

void NoteMainWindow(bool present) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_windowReady = present;
    if (present && g_pending) {
        // Cleared so that the same request does not close a later window as well.
        g_pending = false;
        PostMessage(kMainWindowHandle, WM_CLOSE, 0, 0);
    }
}

}  // namespace platform::window
