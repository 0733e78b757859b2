/*
 * Checks how the window layer's scancodes map to DirectInput key codes, then how keyboard and
 * mouse devices report events injected into a headless window. The mapping tests need no window;
 * the device tests share a fixture that creates one with a DirectInput object on top. A device has
 * to be acquired before it can be read, and a foreground device needs the window to have the focus
 * for that. Reading also changes state: it uses up mouse motion and waiting key changes, so the
 * number and order of reads matter.
 */
#include "platform/input/DirectInput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/input/DirectInputKeys.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/KeyCodes.h"

namespace pi = platform::input;
namespace pw = platform::window;
using pw::WindowEvent;
using K = WindowEvent::Kind;

namespace {

TEST(DirectInputKeys, RowsOfTheKeyboardGiveTheirDocumentedCodes) {
    // Letter scancodes run in alphabetical order while the DirectInput codes follow the rows of
    // the keyboard. Q is SC_A + 16 and gives 0x10; W is SC_A + 22 and gives 0x11.
    const char* qwerty = "QWERTYUIOP";
    std::vector<uint8_t> want = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    for (int i = 0; qwerty[i]; ++i)
        EXPECT_EQ(pi::DikFromScancode(pw::SC_A + (qwerty[i] - 'A')), want[i]) << qwerty[i];
    for (int i = 0; i < 10; ++i)  // 1..9, 0
        EXPECT_EQ(pi::DikFromScancode(pw::SC_1 + i), 0x02 + i);

    struct Named {
        int sc;
        uint8_t dik;
    };
    // Several pairs differ by bit 7 alone: left Ctrl 0x1D and right Ctrl 0x9D, Return 0x1C and
    // keypad Enter 0x9C. SC_F1 + 10 is F11, and an unknown scancode gives 0.
    const Named named[] = {
        {pw::SC_ESCAPE, 0x01},   {pw::SC_SPACE, 0x39},        {pw::SC_RETURN, 0x1C},
        {pw::SC_KP_ENTER, 0x9C}, {pw::SC_LCTRL, 0x1D},        {pw::SC_RCTRL, 0x9D},
        {pw::SC_LALT, 0x38},     {pw::SC_RALT, 0xB8},         {pw::SC_UP, 0xC8},
        {pw::SC_DOWN, 0xD0},     {pw::SC_LEFT, 0xCB},         {pw::SC_RIGHT, 0xCD},
        {pw::SC_PAGEUP, 0xC9},   {pw::SC_PAGEDOWN, 0xD1},     {pw::SC_PRINTSCREEN, 0xB7},
        {pw::SC_PAUSE, 0xC5},    {pw::SC_NUMLOCKCLEAR, 0x45}, {pw::SC_F1 + 10, 0x57},
        {pw::SC_F12, 0x58},      {pw::SC_KP_DIVIDE, 0xB5},    {pw::SC_LGUI, 0xDB},
        {pw::SC_GRAVE, 0x29},    {pw::SC_UNKNOWN, 0x00},
    };
    for (const Named& n : named)
        EXPECT_EQ(pi::DikFromScancode(n.sc), n.dik) << n.sc;
}

// The DirectInput code and the keystroke message's scan code describe the same key: the code is
// the set-1 scan code with bit 7 for extended keys, except for Pause and NumLock.
TEST(DirectInputKeys, AgreeWithTheKeystrokeScanCodes) {
    // both counts the keys known to the two tables; owners counts how many scancodes lead to one
    // DirectInput code.
    int both = 0;
    std::map<uint8_t, int> owners;
    for (int sc = 1; sc < pw::SC_COUNT; ++sc) {
        uint8_t dik = pi::DikFromScancode(sc);
        pw::KeyInfo k = pw::KeyInfoFor(sc);
        if (dik == 0 || k.vk == 0)
            continue;
        ++both;
        owners[dik]++;
        // DirectInput gives Pause 0xC5, with bit 7 set, but the keystroke message has 0x45 and no
        // extended flag, so the general rule below would fail.
        if (sc == pw::SC_PAUSE) {
            EXPECT_EQ(k.scan, 0x45);
            EXPECT_FALSE(k.extended);
            continue;
        }
        // The reverse of Pause: the message marks NumLock as extended, yet its DirectInput code
        // 0x45 has bit 7 clear.
        if (sc == pw::SC_NUMLOCKCLEAR) {
            EXPECT_TRUE(k.extended);
            continue;
        }
        // For right Ctrl this is 0x1D | 0x80 = 0x9D.
        EXPECT_EQ(dik, k.scan | (k.extended ? 0x80 : 0)) << "scancode " << sc;
    }
    // Keeps the test from passing on an empty comparison, since keys missing from either table are
    // skipped above.
    EXPECT_GT(both, 120);
    // Only true aliases share a code (two names for the same key).
    std::set<uint8_t> aliases = {pi::DIK_BACKSLASH, pi::DIK_MUTE, pi::DIK_WEBHOME, pi::DIK_SYSRQ};
    for (auto [dik, n] : owners) {
        if (!aliases.count(dik)) {
            EXPECT_EQ(n, 1) << "code " << int(dik);
        }
    }
}

class InputTest : public ::testing::Test {
protected:
    InputTest() : window(queue) {
        pw::WindowParams p;
        window.Create(p);
        // A non-fatal check, because googletest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_EQ(pi::DirectInput8Create(&window, pi::DIRECTINPUT_VERSION, &di), pi::DI_OK);
    }
    void Key(K kind, int sc) {
        WindowEvent e = WindowEvent::Of(kind);
        e.scancode = sc;
        window.Inject(e);
    }
    void Focus(bool gained) {
        window.Inject(WindowEvent::Of(gained ? K::FocusGained : K::FocusLost));
    }

    // window is built on queue, so queue comes first. di was given the window's address and is
    // declared last, so it is destroyed before the window.
    pw::MessageQueue queue;
    pw::HeadlessWindow window;
    std::unique_ptr<pi::DirectInput> di;
};

TEST_F(InputTest, KeyboardStateFollowsKeysWhileAcquiredAndReportsTheLoss) {
    auto kb = di->CreateKeyboard();
    ASSERT_EQ(
        kb->SetCooperativeLevel(pi::DISCL_NONEXCLUSIVE | pi::DISCL_FOREGROUND | pi::DISCL_NOWINKEY),
        pi::DI_OK);
    std::array<uint8_t, 256> keys{};
    EXPECT_EQ(kb->Acquire(), pi::DIERR_OTHERAPPHASPRIO);  // not in the foreground yet
    EXPECT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DIERR_NOTACQUIRED);

    Focus(true);
    EXPECT_EQ(kb->Acquire(), pi::DI_OK);
    EXPECT_EQ(kb->Acquire(), pi::DI_NOEFFECT);
    Key(K::KeyDown, pw::SC_A);
    Key(K::KeyDown, pw::SC_DOWN);
    Key(K::KeyDown, pw::SC_SPACE);
    // Space goes down and up before any read. The first read must still show it pressed and the
    // second shows it released, so a quick tap is not lost between frames.
    Key(K::KeyUp, pw::SC_SPACE);
    ASSERT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DI_OK);
    EXPECT_EQ(keys[pi::DIK_A], 0x80);
    EXPECT_EQ(keys[pi::DIK_DOWN], 0x80);
    EXPECT_EQ(keys[pi::DIK_SPACE], 0x80) << "tapped since the last read";
    ASSERT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DI_OK);
    EXPECT_EQ(keys[pi::DIK_A], 0x80);
    EXPECT_EQ(keys[pi::DIK_SPACE], 0);
    // The size must fit the device's state: 256 bytes are accepted for the keyboard, 100 are not.
    EXPECT_EQ(kb->GetDeviceState(100, keys.data()), pi::DIERR_INVALIDPARAM);

    Focus(false);
    // The loss is announced once: the first read after it gives DIERR_INPUTLOST, the next one
    // plain DIERR_NOTACQUIRED.
    EXPECT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), pi::DIERR_OTHERAPPHASPRIO);
    Focus(true);
    ASSERT_EQ(kb->Acquire(), pi::DI_OK);
    ASSERT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DI_OK);
    EXPECT_EQ(keys[pi::DIK_A], 0);  // released while the focus was elsewhere
}

// Between two reads a key's changes wait for the reads, one change a read, up to three taps;
// the focus going away forgets them all, and the keys held then.
TEST_F(InputTest, KeyChangesWaitForTheReadsUpToThreeTapsAndGoWithTheFocus) {
    auto kb = di->CreateKeyboard();
    Focus(true);
    ASSERT_EQ(kb->Acquire(), pi::DI_OK);
    std::array<uint8_t, 256> keys{};
    // Counts the reads that show Tab down. One read uses up one waiting change, so a tap shows as
    // a pressed read followed by a released one.
    auto readsDown = [&](int reads) {
        int down = 0;
        for (int i = 0; i < reads; ++i) {
            EXPECT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DI_OK);
            down += keys[pi::DIK_TAB] == 0x80;
        }
        return down;
    };
    for (int i = 0; i < 10; ++i) {
        Key(K::KeyDown, pw::SC_TAB);
        Key(K::KeyUp, pw::SC_TAB);
    }
    // Three kept taps are six changes, so twelve reads go well past them and would reveal a
    // fourth.
    EXPECT_EQ(readsDown(12), 3) << "ten taps in one frame: three of them, and the key ends up";

    // A tap not yet read and a key held when the focus goes: neither shows afterwards, and the
    // held key pressed again is a new press.
    Key(K::KeyDown, pw::SC_TAB);
    Key(K::KeyUp, pw::SC_TAB);
    Key(K::KeyDown, pw::SC_A);
    Focus(false);
    Focus(true);
    ASSERT_EQ(kb->Acquire(), pi::DI_OK);
    EXPECT_EQ(readsDown(2), 0);
    // keys still holds the last of the two reads above, because the lambda fills this same array.
    EXPECT_EQ(keys[pi::DIK_A], 0);
    Key(K::KeyDown, pw::SC_A);
    ASSERT_EQ(kb->GetDeviceState(keys.size(), keys.data()), pi::DI_OK);
    EXPECT_EQ(keys[pi::DIK_A], 0x80);
}

TEST_F(InputTest, MouseGivesMotionWheelAndButtonsSinceTheLastRead) {
    auto mouse = di->CreateMouse();
    ASSERT_EQ(mouse->SetCooperativeLevel(pi::DISCL_NONEXCLUSIVE | pi::DISCL_BACKGROUND), pi::DI_OK);
    ASSERT_EQ(mouse->Acquire(), pi::DI_OK);  // background: no focus needed
    // Both events carry the same position, 50, 50, so the movement read later can come from relX
    // and relY alone.
    auto motion = [&](int dx, int dy) {
        WindowEvent e = WindowEvent::Of(K::MouseMotion, 50, 50);
        e.relX = dx;
        e.relY = dy;
        window.Inject(e);
    };
    auto button = [&](K kind, int b) {
        WindowEvent e = WindowEvent::Of(kind);
        e.button = b;
        window.Inject(e);
    };
    motion(3, -4);
    motion(2, 1);
    WindowEvent wheel = WindowEvent::Of(K::MouseWheel);
    wheel.wheelY = -1;
    window.Inject(wheel);
    button(K::MouseButtonDown, 3);  // right
    button(K::MouseButtonDown, 5);  // second side button

    // Puts a little-endian value together from its bytes. The top byte is made unsigned first, so
    // that shifting it by 24 cannot overflow an int.
    auto read32 = [](const uint8_t* p) {
        return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    };
    // Three 32-bit values for x, y and wheel sit at offsets 0, 4 and 8, followed by eight button
    // bytes from offset 12.
    std::array<uint8_t, 20> s{};
    ASSERT_EQ(mouse->GetDeviceState(s.size(), s.data()), pi::DI_OK);
    // The two motions add up: 3 + 2 = 5 and -4 + 1 = -3. One wheel step of -1 is reported as -120.
    EXPECT_EQ(read32(&s[0]), 5);
    EXPECT_EQ(read32(&s[4]), -3);
    EXPECT_EQ(read32(&s[8]), -120);
    // Window button 3 lands at index 1 and button 5 at index 4.
    std::array<uint8_t, 8> wantButtons = {0, 0x80, 0, 0, 0x80, 0, 0, 0};
    EXPECT_TRUE(std::equal(wantButtons.begin(), wantButtons.end(), s.begin() + 12));

    // The 16-byte form has the same three values but room for four buttons. The right button at 12
    // + 1 still reads as pressed, because a held button, unlike motion, is not used up by a read.
    std::array<uint8_t, 16> small{};
    ASSERT_EQ(mouse->GetDeviceState(small.size(), small.data()), pi::DI_OK);
    EXPECT_EQ(read32(&small[0]), 0);  // motion was taken by the previous read
    EXPECT_EQ(small[13], 0x80);

    Focus(false);  // a background device stays acquired
    EXPECT_EQ(mouse->GetDeviceState(s.size(), s.data()), pi::DI_OK);
    EXPECT_EQ(mouse->Unacquire(), pi::DI_OK);
    EXPECT_EQ(mouse->GetDeviceState(s.size(), s.data()), pi::DIERR_NOTACQUIRED);
}

TEST_F(InputTest, CreationAndCooperativeLevelsAreChecked) {
    std::unique_ptr<pi::DirectInput> other;
    EXPECT_EQ(pi::DirectInput8Create(&window, 0x0700, &other), pi::DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(pi::DirectInput8Create(nullptr, pi::DIRECTINPUT_VERSION, &other),
              pi::DIERR_INVALIDPARAM);
    auto kb = di->CreateKeyboard();
    auto mouse = di->CreateMouse();
    // A device takes the data format of its own kind and refuses the other.
    EXPECT_EQ(kb->SetDataFormat(pi::DataFormat::Keyboard), pi::DI_OK);
    EXPECT_EQ(kb->SetDataFormat(pi::DataFormat::Mouse2), pi::DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(pi::DataFormat::Mouse2), pi::DI_OK);
    // The caller must choose between exclusive and non-exclusive: naming neither is refused, and
    // so is naming both.
    EXPECT_EQ(kb->SetCooperativeLevel(pi::DISCL_FOREGROUND), pi::DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetCooperativeLevel(pi::DISCL_EXCLUSIVE | pi::DISCL_NONEXCLUSIVE |
                                      pi::DISCL_FOREGROUND),
              pi::DIERR_INVALIDPARAM);
}

}  // namespace
