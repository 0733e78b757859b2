#include "core/EngineRandom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Random.h"

using namespace rozu;

TEST(EngineRandom, UniformDrawsFollowTheGenerator) {
    ResetEngineRandom();
    uint32_t s1 = 22471u * 1664525u + 1013904223u;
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
    EXPECT_FLOAT_EQ(GaussianRandom(10.0f, 2.0f), 10.0f + 2.0f * b);  // second call's scaling
}

TEST(EngineRandom, NoiseTables) {
    platform::base::crt_srand(1);
    NoiseTable t;
    EXPECT_FLOAT_EQ(t.Value(128), 0.0f);
    EXPECT_FLOAT_EQ(t.Value(255), 0.9921875f);
    float c00 = t.Hash(0, 0, 0.5f) + 0.5f;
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
