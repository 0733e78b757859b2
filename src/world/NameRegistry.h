#pragma once
// A registry of objects by name: the names are lower-cased and kept in ascending byte order, so
// that the index-th entry is the same whatever order the names were added in. The texture sets
// and the water surfaces keep their entries in one. It does not own the objects.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::string LowerCaseName(const char* name);

template <class T>
class NameRegistry {
public:
    // The entry's index, or -1 when an entry of the same lower-cased name is present.
    int32_t Add(const char* name, T* object) {
        std::string key = LowerCaseName(name ? name : "");
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, const std::string& k) { return e.first < k; });
        if (it != entries_.end() && it->first == key)
            return -1;
        it = entries_.insert(it, Entry(std::move(key), object));
        return static_cast<int32_t>(it - entries_.begin());
    }
    // The index-th entry in name order, or null.
    T* GetAt(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < entries_.size()
                   ? entries_[static_cast<size_t>(index)].second
                   : nullptr;
    }
    T* Find(const char* name) const {
        const std::string key = LowerCaseName(name ? name : "");
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, const std::string& k) { return e.first < k; });
        return it != entries_.end() && it->first == key ? it->second : nullptr;
    }
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    void Clear() { entries_.clear(); }

private:
    using Entry = std::pair<std::string, T*>;
    std::vector<Entry> entries_;
};
