#pragma once
// What the interface framework needs of the shell beside it: the mouse position, the screen
// size, the key-handler registry, interface bitmaps and the cursor's drag state. The shell fills
// these in when its parts come up; until then the defaults keep every window working without
// input and without pictures.
#include <cstdint>

class OBJECT;
class InterWindow;
class INTERBASE;

namespace rozu {
class cTexture;
}

// Input codes of the key-handler registry that the framework registers for.
namespace UiInputCode {
constexpr int kEscape = 1;
constexpr int kEnter = 28;
constexpr int kPadEnter = 156;
constexpr int kMouseLeft = 120;
constexpr int kMouseRight = 121;
constexpr int kMouseMiddle = 130;
}  // namespace UiInputCode

class UiHooks {
public:
    virtual ~UiHooks() = default;

    // The input layer's mouse position in client pixels.
    virtual int MouseX();
    virtual int MouseY();
    // The back buffer's size (the application object's once it has a device).
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    // Registers the object with the key-handler registry for the input code.
    virtual void AddKeyHandler(int /*inputCode*/, OBJECT* /*object*/) {}
    // Registers a frame window: marks it key-registered (its controls then react to keys only
    // while it is the active frame) and registers it as AddKeyHandler does.
    virtual void AddWindowKeyHandler(int inputCode, InterWindow* frame);
    // An interface bitmap as a pooled texture; null when the file does not exist.
    virtual rozu::cTexture* LoadInterfaceTexture(const char* /*path*/, bool /*cache*/) {
        return nullptr;
    }
    // The pooled texture gives up its device data; it reloads on its next use.
    virtual void UnloadTexture(rozu::cTexture* texture);
    // The size of an image file from its header; false when it cannot be read.
    virtual bool ImageFileSize(const char* path, int* width, int* height);
    // True while the cursor drags a slot object.
    virtual bool CursorDraggingSlot();
    // The elapsed seconds of the last frame.
    virtual float FrameSeconds() { return 0.0f; }
    // The IME's composition is cancelled (Escape on a frame): the IME view's.
    virtual void CancelComposition();
    // The standard system cursor is set again.
    virtual void SetStandardCursor() {}
};

UiHooks& UiShell();
void SetUiHooks(UiHooks* hooks);  // null: back to the defaults

// An image file's width through the shell, and its height where asked; both 0 for a null path or
// a file the shell cannot read.
int ImageWidth(const char* path, int* height = nullptr);
int ImageHeight(const char* path);

// The cursor object (the first object of class 13), looked up on every use so that a replaced
// cursor is never reached through a stale pointer.
OBJECT* UiCursorObject();
