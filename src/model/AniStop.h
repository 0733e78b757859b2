#pragma once
// Freezes a playing animation on one moment for a while, then lets it go on from a chosen time;
// an effect attached to the same status follows the held time.
#include <cstdint>

struct ModelInstance;

// An effect whose play time follows the held animation time (the effect code answers).
class AniStopListener {
public:
    virtual void SetTime(float ticks) = 0;

protected:
    ~AniStopListener() = default;
};

class AniStop {
public:
    AniStop() = default;
    AniStop(ModelInstance* inst, int32_t windowStart, int32_t windowEnd, float duration,
            int32_t resume);
    virtual ~AniStop();

    void Start(ModelInstance* inst, int32_t windowStart, int32_t windowEnd, float duration,
               int32_t resume);
    void SetListener(AniStopListener* listener) { listener_ = listener; }
    // Once a frame from the owner: adds the frame time while running and updates.
    void Tick();
    void Tick(float frameSeconds);
    bool IsRunning() const;
    void Update();
    // 1 window start, 2 window end, 3 resume time, other kinds leave the time; then Reset.
    void Stop(int kind);
    void Reset();

    bool Latched() const { return latched_ != 0; }
    int32_t HeldTime() const { return heldTime_; }

private:
    uint8_t latched_ = 0;
    int32_t windowStart_ = 0, windowEnd_ = 0, resume_ = 0, heldTime_ = 0;
    float elapsed_ = 0, duration_ = 0;
    ModelInstance* instance_ = nullptr;
    AniStopListener* listener_ = nullptr;
};
