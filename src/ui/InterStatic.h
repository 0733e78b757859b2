#pragma once
// The static label with line breaks, wrapping, a shadow and a bracketed tooltip (InterSTATIC);
// the read-only wrapped text with an optional scroll bar (InterTextOutput); the multi-line text
// entry of mail and parcel texts, edited through the IME's buffer while it has the focus
// (InterTextInput).
#include <cstdint>

#include "ui/INTERBASE.h"
#include "ui/TextBox.h"

class InterWindow;
class SliderCtrl;

constexpr int32_t kStaticTextClassId = 85;
constexpr int kStaticTextSize = 512;
constexpr int kStaticLineSize = 128;
constexpr int kStaticMaxLines = 24;
constexpr int kStaticLinePitch = 16;
constexpr int kStaticWrapCharWidth = 12;

class InterSTATIC : public INTERBASE {
public:
    InterSTATIC(int x, int y, uint32_t format, int width, int height, OBJECT* owner, bool wrap,
                uint8_t flag);
    static InterSTATIC* InterSTATICLine(int x, int y, uint32_t format, OBJECT* owner, bool wrap,
                                        uint8_t flag);
    static InterSTATIC* InterSTATICBare(OBJECT* owner, bool wrap, uint8_t flag);
    ~InterSTATIC() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();
    void DrawToolTip();

    // Without split at most 511 characters; with split a trailing "<remark>" becomes the tooltip.
    void SetText(const char* text, bool split);
    const char* GetText() const { return staticText_; }
    void SetToolTip(const char* lines, int stride, int count) { tip_.Set(lines, stride, count); }
    void ClearToolTip() { tip_.Clear(); }
    const TextToolTip& ToolTip() const { return tip_; }
    void SetTextColor(int alpha, int red, int green, int blue);
    void SetShadowColor(int alpha, int red, int green, int blue);
    void SetTextColorValue(uint32_t argb) { textColor_ = argb; }
    void SetShadowColorValue(uint32_t argb) { shadowColor_ = argb; }
    uint32_t TextColor() const { return textColor_; }
    uint32_t ShadowColor() const { return shadowColor_; }
    void SetPos(int nx, int ny) {
        x = nx;
        y = ny;
    }
    void SetX(int v) { x = v; }
    void SetY(int v) { y = v; }
    void SetWidth(int v) { width = v; }
    void SetHeight(int v) { height = v; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    void SetFormat(uint32_t f) { format_ = f; }
    void SetWrap(bool on) { wrap_ = on; }
    void SetShown(bool on) { shown_ = on ? 1 : 0; }
    bool IsShown() const { return shown_ != 0; }
    uint8_t Flag() const { return flag_; }

private:
    uint8_t shown_ = 1;
    char staticText_[kStaticTextSize] = {};
    uint32_t format_ = 0;
    bool wrap_ = false;
    uint8_t flag_ = 0;
    uint32_t shadowColor_ = 0xC8000000u;
    uint32_t textColor_ = 0xFFFFFFFFu;
    TextToolTip tip_;
};

constexpr int kTextOutputSize = 512;
constexpr int kTextOutputLineHeight = 15;

class InterTextOutput : public INTERBASE {
public:
    // With a slider: a vertical bar 6 wide beside the text (inside its right edge when asked),
    // owned by the frame and added to its page (page 0 for a page above 10).
    InterTextOutput(int x, int y, int width, int height, int ignored, InterWindow* frame,
                    OBJECT* owner, int page, bool hasSlider, bool sliderInside, uint32_t shadow);
    static InterTextOutput* InterTextOutputPlain(int x, int y, int width, int height,
                                                 InterWindow* frame, OBJECT* owner,
                                                 uint32_t shadow, int lineHeight);
    static InterTextOutput* InterTextOutputAlt(int x, int y, int width, int height, int, int, int,
                                               int, int, InterWindow* frame, OBJECT* owner, int,
                                               uint32_t shadow);
    ~InterTextOutput() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    // Wraps the text at the width by measuring it; the breaks never take it past 511 bytes.
    void SetText(const char* text);
    void SetColors(uint32_t textArgb, uint32_t shadowArgb) {
        textColor_ = textArgb;
        shadowColor_ = shadowArgb;
    }
    const char* GetText() const { return outText_; }
    int Length() const { return length_; }
    int LineCount() const { return lineCount_; }
    int VisibleLines() const { return visibleLines_; }
    int FirstVisibleLine() const { return firstVisible_; }
    int LineHeight() const { return lineHeight_; }
    void SetScrollLine(int line) { scrollLine_ = line; }
    SliderCtrl* Slider() const { return slider_; }

private:
    InterTextOutput(int x, int y, int width, int height, InterWindow* frame, OBJECT* owner,
                    uint32_t shadow, int lineHeight);

    int32_t length_ = 0;
    char outText_[kTextOutputSize] = {};
    int32_t lineCount_ = 0, visibleLines_ = 0, firstVisible_ = 0;
    int32_t lineHeight_ = kTextOutputLineHeight;
    uint32_t textColor_ = 0xFFFFFFFFu, shadowColor_ = 0xFF000000u;
    InterWindow* frame_ = nullptr;
    SliderCtrl* slider_ = nullptr;
    int32_t scrollLine_ = 0;
    uint32_t shadow_ = 0;
};

constexpr int kTextInputSize = 512;
constexpr int kTextInputRowBytes = 30;
constexpr int kTextInputLineHeight = 15;
constexpr int kTextInputImeCopy = 203;

// Input codes the multi-line input registers for and hands to its notify target.
namespace UiInputCode {
constexpr int kUp = 200;
constexpr int kDown = 208;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kBackspace = 14;
constexpr int kDelete = 211;
}  // namespace UiInputCode

class InterTextInput : public INTERBASE {
public:
    InterTextInput(int x, int y, int width, int height, InterWindow* frame, OBJECT* notifyTarget);
    ~InterTextInput() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    int Check() override { return CanInsert() ? 1 : 0; }
    void Draw();

    void SetFocus(bool on);
    bool IsFocused() const { return focused_; }
    void Clear(bool visibleAfter);
    void SetColors(uint32_t textArgb, uint32_t secondArgb) {
        textColor_ = textArgb;
        secondColor_ = secondArgb;
    }
    // The IME's text plus the own excess stays below the maximum length; the sum is kept.
    bool CanInsert();
    // The byte limit of the text (at most the buffer's 512 bytes).
    void SetMaxLength(int bytes) {
        maxLength_ = bytes < 0 ? 0 : bytes > kTextInputSize ? kTextInputSize : bytes;
    }
    int MaxLength() const { return maxLength_; }
    void SetText(const char* text);
    const char* GetText() const { return inText_; }
    int Length() const { return length_; }

    // Lines ('\n'-separated) of the own text.
    bool GetLineSpan(int n, int* start, int* end, int* len) const;
    void ReplaceSpan(int start, int end, const char* newText, int len);
    void SetLine(int n, const char* lineText, int len);
    int CopyLine(int n, char* buffer, int size) const;
    void UpdateImeRect();
    void UpdateSlider();
    int CountLines();
    void MoveLine(bool up, int caret, const char* imeText, bool split);
    int CurrentLine() const { return currentLine_; }
    int FirstVisibleLine() const { return firstVisible_; }
    bool CaretShown() const { return caretShown_ != 0; }
    SliderCtrl* Slider() const { return slider_; }

private:
    void DrawRows(const char* shown, int sx, int sy, int caretPos);

    int32_t length_ = 0;
    int32_t rowLength_ = kTextInputRowBytes;
    uint32_t caretShown_ = 0;
    int32_t maxLength_ = kTextInputSize;
    int32_t imeExcess_ = 0;
    char inText_[kTextInputSize] = {};
    bool focused_ = false;
    int32_t lineCount_ = 0, lastVisible_ = 0, currentLine_ = 0, firstVisible_ = 0;
    int32_t lineHeight_ = kTextInputLineHeight;
    uint32_t textColor_ = 0xFFFFFFFFu, secondColor_ = 0xFF000000u;
    InterWindow* frame_ = nullptr;
    SliderCtrl* slider_ = nullptr;
    OBJECT* notify_ = nullptr;
    uint32_t caretTick_ = 0;
};

// True while the IME's target is a multi-line text input that holds the focus. The IME's
// insertion limit asks it beside the text-input mark, which another input's Clear can reset
// while this one still edits.
bool MultiLineInputFocused();
