/*
 * Draws a horizontal slider and turns mouse input into a thumb offset and messages to its owner.
 * The state is offset_, the thumb's distance in pixels from the left edge; values are computed
 * from it with range_. A press begins a drag, updates move the thumb and a release ends it. The
 * frame's position is read through pointers, so the frame must outlive the slider.
 */
#include "windows/music/SlideCtrl.h"

#include <algorithm>

#include "framework/ObjectMessage.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

using namespace music;

SlideCtrl::SlideCtrl(int id, int x1, int y1, int x2, int y2, int32_t* ownerX, int32_t* ownerY,
                     OBJECT* newOwner, InterWindow* frame)
    : id_(id), x1_(x1), y1_(y1), x2_(x2), y2_(y2), ownerX_(ownerX), ownerY_(ownerY),
      frame_(frame) {
    classId = ObjectClassId::kFrameWindow;
    owner = newOwner;
    visible = 1;
    x = x1;
    y = y1;
    width = x2 - x1;
    height = y2 - y1;
    LinkParent(ownerX, ownerY);
}

// Set the range first, as a later SetRange does not move the thumb. On a 70-pixel slider with
// range 100, 50 puts the thumb at 35.
void SlideCtrl::SetValue(int value) {
    offset_ = range_ != 0 ? static_cast<int32_t>(static_cast<int64_t>(x2_ - x1_) * value / range_)
                          : 0;
    offset_ = std::clamp(offset_, 0, x2_ - x1_);
}

// Both divisions round down, so a value may come back lower: 33 of 100 on 70 pixels is stored as
// 23 and read as 32.
int SlideCtrl::GetValue() const {
    const int span = x2_ - x1_;
    return span != 0 ? static_cast<int>(static_cast<int64_t>(range_) * offset_ / span) : 0;
}

bool SlideCtrl::FrameAllows() const {
    return frame_ == nullptr || frame_->IsInputActive();
}

void SlideCtrl::Draw() {
    const int ox = *ownerX_, oy = *ownerY_;
    const int m = y1_ + (y2_ - y1_) / 2;
    DrawColorRect(ox + x1_, oy + m - 1, ox + x2_, oy + m + 1, kGrooveColor);
    DrawColorRect(ox + x1_ + offset_ - 2, oy + y1_, ox + x1_ + offset_ + 2, oy + y2_, kThumbColor);
}

intptr_t SlideCtrl::OnMessage(int kind, intptr_t param, intptr_t extra) {
    using namespace UiMessageKind;
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && visible)
                Draw();
            return 1;
        case kPress: {
            const int mx = UiShell().MouseX(), my = UiShell().MouseY();
            if (param == 120 && visible && FrameAllows() && mx >= Left() &&
                mx <= *ownerX_ + x2_ && my >= *ownerY_ + y1_ && my <= *ownerY_ + y2_)
                dragging_ = true;
            return 1;
        }
        case kUpdate: {
            if (!FrameAllows())
                return 1;
            if (visible && CursorInRect(Left(), *ownerY_ + y1_, x2_ - x1_, y2_ - y1_))
                ClaimMouse(this);
            if (dragging_) {
                // The rectangle is tested at the press alone, so a drag goes on outside it with
                // the thumb held at the nearer end. A press away from the thumb makes it jump to
                // the cursor here.
                const int next = std::clamp(UiShell().MouseX() - Left(), 0, x2_ - x1_);
                if (next != offset_) {
                    offset_ = next;
                    if (owner)
                        SendObjectMessage(owner, kSliderMoved, 0, id_);
                }
            }
            return 1;
        }
        case kRelease:
            if (!FrameAllows())
                return 1;
            // Sent even if the thumb did not move.
            if (dragging_ && owner)
                SendObjectMessage(owner, kSliderMoved, 1, id_);
            dragging_ = false;
            return 1;
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}
