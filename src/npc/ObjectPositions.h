#pragma once
// Where another object stands, as the pets and the NPCs ask it: the object's answer to the
// position query, and the distance of two positions over the ground.
class OBJECT;

// The object's three floats in out (zeroed first); false without an object or when the object
// gives no answer.
bool PositionOf(OBJECT* o, float out[3]);
// The distance of two positions across x and z (the height is left out).
float PlanarDistance(const float* a, const float* b);
