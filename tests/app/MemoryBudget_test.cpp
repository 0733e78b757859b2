#include "app/MemoryBudget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "fakes/LogCapture.h"
#include "fakes/SanitizedHeap.h"

namespace {

constexpr uint64_t kMB = uint64_t(1) << 20;

// A block the heap hands out and no pool lists: the budget must show it as heap outside the
// pools and as anonymous pages, not as anonymous memory outside the heap, and its log must say
// so on the line of what is not listed.
TEST(MemoryBudget, HeapBeyondThePoolsIsShownAsNotListed) {
    fakes::LogCapture capture;
    const MemoryBudget before = CurrentMemoryBudget();
    constexpr size_t kBlock = 48 * kMB;
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::memset(block.get(), 0x5A, kBlock);  // resident, page by page
    const MemoryBudget held = CurrentMemoryBudget();
    EXPECT_EQ(held.Listed(), before.Listed()) << "no pool holds the block";
    EXPECT_GE(held.residentAnonymousBytes, before.residentAnonymousBytes + 44 * kMB);
    if (!fakes::kSanitizedHeap) {  // a sanitizer's allocator reports no heap of its own
        EXPECT_GE(held.HeapOutsidePools(), before.HeapOutsidePools() + 44 * kMB);
        EXPECT_LT(held.AnonymousOutsideHeap(), before.AnonymousOutsideHeap() + 8 * kMB)
            << "the block is the heap's";
    }
    // The parts are the whole resident set's (read a moment apart).
    const uint64_t parts =
        held.residentAnonymousBytes + held.residentFileBytes + held.residentSharedBytes;
    EXPECT_NEAR(static_cast<double>(parts), static_cast<double>(held.residentBytes),
                static_cast<double>(4 * kMB));

    LogMemoryBudgetLines(held);
    unsigned long long heapKb = 0, outsideKb = 0, fileKb = 0, sharedKb = 0;
    bool found = false;
    for (const std::string& line : capture.Lines())
        found |= std::sscanf(line.c_str(),
                             "  not listed: heap outside the pools %llu KB, anonymous outside the "
                             "heap %llu KB, file pages %llu KB, shared memory %llu KB",
                             &heapKb, &outsideKb, &fileKb, &sharedKb) == 4;
    ASSERT_TRUE(found);
    EXPECT_EQ(heapKb, held.HeapOutsidePools() / 1024);
    EXPECT_EQ(fileKb, held.residentFileBytes / 1024);
    EXPECT_GT(fileKb, 0u) << "the program's own code is file pages";
}

}  // namespace
