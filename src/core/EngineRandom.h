#pragma once
// The engine core's pseudo-random sources: one process-wide linear congruential generator with
// uniform and normal draws, a 2D gradient-noise table and a value-noise table with a
// midpoint-displacement ("plasma") sampler.
#include <cstdint>

#include "core/VectorMath.h"

namespace rozu {

constexpr uint32_t kEngineSeedStart = 22471;

// The process-wide seed (advanced as seed * 1664525 + 1013904223); the image noise fill also
// advances it with its own multiplier.
uint32_t& EngineSeed();
void ResetEngineRandom();  // the start seed and an empty Gaussian cache

float RandomUnit();  // in [-0.5, 0.5)
void GaussianRandomPair(float& a, float& b, float mean, float deviation);
float GaussianRandom(float mean, float deviation);

class GradientNoise {
public:
    void Init();  // hash bytes from the C runtime's rand
    float Sample(float x, float y, float frequency) const;
    const vector2& Gradient(int ix, int iy) const;

private:
    vector2 gradients_[256];
    uint8_t hash_[256];
};

class NoiseTable {
public:
    NoiseTable();  // hash bytes from the C runtime's rand
    float Hash(int a, int b, float scale) const;
    float Plasma(int x, int y, int width, int height, float roughness) const;
    float Value(int i) const { return values_[i & 255]; }

private:
    float values_[256];
    uint8_t hash_[256];
};

}  // namespace rozu
