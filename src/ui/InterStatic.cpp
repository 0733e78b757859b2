/*
 * Draws three kinds of text control: a label cut into rows as it is drawn, a read-only text
 * wrapped once when it is set, and an editable text that works through the IME. For the read-only
 * text, SetText stores the breaks, the line count and the slider step, and Draw later turns the
 * slider position back into a first line. The editable text keeps its own newline-separated
 * buffer; SetFocus and MoveLine copy from it into the IME's view, and while it has the focus Draw
 * shows the IME's text instead.
 */
#include "ui/InterStatic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/ImeView.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/BoundedCopy.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/RemarkText.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {

using uitext::CopyBounded;

constexpr uint32_t kCaretBlinkMs = 250;

// A vertical scroll bar beside a text, owned by the frame and registered for the left button.
SliderCtrl* MakeTextSlider(int sx, int sy, int height, InterWindow* frame, int page) {
    // Callers pass a top 4 below the text's own, so taking 8 off the height leaves 4 free at both
    // ends: a text 100 high gets a bar from 4 to 96.
    auto* slider =
        new SliderCtrl(sx, sy, 6, height - 8, SliderOrientation::kVertical, frame, frame);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, slider);
    // Stays disabled until a text has more lines than fit.
    slider->Enable(false);
    slider->SetPos(0);
    if (frame)
        frame->AddControlToPage(page, slider);
    return slider;
}

}  // namespace

// ---- InterSTATIC ----------------------------------------------------------------------------

InterSTATIC::InterSTATIC(int nx, int ny, uint32_t format, int w, int h, OBJECT* newOwner,
                         bool wrap, uint8_t flag)
    : format_(format), wrap_(wrap), flag_(flag) {
    PlaceControl(*this, kStaticTextClassId, 15, newOwner, nx, ny, w, h);
    visible = 1;
}

InterSTATIC* InterSTATIC::InterSTATICLine(int nx, int ny, uint32_t format, OBJECT* o, bool wrap,
                                          uint8_t flag) {
    return new InterSTATIC(nx, ny, format, UiShell().ScreenWidth(), 20, o, wrap, flag);
}

InterSTATIC* InterSTATIC::InterSTATICBare(OBJECT* o, bool wrap, uint8_t flag) {
    return new InterSTATIC(0, 0, 0, UiShell().ScreenWidth(), 20, o, wrap, flag);
}

InterSTATIC::~InterSTATIC() {
    tip_.Clear();
    DeleteOwnedObjects();
}

// Without split the tooltip is left as it was. With split, a null result from TextBeforeRemark
// leaves the label's old text in place.
void InterSTATIC::SetText(const char* textIn, bool split) {
    if (!split) {
        CopyBounded(staticText_, sizeof staticText_, textIn);
        return;
    }
    std::string head;
    if (const char* shown = TextBeforeRemark(textIn, head, tip_))
        CopyBounded(staticText_, sizeof staticText_, shown);
}

// Each part is cut to its low 8 bits before packing, so 255, 255, 128, 0 gives 0xFFFF8000 and a
// part of 256 counts as 0.
void InterSTATIC::SetTextColor(int a, int r, int g, int b) {
    textColor_ = uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 |
                 uint32_t(b & 0xFF);
}

void InterSTATIC::SetShadowColor(int a, int r, int g, int b) {
    shadowColor_ = uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 |
                   uint32_t(b & 0xFF);
}

// Rows are worked out afresh on each draw, so a changed width or wrap flag takes effect without
// setting the text again. Rows past kStaticMaxLines are not drawn.
void InterSTATIC::Draw() {
    const int sx = ScreenX(), sy = ScreenY();
    const char* p = staticText_;
    const char* end = staticText_ + strnlen(staticText_, sizeof staticText_);
    for (int line = 0; line < kStaticMaxLines && p < end; ++line) {
        int n = 0;
        while (p + n < end && p[n] != '\n' && p[n] != '^' && n < kStaticLineSize - 1) {
            // Wrapping counts 12 pixels a byte instead of measuring: at width 100 a row ends after
            // 9 bytes, as 12 * 9 = 108 is the first product to reach it. The n > 0 test gives each
            // row at least one byte; with a width of 0 the rows would otherwise all stay empty and
            // p would not advance.
            if (wrap_ && n > 0 && kStaticWrapCharWidth * n >= width)
                break;
            ++n;
        }
        const int top = 16 * line;
        // The shadow goes first, one pixel right and down, so that the text is drawn over it.
        DrawUiText(p, n, sx + 1, sy + 2 + top, sx + width + 1, sy + 25 + top, format_,
                   shadowColor_);
        DrawUiText(p, n, sx, sy + 1 + top, sx + width, sy + 24 + top, format_, textColor_);
        p += n;
        // One break is skipped per row, so two in a row leave a blank row, while a break right
        // after a wrapped row adds none.
        if (p < end && (*p == '\n' || *p == '^'))
            ++p;  // the break itself is not drawn
    }
}

void InterSTATIC::DrawToolTip() {
    tip_.Show(ScreenX(), ScreenY(), width, height);
}

intptr_t InterSTATIC::OnMessage(int kind, intptr_t param, intptr_t) {
    // shown_ switches off both passes, label and tooltip; visible is tested for the tooltip alone.
    if (kind == UiMessageKind::kDraw && shown_) {
        if (param == UiDrawPass::kMain)
            Draw();
        else if (param == UiDrawPass::kToolTip && visible)
            DrawToolTip();
    }
    return 1;
}

// ---- InterTextOutput ------------------------------------------------------------------------

InterTextOutput::InterTextOutput(int nx, int ny, int w, int h, InterWindow* frame,
                                 OBJECT* newOwner, uint32_t shadow, int lineHeight)
    : lineHeight_(lineHeight > 0 ? lineHeight : kTextOutputLineHeight),
      frame_(frame),
      shadow_(shadow) {
    PlaceControl(*this, ObjectClassId::kTextOutput, kInterBaseLayer, newOwner, nx, ny, w, h);
    visible = 1;
}

InterTextOutput::InterTextOutput(int nx, int ny, int w, int h, int, InterWindow* frame,
                                 OBJECT* newOwner, int page, bool hasSlider, bool sliderInside,
                                 uint32_t shadow)
    : InterTextOutput(nx, ny, w, h, frame, newOwner, shadow, kTextOutputLineHeight) {
    if (hasSlider) {
        // With nx 10 and w 200 the bar starts at 202 inside, ending 2 short of the right edge, or
        // at 216 outside.
        const int sx = sliderInside ? nx + w - 8 : nx + w + 6;
        slider_ = MakeTextSlider(sx, ny + 4, h, frame, page > 10 ? 0 : page);
    }
}

InterTextOutput* InterTextOutput::InterTextOutputPlain(int nx, int ny, int w, int h,
                                                       InterWindow* frame, OBJECT* o,
                                                       uint32_t shadow, int lineHeight) {
    return new InterTextOutput(nx, ny, w, h, frame, o, shadow, lineHeight);
}

// The unnamed numbers are ignored; the result is the same as InterTextOutputPlain with the default
// line height.
InterTextOutput* InterTextOutput::InterTextOutputAlt(int nx, int ny, int w, int h, int, int, int,
                                                     int, int, InterWindow* frame, OBJECT* o, int,
                                                     uint32_t shadow) {
    return new InterTextOutput(nx, ny, w, h, frame, o, shadow, kTextOutputLineHeight);
}

InterTextOutput::~InterTextOutput() {
    DeleteOwnedObjects();  // the slider belongs to the frame
}

// Wraps in place: the text is copied in first, then newlines are inserted where a measured line
// grows too wide. The width, height and line height are read here, so a later change of size needs
// another call.
void InterTextOutput::SetText(const char* textIn) {
    constexpr int kLimit = kTextOutputSize - 1;
    if (!textIn || !textIn[0]) {
        std::memset(outText_, 0, sizeof outText_);
        // A line count of 0 makes Draw return at once.
        length_ = lineCount_ = firstVisible_ = 0;
        if (slider_)
            slider_->Enable(false);
        return;
    }
    std::memset(outText_, 0, sizeof outText_);
    CopyBounded(outText_, sizeof outText_, textIn);
    int len = static_cast<int>(std::strlen(outText_));
    int lineStart = 0;
    for (int i = 0; i < len;) {
        const unsigned char c = static_cast<unsigned char>(outText_[i]);
        if (c == '\n' || c == '^' || c == '|') {
            lineStart = ++i;
            continue;
        }
        // Two neighbouring bytes of 0x80 or more are taken as one character, so a break is not put
        // between them.
        const int charLen =
            c >= 0x80 && i + 1 < len && static_cast<unsigned char>(outText_[i + 1]) >= 0x80 ? 2
                                                                                            : 1;
        int measured = 0;
        MeasureUiText(outText_ + lineStart, i + charLen - lineStart, &measured, nullptr);
        // The line is measured from its start up to and including this character, with 12 pixels
        // kept free: at width 200 it may take 188. The first character of a line is accepted
        // however wide it is; otherwise a very narrow control would fill the buffer with breaks.
        if (measured <= width - 12 || i == lineStart) {
            i += charLen;
            continue;
        }
        // A break goes in before the character; a full buffer gives up its last byte for it,
        // so the text never grows past its 511 bytes.
        if (len >= kLimit)
            len = kLimit - 1;
        std::memmove(outText_ + i + 1, outText_ + i, static_cast<size_t>(len - i));
        outText_[i] = '\n';
        ++len;
        // The move above does not carry the terminator along, and the next strlen-style reader
        // needs it.
        outText_[len] = '\0';
        // i now stands on the character that was pushed back, which is measured again as the first
        // of its line.
        lineStart = ++i;
    }
    length_ = std::min(len, kLimit);
    // The text is made to end in a newline; when all 511 bytes are taken, the last one is
    // overwritten for it.
    if (length_ > 0 && outText_[length_ - 1] != '\n') {
        if (length_ < kLimit)
            outText_[length_++] = '\n';
        else
            outText_[length_ - 1] = '\n';
    }
    outText_[length_] = '\0';
    int breaks = 0;
    for (int i = 0; i < length_; ++i)
        breaks += outText_[i] == '\n';
    // The closing newline counts too, so "abc" is stored as "abc\n" and gives 2.
    lineCount_ = 1 + breaks;
    visibleLines_ = lineHeight_ > 0 ? height / lineHeight_ : 0;
    if (slider_) {
        if (lineCount_ > visibleLines_) {
            slider_->Enable(true);
            slider_->SetStep(100 / (lineCount_ - visibleLines_));
        } else {
            slider_->Enable(false);
        }
    }
}

void InterTextOutput::Draw() {
    if (lineCount_ == 0)
        return;
    const int sx = (frame_ ? frame_->x : 0) + x;
    const int sy = (frame_ ? frame_->y : 0) + y;
    firstVisible_ = 0;
    if (lineCount_ > visibleLines_) {
        // The line given to SetScrollLine counts only when there is no slider.
        int first = scrollLine_;
        if (slider_)
            first = slider_->GetStep() > 0 ? slider_->GetPos() / slider_->GetStep() : 0;
        firstVisible_ = std::clamp(first, 0, lineCount_ - visibleLines_);
    }
    const char* p = outText_;
    const char* end = outText_ + length_;
    int line = 0, drawn = 0;
    while (p <= end && drawn < visibleLines_) {
        const char* q = p;
        while (q < end && *q && *q != '\n' && *q != '^' && *q != '|')
            ++q;
        // Lines above the first visible one are walked but not drawn; drawn counts separately so
        // that the first shown line lands on the top row.
        if (line >= firstVisible_) {
            const int top = sy + drawn * lineHeight_;
            const int n = static_cast<int>(q - p);
            if (shadow_)
                DrawUiText(p, n, sx + 1, top + 1, sx + width + 1, top + 24, 0, shadowColor_);
            DrawUiText(p, n, sx, top, sx + width, top + 23, 0, textColor_);
            ++drawn;
        }
        ++line;
        if (q >= end || !*q)
            break;
        p = q + 1;
    }
}

intptr_t InterTextOutput::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain)
        Draw();
    return 1;
}

// ---- InterTextInput -------------------------------------------------------------------------

InterTextInput::InterTextInput(int nx, int ny, int w, int h, InterWindow* frame,
                               OBJECT* notifyTarget)
    : frame_(frame), notify_(notifyTarget) {
    PlaceControl(*this, ObjectClassId::kTextInput, kInterBaseLayer, frame, nx, ny, w, h);
    // Stays hidden until Clear is called with true.
    visible = 0;
    slider_ = MakeTextSlider(nx + w + 6, ny + 4, h, frame, 0);
    for (int code : {UiInputCode::kUp, UiInputCode::kDown, UiInputCode::kLeft,
                     UiInputCode::kRight, UiInputCode::kBackspace, UiInputCode::kDelete})
        UiShell().AddKeyHandler(code, this);
}

InterTextInput::~InterTextInput() {
    // The IME may still hold this object as its target, so it has to let go before the object is
    // gone.
    if (IME* ime = TheIme())
        ime->ForgetTarget(this);
    // The mark is shared with other inputs, so it is reset here only if this one has the focus.
    if (focused_)
        TextInputActiveMark() = 0;
    DeleteOwnedObjects();
}

void InterTextInput::SetText(const char* textIn) {
    CopyBounded(inText_, sizeof inText_, textIn);
    length_ = static_cast<int>(std::strlen(inText_));
}

// Taking the focus loads the IME's view with at most the first 203 bytes and puts the caret at the
// end; inText_ itself is untouched. Giving it up leaves the IME's target as it is, which is why
// other code tests IsFocused or focused_ as well as the target.
void InterTextInput::SetFocus(bool on) {
    IME* ime = TheIme();
    if (on) {
        if (CImeView* view = TheImeView()) {
            CopyBounded(view->text, kTextInputImeCopy + 1, inText_);
            view->length = view->caret = static_cast<int32_t>(std::strlen(view->text));
        }
        if (ime) {
            ime->SetText(nullptr);
            ime->UpdateView(true);
            ime->SetCaretBlink(true);
            ime->SetTarget(this);
        }
        TextInputActiveMark() = 1;
        focused_ = true;
    } else {
        TextInputActiveMark() = 0;
        if (ime)
            ime->SetCaretBlink(false);
        focused_ = false;
    }
}

bool MultiLineInputFocused() {
    IME* ime = TheIme();
    const auto* input = ime ? dynamic_cast<const InterTextInput*>(ime->target) : nullptr;
    return input && input->IsFocused();
}

void InterTextInput::Clear(bool visibleAfter) {
    std::memset(inText_, 0, sizeof inText_);
    length_ = 0;
    lineCount_ = currentLine_ = firstVisible_ = 0;
    // The number of whole rows that fit, for example 150 / 15 = 10. UpdateSlider relies on it, and
    // it is 0 until the first Clear.
    lastVisible_ = height / lineHeight_;
    if (slider_) {
        slider_->Enable(false);
        slider_->SetPos(0);
    }
    visible = visibleAfter ? 1 : 0;
    TextInputActiveMark() = visibleAfter ? 1 : 0;
}

bool InterTextInput::CanInsert() {
    CImeView* view = TheImeView();
    const int sum = (view ? view->length : 0) + imeExcess_;
    // Replaces the length of the own text by the IME's; SetText and CountLines set it back from
    // inText_.
    length_ = sum;
    return sum < maxLength_;
}

bool InterTextInput::GetLineSpan(int n, int* start, int* end, int* len) const {
    const int total = static_cast<int>(strnlen(inText_, sizeof inText_));
    int s = 0;
    for (int line = 0; line < n; ++line) {
        const char* nl = static_cast<const char*>(std::memchr(inText_ + s, '\n', size_t(total - s)));
        if (!nl)
            return false;
        s = static_cast<int>(nl - inText_) + 1;
    }
    const char* nl = static_cast<const char*>(std::memchr(inText_ + s, '\n', size_t(total - s)));
    const int e = nl ? static_cast<int>(nl - inText_) : total;
    *start = s;
    *end = e;
    *len = e - s;
    return true;
}

// A null newText deletes the span; otherwise len bytes must be readable there. The result is built
// in a separate string, so newText may point into inText_, and SetText cuts what goes past the
// buffer. Example: 3, 5 and "xyz" turn "ab\ncd" into "ab\nxyz".
void InterTextInput::ReplaceSpan(int start, int end, const char* newText, int len) {
    const int total = static_cast<int>(strnlen(inText_, sizeof inText_));
    start = std::clamp(start, 0, total);
    end = std::clamp(end, start, total);
    len = std::max(0, newText ? len : 0);
    std::string out(inText_, size_t(start));
    out.append(newText ? newText : "", size_t(len));
    out.append(inText_ + end, size_t(total - end));
    SetText(out.c_str());
}

void InterTextInput::SetLine(int n, const char* lineText, int len) {
    int s = 0, e = 0, l = 0;
    if (GetLineSpan(n, &s, &e, &l))
        ReplaceSpan(s, e, lineText, len);
}

int InterTextInput::CopyLine(int n, char* buffer, int size) const {
    int s = 0, e = 0, l = 0;
    if (!buffer || size <= 0)
        return 0;
    // Set before the lookup, so a missing line leaves an empty string.
    buffer[0] = '\0';
    if (!GetLineSpan(n, &s, &e, &l))
        return 0;
    l = std::min(l, size - 1);
    std::memcpy(buffer, inText_ + s, size_t(l));
    buffer[l] = '\0';
    return l;
}

void InterTextInput::UpdateImeRect() {
    IME* ime = TheIme();
    if (!ime)
        return;
    const int fx = frame_ ? frame_->x : 0, fy = frame_ ? frame_->y : 0;
    ime->SetEditRect(fx + x, fy + y + (currentLine_ - firstVisible_) * lineHeight_,
                     width, height);
}

void InterTextInput::UpdateSlider() {
    if (!slider_)
        return;
    if (lineCount_ > lastVisible_) {
        slider_->Enable(true);
        slider_->SetStep(100 / (lineCount_ - lastVisible_));
        slider_->SetPos(std::min(100, currentLine_ * slider_->GetStep()));
    } else {
        slider_->Enable(false);
    }
}

int InterTextInput::CountLines() {
    length_ = static_cast<int>(strnlen(inText_, sizeof inText_));
    lineCount_ = 1 + static_cast<int>(std::count(inText_, inText_ + length_, '\n'));
    return lineCount_;
}

// Stores the typed line, then moves to a neighbour and loads that into the IME's view. With split
// the line is cut at the caret: "hello" at 2 becomes "he\nllo", and moving down goes on with
// "llo".
void InterTextInput::MoveLine(bool up, int caret, const char* imeText, bool split) {
    const std::string typed = imeText ? imeText : "";
    caret = std::clamp(caret, 0, static_cast<int>(typed.size()));
    if (split)
        SetLine(currentLine_, (typed.substr(0, size_t(caret)) + "\n" + typed.substr(size_t(caret))).c_str(),
                static_cast<int>(typed.size()) + 1);
    else
        SetLine(currentLine_, typed.c_str(), static_cast<int>(typed.size()));
    // Counting comes before the clamp, so that a line just added by split can be reached.
    CountLines();
    currentLine_ = std::clamp(currentLine_ + (up ? -1 : 1), 0, std::max(lineCount_ - 1, 0));
    char line[kTextInputSize] = {};
    CopyLine(currentLine_, line, sizeof line);
    if (CImeView* view = TheImeView()) {
        CopyBounded(view->text, kTextInputImeCopy + 1, line);
        view->length = view->caret = static_cast<int32_t>(std::strlen(view->text));
    }
    if (IME* ime = TheIme()) {
        ime->SetText(nullptr);
        ime->UpdateView(true);
    }
    UpdateImeRect();
}

// Rows are cut by byte count, rowLength_ to a row. A negative caretPos means no caret and leaves
// the IME's rectangle alone.
void InterTextInput::DrawRows(const char* shown, int sx, int sy, int caretPos) {
    const int total = static_cast<int>(std::strlen(shown));
    int row = 0;
    for (int start = 0; start < total; start += rowLength_, ++row)
        DrawUiText(shown + start, std::min(rowLength_, total - start), sx,
                   sy + row * lineHeight_, sx + width,
                   sy + (row + 1) * lineHeight_, 0, textColor_);
    if (caretPos < 0)
        return;
    // With 30 bytes a row, caret 65 falls in row 2, column 5, and its bar is drawn from sx + 27, 3
    // pixels left of the column.
    const int caretRow = caretPos / rowLength_, column = caretPos % rowLength_;
    const int cx = sx + 6 * column - 3, cy = sy + caretRow * lineHeight_;
    DrawUiText("|", 1, cx, cy, cx + 6, cy + lineHeight_, 0, textColor_);
    if (IME* ime = TheIme())
        ime->SetEditRect(sx, cy, width, lineHeight_);
}

void InterTextInput::Draw() {
    const int sx = (frame_ ? frame_->x : 0) + x;
    const int sy = (frame_ ? frame_->y : 0) + y;
    CImeView* view = TheImeView();
    if (focused_) {
        // The caret is hidden while the IME has a composition under way.
        const bool caret = caretShown_ && view && view->composition[0] == '\0';
        DrawRows(ImeDisplayText(), sx, sy, caret ? view->caret : -1);
    } else {
        DrawRows(inText_, sx, sy, -1);
    }
}

intptr_t InterTextInput::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain && visible)
                Draw();
            break;
        case UiMessageKind::kPress:
            // Restarts the blink with the caret on, so that it shows right after a press.
            caretShown_ = 1;
            caretTick_ = platform::base::GetTickCount();
            if (notify_ && (!frame_ || frame_->visible))
                SendObjectMessage(notify_, kind, param, extra);
            break;
        case UiMessageKind::kEditKey:
            if (notify_)
                SendObjectMessage(notify_, kind, param, extra);
            break;
        case UiMessageKind::kUpdate:
            if (focused_) {
                if (!frame_ || frame_->visible) {
                    const uint32_t now = platform::base::GetTickCount();
                    // The unsigned difference stays right when the tick count wraps: 0x10 -
                    // 0xFFFFFFF0 is 32.
                    if (now - caretTick_ > kCaretBlinkMs) {
                        caretShown_ = !caretShown_;
                        caretTick_ = now;
                    }
                }
            } else if (IME* ime = TheIme()) {
                // Only the IME this input last held: a focused edit box keeps its caret.
                if (!ime->target || ime->target == this)
                    ime->ClearBlinkState();
            }
            break;
        default:
            break;
    }
    return 1;
}
