/*
 * Holds a model instance's time while a countdown runs, then moves it to the resume time. Start
 * stores the window and the duration, Tick adds the frame time and calls Update, and Update writes
 * the time into the instance and the listener. Nothing is written until the instance's own time
 * falls inside the window and latches.
 */
#include "model/AniStop.h"

#include "model/D3DModel.h"

AniStop::AniStop(ModelInstance* inst, int32_t windowStart, int32_t windowEnd, float duration,
                 int32_t resume) {
    Start(inst, windowStart, windowEnd, duration, resume);
}

AniStop::~AniStop() {
    instance_ = nullptr;
    listener_ = nullptr;
}

void AniStop::Start(ModelInstance* inst, int32_t windowStart, int32_t windowEnd, float duration,
                    int32_t resume) {
    instance_ = inst;
    windowStart_ = windowStart;
    windowEnd_ = windowEnd;
    duration_ = duration;
    resume_ = resume;
    elapsed_ = 0;
    latched_ = 0;
    heldTime_ = 0;
}

void AniStop::Tick() {
    Tick(ModelFrameSeconds());
}

// elapsed_ counts from Start, not from the latch, so a late latch shortens the hold. The tick that
// crosses duration_ still reaches Update, which then writes the resume time; later ticks end at
// IsRunning.
void AniStop::Tick(float frameSeconds) {
    if (!IsRunning())
        return;
    elapsed_ += frameSeconds;
    Update();
}

bool AniStop::IsRunning() const {
    return instance_ && elapsed_ < duration_;
}

void AniStop::Update() {
    if (!instance_)
        return;
    if (!latched_) {
        const float t = instance_->time;
        if (static_cast<float>(windowStart_) <= t && t <= static_cast<float>(windowEnd_)) {
            latched_ = 1;
            // The held time is cut to whole ticks: 480.7 is held as 480.
            heldTime_ = static_cast<int32_t>(t);
        }
        if (!latched_)
            return;
    }
    instance_->time =
        elapsed_ < duration_ ? static_cast<float>(heldTime_) : static_cast<float>(resume_);
    if (listener_)
        listener_->SetTime(instance_->time);
}

void AniStop::Stop(int kind) {
    if (instance_) {
        if (kind == 1)
            instance_->time = static_cast<float>(windowStart_);
        else if (kind == 2)
            instance_->time = static_cast<float>(windowEnd_);
        else if (kind == 3)
            instance_->time = static_cast<float>(resume_);
        if (listener_)
            listener_->SetTime(instance_->time);
    }
    Reset();
}

void AniStop::Reset() {
    latched_ = 0;
    windowStart_ = windowEnd_ = resume_ = heldTime_ = 0;
    elapsed_ = duration_ = 0;
    instance_ = nullptr;
    listener_ = nullptr;
}
