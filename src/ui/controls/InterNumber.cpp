/*
 * Draws an integer as a row of digit images tinted with one colour. SplitDigits turns the stored
 * value into decimal places, lowest first, and Draw walks them from the right end of the row to
 * the left. A new value shows only once SplitDigits has run, which SetNumber takes care of.
 * OnMessage triggers the drawing, and positions are relative to the frame when there is one.
 */
#include "ui/controls/InterNumber.h"

#include <cstdio>
#include <cstdlib>

#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {
constexpr const char* kDigitImageFormat = "..\\datas\\interface\\data\\n_%d.bmp";
}

InterNumber::InterNumber(int nx, int ny, int w, int h, InterWindow* frame, int spacing,
                         int digitWidth, int digitHeight, uint32_t rgb, uint32_t alpha,
                         float border, int alignment, bool fixedDigits, int digitCount)
    : frame_(frame),
      fixed_(fixedDigits),
      // More places than the digits can hold would make no sense: 18 decimal digits fit.
      digitCount_(digitCount < 0                  ? 0
                  : digitCount > kNumberMaxDigits ? kNumberMaxDigits
                                                  : digitCount),
      alignment_(alignment),
      digitWidth_(digitWidth),
      digitHeight_(digitHeight),
      spacing_(spacing),
      border_(border) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    SetControlArea(*this, nx, ny, w, h);
    shown_ = digitCount_;
    // color_ starts at 0, and each of the two setters replaces only its own bits, so their order
    // does not matter.
    SetAlpha(alpha);
    SetColor(rgb);
    for (int v = 0; v < kNumberImages; ++v) {
        char path[64];
        std::snprintf(path, sizeof path, kDigitImageFormat, v);
        images_[v] = UiShell().LoadInterfaceTexture(path, true);
    }
    SplitDigits();
}

void InterNumber::SetAlpha(uint32_t a) {
    // Takes either a plain alpha of 0 to 255 or a whole colour word, whose top byte is used: 0x80
    // and 0x80FFFFFF both give 0x80.
    const uint32_t alpha = a < 256 ? a : (a >> 24) & 0xFF;
    color_ = (color_ & 0x00FFFFFFu) | alpha << 24;
}

void InterNumber::SetNumber(int64_t value) {
    value_ = value;
    SplitDigits();
}

// With fixed places, leading zeros stay and higher digits are dropped: in three places 1234 is
// stored as 4, 3, 2 and 7 as 7, 0, 0. Otherwise shown_ ends one past the highest non-zero digit,
// so 1050 shows four places and 0 still shows one.
void InterNumber::SplitDigits() {
    const bool negative = value_ < 0;
    // Unsigned negation: the magnitude of the most negative value has no signed form.
    magnitude_ = negative ? 0 - static_cast<uint64_t>(value_) : static_cast<uint64_t>(value_);
    const int places = fixed_ ? digitCount_ : kNumberMaxDigits;
    shown_ = fixed_ ? digitCount_ : 1;
    uint64_t rest = magnitude_;
    for (int i = 0; i <= kNumberMaxDigits; ++i)
        digits_[i] = 0;
    for (int i = 0; i < places; ++i) {
        digits_[i] = static_cast<uint8_t>(rest % 10);
        rest /= 10;
        if (!fixed_ && digits_[i] != 0)
            shown_ = i + 1;
    }
    // The sign goes in last because the highest place is drawn leftmost. digits_ has one entry
    // more than kNumberMaxDigits, so it fits even behind 18 digits.
    if (negative && shown_ <= kNumberMaxDigits) {
        digits_[shown_] = kNumberMinusSign;
        ++shown_;
    }
}

void InterNumber::Draw() {
    using namespace platform::gfx;
    if (shown_ < 1)
        return;
    const int X = x + (frame_ ? frame_->x : 0), Y = y + (frame_ ? frame_->y : 0);
    const int step = digitWidth_ + spacing_;
    int px;
    // px is the left edge of the lowest digit. For three digits and a step of 10, case 0 gives X +
    // 20, so the top digit lands on X; case 1 with a width of 100 gives X + 60, and the left edges
    // fall at 60, 50 and 40.
    switch (alignment_) {
        case 0:
            px = X + step * (shown_ - 1);
            break;
        case 1:
            px = X + width / 2 + (step * (shown_ - 1)) / 2;
            break;
        case 2:
            px = X + width - digitWidth_ + (spacing_ < 0 ? std::abs(spacing_) : 0);
            break;
        default:
            px = X;
            break;
    }
    IDirect3DDevice9* d = rozu::EngineDevice();
    if (d) {
        d->SetRenderState(D3DRS_FOGENABLE, 0);
        d->SetRenderState(D3DRS_LIGHTING, 0);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        d->SetRenderState(D3DRS_ALPHAREF, 0);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    const int b = static_cast<int>(border_);
    for (int p = 0; p < shown_; ++p) {
        rozu::cTexture* image = images_[digits_[p]];
        platform::gfx::IDirect3DTexture9* t = DrawableTexture(image);
        if (!t)
            continue;  // a missing image leaves its place out
        const auto& info = image->Info();
        const float tw = info.width ? static_cast<float>(info.width) : 1.0f;
        const float th = info.height ? static_cast<float>(info.height) : 1.0f;
        // The digit image stretched over its quad, modulated by the colour.
        auto quad = [&](int left, int top, int right, int bottom, uint32_t argb) {
            UiDraw().Sprite(t, left, top, 0, 0, 0, 0, (right - left) / tw, (bottom - top) / th,
                            argb);
        };
        if (b == 0) {
            quad(px, Y, px + digitWidth_, Y + digitHeight_, color_);
        } else {
            // The same image in black, with the same alpha, lies beneath; the inset tinted one
            // leaves b pixels of it visible around the edge.
            quad(px, Y, px + digitWidth_, Y + digitHeight_, color_ & 0xFF000000u);
            quad(px + b, Y + b, px + digitWidth_ - b, Y + digitHeight_ - b, color_);
        }
        px -= step;
    }
    if (d) {
        d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(D3DRS_FOGENABLE, 1);
        d->SetRenderState(D3DRS_LIGHTING, 1);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
}

intptr_t InterNumber::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && (!frame_ || frame_->visible))
        Draw();
    return 1;
}
