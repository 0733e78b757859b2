#pragma once
// A short-lived number or picture that floats up over a point of the world while it fades: the
// damage and heal numbers of hits (drawn from ten digit pictures) and one-picture banners. It
// registers itself, ages on the update pass and deletes itself when its life is spent. All
// numbers share the digit textures and one camera-facing quad.
#include <cstdint>
#include <string>

#include "framework/OBJECT.h"

namespace rozu {
class cTexture;
}

constexpr int32_t kHitNumberLayer = 4;
constexpr int kHitNumberMaxDigits = 10;  // every digit of a 32-bit value
constexpr float kHitNumberDrawDistance = 250.0f;

class HitNumber : public OBJECT {
public:
    // The digit form: value (negative shows as 0; 0 draws nothing), style 0 rises 8.3 units,
    // any other rises 4.3 and shrinks with its life (scale 3 x life).
    HitNumber(float x, float y, float z, uint32_t colour, int32_t value, int32_t style);
    // The picture form: pictureFormat is formatted with the install root.
    static HitNumber* HitNumberAt(float x, float y, float z, const char* pictureFormat,
                                  uint32_t colour, int32_t style, float life, float speed,
                                  float scale);
    ~HitNumber() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Sets the digits of a value: the number drawn is every digit of max(value, 0).
    void SetValue(int32_t value);
    // The height of the number over its point at the current life.
    float Rise() const;
    // The quad's half extents in world units for the current scale (digit or picture size).
    void QuadHalfSize(float& w, float& h) const;

    float speed = 1.0f;
    rozu::cTexture* picture = nullptr;
    int32_t pictureWidth = 0, pictureHeight = 0;
    float life = 1.0f;
    uint32_t colour = 0xFFFFFF00u;
    float position[3] = {0, 0, 0};
    int32_t value = 0;
    int32_t style = 0;
    float scale = 1.3f;
    int32_t digitCount = 0;
    uint8_t digits[kHitNumberMaxDigits] = {};  // ones first
    uint8_t digitForm = 1;
    std::string pictureName;  // the picture form's file
    int32_t drawnFrames = 0;  // draws that reached the device (for the distance rule)

private:
    HitNumber();
    bool ended_ = false;  // its end is posted
    void Draw();
};

// Forgets the shared digit textures (the tests' device goes away between cases).
void ResetHitNumberSharedForTests();
