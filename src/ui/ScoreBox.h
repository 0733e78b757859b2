#pragma once
// A small number display on a frame: a counter of a fixed or free number of digits drawn in
// one colour. The countdown clock shows its hours, minutes and seconds in three of them.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;

class ScoreBox : public INTERBASE {
public:
    // At (x, y) on the frame; kind and style select the look (one look so far); layer is the
    // draw level.
    ScoreBox(int x, int y, int kind, int style, InterWindow* frame, OBJECT* owner, int layer);
    // Mode 5 sets the value at once, mode 6 as a step of a running count; factor scales the
    // digits; with fixed digits the value is shown with that many digits, zeros in front.
    void SetCounter(int mode, int value, float factor, uint32_t argb, bool fixedDigits,
                    int digits);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // The text the box shows.
    void Format(char* out, int size) const;

    InterWindow* frame = nullptr;
    int32_t value = 0;
    int32_t mode = 0;
    float factor = 1.0f;
    uint32_t color = 0xFFFFFFFFu;
    bool fixedDigits = false;
    int32_t digits = 0;
};
