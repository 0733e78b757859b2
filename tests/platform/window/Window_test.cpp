/*
 * Feeds made-up window events to a headless window and compares the resulting messages bit by bit.
 * The fixture installs that window as the main window, so the free functions such as PeekMessage
 * and MoveWindow act on it too. Messages can be watched in two places: those waiting in the queue
 * are fetched with Drain, and those that reached the window procedure are recorded in sent. A
 * queued message moves from the first to the second only when a test dispatches it. The conversion
 * of UTF-8 to game text is tested on its own at the end.
 */
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/Clock.h"
#include "platform/window/GameText.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/VirtualKeys.h"

namespace pw = platform::window;
using pw::WindowEvent;
using K = WindowEvent::Kind;

namespace {

// One message in comparable form. The lParam is held unsigned, so the tables can write it as a hex
// bit pattern.
struct Expected {
    uint32_t message;
    uintptr_t wParam;
    uintptr_t lParam;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Open(pw::CS_NOCLOSE); }
    // Drops the window while the fixture still exists, since its procedure writes to sent through
    // this.
    void TearDown() override { pw::SetMainWindow(nullptr); }

    // Puts a new window in place of the current one and points window at it. Tests call it again
    // to change the class style or to start a case with no keys or buttons held.
    void Open(uint32_t classStyle) {
        auto w = std::make_unique<pw::HeadlessWindow>(pw::MainQueue());
        // Read before the move below, which leaves the unique_ptr empty.
        window = w.get();
        pw::SetMainWindow(std::move(w));
        pw::WindowParams p;
        // The client area starts at (100, 50) on the screen. Tests that check screen coordinates
        // depend on this offset.
        p.x = 100;
        p.y = 50;
        p.width = 800;
        p.height = 600;
        p.classStyle = classStyle;
        p.proc = [this](pw::HWND, uint32_t m, pw::WPARAM wp, pw::LPARAM lp) -> pw::LRESULT {
            sent.push_back(Expected{m, wp, static_cast<uintptr_t>(lp)});
            return pw::DefWindowProc(pw::kMainWindowHandle, m, wp, lp);
        };
        ASSERT_TRUE(window->Create(p));
        // Forgets the messages of creation, so sent starts empty for the test.
        sent.clear();
    }

    // NumLock is on unless a case says otherwise; it decides whether a keypad key acts as a digit
    // or as a direction.
    static WindowEvent Key(K kind, int sc, bool repeat = false, bool numLock = true) {
        WindowEvent e = WindowEvent::Of(kind);
        e.scancode = sc;
        e.repeat = repeat;
        e.numLock = numLock;
        return e;
    }
    // Buttons are numbered as SDL does: 1 left, 2 middle, 3 right, 4 the first X button. A click
    // count of 2 marks the second press of a double click.
    static WindowEvent Button(K kind, int button, int x, int y, int clicks = 1) {
        WindowEvent e = WindowEvent::Of(kind, x, y);
        e.button = button;
        e.clicks = clicks;
        return e;
    }

    // Removes the waiting messages without dispatching them, so the window procedure does not see
    // them and sent stays as it was. A quit message ends the loop and is not part of the result.
    std::vector<Expected> Drain() {
        std::vector<Expected> out;
        pw::MSG m;
        while (pw::PeekMessage(&m, 0, 0, 0, pw::PM_REMOVE)) {
            if (m.message == pw::WM_QUIT)
                break;
            out.push_back(Expected{m.message, m.wParam, static_cast<uintptr_t>(m.lParam)});
        }
        return out;
    }

    static void ExpectSame(const std::vector<Expected>& want, const std::vector<Expected>& got,
                           const char* name) {
        // A different length ends the comparison here, before the loop could index past the
        // shorter list. It leaves only this helper; the calling test goes on.
        ASSERT_EQ(want.size(), got.size()) << name;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].message, got[i].message) << name << " #" << i;
            EXPECT_EQ(want[i].wParam, got[i].wParam) << name << " #" << i;
            EXPECT_EQ(want[i].lParam, got[i].lParam) << std::hex << name << " #" << i;
        }
    }

    pw::HeadlessWindow* window = nullptr;
    std::vector<Expected> sent;
};

// Takes capital letters only and counts on the letter scancodes being consecutive: 'M' gives SC_A
// + 12.
constexpr int kSc(char letter) {
    return pw::SC_A + (letter - 'A');
}

// The lParam packs a repeat count of 1 in the low word, the scan code from bit 16, and flags above
// it: bit 24 extended key, bit 29 Alt held, bit 30 was already down, bit 31 release. So 0xC01E0001
// is a release (0x80000000) of a key that was down (0x40000000) with scan code 0x1E, and
// 0x401E0001 is the same key repeating.
TEST_F(WindowTest, KeyEventsBecomeKeystrokeMessagesWithTheirLParamBits) {
    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        std::vector<Expected> want;
    };
    // A plain letter yields no WM_CHAR, as its character comes with a text input event; Enter and
    // Ctrl+M yield theirs from the key press itself. The arrow and keypad 8 without NumLock share
    // scan code 0x48 and differ only in the extended bit: 0x01480001 against 0x00480001. When Alt
    // is released it no longer counts as held, hence 0xC0380001 without bit 29.
    const Case cases[] = {
        {"letter press, repeat, release",
         {Key(K::KeyDown, kSc('A')), Key(K::KeyDown, kSc('A'), true), Key(K::KeyUp, kSc('A'))},
         {{pw::WM_KEYDOWN, 'A', 0x001E0001},
          {pw::WM_KEYDOWN, 'A', 0x401E0001},
          {pw::WM_KEYUP, 'A', 0xC01E0001}}},
        {"extended arrow and right control",
         {Key(K::KeyDown, pw::SC_UP), Key(K::KeyDown, pw::SC_RCTRL)},
         {{pw::WM_KEYDOWN, pw::VK_UP, 0x01480001}, {pw::WM_KEYDOWN, pw::VK_CONTROL, 0x011D0001}}},
        {"Alt+F4 are system keys; the Alt release has no context bit",
         {Key(K::KeyDown, pw::SC_LALT), Key(K::KeyDown, pw::SC_F1 + 3),
          Key(K::KeyUp, pw::SC_F1 + 3), Key(K::KeyUp, pw::SC_LALT)},
         {{pw::WM_SYSKEYDOWN, pw::VK_MENU, 0x20380001},
          {pw::WM_SYSKEYDOWN, pw::VK_F4, 0x203E0001},
          {pw::WM_SYSKEYUP, pw::VK_F4, 0xE03E0001},
          {pw::WM_SYSKEYUP, pw::VK_MENU, 0xC0380001}}},
        {"F10 alone is a system key",
         {Key(K::KeyDown, pw::SC_F1 + 9), Key(K::KeyUp, pw::SC_F1 + 9)},
         {{pw::WM_SYSKEYDOWN, pw::VK_F10, 0x00440001}, {pw::WM_SYSKEYUP, pw::VK_F10, 0xC0440001}}},
        {"Enter and keypad Enter give character 13",
         {Key(K::KeyDown, pw::SC_RETURN), Key(K::KeyDown, pw::SC_KP_ENTER)},
         {{pw::WM_KEYDOWN, pw::VK_RETURN, 0x001C0001},
          {pw::WM_CHAR, 13, 0x001C0001},
          {pw::WM_KEYDOWN, pw::VK_RETURN, 0x011C0001},
          {pw::WM_CHAR, 13, 0x011C0001}}},
        {"Ctrl+M gives character 13 with M's lParam",
         {Key(K::KeyDown, pw::SC_LCTRL), Key(K::KeyDown, kSc('M'))},
         {{pw::WM_KEYDOWN, pw::VK_CONTROL, 0x001D0001},
          {pw::WM_KEYDOWN, 'M', 0x00320001},
          {pw::WM_CHAR, 13, 0x00320001}}},
        {"keypad 8 without NumLock is the up key, not extended",
         {Key(K::KeyDown, pw::SC_KP_1 + 7, false, false)},
         {{pw::WM_KEYDOWN, pw::VK_UP, 0x00480001}}},
        {"a release without its press is not reported", {Key(K::KeyUp, kSc('B'))}, {}},
    };
    for (const Case& c : cases) {
        // Some cases end with keys still down, such as the right control key in the second. A new
        // window keeps them from turning the next case's keys into control combinations.
        Open(pw::CS_NOCLOSE);
        for (const WindowEvent& e : c.events)
            window->Inject(e);
        ExpectSame(c.want, Drain(), c.name);
    }
}

// A position packs y into the high word and x into the low word, 16 bits each, so (-5, 20) becomes
// 0x0014FFFB. The WM_SETCURSOR before a move or a press carries 1 in its low word and the coming
// message in its high word: 0x02010001 announces WM_LBUTTONDOWN. Releases and wheel turns have
// none.
TEST_F(WindowTest, MouseEventsBecomeButtonMessagesWithPackedCoordinates) {
    auto motion = [](int x, int y) { return WindowEvent::Of(K::MouseMotion, x, y); };
    auto wheel = [](int notches) {
        WindowEvent e = WindowEvent::Of(K::MouseWheel);
        e.wheelY = notches;
        return e;
    };
    const uintptr_t setCursorMove = 0x02000001;  // HTCLIENT, WM_MOUSEMOVE
    struct Case {
        const char* name;
        uint32_t classStyle;
        std::vector<WindowEvent> events;
        std::vector<Expected> want;
    };
    // The wParam of a button message shows the state after the event: the left release still
    // reports the right button but no longer the left. Wheel messages use screen coordinates where
    // the others use client ones: (10, 20) plus the window's (100, 50) is (110, 70), or
    // 0x0046006E. One notch is 120 = 0x78, and two back are -240 = 0xFF10.
    const Case cases[] = {
        {"move with a negative coordinate",
         pw::CS_NOCLOSE,
         {motion(-5, 20)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, setCursorMove},
          {pw::WM_MOUSEMOVE, 0, 0x0014FFFB}}},
        {"left press and release, right press while left is held",
         pw::CS_NOCLOSE,
         {Button(K::MouseButtonDown, 1, 10, 20), Button(K::MouseButtonDown, 3, 11, 21),
          Button(K::MouseButtonUp, 1, 12, 22)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x02010001},
          {pw::WM_LBUTTONDOWN, pw::MK_LBUTTON, 0x0014000A},
          {pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x02040001},
          {pw::WM_RBUTTONDOWN, pw::MK_LBUTTON | pw::MK_RBUTTON, 0x0015000B},
          {pw::WM_LBUTTONUP, pw::MK_RBUTTON, 0x0016000C}}},
        {"a second click is a double click only for a double-click class",
         pw::CS_DBLCLKS,
         {Button(K::MouseButtonDown, 1, 1, 2, 2)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x02030001},
          {pw::WM_LBUTTONDBLCLK, pw::MK_LBUTTON, 0x00020001}}},
        {"the same click without the class style",
         pw::CS_NOCLOSE,
         {Button(K::MouseButtonDown, 1, 1, 2, 2)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x02010001},
          {pw::WM_LBUTTONDOWN, pw::MK_LBUTTON, 0x00020001}}},
        {"X button carries its number in the high word",
         pw::CS_NOCLOSE,
         {Button(K::MouseButtonDown, 4, 3, 4)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x020B0001},
          {pw::WM_XBUTTONDOWN, 0x00010020, 0x00040003}}},
        {"wheel turns: delta in the high word, screen coordinates",
         pw::CS_NOCLOSE,
         {motion(10, 20), wheel(1), wheel(-2)},
         {{pw::WM_SETCURSOR, pw::kMainWindowHandle, setCursorMove},
          {pw::WM_MOUSEMOVE, 0, 0x0014000A},
          {pw::WM_MOUSEWHEEL, 0x00780000, 0x0046006E},
          {pw::WM_MOUSEWHEEL, 0xFF100000, 0x0046006E}}},
    };
    for (const Case& c : cases) {
        // The class style is fixed at creation, so each case needs its own window; that also lets
        // go of buttons the previous case left pressed.
        Open(c.classStyle);
        for (const WindowEvent& e : c.events)
            window->Inject(e);
        ExpectSame(c.want, Drain(), c.name);
    }
    // Both helpers must extend the sign of their 16 bits: 0xFF10 reads as -240 and 0xFFFB as -5.
    EXPECT_EQ(pw::GET_WHEEL_DELTA_WPARAM(0xFF100000), -240);
    EXPECT_EQ(pw::GET_X_LPARAM(0x0014FFFB), -5);
}

TEST_F(WindowTest, TextInputBecomesCodePage1258Characters) {
    // The characters below carry the lParam of this key press, 0x001E0001. Its own WM_KEYDOWN is
    // drained away so that only the characters are compared.
    window->Inject(Key(K::KeyDown, kSc('A')));
    Drain();
    WindowEvent text = WindowEvent::Of(K::TextInput);
    text.text = "a\xC4\x82\xE1\xBB\x87";  // a, Ă, ệ (precomposed, as input methods commit it)
    window->Inject(text);
    // Three letters make four messages: the last one has no single byte in the code page and is
    // sent as its base 0xEA followed by the tone mark 0xF2.
    ExpectSame({{pw::WM_CHAR, 'a', 0x001E0001},
                {pw::WM_CHAR, 0xC3, 0x001E0001},
                {pw::WM_CHAR, 0xEA, 0x001E0001},
                {pw::WM_CHAR, 0xF2, 0x001E0001}},
               Drain(), "text");
}

TEST_F(WindowTest, FocusMessagesAndForgettingHeldKeys) {
    window->Inject(WindowEvent::Of(K::FocusGained));
    window->Inject(Key(K::KeyDown, pw::SC_LALT));
    window->Inject(WindowEvent::Of(K::FocusLost));
    window->Inject(WindowEvent::Of(K::FocusGained));
    window->Inject(Key(K::KeyDown, kSc('A')));  // Alt was released elsewhere: a plain key
    // Losing focus reports no release for the held Alt key; the window just forgets it. Had it
    // not, the A would arrive as WM_SYSKEYDOWN with bit 29 set. The order also differs:
    // WM_ACTIVATEAPP leads when focus is gained, WM_ACTIVATE when it is lost.
    ExpectSame({{pw::WM_ACTIVATEAPP, 1, 0},
                {pw::WM_ACTIVATE, pw::WA_ACTIVE, 0},
                {pw::WM_SETFOCUS, 0, 0},
                {pw::WM_SYSKEYDOWN, pw::VK_MENU, 0x20380001},
                {pw::WM_ACTIVATE, pw::WA_INACTIVE, 0},
                {pw::WM_ACTIVATEAPP, 0, 0},
                {pw::WM_KILLFOCUS, 0, 0},
                {pw::WM_ACTIVATEAPP, 1, 0},
                {pw::WM_ACTIVATE, pw::WA_ACTIVE, 0},
                {pw::WM_SETFOCUS, 0, 0},
                {pw::WM_KEYDOWN, 'A', 0x001E0001}},
               Drain(), "focus");
    EXPECT_TRUE(window->IsActive());
}

TEST_F(WindowTest, GetMessageBlocksUntilAnotherThreadPosts) {
    // The sleep lets the main thread reach the blocking call first. The checks hold either way, as
    // an earlier post would simply be waiting.
    std::thread poster([] {
        platform::base::Sleep(20);
        pw::PostMessage(pw::kMainWindowHandle, pw::WM_USER + 1, 7, 9);
    });
    pw::MSG m;
    // The thread is joined right after this check. An ASSERT here could return before the join,
    // and destroying a joinable thread ends the program.
    EXPECT_EQ(pw::GetMessage(&m, 0, 0, 0), 1);
    poster.join();
    EXPECT_EQ(m.message, pw::WM_USER + 1);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 9);
}

TEST_F(WindowTest, QuitComesAfterPendingMessagesAndPeekCanLeaveThem) {
    // Posted before the WM_USER message but handed out after it, since a quit waits until the
    // queue is otherwise empty.
    pw::PostQuitMessage(3);
    pw::PostMessage(pw::kMainWindowHandle, pw::WM_USER, 1, 0);
    pw::MSG m;
    // PM_NOREMOVE leaves the message in place, so the GetMessage below returns the same one.
    ASSERT_TRUE(pw::PeekMessage(&m, 0, 0, 0, pw::PM_NOREMOVE));
    EXPECT_EQ(m.message, pw::WM_USER);
    ASSERT_EQ(pw::GetMessage(&m, 0, 0, 0), 1);
    EXPECT_EQ(m.message, pw::WM_USER);
    EXPECT_EQ(pw::DispatchMessage(&m), 0);
    // Neither the peek nor the fetch reached the window procedure; only the dispatch did, and
    // exactly once.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, pw::WM_USER);
    // A return of 0 is what ends a message loop; the exit code given to PostQuitMessage arrives in
    // wParam.
    EXPECT_EQ(pw::GetMessage(&m, 0, 0, 0), 0);
    EXPECT_EQ(m.message, pw::WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(pw::PeekMessage(&m, 0, 0, 0, pw::PM_REMOVE));  // handed out once
}

TEST_F(WindowTest, AsyncKeyStateSeesAClickBetweenTwoQueries) {
    window->Inject(Button(K::MouseButtonDown, 1, 0, 0));
    window->Inject(Button(K::MouseButtonUp, 1, 0, 0));
    // Bit 0 says the button went down since the last query, bit 15 that it is down now. The click
    // is already over, so the first query gives 1 and, having used up that bit, the second gives
    // 0. The middle button below stays held: 0x8001, then 0x8000.
    EXPECT_EQ(pw::GetAsyncKeyState(pw::VK_LBUTTON), 1);
    EXPECT_EQ(pw::GetAsyncKeyState(pw::VK_LBUTTON), 0);
    window->Inject(Button(K::MouseButtonDown, 2, 0, 0));
    EXPECT_EQ(static_cast<uint16_t>(pw::GetAsyncKeyState(pw::VK_MBUTTON)), 0x8001);
    EXPECT_EQ(static_cast<uint16_t>(pw::GetAsyncKeyState(pw::VK_MBUTTON)), 0x8000);
    EXPECT_EQ(pw::GetAsyncKeyState(pw::VK_RBUTTON), 0);
}

// A close request of the window manager is the system menu's close command; the default turns
// it into WM_CLOSE only for a class that has the close command.
TEST_F(WindowTest, CloseRequestsCreateAndDestroy) {
    // Plays both halves of a close request: the injected event must post one WM_SYSCOMMAND, which
    // is dispatched to the window procedure. Returns what the default handling posted in reply,
    // which is nothing for a class without the close command.
    auto closeCommand = [this] {
        window->Inject(WindowEvent::Of(K::Close));
        auto msgs = Drain();
        EXPECT_EQ(msgs.size(), 1u);
        for (const Expected& e : msgs) {
            EXPECT_EQ(e.message, pw::WM_SYSCOMMAND);
            EXPECT_EQ(e.wParam, pw::SC_CLOSE);
            pw::MSG m{pw::kMainWindowHandle, e.message, e.wParam, pw::LPARAM(e.lParam), 0};
            pw::DispatchMessage(&m);
        }
        return Drain();
    };
    EXPECT_TRUE(closeCommand().empty()) << "no-close class: refused";
    EXPECT_TRUE(window->IsCreated());
    // A class style of 0 leaves out CS_NOCLOSE, so the same request now gets through.
    Open(0);
    auto msgs = closeCommand();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, pw::WM_CLOSE);
    // The dispatched WM_SYSCOMMAND was recorded in sent too and would spoil the comparison below.
    sent.clear();
    // The posted WM_CLOSE has already been drained from the queue, so it is built again by hand to
    // be dispatched.
    pw::MSG m{pw::kMainWindowHandle, pw::WM_CLOSE, 0, 0, 0};
    pw::DispatchMessage(&m);  // the default closes the window
    // WM_DESTROY reaches the procedure within that same dispatch, without a trip through the
    // queue.
    ExpectSame({{pw::WM_CLOSE, 0, 0}, {pw::WM_DESTROY, 0, 0}}, sent, "close");
    EXPECT_FALSE(window->IsCreated());
}

TEST_F(WindowTest, PlacementPostsMoveAndSizeOnlyOnChange) {
    // These are the size and position Open used, so neither call is a change.
    window->SetClientSize(800, 600);
    window->SetPosition(100, 50);
    EXPECT_TRUE(Drain().empty());
    window->SetClientSize(1024, 768);
    window->SetPosition(0, 0);
    // The messages follow the order of the calls. The size packs height over width: 768 = 0x0300
    // and 1024 = 0x0400.
    ExpectSame({{pw::WM_SIZE, pw::SIZE_RESTORED, 0x03000400}, {pw::WM_MOVE, 0, 0}}, Drain(),
               "placement");
    EXPECT_EQ(window->ClientRect(), (pw::RECT{0, 0, 1024, 768}));
    // With the window at the screen's origin, client and screen coordinates are the same.
    EXPECT_EQ(window->ClientToScreen(pw::POINT{5, 5}), (pw::POINT{5, 5}));
}

TEST_F(WindowTest, WindowFunctionsActOnTheMainWindow) {
    // One call changes both place and size, and reports the move before the size.
    ASSERT_TRUE(pw::MoveWindow(pw::kMainWindowHandle, 0, 0, 1024, 768, true));
    ExpectSame({{pw::WM_MOVE, 0, 0}, {pw::WM_SIZE, pw::SIZE_RESTORED, 0x03000400}}, Drain(),
               "move");
    pw::RECT r;
    ASSERT_TRUE(pw::GetClientRect(pw::kMainWindowHandle, &r));
    EXPECT_EQ(r, (pw::RECT{0, 0, 1024, 768}));
    EXPECT_FALSE(pw::GetClientRect(7, &r));  // no such window
    pw::RECT adjusted{0, 0, 800, 600};
    pw::AdjustWindowRect(&adjusted, pw::WS_OVERLAPPEDWINDOW, false);
    // The rectangle comes back unchanged even for an overlapped style: no room is added for a
    // frame or title bar.
    EXPECT_EQ(adjusted, (pw::RECT{0, 0, 800, 600}));

    uint32_t popup = pw::WS_POPUP | pw::WS_VISIBLE | pw::WS_SYSMENU;
    // Returns the style that was replaced. Open sets none, so this is also the default style of a
    // new window.
    EXPECT_EQ(pw::SetWindowLong(pw::kMainWindowHandle, pw::GWL_STYLE, popup),
              pw::WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(window->Style(), popup);
    EXPECT_EQ(pw::GetSystemMetrics(pw::SM_CXSCREEN), 1920);

    // The cursor position is the mouse's, in screen coordinates; a warp is a motion.
    window->Inject(WindowEvent::Of(K::MouseMotion, 30, 40));
    // Discards the messages of the motion, so the warp's can be compared alone.
    Drain();
    pw::POINT p;
    ASSERT_TRUE(pw::GetCursorPos(&p));
    EXPECT_EQ(p, (pw::POINT{30, 40}));
    // The warp is reported as an ordinary mouse move: 384 = 0x0180 in the high word, 512 = 0x0200
    // in the low word.
    pw::SetCursorPos(512, 384);
    ExpectSame(
        {{pw::WM_SETCURSOR, pw::kMainWindowHandle, 0x02000001}, {pw::WM_MOUSEMOVE, 0, 0x01800200}},
        Drain(), "warp");
    ASSERT_TRUE(pw::ScreenToClient(pw::kMainWindowHandle, &p));
    // Creating a window does not make it active; that takes a focus event.
    EXPECT_EQ(pw::GetActiveWindow(), 0u);
    window->Inject(WindowEvent::Of(K::FocusGained));
    EXPECT_EQ(pw::GetActiveWindow(), pw::kMainWindowHandle);
}

TEST_F(WindowTest, DisplayModesComeInAStableOrderAndUnknownModesAreRefused) {
    pw::HeadlessWindow::Display d;
    d.bounds = pw::RECT{0, 0, 1280, 1024};
    d.desktop = pw::DisplayMode{1280, 1024, 32, 60};
    // Out of order and with 800x600 listed twice. The window must return three modes, sorted by
    // size and then by rate, with the duplicate dropped.
    d.modes = {{1280, 1024, 32, 75}, {800, 600, 16, 60}, {1280, 1024, 32, 60}, {800, 600, 16, 60}};
    window->SetDisplays({d});
    std::vector<pw::DisplayMode> want = {
        {800, 600, 16, 60}, {1280, 1024, 32, 60}, {1280, 1024, 32, 75}};
    EXPECT_EQ(window->DisplayModes(0), want);
    pw::DisplayMode missing{1600, 1200, 16, 0};
    EXPECT_EQ(window->ChangeDisplayMode(&missing), pw::DISP_CHANGE_FAILED);
    // A rate of 0 leaves the choice open, so this matches the 60 Hz entry. The request above fails
    // on its size.
    pw::DisplayMode small{800, 600, 16, 0};
    EXPECT_EQ(pw::ChangeDisplaySettings(&small), pw::DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(window->IsFullscreen());
    // A null mode goes back to the desktop's mode and leaves fullscreen.
    EXPECT_EQ(pw::ChangeDisplaySettings(nullptr), pw::DISP_CHANGE_SUCCESSFUL);
    EXPECT_FALSE(window->IsFullscreen());
    // The refused change posts nothing. wParam is the colour depth and lParam packs height over
    // width: 600 = 0x0258 over 800 = 0x0320, then 1024 = 0x0400 over 1280 = 0x0500.
    ExpectSame({{pw::WM_DISPLAYCHANGE, 16, 0x02580320}, {pw::WM_DISPLAYCHANGE, 32, 0x04000500}},
               Drain(), "display change");
}

TEST_F(WindowTest, CursorCountClipScreenSaverAndClipboard) {
    // ShowCursor keeps a count and returns its new value. It starts at 0, and the cursor shows
    // while it is not negative, so each hide needs its own show.
    EXPECT_EQ(window->ShowCursor(false), -1);
    EXPECT_FALSE(window->CursorVisible());
    EXPECT_EQ(window->ShowCursor(true), 0);
    EXPECT_TRUE(window->CursorVisible());

    std::vector<uint8_t> pixels(32 * 32 * 4, 0xFF);
    pw::CursorHandle c = window->CreateCursor(pixels.data(), 32, 32, 1, 2);
    ASSERT_NE(c, 0u);
    // Returns the cursor that was set before, and 0 means there was none.
    EXPECT_EQ(window->SetCursor(c), 0u);
    EXPECT_EQ(window->FindCursor(c)->hotY, 2);
    // A width of 0 is refused, with 0 as the handle.
    EXPECT_EQ(window->CreateCursor(pixels.data(), 0, 32, 0, 0), 0u);

    // This is the client area in screen coordinates: 100 + 800 = 900 and 50 + 600 = 650.
    pw::RECT clip{100, 50, 900, 650};
    window->ClipCursor(&clip);
    EXPECT_EQ(window->CursorClip(), clip);
    window->ClipCursor(nullptr);
    EXPECT_FALSE(window->CursorClip().has_value());

    // System parameters do not belong to the window and outlast it. They are reset before use and
    // again afterwards, so that neither an earlier nor a later test is affected.
    pw::ResetSystemParametersForTests();
    EXPECT_TRUE(pw::SystemParametersInfo(pw::SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0));
    EXPECT_FALSE(window->ScreenSaverEnabled());
    // Starts at 1, so the 0 checked below must have been written by the call.
    int active = 1;
    pw::SystemParametersInfo(pw::SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_EQ(active, 0);
    pw::ResetSystemParametersForTests();

    // The caller passes and gets back code page 1258 bytes, while the window's clipboard holds
    // UTF-8: two bytes here become four there.
    ASSERT_TRUE(pw::SetClipboardText("\xD0\xE3"));  // Đă
    EXPECT_EQ(window->GetClipboardUtf8(), "\xC4\x90\xC4\x83");
    EXPECT_EQ(pw::GetClipboardText(), "\xD0\xE3");
}

// A letter with a byte of its own in code page 1258 keeps it; one without is written as a base
// letter followed by the byte of its tone mark. So a with a tilde becomes 'a' and 0xDE, while a
// with an acute accent stays the single byte 0xE1. A letter that cannot be written either way
// becomes one question mark, with no part of it kept.
TEST(GameText, VietnameseLettersSplitIntoBaseAndToneMark) {
    struct Case {
        const char* utf8;
        const char* cp1258;
    };
    const Case cases[] = {
        {"Vi\xE1\xBB\x87t", "Vi\xEA\xF2t"},  // Việt: ê + dot below
        {"\xE1\xBB\x9C", "\xD5\xCC"},        // Ờ: Ơ + grave
        {"\xE1\xBB\xB1", "\xFD\xF2"},        // ự: ư + dot below
        {"\xC3\xA3", "a\xDE"},               // ã: a + tilde
        {"\xC4\xA9", "i\xDE"},               // ĩ
        {"\xC3\xA1\xC4\x91", "\xE1\xF0"},    // á and đ have bytes of their own
        {"\xE2\x84\xAB", "\xC5"},             // the angstrom sign is Å: one table for all
        {"\xE1\xB9\x8E", "?"},                // Ṏ cannot be spelt: its marks keep their order
    };
    for (const Case& c : cases)
        EXPECT_EQ(pw::Utf8ToGameText(c.utf8), c.cp1258) << c.utf8;
}

}  // namespace
