#pragma once
// The game camera's inputs for a test frame: a sixtieth of a second with the pointer resting at
// the middle of a square screen of the size, so that the camera neither turns nor zooms.
#include <cstdint>

#include "character/Camera.h"

namespace fakes {

template <uint32_t Size>
CameraInputs StillCameraInputs() {
    CameraInputs in;
    in.dt = 1.0f / 60;
    in.mouseX = in.prevMouseX = Size / 2;
    in.mouseY = in.prevMouseY = Size / 2;
    in.screenWidth = Size;
    return in;
}

}  // namespace fakes
