#pragma once
// DirectInput-shaped keyboard and mouse devices over the main window's event stream: the
// 256-byte keyboard state indexed by DirectInput scan code, the extended mouse state (relative
// motion, wheel, 8 buttons), acquisition that a foreground device loses with the focus, and the
// result codes the game tests.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/window/Window.h"

namespace platform::input {

using HRESULT = int32_t;
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;  // S_FALSE: already acquired / not acquired
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001E);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000C);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005);  // E_ACCESSDENIED
constexpr HRESULT E_ACCESSDENIED = DIERR_OTHERAPPHASPRIO;
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047E);

constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// Cooperative levels.
constexpr uint32_t DISCL_EXCLUSIVE = 0x01;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x02;
constexpr uint32_t DISCL_FOREGROUND = 0x04;
constexpr uint32_t DISCL_BACKGROUND = 0x08;
constexpr uint32_t DISCL_NOWINKEY = 0x10;

constexpr size_t kKeyboardStateSize = 256;
constexpr size_t kMouseStateSize = 16;   // X, Y, wheel, 4 buttons
constexpr size_t kMouseState2Size = 20;  // X, Y, wheel, 8 buttons

// The data formats of the state reads: the 256-byte keyboard, the 16- and 20-byte mouse.
enum class DataFormat { Keyboard, Mouse, Mouse2 };

class Device : public window::EventListener {
public:
    explicit Device(window::Window& window);
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Exactly one of exclusive and non-exclusive and one of foreground and background.
    HRESULT SetCooperativeLevel(uint32_t flags);
    // A foreground device can be acquired only while the window has the focus.
    HRESULT Acquire();
    HRESULT Unacquire();
    bool IsAcquired() const { return acquired_; }

    void OnWindowEvent(const window::WindowEvent& event) override;

protected:
    // The result of a state read before the state itself: DI_OK while acquired; once after a
    // loss DIERR_INPUTLOST; DIERR_NOTACQUIRED otherwise.
    HRESULT ReadCheck();
    virtual void OnEvent(const window::WindowEvent& event) = 0;
    virtual void ClearState() = 0;

    window::Window& window_;

private:
    uint32_t flags_ = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    bool acquired_ = false;
    bool lost_ = false;
};

class KeyboardDevice final : public Device {
public:
    using Device::Device;
    // Copies the 256 key bytes (bit 7: down) into the caller's buffer of exactly that size.
    // A read moves each key at most one change on from what the previous read showed, so a key
    // pressed and released since the previous read reads as down, once, and up at the next read:
    // at the frame rates the game meets, a tap is shorter than a frame.
    HRESULT GetDeviceState(size_t size, void* data);
    HRESULT SetDataFormat(DataFormat format) {
        return format == DataFormat::Keyboard ? DI_OK : DIERR_INVALIDPARAM;
    }
    // The buffered-data size property (the state reads do not use the buffer).
    void SetBufferSize(uint32_t entries) { bufferSize_ = entries; }
    uint32_t BufferSize() const { return bufferSize_; }

protected:
    void OnEvent(const window::WindowEvent& event) override;
    void ClearState() override;

private:
    // The changes a key may keep waiting for the reads: three taps. Beyond that a whole press and
    // release is dropped, so that the state read never lags the key by more.
    static constexpr uint8_t kMaxUnreadChanges = 6;
    std::array<uint8_t, kKeyboardStateSize> keys_{};   // down now (0x80)
    std::array<uint8_t, kKeyboardStateSize> shown_{};  // as the last read gave it
    // Changes of the key since the last read gave shown_; keys_ is shown_ flipped when odd.
    std::array<uint8_t, kKeyboardStateSize> unread_{};
    uint32_t bufferSize_ = 0;
};

class MouseDevice final : public Device {
public:
    using Device::Device;
    // Writes the motion and wheel since the previous read (little-endian int32 each, wheel in
    // units of 120 per notch) and the button bytes: 16 bytes (4 buttons) or 20 bytes (8).
    // Buttons: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    HRESULT GetDeviceState(size_t size, void* data);
    HRESULT SetDataFormat(DataFormat format) {
        return format == DataFormat::Keyboard ? DIERR_INVALIDPARAM : DI_OK;
    }

protected:
    void OnEvent(const window::WindowEvent& event) override;
    void ClearState() override;

private:
    int32_t dx_ = 0, dy_ = 0, dz_ = 0;
    std::array<uint8_t, 8> buttons_{};
};

class DirectInput {
public:
    explicit DirectInput(window::Window& window) : window_(window) {}
    // The devices listen to the window's events; they must go before the window does.
    std::unique_ptr<KeyboardDevice> CreateKeyboard();
    std::unique_ptr<MouseDevice> CreateMouse();

private:
    window::Window& window_;
};

// DirectInput8Create: DI_OK with the interface for version 0x0800 and a window;
// DIERR_OLDDIRECTINPUTVERSION for another version, DIERR_INVALIDPARAM without a window.
HRESULT DirectInput8Create(window::Window* window, uint32_t version,
                           std::unique_ptr<DirectInput>* out);

}  // namespace platform::input
