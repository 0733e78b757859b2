/*
 * Builds two on-screen keypads from picture keys laid out on an InterWindow frame, and turns
 * clicks on them into typed characters. Each constructor draws the places at random, creates one
 * button per key with the key's identity as its id, and leaves the frame hidden until Show. A
 * click comes back to OnMessage with that id, so the shuffled place plays no part in which
 * character is typed. From there the character goes to a replaceable typer function or, without
 * one, to the IME view as a WM_CHAR message.
 */
#include "windows/pregame/InterKeyboard.h"

#include <cstdio>

#include "app/ImeView.h"
#include "platform/window/WindowMessages.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/pregame/PregameSystem.h"

namespace {

KeypadTyper g_typer;

// A typer that has been set takes the character and the IME view never sees it. With neither a
// typer nor a view the character is dropped.
void TypeCharacter(int ch) {
    if (g_typer) {
        g_typer(ch);
        return;
    }
    if (CImeView* view = TheImeView())
        view->OnWindowMessage(platform::window::WM_CHAR, static_cast<uintptr_t>(ch), 0, 1);
}

void RegisterKey(OBJECT* object) {
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, object);
}

constexpr const char* kNumFolder = "..\\datas\\interface\\KEYBOARDNUM\\";
constexpr const char* kFullFolder = "..\\datas\\interface\\KeyBoard\\";

std::string Path(const char* folder, const char* name) {
    return std::string(folder) + name;
}

// The numeric keypad's pictures (Images lists them all for the start-up to make ahead).
constexpr const char* kNumFrameImage = "Keyboard.d2s";
// Focused and pressed, for the enter, delete and tab keys.
constexpr const char* kEnterImages[2] = {"FOCUS_ENTER.d2s", "DOWN_ENTER.d2s"};
constexpr const char* kDeleteImages[2] = {"FOCUS_DEL.d2s", "DOWN_DEL.d2s"};
constexpr const char* kTabImages[2] = {"FOCUS_TAB.d2s", "DOWN_TAB.d2s"};
// A digit key's three, by its digit.
constexpr const char* kDigitImageFormats[3] = {"NORMAL_%02d.d2s", "FOCUS_%02d.d2s",
                                               "DOWN_%02d.d2s"};

std::string DigitImage(int which, int digit) {
    char name[32];
    std::snprintf(name, sizeof name, kDigitImageFormats[which], digit);
    return name;
}

// A null base means the key has no picture at rest, because the frame's own picture already shows
// it, and null is handed on as null rather than as an empty path. The three path strings are
// locals so that their c_str pointers stay valid through the call.
ButtonClass* ThreeImageKey(int rect[4], OBJECT* owner, int id, const char* folder,
                           const char* base, const char* over, const char* down) {
    const std::string b = base ? Path(folder, base) : std::string();
    const std::string o = Path(folder, over), d = Path(folder, down);
    return ButtonClass::ButtonClassThreeImages(rect[0], rect[1], rect[2], rect[3], owner, id,
                                               base ? b.c_str() : nullptr, o.c_str(), d.c_str());
}

}  // namespace

void SetKeypadTyper(KeypadTyper typer) {
    g_typer = std::move(typer);
}

// Place 0 has a fixed rectangle below the others; places 1 to 9 fill three columns, 33 apart
// across and 32 down. Place 5 gives row 1 and column 1, so its rectangle is 44, 53, 75, 83.
void NumericKeyPlace(int place, int rect[4]) {
    if (place == 0) {
        rect[0] = 11, rect[1] = 117, rect[2] = 42, rect[3] = 147;
        return;
    }
    const int row = (place - 1) / 3, column = (place - 1) % 3;
    rect[0] = 11 + 33 * column;
    rect[1] = 21 + 32 * row;
    rect[2] = rect[0] + 31;
    rect[3] = rect[1] + 30;
}

InterKeyboardNumOnly::InterKeyboardNumOnly(OBJECT* newOwner, bool doShuffle,
                                           PregameRandom& random) {
    classId = 14;
    layer = kOverWindowsLayer;
    owner = newOwner;
    shuffle = doShuffle ? 1 : 0;
    const std::string framePath = Path(kNumFolder, kNumFrameImage);
    int w = 0, h = 0;
    UiShell().ImageFileSize(framePath.c_str(), &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int fy = (sh - h) / 2 + 215;
    // A low screen would push the keypad off its bottom edge, so the frame is held at least 30
    // above it. With a picture 190 high, a 600 high screen gives 420 at first, and 420 + 190
    // passes 570, so the frame moves up to 380.
    if (fy + h > sh - 30)
        fy = sh - h - 30;
    frame = new InterWindow((sw - w) / 2, fy, framePath.c_str(), this, false);
    frame->SetDragBar(true);
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->visible = 0;

    int r[4] = {44, 149, 108, 179};
    enterButton =
        ThreeImageKey(r, this, kEnterKey, kNumFolder, nullptr, kEnterImages[0], kEnterImages[1]);
    int d[4] = {11, 149, 42, 179};
    deleteButton =
        ThreeImageKey(d, this, kDeleteKey, kNumFolder, nullptr, kDeleteImages[0], kDeleteImages[1]);
    int t[4] = {44, 117, 108, 147};
    tabButton = ThreeImageKey(t, this, kTabKey, kNumFolder, nullptr, kTabImages[0], kTabImages[1]);
    for (ButtonClass* b : {enterButton, deleteButton, tabButton}) {
        frame->AddControl(b);
        RegisterKey(b);
    }

    // Each digit takes one free place, and a draw that hits a taken place is repeated. The loop
    // ends because digit i still finds 10 - i places at -1. Without the shuffle digit i sits at
    // place i.
    for (int i = 0; i < 10; ++i) {
        int k = i;
        if (shuffle) {
            do
                k = random.Below(10);
            while (slotDigit[k] != -1);
        }
        slotDigit[k] = i;
    }
    for (int k = 0; k < 10; ++k) {
        if (digitButtons[k]) {
            frame->RemoveControl(digitButtons[k]);
            delete digitButtons[k];
        }
        const std::string base = DigitImage(0, slotDigit[k]), over = DigitImage(1, slotDigit[k]),
                          down = DigitImage(2, slotDigit[k]);
        int rect[4];
        NumericKeyPlace(k, rect);
        // The id is the digit and not the place, which is why OnMessage can index digitChars with
        // it directly.
        digitButtons[k] = ThreeImageKey(rect, this, slotDigit[k], kNumFolder, base.c_str(),
                                        over.c_str(), down.c_str());
        frame->AddControl(digitButtons[k]);
        RegisterKey(digitButtons[k]);
    }
}

// The list holds 37 paths: the frame, two for each of the three special keys and three for each
// digit. A picture added to the constructor belongs here too, spelled the same way.
std::vector<std::string> InterKeyboardNumOnly::Images() {
    std::vector<std::string> paths = {Path(kNumFolder, kNumFrameImage)};
    for (const auto* key : {&kEnterImages, &kDeleteImages, &kTabImages})
        for (const char* name : *key)
            paths.push_back(Path(kNumFolder, name));
    for (int digit = 0; digit < 10; ++digit)
        for (int which = 0; which < 3; ++which)
            paths.push_back(Path(kNumFolder, DigitImage(which, digit).c_str()));
    return paths;
}

InterKeyboardNumOnly::~InterKeyboardNumOnly() {
    DeleteOwnedObjects();  // the frame and the keys
}

int InterKeyboardNumOnly::PlaceOf(int digit) const {
    for (int k = 0; k < 10; ++k)
        if (slotDigit[k] == digit)
            return k;
    return -1;
}

// Toggle flips the frame, so it is called only when the visibility differs from the one asked for;
// a repeated Show(true) would otherwise hide it. The shown flag is set even without a frame, and
// OnMessage ignores clicks while it is 0.
void InterKeyboardNumOnly::Show(bool show) {
    shown = show ? 1 : 0;
    if (frame && (frame->visible != 0) != show)
        frame->Toggle();
}

// Either pointer may be null, and a missing frame reports 0, 0.
void InterKeyboardNumOnly::GetFramePosition(int* outX, int* outY) const {
    if (outX)
        *outX = frame ? frame->x : 0;
    if (outY)
        *outY = frame ? frame->y : 0;
}

intptr_t InterKeyboardNumOnly::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind != UiMessageKind::kClick || !shown)
        return 1;
    // Ids 0 to 9 are digits; the special keys type the control characters carriage return (13),
    // backspace (8) and tab (9).
    if (param >= 0 && param <= 9)
        TypeCharacter(digitChars[param]);
    else if (param == kEnterKey)
        TypeCharacter(13);
    else if (param == kDeleteKey)
        TypeCharacter(8);
    else if (param == kTabKey)
        TypeCharacter(9);
    return 1;
}

// ---- the full keyboard -----------------------------------------------------------------------

const char InterKeyboard::kCharPairs[kKeys][2] = {
    {'~', '`'}, {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'},
    {'&', '7'}, {'*', '8'}, {'(', '9'}, {')', '0'}, {'_', '-'}, {'+', '='}, {'|', '\\'},
    {'Q', 'q'}, {'W', 'w'}, {'E', 'e'}, {'R', 'r'}, {'T', 't'}, {'Y', 'y'}, {'U', 'u'},
    {'I', 'i'}, {'O', 'o'}, {'P', 'p'}, {'{', '['}, {'}', ']'}, {'A', 'a'}, {'S', 's'},
    {'D', 'd'}, {'F', 'f'}, {'G', 'g'}, {'H', 'h'}, {'J', 'j'}, {'K', 'k'}, {'L', 'l'},
    {':', ';'}, {'"', '\''}, {'Z', 'z'}, {'X', 'x'}, {'C', 'c'}, {'V', 'v'}, {'B', 'b'},
    {'N', 'n'}, {'M', 'm'}, {'<', ','}, {'>', '.'}, {'?', '/'}};

InterKeyboard::InterKeyboard(OBJECT* newOwner, PregameRandom& random) {
    classId = 14;
    layer = kOverWindowsLayer;
    owner = newOwner;
    const std::string framePath = Path(kFullFolder, "InterfaceKeyboard.d2s");
    int w = 0, h = 0;
    UiShell().ImageFileSize(framePath.c_str(), &w, &h);
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    frame = new InterWindow((sw - w) / 2, (sh - h) / 2 + 215, framePath.c_str(), this, false);
    frame->SetDragBar(true);
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->visible = 0;

    // The name part completes both picture names, so "Tab" loads FOCUS_Tab.d2s and DOWN_Tab.d2s.
    // The ids start at kKeys, above the character keys, so the two ranges cannot meet.
    struct Special {
        int id, x1, y1, x2, y2;
        const char* name;
    } specials[] = {{kEnterKey, 334, 58, 388, 80, "ENTER"},
                    {kShiftKey, 14, 82, 69, 104, "LShift"},
                    {kBackspaceKey, 364, 10, 387, 32, "BackSpace"},
                    {kSpaceKey, 108, 106, 288, 128, "Space"},
                    {kTabKey, 14, 34, 49, 56, "Tab"}};
    for (const Special& s : specials) {
        const std::string over = std::string("FOCUS_") + s.name + ".d2s";
        const std::string down = std::string("DOWN_") + s.name + ".d2s";
        int r[4] = {s.x1, s.y1, s.x2, s.y2};
        ButtonClass* b =
            ThreeImageKey(r, this, s.id, kFullFolder, nullptr, over.c_str(), down.c_str());
        if (s.id == kShiftKey)
            shiftButton = b;
        frame->AddControl(b);
        RegisterKey(b);
    }

    // The array starts as zeros, and the draw below accepts only places holding -1, so without
    // this loop it would never find a free one.
    for (int& k : slotKey)
        k = -1;
    for (int i = 0; i < kKeys; ++i) {
        int k;
        do
            k = random.Below(kKeys);
        while (slotKey[k] != -1);
        slotKey[k] = i;
    }
    // Four rows: 14 places from (14, 10), 12 from (51, 34), 11 from (59, 58), 10 from (71, 82).
    const int rowCount[4] = {14, 12, 11, 10};
    const int rowX[4] = {14, 51, 59, 71};
    const int rowY[4] = {10, 34, 58, 82};
    // The place number runs on across the rows, and the row counts must add up to kKeys: 14 + 12 +
    // 11 + 10 = 47. Place 15 is the second key of the second row, at 76, 34 to 99, 56.
    int place = 0;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < rowCount[row]; ++c, ++place) {
            const int key = slotKey[place];
            char base[32], over[32], down[32];
            std::snprintf(base, sizeof base, "NORMAL_%02d.d2s", key);
            std::snprintf(over, sizeof over, "FOCUS_%02d.d2s", key);
            std::snprintf(down, sizeof down, "DOWN_%02d.d2s", key);
            int r[4] = {rowX[row] + 25 * c, rowY[row], rowX[row] + 25 * c + 23, rowY[row] + 22};
            keys[place] = ThreeImageKey(r, this, key, kFullFolder, base, over, down);
            frame->AddControl(keys[place]);
            RegisterKey(keys[place]);
        }
    }
}

InterKeyboard::~InterKeyboard() {
    DeleteOwnedObjects();
}

void InterKeyboard::Show(bool show) {
    shown = show ? 1 : 0;
    if (frame && (frame->visible != 0) != show)
        frame->Toggle();
}

// Key 1 gives '1' plain and '!' while shifted. Shift and unknown ids give 0, which OnMessage takes
// as nothing to type.
int InterKeyboard::CharacterOf(int key) const {
    if (key >= 0 && key < kKeys)
        return static_cast<unsigned char>(kCharPairs[key][shifted ? 0 : 1]);
    switch (key) {
        case kEnterKey:
            return 13;
        case kSpaceKey:
            return 32;
        case kBackspaceKey:
            return 8;
        case kTabKey:
            return 9;
        default:
            return 0;
    }
}

intptr_t InterKeyboard::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind != UiMessageKind::kClick || !shown)
        return 1;
    // Shift is a latch: it stays on after a character and goes off at the next click on it. The
    // swapped pictures show the state, so they must change together with the flag.
    if (param == kShiftKey) {
        shifted = !shifted;
        if (shiftButton)
            shiftButton->SwapBaseAndDownImage();
        return 1;
    }
    if (const int ch = CharacterOf(static_cast<int>(param)))
        TypeCharacter(ch);
    return 1;
}
