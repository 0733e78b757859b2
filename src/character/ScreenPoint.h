#pragma once
// A world point on the screen, as the labels over characters, NPCs, pets and ground items find
// it: through the device's view and projection transforms and its viewport.
#include "platform/gfx/Device.h"

// out: the screen x and y (pixels, unrounded) and the projected depth. False when the device is
// missing or does not give its transforms, or when the point lies behind the eye (then *behind,
// when given, is set; out is left as it was either way). With towardEye, the depth is that of
// the point moved that many units nearer along the view (x and y stay the point's own; a point
// moved past the near plane gives depth 0): a label drawn there stands in front of a model that
// reaches that far out of its anchor.
bool ProjectToScreen(platform::gfx::IDirect3DDevice9* device, const float world[3], float out[3],
                     bool* behind = nullptr, float towardEye = 0.0f);
