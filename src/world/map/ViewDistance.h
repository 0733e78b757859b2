#pragma once
// The view distance of the options: the far plane of the projection (500, 800 or 1000, and the
// maps that keep their own), and, when the options were confirmed, the view frustum of the
// octree that culls what lies beyond it.

constexpr float kViewFieldOfView = 0.7853982f;
constexpr float kViewNearPlane = 3.25f;
constexpr float kFrustumNearPlane = 1.0f;

// The far plane for a view-distance choice on a map; the previous plane for an unknown choice.
float FarPlaneFor(int viewDistance, int map, float previous);

// Sets the far plane from the options record and the device's projection; unless keepFrustum
// is set, the octree's frustum takes the new plane and hears that the view changed (1027).
void ApplyViewDistance(int keepFrustum);
