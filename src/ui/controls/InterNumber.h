#pragma once
// A number drawn with digit images (n_0.bmp .. n_9.bmp, n_10.bmp the minus sign), tinted by a
// colour, optionally with a dark border, aligned left, centred or right in its rectangle. The
// score boards of the guild war and of an NPC battle use it.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
namespace rozu {
class cTexture;
}

constexpr int kNumberMaxDigits = 18;
constexpr int kNumberMinusSign = 10;
constexpr int kNumberImages = 11;

class InterNumber : public INTERBASE {
public:
    InterNumber(int x, int y, int width, int height, InterWindow* frame, int spacing,
                int digitWidth, int digitHeight, uint32_t rgb, uint32_t alpha, float border,
                int alignment, bool fixedDigits, int digitCount);
    ~InterNumber() override = default;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetNumber(int64_t value);
    void SetValue(int64_t value) { value_ = value; }
    void SetAlpha(uint32_t a);
    void SetColor(uint32_t rgb) { color_ = (color_ & 0xFF000000u) | (rgb & 0x00FFFFFFu); }
    void SplitDigits();
    void Draw();

    // The places drawn, least significant first (10 = the minus sign).
    int ShownDigits() const { return shown_; }
    int Digit(int place) const {
        return place >= 0 && place <= kNumberMaxDigits ? digits_[place] : -1;
    }
    uint64_t Magnitude() const { return magnitude_; }
    uint32_t Color() const { return color_; }

private:
    InterWindow* frame_;
    uint64_t magnitude_ = 0;
    int64_t value_ = 0;
    bool fixed_;
    int32_t digitCount_;
    int32_t alignment_;
    uint8_t digits_[kNumberMaxDigits + 1] = {};
    int32_t shown_ = 0;
    int32_t digitWidth_, digitHeight_, spacing_;
    uint32_t color_ = 0;
    float border_;
    rozu::cTexture* images_[kNumberImages] = {};
};
