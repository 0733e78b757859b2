/*
 * Translates native window events into Win32-style messages and provides the Win32 window calls on
 * top of one main window. DeliverEvent informs the listeners, updates the key, mouse and focus
 * state, and posts messages to the shared queue. PeekMessage and GetMessage pump the window and
 * then take from that queue, and DispatchMessage passes a message to the window's procedure, or to
 * DefWindowProc when there is none. SetMainWindow has to install a window first: without one, the
 * calls that need it report failure or an empty result.
 */
#include "platform/window/Window.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/base/DebugOutput.h"
#include "platform/window/CloseSignals.h"
#include "platform/window/GameText.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/VirtualKeys.h"

namespace platform::window {

Window::Window(MessageQueue& queue) : queue_(queue) {}

Window::~Window() = default;

// On a window that already exists this returns true and ignores the new parameters. A missing
// procedure leaves the current one in place.
bool Window::Create(const WindowParams& params) {
    if (created_)
        return true;
    style_ = params.style;
    classStyle_ = params.classStyle;
    if (params.proc)
        proc_ = params.proc;
    if (!OpenNative(params))
        return false;
    // Set before WM_CREATE is sent, because Destroy does nothing while created_ is false and a
    // refusal (-1) could then not close the native window.
    created_ = true;
    if (SendMessage(WM_CREATE, 0, 0) == -1) {
        Destroy();
        return false;
    }
    return true;
}

void Window::Destroy() {
    if (!created_)
        return;
    // Sent while the native window is still open, so the procedure can use it for its cleanup.
    SendMessage(WM_DESTROY, 0, 0);
    CloseNative();
    created_ = false;
    active_ = false;
    ResetInputState();
}

// Calls the procedure directly on the caller's thread, without the queue. An installed procedure
// has to call DefWindowProc itself for messages it wants handled by default.
LRESULT Window::SendMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (proc_)
        return proc_(Handle(), message, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

// Closing takes up to three steps here: SC_CLOSE posts WM_CLOSE, whose default destroys the
// window, and Alt+F4 posts the SC_CLOSE. A procedure can stop the chain at any step by not passing
// the message on.
LRESULT Window::DefWindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            Destroy();
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system, so they are
            // masked off before comparing: 0xF062 still matches SC_CLOSE, 0xF060.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    if (classStyle_ & CS_NOCLOSE)
                        base::OutputDebugStringA("window: close request ignored (no-close class)\n");
                    else
                        Post(WM_CLOSE, 0, 0);
                    return 0;
                case SC_MINIMIZE:
                    Minimize();
                    return 0;
                case SC_RESTORE:
                    Restore();
                    return 0;
                default:
                    return 0;  // screen saver, key menu, size, move: nothing to run here
            }
        // Bit 29 of lParam is the Alt-held flag, which OnKey supplies as the context argument of
        // KeystrokeLParam.
        case WM_SYSKEYDOWN:
            // Alt+F4 asks to close, unless the class has no close command.
            if (wParam == VK_F4 && (static_cast<uintptr_t>(lParam) & (1u << 29)))
                Post(WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_ACTIVATE:
            return 0;
        // Input method messages go to the text handler when one is set; otherwise they end here
        // with 0.
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
        case WM_IME_CONTROL:
        case WM_IME_COMPOSITIONFULL:
        case WM_IME_SELECT:
        case WM_IME_CHAR:
            if (textHandler_)
                return textHandler_->DefaultImeProcessing(message, wParam, lParam);
            return 0;
        default:
            return 0;
    }
}

// Adding a listener twice has no effect, so it gets each event once. The window does not own the
// pointer: a listener must be removed before it dies.
void Window::AddEventListener(EventListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Window::RemoveEventListener(EventListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void Window::Post(uint32_t message, WPARAM wParam, LPARAM lParam) {
    queue_.Post(Handle(), message, wParam, lParam);
}

void Window::ResetInputState() {
    scanDown_.fill(false);
    vkDown_.fill(false);
    vkPressedSince_.fill(false);
}

// Only a change from up to down records a press, so auto-repeat does not count as a new one. Codes
// outside 1 to 255 are ignored.
void Window::SetVkDown(int vk, bool down) {
    if (vk <= 0 || vk > 255)
        return;
    if (down && !vkDown_[vk])
        vkPressedSince_[vk] = true;
    vkDown_[vk] = down;
}

// Bit 15 says the key is down now, and bit 0 that it was pressed since the last call, which clears
// it. A tap between two calls gives 0x0001 and then 0; a held key gives 0x8001 and then 0x8000,
// both negative as int16_t.
int16_t Window::GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255)
        return 0;
    uint16_t v = (vkDown_[vk] ? 0x8000 : 0) | (vkPressedSince_[vk] ? 1 : 0);
    vkPressedSince_[vk] = false;
    return static_cast<int16_t>(v);
}

// Reads the generic Shift and Control entries, which OnKey keeps set while either side is held.
uint32_t Window::MouseKeyFlags() const {
    uint32_t f = 0;
    if (vkDown_[VK_LBUTTON])
        f |= MK_LBUTTON;
    if (vkDown_[VK_RBUTTON])
        f |= MK_RBUTTON;
    if (vkDown_[VK_MBUTTON])
        f |= MK_MBUTTON;
    if (vkDown_[VK_XBUTTON1])
        f |= MK_XBUTTON1;
    if (vkDown_[VK_XBUTTON2])
        f |= MK_XBUTTON2;
    if (vkDown_[VK_SHIFT])
        f |= MK_SHIFT;
    if (vkDown_[VK_CONTROL])
        f |= MK_CONTROL;
    return f;
}

// Before the native window exists the style is only stored.
void Window::SetStyle(uint32_t style) {
    style_ = style;
    if (created_)
        ApplyStyle(style);
}

// The client area is taken to fill the whole window, with no frame. A window from (100, 50) to
// (900, 650) has the client rectangle (0, 0, 800, 600), and ClientToScreen turns (10, 20) into
// (110, 70).
RECT Window::ClientRect() const {
    RECT w = WindowRect();
    return RECT{0, 0, w.right - w.left, w.bottom - w.top};
}

POINT Window::ClientToScreen(POINT p) const {
    RECT w = WindowRect();
    return POINT{p.x + w.left, p.y + w.top};
}

POINT Window::ScreenToClient(POINT p) const {
    RECT w = WindowRect();
    return POINT{p.x - w.left, p.y - w.top};
}

// The cursor is visible while the count is 0 or more, so hides and shows must balance. From 0, two
// hides give -2; one show gives -1, still hidden, and the next gives 0 and shows it. The native
// cursor is touched only when the count crosses that border.
int Window::ShowCursor(bool show) {
    bool was = cursorCount_ >= 0;
    cursorCount_ += show ? 1 : -1;
    bool now = cursorCount_ >= 0;
    if (was != now)
        ApplyCursorVisible(now);
    return cursorCount_;
}

namespace {
// The left/right virtual keys of a modifier key.
int SidedVk(int scancode) {
    // Goes by scancode because OnKey's key.vk names only the generic modifier. A result of 0 means
    // the key is no modifier.
    switch (scancode) {
        case SC_LSHIFT:
            return VK_LSHIFT;
        case SC_RSHIFT:
            return VK_RSHIFT;
        case SC_LCTRL:
            return VK_LCONTROL;
        case SC_RCTRL:
            return VK_RCONTROL;
        case SC_LALT:
            return VK_LMENU;
        case SC_RALT:
            return VK_RMENU;
        default:
            return 0;
    }
}
}  // namespace

// Updates the key tables first and then posts the key message, followed for some keys by a
// character message. The message type depends on the updated tables, so the order must stay.
void Window::OnKey(const WindowEvent& e, bool down) {
    if (e.scancode <= 0 || e.scancode >= static_cast<int>(scanDown_.size()))
        return;
    KeyInfo key = KeyInfoFor(e.scancode, e.numLock);
    // Read before the table is overwritten. It exposes releases without a press, and it marks
    // auto-repeat in the lParam of a key-down.
    bool wasDown = scanDown_[e.scancode];
    if (!down && !wasDown)
        return;  // a release whose press went to another window
    scanDown_[e.scancode] = down;
    if (key.vk == 0)
        return;

    // The generic modifier keys stay down while either side is.
    if (int sided = SidedVk(e.scancode)) {
        // The sided entry must be set first, since the generic one is computed from both sides.
        // Letting go of left Shift while right Shift is held leaves VK_SHIFT down, though a key-up
        // for VK_SHIFT is still posted.
        SetVkDown(sided, down);
        if (key.vk == VK_SHIFT)
            SetVkDown(VK_SHIFT, vkDown_[VK_LSHIFT] || vkDown_[VK_RSHIFT]);
        else if (key.vk == VK_CONTROL)
            SetVkDown(VK_CONTROL, vkDown_[VK_LCONTROL] || vkDown_[VK_RCONTROL]);
        else
            SetVkDown(VK_MENU, vkDown_[VK_LMENU] || vkDown_[VK_RMENU]);
    } else {
        SetVkDown(key.vk, down);
    }

    bool alt = vkDown_[VK_MENU];
    bool ctrl = vkDown_[VK_CONTROL];
    // System keys: with Alt held (and no Ctrl: Ctrl+Alt is AltGr), Alt itself, and F10.
    bool isAlt = key.vk == VK_MENU;
    // Alt+F4 is a system key with the context flag, F10 alone is one without it, and Ctrl+Alt+E is
    // an ordinary key. isAlt is needed for Alt's own release, when alt already reads false.
    bool system = !ctrl && (alt || isAlt || key.vk == VK_F10);
    uint32_t message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    bool context = system && alt;  // the Alt key's own release has Alt up already
    // A release always reports the key as previously down; a press does so only when it repeats.
    LPARAM lp = KeystrokeLParam(1, key.scan, key.extended, context, down ? wasDown : true, !down);
    Post(message, key.vk, lp);
    if (!down)
        return;
    // Kept for OnText, because the typed characters arrive in a separate event that carries no
    // keystroke data.
    lastKeyLParam_ = lp;

    // Characters that come from keys rather than from text input.
    int ch = 0;
    // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3. Alt must be
    // up there, so AltGr combinations are left to OnText.
    if (key.vk == VK_BACK)
        ch = 8;
    else if (key.vk == VK_TAB)
        ch = 9;
    else if (key.vk == VK_RETURN)
        ch = 13;
    else if (key.vk == VK_ESCAPE)
        ch = 27;
    else if (ctrl && !alt && key.vk >= 'A' && key.vk <= 'Z')
        ch = key.vk - 'A' + 1;
    if (ch != 0)
        Post(alt && !ctrl ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), lp);
}

// The text handler sees the text first, and nothing is posted if it takes it.
void Window::OnText(const WindowEvent& e) {
    if (textHandler_ && textHandler_->OnTextInput(e))
        return;
    bool alt = vkDown_[VK_MENU];
    bool ctrl = vkDown_[VK_CONTROL];
    // Differs when exactly one of the two is held. Both together are AltGr, which types real
    // characters, so that text passes.
    if (alt != ctrl)
        return;  // shortcuts, not text (Ctrl+letter came from the key)
    // Each byte of the converted text becomes its own WM_CHAR. The cast to uint8_t keeps bytes
    // from 0x80 up from being sign-extended into a huge wParam.
    std::string bytes = Utf8ToGameText(e.text);
    for (char c : bytes)
        Post(WM_CHAR, static_cast<uint8_t>(c), lastKeyLParam_);
}

void Window::OnMouseButton(const WindowEvent& e, bool down) {
    int vk = 0;
    uint32_t downMsg = 0, upMsg = 0, dblMsg = 0;
    WPARAM xbutton = 0;
    // Left, middle and right have their own messages. The two extra buttons share one set and are
    // told apart by the high word of wParam. Other buttons return before any state changes.
    switch (e.button) {
        case 1:
            vk = VK_LBUTTON;
            downMsg = WM_LBUTTONDOWN;
            upMsg = WM_LBUTTONUP;
            dblMsg = WM_LBUTTONDBLCLK;
            break;
        case 2:
            vk = VK_MBUTTON;
            downMsg = WM_MBUTTONDOWN;
            upMsg = WM_MBUTTONUP;
            dblMsg = WM_MBUTTONDBLCLK;
            break;
        case 3:
            vk = VK_RBUTTON;
            downMsg = WM_RBUTTONDOWN;
            upMsg = WM_RBUTTONUP;
            dblMsg = WM_RBUTTONDBLCLK;
            break;
        case 4:
            vk = VK_XBUTTON1;
            xbutton = XBUTTON1;
            break;
        case 5:
            vk = VK_XBUTTON2;
            xbutton = XBUTTON2;
            break;
        default:
            return;
    }
    if (xbutton) {
        downMsg = WM_XBUTTONDOWN;
        upMsg = WM_XBUTTONUP;
        dblMsg = WM_XBUTTONDBLCLK;
    }
    mouse_ = POINT{e.x, e.y};
    // Must come before MouseKeyFlags below, so a press lists its own button in wParam and a
    // release no longer does.
    SetVkDown(vk, down);
    LPARAM lp = MAKELPARAM(e.x, e.y);
    uint32_t message = upMsg;
    if (down) {
        // Clicks 1, 2, 3, 4 in a row give down, double, down, double, and only for a class with
        // CS_DBLCLKS; otherwise each is a plain down.
        bool dbl = (classStyle_ & CS_DBLCLKS) && e.clicks >= 2 && e.clicks % 2 == 0;
        message = dbl ? dblMsg : downMsg;
        // Queued ahead of the button message, which it names in its high word, so the procedure
        // can set the cursor first.
        Post(WM_SETCURSOR, Handle(), MAKELPARAM(HTCLIENT, static_cast<int>(message)));
    }
    WPARAM wp = MouseKeyFlags();
    if (xbutton)
        wp = MAKEWPARAM(static_cast<int>(wp), static_cast<int>(xbutton));
    Post(message, wp, lp);
}

// Listeners get the raw event before the window updates its own state. They must not be added or
// removed from inside OnWindowEvent, as the loop is walking the list.
void Window::DeliverEvent(const WindowEvent& e) {
    for (EventListener* l : listeners_)
        l->OnWindowEvent(e);
    using K = WindowEvent::Kind;
    switch (e.kind) {
        case K::KeyDown:
            OnKey(e, true);
            break;
        case K::KeyUp:
            OnKey(e, false);
            break;
        case K::TextInput:
            OnText(e);
            break;
        case K::TextEditing:
            if (textHandler_)
                textHandler_->OnTextEditing(e);
            break;
        case K::MouseMotion:
            // Remembered because the wheel case below takes its position from mouse_.
            mouse_ = POINT{e.x, e.y};
            Post(WM_SETCURSOR, Handle(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            Post(WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(e.x, e.y));
            break;
        case K::MouseButtonDown:
            OnMouseButton(e, true);
            break;
        case K::MouseButtonUp:
            OnMouseButton(e, false);
            break;
        case K::MouseWheel: {
            // The wheel messages carry the cursor in screen coordinates.
            POINT s = ClientToScreen(mouse_);
            // The signed distance goes into the high word: one step down is -120, stored as
            // 0xFF88, so a reader must take that word as signed 16-bit.
            if (e.wheelY != 0)
                Post(WM_MOUSEWHEEL,
                     MAKEWPARAM(static_cast<int>(MouseKeyFlags()), e.wheelY * WHEEL_DELTA),
                     MAKELPARAM(s.x, s.y));
            if (e.wheelX != 0)
                Post(WM_MOUSEHWHEEL,
                     MAKEWPARAM(static_cast<int>(MouseKeyFlags()), e.wheelX * WHEEL_DELTA),
                     MAKELPARAM(s.x, s.y));
            break;
        }
        case K::FocusGained:
            // Changes on delivery, so IsActive can already be true while WM_ACTIVATE still waits
            // in the queue.
            active_ = true;
            Post(WM_ACTIVATEAPP, 1, 0);
            Post(WM_ACTIVATE, WA_ACTIVE, 0);
            Post(WM_SETFOCUS, 0, 0);
            break;
        case K::FocusLost:
            // No key-up messages are posted for keys held at this point, and OnKey drops a later
            // release because its scanDown_ entry is cleared.
            active_ = false;
            // Releases go to the window that has the focus now: forget what is held.
            ResetInputState();
            Post(WM_ACTIVATE, WA_INACTIVE, 0);
            Post(WM_ACTIVATEAPP, 0, 0);
            Post(WM_KILLFOCUS, 0, 0);
            break;
        case K::Moved:
            Post(WM_MOVE, 0, MAKELPARAM(e.x, e.y));
            break;
        case K::Resized:
            Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.x, e.y));
            break;
        case K::Minimized:
            Post(WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case K::Maximized: {
            // The size is read from the window here, not from the event as in the Resized case.
            RECT c = ClientRect();
            Post(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(c.right, c.bottom));
            break;
        }
        case K::Restored: {
            RECT c = ClientRect();
            Post(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
            break;
        }
        case K::Close:
            // The window manager's close button and its menu's Close are the system menu's close
            // command: the procedure sees it, and the default refuses it for a class without the
            // close command (the game closes itself).
            Post(WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case K::DisplayChanged:
            Post(WM_DISPLAYCHANGE, static_cast<WPARAM>(e.bitsPerPixel), MAKELPARAM(e.x, e.y));
            break;
    }
}

// ---- the process's main window -------------------------------------------------------------

namespace {
// Neither the queue nor the window is destroyed at exit: threads may still post, and the window
// procedure may refer to objects that are gone by then. SetMainWindow(nullptr) closes the
// window in order.
std::mutex gWindowMutex;
// The owning pointer; the window is deleted only when SetMainWindow replaces it.
Window* gWindow = nullptr;
// The copy of gWindow that MainWindow reads without taking the mutex.
std::atomic<Window*> gWindowPtr{nullptr};
bool gScreenSaverActive = true;
bool gScreenSaverRunning = false;
}  // namespace

// Created on first use, which the language makes safe between threads, so messages can be posted
// before a window exists.
MessageQueue& MainQueue() {
    static MessageQueue* queue = new MessageQueue;
    return *queue;
}

// The pointer is borrowed and is good only until SetMainWindow replaces the window.
Window* MainWindow() {
    return gWindowPtr.load();
}

// Takes ownership of the new window and publishes it before the old one is destroyed. Destroy runs
// outside the lock because it calls the old window's procedure. The queue is cleared after that,
// so what the old procedure posts while closing does not reach the new window.
void SetMainWindow(std::unique_ptr<Window> window) {
    std::unique_ptr<Window> old;
    {
        std::lock_guard<std::mutex> lock(gWindowMutex);
        old.reset(gWindow);
        gWindow = window.release();
        gWindowPtr.store(gWindow);
    }
    if (old)
        old->Destroy();
    old.reset();
    MainQueue().Clear();
    if (gWindow)
        gWindow->SetScreenSaverEnabled(gScreenSaverActive);
    NoteMainWindow(gWindow != nullptr);
}

// Pumps first so that pending native events are in the queue before it is searched. Without
// PM_REMOVE the message stays there.
bool PeekMessage(MSG* msg, HWND hwnd, uint32_t first, uint32_t last, uint32_t removeFlag) {
    if (Window* w = MainWindow())
        w->PumpEvents();
    return MainQueue().Take(msg, hwnd, first, last, (removeFlag & PM_REMOVE) != 0);
}

// Returns 0 for WM_QUIT and 1 for any other message, so a loop can run while it is nonzero. A null
// msg still removes the message.
int GetMessage(MSG* msg, HWND hwnd, uint32_t first, uint32_t last) {
    MSG local;
    MSG* out = msg ? msg : &local;
    MessageQueue& q = MainQueue();
    for (;;) {
        // Must be read before pumping and taking. A message posted between the failed Take and the
        // wait changes the number, so the wait can notice it instead of sleeping through it.
        uint64_t seen = q.Sequence();
        Window* w = MainWindow();
        if (w)
            w->PumpEvents();
        if (q.Take(out, hwnd, first, last, true))
            return out->message == WM_QUIT ? 0 : 1;
        // With a window the wait must cover native events too, so the window does the waiting;
        // otherwise only the queue can change.
        if (w)
            w->WaitForEvents(seen);
        else
            q.WaitForChange(seen);
    }
}

// Reports true even without a main window; the handle is not checked until the message is
// dispatched.
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    MainQueue().Post(hwnd, message, wParam, lParam);
    return true;
}

void PostQuitMessage(int exitCode) {
    MainQueue().PostQuit(exitCode);
}

// Nothing to translate: OnKey and OnText have already posted the character messages, and doing it
// here would double them.
bool TranslateMessage(const MSG*) {
    return false;
}

// A message whose handle is not the current main window's is dropped with 0.
LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || msg->message == WM_QUIT)
        return 0;
    Window* w = MainWindow();
    if (!w || msg->hwnd != w->Handle())
        return 0;
    return w->SendMessage(msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Window* w = MainWindow();
    if (!w || hwnd != w->Handle())
        return 0;
    return w->SendMessage(message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Window* w = MainWindow();
    if (!w || hwnd != w->Handle())
        return 0;
    return w->DefWindowProc(message, wParam, lParam);
}

int16_t GetAsyncKeyState(int vk) {
    Window* w = MainWindow();
    return w ? w->GetAsyncKeyState(vk) : 0;
}

// The screen saver setting is kept even when no window exists, and SetMainWindow applies it to the
// next one.
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t) {
    switch (action) {
        case SPI_GETSCREENSAVEACTIVE:
            if (pvParam)
                *static_cast<int*>(pvParam) = gScreenSaverActive ? 1 : 0;
            return true;
        case SPI_SETSCREENSAVEACTIVE:
            gScreenSaverActive = uiParam != 0;
            if (Window* w = MainWindow())
                w->SetScreenSaverEnabled(gScreenSaverActive);
            return true;
        case SPI_SETSCREENSAVERRUNNING:
            gScreenSaverRunning = uiParam != 0;
            return true;
        default:
            return false;
    }
}

bool ScreenSaverActive() {
    return gScreenSaverActive;
}
void ResetSystemParametersForTests() {
    gScreenSaverActive = true;
    gScreenSaverRunning = false;
}

namespace {
// Gives the main window only if the handle is its own, so calls with a stale or foreign handle
// fail without touching it.
Window* Target(HWND hwnd) {
    Window* w = MainWindow();
    return w && hwnd == w->Handle() ? w : nullptr;
}
}  // namespace

// Measures display 0, whichever display the window is on.
int GetSystemMetrics(int index) {
    Window* w = MainWindow();
    if (!w)
        return 0;
    RECT d = w->DisplayBounds(0);
    switch (index) {
        case SM_CXSCREEN:
            return d.right - d.left;
        case SM_CYSCREEN:
            return d.bottom - d.top;
        default:
            return 0;
    }
}

// The rectangle stays as it is because windows here have no frame, in line with ClientRect.
bool AdjustWindowRect(RECT* rect, uint32_t, bool) {
    return rect != nullptr;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Target(hwnd);
    if (!w || !rect)
        return false;
    *rect = w->ClientRect();
    return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Target(hwnd);
    if (!w || !rect)
        return false;
    *rect = w->WindowRect();
    return true;
}

bool ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = Target(hwnd);
    if (!w || !point)
        return false;
    *point = w->ClientToScreen(*point);
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = Target(hwnd);
    if (!w || !point)
        return false;
    *point = w->ScreenToClient(*point);
    return true;
}

// Negative sizes are refused before anything moves. The size can be applied as the client size
// because the two are the same here.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
    Window* w = Target(hwnd);
    if (!w || width < 0 || height < 0)
        return false;
    w->SetPosition(x, y);
    w->SetClientSize(width, height);
    return true;
}

// Only the style can be changed. A result of 0 can mean failure or that the old style was 0.
uint32_t SetWindowLong(HWND hwnd, int index, uint32_t value) {
    Window* w = Target(hwnd);
    if (!w || index != GWL_STYLE)
        return 0;
    uint32_t old = w->Style();
    w->SetStyle(value);
    return old;
}

bool ShowWindow(HWND hwnd, bool show) {
    Window* w = Target(hwnd);
    if (!w)
        return false;
    // Read before Show, since the result is the earlier visibility.
    bool was = (w->Style() & WS_VISIBLE) != 0;
    w->Show(show);
    return was;
}

HWND SetFocus(HWND hwnd) {
    Window* w = Target(hwnd);
    if (!w)
        return 0;
    // Read before SetForeground, which may change the active state.
    HWND previous = w->IsActive() ? w->Handle() : 0;
    w->SetForeground();
    return previous;
}

HWND GetActiveWindow() {
    Window* w = MainWindow();
    return w && w->IsActive() ? w->Handle() : 0;
}

bool GetCursorPos(POINT* point) {
    Window* w = MainWindow();
    if (!w || !point)
        return false;
    *point = w->GetCursorPos();
    return true;
}

bool SetCursorPos(int x, int y) {
    Window* w = MainWindow();
    if (!w)
        return false;
    w->SetCursorPos(x, y);
    return true;
}

bool ClipCursor(const RECT* screenRect) {
    Window* w = MainWindow();
    if (!w)
        return false;
    w->ClipCursor(screenRect);
    return true;
}

int ShowCursor(bool show) {
    Window* w = MainWindow();
    return w ? w->ShowCursor(show) : 0;
}

CursorHandle SetCursor(CursorHandle cursor) {
    Window* w = MainWindow();
    return w ? w->SetCursor(cursor) : 0;
}

int ChangeDisplaySettings(const DisplayMode* mode) {
    Window* w = MainWindow();
    return w ? w->ChangeDisplayMode(mode) : DISP_CHANGE_FAILED;
}

// The native clipboard holds UTF-8 while callers use the game's encoding, so text is converted
// here and back again in GetClipboardText.
bool SetClipboardText(const std::string& cp1258) {
    Window* w = MainWindow();
    if (!w)
        return false;
    w->SetClipboardUtf8(GameTextToUtf8(cp1258));
    return true;
}

std::string GetClipboardText() {
    Window* w = MainWindow();
    return w ? Utf8ToGameText(w->GetClipboardUtf8()) : std::string();
}

}  // namespace platform::window
