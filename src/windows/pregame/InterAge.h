#pragma once
// The content-rating marks in the top-right corner, scaled with the screen width, with the
// notice picture below them. No input and no frame: the owner calls Draw.
#include <cstdint>

#include "ui/INTERBASE.h"

namespace rozu {
class cTexture;
}

class InterAge : public INTERBASE {
public:
    // Mode 0: all three marks (login); 1: force and all; 2: force and fifteen; other: none.
    InterAge(int layoutFlag, OBJECT* owner, uint8_t mode);
    void Reset(int layoutFlag, OBJECT* owner, uint8_t mode);
    void Setup(int layoutFlag);
    void Draw();
    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 1; }

    rozu::cTexture* allMark = nullptr;
    rozu::cTexture* fifteenMark = nullptr;
    rozu::cTexture* forceMark = nullptr;
    rozu::cTexture* notice = nullptr;
    int32_t markX = 0, markY = 0;
    int32_t markW = 0, markH = 0;
    int32_t noticeW = 0, noticeH = 0;
    float scale = 1.0f;
    uint8_t mode = 0;
};

extern const char* const kAgeAllImage;
extern const char* const kAgeFifteenImage;
extern const char* const kAgeForceImage;
extern const char* const kAgeNoticeImage;
