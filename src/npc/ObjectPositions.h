#pragma once
// Where another object stands, as the pets and the NPCs ask it: the object's answer to the
// position query, and the distance of two positions over the ground; and the fade both draw.
class OBJECT;

// The object's three floats in out (zeroed first); false without an object or when the object
// gives no answer.
bool PositionOf(OBJECT* o, float out[3]);
// The distance of two positions across x and z (the height is left out).
float PlanarDistance(const float* a, const float* b);
// One step of a fade in (direction 1) or out (-1): the alpha moves by the step, the fade stops
// at 1 or 0; true when it has faded out.
bool StepFade(float* alpha, float* direction, float step);
