/*
 * Forwards the shell's hook calls to the input devices, the IME view and the main font, keeping no
 * state of its own. A missing font turns its hooks into no-ops, and a missing view leaves the
 * message unconsumed. The key-table writes land in the same table the key dispatch reads.
 */
#include "app/InputHooks.h"

#include "app/CDirectInput.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/TRfont.h"

namespace {
constexpr uint8_t kDoubleClickState = 0xC0;  // down, and marked as a double click
}

void InputShellHooks::SaveMousePosition() {
    PrevMousePosition() = MousePosition();
}

// The leading :: picks the free function; without it the method would call itself endlessly.
void InputShellHooks::DispatchKeyEvents() {
    ::DispatchKeyEvents();
}

void InputShellHooks::FlushTextBatch() {
    if (TRfont* font = MainTextFont())
        font->FlushCache();
}

void InputShellHooks::RestoreMainFont() {
    if (TRfont* font = MainTextFont())
        font->OnResetDevice();
}

void InputShellHooks::InvalidateMainFont() {
    if (TRfont* font = MainTextFont())
        font->OnLostDevice();
}

bool InputShellHooks::ImeViewConsumes(uint32_t msg, uintptr_t w, intptr_t l) {
    CImeView* view = TheImeView();
    return view && view->OnWindowMessage(msg, w, l, 0) != 0;
}

void InputShellHooks::AcquireInput() {
    DirectInputDevices().SetAcquire(true);
}

void InputShellHooks::ClearKeyState(int scanCode) {
    if (scanCode >= 0 && scanCode < kKeyStateTableSize)
        KeyStateTable()[scanCode] = 0;
}

void InputShellHooks::MarkDoubleClick(int button) {
    KeyStateTable()[button == 0 ? kKeyMouseLeft : kKeyMouseRight] = kDoubleClickState;
}
