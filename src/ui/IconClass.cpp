/*
 * Shows one of up to sixteen pictures as a clickable icon and reports presses to its owner. Mouse
 * messages first pass the frame's visibility, then the cursor rectangle, then the topmost-window
 * test; a press sets the pressed flag, and the held and release messages that follow are forwarded
 * only while it is set. Drawing picks the current frame, applies the blink and adds the tooltip
 * and badge on top.
 */
#include "ui/IconClass.h"

#include <cstdlib>

#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

IconClass::IconClass(int x1, int y1, int x2, int y2, OBJECT* newOwner, int newId) {
    classId = ObjectClassId::kButton;
    layer = 19;
    owner = newOwner;
    id = newId;
    visible = 1;
    SetRect(x1, y1, x2, y2);
}

IconClass::IconClass(int x1, int y1, int x2, int y2, OBJECT* newOwner, int newId, int count,
                     const char* const* paths)
    : IconClass(x1, y1, x2, y2, newOwner, newId) {
    if (count > kIconFrames)
        count = kIconFrames;
    if (paths && count > 0)
        frames[0] = UiShell().LoadInterfaceTexture(paths[0], true);
    LoadEach(paths, 1, count);
}

IconClass* IconClass::IconClassEight(int x1, int y1, int x2, int y2, OBJECT* o, int i,
                                     const char* const (&paths)[8]) {
    auto* icon = new IconClass(x1, y1, x2, y2, o, i);
    icon->LoadEach(paths, 0, 8);
    return icon;
}

IconClass* IconClass::IconClassSixteen(int x1, int y1, int x2, int y2, OBJECT* o, int i,
                                       const char* const (&paths)[16]) {
    auto* icon = new IconClass(x1, y1, x2, y2, o, i);
    icon->LoadEach(paths, 0, 16);
    return icon;
}

void IconClass::LoadEach(const char* const* paths, int first, int count) {
    // A null entry is skipped but keeps its number, so later paths still land in their own frames.
    // A null list loads nothing.
    for (int n = first; paths && n < count && n < kIconFrames; ++n)
        if (paths[n])
            frames[n] = UiShell().LoadInterfaceTexture(paths[n], true);
}

void IconClass::SetRect(int x1, int y1, int x2, int y2) {
    x = x1;
    y = y1;
    width = std::abs(x2 - x1);
    height = std::abs(y2 - y1);
}

void IconClass::SetFrame(int n) {
    // An empty frame is refused, so a switch to a picture that did not load keeps the old one on
    // screen.
    if (n >= 0 && n < kIconFrames && frames[n])
        currentFrame = n;
}

void IconClass::SetToolTip(const char* block, uint32_t argb) {
    toolTip.color = argb;
    toolTip.SetBlock(block);
}

// The topmost-window test of an icon on a frame.
bool IconClass::Passes() const {
    WindowManager* wm = TheWindowManager();
    // An icon without a frame has no window that could be covered and passes at once. With a
    // frame, a missing window manager counts as a failed test.
    return !frame || (wm && wm->IsCursorOnControl(this, frame));
}

intptr_t IconClass::OnMessage(int kind, intptr_t param, intptr_t) {
    using namespace UiMessageKind;
    if (!live)
        return 0;
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && (!frame || frame->visible) && visible)
                Draw();
            return 1;
        case kPress:
        case kHeld:
        case kRelease: {
            if (frame && !frame->visible)
                return 1;
            const bool inside = CursorInRect(ScreenX(), ScreenY(), width, height);
            if (!inside) {
                // Sliding off the icon while holding cancels the press, so coming back and
                // releasing there sends no click.
                if (kind == kHeld)
                    pressed = false;
                return 1;
            }
            if (!visible || !Passes())
                return 1;
            if (kind == kPress) {
                ClaimMouse(this);
                pressed = true;
            } else if (!UiShell().CursorDraggingSlot()) {
                // The pressed flag ties a click to a press that began on this icon; a button
                // pressed elsewhere and released here is ignored. Held messages repeat under their
                // own kind.
                if (pressed && owner)
                    SendObjectMessage(owner, kind == kHeld ? kHeldPress : kClick, id, 0);
                if (kind == kRelease)
                    pressed = false;
            }
            return 1;
        }
        case kUpdate:
            if ((!frame || frame->visible) && visible &&
                CursorInRect(ScreenX(), ScreenY(), width, height))
                ClaimMouse(this);
            return 1;
        default:
            return 1;
    }
}

void IconClass::Draw() {
    BeginInterfaceImages();
    const int sx = ScreenX(), sy = ScreenY();
    bool show = true;
    if (blink) {
        const uint32_t now = platform::base::GetTickCount();
        // The unsigned difference stays right when the tick counter wraps to 0. The phase flips at
        // the first draw more than 600 ms after the last flip, so a slow frame rate stretches the
        // blink.
        if (now - lastToggle > kIconBlinkMs) {
            blinkPhase = !blinkPhase;
            lastToggle = now;
        }
        show = blinkPhase != 0;
    }
    if (show)
        DrawTexture(sx, sy, 0, 0, frames[currentFrame], 255);
    const bool hovered = CursorInRect(sx, sy, width, height);
    // Highlighting brings up the tooltip and badge without the mouse, but the topmost-window test
    // still applies. Blinking hides only the picture, not these.
    if ((hovered || highlighted) && Passes()) {
        if (toolTip.lines[0][0])
            toolTip.Show(sx, sy, width, false);
        if (badge.text[0] && badge.shown)
            badge.Draw();
    }
    EndInterfaceImages();
}
