// A real window on a display (run under Xvfb).
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/Clock.h"
#include "platform/window/Window.h"

namespace pw = platform::window;

// The desktop-bus library that SDL loads keeps an allocation past its own shutdown.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so";
}

namespace {

TEST(SdlWindow, OpensPumpsAndWakesOnAPostFromAnotherThread) {
    auto made = pw::MakeWindow(pw::WindowBackend::Sdl, pw::MainQueue());
    ASSERT_NE(made, nullptr) << "no display";
    // Ownership moves to the main window slot on the next line. This pointer is good only until
    // that slot is cleared at the end.
    pw::Window* w = made.get();
    pw::SetMainWindow(std::move(made));
    std::vector<uint32_t> seen;
    pw::WindowParams p;
    p.width = 640;
    p.height = 480;
    p.style = pw::WS_OVERLAPPEDWINDOW | pw::WS_VISIBLE;
    // The procedure writes to a local list by reference, so the window has to be gone before the
    // test returns.
    p.proc = [&](pw::HWND, uint32_t m, pw::WPARAM wp, pw::LPARAM lp) -> pw::LRESULT {
        seen.push_back(m);
        return pw::DefWindowProc(pw::kMainWindowHandle, m, wp, lp);
    };
    ASSERT_TRUE(w->Create(p));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], pw::WM_CREATE);
    EXPECT_NE(w->NativeHandle(), nullptr);
    EXPECT_EQ(w->ClientRect(), (pw::RECT{0, 0, 640, 480}));

    std::vector<pw::DisplayMode> modes = w->DisplayModes(w->WindowDisplay());
    ASSERT_FALSE(modes.empty());
    // Modes rise by width, then by height. Equal sizes may follow each other, as they can differ
    // in depth or rate.
    for (size_t i = 1; i < modes.size(); ++i)
        EXPECT_TRUE(
            modes[i - 1].width < modes[i].width ||
            (modes[i - 1].width == modes[i].width && modes[i - 1].height <= modes[i].height));
    EXPECT_GT(w->DesktopMode(0).width, 0);

    std::vector<uint8_t> pixels(16 * 16 * 4, 0xFF);
    pw::CursorHandle c = w->CreateCursor(pixels.data(), 16, 16, 0, 0);
    EXPECT_NE(c, 0u);
    w->SetCursor(c);

    // The delay gives the main thread time to block in GetMessage first, so the post has to wake
    // it.
    std::thread poster([] {
        platform::base::Sleep(50);
        pw::PostMessage(pw::kMainWindowHandle, pw::WM_USER + 5, 1, 2);
    });
    pw::MSG m;
    bool got = false;
    // A real window brings messages of its own, which are dispatched until the posted one arrives.
    // A quit or an error ends the loop with got still false.
    while (pw::GetMessage(&m, 0, 0, 0) > 0) {
        pw::DispatchMessage(&m);
        if (m.message == pw::WM_USER + 5) {
            got = true;
            break;
        }
    }
    poster.join();
    EXPECT_TRUE(got);
    // Destroys the window, and the procedure sees WM_DESTROY as its last message.
    pw::SetMainWindow(nullptr);
    EXPECT_EQ(seen.back(), pw::WM_DESTROY);
}

}  // namespace
