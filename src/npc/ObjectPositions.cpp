/*
 * Asks an object for its position, measures distance over the ground and steps a fade, keeping no
 * state of its own.
 */
#include "npc/ObjectPositions.h"

#include <cmath>
#include <cstdint>

#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

bool PositionOf(OBJECT* o, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    return o &&
           o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(out), 0) != 0;
}

float PlanarDistance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

bool StepFade(float* alpha, float* direction, float step) {
    *alpha += step * *direction;
    // Only passing a limit stops the fade: 0.1 less 0.25 is clamped to 0 and returns true, while
    // landing exactly on 0 returns false.
    if (*alpha > 1.0f) {
        *alpha = 1.0f;
        *direction = 0;
    } else if (*alpha < 0.0f) {
        *alpha = 0;
        *direction = 0;
        return true;
    }
    return false;
}
