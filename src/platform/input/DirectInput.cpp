/*
 * Turns the window's events into keyboard and mouse state that the game polls. Device registers
 * itself as a listener, keeps the acquisition state and passes events to OnEvent, where each
 * device records them; GetDeviceState hands the record out once ReadCheck allows it. Keys and
 * buttons are recorded whether or not the device is acquired, motion and wheel only while it is. A
 * device starts unacquired, so Acquire must succeed before a read can.
 */
#include "platform/input/DirectInput.h"

#include <cstring>

#include "platform/input/DirectInputKeys.h"

namespace platform::input {

using window::WindowEvent;
using K = WindowEvent::Kind;

Device::Device(window::Window& window) : window_(window) {
    window_.AddEventListener(this);
}

Device::~Device() {
    window_.RemoveEventListener(this);
}

HRESULT Device::SetCooperativeLevel(uint32_t flags) {
    bool excl = flags & DISCL_EXCLUSIVE, nonExcl = flags & DISCL_NONEXCLUSIVE;
    bool fg = flags & DISCL_FOREGROUND, bg = flags & DISCL_BACKGROUND;
    // Equal values mean both or neither of a pair: 0x05 (exclusive, foreground) passes, 0x03
    // fails.
    if (excl == nonExcl || fg == bg)
        return DIERR_INVALIDPARAM;
    flags_ = flags;
    return DI_OK;
}

HRESULT Device::Acquire() {
    if (acquired_)
        return DI_NOEFFECT;
    // Refusing here leaves lost_ alone, so a loss not yet reported still reaches the next read.
    if ((flags_ & DISCL_FOREGROUND) && !window_.IsActive())
        return DIERR_OTHERAPPHASPRIO;
    acquired_ = true;
    lost_ = false;
    return DI_OK;
}

HRESULT Device::Unacquire() {
    if (!acquired_)
        return DI_NOEFFECT;
    acquired_ = false;
    lost_ = false;
    return DI_OK;
}

HRESULT Device::ReadCheck() {
    if (acquired_)
        return DI_OK;
    if (lost_) {
        lost_ = false;
        return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
}

void Device::OnWindowEvent(const WindowEvent& e) {
    if (e.kind == K::FocusLost) {
        // Background devices are cleared too: a key released while another window has the focus
        // may send no event here and would stay down.
        ClearState();
        if (acquired_ && (flags_ & DISCL_FOREGROUND)) {
            acquired_ = false;
            lost_ = true;
        }
    }
    OnEvent(e);
}

HRESULT KeyboardDevice::GetDeviceState(size_t size, void* data) {
    // Checked before ReadCheck, so that a bad call does not use up the single DIERR_INPUTLOST.
    if (size != kKeyboardStateSize || !data)
        return DIERR_INVALIDPARAM;
    if (HRESULT r = ReadCheck(); r != DI_OK)
        return r;
    for (size_t k = 0; k < kKeyboardStateSize; ++k) {
        // After a tap between reads unread_ is 2: this read flips shown_ to 0x80, the next flips
        // it back to 0.
        if (unread_[k] > 0) {
            shown_[k] ^= 0x80;
            --unread_[k];
        }
    }
    std::memcpy(data, shown_.data(), shown_.size());
    return DI_OK;
}

void KeyboardDevice::OnEvent(const WindowEvent& e) {
    if (e.kind != K::KeyDown && e.kind != K::KeyUp)
        return;
    uint8_t dik = DikFromScancode(e.scancode);
    if (dik == 0)
        return;
    const uint8_t now = e.kind == K::KeyDown ? 0x80 : 0;
    if (keys_[dik] == now)
        return;  // a repeat of a held key, or a release of a key never pressed
    keys_[dik] = now;
    // Dropping two keeps the count odd or even as it was: a seventh change takes it from 7 to 5,
    // and the reads still end on the key's present state.
    if (++unread_[dik] > kMaxUnreadChanges)
        unread_[dik] -= 2;
}

void KeyboardDevice::ClearState() {
    keys_.fill(0);
    shown_.fill(0);
    unread_.fill(0);
}

namespace {
void PutInt32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// SDL numbers the buttons left, middle, right, X1, X2; DirectInput left, right, middle, ...
int MouseButtonIndex(int sdlButton) {
    switch (sdlButton) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 1;
        default:
            // 4 to 8 become 3 to 7, the last index of buttons_; others give -1, which OnEvent
            // ignores.
            return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}
}  // namespace

HRESULT MouseDevice::GetDeviceState(size_t size, void* data) {
    if ((size != kMouseStateSize && size != kMouseState2Size) || !data)
        return DIERR_INVALIDPARAM;
    if (HRESULT r = ReadCheck(); r != DI_OK)
        return r;
    auto* p = static_cast<uint8_t*>(data);
    PutInt32(p, dx_);
    PutInt32(p + 4, dy_);
    PutInt32(p + 8, dz_);
    // size - 12 is 4 or 8, so the short format leaves out the last four buttons.
    std::memcpy(p + 12, buttons_.data(), size - 12);
    dx_ = dy_ = dz_ = 0;
    return DI_OK;
}

void MouseDevice::OnEvent(const WindowEvent& e) {
    switch (e.kind) {
        case K::MouseMotion:
            if (!IsAcquired())
                return;
            dx_ += e.relX;
            dy_ += e.relY;
            break;
        case K::MouseWheel:
            if (IsAcquired())
                dz_ += e.wheelY * window::WHEEL_DELTA;
            break;
        case K::MouseButtonDown:
        case K::MouseButtonUp: {
            int i = MouseButtonIndex(e.button);
            if (i >= 0)
                buttons_[i] = e.kind == K::MouseButtonDown ? 0x80 : 0;
            break;
        }
        default:
            break;
    }
}

void MouseDevice::ClearState() {
    dx_ = dy_ = dz_ = 0;
    buttons_.fill(0);
}

std::unique_ptr<KeyboardDevice> DirectInput::CreateKeyboard() {
    return std::make_unique<KeyboardDevice>(window_);
}

std::unique_ptr<MouseDevice> DirectInput::CreateMouse() {
    return std::make_unique<MouseDevice>(window_);
}

HRESULT DirectInput8Create(window::Window* window, uint32_t version,
                           std::unique_ptr<DirectInput>* out) {
    if (!out)
        return DIERR_INVALIDPARAM;
    // Emptied before the remaining checks, so a failure there leaves no earlier interface in *out.
    out->reset();
    if (version != DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (!window)
        return DIERR_INVALIDPARAM;
    *out = std::make_unique<DirectInput>(*window);
    return DI_OK;
}

}  // namespace platform::input
