/*
 * Turns keyboard and input-method messages into edits of one text line and draws that line with
 * its caret. CImeView holds the text, the running composition and the caret counters; IME holds
 * the field's rectangle, scroll and target. OnWindowMessage edits the view and sends object
 * messages to the IME, which passes them to the target and the interface manager and rebuilds
 * g_display in UpdateView. Differences between the counters and their prev copies tell UpdateView
 * which way to scroll and tell the update message that a refresh is due. The view has to exist
 * before the IME, whose constructor links the two.
 */
#include "app/ImeView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/TRfont.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Types.h"
#include "platform/ime/Ime.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessages.h"
#include "framework/LinkTables.h"

namespace pw = platform::window;
namespace pi = platform::ime;

namespace {
ImeLinks g_links;
CImeView* g_view = nullptr;
IME* g_ime = nullptr;
char g_display[kImeDisplaySize] = {};
uint32_t g_blinkTime = 0;
uint8_t g_textInputActive = 0;

constexpr intptr_t kCtrlMCharParam = 0x320001;  // WM_CHAR 13 from Ctrl+M
constexpr intptr_t kIgnoredCharParam = static_cast<intptr_t>(0xC0380001u);
constexpr intptr_t kCompositionAttributes = 0x10;
constexpr uint32_t kSetContextMask = 0x7FFFFFF0;
constexpr int kCandidatePosX = 1024, kCandidatePosY = 800;

// A link that was never set counts as false.
bool Ask(const std::function<bool()>& f) {
    return f && f();
}

OBJECT* InterfaceManager() {
    return g_links.interfaceManager ? g_links.interfaceManager() : nullptr;
}

// Copies at most size - 1 bytes and always terminates; a null source gives an empty string. Bytes
// behind the terminator keep their old content.
void CopyBounded(char* dst, const char* src, int size) {
    const size_t n = src ? strnlen(src, size_t(size - 1)) : 0;
    if (n)
        std::memmove(dst, src, n);
    dst[n] = 0;
}

// Reads a number written with thousands separators: "1,234" gives 1234, and an empty text gives 0.
int NumberValue(const char* text) {
    char digits[kImeTextSize] = {};
    int n = 0;
    for (const char* p = text; *p && n < kImeTextSize - 1; ++p)
        if (*p != ',')
            digits[n++] = *p;
    return std::atoi(digits);
}
}  // namespace

// Replaces the whole table, so links left empty here are lost, unlike in AddImeLinks.
void SetImeLinks(ImeLinks links) {
    g_links = std::move(links);
}
// Merges a partial table, so several callers can each supply their own links; an empty entry
// leaves the current one in place. A new link needs its own line here, or it would be dropped.
void AddImeLinks(ImeLinks part) {
    auto take = [](auto& to, auto& from) {
        if (from)
            to = std::move(from);
    };
    take(g_links.multiLineInputFocused, part.multiLineInputFocused);
    take(g_links.mailWriting, part.mailWriting);
    take(g_links.invitationWriting, part.invitationWriting);
    take(g_links.parcelWindowExists, part.parcelWindowExists);
    take(g_links.parcelWindowShown, part.parcelWindowShown);
    take(g_links.premiumCharmInputOpen, part.premiumCharmInputOpen);
    take(g_links.autosellPopupShown, part.autosellPopupShown);
    take(g_links.flashMallTakes, part.flashMallTakes);
    take(g_links.interfaceManager, part.interfaceManager);
}
const ImeLinks& GetImeLinks() {
    return g_links;
}
CImeView* TheImeView() {
    return g_view;
}
IME* TheIme() {
    return g_ime;
}
char* ImeDisplayText() {
    return g_display;
}
// Handed out by reference, so a caller can move the start of the caret's blink period.
uint32_t& ImeCaretBlinkTime() {
    return g_blinkTime;
}
uint8_t& TextInputActiveMark() {
    return g_textInputActive;
}

int CountCp1258Chars(const char* text, int bytes) {
    (void)text;
    return std::max(bytes, 0);  // code page 1258 is one byte per character
}

// An empty text passes as well.
bool IsAllDigits(const char* text) {
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Drops the old commas, then puts one wherever the digits still to come are a multiple of three.
// "1234" with the caret at 4 becomes "1,234" with the caret at 5; "1,2345" becomes "12,345", one
// comma removed and one added, so the caret stays.
void ReformatThousandsInput(const char* source, char* out, int size, CImeView& view) {
    char digits[kImeTextSize * 2] = {};
    int n = 0, removed = 0;
    for (const char* p = source; *p && n < int(sizeof digits) - 1; ++p) {
        if (*p == ',')
            ++removed;
        else
            digits[n++] = *p;
    }
    int w = 0, added = 0;
    for (int i = 0; i < n && w < size - 1; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            // A comma is written only if a digit still fits behind it, so a cut result never ends
            // in a comma.
            if (w >= size - 2)
                break;
            out[w++] = ',';
            ++added;
        }
        out[w++] = digits[i];
    }
    out[w] = 0;
    // The character counters are shifted, not recomputed, because InsertText adds the typed
    // characters to them only after this call.
    const int delta = added - removed;
    view.caret = std::clamp(view.caret + delta, 0, w);
    view.length = w;
    view.caretChars = std::max(0, view.caretChars + delta);
    view.lengthChars = std::max(0, view.lengthChars + delta);
}

// g_view and g_ime are left alone; the objects' constructors and destructors keep them.
void ResetImeForTests() {
    g_links = {};
    std::memset(g_display, 0, sizeof g_display);
    g_blinkTime = 0;
    g_textInputActive = 0;
}

// ---- CImeView ----

CImeView::CImeView() : OBJECT(ObjectClassId::kImeView, false) {
    // The first view made becomes the global one; later ones do not replace it.
    if (!g_view)
        g_view = this;
}

CImeView::~CImeView() {
    if (g_view == this)
        g_view = nullptr;
}

intptr_t CImeView::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

// A null window keeps the present one, which OnInputLangChange uses to reread only the layout and
// its properties.
void CImeView::Init(pw::Window* w) {
    if (w)
        window = w;
    layout = pi::GetKeyboardLayout(0);
    property = pi::ImmGetProperty(layout, pi::IGP_PROPERTY);
    std::memset(candidateWindows, 0, sizeof candidateWindows);
}

bool CImeView::IsAtCaretIme() const {
    return (property & pi::IME_PROP_AT_CARET) != 0;
}

// True when the client shows the composition inside its own text line. The composition messages
// act only in this case.
bool CImeView::ComposeAtCaret() const {
    return IsAtCaretIme() && !(property & pi::IME_PROP_SPECIAL_UI);
}

// The limit counts the terminator: InsertText keeps the length at or below the limit minus one.
// Mail writing is asked before the invitation and the parcel window, so it wins when several are
// true. The text buffer has to be at least as large as each limit returned here.
int CImeView::TextLimit() const {
    if (g_textInputActive || Ask(g_links.multiLineInputFocused)) {
        if (Ask(g_links.mailWriting))
            return kImeLimitLong;
        if (Ask(g_links.invitationWriting))
            return kImeLimitInvitation;
        if (Ask(g_links.parcelWindowShown))
            return kImeLimitLong;
    }
    return kImeLimitPlain;
}

// Clears the entered text too, not just the composition, and scrolls the field back to its start.
void CImeView::ClearComposition() {
    caret = length = 0;
    caretChars = lengthChars = prevCaretChars = prevLengthChars = 0;
    std::memset(text, 0, sizeof text);
    std::memset(composition, 0, sizeof composition);
    if (ime) {
        ime->scroll = 0;
        ime->rightEdge = ime->width;
    }
}

// Works on the stored context, so AcquireContext or its equivalent has to come first; without a
// context nothing happens.
void CImeView::CancelComposition() {
    if (context)
        pi::ImmNotifyIME(context, pi::NI_COMPOSITIONSTR, pi::CPS_CANCEL, 0);
}

void CImeView::ReleaseContext() {
    if (context && window)
        pi::ImmReleaseContext(window->Handle(), context);
    context = 0;
}

void CImeView::SetNativeConversionMode() {
    // Bit 1 is set while a composition runs at the caret; the mode is not switched in the middle
    // of one.
    if (!window || (compositionState & 1) != 0)
        return;
    if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
        pi::ImmSetConversionStatus(c, pi::IME_CMODE_NATIVE, pi::IME_SMODE_CONVERSATION);
        pi::ImmReleaseContext(window->Handle(), c);
    }
}

void CImeView::SetOpenStatus(bool open) {
    if (window) {
        if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
            pi::ImmSetOpenStatus(c, open);
            pi::ImmReleaseContext(window->Handle(), c);
        }
    }
}

void CImeView::AcquireContext() {
    if (window)
        context = pi::ImmGetContext(window->Handle());
}

// Gives -1 without a window or a context, so callers test for a value of at least 0.
int CImeView::GetCompositionCursorPos() const {
    if (!window)
        return -1;
    pi::HIMC c = pi::ImmGetContext(window->Handle());
    if (!c)
        return -1;
    const int pos = pi::ImmGetCompositionStringA(c, pi::GCS_CURSORPOS, nullptr, 0);
    pi::ImmReleaseContext(window->Handle(), c);
    return pos;
}

// Bit 2 stands for open candidate windows and is cleared by CloseCandidateWindows. Composition
// text counts as busy only while the context also reports a cursor position.
bool CImeView::IsCompositionIdle() const {
    if (compositionState & 2)
        return false;
    return !(composition[0] && GetCompositionCursorPos() >= 0);
}

void CImeView::SetCompositionWindowPos(int px, int py) {
    // The position is remembered even when the input method is not told about it.
    compositionWindowPos_ = {px, py};
    if (!window || IsAtCaretIme() || (property & pi::IME_PROP_SPECIAL_UI))
        return;
    if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
        pi::COMPOSITIONFORM form;
        form.style = pi::CFS_POINT;
        form.pos = {px, py};
        pi::ImmSetCompositionWindow(c, &form);
        pi::ImmReleaseContext(window->Handle(), c);
    }
}

// Each dropped byte takes one off the caret and the length: "1,234" with both at 5 becomes "1234"
// with both at 4. g_display is renewed here directly, without waiting for UpdateView.
void CImeView::StripNonDigits() {
    char out[kImeTextSize] = {};
    int w = 0;
    for (int i = 0; text[i] && i < kImeTextSize - 1; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            out[w++] = text[i];
        } else {
            --caret;
            --length;
            caretChars = caret;
            lengthChars = length;
        }
    }
    caret = std::max(caret, 0);
    length = std::max(length, 0);
    caretChars = std::max(caretChars, 0);
    lengthChars = std::max(lengthChars, 0);
    std::memcpy(text, out, sizeof text);
    CopyBounded(g_display, text, kImeDisplaySize);
}

void CImeView::Reformat() {
    // A separate buffer is needed because the source is still being read while the result is
    // written.
    char out[kImeTextSize] = {};
    ReformatThousandsInput(text, out, kImeTextSize, *this);
    CopyBounded(text, out, kImeTextSize);
}

// One byte is one character in code page 1258: the caret keys move and delete one byte, and
// the byte caret and the character caret stay equal.
void CImeView::MoveLeft() {
    // Keeping the old position lets the next update message see the move and scroll to the left if
    // needed.
    prevCaretChars = caretChars;
    --caret;
    --caretChars;
    if (caret < 0)
        caret = caretChars = 0;
    caretChars = std::max(caretChars, 0);
}

void CImeView::MoveRight() {
    prevCaretChars = caretChars;
    // The end of the text is the last position; at the end the caret stays where it is.
    caret = std::min(caret + 1, length);
    caretChars = std::min(caretChars + 1, lengthChars);
}

void CImeView::DeleteAtCaret() {
    // With the caret at the end there is nothing behind it to delete.
    if (caret < 0 || caret >= length || length > kImeTextSize - 1)
        return;
    prevLengthChars = lengthChars;
    // The count takes the terminator along: in "abcd" with the caret at 1, three bytes move and
    // leave "acd". The caret does not move, so only the length counter signals the change.
    std::memmove(text + caret, text + caret + 1, size_t(length - caret));
    text[--length] = 0;
    lengthChars = std::max(lengthChars - 1, 0);
    if (ime && ime->mode == kImeModeNumber && caret > 3)
        Reformat();
}

// Bit i of the mask closes window i; the mark in compositionState goes only when the last handle
// is zero.
void CImeView::CloseCandidateWindows(uint32_t mask) {
    for (int i = 0; i < kImeCandidateCount; ++i)
        if (mask & (1u << i))
            candidateWindows[i] = 0;
    if (std::all_of(std::begin(candidateWindows), std::end(candidateWindows),
                    [](uintptr_t h) { return h == 0; }))
        compositionState &= ~2;
}

// Key and character messages return 0 even when they were acted on. Input-method and language
// messages return 1, as does a message the Flash mall took.
int CImeView::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, int injected) {
    if (!window)
        return 0;
    // The Flash mall takes its messages only while the interface manager is there.
    if (g_links.flashMallTakes && InterfaceManager() &&
        g_links.flashMallTakes(message, wParam, lParam))
        return 1;
    auto toIme = [this](int kind, intptr_t p, intptr_t e) {
        if (ime)
            SendObjectMessage(ime, kind, p, e);
    };
    auto defaultIme = [this](uint32_t m, uintptr_t w, intptr_t l) {
        if (pw::TextInputHandler* h = window->GetTextInputHandler())
            h->DefaultImeProcessing(m, w, l);
    };
    switch (message) {
        case pw::WM_KEYDOWN:
            // Sent before the key is handled, so the caret shows at once and its blink period
            // starts again.
            toIme(kImeMsgKey, 0, 0);
            // Ctrl with a digit key is reported as a code above the characters: key 0x31 is 49 and
            // gives 304, beyond the range 32 to 255 that OnChar inserts.
            if (ctrlHeld && wParam >= 0x31 && wParam <= 0x3A)
                toIme(kImeMsgChanged, intptr_t(wParam) + 255, lParam);
            if (wParam == pw::VK_CONTROL)
                ctrlHeld = 1;
            else if (wParam == pw::VK_ESCAPE)
                toIme(kImeMsgKey, 1, 0);
            else if (wParam == pw::VK_LEFT)
                MoveLeft();
            else if (wParam == pw::VK_RIGHT)
                MoveRight();
            else if (wParam == pw::VK_DELETE)
                DeleteAtCaret();
            return 0;
        case pw::WM_KEYUP:
            if (wParam == pw::VK_CONTROL)
                ctrlHeld = 0;
            return 0;
        case pw::WM_CHAR:
            // Injected characters pass even while typing is not allowed; the ignored parameter
            // stops both kinds.
            if (lParam == kIgnoredCharParam || (!injected && !typingAllowed))
                return 0;
            toIme(kImeMsgKey, 0, 0);
            OnChar(static_cast<int>(wParam), lParam);
            return 0;
        case pw::WM_SYSKEYDOWN:
            toIme(kImeMsgSysKeyDown, intptr_t(wParam), lParam);
            return 0;
        case pw::WM_SYSKEYUP:
            toIme(kImeMsgSysKeyUp, intptr_t(wParam), lParam);
            return 0;
        case pw::WM_IME_STARTCOMPOSITION:
            if (ComposeAtCaret())
                compositionState |= 1;
            return 1;
        case pw::WM_IME_ENDCOMPOSITION:
            if (ComposeAtCaret()) {
                compositionState &= ~1;
                std::memset(composition, 0, sizeof composition);
            }
            return 1;
        case pw::WM_IME_COMPOSITION:
            OnImeComposition(lParam);
            return 1;
        case pw::WM_IME_SETCONTEXT:
            // For an at-caret input method the mask clears bits 0 to 3 and bit 31, with which
            // Windows asks for the candidate and composition windows to be shown.
            defaultIme(message, wParam,
                       IsAtCaretIme() ? intptr_t(uint32_t(lParam) & kSetContextMask) : lParam);
            return 1;
        case pw::WM_IME_NOTIFY:
            // Toggled before the branches below, so the last one sees the new state and clears up
            // only when the input method has just been closed.
            if (wParam == pi::IMN_SETOPENSTATUS)
                imeOpen = !imeOpen;
            if (wParam == pi::IMN_CLOSECANDIDATE) {
                CloseCandidateWindows(static_cast<uint32_t>(lParam));
            } else if (wParam == pi::IMN_OPENCANDIDATE || wParam == pi::IMN_SETCONVERSIONMODE) {
                defaultIme(message, wParam, lParam);
            } else if (wParam == pi::IMN_SETOPENSTATUS && !imeOpen) {
                CloseCandidateWindows(0xFFFFFFFFu);
                compositionState = 0;
            }
            return 1;
        case pw::WM_IME_CONTROL:
        case pw::WM_IME_COMPOSITIONFULL:
            return 1;
        case pw::WM_INPUTLANGCHANGE:
            OnInputLangChange();
            return 1;
        default:
            return 0;
    }
}

// Without an IME that passes its Check the character is dropped. Characters that reach the end of
// the method are reported as kImeMsgChanged, including those that inserted nothing.
void CImeView::OnChar(int ch, intptr_t lParam) {
    if (!ime || !ime->Check())
        return;
    // Escape empties the line only when no composition is running. With the caret at 0 neither key
    // does anything and no change is reported.
    if (ch == 8 || (ch == 27 && composition[0] == 0)) {
        if (caret <= 0)
            return;
        if (ch == 27) {
            std::memset(text, 0, sizeof text);
            caret = length = caretChars = lengthChars = prevCaretChars = prevLengthChars = 0;
        } else if (caret <= length && length < kImeTextSize) {
            // Two bytes only where the font's layout marks the character double-byte, which it
            // never does for code page 1258: one byte is one letter.
            const TRfont* font = MainTextFont();
            const int bytes =
                caret >= 2 && font && font->IsCharDoubleByte(caretChars - 1) ? 2 : 1;
            // The count includes the terminator: backspace in "abc" with the caret at 2 moves "c"
            // and the zero, leaving "ac".
            std::memmove(text + caret - bytes, text + caret, size_t(length - caret + 1));
            prevCaretChars = caretChars;
            prevLengthChars = lengthChars;
            caret -= bytes;
            length -= bytes;
            caretChars = std::max(caretChars - 1, 0);
            lengthChars = std::max(lengthChars - 1, 0);
        }
    } else if (ch == 9 || ch == 13) {
        // The Enter message goes out before a pending composition is inserted, so its receivers
        // see the text without it. Ctrl+M arrives as 13 too but is not reported as Enter.
        if (lParam != kCtrlMCharParam)
            SendObjectMessage(ime, kImeMsgEnter, ch, ch);
        if (composition[0]) {
            char pending[kImeCompositionSize];
            CopyBounded(pending, composition, sizeof pending);
            InsertText(pending);
        }
    } else if (ch >= 32 && ch < 256) {
        const char one[2] = {static_cast<char>(ch), 0};
        InsertText(one);
    }
    // Deleting can leave a comma in the wrong place: backspace in "1,234" gives "1,23" with the
    // caret at 4, and this makes it "123" with the caret at 3. After an insertion it changes
    // nothing, since InsertText has already formatted the text.
    if (ime->mode == kImeModeNumber && caret > 3)
        Reformat();
    SendObjectMessage(ime, kImeMsgChanged, ch, lParam);
}

// Inserts at the caret and updates the byte and character counters. A text that does not fit is
// refused as a whole, except that three bytes may be cut to two. It sends no change message; that
// is left to the callers.
void CImeView::InsertText(const char* str) {
    if (!str)
        return;
    int n = static_cast<int>(std::strlen(str));
    if (n == 0)
        return;
    // The counters belong to the callers; keep them inside the buffer whatever they set.
    length = std::clamp(length, 0, kImeTextSize - 1);
    caret = std::clamp(caret, 0, length);
    const int limit = TextLimit();
    // With a limit of 10 and 7 bytes held, three bytes do not fit but two do, so n becomes 2; with
    // 8 held nothing is inserted.
    if (length + n > limit - 1) {
        if (n == 3 && length + 2 < limit)
            n = 2;
        else
            return;
    }
    if (ime && ime->mode == kImeModeNumber) {
        char part[4] = {};
        // The part holds only the bytes that will be used, so a third byte cut off above is not
        // tested.
        std::memcpy(part, str, size_t(std::min(n, 3)));
        if (!IsAllDigits(n <= 3 ? part : str)) {
            // A null text keeps the digits already entered; it drops the composition and puts the
            // caret at the end.
            ime->SetText(nullptr);
            ime->UpdateView(true);
            return;
        }
        // A leading zero is overwritten, not extended: "0" followed by 5 gives "5", and another 0
        // changes nothing. The length stays the same, so the counters need no change.
        if ((caret == 1 || caret == 2) && NumberValue(text) == 0) {
            if (std::atoi(n <= 3 ? part : str) != 0)
                text[caret - 1] = str[0];
            return;
        }
    }
    // The tail has to move before the new bytes are written over its place. Inserting "bc" in "ad"
    // at 1 moves "d" to index 3 and gives "abcd". The terminator is not moved, so it is set again
    // below.
    std::memmove(text + caret + n, text + caret, size_t(length - caret));
    std::memcpy(text + caret, str, size_t(n));
    caret += n;
    length += n;
    text[length] = 0;
    prevCaretChars = caretChars;
    prevLengthChars = lengthChars;
    // Formatting comes before the character counters grow. Typing 4 behind "123" makes "1,234":
    // the comma raises caretChars from 3 to 4, and the typed digit below raises it to 5, equal to
    // the byte caret.
    if (ime && ime->mode == kImeModeNumber && caret > 3)
        Reformat();
    const int chars = CountCp1258Chars(str, n);
    caretChars += chars;
    lengthChars += chars;
}

// Replaces the composition; a null or empty text just clears it. The attributes are not used.
void CImeView::SetCompositionText(const char* str, const uint8_t*) {
    std::memset(composition, 0, sizeof composition);
    if (!str || !*str)
        return;
    int n = 0;
    while (str[n] && n < kImeCompositionSize - 1)
        ++n;
    // A lead byte is never kept without the byte that follows it.
    if (n == kImeCompositionSize - 1 && (static_cast<uint8_t>(str[n - 1]) & 0x80) && str[n])
        --n;
    std::memcpy(composition, str, size_t(n));
}

// Moves the finished text of the input method into the line. While typing is not allowed the text
// is dropped, but the composition is still cleared.
void CImeView::OnResultString() {
    char result[kImeCompositionSize] = {};
    if (window) {
        if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
            context = c;
            const int got =
                pi::ImmGetCompositionStringA(c, pi::GCS_RESULTSTR, result, sizeof result - 1);
            // The call can return a negative error code; the clamp turns that into an empty
            // string, which InsertText ignores.
            result[std::clamp(got, 0, int(sizeof result) - 1)] = 0;
            pi::ImmReleaseContext(window->Handle(), c);
        }
    }
    if (typingAllowed)
        InsertText(result);
    std::memset(composition, 0, sizeof composition);
}

// Returns true when the composition has become empty, which the caller passes on so that the line
// is redrawn without it.
bool CImeView::OnCompositionString(intptr_t flags) {
    char comp[kImeCompositionSize] = {};
    uint8_t attrs[kImeCompositionSize] = {};
    if (window) {
        if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
            context = c;
            const int got = pi::ImmGetCompositionStringA(c, pi::GCS_COMPSTR, comp, sizeof comp - 1);
            comp[std::clamp(got, 0, int(sizeof comp) - 1)] = 0;
            if (flags & kCompositionAttributes)
                pi::ImmGetCompositionStringA(c, pi::GCS_COMPATTR, attrs, sizeof attrs);
            pi::ImmReleaseContext(window->Handle(), c);
        }
    }
    SetCompositionText(comp, attrs);
    return composition[0] == 0;
}

void CImeView::OnImeComposition(intptr_t lParam) {
    if (!ComposeAtCaret())
        return;
    // A finished result is handled first and alone, even if the message also carries composition
    // text. The change message asks for no redraw here; the changed counters bring it with the
    // next update.
    if (lParam & pi::GCS_RESULTSTR) {
        OnResultString();
        if (ime)
            SendObjectMessage(ime, kImeMsgChanged, 0, 0);
        return;
    }
    if (lParam & pi::GCS_COMPSTR) {
        // A composition is taken only while two more bytes fit; otherwise it is cancelled at the
        // input method.
        if (length + 2 < TextLimit()) {
            const bool empty = OnCompositionString(lParam);
            if (ime)
                SendObjectMessage(ime, kImeMsgChanged, 0, empty ? 1 : 0);
        } else if (window) {
            // CancelComposition needs the stored context, so it is fetched first and released
            // afterwards.
            context = pi::ImmGetContext(window->Handle());
            CancelComposition();
            ReleaseContext();
        }
    }
}

void CImeView::OnInputLangChange() {
    // This test must come before Init, as it concerns the old layout; the one after Init reads the
    // properties of the new layout.
    if (pi::ImmIsIME(layout) && IsAtCaretIme())
        CloseCandidateWindows(0xFFFFFFFFu);
    Init(nullptr);
    if (window && IsAtCaretIme()) {
        if (pi::HIMC c = pi::ImmGetContext(window->Handle())) {
            for (int i = 0; i < kImeCandidateCount; ++i) {
                pi::CANDIDATEFORM form;
                form.index = static_cast<uint32_t>(i);
                form.style = pi::CFS_CANDIDATEPOS;
                form.pos = {kCandidatePosX, kCandidatePosY};
                pi::ImmSetCandidateWindow(c, &form);
            }
            pi::ImmReleaseContext(window->Handle(), c);
        }
    }
    if (window)
        if (pw::TextInputHandler* h = window->GetTextInputHandler())
            h->DefaultImeProcessing(pw::WM_INPUTLANGCHANGE, 0, 0);
}

// ---- IME ----

IME::IME(CImeView* view, pw::Window* window)
    : OBJECT(ObjectClassId::kIme, false), view_(view ? view : g_view) {
    layer = kImeLayer;
    std::memset(g_display, 0, sizeof g_display);
    // As with the view, the first object becomes the global one.
    if (!g_ime)
        g_ime = this;
    if (view_) {
        view_->Init(window);
        view_->ime = this;
    }
}

IME::~IME() {
    // Unhooked only if the view still points here; a later IME may have taken the place.
    if (view_ && view_->ime == this)
        view_->ime = nullptr;
    if (g_ime == this)
        g_ime = nullptr;
}

// Starts input with a text of its own. The width has to be set before ClearComposition, which
// takes the field's right edge from it.
void IME::BeginInput(int ex, int ey, int w, int h, OBJECT* t, uint32_t c, const char* initial,
                     int m) {
    active = 1;
    x = ex, y = ey, width = w, height = h;
    target = t;
    colour = c;
    mode = m;
    CImeView& v = *view_;
    v.ClearComposition();
    CopyBounded(v.text, initial, kImeTextSize);
    v.caret = static_cast<int32_t>(std::strlen(v.text));
    v.caretChars = v.lengthChars = CountCp1258Chars(v.text, v.caret);
    v.prevCaretChars = v.caretChars;
    v.prevLengthChars = v.lengthChars;
    if (v.text[0])
        UpdateView(true);
    // UpdateView may have scrolled a text wider than the field to its end; the field opens showing
    // its start.
    scroll = 0;
    rightEdge = width;
}

// Takes over the field without touching the text or the counters. The parent's coordinates are
// kept as pointers and read at each use, so the field follows its parent; they have to stay valid
// as long as the field is drawn.
void IME::BeginInputNoText(int ex, int ey, int w, int h, const int32_t* px, const int32_t* py,
                           OBJECT* t, uint32_t c) {
    active = 1;
    x = ex, y = ey, width = w, height = h;
    parentX = px;
    parentY = py;
    target = t;
    colour = c;
    blinkOn = 1;
}

// With no target, messages reach only the interface manager. The text remains in the view.
void IME::EndInput() {
    active = 0;
    target = nullptr;
}

void IME::SetEditRect(int ex, int ey, int w, int h) {
    x = ex, y = ey, width = w, height = h;
}

// Adds the parent's present position, if there is one; either output may be null.
void IME::GetEditOrigin(int* ox, int* oy) const {
    if (ox)
        *ox = x + (parentX ? *parentX : 0);
    if (oy)
        *oy = y + (parentY ? *parentY : 0);
}

void IME::ClearText() {
    view_->ClearComposition();
}

// A null text keeps the present one, but the composition is dropped and the caret goes to the end
// in both cases.
void IME::SetText(const char* t) {
    CImeView& v = *view_;
    if (t) {
        v.ClearComposition();
        CopyBounded(v.text, t, kImeTextSize);
    }
    std::memset(v.composition, 0, sizeof v.composition);
    v.caret = static_cast<int32_t>(std::strlen(v.text));
    v.caretChars = v.lengthChars = CountCp1258Chars(v.text, v.caret);
    v.prevCaretChars = v.caretChars;
    v.prevLengthChars = v.lengthChars;
    if (v.text[0])
        UpdateView(true);
}

// Rebuilds the displayed line and keeps the caret inside the field. scroll is the pixel offset of
// the left edge within the line, rightEdge that of the right edge.
void IME::UpdateView(bool measure) {
    CImeView& v = *view_;
    const bool composing = v.composition[0] != 0;
    const int caret = std::clamp(v.caret, 0, int(std::strlen(v.text)));
    if (mode == kImeModePassword) {
        // The stars follow the character count of the entered text; a running composition is not
        // shown.
        const int n = std::clamp(v.lengthChars, 0, kImeDisplaySize - 1);
        std::memset(g_display, '*', size_t(n));
        g_display[n] = 0;
    } else {
        // The composition appears at the caret: "ac" with the caret at 1 and composition "b" shows
        // "abc", while the text itself is unchanged.
        std::string shown(v.text, size_t(caret));
        shown += v.composition;
        shown += v.text + caret;
        CopyBounded(g_display, shown.c_str(), kImeDisplaySize);
    }
    TRfont* font = MainTextFont();
    // The new line is measured first, so that the positions read below belong to it.
    if (measure && font)
        font->MeasureLayout(g_display, int(std::strlen(g_display)));

    // The sign of d gives the direction of the move. The prev counters are then brought level, or
    // the update message would ask for a refresh again and again.
    const int d = v.caretChars - v.prevCaretChars;
    const bool lengthChanged = v.lengthChars != v.prevLengthChars;
    v.prevCaretChars = v.caretChars;
    v.prevLengthChars = v.lengthChars;
    if (!font)
        return;
    // The character left of the caret, or the first one of the composition while there is one.
    int k = v.caretChars - 1 + (composing ? 1 : 0);
    if (v.caretChars == 0) {
        rightEdge = width;
        scroll = 0;
    } else if (d > 0 || composing) {
        // The line moves only when that character ends beyond the right edge. With width 100 and
        // an end at 120, rightEdge becomes 120 and scroll 21.
        const int end = font->GetCharX(k) + font->GetCharWidth(k);
        if (end > rightEdge) {
            rightEdge = end;
            scroll = rightEdge - width + 1;
        }
    } else if (d < 0 && font->GetCharX(k) < scroll) {
        // After a deletion the view goes three characters further back, so that some text stays
        // visible before the caret: k of 10 becomes 7, and never less than 0.
        if (lengthChanged)
            k -= 3;
        k = std::max(k, 0);
        scroll = font->GetCharX(k);
        rightEdge = scroll + width;
    }
    const int total = font->GetLayoutWidth();
    // With the caret at the end of a line that is too wide, the end is aligned with the right
    // edge, overriding the scroll chosen above: a total of 130 in a width of 100 gives 30.
    if (total > width && v.caret >= v.length) {
        rightEdge = total;
        scroll = std::max(total - width, 0);
    }
}

// A character that starts left of the scroll offset is left out entirely: with characters 10 wide
// and a scroll of 21, those at 0, 10 and 20 are skipped and the result is 3.
int IME::VisibleStart() const {
    // Characters before the scroll offset are skipped, never past the caret; one byte each.
    const TRfont* font = MainTextFont();
    if (!font)
        return 0;
    const int shown = static_cast<int>(std::strlen(g_display));
    int skipped = 0;
    while (skipped < font->GetLayoutCount() && skipped < shown && skipped < view_->caretChars &&
           font->GetCharX(skipped) < scroll)
        ++skipped;
    return skipped;
}

void IME::Draw() {
    TRfont* font = MainTextFont();
    if (!font)
        return;
    const int ox = parentX ? *parentX : 0, oy = parentY ? *parentY : 0;
    platform::gfx::RECT r{x + ox, y + oy, x + ox + width, y + oy + height};
    const int start = VisibleStart();
    const int n = static_cast<int>(std::strlen(g_display)) - start;
    if (n > 0)
        font->DrawText(g_display + start, n, &r, 0, colour);
    if (caretVisible && view_->composition[0] == 0) {
        // The caret's place is the sum of the widths from the first drawn character to the caret,
        // so it matches the text drawn above. No caret is drawn during a composition.
        int cx = r.left;
        for (int i = start; i < view_->caretChars; ++i)
            cx += font->GetCharWidth(i);
        platform::gfx::RECT c{cx - 3, r.top, cx + 3, r.bottom};
        font->DrawText("|", 1, &c, 0, colour);
    }
}

// The target hears the message before the interface manager; either may be absent.
void IME::Notify(int kind, intptr_t param, intptr_t extra, bool alsoInterface) {
    if (target)
        SendObjectMessage(target, kind, param, extra);
    if (alsoInterface)
        if (OBJECT* manager = InterfaceManager())
            SendObjectMessage(manager, kind, param, extra);
}

intptr_t IME::OnMessage(int kind, intptr_t param, intptr_t extra) {
    CImeView& v = *view_;
    const uint32_t now = platform::base::GetTickCount();
    switch (kind) {
        case ObjectMessageKind::kUpdate: {
            // The distance is taken in both directions, because g_blinkTime can be set from
            // outside and may be later than now; a plain unsigned subtraction would then give a
            // huge value.
            const uint32_t diff = now > g_blinkTime ? now - g_blinkTime : g_blinkTime - now;
            if (blinkOn && diff > kImeBlinkMs) {
                caretVisible = !caretVisible;
                g_blinkTime = now;
            }
            // Catches the changes that asked for no refresh themselves, such as the arrow keys,
            // Delete and inserted results.
            if (v.caretChars != v.prevCaretChars || v.lengthChars != v.prevLengthChars)
                UpdateView(true);
            break;
        }
        case kImeMsgKey:
            // Restarting the period keeps the caret visible while keys are being pressed. Only the
            // target is told, not the interface manager.
            g_blinkTime = now;
            caretVisible = 1;
            Notify(kImeMsgKey, param, extra, false);
            break;
        case kImeMsgSysKeyDown:
            Notify(kind, param, extra, true);
            break;
        case kImeMsgChanged:
            // The receivers are told first, so a text they change in response is the one laid out
            // below. Plain typing has neither a composition nor, as a rule, needs one here: its
            // changed counters are seen at the next update.
            Notify(kind, param, extra, true);
            if (v.composition[0] || extra)
                UpdateView(true);
            break;
        case kImeMsgEnter:
            if (active) {
                // While this input is open, Enter is swallowed: nobody is notified.
                if (Ask(g_links.premiumCharmInputOpen))
                    break;
                // The line is emptied on the screen only when neither a mail nor an invitation is
                // being written, the parcel window exists but is not shown, and no autosell popup
                // is up. It happens before Notify, so the receivers already find the counters at
                // 0.
                if (!Ask(g_links.mailWriting) && !Ask(g_links.invitationWriting) &&
                    InterfaceManager() && Ask(g_links.parcelWindowExists) &&
                    !Ask(g_links.parcelWindowShown) && !Ask(g_links.autosellPopupShown)) {
                    // The text stays in the buffer for the receivers to read.
                    g_display[0] = 0;
                    v.caret = v.length = 0;
                    v.caretChars = v.lengthChars = v.prevCaretChars = v.prevLengthChars = 0;
                }
            }
            Notify(kind, param, extra, true);
            break;
        default:
            break;
    }
    return 1;
}

CLIENT_LINK_TABLE(ImeLinks, GetImeLinks(), multiLineInputFocused, mailWriting, invitationWriting,
                  parcelWindowExists, parcelWindowShown, premiumCharmInputOpen, autosellPopupShown,
                  flashMallTakes, interfaceManager);
