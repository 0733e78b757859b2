// The fixed pool: handing out in turn round the array, none when full, taking back once, and
// refusing what is not one of its elements in use.
#include "core/RecyclingArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct Element {
    int value = 0;
    float spare[3] = {0, 0, 0};
};
using Pool = CRecyclingArray<Element, 70>;
}  // namespace

TEST(RecyclingArray, SeventyThenNoneAndReuseFromTheLastIndex) {
    auto pool = std::make_unique<Pool>();
    // New copies the template into the element it hands out, so the value is set before the first
    // call.
    pool->Template().value = 42;
    Element* handed[70] = {};
    for (int i = 0; i < 70; ++i) {
        handed[i] = pool->New();
        ASSERT_NE(handed[i], nullptr) << i;
        EXPECT_EQ(handed[i], &pool->GetAt(i)) << "handed out in turn";
        EXPECT_EQ(handed[i]->value, 42) << "a copy of the template";
        handed[i]->value = i;
    }
    EXPECT_EQ(pool->GetCount(), 70);
    EXPECT_EQ(pool->New(), nullptr) << "full: none, nothing thrown";
    EXPECT_EQ(pool->GetCount(), 70);

    EXPECT_TRUE(pool->Delete(handed[5]));
    EXPECT_FALSE(pool->IsUsed(5));
    EXPECT_EQ(pool->GetFreeCount(), 1);
    EXPECT_EQ(handed[5]->value, 5) << "contents stay until handed out again";
    // The search starts behind the last index handed out, 69, so it wraps to 0, passes 0 to 4,
    // which are in use, and stops at 5.
    Element* again = pool->New();
    EXPECT_EQ(again, handed[5]) << "the search wraps from the last index (69) to 5";
    EXPECT_EQ(again->value, 42) << "fresh from the template, whatever it held";
    EXPECT_EQ(pool->LastIndex(), 5);
}

TEST(RecyclingArray, RefusesWhatItDidNotHandOut) {
    auto pool = std::make_unique<Pool>();
    Element* a = pool->New();
    Element* b = pool->New();
    ASSERT_TRUE(a && b);
    Element outside;
    // Four bytes in, this address lies within the pool's storage but at no element's start, so a
    // range check alone would not refuse it.
    const auto* inside = reinterpret_cast<const Element*>(reinterpret_cast<const char*>(a) + 4);
    // The rows run in order on one pool: the second is refused because the first already gave a
    // back. b stays in use throughout, and the checks after the loop rely on that.
    struct Case {
        const char* what;
        const Element* element;
        bool taken;
    } cases[] = {
        {"an element in use", a, true},
        {"the same element again", a, false},
        {"an address outside the pool", &outside, false},
        {"an address inside an element", inside, false},
        {"a free element", &pool->GetAt(10), false},
        {"one past the last element", &pool->GetAt(69) + 1, false},
        {"null", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = pool->GetCount();
        EXPECT_EQ(pool->Delete(c.element), c.taken);
        EXPECT_EQ(pool->GetCount(), before - (c.taken ? 1 : 0));
    }
    EXPECT_TRUE(pool->IsUsed(1));
    EXPECT_TRUE(pool->Delete(b));
    EXPECT_FALSE(pool->Delete(b)) << "an empty pool takes nothing back";
    EXPECT_EQ(pool->GetCount(), 0);
}

// The walk over the elements in use meets each of them once, in index order, whatever the run
// of free ones between (across the eight-flag steps, and in the pool's last, partial step).
TEST(RecyclingArray, NextUsedWalksTheElementsInUseInOrder) {
    // Several indices sit at the edges of the eight-flag groups: 7 and 8, 15 and 16, 63 and 64.
    // Index 69 ends the final group, which holds just six elements, 64 to 69.
    const std::vector<int> cases[] = {
        {}, {0}, {69}, {7, 8}, {0, 15, 16, 63, 64, 69}, {3, 40, 41, 42, 66},
    };
    for (const std::vector<int>& used : cases) {
        auto pool = std::make_unique<Pool>();
        std::vector<Element*> handed;
        for (int i = 0; i < 70; ++i)
            handed.push_back(pool->New());
        // In the freshly filled pool handed[i] is the element at index i, so deleting the others
        // leaves exactly the wanted set.
        for (int i = 0; i < 70; ++i) {
            if (std::find(used.begin(), used.end(), i) == used.end()) {
                ASSERT_TRUE(pool->Delete(handed[size_t(i)]));
            }
        }
        std::vector<int> walked;
        // NextUsed includes the index it is given, so i + 1 is needed to move on; a result of 70,
        // the capacity, ends the walk.
        for (int i = pool->NextUsed(0); i < Pool::Capacity(); i = pool->NextUsed(i + 1))
            walked.push_back(i);
        EXPECT_EQ(walked, used);
        EXPECT_EQ(pool->NextUsed(70), 70);
        // A negative start acts like 0, and with nothing in use the answer is again 70.
        EXPECT_EQ(pool->NextUsed(-3), used.empty() ? 70 : used.front());
    }
}
