#pragma once
// Floats the server sends (positions, heights, directions, speeds) are outside input: a NaN, an
// infinity or a value far past every map must never become an integer, a cell index, a camera
// value or a position. Every reader of such a float checks it here before it uses it.
#include <cstdint>

// No map reaches this far from its origin on any axis (the largest terrain is 128 cells of 40
// units): a coordinate past it is a broken value, not a far place.
constexpr float kWorldCoordinateLimit = 10000.0f;

// A finite value no further than limit from zero. NaN fails both comparisons, an infinity the
// one on its side, so neither passes.
constexpr bool FloatWithin(float v, float limit) {
    return v >= -limit && v <= limit;
}

constexpr bool IsWorldCoordinate(float v) {
    return FloatWithin(v, kWorldCoordinateLimit);
}

constexpr bool IsWorldPoint(float x, float y, float z) {
    return IsWorldCoordinate(x) && IsWorldCoordinate(y) && IsWorldCoordinate(z);
}

// The coordinate as a whole number (towards zero, as a cast would), or fallback when it is no
// world coordinate: the one conversion of a server's float to an integer.
constexpr int32_t WorldCoordinateToInt(float v, int32_t fallback) {
    return IsWorldCoordinate(v) ? static_cast<int32_t>(v) : fallback;
}
