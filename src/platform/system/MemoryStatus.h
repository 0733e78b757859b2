#pragma once
// GlobalMemoryStatus's figure that the background loader sizes itself by.
#include <cstddef>
#include <cstdint>

namespace platform::system {
// Bytes of physical memory available now (free plus reclaimable caches); 0 when unknown.
uint64_t AvailablePhysicalMemory();

// Bytes of this process's resident set (the pages it holds in memory now); 0 when unknown.
uint64_t ResidentSetBytes();

// The resident set by the kind of its pages: anonymous (the heap, thread stacks, what drivers
// allocate for themselves), file pages (the program's and its libraries' code and read-only
// data) and shared memory (the display's image buffers). Zeros when unknown.
struct ResidentParts {
    uint64_t anonymousBytes = 0, fileBytes = 0, sharedBytes = 0;
};
ResidentParts ResidentSetParts();

// The heap's bytes handed out now and the bytes it holds free between them (0 when unknown).
void HeapBytes(uint64_t* inUse, uint64_t* heldFree);

// Gives the heap's free pages back to the system (what loading freed and the heap kept); the
// blocks in use do not move.
void ReleaseFreeHeapPages();

// Asks that a large block not touched yet be backed by huge pages where the system offers them
// (transparent huge pages), so that filling it takes a fault per 2 MB instead of per 4 KB. The
// huge pages the block reaches into are advised; a no-op for blocks under 2 MB or without support.
void AdviseHugePages(void* block, size_t bytes);

// Sets a block of the process's own heap memory to zero. A large block's whole pages are given
// back to the system, which maps them again zero-filled when they are next touched, so that
// clearing megabytes that are mostly read as zero costs neither the writes nor the memory; the
// ends and small blocks are cleared directly.
void ZeroBlock(void* block, size_t bytes);

// A block of fresh zero pages of its own, outside the heap (nullptr when the system has none to
// give), and its release (with the size it was asked for). The leak checker looks for pointers
// in the heap's blocks, never in such pages: they are for data that holds no pointer, such as
// tens of megabytes of table records it would otherwise walk at every check. Under the address
// checker the pages' tail past the block is marked unusable, as a heap block's redzone is.
void* MapBlock(size_t bytes);
void UnmapBlock(void* block, size_t bytes);
}  // namespace platform::system
