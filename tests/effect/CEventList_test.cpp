// Sampling the key-frame tracks: empty tracks, one key, keys between, past the last key, keys
// out of order and keys of equal time.
#include "effect/CEventList.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::gfx::D3DXVECTOR3;

// Each case builds a fresh list and samples it once. Only an empty track gives (1, 1, 1, 1); a
// track that has keys but no later key to blend towards gives all zeros.
TEST(CEventListColour, Samples) {
    struct Case {
        const char* what;
        std::vector<CEventList::ColorKey> keys;
        float t;
        FxColor expected;
    } cases[] = {
        {"empty track", {}, 3, {1, 1, 1, 1}},
        {"one key, at its time", {{0, {1, 0, 0, 1}}}, 0, {0, 0, 0, 0}},
        {"one key, before it", {{5, {1, 0, 0, 1}}}, 1, {0, 0, 0, 0}},
        {"between two keys", {{0, {0, 0, 0, 0}}, {2, {1, 1, 1, 1}}}, 1, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"at the last key", {{0, {0, 0, 0, 0}}, {2, {1, 1, 1, 1}}}, 2, {0, 0, 0, 0}},
        {"past the last key", {{0, {0, 0, 0, 0}}, {2, {1, 1, 1, 1}}}, 7, {0, 0, 0, 0}},
        {"before the first key extrapolates",
         {{0, {0, 0, 0, 0}}, {2, {1, 1, 1, 1}}},
         -1,
         {-0.5f, -0.5f, -0.5f, -0.5f}},
        {"equal times give the later key",
         {{1, {0.2f, 0.2f, 0.2f, 0.2f}}, {1, {0.9f, 0.8f, 0.7f, 0.6f}}, {3, {0, 0, 0, 0}}},
         0.5f,
         {0.9f, 0.8f, 0.7f, 0.6f}},
        {"out of order: the first qualifying pair is taken",
         {{0, {0, 0, 0, 0}}, {5, {1, 1, 1, 1}}, {2, {0, 0, 0, 0}}},
         4,
         {0.8f, 0.8f, 0.8f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEventList list;
        // Keys go in as the table lists them, because the out-of-order case depends on insertion
        // order.
        for (const auto& k : c.keys)
            list.AddColorKey(k.time, k.value);
        // The first neighbouring pair whose second key lies after t is blended. With keys at 0, 5
        // and 2 and t = 4, that is the pair 0 to 5, so 4 / 5 = 0.8.
        const FxColor got = list.GetColor(c.t);
        EXPECT_FLOAT_EQ(got.r, c.expected.r);
        EXPECT_FLOAT_EQ(got.g, c.expected.g);
        EXPECT_FLOAT_EQ(got.b, c.expected.b);
        EXPECT_FLOAT_EQ(got.a, c.expected.a);
    }
}

TEST(CEventListVectors, ScalePositionAndRotation) {
    // One list serves all three tracks, so the defaults must be checked before its keys are added.
    CEventList list;
    EXPECT_EQ(list.GetScale(0), (D3DXVECTOR3{1, 1, 1}));
    // An empty position track gives (1, 1, 1), not the origin.
    EXPECT_EQ(list.GetPos(0), (D3DXVECTOR3{1, 1, 1}));
    EXPECT_EQ(list.GetRotate(0), 0);

    list.AddScaleKey(0, {1, 1, 1});
    list.AddScaleKey(1, {3, 3, 3});
    EXPECT_EQ(list.GetScale(0.5f), (D3DXVECTOR3{2, 2, 2}));
    EXPECT_EQ(list.GetScale(1), (D3DXVECTOR3{1, 1, 1})) << "at the last key: (1, 1, 1)";
    list.AddPosKey(0, {0, 0, 0});
    list.AddPosKey(4, {4, -8, 2});
    // A quarter of the way from time 0 to 4: 4, -8 and 2 become 1, -2 and 0.5.
    EXPECT_EQ(list.GetPos(1), (D3DXVECTOR3{1, -2, 0.5f}));
    EXPECT_EQ(list.GetPos(9), (D3DXVECTOR3{1, 1, 1}));
    list.AddRotateKey(0, 0);
    list.AddRotateKey(2, 3);
    EXPECT_FLOAT_EQ(list.GetRotate(1), 1.5f);
    // At the last key the rotation falls back to 0 instead of holding 3.
    EXPECT_EQ(list.GetRotate(2), 0);

    // Equal times in every track: no division by zero reaches the value.
    CEventList same;
    same.AddScaleKey(2, {1, 1, 1});
    same.AddScaleKey(2, {5, 6, 7});
    same.AddRotateKey(2, 1);
    same.AddRotateKey(2, 4);
    EXPECT_EQ(same.GetScale(0), (D3DXVECTOR3{5, 6, 7}));
    EXPECT_EQ(same.GetRotate(0), 4);

    list.Clear();
    EXPECT_TRUE(list.ScaleKeys().empty() && list.PosKeys().empty() && list.RotateKeys().empty());
    // The same time gave (2, 2, 2) before Clear, so the default shows that the keys are gone.
    EXPECT_EQ(list.GetScale(0.5f), (D3DXVECTOR3{1, 1, 1}));
}
