#pragma once
// The horizontal slider of the music player: a groove and a thumb dragged with the left mouse
// button. Its owner hears 1123 (parameter 0, extra the slider's id) on every change of the thumb
// while dragging and once more (parameter 1) when the drag ends.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;

namespace music {
constexpr int kSliderMoved = 1123;
constexpr uint32_t kGrooveColor = 0x88888888u;
constexpr uint32_t kThumbColor = 0xCCCCCCCCu;
}  // namespace music

class SlideCtrl : public INTERBASE {
public:
    // The rectangle is relative to the frame window's position (ownerX, ownerY).
    SlideCtrl(int id, int x1, int y1, int x2, int y2, int32_t* ownerX, int32_t* ownerY,
              OBJECT* owner, InterWindow* frame = nullptr);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetRange(int range) { range_ = range; }
    void SetValue(int value);
    int GetValue() const;
    int ThumbOffset() const { return offset_; }
    int Id() const { return id_; }
    void Draw();

private:
    bool FrameAllows() const;
    int Left() const { return *ownerX_ + x1_; }

    int32_t id_;
    int32_t x1_, y1_, x2_, y2_;
    int32_t* ownerX_;
    int32_t* ownerY_;
    int32_t range_ = 100;
    int32_t offset_ = 0;
    bool dragging_ = false;
    InterWindow* frame_;
};
