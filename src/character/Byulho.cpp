/*
 * Runs the colour blend and image stepping of a title. Set finds the record and turns both colours
 * into float channels and rates per second; Update advances the elapsed time and works out the
 * current colour and progress from it; the getters pack those for drawing. Without a record Update
 * gives white and the getters report kTitleNoRecord, so Set has to find one first.
 */
#include "character/Byulho.h"

#include "framework/ByulhoDataMgt.h"
#include "framework/FrameClock.h"

namespace {

// Alpha comes from the record, not from the colour's top byte: 0xFF8000 gives 1, 0.502, 0 and then
// alpha / 255.
void Channels(uint32_t rgb, uint8_t alpha, float out[4]) {
    out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(alpha) / 255.0f;
}

// Rounds to the nearest step, so 0.5 becomes 128. The limits keep a channel from spilling into its
// neighbour when GetColour shifts it.
uint32_t ToByte(float c) {
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

void Byulho::Set(int32_t type, int32_t number, uint32_t colourA, uint32_t colourB) {
    elapsed_ = 0;
    progress_ = 0;
    type_ = type, number_ = number, argA_ = colourA, argB_ = colourB;
    record_ = ByulhoDataMgt::Get().Find(TitleCodeOfType(type), number);
    // Rates and colours of an earlier title stay behind here; Update and the getters test record_
    // before using them.
    if (!record_)
        return;
    Channels(colourA, record_->alphaA, colourA_);
    Channels(colourB, record_->alphaB, colourB_);
    for (int i = 0; i < 4; ++i)
        current_[i] = colourA_[i];
    // Zero marks a title without a cycle and keeps the divisions below from dividing by zero.
    halfPeriod_ = record_->period > 0 ? record_->period / 2 : 0;
    frameTime_ = 0;
    if (halfPeriod_ != 0) {
        for (int i = 0; i < 4; ++i) {
            rateAB_[i] = (colourB_[i] - colourA_[i]) / halfPeriod_;
            rateBA_[i] = (colourA_[i] - colourB_[i]) / halfPeriod_;
        }
        // A frame count of 0 or less leaves the frame time 0: the image keeps its first frame.
        if (record_->frameCount > 0)
            frameTime_ = record_->period / static_cast<float>(record_->frameCount);
    }
}

void Byulho::Update() {
    Update(GetFrameClock().deltaSeconds);
}

void Byulho::Update(float seconds) {
    if (!record_) {
        for (float& c : current_)
            c = 1.0f;
        return;
    }
    elapsed_ += seconds;
    if (elapsed_ >= record_->period) {
        elapsed_ = 0;
        progress_ = 0;
    }
    // With a period of 0 elapsed_ is back at 0 and 0 < 0 fails, so the colour rests on B.
    if (elapsed_ < halfPeriod_) {
        for (int i = 0; i < 4; ++i)
            current_[i] = colourA_[i] + rateAB_[i] * elapsed_;
    } else {
        for (int i = 0; i < 4; ++i)
            current_[i] = colourB_[i] + rateBA_[i] * (elapsed_ - halfPeriod_);
    }
    // Without a frame time (period or frame count not positive) the progress stays 0 rather
    // than becoming 0/0.
    progress_ = frameTime_ > 0 ? elapsed_ / frameTime_ : 0.0f;
}

int32_t Byulho::GetColour(uint32_t* argb) const {
    if (!record_) {
        if (argb)
            *argb = 0xFFFFFFFF;
        return kTitleNoRecord;
    }
    if (argb)
        *argb = ToByte(current_[3]) << 24 | ToByte(current_[0]) << 16 | ToByte(current_[1]) << 8 |
                ToByte(current_[2]);
    return 0;
}

int32_t Byulho::GetIconType(int32_t* type) const {
    if (type)
        *type = record_ ? record_->iconType : 0;
    return record_ ? 0 : kTitleNoRecord;
}

// The cast drops the fraction: first frame 10, period 2 and 4 frames give 0.5 s a frame, so 1.2 s
// is progress 2.4 and frame 12.
int32_t Byulho::GetFrame(int32_t* frame) const {
    if (frame)
        *frame =
            record_ ? static_cast<int32_t>(static_cast<float>(record_->firstFrame) + progress_) : 0;
    return record_ ? 0 : kTitleNoRecord;
}

void Byulho::GetSettings(int32_t* type, int32_t* number, uint32_t* colourA,
                         uint32_t* colourB) const {
    if (type)
        *type = type_;
    if (number)
        *number = number_;
    if (colourA)
        *colourA = argA_;
    if (colourB)
        *colourB = argB_;
}
