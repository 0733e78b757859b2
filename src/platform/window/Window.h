#pragma once
// The one main window and its Windows-style message stream. The window system's events (real
// SDL ones or those a test injects into the headless window) are turned into the WM_ messages
// the game's window procedure handles and posted to the main queue; PeekMessage and GetMessage
// take them, DispatchMessage hands them to the window procedure. Input devices and the IME
// listen to the same event stream.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/MessageQueue.h"
#include "platform/window/WindowMessages.h"

namespace platform::window {

// One event of the window system, in the form SDL gives it.
struct WindowEvent {
    enum class Kind {
        KeyDown,
        KeyUp,
        TextInput,    // text: committed characters, UTF-8
        TextEditing,  // text: the current composition, UTF-8 (empty: none); editStart: cursor
        MouseMotion,  // x, y: client position; relX, relY: motion
        MouseButtonDown,
        MouseButtonUp,  // button: 1 left, 2 middle, 3 right, 4 X1, 5 X2; clicks; x, y
        MouseWheel,     // wheelX, wheelY: notches (positive: away from the user / right)
        FocusGained,
        FocusLost,
        Moved,    // x, y: screen position of the client area
        Resized,  // x, y: client width and height
        Minimized,
        Maximized,
        Restored,
        Close,
        DisplayChanged,  // x, y: new desktop size; bitsPerPixel
    };
    Kind kind = Kind::KeyDown;
    int scancode = 0;  // Scancode (KeyCodes.h)
    bool repeat = false;
    bool numLock = true;
    int x = 0, y = 0, relX = 0, relY = 0;
    int button = 0, clicks = 1;
    int wheelX = 0, wheelY = 0;
    int bitsPerPixel = 32;
    int editStart = 0;
    std::string text;

    static WindowEvent Of(Kind kind, int x = 0, int y = 0) {
        WindowEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        return e;
    }
};

// Sees every event before it becomes messages (input devices).
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void OnWindowEvent(const WindowEvent& event) = 0;
};

// The IME: may claim text events (true = consumed, no WM_CHAR), and gives the default
// processing of the WM_IME_ messages.
class TextInputHandler {
public:
    virtual ~TextInputHandler() = default;
    virtual bool OnTextEditing(const WindowEvent& event) = 0;
    virtual bool OnTextInput(const WindowEvent& event) = 0;
    virtual LRESULT DefaultImeProcessing(uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
};

struct DisplayMode {
    int width = 0, height = 0, bitsPerPixel = 32, refreshRate = 0;
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

using WindowProc = std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)>;
using CursorHandle = uintptr_t;  // 0 = no cursor image

struct WindowParams {
    std::string title = "GameClient";              // code page 1258 bytes
    int x = 0, y = 0, width = 1024, height = 768;  // client area
    uint32_t style = WS_OVERLAPPEDWINDOW;
    uint32_t classStyle = CS_NOCLOSE;
    WindowProc proc;
};

class Window {
public:
    explicit Window(MessageQueue& queue);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return kMainWindowHandle; }
    MessageQueue& Queue() { return queue_; }

    // Opens the window and sends WM_CREATE; false when the backend cannot open it or the window
    // procedure answers -1. Destroy sends WM_DESTROY and closes it.
    bool Create(const WindowParams& params);
    void Destroy();
    bool IsCreated() const { return created_; }

    void SetWindowProc(WindowProc proc) { proc_ = std::move(proc); }
    LRESULT SendMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam);

    // Events. DeliverEvent turns one event into messages (posted to the queue).
    void DeliverEvent(const WindowEvent& event);
    void AddEventListener(EventListener* listener);
    void RemoveEventListener(EventListener* listener);
    void SetTextInputHandler(TextInputHandler* handler) { textHandler_ = handler; }
    TextInputHandler* GetTextInputHandler() const { return textHandler_; }

    // Backend event pumping: translate what is pending; block until something may have arrived.
    virtual void PumpEvents() {}
    virtual void WaitForEvents(uint64_t seenSequence) { queue_.WaitForChange(seenSequence); }

    // State the events build.
    bool IsActive() const { return active_; }
    POINT MouseClientPosition() const { return mouse_; }
    // Bit 15: down now; bit 0: went down since the previous query of this key (cleared by it).
    int16_t GetAsyncKeyState(int vk);
    bool IsKeyDown(int vk) const { return vk >= 0 && vk < 256 && vkDown_[vk]; }
    uint32_t ClassStyle() const { return classStyle_; }
    uint32_t Style() const { return style_; }

    // Style and placement (client-area rectangles; the desktop's frame lies outside it, so
    // adjusting a rectangle for a style leaves it unchanged).
    void SetStyle(uint32_t style);
    virtual void SetTitle(const std::string& cp1258Title) = 0;
    virtual void SetPosition(int x, int y) = 0;
    virtual void SetClientSize(int width, int height) = 0;
    virtual RECT WindowRect() const = 0;  // screen coordinates of the client area
    RECT ClientRect() const;
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;
    virtual void Show(bool visible) = 0;
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    virtual void SetForeground() = 0;

    // Display: modes in a stable order (width, height, depth, refresh ascending, no doubles).
    virtual int DisplayCount() const = 0;
    virtual int WindowDisplay() const = 0;
    virtual RECT DisplayBounds(int display) const = 0;
    virtual std::vector<DisplayMode> DisplayModes(int display) const = 0;
    virtual DisplayMode DesktopMode(int display) const = 0;
    // Full screen in the given mode, or back to the desktop's own mode (nullptr). 0 done, -1
    // refused (DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_FAILED).
    virtual int ChangeDisplayMode(const DisplayMode* mode) = 0;
    virtual bool IsFullscreen() const = 0;

    // Cursor. ShowCursor counts as the system does: shown while the count is >= 0.
    virtual CursorHandle CreateCursor(const uint8_t* rgba, int width, int height, int hotX,
                                      int hotY) = 0;
    virtual void DestroyCursor(CursorHandle cursor) = 0;
    virtual CursorHandle SetCursor(CursorHandle cursor) = 0;  // returns the previous one
    int ShowCursor(bool show);
    virtual void ClipCursor(const RECT* screenRect) = 0;  // nullptr releases
    virtual POINT GetCursorPos() const = 0;               // screen
    virtual void SetCursorPos(int screenX, int screenY) = 0;

    virtual void SetScreenSaverEnabled(bool enabled) = 0;

    // Clipboard text in UTF-8.
    virtual void SetClipboardUtf8(const std::string& text) = 0;
    virtual std::string GetClipboardUtf8() const = 0;

    // Text input for the IME: on, off, the candidate/composition area (client), reset.
    virtual void StartTextInput() = 0;
    virtual void StopTextInput() = 0;
    virtual void SetTextInputRect(const RECT& clientRect) = 0;
    virtual void ClearComposition() = 0;

    // The native window (SDL_Window*) for the renderer; nullptr for the headless window.
    virtual void* NativeHandle() const = 0;

protected:
    virtual bool OpenNative(const WindowParams& params) = 0;
    virtual void CloseNative() = 0;
    virtual void ApplyStyle(uint32_t style) = 0;
    virtual void ApplyCursorVisible(bool visible) = 0;
    void Post(uint32_t message, WPARAM wParam, LPARAM lParam);
    void ResetInputState();

private:
    void OnKey(const WindowEvent& e, bool down);
    void OnText(const WindowEvent& e);
    void OnMouseButton(const WindowEvent& e, bool down);
    uint32_t MouseKeyFlags() const;
    void SetVkDown(int vk, bool down);

    MessageQueue& queue_;
    WindowProc proc_;
    std::vector<EventListener*> listeners_;
    TextInputHandler* textHandler_ = nullptr;
    bool created_ = false;
    uint32_t style_ = WS_OVERLAPPEDWINDOW;
    uint32_t classStyle_ = CS_NOCLOSE;
    bool active_ = false;
    POINT mouse_{};
    std::array<bool, 512> scanDown_{};
    std::array<bool, 256> vkDown_{};
    std::array<bool, 256> vkPressedSince_{};
    LPARAM lastKeyLParam_ = 0;
    int cursorCount_ = 0;
};

// The process's main window and queue.
MessageQueue& MainQueue();
Window* MainWindow();
// Installs the window (nullptr removes it); the queue is emptied. Tests install a headless one.
void SetMainWindow(std::unique_ptr<Window> window);

enum class WindowBackend { Auto, Sdl, Headless };
// Auto: CLIENT_VIDEO=null chooses the headless window, else SDL, falling back to headless when
// no display can be opened.
std::unique_ptr<Window> MakeWindow(WindowBackend backend, MessageQueue& queue);

// The message functions of the game, on the main window and queue.
bool PeekMessage(MSG* msg, HWND hwnd, uint32_t first, uint32_t last, uint32_t removeFlag);
int GetMessage(MSG* msg, HWND hwnd, uint32_t first, uint32_t last);           // 0 for WM_QUIT
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);  // any thread
void PostQuitMessage(int exitCode);
bool TranslateMessage(const MSG* msg);  // characters come from text input: nothing to do
LRESULT DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
int16_t GetAsyncKeyState(int vk);

// SystemParametersInfo for the screen-saver switches the game uses.
constexpr uint32_t SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr uint32_t SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr uint32_t SPI_SETSCREENSAVERRUNNING = 0x0061;
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
bool ScreenSaverActive();  // as last set
void ResetSystemParametersForTests();

// The window functions of the game, on the main window (false or 0 without one).
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSMCAPTION = 51;
// Screen size of the primary display; caption and frame sizes are 0, since sizes given to the
// window are those of its client area.
int GetSystemMetrics(int index);
bool AdjustWindowRect(RECT* rect, uint32_t style, bool menu);  // leaves the rectangle as it is
bool GetClientRect(HWND hwnd, RECT* rect);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
uint32_t SetWindowLong(HWND hwnd, int index, uint32_t value);  // GWL_STYLE only
constexpr int GWL_STYLE = -16;
bool ShowWindow(HWND hwnd, bool show);
HWND SetFocus(HWND hwnd);
HWND GetActiveWindow();  // the main window while it has the focus, else 0
bool GetCursorPos(POINT* point);
bool SetCursorPos(int x, int y);
bool ClipCursor(const RECT* screenRect);
int ShowCursor(bool show);
CursorHandle SetCursor(CursorHandle cursor);
// ChangeDisplaySettings: a full-screen mode, or nullptr for the desktop's own.
int ChangeDisplaySettings(const DisplayMode* mode);

// Clipboard text as code page 1258 bytes.
bool SetClipboardText(const std::string& cp1258);
std::string GetClipboardText();

constexpr int DISP_CHANGE_SUCCESSFUL = 0;
constexpr int DISP_CHANGE_FAILED = -1;

}  // namespace platform::window
