#pragma once
// The per-part animated-mesh cache of the model manager's mesh-animation render mode: one entry
// per (key, mesh) with a reference count. The model manager adds entries as characters, NPCs and
// pets bind animations; they release theirs when the animation changes or they go.
#include <cstddef>
#include <cstdint>
#include <vector>

class TWINcontainer {
public:
    struct Entry {
        int32_t key = 0;
        const void* mesh = nullptr;
        int32_t refCount = 0;
    };

    // One more reference to the entry of (key, mesh), made with count 1 when absent.
    void Add(int32_t key, const void* mesh);
    // Every entry of (key, mesh) drops one reference; an entry whose count was 1 goes. An entry
    // that is not there changes nothing.
    void Release(int32_t key, const void* mesh);

    int RefCount(int32_t key, const void* mesh) const;  // 0 when absent
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};

// The one cache of the process.
TWINcontainer& MeshAnimationCache();
