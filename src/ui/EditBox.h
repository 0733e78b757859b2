#pragma once
// The one-line text entry of every window. It edits nothing itself: while it has the focus the
// IME holds its text, composition and caret and draws them in the box's rectangle; without the
// focus the box keeps the text and draws it (or one asterisk per byte for a password).
#include <cstdint>

#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"


namespace EditMode {
constexpr int32_t kText = 0;
constexpr int32_t kPassword = 1;
constexpr int32_t kAmount = 2;  // digits grouped with thousands separators
}  // namespace EditMode

constexpr int kEditTextSize = 128;
constexpr uint32_t kEditWhite = 0xFFFFFFFFu;
constexpr uint32_t kEditBlack = 0xFF000000u;

class EditBox : public INTERBASE {
public:
    EditBox(int x, int y, int width, int height, OBJECT* owner, int32_t mode);
    static EditBox* EditBoxWithId(int x, int y, int width, int height, OBJECT* owner,
                                  int32_t mode, int32_t id);
    // A box that goes away while it is the IME's target stops being the target.
    ~EditBox() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Every other focused box gives its text back; the IME takes this box's text and sends its
    // messages here.
    void SetFocus();
    // Takes the IME's text back (unless the box's own text was set meanwhile). The IME is not
    // told: it keeps its target until another box begins input.
    void KillFocus();
    bool IsFocused() const { return focused; }
    void SetFocusFlag(bool on) { focused = on; }

    char* GetString() { return boxText; }
    char* GetText(char* buffer, int size);
    void SetText(const char* textIn);       // at most 127 bytes; the IME is not reached
    void SetInputText(const char* textIn);  // into the IME (at most 203 bytes) and back here
    void ClearText() { boxText[0] = '\0'; }
    void ClearTextCopy() { boxText[0] = '\0'; }
    void SetTextColor(bool black) { textColor = black ? kEditBlack : kEditWhite; }
    void SetMaxLength(int32_t bytes) { maxLength = bytes; }
    void SetRect(int nx, int ny, int w, int h);
    void Draw();

    bool focused = false;
    bool clearOnEnter = true;
    int32_t mode = EditMode::kText;
    int32_t maxLength = 0;
    int32_t id = -1;
    char boxText[kEditTextSize] = {};
    uint32_t textColor = kEditWhite;

private:
    void EnforceMaxLength();
};
