/*
 * Moves the text of an entry line between the box's own buffer and the one view that all boxes
 * share through the IME. SetFocus hands boxText over and empties it; KillFocus and the Enter
 * message copy the view's text back. An empty boxText in a focused box therefore means that the
 * text is in the view. Each draw first cuts the view to the length limit, then lets the active IME
 * paint or paints boxText itself. A click only notifies the owner, which has to call SetFocus if
 * the box is to take input.
 */
#include "ui/EditBox.h"

#include <cstring>

#include "app/ImeView.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "ui/BoundedCopy.h"
#include "ui/ControlPlacement.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {

using uitext::CopyBounded;

// The IME with its view, or null when either is missing.
IME* ImeWithView() {
    IME* ime = TheIme();
    return ime && TheImeView() ? ime : nullptr;
}

}  // namespace

EditBox::EditBox(int nx, int ny, int w, int h, OBJECT* newOwner, int32_t newMode) : mode(newMode) {
    PlaceControl(*this, ObjectClassId::kEditBox, 13, newOwner, nx, ny, w, h);
    visible = 1;
}

EditBox* EditBox::EditBoxWithId(int nx, int ny, int w, int h, OBJECT* o, int32_t m, int32_t i) {
    auto* box = new EditBox(nx, ny, w, h, o, m);
    box->id = i;
    return box;
}

EditBox::~EditBox() {
    // The IME would call its target on the very next key.
    if (IME* ime = TheIme())
        ime->ForgetTarget(this);
}

void EditBox::SetFocus() {
    ObjectClassIterator it;
    // The other boxes must give up the focus before the view is refilled, because KillFocus reads
    // their text out of that view. If this box already has the focus it is treated the same way:
    // its text comes back to boxText first and is handed over again below.
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kEditBox, it); o;
         o = FindNextObjectOfClass(it)) {
        auto* box = static_cast<EditBox*>(o);
        if (box->focused)
            box->KillFocus();
    }
    focused = true;
    visible = 1;
    IME* ime = TheIme();
    if (ime)
        ime->BeginInput(ScreenX(), ScreenY(), width, height, this, textColor, boxText, mode);
    CImeView* view = TheImeView();
    if (boxText[0] && ime && view) {
        CopyBounded(view->text, kImeTextSize, boxText);
        view->length = view->caret = static_cast<int32_t>(std::strlen(view->text));
        ime->SetText(nullptr);
        ime->UpdateView(true);
        // Emptying the buffer marks the text as held by the view; otherwise KillFocus would keep
        // this old copy and lose what was typed.
        boxText[0] = '\0';
    } else {
        // Also reached when the box has text but the IME or its view is missing; boxText then
        // keeps the text.
        ImeDisplayText()[0] = '\0';
    }
}

void EditBox::KillFocus() {
    if (focused && !boxText[0])
        if (CImeView* view = TheImeView())
            CopyBounded(boxText, sizeof boxText, view->text);
    focused = false;
    visible = 1;
}

// The returned pointer is the box's own buffer, whatever the size passed. Text being typed is not
// in it until KillFocus or Enter brings it back.
char* EditBox::GetText(char* buffer, int size) {
    if (buffer && size > 0)
        CopyBounded(buffer, static_cast<size_t>(size), boxText);
    return boxText;
}

void EditBox::SetText(const char* textIn) {
    if (textIn)
        CopyBounded(boxText, sizeof boxText, textIn);
}

// Writes the shared view without testing focused, so call it for the box that has the focus.
// Without an IME and view it does nothing, not even to boxText.
void EditBox::SetInputText(const char* textIn) {
    IME* ime = ImeWithView();
    if (!ime)
        return;
    CImeView& view = *TheImeView();
    CopyBounded(view.text, kImeTextSize, textIn);
    view.length = view.caret = static_cast<int32_t>(std::strlen(view.text));
    ime->SetText(nullptr);
    ime->UpdateView(true);
    CopyBounded(boxText, sizeof boxText, view.text);
}

void EditBox::SetRect(int nx, int ny, int w, int h) {
    SetControlArea(*this, nx, ny, w, h);
}

// The view knows nothing of the box's limit, so longer text is cut back afterwards, at each draw.
// A maxLength of 0 means no limit.
void EditBox::EnforceMaxLength() {
    IME* ime = ImeWithView();
    if (!ime || !focused || maxLength <= 0)
        return;
    CImeView& view = *TheImeView();
    if (static_cast<int>(strnlen(view.text, kImeTextSize)) > maxLength &&
        maxLength < kImeTextSize) {
        // The cut text goes through a separate buffer so that the reformatting does not read from
        // the string it is writing.
        char kept[kImeTextSize] = {};
        std::memcpy(kept, view.text, static_cast<size_t>(maxLength));
        view.ClearComposition();
        if (mode == EditMode::kAmount)
            ReformatThousandsInput(kept, view.text, kImeTextSize, view);
        else
            CopyBounded(view.text, kImeTextSize, kept);
        // Regrouping can change the length, so the caret takes the smaller value. With a limit of
        // 8, "1,234,567" is cut to "1,234,56"; regrouped as "123,456" it has 7 bytes, and the
        // caret goes to 7.
        const int shown = static_cast<int>(std::strlen(view.text));
        view.length = view.caret = maxLength < shown ? maxLength : shown;
        ime->SetText(nullptr);
        ime->UpdateView(true);
    }
    // If the displayed text is still too long, the unfinished composition is thrown away instead
    // of cutting view.text again.
    if (static_cast<int>(strnlen(ImeDisplayText(), kImeDisplaySize)) > maxLength) {
        std::memset(view.composition, 0, sizeof view.composition);
        view.CancelComposition();
        ime->UpdateView(true);
    }
}

void EditBox::Draw() {
    EnforceMaxLength();
    IME* ime = TheIme();
    if (focused && ime && ime->active) {
        ime->Draw();
        return;
    }
    if (!boxText[0])
        return;
    const int len = static_cast<int>(std::strlen(boxText));
    int h = 0;
    MeasureUiText(boxText, len, nullptr, &h);
    const int sx = ScreenX(), sy = ScreenY();
    // Centres the text and lifts it by one pixel: height 20 and text height 12 give 4 - 1 = 3.
    const int ty = sy + (height - h) / 2 - 1;
    if (mode == EditMode::kPassword) {
        char stars[kEditTextSize] = {};
        std::memset(stars, '*', static_cast<size_t>(len));
        DrawUiText(stars, len, sx, ty, sx + width, ty + height, UiTextFormat::kLeftTop,
                   textColor);
    } else {
        DrawUiText(boxText, len, sx, ty, sx + width, ty + height, UiTextFormat::kLeftTop,
                   textColor);
    }
}

intptr_t EditBox::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                Draw();
            break;
        case UiMessageKind::kPress:
            if (param == UiInputCode::kMouseLeft && visible &&
                CursorInRect(ScreenX(), ScreenY(), width, height) && owner)
                SendObjectMessage(owner, UiMessageKind::kEditClicked, id, 0);
            break;
        case kImeMsgSysKeyDown:  // 4: a character was typed
        case kImeMsgChanged:
            if (owner)
                SendObjectMessage(owner, kind, param, extra);
            break;
        case UiMessageKind::kUpdate:
            // Sent on each update so that the IME's text follows the box when its window moves.
            if (focused)
                if (IME* ime = TheIme())
                    ime->SetEditRect(ScreenX(), ScreenY(), width, height);
            break;
        case kImeMsgEnter:
            if (focused) {
                if (CImeView* view = TheImeView()) {
                    // The text is copied before the owner is told, so the owner can read it from
                    // the box while handling Enter. Clearing the view afterwards readies it for
                    // the next line.
                    CopyBounded(boxText, sizeof boxText, view->text);
                    if (clearOnEnter) {
                        view->length = 0;
                        view->ClearComposition();
                    }
                }
            }
            if (owner)
                SendObjectMessage(owner, kind, param, extra);
            break;
        default:
            break;
    }
    return 1;
}
