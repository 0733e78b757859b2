/*
 * Recomputes the engine's random numbers and noise from their formulas and compares them with what
 * the library returns. The uniform and Gaussian draws share one engine seed, which
 * ResetEngineRandom puts back so that a sequence can be replayed. The noise tables take their
 * entries from the C runtime generator instead, so that one is seeded before a table is filled,
 * and CrtSequence replays the same draws. An extra or missing draw would shift the entries after
 * it.
 */
#include "core/EngineRandom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Random.h"

using namespace rozu;

TEST(EngineRandom, UniformDrawsFollowTheGenerator) {
    ResetEngineRandom();
    uint32_t s1 = 22471u * 1664525u + 1013904223u;
    // The seed is read as signed before the division, so results run from -0.5 to just under 0.5:
    // the first seed, 4057707130, becomes -237260166 and gives about -0.0552.
    EXPECT_FLOAT_EQ(RandomUnit(), static_cast<float>(static_cast<int32_t>(s1) / 4294967296.0));
    uint32_t s2 = s1 * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(RandomUnit(), static_cast<float>(static_cast<int32_t>(s2) / 4294967296.0));
    EXPECT_EQ(EngineSeed(), s2);
}

TEST(EngineRandom, GaussianReturnsBothValuesOfOnePair) {
    ResetEngineRandom();
    float a, b;
    GaussianRandomPair(a, b, 0.0f, 1.0f);
    ResetEngineRandom();
    EXPECT_FLOAT_EQ(GaussianRandom(0.0f, 1.0f), a);
    // The pair's second value is kept unscaled until this call, so mean 10 and deviation 2 apply
    // to b itself.
    EXPECT_FLOAT_EQ(GaussianRandom(10.0f, 2.0f), 10.0f + 2.0f * b);  // second call's scaling
}

TEST(EngineRandom, NoiseTables) {
    platform::base::crt_srand(1);
    NoiseTable t;
    EXPECT_FLOAT_EQ(t.Value(128), 0.0f);
    EXPECT_FLOAT_EQ(t.Value(255), 0.9921875f);
    float c00 = t.Hash(0, 0, 0.5f) + 0.5f;
    // A corner is a table value scaled by 0.5 and shifted by 0.5; roughness plays no part there.
    for (float r : {0.0f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(t.Plasma(0, 0, 16, 16, r), c00);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            float v = t.Plasma(x, y, 16, 16, 0.6f);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }

    platform::base::crt_srand(1);
    GradientNoise g;
    g.Init();
    EXPECT_FLOAT_EQ(g.Sample(0, 0, 1.0f), 0.0f);  // a lattice point has zero contribution
    const vector2& grad = g.Gradient(3, 7);
    EXPECT_NEAR(grad.Length(), 1.0f, 1e-5);
}

namespace {

// The C runtime generator, from its documented formula.
struct CrtSequence {
    uint32_t seed;
    int Next() {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    }
};

}  // namespace

TEST(EngineRandom, GaussianPairFromTheFirstTwoSeeds) {
    ResetEngineRandom();
    uint32_t s1 = 22471u * 1664525u + 1013904223u;  // 4057707130
    uint32_t s2 = s1 * 1664525u + 1013904223u;      // 2073927569
    // Here the seeds are read as unsigned and spread over -1 to 1: e is about 0.8895 and d about
    // -0.0343, so s is about 0.792. Being below 1, it needs no second pair of draws, which leaves
    // the seed at s2.
    double e = 2.0 * (s1 / 4294967296.0) - 1.0, d = 2.0 * (s2 / 4294967296.0) - 1.0;
    double s = e * e + d * d;
    ASSERT_LT(s, 1.0);  // accepted on the first draw
    double f = std::sqrt(-2.0 * std::log(s) / s);
    float a, b;
    GaussianRandomPair(a, b, 1.0f, 3.0f);
    EXPECT_NEAR(a, 1.0 + 3.0 * e * f, 1e-4);
    EXPECT_NEAR(b, 1.0 + 3.0 * d * f, 1e-4);
    EXPECT_EQ(EngineSeed(), s2);
}

TEST(EngineRandom, NoiseTableHashAndPlasmaMidpoint) {
    platform::base::crt_srand(7);
    NoiseTable t;
    CrtSequence crt{7};
    uint8_t hash[256];
    for (auto& h : hash) h = static_cast<uint8_t>(crt.Next() & 0xFF);
    auto value = [](int i) { return -1.0f + static_cast<float>(i) / 128.0f; };
    auto H = [&](int a, int b, float scale) {
        // For (5, 300) the inner indices are 15 and 2100 & 255 = 52; the masks keep each lookup
        // within the 256 entries.
        return value(hash[(hash[(3 * a) & 255] * hash[(7 * b) & 255]) & 255]) * scale;
    };
    EXPECT_FLOAT_EQ(t.Hash(0, 0, 1.0f), H(0, 0, 1.0f));
    EXPECT_FLOAT_EQ(t.Hash(5, 300, 0.25f), H(5, 300, 0.25f));

    // 8 x 8, roughness 0.5: the corners, then the top midpoint (4, 0) of the first step.
    float c00 = H(0, 0, 0.5f) + 0.5f, c10 = H(7, 0, 0.5f) + 0.5f;
    float c01 = H(0, 7, 0.5f) + 0.5f, c11 = H(7, 7, 0.5f) + 0.5f;
    EXPECT_FLOAT_EQ(t.Plasma(7, 0, 8, 8, 0.5f), c10);
    EXPECT_FLOAT_EQ(t.Plasma(0, 7, 8, 8, 0.5f), c01);
    auto clamp01 = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
    // The mean of the two neighbouring corners plus a displacement, whose scale halves from step
    // to step: 0.25 here, 0.125 at the next.
    EXPECT_FLOAT_EQ(t.Plasma(4, 0, 8, 8, 0.5f), clamp01((c00 + c10) * 0.5f + H(4, 0, 0.25f)));
    float centre = clamp01((c00 + c10 + c11 + c01) * 0.25f + H(4, 4, 0.25f));
    EXPECT_FLOAT_EQ(t.Plasma(4, 4, 8, 8, 0.5f), centre);
    // (2, 2) is the centre of the top-left quarter, one step further with g = 0.125.
    float top = clamp01((c00 + c10) * 0.5f + H(4, 0, 0.25f));
    float left = clamp01((c00 + c01) * 0.5f + H(0, 4, 0.25f));
    EXPECT_FLOAT_EQ(t.Plasma(2, 2, 8, 8, 0.5f),
                    clamp01((c00 + top + centre + left) * 0.25f + H(2, 2, 0.125f)));
}

TEST(EngineRandom, GradientNoiseSampleFromItsFormula) {
    platform::base::crt_srand(3);
    GradientNoise g;
    g.Init();
    CrtSequence crt{3};
    uint8_t hash[256];
    vector2 grad[256];
    float angle = 0.0f;
    for (int i = 0; i < 256; ++i) {
        grad[i] = vector2(std::sin(angle), std::cos(angle));
        hash[i] = static_cast<uint8_t>(crt.Next() & 0xFF);
        // The step is added up rather than computed as i * 0.024375f, which could round
        // differently; the last check compares a gradient exactly.
        angle += 0.024375f;
    }
    auto G = [&](int ix, int iy) { return grad[hash[(hash[ix & 255] + hash[iy & 255]) & 255]]; };
    // x = 1.5, y = 0.75 at frequency 2: X = 3, Y = 1.5; lattice (3, 1) to (4, 2).
    float X = 3.0f, Y = 1.5f;
    auto c = [&](int xi, int yj) { return Dot(G(xi, yj), vector2(X - xi, Y - yj)); };
    // X lies on a lattice column, so fx is 0 and a and b reduce to c(3, 1) and c(3, 2). For 0.5
    // the fade is 0.125 * (0.5 * -12 + 10) = 0.5.
    float fx = 0.0f, fy = 0.5f * 0.5f * 0.5f * (0.5f * (0.5f * 6 - 15) + 10);  // fade(0), fade(0.5)
    float a = c(3, 1) + fx * (c(4, 1) - c(3, 1));
    float b = c(3, 2) + fx * (c(4, 2) - c(3, 2));
    EXPECT_FLOAT_EQ(fy, 0.5f);
    EXPECT_NEAR(g.Sample(1.5f, 0.75f, 2.0f), a + fy * (b - a), 1e-6);
    EXPECT_EQ(g.Gradient(3 + 256, 1).x, G(3, 1).x);  // lattice indices wrap at 256
}
