/*
 * Resolves technique ids against the loaded martial-art table, first to the record that holds the
 * technique and then to the entry inside it, both by linear search.
 */
#include "windows/skills/MugongTable.h"

namespace mugong_table {

const MugongRecord* ArtOfTechnique(uint32_t techniqueId) {
    return WritableArtOfTechnique(techniqueId);
}

MugongRecord* WritableArtOfTechnique(uint32_t techniqueId) {
    // Technique 201037 belongs to record 201030; ids 1 to 9 round down to 0 and give null.
    const uint32_t art = techniqueId - techniqueId % 10;
    if (art == 0)
        return nullptr;
    for (MugongRecord& r : GameData().mugongs)
        if (r.Id() == art)
            return &r;
    return nullptr;
}

int EntryOf(const MugongRecord& r, uint32_t techniqueId) {
    if (techniqueId == 0)
        return -1;
    for (int t = 0; t < EntryCount(r); ++t)
        if (EntryId(r, t) == techniqueId)
            return t;
    return -1;
}

bool IsSpecialTechnique(int job, uint32_t techniqueId) {
    // Job 12 becomes 9, so its special techniques are 900201 to 900203.
    int j = job;
    if (j == 11 || j == 12 || j == 13)
        j -= 3;
    for (uint32_t k = 201; k <= 203; ++k)
        if (techniqueId == static_cast<uint32_t>(j) * 100000u + k)
            return true;
    return false;
}

}  // namespace mugong_table
