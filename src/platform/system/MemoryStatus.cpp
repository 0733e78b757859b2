#include "platform/system/MemoryStatus.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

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

}  // namespace platform::system
