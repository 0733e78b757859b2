/*
 * Supplies the engine's random numbers and two kinds of table-based noise. Uniform and Gaussian
 * draws all advance one shared 32-bit seed, so each draw shifts the sequence for every later
 * caller. The noise classes fill their tables from crt_rand instead, so resetting the engine seed
 * does not reproduce them; once filled, the tables give the same value for the same point.
 */
#include "core/EngineRandom.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Random.h"

namespace rozu {
namespace {

bool g_gaussCached = false;
float g_gaussValue = 0.0f;

uint32_t NextSeed() {
    uint32_t& s = EngineSeed();
    s = s * 1664525u + 1013904223u;
    return s;
}

// Ranges from 0 to 1; the largest seeds round up to exactly 1.0f.
float UnsignedUnit() { return static_cast<float>(NextSeed() * (1.0 / 4294967296.0)); }

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, which hides the cell borders in
// Sample.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

uint32_t& EngineSeed() {
    static uint32_t seed = kEngineSeedStart;
    return seed;
}

// The cached Gaussian must go too, or the first GaussianRandom after a reset would still return a
// value from the old sequence.
void ResetEngineRandom() {
    EngineSeed() = kEngineSeedStart;
    g_gaussCached = false;
    g_gaussValue = 0.0f;
}

float RandomUnit() {
    // The signed reading centres the range on zero: seed 0x80000000 gives -0.5.
    int32_t s = static_cast<int32_t>(NextSeed());
    return static_cast<float>(s * (1.0 / 4294967296.0));
}

// Marsaglia's polar method: points are drawn in a square until one falls inside the unit circle,
// so the number of seed steps varies from call to call.
void GaussianRandomPair(float& a, float& b, float mean, float deviation) {
    float e, d, s;
    do {
        e = 2.0f * UnsignedUnit() - 1.0f;
        d = 2.0f * UnsignedUnit() - 1.0f;
        s = e * e + d * d;
    } while (s >= 1.0f || s == 0.0f);  // s == 0 would divide by zero; it is drawn again too
    float f = std::sqrt(-2.0f * std::log(s) / s);
    a = mean + deviation * (e * f);
    b = mean + deviation * (d * f);
}

float GaussianRandom(float mean, float deviation) {
    if (g_gaussCached) {
        g_gaussCached = false;
        return mean + deviation * g_gaussValue;
    }
    float first, second;
    // The pair is drawn with mean 0 and deviation 1 so that the cached half can serve a later call
    // with other parameters: a cached 1.5 with mean 10 and deviation 2 gives 13.
    GaussianRandomPair(first, second, 0.0f, 1.0f);
    g_gaussValue = second;
    g_gaussCached = true;
    return mean + deviation * first;
}

void GradientNoise::Init() {
    float angle = 0.0f;
    for (int i = 0; i < 256; ++i) {
        gradients_[i] = vector2(std::sin(angle), std::cos(angle));
        hash_[i] = static_cast<uint8_t>(platform::base::crt_rand() & 0xFF);
        // 256 steps of 0.024375 make 6.24 radians, just short of a full turn, so the unit
        // gradients cover nearly all directions.
        angle += 0.024375f;
    }
}

const vector2& GradientNoise::Gradient(int ix, int iy) const {
    // Masking with 255 repeats the lattice every 256 cells and keeps negative indices valid: -1
    // becomes 255.
    return gradients_[hash_[(hash_[ix & 255] + hash_[iy & 255]) & 255]];
}

float GradientNoise::Sample(float x, float y, float frequency) const {
    float X = x * frequency, Y = y * frequency;
    // Floor, not truncation, keeps the fraction in the cell for negative input: -0.3 lies in cell
    // -1 at 0.7.
    int x0 = static_cast<int>(std::floor(X)), y0 = static_cast<int>(std::floor(Y));
    int x1 = x0 + 1, y1 = y0 + 1;
    auto corner = [&](int xi, int yj) {
        return Dot(Gradient(xi, yj), vector2(X - static_cast<float>(xi), Y - static_cast<float>(yj)));
    };
    float c00 = corner(x0, y0), c10 = corner(x1, y0), c01 = corner(x0, y1), c11 = corner(x1, y1);
    float fx = Fade(X - static_cast<float>(x0)), fy = Fade(Y - static_cast<float>(y0));
    float a = c00 + fx * (c10 - c00);
    float b = c01 + fx * (c11 - c01);
    return a + fy * (b - a);
}

NoiseTable::NoiseTable() {
    for (int i = 0; i < 256; ++i) {
        // Values run from -1 to 0.9921875 in steps of 1/128.
        values_[i] = -1.0f + static_cast<float>(i) / 128.0f;
        hash_[i] = static_cast<uint8_t>(platform::base::crt_rand() & 0xFF);
    }
}

float NoiseTable::Hash(int a, int b, float scale) const {
    return values_[hash_[(hash_[(3 * a) & 255] * hash_[(7 * b) & 255]) & 255]] * scale;
}

// Midpoint displacement for a single point: each round computes the five midpoints of the
// rectangle, returns one if it is the point, and otherwise descends into the quadrant holding it.
// Expects x in 0 to w - 1 and y in 0 to h - 1. With w = h = 4, point (3, 1) goes to the rectangle
// (2, 0) to (4, 2) and is its centre.
float NoiseTable::Plasma(int x, int y, int w, int h, float r) const {
    auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    float c00 = Hash(0, 0, 0.5f) + 0.5f;
    float c10 = Hash(w - 1, 0, 0.5f) + 0.5f;
    float c11 = Hash(w - 1, h - 1, 0.5f) + 0.5f;
    float c01 = Hash(0, h - 1, 0.5f) + 0.5f;
    if (x == 0 && y == 0) return c00;
    if (x == w - 1 && y == 0) return c10;
    if (x == w - 1 && y == h - 1) return c11;
    if (x == 0 && y == h - 1) return c01;
    // The subdivision runs over the rectangle (0, 0) to (w, h), with the corner values above
    // at its corners: (x0,y0) (x1,y0) (x1,y1) (x0,y1).
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    float g = r * 0.5f;
    while (x1 - x0 > 1 || y1 - y0 > 1) {
        int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        // The offset depends on absolute coordinates, so rectangles sharing an edge compute the
        // same midpoint on it.
        float top = clamp01((c00 + c10) * 0.5f + Hash(mx, y0, g));
        float right = clamp01((c10 + c11) * 0.5f + Hash(x1, my, g));
        float bottom = clamp01((c01 + c11) * 0.5f + Hash(mx, y1, g));
        float left = clamp01((c00 + c01) * 0.5f + Hash(x0, my, g));
        float centre = clamp01((c00 + c10 + c11 + c01) * 0.25f + Hash(mx, my, g));
        if (x == mx && y == y0) return top;
        if (x == x1 && y == my) return right;
        if (x == mx && y == y1) return bottom;
        if (x == x0 && y == my) return left;
        if (x == mx && y == my) return centre;
        // With r = 0.5 the offsets scale by 0.25, 0.125 and so on, so finer levels disturb less.
        g *= r;
        bool east = x > mx, south = y > my;
        if (!east && !south) {
            x1 = mx, y1 = my, c10 = top, c11 = centre, c01 = left;
        } else if (east && !south) {
            x0 = mx, y1 = my, c00 = top, c11 = right, c01 = centre;
        } else if (east && south) {
            x0 = mx, y0 = my, c00 = centre, c10 = right, c01 = bottom;
        } else {
            x1 = mx, y0 = my, c00 = left, c10 = centre, c11 = bottom;
        }
        if (x1 <= x0 && y1 <= y0) {
            break;
        }
    }
    return 0.0f;
}

}  // namespace rozu
