#pragma once
// The warning banner: one line of white text centred near the top of the screen that fades in
// over 0.7 s, holds, and fades out, gone 7 s after it was set. The interface manager owns it.
#include <cstdint>

#include "ui/INTERBASE.h"

constexpr int kWarningTextSize = 128;
constexpr uint32_t kWarningFadeInMs = 700;
constexpr uint32_t kWarningHoldEndMs = 4900;
constexpr uint32_t kWarningGoneMs = 7000;
constexpr int kWarningMaxAlpha = 250;
constexpr int kWarningCharWidth = 7;  // the banner is laid out at 7 pixels per byte
constexpr int kWarningTop = 200, kWarningBottom = 250;
constexpr float kWarningElapsedAfterSet = 10000.0f;

struct WarningRecord {
    char text[kWarningTextSize] = {};
    int32_t value = -1;
};

// The banner's alpha e milliseconds after the text was set; 0 when it is not drawn.
int WarningAlphaAt(float elapsedMs);

class CWarringFade : public INTERBASE {
public:
    explicit CWarringFade(OBJECT* manager);
    // Copies the record (its text is cut at the last byte if it has no terminator) and restarts
    // the timing.
    void SetText(const WarningRecord& record);
    // 2: Draw; every kind answers 1.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    WarningRecord warning;
    uint32_t setTime = 0;  // GetTickCount when the text was set
    float elapsedMs = 0;   // at the last draw
};
