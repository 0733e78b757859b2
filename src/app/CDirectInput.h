#pragma once
// The keyboard and mouse devices of the game and the input state the whole program reads: the
// 256-byte key table by DirectInput scan code (bit 7 = down; 120, 121 and 130 carry the left,
// right and middle mouse buttons) and the mouse position in client pixels, filled once a frame.
#include <cstdint>
#include <memory>

namespace platform::window {
class Window;
}
namespace platform::input {
class DirectInput;
class KeyboardDevice;
class MouseDevice;
}  // namespace platform::input

// Key codes the input poll writes from the mouse.
constexpr int kKeyMouseLeft = 0x78;
constexpr int kKeyMouseRight = 0x79;
constexpr int kKeyMouseMiddle = 0x82;
constexpr int kKeyStateTableSize = 256;

struct InputPoint {
    int32_t x = 0, y = 0;
};

uint8_t* KeyStateTable();  // 256 bytes
InputPoint& MousePosition();
InputPoint& PrevMousePosition();
// The mouse wheel: the sum of every wheel delta the window reported, and its value before the
// last one (windows scroll by the difference).
int32_t& MouseWheelTotal();
int32_t& PrevMouseWheelTotal();

class CDirectInput {
public:
    CDirectInput();
    CDirectInput(uintptr_t instance, platform::window::Window* window);
    ~CDirectInput();
    CDirectInput(const CDirectInput&) = delete;
    CDirectInput& operator=(const CDirectInput&) = delete;

    // Creates and acquires both devices; the last DirectInput result (negative = failure).
    int32_t Create(uintptr_t instance, platform::window::Window* window);
    // true: acquires keyboard then mouse, the mouse's result (the keyboard's without a mouse,
    // 1 without either); false: unacquires both, 0.
    int32_t SetAcquire(bool acquire);
    void Release();
    // Fills the key table; -1 without a keyboard.
    int32_t PollKeyboard();
    void UpdateMousePosition();

    void SetWindow(platform::window::Window* window) { window_ = window; }
    void SetInstance(uintptr_t instance) { instance_ = instance; }
    int32_t PollMouse();
    int IsMouseButtonDown(int n) const;
    int MouseButtonReleased(int n);

    platform::window::Window* InputWindow() const { return window_; }
    bool HasKeyboard() const { return keyboard_ != nullptr; }
    bool HasMouse() const { return mouse_ != nullptr; }
    const uint8_t* MouseState() const { return mouseState_; }  // 20 bytes

    int32_t keyboardBufferSize = 32;
    uint8_t prevLeftButton = 0, prevRightButton = 0;

private:
    uintptr_t instance_ = 0;
    platform::window::Window* window_ = nullptr;
    std::unique_ptr<platform::input::DirectInput> di_;
    std::unique_ptr<platform::input::KeyboardDevice> keyboard_;
    std::unique_ptr<platform::input::MouseDevice> mouse_;
    uint8_t mouseState_[20] = {};
};

// The one input object of the process.
CDirectInput& DirectInputDevices();
// Releases the devices and zeroes the key table and the positions (tests).
void ResetInputForTests();
