/*
 * Runs short input scripts against a headless window and checks what the window posts and what
 * state it reports. A test parses a script, delivers its frames in rising order, and after a
 * delivery empties the fixture's queue to see what that frame produced. Whatever is left undrained
 * mixes with the messages of the next frame. Besides messages, the tests look at the mouse
 * position, the held buttons, the waits that are due and whether the script has run out. Refused
 * scripts are checked by the start of their error text.
 */
#include "platform/window/InputReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/HeadlessWindow.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/WindowMessages.h"

namespace {

namespace pw = platform::window;

class InputReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<pw::HeadlessWindow>(queue);
        pw::WindowParams p;
        p.width = 800;
        p.height = 600;
        ASSERT_TRUE(window->Create(p));
        // Throws away anything that creating the window left in the queue, so a test sees only
        // what its replay caused.
        Drain();
    }
    // Takes messages in queue order until the queue has none left, so a second call straight after
    // returns an empty list.
    std::vector<pw::MSG> Drain() {
        std::vector<pw::MSG> out;
        pw::MSG m;
        while (queue.Take(&m, 0, 0, 0, true))
            out.push_back(m);
        return out;
    }
    // Empties the whole queue, not just the characters. Other messages of the frame are lost, so a
    // test that needs them must call Drain instead.
    std::string Chars() {
        std::string s;
        for (const pw::MSG& m : Drain())
            if (m.message == pw::WM_CHAR)
                s += static_cast<char>(m.wParam);
        return s;
    }
    // Declared before the window, which is built on it. Members are destroyed in reverse order, so
    // the window goes first while its queue still exists.
    pw::MessageQueue queue;
    std::unique_ptr<pw::HeadlessWindow> window;
};

TEST_F(InputReplayTest, EventsArriveOnTheirFrameAsTheWindowsMessages) {
    pw::InputReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Parse("# the road\n"
                             "5 text 12 34\n"
                             "\n"
                             "3 key Tab\n"
                             "5 key return   # Enter\n"
                             "9 click 40 30\n",
                             &error))
        << error;
    // Four events stand on frames 3, 5, 5 and 9, which makes three steps. The comment line and the
    // blank line make none.
    ASSERT_EQ(replay.Steps().size(), 3u) << "one step a frame";
    EXPECT_EQ(replay.DeliverFrame(2, *window), 0);
    EXPECT_EQ(Chars(), "");
    // One key line counts as 2 here, while a single press or release line counts as 1 in the test
    // of held keys below.
    EXPECT_EQ(replay.DeliverFrame(3, *window), 2);
    EXPECT_EQ(Chars(), "\t");
    replay.DeliverFrame(5, *window);
    // The space inside the text survives, and the remark after the key name on the Enter line is
    // dropped.
    EXPECT_EQ(Chars(), "12 34\r") << "the text, then Enter, in script order";
    replay.DeliverFrame(9, *window);
    bool down = false, up = false;
    for (const pw::MSG& m : Drain()) {
        down = down || m.message == pw::WM_LBUTTONDOWN;
        up = up || m.message == pw::WM_LBUTTONUP;
    }
    EXPECT_TRUE(down && up);
    EXPECT_EQ(window->MouseClientPosition().x, 40);
    EXPECT_TRUE(replay.Done());
}

// A wheel line moves the mouse and turns the wheel: one wheel message of 120 a notch, signed.
TEST_F(InputReplayTest, AWheelLineTurnsTheWheelWhereTheMouseIs) {
    pw::InputReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Parse("4 wheel -2 50 60\n", &error)) << error;
    // Each refused script gets a replay of its own, so the one parsed above keeps its step for the
    // delivery below.
    EXPECT_FALSE(pw::InputReplay().Parse("4 wheel 0 50 60\n", &error)) << "a turn of no notch";
    EXPECT_FALSE(pw::InputReplay().Parse("4 wheel 1 50\n", &error));
    replay.DeliverFrame(4, *window);
    // The turn sits in the high word of wParam and has to be read as signed: two notches back are
    // -2 * 120 = -240, stored as 0xFF10, which would read as 65296 without the cast. A single
    // element shows that both notches came in one message.
    std::vector<int> deltas;
    for (const pw::MSG& m : Drain())
        if (m.message == pw::WM_MOUSEWHEEL)
            deltas.push_back(static_cast<int16_t>((m.wParam >> 16) & 0xFFFF));
    EXPECT_EQ(deltas, std::vector<int>{-240});
    EXPECT_EQ(window->MouseClientPosition().x, 50);
    EXPECT_EQ(window->MouseClientPosition().y, 60);
}

// A wait belongs to its frame: due from that frame until the step is delivered, the text is
// the rest of the line (a '#' in it included), and the frame's events wait with it.
TEST_F(InputReplayTest, WaitsAreDueWithTheirFrameUntilItIsDelivered) {
    pw::InputReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Parse("2 key A\n"
                             "6 key B\n"
                             "6 wait Map Loading Success : 101\n"
                             "6 wait slot #0\n",
                             &error))
        << error;
    // Four lines on two frames give two steps, as the waits join the step of the key on frame 6.
    ASSERT_EQ(replay.Steps().size(), 2u);
    EXPECT_TRUE(replay.WaitsDue(1).empty());
    EXPECT_TRUE(replay.WaitsDue(2).empty()) << "frame 2 waits for nothing";
    replay.DeliverFrame(2, *window);
    EXPECT_TRUE(replay.WaitsDue(5).empty()) << "not due before its frame";
    EXPECT_EQ(replay.WaitsDue(6),
              (std::vector<std::string>{"Map Loading Success : 101", "slot #0"}));
    // The 2 is the key line alone; the two waits are not counted as delivered events.
    EXPECT_EQ(replay.DeliverFrame(6, *window), 2);
    EXPECT_TRUE(replay.WaitsDue(6).empty());
    EXPECT_TRUE(replay.Done());
}

// The right button is held across frames as the left one is, and a move while it is down
// arrives with it held (the camera's drag in the world reads it so).
TEST_F(InputReplayTest, TheRightButtonIsHeldFromItsDownToItsUp) {
    pw::InputReplay replay;
    std::string error;
    ASSERT_TRUE(replay.Parse("1 rdown 100 200\n"
                             "2 move 100 180\n"
                             "3 rup 100 180\n",
                             &error))
        << error;
    std::vector<unsigned> buttons;
    bool movedHeld = false;  // a move that says the right button is down
    // Called after every frame. The button list grows over the whole test, while movedHeld stays
    // set until the test clears it. The range covers left, right and middle button messages, so a
    // stray left click would spoil the final comparison.
    auto take = [&] {
        for (const pw::MSG& m : Drain()) {
            if (m.message == pw::WM_MOUSEMOVE)
                movedHeld = movedHeld || (m.wParam & pw::MK_RBUTTON);
            else if (m.message >= pw::WM_LBUTTONDOWN && m.message <= pw::WM_MBUTTONDBLCLK)
                buttons.push_back(m.message);
        }
    };
    replay.DeliverFrame(1, *window);
    take();
    EXPECT_NE(window->GetAsyncKeyState(pw::VK_RBUTTON), 0) << "down after its frame";
    EXPECT_EQ(window->GetAsyncKeyState(pw::VK_LBUTTON), 0) << "the left one untouched";
    // Cleared so that a move belonging to the press frame cannot satisfy the check on frame 2.
    movedHeld = false;
    replay.DeliverFrame(2, *window);
    take();
    EXPECT_TRUE(movedHeld) << "the move drags with the button held";
    EXPECT_EQ(window->MouseClientPosition().y, 180);
    replay.DeliverFrame(3, *window);
    take();
    EXPECT_EQ(window->GetAsyncKeyState(pw::VK_RBUTTON), 0) << "up after its frame";
    EXPECT_EQ(buttons, (std::vector<unsigned>{pw::WM_RBUTTONDOWN, pw::WM_RBUTTONUP}));
}

// A key read from the keyboard's state once a frame must stay down over a frame boundary:
// press and release come on their own frames, each as one message.
TEST_F(InputReplayTest, APressedKeyStaysDownUntilItsReleaseFrame) {
    pw::InputReplay replay;
    std::string error;
    // The key is given by number here, where the other scripts use names.
    ASSERT_TRUE(replay.Parse("1 press 59\n"
                             "3 release 59\n",
                             &error))
        << error;
    const auto keys = [&] {
        std::vector<unsigned> out;
        for (const pw::MSG& m : Drain())
            if (m.message == pw::WM_KEYDOWN || m.message == pw::WM_KEYUP)
                out.push_back(m.message);
        return out;
    };
    EXPECT_EQ(replay.DeliverFrame(1, *window), 1);
    EXPECT_EQ(keys(), (std::vector<unsigned>{pw::WM_KEYDOWN}));
    // Nothing is scripted for frame 2. A release sent too early would still be in the queue and
    // would show up in the next key list.
    EXPECT_EQ(replay.DeliverFrame(2, *window), 0);
    EXPECT_EQ(replay.DeliverFrame(3, *window), 1);
    EXPECT_EQ(keys(), (std::vector<unsigned>{pw::WM_KEYUP}));
}

TEST_F(InputReplayTest, BadLinesAreRefusedWithTheirNumber) {
    const char* bad[] = {"1 key Nowhere", "1 jump", "-1 key A", "2 click 5", "3 text",
                         "4 wait", "5 press Nowhere", "6 release", "7 rdown 7"};
    for (const char* line : bad) {
        pw::InputReplay replay;
        std::string error;
        EXPECT_FALSE(replay.Parse(std::string("0 key A\n") + line, &error)) << line;
        // A reverse search that may only match at position 0 is a starts-with test; the rest of
        // the error text is free to change.
        EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
    }
    EXPECT_EQ(pw::ScancodeForName("a"), pw::SC_A);
    EXPECT_EQ(pw::ScancodeForName("0"), pw::SC_0);
    EXPECT_EQ(pw::ScancodeForName("Escape"), pw::SC_ESCAPE);
}

}  // namespace
