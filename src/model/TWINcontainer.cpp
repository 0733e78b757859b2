/*
 * Counts references to animated meshes in a flat list searched in order; Add and Release must be
 * paired with the same key and mesh pointer.
 */
#include "model/TWINcontainer.h"

#include <algorithm>

void TWINcontainer::Add(int32_t key, const void* mesh) {
    for (Entry& e : entries_) {
        if (e.key == key && e.mesh == mesh) {
            ++e.refCount;
            return;
        }
    }
    entries_.push_back({key, mesh, 1});
}

void TWINcontainer::Release(int32_t key, const void* mesh) {
    std::erase_if(entries_, [&](Entry& e) {
        if (e.key != key || e.mesh != mesh)
            return false;
        // Reaching zero tells erase_if to drop the entry, so none stays behind with count 0.
        return --e.refCount <= 0;
    });
}

int TWINcontainer::RefCount(int32_t key, const void* mesh) const {
    for (const Entry& e : entries_)
        if (e.key == key && e.mesh == mesh)
            return e.refCount;
    return 0;
}

TWINcontainer& MeshAnimationCache() {
    static TWINcontainer cache;
    return cache;
}
