/*
 * Opens the keyboard and mouse through DirectInput and polls them into state kept here. Create
 * comes before the polls: it centres the cursor, then makes, configures and acquires both devices.
 * PollKeyboard fills the process-wide key table, mouse buttons included; PollMouse fills the
 * object's own mouse record, which the two button queries read; UpdateMousePosition asks the
 * window for the pointer instead. Because the key table is shared, constructing any CDirectInput
 * clears it.
 */
#include "app/CDirectInput.h"

#include <cstring>

#include "app/CDirectX.h"
#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/input/DirectInput.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessages.h"

namespace di = platform::input;
namespace pw = platform::window;

namespace {
uint8_t g_keyState[kKeyStateTableSize] = {};
InputPoint g_mouse, g_prevMouse;

// Three 32-bit values come first, 3 x 4 = 12 bytes, then one byte for each button.
constexpr int32_t kMouseButtonOffset = 12;  // after X, Y and wheel
}  // namespace

uint8_t* KeyStateTable() {
    return g_keyState;
}
InputPoint& MousePosition() {
    return g_mouse;
}
InputPoint& PrevMousePosition() {
    return g_prevMouse;
}

int32_t& MouseWheelTotal() {
    static int32_t total = 0;
    return total;
}

int32_t& PrevMouseWheelTotal() {
    static int32_t total = 0;
    return total;
}

CDirectInput& DirectInputDevices() {
    static CDirectInput input;
    return input;
}

void ResetInputForTests() {
    DirectInputDevices().Release();
    DirectInputDevices().SetWindow(nullptr);
    std::memset(g_keyState, 0, sizeof g_keyState);
    g_mouse = {};
    g_prevMouse = {};
    MouseWheelTotal() = 0;
    PrevMouseWheelTotal() = 0;
}

CDirectInput::CDirectInput() {
    std::memset(g_keyState, 0, sizeof g_keyState);
}

// Only stores the handles and a starting position; no device exists until Create runs.
CDirectInput::CDirectInput(uintptr_t instance, pw::Window* window) : CDirectInput() {
    instance_ = instance;
    window_ = window;
    g_mouse = {320, 240};
}

CDirectInput::~CDirectInput() {
    Release();
}

int32_t CDirectInput::Create(uintptr_t instance, pw::Window* window) {
    int cx = 0, cy = 0;
    if (CDirectX* app = DirectX()) {
        cx = app->ScreenWidth() / 2;
        cy = app->ScreenHeight() / 2;
    }
    // Both positions get the same point, so comparing them shows no movement at the start.
    g_prevMouse = g_mouse = {cx, cy};
    if (window)
        window->SetCursorPos(cx, cy);
    window_ = window;
    instance_ = instance;

    di::HRESULT hr = di::DirectInput8Create(window, di::DIRECTINPUT_VERSION, &di_);
    // This and the later early returns leave whatever was already made in place; Release or the
    // destructor frees it.
    if (hr < 0) {
        LogLine("DirectInput8Create");
        return hr;
    }
    keyboard_ = di_->CreateKeyboard();
    if (!keyboard_) {
        LogLine("m_pDI->CreateDevice( GUID_SysKeyboard, &m_pKeyboard, NULL )");
        return di::DIERR_INVALIDPARAM;
    }
    // DirectInput needs the data format before a device can be acquired, and the buffer size
    // cannot be changed while it is acquired, so Acquire comes last.
    if ((hr = keyboard_->SetDataFormat(di::DataFormat::Keyboard)) < 0) {
        LogLine("m_pKeyboard->SetDataFormat( &c_dfDIKeyboard )");
        return hr;
    }
    if ((hr = keyboard_->SetCooperativeLevel(di::DISCL_NONEXCLUSIVE | di::DISCL_FOREGROUND |
                                             di::DISCL_NOWINKEY)) < 0) {
        LogLine("m_pKeyboard->SetCooperativeLevel( ");
        return hr;
    }
    keyboard_->SetBufferSize(static_cast<uint32_t>(keyboardBufferSize));
    // A failure here is only logged. Setup goes on with the mouse, and the returned code comes
    // from those later steps.
    if ((hr = keyboard_->Acquire()) < 0)
        LogLine("m_pKeyboard->Acquire();");

    mouse_ = di_->CreateMouse();
    if (!mouse_) {
        LogLine("m_pDI->CreateDevice( GUID_SysMouse, &m_pMouse,");
        return di::DIERR_INVALIDPARAM;
    }
    if ((hr = mouse_->SetDataFormat(di::DataFormat::Mouse2)) < 0) {
        LogLine(" m_pMouse->SetDataFormat( &c_dfDIMouse ) ) ");
        return hr;
    }
    // Unlike the keyboard, the mouse stays acquired while the window is in the background.
    if ((hr = mouse_->SetCooperativeLevel(di::DISCL_NONEXCLUSIVE | di::DISCL_BACKGROUND)) < 0) {
        LogLine("m_pMouse->SetCooperativeLevel( hWnd,");
        return hr;
    }
    if ((hr = mouse_->Acquire()) < 0)
        LogLine("m_pMouse->Acquire() ))");
    return hr;
}

int32_t CDirectInput::SetAcquire(bool acquire) {
    if (!acquire) {
        if (keyboard_)
            keyboard_->Unacquire();
        if (mouse_)
            mouse_->Unacquire();
        return 0;
    }
    // 1 is returned when there is no device at all. With both present, the mouse's result replaces
    // the keyboard's.
    int32_t result = 1;
    if (keyboard_)
        result = keyboard_->Acquire();
    if (mouse_)
        result = mouse_->Acquire();
    return result;
}

// Can be called repeatedly: after the first call the pointers are null and nothing is left to do.
void CDirectInput::Release() {
    // The devices listen to the window; they go before the DirectInput object.
    if (keyboard_)
        keyboard_->Unacquire();
    keyboard_.reset();
    if (mouse_)
        mouse_->Unacquire();
    mouse_.reset();
    di_.reset();
}

int32_t CDirectInput::PollKeyboard() {
    if (!keyboard_)
        return -1;
    di::HRESULT hr = keyboard_->GetDeviceState(kKeyStateTableSize, g_keyState);
    // Lost input is acquired again and read once more. If that fails, the poll ends here and the
    // mouse button entries keep their previous values.
    if (hr == di::DIERR_INPUTLOST) {
        const di::HRESULT acquired = keyboard_->Acquire();
        if (acquired < 0)
            return acquired;
        hr = keyboard_->GetDeviceState(kKeyStateTableSize, g_keyState);
    }
    static constexpr struct {
        int vk, key;
    } kButtons[] = {{pw::VK_LBUTTON, kKeyMouseLeft},
                    {pw::VK_RBUTTON, kKeyMouseRight},
                    {pw::VK_MBUTTON, kKeyMouseMiddle}};
    // Runs after the keyboard read, which covers the whole table and would overwrite these
    // entries. 0x80 is also how DirectInput marks a key as down, so keys and buttons can be tested
    // alike.
    for (const auto& b : kButtons) {
        // Down now or pressed since the previous query: a click between two polls is seen.
        const bool down = window_ && window_->GetAsyncKeyState(b.vk) != 0;
        g_keyState[b.key] = down ? 0x80 : 0;
        // Posted on every poll while the button is held, not once per press.
        if (down && window_)
            window_->Queue().Post(window_->Handle(), pw::WM_KEYDOWN, 0, 0);
    }
    return hr;
}

void CDirectInput::UpdateMousePosition() {
    if (!window_)
        return;
    // The cursor comes in screen coordinates and is stored relative to the client area. The
    // previous position is left alone, so a caller comparing the two has to save it first.
    const pw::POINT p = window_->ScreenToClient(window_->GetCursorPos());
    g_mouse = {p.x, p.y};
}

int32_t CDirectInput::PollMouse() {
    if (!mouse_) {
        ObjectDebugPrint("mouse is NULL");
        return -1;
    }
    // Cleared first, so that when input is lost and cannot be acquired again, the buttons read as
    // up.
    std::memset(mouseState_, 0, sizeof mouseState_);
    di::HRESULT hr = mouse_->GetDeviceState(sizeof mouseState_, mouseState_);
    if (hr != di::DIERR_INPUTLOST) {
        if (hr < 0)
            ObjectDebugPrint("Unknown Error");
        return hr;
    }
    ObjectDebugPrint("InputLost");
    const di::HRESULT acquired = mouse_->Acquire();
    if (acquired >= 0)
        return mouse_->GetDeviceState(sizeof mouseState_, mouseState_);
    if (acquired == di::E_ACCESSDENIED || acquired == di::DIERR_NOTACQUIRED)
        platform::base::MessageBox("Input lost", "", platform::base::MB_OK);
    return acquired;
}

// Down gives 128, not 1. An index outside 0 to 2 comes back unchanged, so it has to be in range
// before the result is used as a flag.
int CDirectInput::IsMouseButtonDown(int n) const {
    if (n < 0 || n > 2)
        return n;
    return mouseState_[kMouseButtonOffset + n] & 0x80;
}

int CDirectInput::MouseButtonReleased(int n) {
    if (n != 0 && n != 1)
        return n;
    uint8_t& prev = n == 0 ? prevLeftButton : prevRightButton;
    const uint8_t now = mouseState_[kMouseButtonOffset + n];
    // A release is the high bit set last time and clear now: 0x80 then 0 gives 1. As prev is
    // updated here, a second call after the same poll gives 0, so ask once per poll for each
    // button.
    const bool released = (prev & 0x80) && !(now & 0x80);
    prev = now;
    return released ? 1 : 0;
}
