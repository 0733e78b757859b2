/*
 * Answers, for a key's scan code, which virtual key, set-1 scan code and extended flag its
 * keyboard messages carry. A readable list of rows is spread at compile time into an array indexed
 * by scan code, so a lookup is one bounds check and one array read. The lookup then swaps the
 * virtual key of the keypad digits and point when NumLock is off, leaving scan code and flag as
 * they were. Nothing here changes at run time, so calls need no order and no lock.
 */
#include "platform/window/KeyCodes.h"

#include <array>

#include "platform/window/VirtualKeys.h"

namespace platform::window {
namespace {

// One key as the table is written: its index into the finished array, then the three values copied
// into KeyInfo. The scan byte holds no E0 prefix, ext stands for it: 0x1C with ext false is
// Return, with ext true the keypad's Enter.
struct Row {
    int sc;
    uint8_t vk;
    uint8_t scan;
    bool ext;
};

// Keys inside a run are written as an offset from its first: SC_A + 'Q' - 'A' is 4 + 16 = 20, and
// SC_KP_1 + 6 is 95, the keypad 7. Two rows may share a scan code and flag, as SC_MUTE and
// SC_AUDIOMUTE do, but a repeated sc would make the later row replace the earlier. The keypad
// digits stand here with their NumLock-on virtual keys. NumLock and Pause share 0x45 and differ by
// the flag, which NumLock has and Pause has not.
constexpr Row kRows[] = {
    {SC_ESCAPE, VK_ESCAPE, 0x01, false},
    {SC_1, '1', 0x02, false},
    {SC_1 + 1, '2', 0x03, false},
    {SC_1 + 2, '3', 0x04, false},
    {SC_1 + 3, '4', 0x05, false},
    {SC_1 + 4, '5', 0x06, false},
    {SC_1 + 5, '6', 0x07, false},
    {SC_1 + 6, '7', 0x08, false},
    {SC_1 + 7, '8', 0x09, false},
    {SC_1 + 8, '9', 0x0A, false},
    {SC_0, '0', 0x0B, false},
    {SC_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SC_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SC_BACKSPACE, VK_BACK, 0x0E, false},
    {SC_TAB, VK_TAB, 0x0F, false},
    {SC_A + 'Q' - 'A', 'Q', 0x10, false},
    {SC_A + 'W' - 'A', 'W', 0x11, false},
    {SC_A + 'E' - 'A', 'E', 0x12, false},
    {SC_A + 'R' - 'A', 'R', 0x13, false},
    {SC_A + 'T' - 'A', 'T', 0x14, false},
    {SC_A + 'Y' - 'A', 'Y', 0x15, false},
    {SC_A + 'U' - 'A', 'U', 0x16, false},
    {SC_A + 'I' - 'A', 'I', 0x17, false},
    {SC_A + 'O' - 'A', 'O', 0x18, false},
    {SC_A + 'P' - 'A', 'P', 0x19, false},
    {SC_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SC_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SC_RETURN, VK_RETURN, 0x1C, false},
    {SC_LCTRL, VK_CONTROL, 0x1D, false},
    {SC_A + 'A' - 'A', 'A', 0x1E, false},
    {SC_A + 'S' - 'A', 'S', 0x1F, false},
    {SC_A + 'D' - 'A', 'D', 0x20, false},
    {SC_A + 'F' - 'A', 'F', 0x21, false},
    {SC_A + 'G' - 'A', 'G', 0x22, false},
    {SC_A + 'H' - 'A', 'H', 0x23, false},
    {SC_A + 'J' - 'A', 'J', 0x24, false},
    {SC_A + 'K' - 'A', 'K', 0x25, false},
    {SC_A + 'L' - 'A', 'L', 0x26, false},
    {SC_SEMICOLON, VK_OEM_1, 0x27, false},
    {SC_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SC_GRAVE, VK_OEM_3, 0x29, false},
    {SC_LSHIFT, VK_SHIFT, 0x2A, false},
    {SC_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SC_NONUSHASH, VK_OEM_7, 0x2B, false},
    {SC_A + 'Z' - 'A', 'Z', 0x2C, false},
    {SC_A + 'X' - 'A', 'X', 0x2D, false},
    {SC_A + 'C' - 'A', 'C', 0x2E, false},
    {SC_A + 'V' - 'A', 'V', 0x2F, false},
    {SC_A + 'B' - 'A', 'B', 0x30, false},
    {SC_A + 'N' - 'A', 'N', 0x31, false},
    {SC_A + 'M' - 'A', 'M', 0x32, false},
    {SC_COMMA, VK_OEM_COMMA, 0x33, false},
    {SC_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SC_SLASH, VK_OEM_2, 0x35, false},
    {SC_RSHIFT, VK_SHIFT, 0x36, false},
    {SC_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SC_LALT, VK_MENU, 0x38, false},
    {SC_SPACE, VK_SPACE, 0x39, false},
    {SC_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SC_F1, VK_F1, 0x3B, false},
    {SC_F1 + 1, VK_F1 + 1, 0x3C, false},
    {SC_F1 + 2, VK_F1 + 2, 0x3D, false},
    {SC_F1 + 3, VK_F1 + 3, 0x3E, false},
    {SC_F1 + 4, VK_F1 + 4, 0x3F, false},
    {SC_F1 + 5, VK_F1 + 5, 0x40, false},
    {SC_F1 + 6, VK_F1 + 6, 0x41, false},
    {SC_F1 + 7, VK_F1 + 7, 0x42, false},
    {SC_F1 + 8, VK_F1 + 8, 0x43, false},
    {SC_F1 + 9, VK_F1 + 9, 0x44, false},
    {SC_F1 + 10, VK_F1 + 10, 0x57, false},
    {SC_F12, VK_F1 + 11, 0x58, false},
    {SC_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SC_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SC_KP_1 + 6, VK_NUMPAD0 + 7, 0x47, false},
    {SC_KP_1 + 7, VK_NUMPAD0 + 8, 0x48, false},
    {SC_KP_9, VK_NUMPAD0 + 9, 0x49, false},
    {SC_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SC_KP_1 + 3, VK_NUMPAD0 + 4, 0x4B, false},
    {SC_KP_1 + 4, VK_NUMPAD0 + 5, 0x4C, false},
    {SC_KP_1 + 5, VK_NUMPAD0 + 6, 0x4D, false},
    {SC_KP_PLUS, VK_ADD, 0x4E, false},
    {SC_KP_1, VK_NUMPAD0 + 1, 0x4F, false},
    {SC_KP_1 + 1, VK_NUMPAD0 + 2, 0x50, false},
    {SC_KP_1 + 2, VK_NUMPAD0 + 3, 0x51, false},
    {SC_KP_0, VK_NUMPAD0, 0x52, false},
    {SC_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SC_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SC_F13, VK_F13, 0x64, false},
    {SC_F13 + 1, VK_F13 + 1, 0x65, false},
    {SC_F13 + 2, VK_F13 + 2, 0x66, false},
    {SC_F13 + 3, VK_F13 + 3, 0x67, false},
    {SC_F13 + 4, VK_F13 + 4, 0x68, false},
    {SC_F13 + 5, VK_F13 + 5, 0x69, false},
    {SC_F13 + 6, VK_F13 + 6, 0x6A, false},
    {SC_F13 + 7, VK_F13 + 7, 0x6B, false},
    {SC_F13 + 8, VK_F13 + 8, 0x6C, false},
    {SC_F13 + 9, VK_F13 + 9, 0x6D, false},
    {SC_F13 + 10, VK_F13 + 10, 0x6E, false},
    {SC_F24, VK_F13 + 11, 0x76, false},
    {SC_INTERNATIONAL2, VK_KANA, 0x70, false},
    {SC_INTERNATIONAL1, VK_OEM_102, 0x73, false},
    {SC_INTERNATIONAL4, VK_CONVERT, 0x79, false},
    {SC_INTERNATIONAL5, VK_NONCONVERT, 0x7B, false},
    {SC_INTERNATIONAL3, VK_OEM_5, 0x7D, false},
    {SC_KP_COMMA, VK_SEPARATOR, 0x7E, false},
    {SC_LANG2, VK_HANJA, 0x71, false},
    {SC_LANG1, VK_HANGUL, 0x72, false},
    {SC_AUDIOPREV, VK_MEDIA_PREV_TRACK, 0x10, true},
    {SC_AUDIONEXT, VK_MEDIA_NEXT_TRACK, 0x19, true},
    {SC_KP_ENTER, VK_RETURN, 0x1C, true},
    {SC_RCTRL, VK_CONTROL, 0x1D, true},
    {SC_MUTE, VK_VOLUME_MUTE, 0x20, true},
    {SC_AUDIOMUTE, VK_VOLUME_MUTE, 0x20, true},
    {SC_CALCULATOR, VK_LAUNCH_APP2, 0x21, true},
    {SC_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE, 0x22, true},
    {SC_AUDIOSTOP, VK_MEDIA_STOP, 0x24, true},
    {SC_VOLUMEDOWN, VK_VOLUME_DOWN, 0x2E, true},
    {SC_VOLUMEUP, VK_VOLUME_UP, 0x30, true},
    {SC_AC_HOME, VK_BROWSER_HOME, 0x32, true},
    {SC_WWW, VK_BROWSER_HOME, 0x32, true},
    {SC_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SC_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SC_SYSREQ, VK_SNAPSHOT, 0x37, true},
    {SC_RALT, VK_MENU, 0x38, true},
    {SC_PAUSE, VK_PAUSE, 0x45, false},
    {SC_HOME, VK_HOME, 0x47, true},
    {SC_UP, VK_UP, 0x48, true},
    {SC_PAGEUP, VK_PRIOR, 0x49, true},
    {SC_LEFT, VK_LEFT, 0x4B, true},
    {SC_RIGHT, VK_RIGHT, 0x4D, true},
    {SC_END, VK_END, 0x4F, true},
    {SC_DOWN, VK_DOWN, 0x50, true},
    {SC_PAGEDOWN, VK_NEXT, 0x51, true},
    {SC_INSERT, VK_INSERT, 0x52, true},
    {SC_DELETE, VK_DELETE, 0x53, true},
    {SC_LGUI, VK_LWIN, 0x5B, true},
    {SC_RGUI, VK_RWIN, 0x5C, true},
    {SC_APPLICATION, VK_APPS, 0x5D, true},
    {SC_SLEEP, VK_SLEEP, 0x5F, true},
    {SC_AC_SEARCH, VK_BROWSER_SEARCH, 0x65, true},
    {SC_AC_BOOKMARKS, VK_BROWSER_FAVORITES, 0x66, true},
    {SC_AC_REFRESH, VK_BROWSER_REFRESH, 0x67, true},
    {SC_AC_STOP, VK_BROWSER_STOP, 0x68, true},
    {SC_AC_FORWARD, VK_BROWSER_FORWARD, 0x69, true},
    {SC_AC_BACK, VK_BROWSER_BACK, 0x6A, true},
    {SC_COMPUTER, VK_LAUNCH_APP1, 0x6B, true},
    {SC_MAIL, VK_LAUNCH_MAIL, 0x6C, true},
    {SC_MEDIASELECT, VK_LAUNCH_MEDIA_SELECT, 0x6D, true},
};

// Starts with vk 0 in every entry and fills in just the keys that have a row, so a key without
// one, such as SC_POWER, reads as sending no messages.
struct Table {
    std::array<KeyInfo, SC_COUNT> keys{};
    constexpr Table() {
        for (const Row& r : kRows)
            keys[r.sc] = KeyInfo{r.vk, r.scan, r.ext};
    }
};

// Built by the compiler: a row whose sc fell outside the SC_COUNT entries would stop the build
// rather than write past the array.
constexpr Table kTable;

// The keypad's virtual keys with NumLock off.
uint8_t KeypadNavigationKey(int sc) {
    // Zero means the key has no second meaning and the caller keeps the table's virtual key. The
    // cases use the same offsets as the rows: SC_KP_1 + 3 is 92, the keypad 4, which becomes Left.
    switch (sc) {
        case SC_KP_0:
            return VK_INSERT;
        case SC_KP_1:
            return VK_END;
        case SC_KP_1 + 1:
            return VK_DOWN;
        case SC_KP_1 + 2:
            return VK_NEXT;
        case SC_KP_1 + 3:
            return VK_LEFT;
        // Keypad 5 has no arrow or paging key to stand for and sends VK_CLEAR.
        case SC_KP_1 + 4:
            return VK_CLEAR;
        case SC_KP_1 + 5:
            return VK_RIGHT;
        case SC_KP_1 + 6:
            return VK_HOME;
        case SC_KP_1 + 7:
            return VK_UP;
        case SC_KP_9:
            return VK_PRIOR;
        case SC_KP_PERIOD:
            return VK_DELETE;
        default:
            return 0;
    }
}

}  // namespace

// With NumLock off only vk changes. The keypad 7 (95) then gives VK_HOME with scan 0x47 and no
// extended flag, while the Home key gives VK_HOME with 0x47 and the flag set, so a receiver can
// still tell the two apart.
KeyInfo KeyInfoFor(int scancode, bool numLock) {
    // SC_UNKNOWN and numbers outside the array get an empty KeyInfo, the same answer as a key
    // without a row.
    if (scancode <= 0 || scancode >= SC_COUNT)
        return {};
    KeyInfo k = kTable.keys[scancode];
    if (!numLock) {
        if (uint8_t nav = KeypadNavigationKey(scancode))
            k.vk = nav;
    }
    return k;
}

}  // namespace platform::window
