/*
 * Tests the keyboard and mouse devices by injecting window events into a headless window and
 * checking what reaches the key state table, the mouse position and the key handlers. The early
 * tests call PollKeyboard directly and read the table; the later ones go through a dispatch or a
 * whole frame. Devices, key table and handlers are shared global state, so each test creates the
 * devices itself and the fixture resets them afterwards. Expected codes are the DIK values of the
 * injected scancodes.
 */
#include "app/CDirectInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/InputHooks.h"
#include "app/KeyHandler.h"
#include "fakes/InputFakes.h"
#include "fakes/LogCapture.h"
#include "platform/input/DirectInputKeys.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/KeyCodes.h"

namespace pw = platform::window;
using fakes::MessageRecord;
using fakes::RecordingObject;

namespace {

// The window starts with the focus, because the keyboard is a foreground device and a poll without
// focus fails, as ALostKeyboardComesBackWithTheFocus shows.
class Devices : public fakes::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        window = std::make_unique<pw::HeadlessWindow>(queue);
        window->Inject(pw::WindowEvent::Of(pw::WindowEvent::Kind::FocusGained));
    }
    void TearDown() override {
        ResetInputForTests();  // the devices go before the window
        window.reset();
        InputFixture::TearDown();
    }
    // Buttons are numbered as in the window events: 1 left, 2 middle, 3 right. The position 50, 60
    // plays no part in the checks.
    void Button(int button, bool down) {
        pw::WindowEvent e = pw::WindowEvent::Of(
            down ? pw::WindowEvent::Kind::MouseButtonDown : pw::WindowEvent::Kind::MouseButtonUp,
            50, 60);
        e.button = button;
        window->Inject(e);
    }
    // Empties the whole queue and counts only the key-down messages, so it also serves to discard
    // what earlier steps posted.
    int KeyDownMessages() {
        int n = 0;
        pw::MSG msg;
        while (queue.Take(&msg, 0, 0, 0, true))
            n += msg.message == pw::WM_KEYDOWN;
        return n;
    }
    pw::MessageQueue queue;
    std::unique_ptr<pw::HeadlessWindow> window;
};

// A poll with no device returns -1 and leaves the planted 0x80 alone, while SetAcquire still
// reports 1.
TEST_F(Devices, WithoutDevicesThePollKeepsTheTable) {
    KeyStateTable()[0x1C] = 0x80;
    EXPECT_EQ(DirectInputDevices().PollKeyboard(), -1);
    EXPECT_EQ(KeyStateTable()[0x1C], 0x80);
    EXPECT_EQ(DirectInputDevices().SetAcquire(true), 1);
}

TEST_F(Devices, KeysAndMouseButtonsReachTheTable) {
    CDirectInput& input = DirectInputDevices();
    // Results follow the HRESULT convention: zero or above is success, negative is failure.
    ASSERT_GE(input.Create(0, window.get()), 0);
    KeyDownMessages();

    pw::WindowEvent key = pw::WindowEvent::Of(pw::WindowEvent::Kind::KeyDown);
    key.scancode = pw::SC_RETURN;
    window->Inject(key);
    Button(1, true);  // left
    Button(2, true);  // middle
    // Drops the messages caused by the injected events themselves, so the count after the poll
    // holds only those the poll posts. Enter is down as well but adds none: two held buttons give
    // 2.
    KeyDownMessages();
    EXPECT_EQ(input.PollKeyboard(), 0);
    const uint8_t enter = platform::input::DikFromScancode(pw::SC_RETURN);
    EXPECT_EQ(KeyStateTable()[enter], 0x80);
    EXPECT_EQ(KeyStateTable()[kKeyMouseLeft], 0x80);
    EXPECT_EQ(KeyStateTable()[kKeyMouseMiddle], 0x80);
    EXPECT_EQ(KeyStateTable()[kKeyMouseRight], 0);
    EXPECT_EQ(KeyDownMessages(), 2) << "one key-down message per button held";

    // A double click marked by the window procedure still counts as down until the next poll.
    InputShellHooks hooks;
    // The hook counts differently from the window events: its 1 is the right button, which is 3
    // there. The result 0xC0 is the pressed bit 0x80 together with 0x40.
    hooks.MarkDoubleClick(1);
    EXPECT_EQ(KeyStateTable()[kKeyMouseRight], 0xC0);
    Button(1, false);
    Button(2, false);
    // The poll rewrites the button entries from the device, and the right button was never pressed
    // there, so the mark goes.
    input.PollKeyboard();
    EXPECT_EQ(KeyStateTable()[kKeyMouseRight], 0);
}

// Press and release both arrive before the first poll. That poll must still report the button as
// down, and the next one as up, or a quick click would be lost.
TEST_F(Devices, AClickBetweenTwoPollsIsSeenOnce) {
    CDirectInput& input = DirectInputDevices();
    ASSERT_GE(input.Create(0, window.get()), 0);
    Button(3, true);
    Button(3, false);
    input.PollKeyboard();
    EXPECT_EQ(KeyStateTable()[kKeyMouseRight], 0x80);
    input.PollKeyboard();
    EXPECT_EQ(KeyStateTable()[kKeyMouseRight], 0);
}

TEST_F(Devices, ALostKeyboardComesBackWithTheFocus) {
    CDirectInput& input = DirectInputDevices();
    ASSERT_GE(input.Create(0, window.get()), 0);
    // A planted value: no button is down, so a poll that got as far as the buttons would clear it.
    KeyStateTable()[kKeyMouseLeft] = 0x80;
    window->Inject(pw::WindowEvent::Of(pw::WindowEvent::Kind::FocusLost));
    EXPECT_LT(input.PollKeyboard(), 0) << "no focus: the foreground keyboard cannot come back";
    EXPECT_EQ(KeyStateTable()[kKeyMouseLeft], 0x80) << "a failed re-acquire skips the buttons";
    window->Inject(pw::WindowEvent::Of(pw::WindowEvent::Kind::FocusGained));
    // Focus alone is not relied on here: the devices are acquired again before the poll is
    // expected to succeed.
    InputShellHooks().AcquireInput();  // the window procedure on activation
    EXPECT_EQ(input.PollKeyboard(), 0);
}

// Each dispatch moves the current position to the previous one before reading the new, so after
// two dispatches the pair holds 30, 40 and 70, 80.
TEST_F(Devices, TheMousePositionIsReadEveryDispatch) {
    CDirectInput& input = DirectInputDevices();
    ASSERT_GE(input.Create(0, window.get()), 0);
    window->Inject(pw::WindowEvent::Of(pw::WindowEvent::Kind::MouseMotion, 30, 40));
    DispatchKeyEvents();
    window->Inject(pw::WindowEvent::Of(pw::WindowEvent::Kind::MouseMotion, 70, 80));
    DispatchKeyEvents();
    EXPECT_EQ(PrevMousePosition().x, 30);
    EXPECT_EQ(PrevMousePosition().y, 40);
    EXPECT_EQ(MousePosition().x, 70);
    EXPECT_EQ(MousePosition().y, 80);
}


// Keys reach the handlers through the real keyboard device: every press is seen once by every
// handler of its key, however short it was against the frame and however quickly they follow.
TEST_F(Devices, EveryKeyPressReachesItsHandlersOnce) {
    struct Event {
        int sc;
        bool down;
    };
    using FrameEvents = std::vector<Event>;
    const Event tabDown{pw::SC_TAB, true}, tabUp{pw::SC_TAB, false};
    const Event enterDown{pw::SC_RETURN, true}, enterUp{pw::SC_RETURN, false};
    const Event aDown{pw::SC_A, true}, aUp{pw::SC_A, false};
    struct Case {
        const char* name;
        std::vector<FrameEvents> frames;  // the events before each dispatch
        int tabPresses, enterPresses, aPresses;
    };
    // A press is counted at each change from up to down. Tap, tap in one frame gives 2, and so
    // does a key held, released and pressed again; repeated downs with no up between them give 1.
    const Case cases[] = {
        {"a tap within one frame", {{tabDown, tabUp}}, 1, 0, 0},
        {"a key held over frames", {{tabDown}, {}, {}, {tabUp}}, 1, 0, 0},
        {"three keys tapped in one frame", {{tabDown, tabUp, enterDown, enterUp, aDown, aUp}},
         1, 1, 1},
        {"overlapping taps", {{tabDown, aDown, tabUp}, {enterDown, aUp, enterUp}}, 1, 1, 1},
        {"one key tapped in three frames running",
         {{tabDown, tabUp}, {tabDown, tabUp}, {tabDown, tabUp}}, 3, 0, 0},
        {"one key tapped twice in one frame", {{tabDown, tabUp, tabDown, tabUp}}, 2, 0, 0},
        {"released and pressed again within a frame", {{tabDown}, {tabUp, tabDown}, {tabUp}},
         2, 0, 0},
        {"a held key repeating", {{tabDown, tabDown, tabDown}, {tabDown}, {tabUp}}, 1, 0, 0},
    };
    const uint8_t tab = platform::input::DikFromScancode(pw::SC_TAB);
    const uint8_t enter = platform::input::DikFromScancode(pw::SC_RETURN);
    const uint8_t a = platform::input::DikFromScancode(pw::SC_A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Devices are made anew for each case and reset at its end, so no key state or buffered
        // event leaks into the next.
        CDirectInput& input = DirectInputDevices();
        ASSERT_GE(input.Create(0, window.get()), 0);
        RecordingObject tabFirst("tab first"), tabSecond("tab second"), enterHandler("enter"),
            aHandler("a");
        // Two handlers on the same key, both expected to get the full count: the first must not
        // use up the press.
        AddKeyHandler(tab, &tabFirst);
        AddKeyHandler(tab, &tabSecond);
        AddKeyHandler(enter, &enterHandler);
        AddKeyHandler(a, &aHandler);
        for (const FrameEvents& frame : c.frames) {
            for (const Event& e : frame) {
                pw::WindowEvent key = pw::WindowEvent::Of(e.down ? pw::WindowEvent::Kind::KeyDown
                                                                 : pw::WindowEvent::Kind::KeyUp);
                key.scancode = e.sc;
                // The flag stays false even for the repeating key, so that case can pass only if
                // repeats are recognised from the key already being down.
                key.repeat = false;
                window->Inject(key);
            }
            Frame(80);  // a slow world frame, as long as a quick tap
        }
        // The idle frames also give presses and releases delivered later than their own frame time
        // to arrive before the counting.
        for (int i = 0; i < 8; ++i)
            Frame(80);  // every key up again
        // Counts the received messages of one kind; 3 is the press and 6 the release.
        auto count = [](const RecordingObject& o, int kind) {
            int n = 0;
            for (const MessageRecord& r : o.received)
                n += r.kind == kind;
            return n;
        };
        const struct {
            const RecordingObject& handler;
            int presses;
        } want[] = {{tabFirst, c.tabPresses},
                    {tabSecond, c.tabPresses},
                    {enterHandler, c.enterPresses},
                    {aHandler, c.aPresses}};
        // Releases must equal presses, so no handler is left believing that a key is still held.
        for (const auto& w : want) {
            EXPECT_EQ(count(w.handler, 3), w.presses) << w.handler.name << ": presses";
            EXPECT_EQ(count(w.handler, 6), w.presses) << w.handler.name << ": releases";
        }
        // The handlers are locals of this loop pass, so their registrations must go before they
        // are destroyed.
        ClearKeyHandlers();
        ResetInputForTests();
    }
}

}  // namespace
