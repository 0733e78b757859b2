#pragma once
// The on-screen keypads of the second password: the numeric keypad (digits in shuffled places,
// Enter, Delete, Tab) and the full keyboard of the same design (47 character keys in shuffled
// places, Shift, Space, Backspace, Enter, Tab). A key is typed into the IME view, so it reaches
// the edit box that has the focus.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterWindow;
class PregameRandom;

// Where a key's character goes; the default hands it to the IME view as a typed character.
using KeypadTyper = std::function<void(int ch)>;
void SetKeypadTyper(KeypadTyper typer);  // empty: the IME view

class InterKeyboardNumOnly : public INTERBASE {
public:
    static constexpr int kEnterKey = 10, kDeleteKey = 11, kTabKey = 12;
    InterKeyboardNumOnly(OBJECT* owner, bool shuffle, PregameRandom& random);
    ~InterKeyboardNumOnly() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    void GetFramePosition(int* outX, int* outY) const;
    // The place (0..9) of a digit key, -1 when none.
    int PlaceOf(int digit) const;
    // Every picture the keypad loads, by the path it loads it with.
    static std::vector<std::string> Images();

    char digitChars[11] = "0123456789";
    int32_t slotDigit[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t shown = 0;
    uint8_t shuffle = 0;
    InterWindow* frame = nullptr;
    ButtonClass* digitButtons[10] = {};
    ButtonClass* enterButton = nullptr;
    ButtonClass* deleteButton = nullptr;
    ButtonClass* tabButton = nullptr;
};

// The rectangle (x1, y1, x2, y2) inside the frame of digit-key place k (1..9 in rows, 0 last).
void NumericKeyPlace(int place, int rect[4]);

class InterKeyboard : public INTERBASE {
public:
    static constexpr int kKeys = 47;
    static constexpr int kEnterKey = 47, kSpaceKey = 48, kBackspaceKey = 49, kShiftKey = 50,
                         kTabKey = 51;
    InterKeyboard(OBJECT* owner, PregameRandom& random);
    ~InterKeyboard() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(bool show);
    // The character a key id types now (0 for Shift).
    int CharacterOf(int key) const;

    static const char kCharPairs[kKeys][2];  // shifted, plain
    int32_t slotKey[kKeys] = {};
    int32_t shown = 0;
    bool shifted = false;
    InterWindow* frame = nullptr;
    ButtonClass* keys[kKeys] = {};
    ButtonClass* shiftButton = nullptr;
};
