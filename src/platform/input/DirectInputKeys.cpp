/*
 * Translates the window layer's scancodes into the DirectInput key codes that index the keyboard
 * state. The pairs are written once as rows in kRows, and Table spreads them at compile time into
 * an array indexed by scancode, so that DikFromScancode needs only a range check and one load.
 * Zero means "no such key" throughout: it is what unlisted scancodes hold and what out-of-range
 * ones return, and the keyboard device skips an event that yields it.
 */
#include "platform/input/DirectInputKeys.h"

#include <array>

#include "platform/window/KeyCodes.h"

namespace platform::input {
namespace {

using namespace platform::window;

// One pair: sc becomes the index into Table::dik and dik the byte stored there, so sc must lie
// below SC_COUNT.
struct Row {
    int sc;
    uint8_t dik;
};

// Row order does not matter as long as no scancode is listed twice; if one were, the later row
// would win. Letters are reached by their distance from SC_A, so 'Q' is SC_A + 16, which relies on
// the scancodes running in alphabetical order. The digits 1 to 9 count up from SC_1 in the same
// way, while 0 has its own constant. Two scancodes may share a code, as SC_BACKSLASH and
// SC_NONUSHASH do; such keys then share one byte of the keyboard state.
constexpr Row kRows[] = {
    {SC_ESCAPE, DIK_ESCAPE},
    {SC_1, DIK_1},
    {SC_1 + 1, DIK_2},
    {SC_1 + 2, DIK_3},
    {SC_1 + 3, DIK_4},
    {SC_1 + 4, DIK_5},
    {SC_1 + 5, DIK_6},
    {SC_1 + 6, DIK_7},
    {SC_1 + 7, DIK_8},
    {SC_1 + 8, DIK_9},
    {SC_0, DIK_0},
    {SC_MINUS, DIK_MINUS},
    {SC_EQUALS, DIK_EQUALS},
    {SC_BACKSPACE, DIK_BACK},
    {SC_TAB, DIK_TAB},
    {SC_A + 'Q' - 'A', DIK_Q},
    {SC_A + 'W' - 'A', DIK_W},
    {SC_A + 'E' - 'A', DIK_E},
    {SC_A + 'R' - 'A', DIK_R},
    {SC_A + 'T' - 'A', DIK_T},
    {SC_A + 'Y' - 'A', DIK_Y},
    {SC_A + 'U' - 'A', DIK_U},
    {SC_A + 'I' - 'A', DIK_I},
    {SC_A + 'O' - 'A', DIK_O},
    {SC_A + 'P' - 'A', DIK_P},
    {SC_LEFTBRACKET, DIK_LBRACKET},
    {SC_RIGHTBRACKET, DIK_RBRACKET},
    {SC_RETURN, DIK_RETURN},
    {SC_LCTRL, DIK_LCONTROL},
    {SC_A, DIK_A},
    {SC_A + 'S' - 'A', DIK_S},
    {SC_A + 'D' - 'A', DIK_D},
    {SC_A + 'F' - 'A', DIK_F},
    {SC_A + 'G' - 'A', DIK_G},
    {SC_A + 'H' - 'A', DIK_H},
    {SC_A + 'J' - 'A', DIK_J},
    {SC_A + 'K' - 'A', DIK_K},
    {SC_A + 'L' - 'A', DIK_L},
    {SC_SEMICOLON, DIK_SEMICOLON},
    {SC_APOSTROPHE, DIK_APOSTROPHE},
    {SC_GRAVE, DIK_GRAVE},
    {SC_LSHIFT, DIK_LSHIFT},
    {SC_BACKSLASH, DIK_BACKSLASH},
    {SC_NONUSHASH, DIK_BACKSLASH},
    {SC_Z, DIK_Z},
    {SC_A + 'X' - 'A', DIK_X},
    {SC_A + 'C' - 'A', DIK_C},
    {SC_A + 'V' - 'A', DIK_V},
    {SC_A + 'B' - 'A', DIK_B},
    {SC_A + 'N' - 'A', DIK_N},
    {SC_A + 'M' - 'A', DIK_M},
    {SC_COMMA, DIK_COMMA},
    {SC_PERIOD, DIK_PERIOD},
    {SC_SLASH, DIK_SLASH},
    {SC_RSHIFT, DIK_RSHIFT},
    {SC_KP_MULTIPLY, DIK_MULTIPLY},
    {SC_LALT, DIK_LMENU},
    {SC_SPACE, DIK_SPACE},
    {SC_CAPSLOCK, DIK_CAPITAL},
    {SC_F1, DIK_F1},
    {SC_F1 + 1, DIK_F1 + 1},
    {SC_F1 + 2, DIK_F1 + 2},
    {SC_F1 + 3, DIK_F1 + 3},
    {SC_F1 + 4, DIK_F1 + 4},
    {SC_F1 + 5, DIK_F1 + 5},
    {SC_F1 + 6, DIK_F1 + 6},
    {SC_F1 + 7, DIK_F1 + 7},
    {SC_F1 + 8, DIK_F1 + 8},
    {SC_F1 + 9, DIK_F10},
    {SC_F1 + 10, DIK_F11},
    {SC_F12, DIK_F12},
    {SC_F13, DIK_F13},
    {SC_F13 + 1, DIK_F14},
    {SC_F13 + 2, DIK_F15},
    {SC_NUMLOCKCLEAR, DIK_NUMLOCK},
    {SC_SCROLLLOCK, DIK_SCROLL},
    {SC_KP_1 + 6, DIK_NUMPAD7},
    {SC_KP_1 + 7, DIK_NUMPAD8},
    {SC_KP_9, DIK_NUMPAD9},
    {SC_KP_MINUS, DIK_SUBTRACT},
    {SC_KP_1 + 3, DIK_NUMPAD4},
    {SC_KP_1 + 4, DIK_NUMPAD5},
    {SC_KP_1 + 5, DIK_NUMPAD6},
    {SC_KP_PLUS, DIK_ADD},
    {SC_KP_1, DIK_NUMPAD1},
    {SC_KP_1 + 1, DIK_NUMPAD2},
    {SC_KP_1 + 2, DIK_NUMPAD3},
    {SC_KP_0, DIK_NUMPAD0},
    {SC_KP_PERIOD, DIK_DECIMAL},
    {SC_NONUSBACKSLASH, DIK_OEM_102},
    {SC_INTERNATIONAL2, DIK_KANA},
    {SC_INTERNATIONAL1, DIK_ABNT_C1},
    {SC_INTERNATIONAL4, DIK_CONVERT},
    {SC_INTERNATIONAL5, DIK_NOCONVERT},
    {SC_INTERNATIONAL3, DIK_YEN},
    {SC_KP_COMMA, DIK_ABNT_C2},
    {SC_KP_EQUALS, DIK_NUMPADEQUALS},
    {SC_STOP, DIK_STOP},
    {SC_AUDIOPREV, DIK_PREVTRACK},
    {SC_AUDIONEXT, DIK_NEXTTRACK},
    {SC_KP_ENTER, DIK_NUMPADENTER},
    {SC_RCTRL, DIK_RCONTROL},
    {SC_MUTE, DIK_MUTE},
    {SC_AUDIOMUTE, DIK_MUTE},
    {SC_CALCULATOR, DIK_CALCULATOR},
    {SC_AUDIOPLAY, DIK_PLAYPAUSE},
    {SC_AUDIOSTOP, DIK_MEDIASTOP},
    {SC_VOLUMEDOWN, DIK_VOLUMEDOWN},
    {SC_VOLUMEUP, DIK_VOLUMEUP},
    {SC_AC_HOME, DIK_WEBHOME},
    {SC_WWW, DIK_WEBHOME},
    {SC_KP_DIVIDE, DIK_DIVIDE},
    {SC_PRINTSCREEN, DIK_SYSRQ},
    {SC_SYSREQ, DIK_SYSRQ},
    {SC_RALT, DIK_RMENU},
    {SC_PAUSE, DIK_PAUSE},
    {SC_HOME, DIK_HOME},
    {SC_UP, DIK_UP},
    {SC_PAGEUP, DIK_PRIOR},
    {SC_LEFT, DIK_LEFT},
    {SC_RIGHT, DIK_RIGHT},
    {SC_END, DIK_END},
    {SC_DOWN, DIK_DOWN},
    {SC_PAGEDOWN, DIK_NEXT},
    {SC_INSERT, DIK_INSERT},
    {SC_DELETE, DIK_DELETE},
    {SC_LGUI, DIK_LWIN},
    {SC_RGUI, DIK_RWIN},
    {SC_APPLICATION, DIK_APPS},
    {SC_POWER, DIK_POWER},
    {SC_SLEEP, DIK_SLEEP},
    {SC_AC_SEARCH, DIK_WEBSEARCH},
    {SC_AC_BOOKMARKS, DIK_WEBFAVORITES},
    {SC_AC_REFRESH, DIK_WEBREFRESH},
    {SC_AC_STOP, DIK_WEBSTOP},
    {SC_AC_FORWARD, DIK_WEBFORWARD},
    {SC_AC_BACK, DIK_WEBBACK},
    {SC_COMPUTER, DIK_MYCOMPUTER},
    {SC_MAIL, DIK_MAIL},
    {SC_MEDIASELECT, DIK_MEDIASELECT},
};

struct Table {
    // The zero fill is needed: it marks each scancode without a row as unmapped.
    std::array<uint8_t, SC_COUNT> dik{};
    constexpr Table() {
        for (const Row& r : kRows)
            dik[r.sc] = r.dik;
    }
};
// Being constexpr, the table is built by the compiler, so a row whose scancode falls outside the
// array stops the build instead of writing past the end at run time.
constexpr Table kTable;

}  // namespace

uint8_t DikFromScancode(int scancode) {
    // Scancodes come straight from window events, so both ends are checked before indexing;
    // SC_COUNT itself is already one past the last entry. The result is a uint8_t, so it always
    // fits the 256-byte key arrays.
    if (scancode <= 0 || scancode >= SC_COUNT)
        return 0;
    return kTable.dik[scancode];
}

}  // namespace platform::input
