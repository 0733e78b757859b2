#pragma once
// A whole number drawn with ten digit pictures on a frame (its anchor), optionally with a label
// picture beside it. A new number can come in with a one-second animation: dropping in from
// above, zooming down from a larger size or spinning digits that settle on the value. The war
// windows show the sides' scores in them, the countdown clock its minutes and seconds.
#include <cstdint>

#include "ui/INTERBASE.h"

namespace rozu {
class cTexture;
}

extern const char* const kScoreDigitPictures[10];

namespace ScoreBoxMode {
constexpr int kStatic = 0;
constexpr int kDropIn = 1;
constexpr int kZoom = 2;
constexpr int kRolling = 3;
constexpr int kRollingDropIn = 4;
constexpr int kRollingZoom = 5;
constexpr int kImmediate = 6;
}  // namespace ScoreBoxMode

constexpr int kScoreBoxMaxDigits = 16;
constexpr uint32_t kScoreBoxAnimationMs = 1000;

class ScoreBox : public INTERBASE {
public:
    // At (x, y) from the anchor's position; alignment 0 left, 1 centred, 2 ending at the place;
    // gap: extra pixels between two digits. The box joins the anchor frame's controls (when the
    // anchor is a frame) so that it draws whenever the frame does.
    ScoreBox(int x, int y, int alignment, int digitCount, INTERBASE* anchor, OBJECT* owner,
             int gap);
    ~ScoreBox() override;

    // Either may be null; the left label stands 20 pixels left of the first digit, the right one
    // just after the digits counted now.
    void SetLabelImages(const char* leftPath, const char* rightPath);
    // The new number (negative shows 0) in the mode; mode 0 shows it at once, any other starts
    // the animation and the old number stays until it ends. With fixed digits the box keeps
    // digitCount places, else as many as the number has.
    void SetCounter(int mode, int value, float scale, uint32_t argb, bool fixedDigits,
                    int digitCount);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The digits the static draw shows for the target value, most significant first.
    void Format(char* out, int size) const;
    // The digit shown at place i (0 = most significant) of the value.
    static int DigitAt(int value, int places, int i);

    INTERBASE* anchor = nullptr;
    int32_t digitWidth = 0, digitHeight = 0;
    rozu::cTexture* leftLabel = nullptr;
    rozu::cTexture* rightLabel = nullptr;
    int32_t leftX = 0, leftY = 0, leftW = 0, leftH = 0;
    int32_t rightX = 0, rightY = 0, rightW = 0, rightH = 0;
    int32_t digitCount = 1;
    int32_t alignment = 0;
    int32_t gap = 0;
    int32_t shownValue = 0;
    int32_t targetValue = 0;
    int32_t mode = ScoreBoxMode::kStatic;
    float scale = 1.0f;
    uint32_t startTick = 0;
    uint32_t color = 0xFFFFFFFFu;
    int32_t alpha = 255;

private:
    void DrawStatic();
    void DrawAnimated();
    // The left edge after the alignment offset.
    int AlignedX(int x0) const;
    // The gap shift and the clamps into the screen.
    void Place(int* px, int* py) const;
};

// Shared by every box: the ten digit textures, and the rolling modes' counter and base.
rozu::cTexture* ScoreDigitTexture(int digit);
int& ScoreRollingCounter();
int& ScoreRollingBase();
