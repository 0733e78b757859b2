// SIGINT, SIGTERM and SIGHUP become the main window's WM_CLOSE, posted to the game's queue
// like any other close. Each case runs in a child process of its own (a death test), since the
// handlers stay for the process's life and a second signal ends it.
#include "platform/window/CloseSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessages.h"

namespace pw = platform::window;

namespace {

// A child that waits for a close that never comes ends by SIGALRM instead of hanging.
constexpr unsigned kChildBoundSeconds = 30;

// The main window as the client makes it: without the close command.
void OpenMainWindow() {
    auto w = std::make_unique<pw::HeadlessWindow>(pw::MainQueue());
    pw::HeadlessWindow* window = w.get();
    pw::SetMainWindow(std::move(w));
    pw::WindowParams p;
    p.width = 640;
    p.height = 480;
    p.classStyle = pw::CS_NOCLOSE;
    p.proc = [](pw::HWND h, uint32_t m, pw::WPARAM wp, pw::LPARAM lp) -> pw::LRESULT {
        return pw::DefWindowProc(h, m, wp, lp);
    };
    if (!window->Create(p))
        std::_Exit(3);
}

// Waits for the next message: 0 when it is the main window's WM_CLOSE.
int NextIsClose() {
    pw::MSG msg{};
    if (pw::GetMessage(&msg, 0, 0, 0) <= 0)
        return 4;
    return msg.message == pw::WM_CLOSE && msg.hwnd == pw::kMainWindowHandle ? 0 : 5;
}

TEST(CloseSignalsDeathTest, EachSignalClosesTheMainWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        EXPECT_EXIT(
            {
                ::alarm(kChildBoundSeconds);
                pw::CloseMainWindowOnSignals();
                OpenMainWindow();
                ::raise(signo);
                const int r = NextIsClose();
                std::_Exit(r == 0 && pw::SignalsPassedOn() == 1 ? 10 : r);
            },
            ::testing::ExitedWithCode(10), "");
    }
}

TEST(CloseSignalsDeathTest, ASignalBeforeTheWindowClosesItOnceItIsThere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(kChildBoundSeconds);
            pw::CloseMainWindowOnSignals();
            ::raise(SIGTERM);
            // The signal is passed on by a thread of its own: wait until it has been.
            while (pw::SignalsPassedOn() == 0)
                ::usleep(1000);
            OpenMainWindow();  // empties the queue, then posts the close that waited
            std::_Exit(NextIsClose() == 0 ? 10 : 6);
        },
        ::testing::ExitedWithCode(10), "");
}

TEST(CloseSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(kChildBoundSeconds);
            pw::CloseMainWindowOnSignals();
            OpenMainWindow();
            ::raise(SIGINT);
            if (NextIsClose() != 0)
                std::_Exit(7);
            ::raise(SIGINT);  // nobody handles this close: the second request must end it
            for (;;)
                ::pause();
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
