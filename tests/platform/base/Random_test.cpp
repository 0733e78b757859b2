/*
 * Checks the generator's sequences for fixed seeds, its range, its repeatability after reseeding
 * and that each thread keeps a state of its own.
 */
#include "platform/base/Random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pb = platform::base;

TEST(Random, SequencesOfTheRuntimeGenerator) {
    struct Case {
        uint32_t seed;
        std::vector<int> first;  // state = state * 214013 + 2531011; bits 16 to 30
    };
    // For seed 1 the state becomes 214013 + 2531011 = 2745024, and shifted right by 16 bits that
    // is 41. Seed 0xFFFFFFFF acts as -1 in 32-bit arithmetic: 2531011 - 214013 = 2316998 gives 35,
    // so the state has to wrap at 32 bits.
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724}},
        {42, {175, 400, 17869, 30056, 16083, 12879}},
        {0, {38, 7719, 21238, 2437, 8855, 11797}},
        {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870}},
    };
    for (const auto& c : cases) {
        pb::crt_srand(c.seed);
        std::vector<int> got;
        for (size_t i = 0; i < c.first.size(); ++i) {
            got.push_back(pb::crt_rand());
        }
        EXPECT_EQ(got, c.first) << c.seed;
    }
}

TEST(Random, StaysInRangeAndReseedRepeats) {
    pb::crt_srand(7);
    std::vector<int> a;
    for (int i = 0; i < 10000; ++i) {
        int r = pb::crt_rand();
        // ASSERT stops at the first bad value instead of logging up to 10000 failures.
        ASSERT_GE(r, 0);
        ASSERT_LE(r, pb::kRandMax);
        a.push_back(r);
    }
    pb::crt_srand(7);
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(pb::crt_rand(), a[i]);
    }
}

TEST(Random, EachThreadHasItsOwnState) {
    pb::crt_srand(1);
    EXPECT_EQ(pb::crt_rand(), 41);
    std::vector<int> worker;
    std::thread t([&] {
        worker.push_back(pb::crt_rand());  // a new thread starts as if seeded with 1
        pb::crt_srand(42);
        worker.push_back(pb::crt_rand());
    });
    t.join();
    EXPECT_EQ(worker, (std::vector<int>{41, 175}));
    EXPECT_EQ(pb::crt_rand(), 18467);  // the main thread's sequence goes on undisturbed
}
