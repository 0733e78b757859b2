/*
 * Keeps the registered frame windows in one fixed table whose order is the z-order, with index 0
 * in front. Drawing walks it from the back, while Escape and the hit tests walk it from the front,
 * so the window seen on top also answers first. Showing and sorting move a window forward through
 * Raise; hiding moves it behind the unbroken run of entries that follows it. Beside the table, a
 * map remembers the frame slot and highest page of each linked control.
 */
#include "ui/WindowManager.h"

#include "ui/web/CWndBrowser.h"

#include <cstdlib>

#include "framework/Log.h"
#include "ui/FeatureRules.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"

namespace {
WindowManager* g_manager = nullptr;

bool StrictlyInside(const InterWindow* w, int mx, int my) {
    // The edges do not count: a window at x 100 with width 50 takes the mouse from 101 to 149.
    return w->x < mx && mx < w->x + w->width && w->y < my && my < w->y + w->height;
}
}  // namespace

WindowManager* TheWindowManager() {
    return g_manager;
}

void HideFrames(std::span<InterWindow* const> frames) {
    if (WindowManager* wm = TheWindowManager())
        for (InterWindow* f : frames)
            wm->HideWindow(f);
}

void HideFrames(std::initializer_list<InterWindow*> frames) {
    HideFrames(std::span<InterWindow* const>(frames.begin(), frames.size()));
}

void ShowFrame(InterWindow* frame, bool show, bool activate) {
    if (!frame)
        return;
    // ShowWindow does not set this flag, and without a manager setting it is all that happens.
    frame->visible = show ? 1 : 0;
    if (WindowManager* wm = TheWindowManager()) {
        if (show)
            wm->ShowWindow(frame, activate);
        else
            wm->HideWindow(frame);
    }
}

WindowManager::WindowManager() {
    classId = ObjectClassId::kWindowManager;
    layer = kInterBaseLayer;
    g_manager = this;
    DeleteAllWindows();
    UiShell().AddKeyHandler(UiInputCode::kEscape, this);
}

WindowManager::~WindowManager() {
    DeleteOwnedObjects();
    // A newer manager may have taken over the pointer already; it is then left alone.
    if (g_manager == this)
        g_manager = nullptr;
}

intptr_t WindowManager::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw) {
        // Last index first, so that the front window paints over the others.
        for (int i = kWindowTableSize - 1; i >= 0; --i)
            if (table_[i])
                table_[i]->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        // A page on its way shows its loading picture over the windows it belongs to.
        DrawOpenBrowsers();
    } else if (kind == UiMessageKind::kPress && param == UiInputCode::kEscape) {
        // The first window that returns nonzero claims the key and ends the round; the feature
        // rules hear of it only when none did.
        for (int i = 0; i < kWindowTableSize; ++i)
            if (table_[i] && table_[i]->OnMessage(UiMessageKind::kPress, param, 0) != 0)
                return 1;
        FeatureRules().EscapeUnclaimed();
    }
    return 1;
}

int WindowManager::IndexOf(const InterWindow* window) const {
    // Free entries are null too, so a null window would otherwise match the first of them.
    if (!window)
        return -1;
    for (int i = 0; i < kWindowTableSize; ++i)
        if (table_[i] == window)
            return i;
    return -1;
}

bool WindowManager::RegisterWindow(InterWindow* window) {
    if (!window)
        return false;
    for (int i = 0; i < kWindowTableSize; ++i) {
        // The first free entry is taken, so a hole left by UnregisterWindow is filled again.
        // tableIndex records only this starting place; the moves below do not update it.
        if (!table_[i]) {
            table_[i] = window;
            window->tableIndex = i;
            return true;
        }
    }
    LogLine("window table full");  // refused: nothing is written past the table
    return false;
}

bool WindowManager::UnregisterWindow(InterWindow* window) {
    const int i = IndexOf(window);
    if (i < 0)
        return false;
    // The entry becomes a hole and the rest stay where they are, which is why the walks over the
    // table test for null.
    table_[i] = nullptr;
    return true;
}

// Moves the window forward to the first entry that is empty or has no higher layer, shifting those
// between back by one. With layers 250, 64, 64 and the last window raised, target is 1 and current
// is 2: entry 1 moves to 2 and the window takes 1, still behind the 250.
void WindowManager::Raise(InterWindow* window, bool activate, bool keepLayerZero) {
    int target = -1;
    int current = -1;
    for (int i = 0; i < kWindowTableSize; ++i) {
        InterWindow* w = table_[i];
        // Clears the flag on every registered window, the raised one included; ShowWindow sets it
        // again afterwards.
        if (activate && w)
            w->active = 0;
        if (target < 0 && (!w || w->windowLayer <= window->windowLayer))
            target = i;
        if (w == window)
            current = i;
    }
    if (current < 0)
        return;  // not registered
    // Showing leaves a layer 0 window in its place, while SortWindow passes false and moves it
    // too.
    if (keepLayerZero && window->windowLayer == kLayerNone)
        return;
    // The window itself passes the target test, so target is never behind current; when they are
    // equal it already stands right.
    if (target >= 0 && current > target) {
        // Runs from the back so that each entry is copied before it is overwritten.
        for (int i = current; i > target; --i)
            table_[i] = table_[i - 1];
        table_[target] = window;
    }
}

bool WindowManager::ShowWindow(InterWindow* window, bool activate) {
    if (!window)
        return false;
    Raise(window, activate, true);
    // Must follow Raise, which has just cleared the active flags.
    if (activate)
        window->active = 1;
    return true;
}

void WindowManager::SortWindow(InterWindow* window) {
    if (window)
        Raise(window, false, false);
}

bool WindowManager::HideWindow(InterWindow* window) {
    if (!window)
        return false;
    int i = IndexOf(window);
    if (i >= 0) {
        // Closes the gap up to the first empty entry or the table's end. Hiding A in A, B, C gives
        // B, C, A, and B becomes active because it now stands at index 0.
        while (i < kWindowTableSize - 1 && table_[i + 1]) {
            table_[i] = table_[i + 1];
            table_[i]->active = i == 0 ? 1 : 0;
            ++i;
        }
        table_[i] = window;
    }
    window->active = 0;
    window->visible = 0;
    // Told last, when the order and both flags are already settled.
    FeatureRules().OnWindowHidden(window);
    return true;
}

void WindowManager::BringToFront(InterWindow* window) {
    int i = IndexOf(window);
    if (i < 0)
        return;
    const bool topmost = window->windowLayer == kLayerTopmost;
    for (; i > 0; --i) {
        InterWindow* before = table_[i - 1];
        // A window below the topmost layer stops behind a visible topmost one. Unlike Raise, this
        // passes hidden topmost windows and ignores the other layers.
        if (!topmost && before && before->visible && before->windowLayer == kLayerTopmost)
            break;
        table_[i] = before;
    }
    table_[i] = window;
}

void WindowManager::SnapWindow() {
    InterWindow* front = table_[0];
    if (!front || !front->dragging)
        return;
    // The edges are read once, so each comparison uses the position from before the snap, and the
    // last match on an axis wins. With L at 102 and a neighbour's right edge at 100 the distance
    // is 2 and x becomes 100; a distance of 3 does not snap.
    const int L = front->x, T = front->y, R = front->x + front->width, B = front->y + front->height;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    for (int i = 1; i < kWindowTableSize; ++i) {
        const InterWindow* o = table_[i];
        if (!o || !o->visible)
            continue;
        const int oL = o->x, oT = o->y, oR = o->x + o->width, oB = o->y + o->height;
        if (std::abs(L - oR) < kSnapDistance)
            front->x = oR;
        if (std::abs(R - oL) < kSnapDistance)
            front->x = oL - front->width;
        if (std::abs(T - oB) < kSnapDistance)
            front->y = oB;
        if (std::abs(B - oT) < kSnapDistance)
            front->y = oT - front->height;
        if (std::abs(L) < kSnapDistance)
            front->x = 0;
        if (std::abs(sw - R) < kSnapDistance)
            front->x = sw - front->width;
        if (std::abs(T) < kSnapDistance)
            front->y = 0;
        if (std::abs(sh - B) < kSnapDistance)
            front->y = sh - front->height;
    }
}

void WindowManager::DeleteAllWindows() {
    for (int i = 0; i < kWindowTableSize; ++i) {
        InterWindow* w = table_[i];
        if (!w)
            continue;
        table_[i] = nullptr;  // before the destructor, which unregisters
        delete w;
    }
}

InterWindow* WindowManager::TopUnderCursor() const {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    for (int i = 0; i < kWindowTableSize; ++i) {
        InterWindow* w = table_[i];
        if (w && w->visible && StrictlyInside(w, mx, my))
            return w;
    }
    return nullptr;
}

InterWindow* WindowManager::PressTargetUnderCursor() const {
    if (InterWindow* w = TopUnderCursor())
        return w;
    // Controls may stand outside their frame (the chat's channel buttons right of its box); a
    // press on one is its window's all the same and must not reach the world.
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    for (int i = 0; i < kWindowTableSize; ++i) {
        InterWindow* w = table_[i];
        if (!w || !w->visible)
            continue;
        // Page 0 is searched together with the open page. When page 0 is the open one, the break
        // below saves a second search of it.
        for (const int page : {0, w->GetPage()}) {
            for (int n = 0; n < kFramePageControls; ++n) {
                const INTERBASE* c = w->ChildAt(page, n);
                if (!c)
                    break;
                const int cx = c->ScreenX(), cy = c->ScreenY();
                // The edges count here, unlike in the test against the window's own rectangle.
                if (c->visible && mx >= cx && mx <= cx + c->width && my >= cy &&
                    my <= cy + c->height)
                    return w;
            }
            if (w->GetPage() == 0)
                break;
        }
    }
    return nullptr;
}

bool WindowManager::IsTopUnderCursor(const InterWindow* window) const {
    return window && TopUnderCursor() == window;
}

bool WindowManager::IsCursorOnControl(const INTERBASE* control, const InterWindow* window) const {
    if (!control)
        return false;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    const int cx = control->ScreenX(), cy = control->ScreenY();
    if (mx < cx || mx > cx + control->width || my < cy || my > cy + control->height)
        return false;
    InterWindow* top = TopUnderCursor();
    // With no window under the mouse the control still answers, so one that stands outside its
    // frame works; only another window on top blocks it.
    return !top || top == window;
}

bool WindowManager::IsCursorInWindowRect(int x1, int y1, int x2, int y2,
                                         const InterWindow* window) const {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so
    // adjoining rectangles never both match.
    if (mx < x1 || mx >= x2 || my < y1 || my >= y2)
        return false;
    InterWindow* top = TopUnderCursor();
    return !top || top == window;
}

bool WindowManager::IsCursorInFreeRect(int x1, int y1, int x2, int y2) const {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    return mx >= x1 && mx < x2 && my >= y1 && my < y2 && !TopUnderCursor();
}

bool WindowManager::IsCursorOnAnyWindow() const {
    return TopUnderCursor() != nullptr;
}

bool WindowManager::IsFrontWindow(const InterWindow* window) const {
    return window && table_[0] == window;
}

bool WindowManager::IsCursorOnFrontWindow() const {
    return table_[0] && StrictlyInside(table_[0], UiShell().MouseX(), UiShell().MouseY());
}

void WindowManager::LinkChild(int32_t childSlot, int32_t frameSlot, int32_t page) {
    ChildLink& link = children_[childSlot];
    // The latest frame replaces the earlier one, but the page only rises: a control linked on page
    // 2 and then on page 0 keeps 2.
    link.frameSlot = frameSlot;
    if (page > link.page)
        link.page = page;
}

void WindowManager::UnlinkChild(int32_t childSlot, INTERBASE* control) {
    auto it = children_.find(childSlot);
    if (it == children_.end())
        return;  // never linked: a frame in slot 0 counts too
    // Copied because the erase below ends the life of the map entry.
    const ChildLink link = it->second;
    // The slot may be taken by a new control later; it starts without a frame.
    children_.erase(it);
    for (int i = 0; i < kWindowTableSize; ++i) {
        InterWindow* w = table_[i];
        if (!w || w->slotIndex != link.frameSlot)
            continue;
        if (link.page == 0) {
            w->RemoveControl(control);
        } else {
            // Only the highest page was remembered, so the control may stand on others as well and
            // each page is tried.
            for (int p = 0; p < kFramePageCount; ++p)
                w->RemoveControlFromPage(p, control);
        }
        return;
    }
}
