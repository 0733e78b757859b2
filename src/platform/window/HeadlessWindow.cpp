/*
 * Keeps the window's state in plain members and answers the Window interface from them, with no
 * window system behind it. Moving, resizing, minimizing, restoring and changing the mode update
 * the members first and then send a WindowEvent through DeliverEvent, so its handler sees the new
 * state. The display queries return an empty value for an index out of range, and
 * ChangeDisplayMode relies on them for the window's current display.
 */
#include "platform/window/HeadlessWindow.h"

#include <algorithm>
#include <tuple>

namespace platform::window {

namespace {
// Display modes in the order the game reads them: width, height, depth, refresh ascending.
void SortModes(std::vector<DisplayMode>& modes) {
    auto key = [](const DisplayMode& m) {
        return std::make_tuple(m.width, m.height, m.bitsPerPixel, m.refreshRate);
    };
    // Field by field from the left: 800x600 at 16 bits comes before 800x600 at 32, and both before
    // 1024x768.
    std::sort(modes.begin(), modes.end(),
              [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
    // std::unique drops only neighbouring duplicates, so it depends on the sort above.
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
}
}  // namespace

HeadlessWindow::HeadlessWindow(MessageQueue& queue) : Window(queue) {
    Display d;
    d.bounds = RECT{0, 0, 1920, 1080};
    d.desktop = DisplayMode{1920, 1080, 32, 60};
    // Five sizes at two depths make ten modes; 32 bits is pushed before 16, and SortModes puts
    // them in ascending order.
    for (auto [w, h] :
         {std::pair{800, 600}, {1024, 768}, {1280, 1024}, {1680, 1050}, {1920, 1080}}) {
        d.modes.push_back(DisplayMode{w, h, 32, 60});
        d.modes.push_back(DisplayMode{w, h, 16, 60});
    }
    SortModes(d.modes);
    displays_.push_back(std::move(d));
}

HeadlessWindow::~HeadlessWindow() {
    // Called here because in the base destructor virtual calls no longer reach this class's
    // overrides, such as CloseNative.
    Destroy();
}

bool HeadlessWindow::OpenNative(const WindowParams& params) {
    title_ = params.title;
    // Right and bottom are exclusive edges: x 100 with width 800 gives right 900. No frame is
    // modelled, so this one rectangle is both the window's and the client area's size.
    rect_ = RECT{params.x, params.y, params.x + params.width, params.y + params.height};
    visible_ = (params.style & WS_VISIBLE) != 0;
    return true;
}

void HeadlessWindow::SetDisplays(std::vector<Display> displays) {
    for (Display& d : displays)
        SortModes(d.modes);
    // windowDisplay_ stays as it is; if the new list is too short for it, the display queries
    // return empty values.
    displays_ = std::move(displays);
}

void HeadlessWindow::SetPosition(int x, int y) {
    if (x == rect_.left && y == rect_.top)
        return;
    // The size is taken before the rectangle is replaced: 0,0,800,600 moved to 100,50 becomes
    // 100,50,900,650.
    int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    rect_ = RECT{x, y, x + w, y + h};
    // Before creation only the rectangle changes and no event goes out; SetClientSize keeps the
    // same rule.
    if (IsCreated())
        DeliverEvent(WindowEvent::Of(WindowEvent::Kind::Moved, x, y));
}

void HeadlessWindow::SetClientSize(int width, int height) {
    if (width == rect_.right - rect_.left && height == rect_.bottom - rect_.top)
        return;
    rect_.right = rect_.left + width;
    rect_.bottom = rect_.top + height;
    if (IsCreated())
        DeliverEvent(WindowEvent::Of(WindowEvent::Kind::Resized, width, height));
}

void HeadlessWindow::Minimize() {
    // Only a change of state is announced, so a repeated call sends nothing; Restore mirrors this.
    if (minimized_)
        return;
    minimized_ = true;
    DeliverEvent(WindowEvent::Of(WindowEvent::Kind::Minimized));
}

void HeadlessWindow::Restore() {
    if (!minimized_)
        return;
    minimized_ = false;
    DeliverEvent(WindowEvent::Of(WindowEvent::Kind::Restored));
}

void HeadlessWindow::AnnounceMode(const DisplayMode& m) {
    WindowEvent e = WindowEvent::Of(WindowEvent::Kind::DisplayChanged, m.width, m.height);
    // Width and height travel as the event's two coordinates; the depth has a field of its own.
    e.bitsPerPixel = m.bitsPerPixel;
    DeliverEvent(e);
}

RECT HeadlessWindow::DisplayBounds(int display) const {
    if (display < 0 || display >= DisplayCount())
        return RECT{};
    return displays_[display].bounds;
}

std::vector<DisplayMode> HeadlessWindow::DisplayModes(int display) const {
    if (display < 0 || display >= DisplayCount())
        return {};
    return displays_[display].modes;
}

DisplayMode HeadlessWindow::DesktopMode(int display) const {
    if (display < 0 || display >= DisplayCount())
        return DisplayMode{};
    return displays_[display].desktop;
}

int HeadlessWindow::ChangeDisplayMode(const DisplayMode* mode) {
    // A null mode means back to the desktop mode, which is announced like any other change.
    if (!mode) {
        fullscreen_.reset();
        AnnounceMode(DesktopMode(WindowDisplay()));
        return DISP_CHANGE_SUCCESSFUL;
    }
    std::vector<DisplayMode> modes = DisplayModes(WindowDisplay());
    // A refresh rate of 0 accepts any rate, and since the list is sorted the lowest one wins. With
    // the default display, 1024x768 at 32 bits and rate 0 finds the 60 entry, while rate 75 finds
    // none and fails, leaving fullscreen_ untouched and sending no event.
    auto it = std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.width == mode->width && m.height == mode->height &&
               m.bitsPerPixel == mode->bitsPerPixel &&
               (mode->refreshRate == 0 || m.refreshRate == mode->refreshRate);
    });
    if (it == modes.end())
        return DISP_CHANGE_FAILED;
    // The list's entry is kept rather than the request, so a rate asked for as 0 is stored as the
    // one found.
    fullscreen_ = *it;
    AnnounceMode(*it);
    return DISP_CHANGE_SUCCESSFUL;
}

void HeadlessWindow::SetCursorPos(int screenX, int screenY) {
    POINT c = ScreenToClient(POINT{screenX, screenY});
    // Read before the event is delivered, since delivery moves the pointer: from 10,10 to 30,20
    // the relative motion is 20,10.
    POINT old = MouseClientPosition();
    WindowEvent e = WindowEvent::Of(WindowEvent::Kind::MouseMotion, c.x, c.y);
    e.relX = c.x - old.x;
    e.relY = c.y - old.y;
    DeliverEvent(e);
}

CursorHandle HeadlessWindow::CreateCursor(const uint8_t* rgba, int width, int height, int hotX,
                                          int hotY) {
    if (!rgba || width <= 0 || height <= 0 || width > 256 || height > 256)
        return 0;
    // Copies width * height * 4 bytes, 4096 for a 32x32 image, so the caller's buffer must hold
    // that many and may be freed afterwards.
    CursorImage img{width, height, hotX, hotY,
                    std::vector<uint8_t>(rgba, rgba + static_cast<size_t>(width) * height * 4)};
    // Handles count upwards and are not reused after DestroyCursor, so an old handle does not come
    // to name a newer cursor.
    CursorHandle h = nextCursor_++;
    cursors_.emplace(h, std::move(img));
    return h;
}

void HeadlessWindow::DestroyCursor(CursorHandle cursor) {
    cursors_.erase(cursor);
    if (cursor_ == cursor)
        cursor_ = 0;
}

CursorHandle HeadlessWindow::SetCursor(CursorHandle cursor) {
    CursorHandle old = cursor_;
    // An unknown handle leaves the current cursor in place; 0 is accepted and means none.
    cursor_ = (cursor == 0 || cursors_.count(cursor)) ? cursor : old;
    return old;
}

const HeadlessWindow::CursorImage* HeadlessWindow::FindCursor(CursorHandle h) const {
    auto it = cursors_.find(h);
    return it == cursors_.end() ? nullptr : &it->second;
}

void HeadlessWindow::ClipCursor(const RECT* screenRect) {
    if (screenRect)
        clip_ = *screenRect;
    else
        clip_.reset();
}

}  // namespace platform::window
