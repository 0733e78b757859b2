/*
 * Follows one composition at a time from the window's editing and text events, and queues its
 * start, composition and end messages in that order. A composition message carries flags and at
 * most one byte; the text stays in the context's strings, where a handler fetches it through
 * ImmGetCompositionStringA. A fixed handle stands for the context made last, and the free
 * functions that look it up answer false or an error code when there is none. The context
 * registers with the window on construction and unregisters on destruction, so the window must
 * outlive it.
 */
#include "platform/ime/Ime.h"

#include <algorithm>
#include <cstring>

#include "platform/window/GameText.h"

namespace platform::ime {

using window::WindowEvent;

namespace {
ImeContext* gCurrent = nullptr;
constexpr HIMC kContextHandle = 1;

// The code page 1258 length of the first n characters of a UTF-8 text.
int BytesBeforeCharacter(const std::string& utf8, int n) {
    // Continuation bytes (10xxxxxx) belong to the character before them. For C3 AA 61 and n = 1
    // the scan stops at i = 2, and just those two bytes are converted and measured. An n past the
    // end gives the length of the whole text.
    size_t i = 0;
    int seen = 0;
    while (i < utf8.size() && seen < n) {
        ++i;
        while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80)
            ++i;
        ++seen;
    }
    return static_cast<int>(window::Utf8ToGameText(utf8.substr(0, i)).size());
}

window::LPARAM Flags(uint32_t f) {
    return static_cast<window::LPARAM>(f);
}
}  // namespace

ImeContext::ImeContext(window::Window& window) : window_(window) {
    window_.SetTextInputHandler(this);
    window_.AddEventListener(this);
    gCurrent = this;
}

ImeContext::~ImeContext() {
    window_.RemoveEventListener(this);
    // A context made later may have taken over as handler, so the handler is removed only if it is
    // still this one. gCurrent is treated the same way and goes to null, not back to an earlier
    // context.
    if (window_.GetTextInputHandler() == this)
        window_.SetTextInputHandler(nullptr);
    if (gCurrent == this)
        gCurrent = nullptr;
}

void ImeContext::Post(uint32_t message, window::WPARAM wParam, window::LPARAM lParam) {
    window_.Queue().Post(window_.Handle(), message, wParam, lParam);
}

bool ImeContext::OnTextEditing(const WindowEvent& e) {
    if (!open_)
        return false;
    std::string bytes = window::Utf8ToGameText(e.text);
    if (!composing_) {
        if (bytes.empty())
            return true;  // the system's idle notices
        composing_ = true;
        Post(window::WM_IME_STARTCOMPOSITION, 0, 0);
    }
    composition_ = bytes;
    // editStart counts characters, while the cursor is kept in code page bytes. A negative start
    // counts as 0, and the result is held within the composition's length.
    cursor_ = std::min(BytesBeforeCharacter(e.text, std::max(0, e.editStart)),
                       static_cast<int>(composition_.size()));
    // The cast through uint8_t keeps high bytes positive: 0xEA stays 234 instead of being
    // sign-extended where char is signed.
    window::WPARAM last = composition_.empty() ? 0 : static_cast<uint8_t>(composition_.back());
    Post(window::WM_IME_COMPOSITION, last,
         Flags(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS | GCS_DELTASTART));
    // Empty text is first reported as a change, then closes the composition. The flag lets a
    // commit that follows at once reopen it in OnTextInput.
    if (composition_.empty()) {
        EndComposition();
        justCleared_ = true;
    }
    return true;
}

void ImeContext::OnWindowEvent(const WindowEvent& e) {
    // Other events end the chance to reopen. Since OnTextEditing sets the flag, an editing event
    // has to reach this listener before that handler, or it would wipe the flag it had just
    // caused.
    if (e.kind != WindowEvent::Kind::TextInput)
        justCleared_ = false;
}

bool ImeContext::OnTextInput(const WindowEvent& e) {
    if (!open_)
        return false;
    // Text right after a clearing is that composition's result, so a new start message is queued
    // to pair with the end message Commit will queue.
    if (!composing_ && justCleared_) {
        composing_ = true;
        Post(window::WM_IME_STARTCOMPOSITION, 0, 0);
    }
    justCleared_ = false;
    // Characters typed without a composition are plain characters (WM_CHAR).
    if (!composing_)
        return false;
    Commit(window::Utf8ToGameText(e.text));
    return true;
}

void ImeContext::Commit(const std::string& bytes) {
    // The copy has to come first: NotifyIME passes composition_ itself as bytes, and the clear
    // below would empty it.
    result_ = bytes;
    composition_.clear();
    cursor_ = 0;
    window::WPARAM first = result_.empty() ? 0 : static_cast<uint8_t>(result_.front());
    // The result is queued ahead of the end message, and result_ stays filled until the next
    // commit so that a handler can still read it.
    Post(window::WM_IME_COMPOSITION, first, Flags(GCS_RESULTSTR | GCS_RESULTCLAUSE));
    EndComposition();
}

void ImeContext::EndComposition() {
    composing_ = false;
    composition_.clear();
    cursor_ = 0;
    Post(window::WM_IME_ENDCOMPOSITION, 0, 0);
}

window::LRESULT ImeContext::DefaultImeProcessing(uint32_t message, window::WPARAM,
                                                 window::LPARAM lParam) {
    // Left to the default, a result becomes characters, as the system's IME_CHAR path does.
    if (message == window::WM_IME_COMPOSITION && (static_cast<uintptr_t>(lParam) & GCS_RESULTSTR)) {
        // One WM_CHAR per byte, with a repeat count of 1 in lParam.
        for (char c : result_)
            Post(window::WM_CHAR, static_cast<uint8_t>(c), 1);
    }
    return 0;
}

int ImeContext::GetCompositionString(uint32_t index, void* buffer, uint32_t length) const {
    std::string data;
    switch (index) {
        case GCS_COMPSTR:
        case GCS_COMPREADSTR:
            data = composition_;
            break;
        case GCS_RESULTSTR:
        case GCS_RESULTREADSTR:
            data = result_;
            break;
        case GCS_COMPATTR:
        case GCS_COMPREADATTR:
            // One attribute per byte, so the length equals that of the composition string.
            data.assign(composition_.size(), static_cast<char>(ATTR_INPUT));
            break;
        case GCS_COMPCLAUSE:
        case GCS_RESULTCLAUSE: {
            // One clause: offsets 0 and the length, as 32-bit little-endian numbers.
            auto n = static_cast<uint32_t>(index == GCS_COMPCLAUSE ? composition_.size()
                                                                   : result_.size());
            if (n == 0)
                break;
            // For a length of 300 (0x12C) the eight bytes are 00 00 00 00 2C 01 00 00. An empty
            // string has no clause and yields 0 bytes.
            data.assign(8, '\0');
            for (int i = 0; i < 4; ++i)
                data[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
            break;
        }
        case GCS_CURSORPOS:
            return cursor_;
        case GCS_DELTASTART:
            // Each editing event replaces the whole composition, so the change is reported as
            // starting at its first byte.
            return 0;
        default:
            return IMM_ERROR_GENERAL;
    }
    // The count includes no terminator, and the copy below writes none, so a caller that needs one
    // adds it.
    if (!buffer || length == 0)
        return static_cast<int>(data.size());
    size_t n = std::min<size_t>(length, data.size());
    std::memcpy(buffer, data.data(), n);
    return static_cast<int>(n);
}

bool ImeContext::NotifyIME(uint32_t action, uint32_t index, uint32_t) {
    if (action != NI_COMPOSITIONSTR)
        return false;
    switch (index) {
        case CPS_CANCEL:
            // The state is closed before the window is told, so an empty editing event arising
            // from that call would find no composition and be ignored.
            if (composing_)
                EndComposition();
            window_.ClearComposition();
            return true;
        case CPS_COMPLETE:
            if (composing_)
                Commit(composition_);
            window_.ClearComposition();
            return true;
        default:
            return false;
    }
}

bool ImeContext::SetOpenStatus(bool open) {
    if (open == open_)
        return true;
    // A composition in progress is dropped first, so its end message is queued ahead of the status
    // notice. Once closed, both text handlers decline their events.
    if (!open)
        NotifyIME(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    open_ = open;
    Post(window::WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    return true;
}

bool ImeContext::GetConversionStatus(uint32_t* conversion, uint32_t* sentence) const {
    if (conversion)
        *conversion = conversion_;
    if (sentence)
        *sentence = sentence_;
    return true;
}

bool ImeContext::SetConversionStatus(uint32_t conversion, uint32_t sentence) {
    // Each mode is announced only when it changes, so setting the current values again posts
    // nothing.
    if (conversion != conversion_) {
        conversion_ = conversion;
        Post(window::WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
    }
    if (sentence != sentence_) {
        sentence_ = sentence;
        Post(window::WM_IME_NOTIFY, IMN_SETSENTENCEMODE, 0);
    }
    return true;
}

bool ImeContext::SetCandidateWindow(const CANDIDATEFORM& form) {
    // IMM32 has four candidate windows, numbered 0 to 3.
    if (form.index >= 4)
        return false;
    // An exclusion area takes precedence over a point. A point becomes a 1 by 1 rectangle: (100,
    // 200) gives (100, 200, 101, 201). Other styles leave the rectangle as it was and still
    // succeed.
    if (form.style & CFS_EXCLUDE)
        window_.SetTextInputRect(form.area);
    else if (form.style & CFS_CANDIDATEPOS)
        window_.SetTextInputRect(
            window::RECT{form.pos.x, form.pos.y, form.pos.x + 1, form.pos.y + 1});
    return true;
}

bool ImeContext::SetCompositionWindow(const COMPOSITIONFORM& form) {
    // This sets the same window rectangle as SetCandidateWindow, so the later of the two calls
    // wins.
    if (form.style & CFS_RECT)
        window_.SetTextInputRect(form.area);
    else if (form.style & (CFS_POINT | CFS_FORCE_POSITION))
        window_.SetTextInputRect(
            window::RECT{form.pos.x, form.pos.y, form.pos.x + 1, form.pos.y + 1});
    return true;
}

ImeContext* CurrentIme() {
    return gCurrent;
}

namespace {
// The handle is a constant, not a pointer, so one kept past a context's destruction resolves to
// null or to a newer context.
ImeContext* Context(HIMC context) {
    return context == kContextHandle ? gCurrent : nullptr;
}
}  // namespace

HKL GetKeyboardLayout(uint32_t) {
    return kVietnameseLayout;
}
bool ImmIsIME(HKL layout) {
    return layout == kVietnameseLayout;
}

uint32_t ImmGetProperty(HKL layout, uint32_t index) {
    // The composition is drawn by the game at its caret; there is no system composition UI.
    if (layout != kVietnameseLayout || index != IGP_PROPERTY)
        return 0;
    return IME_PROP_AT_CARET;
}

HIMC ImmGetContext(window::HWND hwnd) {
    return gCurrent && hwnd == window::kMainWindowHandle ? kContextHandle : 0;
}
bool ImmReleaseContext(window::HWND, HIMC context) {
    // ImmGetContext acquires nothing, so there is nothing to release; the answer just tells
    // whether the handle is the known one.
    return context == kContextHandle;
}

int ImmGetCompositionStringA(HIMC context, uint32_t index, void* buffer, uint32_t length) {
    ImeContext* c = Context(context);
    return c ? c->GetCompositionString(index, buffer, length) : IMM_ERROR_GENERAL;
}
bool ImmNotifyIME(HIMC context, uint32_t action, uint32_t index, uint32_t value) {
    ImeContext* c = Context(context);
    return c && c->NotifyIME(action, index, value);
}
bool ImmGetOpenStatus(HIMC context) {
    ImeContext* c = Context(context);
    return c && c->GetOpenStatus();
}
bool ImmSetOpenStatus(HIMC context, bool open) {
    ImeContext* c = Context(context);
    return c && c->SetOpenStatus(open);
}
bool ImmGetConversionStatus(HIMC context, uint32_t* conversion, uint32_t* sentence) {
    ImeContext* c = Context(context);
    return c && c->GetConversionStatus(conversion, sentence);
}
bool ImmSetConversionStatus(HIMC context, uint32_t conversion, uint32_t sentence) {
    ImeContext* c = Context(context);
    return c && c->SetConversionStatus(conversion, sentence);
}
bool ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form) {
    ImeContext* c = Context(context);
    return c && form && c->SetCandidateWindow(*form);
}
bool ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
    ImeContext* c = Context(context);
    return c && form && c->SetCompositionWindow(*form);
}

}  // namespace platform::ime
