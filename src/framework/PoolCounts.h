#pragma once
// The counts of what the layers hold that grows and shrinks with the world (objects, windows
// shown, cached resources), read by name for the client's long-session report. A layer's install
// function registers the counts of its own owners; the report reads them without calling up.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using PoolCount = std::function<uint64_t()>;

// Adds the count under the name (a few words, no digits), or replaces the one already there.
void RegisterPoolCount(const std::string& name, PoolCount count);
// Every registered count, read now, in the order of registration.
std::vector<std::pair<std::string, uint64_t>> ReadPoolCounts();
