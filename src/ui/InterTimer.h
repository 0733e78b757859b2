#pragma once
// The large countdown clock near the top centre of the screen: counts seconds down to zero or
// up to a limit and shows mm:ss, or hh:mm:ss from one hour on, in three two-digit boxes.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ScoreBox;

constexpr int kTimerTop = 110;
constexpr int kTimerSetMode = 5, kTimerStepMode = 6;
extern const char* const kTimerDigitPicture;
extern const char* const kTimerColonPicture;

class InterTimer : public INTERBASE {
public:
    explicit InterTimer(OBJECT* owner);
    ~InterTimer() override;

    void SetPosition(int centreX, int topY);
    void Start(int seconds, bool countingDown);
    void SetTime(int seconds);
    void Tick();
    void Stop();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int32_t running = 0;
    float time = 0.0f;
    int32_t shownSeconds = 0;
    int32_t shownMinutes = 0;
    int32_t limit = 0;
    InterWindow* hourFrame = nullptr;
    InterWindow* minuteFrame = nullptr;
    InterWindow* secondFrame = nullptr;
    ScoreBox* hourBox = nullptr;
    ScoreBox* minuteBox = nullptr;
    ScoreBox* secondBox = nullptr;
    InterWindow* firstSeparator = nullptr;
    InterWindow* secondSeparator = nullptr;
    uint8_t countingDown = 0;
    uint8_t paused = 0;
    int32_t centreX = 0, topY = kTimerTop;

private:
    void SetBoxes(int mode, int seconds);
    void ApplyLayout(bool hours);
};
