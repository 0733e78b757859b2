// The SDL2 window. Events are read on the main thread while the game peeks or waits for
// messages; a post from another thread pushes a wake-up event so that a blocked GetMessage
// returns.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/base/DebugOutput.h"
#include "platform/window/GameText.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/SdlVideo.h"
#include "platform/window/Window.h"

namespace platform::window {

// Our key names are SDL's scan codes.
#define CLIENT_SAME_KEY(ours, sdl) static_assert(static_cast<int>(ours) == static_cast<int>(sdl))
// Translate hands SDL's scan codes on without a lookup, so the two enums must agree. The checks
// sit mostly at the ends of runs and beside gaps in the numbering; a mismatch stops the build.
CLIENT_SAME_KEY(SC_A, SDL_SCANCODE_A);
CLIENT_SAME_KEY(SC_Z, SDL_SCANCODE_Z);
CLIENT_SAME_KEY(SC_0, SDL_SCANCODE_0);
CLIENT_SAME_KEY(SC_RETURN, SDL_SCANCODE_RETURN);
CLIENT_SAME_KEY(SC_F12, SDL_SCANCODE_F12);
CLIENT_SAME_KEY(SC_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN);
CLIENT_SAME_KEY(SC_UP, SDL_SCANCODE_UP);
CLIENT_SAME_KEY(SC_KP_ENTER, SDL_SCANCODE_KP_ENTER);
CLIENT_SAME_KEY(SC_KP_0, SDL_SCANCODE_KP_0);
CLIENT_SAME_KEY(SC_NONUSBACKSLASH, SDL_SCANCODE_NONUSBACKSLASH);
CLIENT_SAME_KEY(SC_F24, SDL_SCANCODE_F24);
CLIENT_SAME_KEY(SC_STOP, SDL_SCANCODE_STOP);
CLIENT_SAME_KEY(SC_KP_COMMA, SDL_SCANCODE_KP_COMMA);
CLIENT_SAME_KEY(SC_INTERNATIONAL1, SDL_SCANCODE_INTERNATIONAL1);
CLIENT_SAME_KEY(SC_LANG1, SDL_SCANCODE_LANG1);
CLIENT_SAME_KEY(SC_LANG2, SDL_SCANCODE_LANG2);
CLIENT_SAME_KEY(SC_SYSREQ, SDL_SCANCODE_SYSREQ);
CLIENT_SAME_KEY(SC_LCTRL, SDL_SCANCODE_LCTRL);
CLIENT_SAME_KEY(SC_RGUI, SDL_SCANCODE_RGUI);
CLIENT_SAME_KEY(SC_AUDIONEXT, SDL_SCANCODE_AUDIONEXT);
CLIENT_SAME_KEY(SC_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE);
CLIENT_SAME_KEY(SC_AC_BOOKMARKS, SDL_SCANCODE_AC_BOOKMARKS);
CLIENT_SAME_KEY(SC_SLEEP, SDL_SCANCODE_SLEEP);
// The key table has SC_COUNT entries, so this also keeps every SDL scan code within its index
// range.
CLIENT_SAME_KEY(SC_COUNT, SDL_NUM_SCANCODES);
#undef CLIENT_SAME_KEY

namespace {

// Window on top of SDL. Events flow one way: PumpEvents or WaitForEvents reads them from SDL,
// Translate turns each into a WindowEvent, and DeliverEvent of the base class takes it from there.
// The video subsystem is held from StartVideo to the destructor, longer than the native window,
// which OpenNative makes and CloseNative destroys. While there is no native window, the calls that
// need one do nothing or return an empty result.
class SdlWindow final : public Window {
public:
    explicit SdlWindow(MessageQueue& queue) : Window(queue) {}
    // Destroy is called here and not left to the base destructor, because by then virtual calls
    // would no longer reach this class's overrides such as CloseNative. The order matters: the
    // window goes while SDL's video is still up, then the queue stops pushing SDL events, and the
    // video reference is given back last.
    ~SdlWindow() override {
        Destroy();
        queue_().SetPostNotifier(nullptr);
        if (videoStarted_)
            ReleaseSdlVideo(SDL_INIT_EVENTS);
    }

    // MakeWindow calls this early to learn whether there is a display at all; OpenNative calls it
    // only if that has not happened. On failure nothing is held and no notifier is installed, so
    // the destructor has nothing to release.
    bool StartVideo() {
        // Lets SDL send a composition too long for its fixed event buffer as SDL_TEXTEDITING_EXT,
        // which Translate handles.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        // The click that brings the window to the front also arrives as a click.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A fullscreen window stays up when the focus goes to another window, for example on a
        // second display.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (!AcquireSdlVideo(SDL_INIT_EVENTS))
            return false;
        // The destructor releases with the same SDL_INIT_EVENTS flag, and only when this is set,
        // so the reference counts stay paired.
        videoStarted_ = true;
        wakeEvent_ = SDL_RegisterEvents(1);
        uint32_t type = wakeEvent_;
        // The lambda captures the event number and not this, because Post runs its own copy of the
        // notifier outside the queue's lock and may still be running it when the notifier is
        // replaced.
        queue_().SetPostNotifier([type] {
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);  // thread-safe
        });
        return true;
    }

    // Empties SDL's queue, delivering each event before the next is read, so events reach the game
    // in SDL's order.
    void PumpEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            Translate(e);
    }

    // Handles one event at most; others that are ready stay for PumpEvents. The sequence number is
    // not needed: a post made just before the wait has already left its wake-up event in SDL's
    // queue, and the wait returns with it.
    void WaitForEvents(uint64_t) override {
        SDL_Event e;
        // The timeout only guards against a lost wake-up; posts wake the wait at once.
        if (SDL_WaitEventTimeout(&e, 250))
            Translate(e);
    }

    // SDL takes UTF-8, so the title is converted from the game's own text encoding first.
    void SetTitle(const std::string& t) override {
        if (window_)
            SDL_SetWindowTitle(window_, GameTextToUtf8(t).c_str());
    }
    void SetPosition(int x, int y) override {
        if (window_)
            SDL_SetWindowPosition(window_, x, y);
    }
    void SetClientSize(int w, int h) override {
        if (window_)
            SDL_SetWindowSize(window_, w, h);
    }
    // SDL's position and size are those of the client area, without title bar and borders. Right
    // and bottom are exclusive: 800x600 at (100, 50) gives {100, 50, 900, 650}.
    RECT WindowRect() const override {
        if (!window_)
            return RECT{};
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        return RECT{x, y, x + w, y + h};
    }
    void Show(bool visible) override {
        if (!window_)
            return;
        if (visible)
            SDL_ShowWindow(window_);
        else
            SDL_HideWindow(window_);
    }
    void Minimize() override {
        if (window_)
            SDL_MinimizeWindow(window_);
    }
    void Restore() override {
        if (window_)
            SDL_RestoreWindow(window_);
    }
    void SetForeground() override {
        if (window_)
            SDL_RaiseWindow(window_);
    }

    // SDL reports an error as a negative number, which becomes no displays here and display 0 in
    // WindowDisplay.
    int DisplayCount() const override { return std::max(0, SDL_GetNumVideoDisplays()); }
    int WindowDisplay() const override {
        return window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    }
    RECT DisplayBounds(int display) const override {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(display, &r) != 0)
            return RECT{};
        return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    }
    // SDL counts only the bits in use, so a format with 8 unused bits beside its colours comes out
    // as 24.
    static int Depth(uint32_t format) {
        int bpp = SDL_BITSPERPIXEL(format);
        return bpp == 24 ? 32 : bpp;  // X8R8G8B8 counts as 32 bits, as the game expects
    }
    // Lists what the display offers, sorted and without repeats. If SDL cannot count the modes, n
    // is negative, the loop does not run and the list is empty.
    std::vector<DisplayMode> DisplayModes(int display) const override {
        std::vector<DisplayMode> modes;
        int n = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(display, i, &m) != 0)
                continue;
            int depth = Depth(m.format);
            modes.push_back(DisplayMode{m.w, m.h, depth, m.refresh_rate});
            // The desktop runs every size at its own depth; a 16-bit request gets the same size.
            if (depth == 32)
                modes.push_back(DisplayMode{m.w, m.h, 16, m.refresh_rate});
        }
        // Width first, then height, depth and refresh rate, so 800x600 at 16 bits comes before
        // 800x600 at 32.
        auto key = [](const DisplayMode& m) {
            return std::make_tuple(m.width, m.height, m.bitsPerPixel, m.refreshRate);
        };
        std::sort(modes.begin(), modes.end(),
                  [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
        // unique removes only neighbours, hence the sort before it. Repeats do arise: two SDL
        // formats of one size, one with alpha and one with unused bits, both become depth 32.
        modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
        return modes;
    }
    DisplayMode DesktopMode(int display) const override {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(display, &m) != 0)
            return DisplayMode{};
        return DisplayMode{m.w, m.h, Depth(m.format), m.refresh_rate};
    }
    // A null mode returns to the desktop; otherwise the window goes fullscreen in a mode of
    // exactly the size asked for. Each failure returns before fullscreen_ changes and before an
    // event is sent.
    int ChangeDisplayMode(const DisplayMode* mode) override {
        if (!window_)
            return DISP_CHANGE_FAILED;
        if (!mode) {
            if (SDL_SetWindowFullscreen(window_, 0) != 0)
                return DISP_CHANGE_FAILED;
            fullscreen_ = false;
        } else {
            // The format is left at zero, so SDL picks the depth itself. This is how the 16-bit
            // entries made up by DisplayModes can be set: only their size and refresh rate are
            // passed on.
            SDL_DisplayMode want{};
            want.w = mode->width;
            want.h = mode->height;
            want.refresh_rate = mode->refreshRate;
            SDL_DisplayMode got{};
            // SDL's closest mode may be larger than the request, so the size is compared again:
            // asking for 1000x700 where 1024x768 is the nearest fails here instead of giving the
            // game a size it did not ask for. The refresh rate may differ.
            if (!SDL_GetClosestDisplayMode(WindowDisplay(), &want, &got) || got.w != mode->width ||
                got.h != mode->height)
                return DISP_CHANGE_FAILED;
            // The mode is stored on the window first, because SDL_WINDOW_FULLSCREEN switches the
            // display to the stored one.
            if (SDL_SetWindowDisplayMode(window_, &got) != 0 ||
                SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)
                return DISP_CHANGE_FAILED;
            fullscreen_ = true;
        }
        // The event reports the mode as requested, so a game that asked for 16 bits is told 16
        // even though the display runs at its own depth.
        DisplayMode now = mode ? *mode : DesktopMode(WindowDisplay());
        WindowEvent changed =
            WindowEvent::Of(WindowEvent::Kind::DisplayChanged, now.width, now.height);
        changed.bitsPerPixel = now.bitsPerPixel;
        // Delivered before the call returns, so handlers run inside ChangeDisplayMode and already
        // see the new IsFullscreen.
        DeliverEvent(changed);
        return DISP_CHANGE_SUCCESSFUL;
    }
    bool IsFullscreen() const override { return fullscreen_; }

    // Takes w * h pixels of four bytes each, rows without padding, in the memory order red, green,
    // blue, alpha. Returns 0 for null pixels or a side outside 1 to 256.
    CursorHandle CreateCursor(const uint8_t* rgba, int w, int h, int hx, int hy) override {
        if (!rgba || w <= 0 || h <= 0 || w > 256 || h > 256)
            return 0;
        // The surface borrows the caller's pixels and does not copy them, so rgba must stay valid
        // until the cursor is made. SDL's parameter is not const, which is the only reason for the
        // cast.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32,
                                                            w * 4, SDL_PIXELFORMAT_RGBA32);
        if (!s)
            return 0;
        // The hot spot is clamped into the image, since SDL refuses one outside it: in a 32x32
        // cursor, 40 becomes 31.
        SDL_Cursor* c =
            SDL_CreateColorCursor(s, std::clamp(hx, 0, w - 1), std::clamp(hy, 0, h - 1));
        SDL_FreeSurface(s);
        // A driver without cursors (offscreen, dummy) still gets a handle: the game's cursor
        // state goes on as usual and the pointer simply keeps the system's look.
        if (!c)
            base::OutputDebugStringA("window: no native cursor on this video driver\n");
        // Numbers count up and are not reused, not even after CloseNative, so an old handle cannot
        // come to mean a newer cursor.
        CursorHandle id = nextCursor_++;
        cursors_[id] = c;
        return id;
    }
    void DestroyCursor(CursorHandle cursor) override {
        auto it = cursors_.find(cursor);
        if (it == cursors_.end())
            return;
        // The cursor in use is deselected first, which hides the pointer and keeps current_ from
        // naming a handle that is gone.
        if (current_ == cursor)
            SetCursor(0);
        SDL_FreeCursor(it->second);
        cursors_.erase(it);
    }
    // Returns the handle that was selected before. 0 selects no cursor and hides the pointer; an
    // unknown handle changes nothing.
    CursorHandle SetCursor(CursorHandle cursor) override {
        CursorHandle old = current_;
        auto it = cursors_.find(cursor);
        if (cursor != 0 && it == cursors_.end())
            return old;
        current_ = cursor;
        // A handle without a native cursor is still selected, so later calls return it as usual.
        if (cursor != 0 && it->second)
            SDL_SetCursor(it->second);
        UpdateCursorShown();
        return old;
    }
    void ClipCursor(const RECT* r) override {
        if (!window_)
            return;
        if (!r) {
            SDL_SetWindowMouseRect(window_, nullptr);
            return;
        }
        // The rectangle comes in screen coordinates and SDL wants it relative to the window, so
        // its corner is converted while width and height carry over. With the client area at (100,
        // 50), {100, 50, 900, 650} becomes 800x600 at (0, 0).
        POINT tl = ScreenToClient(POINT{r->left, r->top});
        SDL_Rect cr{tl.x, tl.y, r->right - r->left, r->bottom - r->top};
        SDL_SetWindowMouseRect(window_, &cr);
    }
    POINT GetCursorPos() const override {
        int x = 0, y = 0;
        // Desktop coordinates, the same as SetCursorPos uses, not relative to the window.
        SDL_GetGlobalMouseState(&x, &y);
        return POINT{x, y};
    }
    void SetCursorPos(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
    void SetScreenSaverEnabled(bool enabled) override {
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }
    void SetClipboardUtf8(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
    std::string GetClipboardUtf8() const override {
        // SDL hands over a string of its own allocation, so it is copied and then freed with
        // SDL_free. A null result reads as empty text.
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        SDL_free(t);
        return s;
    }
    void StartTextInput() override { SDL_StartTextInput(); }
    void StopTextInput() override { SDL_StopTextInput(); }
    void SetTextInputRect(const RECT& r) override {
        // Tells the input method where the text is being typed. A caret with no width still gets
        // one pixel: {10, 20, 10, 36} becomes 1x16.
        SDL_Rect sr{r.left, r.top, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top)};
        SDL_SetTextInputRect(&sr);
    }
    void ClearComposition() override { SDL_ClearComposition(); }
    void* NativeHandle() const override { return window_; }

protected:
    // Can run again after CloseNative: the video reference is kept and only the window is new. If
    // the window cannot be made, that reference stays until the destructor.
    bool OpenNative(const WindowParams& p) override {
        if (!videoStarted_ && !StartVideo())
            return false;
        // The renderer creates its context on this window; the frame buffer is chosen here.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        // These settings are global to SDL and are read when the window is created, so they must
        // come before SDL_CreateWindow. UseDeviceGlAttributes writes the same ones with other
        // values, which is why they are set afresh for each window.
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
        // The window style bits map onto SDL's flags: no WS_CAPTION means no border, and
        // WS_THICKFRAME means the user can resize.
        flags |= (p.style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (!(p.style & WS_CAPTION))
            flags |= SDL_WINDOW_BORDERLESS;
        if (p.style & WS_THICKFRAME)
            flags |= SDL_WINDOW_RESIZABLE;
        window_ =
            SDL_CreateWindow(GameTextToUtf8(p.title).c_str(), p.x, p.y, p.width, p.height, flags);
        if (!window_) {
            base::OutputDebugStringA("window: SDL_CreateWindow failed\n");
            return false;
        }
        return true;
    }
    // The cursors go with the window, so handles made before are unknown afterwards. A null entry
    // is fine for SDL_FreeCursor.
    void CloseNative() override {
        for (auto& [id, c] : cursors_)
            SDL_FreeCursor(c);
        cursors_.clear();
        current_ = 0;
        if (window_)
            SDL_DestroyWindow(window_);
        // Null is what the other methods test to see that there is no window.
        window_ = nullptr;
    }
    void ApplyStyle(uint32_t style) override {
        if (!window_)
            return;
        SDL_SetWindowBordered(window_, (style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window_, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
        // This only ever shows the window: a style without WS_VISIBLE leaves it as it is, and
        // hiding is done by Show.
        if (style & WS_VISIBLE)
            SDL_ShowWindow(window_);
    }
    void ApplyCursorVisible(bool visible) override {
        cursorShown_ = visible;
        UpdateCursorShown();
    }

private:
    MessageQueue& queue_() { return Queue(); }

    // The pointer shows only when it is switched on and a cursor is selected. Both SetCursor and
    // ApplyCursorVisible end here, so their order does not matter.
    void UpdateCursorShown() {
        SDL_ShowCursor(cursorShown_ && current_ != 0 ? SDL_ENABLE : SDL_DISABLE);
    }

    // Fills one WindowEvent and delivers it at the end; a return on the way drops the event.
    void Translate(const SDL_Event& e) {
        using K = WindowEvent::Kind;
        WindowEvent w;
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                w.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
                w.scancode = e.key.keysym.scancode;
                w.repeat = e.key.repeat != 0;
                // The NumLock state at the time of the key goes along, because it decides the
                // virtual key of the keypad digits.
                w.numLock = (e.key.keysym.mod & KMOD_NUM) != 0;
                break;
            case SDL_TEXTINPUT:
                w.kind = K::TextInput;
                w.text = e.text.text;
                break;
            case SDL_TEXTEDITING:
                w.kind = K::TextEditing;
                w.text = e.edit.text;
                w.editStart = e.edit.start;
                break;
            case SDL_TEXTEDITING_EXT:
                w.kind = K::TextEditing;
                w.text = e.editExt.text ? e.editExt.text : "";
                w.editStart = e.editExt.start;
                // With this event SDL passes ownership of the text to the receiver. It is freed
                // after w.text has its copy.
                SDL_free(e.editExt.text);
                break;
            case SDL_MOUSEMOTION:
                w.kind = K::MouseMotion;
                w.x = e.motion.x;
                w.y = e.motion.y;
                w.relX = e.motion.xrel;
                w.relY = e.motion.yrel;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                w.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseButtonDown : K::MouseButtonUp;
                w.button = e.button.button;
                w.clicks = e.button.clicks;
                w.x = e.button.x;
                w.y = e.button.y;
                break;
            case SDL_MOUSEWHEEL: {
                // A system set to reversed scrolling sends the values negated and says so; turning
                // them back keeps positive y meaning away from the user. A reversed -1 becomes 1.
                int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
                w.kind = K::MouseWheel;
                w.wheelX = e.wheel.x * flip;
                w.wheelY = e.wheel.y * flip;
                break;
            }
            case SDL_DISPLAYEVENT: {
                if (e.display.event != SDL_DISPLAYEVENT_CONNECTED &&
                    e.display.event != SDL_DISPLAYEVENT_DISCONNECTED)
                    return;
                // The event itself carries no size, so the desktop mode of the display the window
                // is on now is looked up. Other display events, such as a change of orientation,
                // are dropped above.
                DisplayMode d = DesktopMode(WindowDisplay());
                w.kind = K::DisplayChanged;
                w.x = d.width;
                w.y = d.height;
                w.bitsPerPixel = d.bitsPerPixel;
                break;
            }
            case SDL_WINDOWEVENT:
                // SDL has one event queue for all windows, so events of others, such as the hidden
                // one from CreateGlSurface, are filtered out by id.
                if (!window_ || e.window.windowID != SDL_GetWindowID(window_))
                    return;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        w.kind = K::FocusGained;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        w.kind = K::FocusLost;
                        break;
                    case SDL_WINDOWEVENT_MOVED:
                        w.kind = K::Moved;
                        w.x = e.window.data1;
                        w.y = e.window.data2;
                        break;
                    // SDL sends this for every change of size, also one made by SetClientSize.
                    // SDL_WINDOWEVENT_RESIZED, which follows it for changes from outside, falls to
                    // the default and is not reported twice.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        w.kind = K::Resized;
                        w.x = e.window.data1;
                        w.y = e.window.data2;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        w.kind = K::Minimized;
                        break;
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        w.kind = K::Maximized;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        w.kind = K::Restored;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        w.kind = K::Close;
                        break;
                    default:
                        return;
                }
                break;
            default:
                return;  // the wake-up event and everything the game does not see
        }
        // Handlers run inside this call, before the next SDL event is read.
        DeliverEvent(w);
    }

    SDL_Window* window_ = nullptr;
    bool videoStarted_ = false;
    uint32_t wakeEvent_ = 0;
    bool fullscreen_ = false;
    // The value is null when the video driver could not make the cursor.
    std::map<CursorHandle, SDL_Cursor*> cursors_;
    // 0 or a key of cursors_.
    CursorHandle current_ = 0;
    CursorHandle nextCursor_ = 1;
    bool cursorShown_ = true;
};

// Only the exact lower-case value counts; unset or anything else means no.
bool WantsNullVideo() {
    const char* v = std::getenv("CLIENT_VIDEO");
    return v && std::strcmp(v, "null") == 0;
}

}  // namespace

// Headless is used when asked for, or under Auto when the environment says so; an explicit Sdl
// ignores the environment. If SDL does not start, Sdl yields null so the caller learns of it,
// while Auto falls back to the headless window.
std::unique_ptr<Window> MakeWindow(WindowBackend backend, MessageQueue& queue) {
    if (backend == WindowBackend::Headless || (backend == WindowBackend::Auto && WantsNullVideo()))
        return std::make_unique<HeadlessWindow>(queue);
    auto sdl = std::make_unique<SdlWindow>(queue);
    // Only the video subsystem is started here; the native window comes later, through OpenNative.
    if (sdl->StartVideo())
        return sdl;
    if (backend == WindowBackend::Sdl)
        return nullptr;
    base::OutputDebugStringA("window: no display, using the headless window\n");
    return std::make_unique<HeadlessWindow>(queue);
}

}  // namespace platform::window
