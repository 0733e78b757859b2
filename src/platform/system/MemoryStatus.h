#pragma once
// GlobalMemoryStatus's figure that the background loader sizes itself by.
#include <cstdint>

namespace platform::system {
// Bytes of physical memory available now (free plus reclaimable caches); 0 when unknown.
uint64_t AvailablePhysicalMemory();
}  // namespace platform::system
