/*
 * Keeps a process-wide list of named count functions, searched by name on registration so that a
 * replaced one keeps its place, and called only when the counts are read.
 */
#include "framework/PoolCounts.h"

namespace {

std::vector<std::pair<std::string, PoolCount>>& Counts() {
    static std::vector<std::pair<std::string, PoolCount>> counts;
    return counts;
}

}  // namespace

void RegisterPoolCount(const std::string& name, PoolCount count) {
    for (auto& [known, fn] : Counts()) {
        if (known == name) {
            fn = std::move(count);
            return;
        }
    }
    Counts().emplace_back(name, std::move(count));
}

std::vector<std::pair<std::string, uint64_t>> ReadPoolCounts() {
    std::vector<std::pair<std::string, uint64_t>> out;
    out.reserve(Counts().size());
    // An empty function reads as 0 instead of throwing.
    for (const auto& [name, fn] : Counts())
        out.emplace_back(name, fn ? fn() : 0);
    return out;
}
