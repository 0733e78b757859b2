#pragma once
// All typed text goes through one shared edit buffer. CImeView holds it (caret, length, the
// character counters and the IME composition) and turns the main window's keyboard and IMM
// messages into edits; IME is the object the focused edit control talks to: rectangle, target,
// mode and caret blink, and it builds, scrolls and draws the visible text. Texts are code page
// 1258 bytes, one byte per character.
#include <cstdint>
#include <functional>

#include "framework/OBJECT.h"
#include "platform/window/WindowMessages.h"

namespace platform::window {
class Window;
}

constexpr int kImeTextSize = 204;
constexpr int kImeCompositionSize = 256;
constexpr int kImeDisplaySize = 513;
constexpr int kImeCandidateCount = 32;
constexpr int kImeLayer = 16;
constexpr uint32_t kImeBlinkMs = 250;

// Messages between the view, the IME and the edit controls.
constexpr int kImeMsgKey = 3;
constexpr int kImeMsgSysKeyDown = 4;
constexpr int kImeMsgSysKeyUp = 5;
constexpr int kImeMsgEnter = 1005;  // Enter or Tab
constexpr int kImeMsgChanged = 1016;

// Edit modes.
constexpr int kImeModeText = 0;
constexpr int kImeModePassword = 1;
constexpr int kImeModeNumber = 2;

// Text limits (the longest text is one byte less).
constexpr int kImeLimitPlain = 99;
constexpr int kImeLimitInvitation = 101;
constexpr int kImeLimitLong = 202;

// What the IME needs of the windows above it; each answer defaults to "no such window".
// owner: the feature windows named below and the interface manager.
struct ImeLinks {
    std::function<bool()> multiLineInputFocused;  // an InterTextInput has the focus
    std::function<bool()> mailWriting;
    std::function<bool()> invitationWriting;
    std::function<bool()> parcelWindowExists;
    std::function<bool()> parcelWindowShown;
    std::function<bool()> premiumCharmInputOpen;
    std::function<bool()> autosellPopupShown;
    // In the game scene with the Flash mall open: true when the Flash window takes the message.
    std::function<bool(uint32_t msg, uintptr_t w, intptr_t l)> flashMallTakes;
    std::function<OBJECT*()> interfaceManager;
};
void SetImeLinks(ImeLinks links);  // every member at once (tests)
// One owner's part: its non-empty members replace the installed ones, the others stay, so each
// window that answers one of the questions adds its own answer.
void AddImeLinks(ImeLinks part);
const ImeLinks& GetImeLinks();

class IME;

class CImeView : public OBJECT {
public:
    CImeView();
    ~CImeView() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    virtual void OnResultString();
    virtual bool OnCompositionString(intptr_t flags);
    virtual void InsertText(const char* text);
    virtual void SetCompositionText(const char* text, const uint8_t* attributes);
    virtual void OnStartComposition() {}
    virtual void OnEndComposition() {}

    void Init(platform::window::Window* window);
    // 1 when the message is consumed.
    int OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, int injected);
    void ClearComposition();
    void CancelComposition();
    void StripNonDigits();
    void ReleaseContext();
    void OnChar(int ch, intptr_t lParam);
    void OnImeComposition(intptr_t lParam);
    void OnInputLangChange();
    void SetOpenStatus(bool open);
    // The operations below belong to the view's interface; no edit control of the client calls
    // them.
    void AcquireContext();
    // The input method's cursor in the composition (bytes), or a negative value without one.
    int GetCompositionCursorPos() const;
    // False while candidate windows are open or a composition has a cursor position.
    bool IsCompositionIdle() const;
    // Places the input method's composition window; only for layouts that compose neither at the
    // caret nor with a user interface of their own. The position is kept for the getters.
    void SetCompositionWindowPos(int px, int py);
    void SetCompositionWindowPos(const platform::window::POINT& p) { SetCompositionWindowPos(p.x, p.y); }
    platform::window::POINT GetCompositionWindowPos() const { return compositionWindowPos_; }
    int GetCompositionWindowX() const { return compositionWindowPos_.x; }
    int GetCompositionWindowY() const { return compositionWindowPos_.y; }
    // Unless a composition runs, the window's input method converts to native characters in
    // conversation mode (the in-game default the interface manager asks for).
    void SetNativeConversionMode();
    bool IsAtCaretIme() const;
    // The current limit of InsertText.
    int TextLimit() const;

    char text[kImeTextSize] = {};
    int32_t caret = 0, length = 0;
    int32_t caretChars = 0, lengthChars = 0, prevCaretChars = 0, prevLengthChars = 0;
    char composition[kImeCompositionSize] = {};
    int32_t compositionState = 0;  // bit 0 composing, bit 1 candidate windows open
    uint8_t ctrlHeld = 0;
    int32_t imeOpen = 0;
    int32_t typingAllowed = 1;
    uint32_t property = 0;
    uintptr_t layout = 0;
    platform::window::Window* window = nullptr;
    uintptr_t context = 0;
    uintptr_t candidateWindows[kImeCandidateCount] = {};
    IME* ime = nullptr;

private:
    platform::window::POINT compositionWindowPos_{};
    void MoveLeft();
    void MoveRight();
    void DeleteAtCaret();
    void Reformat();
    bool ComposeAtCaret() const;
    void CloseCandidateWindows(uint32_t mask);
};

class IME : public OBJECT {
public:
    // view: the shared edit buffer (the process's own when null).
    explicit IME(CImeView* view = nullptr, platform::window::Window* window = nullptr);
    ~IME() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void BeginInput(int x, int y, int w, int h, OBJECT* target, uint32_t colour,
                    const char* initial, int mode);
    void BeginInputNoText(int x, int y, int w, int h, const int32_t* parentX,
                          const int32_t* parentY, OBJECT* target, uint32_t colour);
    void EndInput();
    void SetTarget(OBJECT* t) { target = t; }
    void SetEditRect(int x, int y, int w, int h);
    void SetText(const char* text);
    void ClearText();
    // The rectangle's top left with the parent's origin added (not called by the client).
    void GetEditOrigin(int* ox, int* oy) const;
    void UpdateView(bool measure);
    void Draw();
    CImeView& View() { return *view_; }
    // The byte offset in the display text where the visible text starts.
    int VisibleStart() const;

    uint8_t active = 0;
    OBJECT* target = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    const int32_t* parentX = nullptr;
    const int32_t* parentY = nullptr;
    int32_t scroll = 0, rightEdge = 0;
    uint32_t colour = 0xFFFFFF00;
    int32_t mode = kImeModeText;
    // The caret blink switch and the caret's shown word: the multi-line input turns the blink
    // on while it has the focus and clears both while it has not.
    int32_t blinkOn = 0;
    int32_t caretVisible = 1;
    // While 1 the chat line takes Enter through the IME; a focused edit box that wants Enter
    // for itself (and the interface manager) sets it to 0 and gives it back when it lets go.
    uint8_t chatEnter = 1;
    void SetCaretBlink(bool on) { blinkOn = on ? 1 : 0; }
    void ClearBlinkState() { blinkOn = 0, caretVisible = 0; }
    // Stops sending to the object (a control that goes away while it is the target).
    void ForgetTarget(const OBJECT* t) {
        if (target == t) {
            target = nullptr;
            active = 0;
        }
    }

private:
    void Notify(int kind, intptr_t param, intptr_t extra, bool alsoInterface);
    CImeView* view_;
};

// The shared edit buffer and the IME object of the process: the first of each made (null
// before).
CImeView* TheImeView();
IME* TheIme();
char* ImeDisplayText();  // 513 bytes
uint32_t& ImeCaretBlinkTime();
// The number of characters of a code page 1258 text (one per byte).
int CountCp1258Chars(const char* text, int bytes);
// Thousands separators for a number being typed; moves the view's counters by the commas
// removed and added.
void ReformatThousandsInput(const char* source, char* out, int size, CImeView& view);
bool IsAllDigits(const char* text);
// Set while a text control owns the IME (a multi-line input has the focus); the IME's insertion
// limit reads it beside ImeLinks::multiLineInputFocused.
uint8_t& TextInputActiveMark();
// Empties the view and the display text (tests).
void ResetImeForTests();
