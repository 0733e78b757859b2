#include "platform/system/MemoryStatus.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// GCC names AddressSanitizer with a macro; Clang before 15 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CLIENT_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIENT_ADDRESS_CHECKED 1
#endif
#endif
#if defined(CLIENT_ADDRESS_CHECKED)
#include <sanitizer/asan_interface.h>
#endif

namespace platform::system {

uint64_t AvailablePhysicalMemory() {
    // MemAvailable counts what can be had without swapping, as the Windows figure does.
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
                break;
        std::fclose(f);
        if (kb > 0)
            return kb * 1024ull;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

uint64_t ResidentSetBytes() {
    unsigned long long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read && page > 0 ? resident * static_cast<uint64_t>(page) : 0;
}

ResidentParts ResidentSetParts() {
    ResidentParts parts;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return parts;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "RssAnon: %llu kB", &kb) == 1)
            parts.anonymousBytes = kb * 1024ull;
        else if (std::sscanf(line, "RssFile: %llu kB", &kb) == 1)
            parts.fileBytes = kb * 1024ull;
        else if (std::sscanf(line, "RssShmem: %llu kB", &kb) == 1)
            parts.sharedBytes = kb * 1024ull;
    }
    std::fclose(f);
    return parts;
}

void HeapBytes(uint64_t* inUse, uint64_t* heldFree) {
    const struct mallinfo2 m = ::mallinfo2();
    if (inUse)
        *inUse = m.uordblks + m.hblkhd;
    if (heldFree)
        *heldFree = m.fordblks;
}

void ReleaseFreeHeapPages() {
    ::malloc_trim(0);
}

void AdviseHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!block || bytes < kHuge)
        return;
    // The huge pages the block reaches into, so that its ends (a large allocation starts just
    // past the allocator's header, a huge page from where its mapping starts) are huge too. The
    // neighbours in those pages are only ever made huge, never changed; where part of the range
    // is not mapped, the kernel advises the mapped rest.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + kHuge - 1) & ~(kHuge - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
#else
    (void)block;
    (void)bytes;
#endif
}

void ZeroBlock(void* block, size_t bytes) {
    if (!block || bytes == 0)
        return;
    auto* p = static_cast<uint8_t*>(block);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const uintptr_t page = pageSize > 0 ? static_cast<uintptr_t>(pageSize) : 4096;
    constexpr size_t kLarge = size_t(1) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    // Heap memory is private and anonymous: pages it no longer needs read as zero afterwards.
    if (bytes >= kLarge && to > from &&
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) {
        std::memset(p, 0, from - reinterpret_cast<uintptr_t>(p));
        std::memset(reinterpret_cast<void*>(to), 0, reinterpret_cast<uintptr_t>(p) + bytes - to);
        return;
    }
    std::memset(p, 0, bytes);
}

namespace {
size_t PageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}
// The pages a block of that size is given: whole pages, and one more past them so that even a
// block that fills its pages has a marked tail.
size_t MappedBytes(size_t bytes) {
    const size_t page = PageSize();
    return (bytes + page - 1) / page * page + page;
}
}  // namespace

void* MapBlock(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return nullptr;
    const size_t mapped = MappedBytes(bytes);
    void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(CLIENT_ADDRESS_CHECKED)
    __asan_poison_memory_region(static_cast<uint8_t*>(block) + bytes, mapped - bytes);
#endif
    return block;
}

void UnmapBlock(void* block, size_t bytes) {
    if (!block || bytes == 0)
        return;
    const size_t mapped = MappedBytes(bytes);
#if defined(CLIENT_ADDRESS_CHECKED)
    // The marks stay with the addresses: a later mapping there starts usable.
    __asan_unpoison_memory_region(block, mapped);
#endif
    ::munmap(block, mapped);
}
}  // namespace platform::system
