#pragma once
// The client's memory budget: what the pools it can account for hold, beside the resident set
// of the process, logged when the world is entered so that a long session that grows shows
// which pool grew.
#include <cstdint>
#include <string>
#include <vector>

struct MemoryBudgetLine {
    std::string pool;  // "surfaces A8R8G8B8", "vertex buffers", "text cache", ...
    uint64_t bytes = 0;
    uint64_t count = 0;  // objects (surfaces, buffers, strings) held
    // False for a pool that keeps its bytes in pages of its own, outside the heap (the data
    // tables).
    bool inHeap = true;
};

struct MemoryBudget {
    std::vector<MemoryBudgetLine> lines;
    uint64_t residentBytes = 0;
    // The whole heap (the pools above keep most of their bytes in it): handed out and held free.
    uint64_t heapInUseBytes = 0, heapFreeBytes = 0;
    // The resident set by the kind of its pages, for what the pools leave out.
    uint64_t residentAnonymousBytes = 0, residentFileBytes = 0, residentSharedBytes = 0;
    uint64_t Listed() const {
        uint64_t sum = 0;
        for (const MemoryBudgetLine& l : lines)
            sum += l.bytes;
        return sum;
    }
    // What no pool accounts for. Every listed pool keeps its bytes in the heap (a software GL
    // driver's texture storage too), so the heap handed out beyond them is the rest of the
    // client's objects and the libraries' own: with GL, the driver's compiled programs and
    // per-context state beside the textures' storage.
    uint64_t HeapOutsidePools() const {
        const uint64_t listed = ListedIn(true);
        return heapInUseBytes > listed ? heapInUseBytes - listed : 0;
    }
    // What the listed pools hold in the heap (true) or in pages of their own (false).
    uint64_t ListedIn(bool heap) const {
        uint64_t sum = 0;
        for (const MemoryBudgetLine& l : lines)
            if (l.inHeap == heap)
                sum += l.bytes;
        return sum;
    }
    // Anonymous pages neither the heap (its free blocks count as held) nor a pool of its own
    // pages holds: thread stacks and what drivers map for themselves (a software GL driver's
    // generated code).
    uint64_t AnonymousOutsideHeap() const {
        const uint64_t held = heapInUseBytes + heapFreeBytes + ListedIn(false);
        return residentAnonymousBytes > held ? residentAnonymousBytes - held : 0;
    }
    // The line of a pool, or null.
    const MemoryBudgetLine* Find(const std::string& pool) const {
        for (const MemoryBudgetLine& l : lines)
            if (l.pool == pool)
                return &l;
        return nullptr;
    }
};

MemoryBudget CurrentMemoryBudget();
// "Memory budget: resident N KB, listed M KB" and then one line per pool.
void LogMemoryBudgetLines(const MemoryBudget& budget);
