#pragma once
// Physical keys. A key is named by its USB HID usage number, which is also SDL's scan code, so
// the window system's events carry it unchanged. For each key the table gives what the keyboard
// messages carry: the virtual key and the keyboard's set-1 scan code with its extended (E0) flag.
#include <cstdint>

namespace platform::window {

// USB HID keyboard usages (equal to SDL_Scancode values).
enum Scancode : int {
    SC_UNKNOWN = 0,
    SC_A = 4,  // ..SC_Z = 29
    SC_Z = 29,
    SC_1 = 30,  // ..SC_9 = 38
    SC_0 = 39,
    SC_RETURN = 40,
    SC_ESCAPE = 41,
    SC_BACKSPACE = 42,
    SC_TAB = 43,
    SC_SPACE = 44,
    SC_MINUS = 45,
    SC_EQUALS = 46,
    SC_LEFTBRACKET = 47,
    SC_RIGHTBRACKET = 48,
    SC_BACKSLASH = 49,
    SC_NONUSHASH = 50,
    SC_SEMICOLON = 51,
    SC_APOSTROPHE = 52,
    SC_GRAVE = 53,
    SC_COMMA = 54,
    SC_PERIOD = 55,
    SC_SLASH = 56,
    SC_CAPSLOCK = 57,
    SC_F1 = 58,  // ..SC_F12 = 69
    SC_F12 = 69,
    SC_PRINTSCREEN = 70,
    SC_SCROLLLOCK = 71,
    SC_PAUSE = 72,
    SC_INSERT = 73,
    SC_HOME = 74,
    SC_PAGEUP = 75,
    SC_DELETE = 76,
    SC_END = 77,
    SC_PAGEDOWN = 78,
    SC_RIGHT = 79,
    SC_LEFT = 80,
    SC_DOWN = 81,
    SC_UP = 82,
    SC_NUMLOCKCLEAR = 83,
    SC_KP_DIVIDE = 84,
    SC_KP_MULTIPLY = 85,
    SC_KP_MINUS = 86,
    SC_KP_PLUS = 87,
    SC_KP_ENTER = 88,
    SC_KP_1 = 89,  // ..SC_KP_9 = 97
    SC_KP_9 = 97,
    SC_KP_0 = 98,
    SC_KP_PERIOD = 99,
    SC_NONUSBACKSLASH = 100,
    SC_APPLICATION = 101,
    SC_POWER = 102,
    SC_KP_EQUALS = 103,
    SC_F13 = 104,  // ..SC_F24 = 115
    SC_F24 = 115,
    SC_STOP = 120,
    SC_MUTE = 127,
    SC_VOLUMEUP = 128,
    SC_VOLUMEDOWN = 129,
    SC_KP_COMMA = 133,
    SC_INTERNATIONAL1 = 135,  // Ro
    SC_INTERNATIONAL2 = 136,  // Katakana/Hiragana
    SC_INTERNATIONAL3 = 137,  // Yen
    SC_INTERNATIONAL4 = 138,  // Henkan
    SC_INTERNATIONAL5 = 139,  // Muhenkan
    SC_LANG1 = 144,           // Hangul
    SC_LANG2 = 145,           // Hanja
    SC_SYSREQ = 154,
    SC_LCTRL = 224,
    SC_LSHIFT = 225,
    SC_LALT = 226,
    SC_LGUI = 227,
    SC_RCTRL = 228,
    SC_RSHIFT = 229,
    SC_RALT = 230,
    SC_RGUI = 231,
    SC_AUDIONEXT = 258,
    SC_AUDIOPREV = 259,
    SC_AUDIOSTOP = 260,
    SC_AUDIOPLAY = 261,
    SC_AUDIOMUTE = 262,
    SC_MEDIASELECT = 263,
    SC_WWW = 264,
    SC_MAIL = 265,
    SC_CALCULATOR = 266,
    SC_COMPUTER = 267,
    SC_AC_SEARCH = 268,
    SC_AC_HOME = 269,
    SC_AC_BACK = 270,
    SC_AC_FORWARD = 271,
    SC_AC_STOP = 272,
    SC_AC_REFRESH = 273,
    SC_AC_BOOKMARKS = 274,
    SC_SLEEP = 282,
    SC_COUNT = 512,
};

struct KeyInfo {
    uint8_t vk = 0;         // virtual key of the keyboard messages (0: the key sends none)
    uint8_t scan = 0;       // set-1 scan code (bits 16-23 of the keystroke lParam)
    bool extended = false;  // E0-prefixed key (bit 24)
};

// What the keyboard messages carry for a key; vk 0 for keys without messages. With NumLock off
// the keypad digits and point send the navigation keys' virtual keys, as the system does.
KeyInfo KeyInfoFor(int scancode, bool numLock = true);

}  // namespace platform::window
