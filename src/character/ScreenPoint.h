#pragma once
// A world point on the screen, as the labels over characters, NPCs, pets and ground items find
// it: through the device's view and projection transforms and its viewport.
#include "platform/gfx/Device.h"

// out: the screen x and y (pixels, unrounded) and the projected depth. False when the device is
// missing or does not give its transforms, or when the point lies behind the eye (then *behind,
// when given, is set; out is left as it was either way).
bool ProjectToScreen(platform::gfx::IDirect3DDevice9* device, const float world[3], float out[3],
                     bool* behind = nullptr);
