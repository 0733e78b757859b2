/*
 * Declares a Window whose overrides mostly store their argument in a member that a getter hands
 * back. Input enters by two ways: Inject sends a WindowEvent through DeliverEvent, the path the
 * class also uses for its own moves and mode changes, while InjectMessage hands a finished message
 * to Post.
 */
#pragma once
// The window without a display: the same interface, fed by tests (events in the form SDL gives
// them, or ready messages), with everything the game asked of it kept for inspection.
#include <map>
#include <optional>

#include "platform/window/Window.h"

namespace platform::window {

// The members declared here have neither locks nor atomics, so a test that reads them while
// another thread drives the window must order the two itself.
class HeadlessWindow final : public Window {
public:
    explicit HeadlessWindow(MessageQueue& queue);
    ~HeadlessWindow() override;

    // Feeding.
    void Inject(const WindowEvent& event) { DeliverEvent(event); }
    void InjectMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
        Post(message, wParam, lParam);
    }

    // The displays the window reports (display 0 is the primary one). Default: one 1920x1080
    // display whose modes are the usual desktop sizes.
    struct Display {
        RECT bounds;
        DisplayMode desktop;
        std::vector<DisplayMode> modes;
    };
    void SetDisplays(std::vector<Display> displays);
    // The index is not checked and no event is sent; out of range, the display queries return
    // empty values.
    void SetWindowDisplay(int display) { windowDisplay_ = display; }

    // What was asked.
    const std::string& Title() const { return title_; }
    bool Visible() const { return visible_; }
    bool Minimized() const { return minimized_; }
    int ForegroundRequests() const { return foregroundRequests_; }
    // Empty in the desktop mode; otherwise the matching entry of the display's list, not the mode
    // as it was requested.
    std::optional<DisplayMode> FullscreenMode() const { return fullscreen_; }
    bool CursorVisible() const { return cursorVisible_; }
    CursorHandle CurrentCursor() const { return cursor_; }
    struct CursorImage {
        int width, height, hotX, hotY;
        std::vector<uint8_t> rgba;
    };
    // Null for 0 or an unknown handle. The pointer leads into cursors_ and stays valid until that
    // cursor is destroyed, since adding others to a map does not move it.
    const CursorImage* FindCursor(CursorHandle h) const;
    std::optional<RECT> CursorClip() const { return clip_; }
    bool ScreenSaverEnabled() const { return screenSaver_; }
    bool TextInputActive() const { return textInput_; }
    RECT TextInputRect() const { return textRect_; }
    int CompositionClears() const { return compositionClears_; }

    // Window interface.
    void SetTitle(const std::string& cp1258Title) override { title_ = cp1258Title; }
    void SetPosition(int x, int y) override;
    void SetClientSize(int width, int height) override;
    RECT WindowRect() const override { return rect_; }
    void Show(bool visible) override { visible_ = visible; }
    void Minimize() override;
    void Restore() override;
    void SetForeground() override { ++foregroundRequests_; }
    int DisplayCount() const override { return static_cast<int>(displays_.size()); }
    int WindowDisplay() const override { return windowDisplay_; }
    RECT DisplayBounds(int display) const override;
    std::vector<DisplayMode> DisplayModes(int display) const override;
    DisplayMode DesktopMode(int display) const override;
    int ChangeDisplayMode(const DisplayMode* mode) override;
    // Follows the last successful ChangeDisplayMode alone: a mode equal to the desktop's still
    // counts as fullscreen.
    bool IsFullscreen() const override { return fullscreen_.has_value(); }
    CursorHandle CreateCursor(const uint8_t* rgba, int width, int height, int hotX,
                              int hotY) override;
    void DestroyCursor(CursorHandle cursor) override;
    CursorHandle SetCursor(CursorHandle cursor) override;
    void ClipCursor(const RECT* screenRect) override;
    // The pointer is where the last mouse event put it; a warp moves it as a motion would.
    POINT GetCursorPos() const override { return ClientToScreen(MouseClientPosition()); }
    void SetCursorPos(int screenX, int screenY) override;
    void SetScreenSaverEnabled(bool enabled) override { screenSaver_ = enabled; }
    void SetClipboardUtf8(const std::string& text) override { clipboard_ = text; }
    std::string GetClipboardUtf8() const override { return clipboard_; }
    void StartTextInput() override { textInput_ = true; }
    void StopTextInput() override { textInput_ = false; }
    void SetTextInputRect(const RECT& clientRect) override { textRect_ = clientRect; }
    void ClearComposition() override { ++compositionClears_; }
    void* NativeHandle() const override { return nullptr; }

protected:
    bool OpenNative(const WindowParams& params) override;
    // Only the visibility changes; title, rectangle, cursors and fullscreen mode can still be read
    // after closing.
    void CloseNative() override { visible_ = false; }
    // A style can show the window but not hide it: without WS_VISIBLE a visible window stays
    // visible. Hiding goes through Show(false) or CloseNative.
    void ApplyStyle(uint32_t style) override { visible_ = (style & WS_VISIBLE) != 0 || visible_; }
    void ApplyCursorVisible(bool visible) override { cursorVisible_ = visible; }

private:
    void AnnounceMode(const DisplayMode& mode);

    std::string title_;
    RECT rect_{};
    bool visible_ = false;
    bool minimized_ = false;
    int foregroundRequests_ = 0;
    std::vector<Display> displays_;
    // Index into displays_, which the display queries check against the list's size.
    int windowDisplay_ = 0;
    std::optional<DisplayMode> fullscreen_;
    bool cursorVisible_ = true;
    CursorHandle cursor_ = 0;
    // Starts at 1 because 0 stands for no cursor, both in cursor_ and as CreateCursor's failure
    // result.
    CursorHandle nextCursor_ = 1;
    std::map<CursorHandle, CursorImage> cursors_;
    // Empty while the pointer is free. The rectangle is only recorded: SetCursorPos does not hold
    // the pointer inside it.
    std::optional<RECT> clip_;
    bool screenSaver_ = true;
    std::string clipboard_;
    bool textInput_ = true;
    RECT textRect_{};
    int compositionClears_ = 0;
};

}  // namespace platform::window
