#include "effect/EffectDraw.h"

#include <cmath>
#include <cstring>

#include "platform/base/Random.h"
#include "world/map/WorldState.h"

float RandUnit() {
    return static_cast<float>(platform::base::crt_rand()) /
           static_cast<float>(platform::base::kRandMax);
}

float RandRange(float a, float b) {
    if (a == b)
        return a;
    return a + RandUnit() * std::fabs(b - a);
}

int RandPercent() {
    return platform::base::crt_rand() % 100;
}

namespace FX {

platform::gfx::D3DXMATRIX EffectViewMatrix() {
    return CurrentWorldFrame().view;
}

uint32_t FloatState(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace FX
