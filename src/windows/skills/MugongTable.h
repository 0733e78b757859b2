#pragma once
// The fields of the martial-art table the skill windows read, named: a record's side, job, grade,
// page kind and page slot, and the same of its technique entries with their skill points and
// combo value. The combo value is the one field written back (a combo head's registered sum).
#include <cstddef>
#include <cstdint>

#include "framework/GameDataTables.h"

namespace mugong_table {

constexpr size_t kSide = 69, kJob = 70, kLevel = 72, kGrade = 74, kPage = 75, kSlot = 76;
constexpr size_t kEntryCount = 333, kEntries = 336, kEntrySize = 400;
constexpr size_t kEntryPoints = 76, kEntryCombo = 80, kEntryPage = 102, kEntrySlot = 103;
constexpr int kEntriesPerRecord = 16;

// Page kinds.
constexpr int kAttackPage = 0, kOtherPage = 1, kComboPage = 2, kAscensionPage = 3;

inline int Side(const MugongRecord& r) { return r.U8(kSide); }
inline int Job(const MugongRecord& r) { return r.U8(kJob); }
inline int Level(const MugongRecord& r) { return static_cast<int16_t>(r.U16(kLevel)); }
inline int Grade(const MugongRecord& r) { return static_cast<int8_t>(r.U8(kGrade)); }
inline int Page(const MugongRecord& r) { return r.U8(kPage); }
inline int Slot(const MugongRecord& r) { return r.U8(kSlot); }
// The entries in use, never more than a record holds.
inline int EntryCount(const MugongRecord& r) {
    const int n = r.U8(kEntryCount);
    return n < kEntriesPerRecord ? n : kEntriesPerRecord;
}
inline size_t EntryAt(int t) { return kEntries + kEntrySize * static_cast<size_t>(t); }
inline uint32_t EntryId(const MugongRecord& r, int t) { return r.U32(EntryAt(t)); }
inline int EntrySide(const MugongRecord& r, int t) { return r.U8(EntryAt(t) + kSide); }
inline int EntryJob(const MugongRecord& r, int t) { return r.U8(EntryAt(t) + kJob); }
inline int EntryLevel(const MugongRecord& r, int t) {
    return static_cast<int16_t>(r.U16(EntryAt(t) + kLevel));
}
inline int EntryGrade(const MugongRecord& r, int t) {
    return static_cast<int8_t>(r.U8(EntryAt(t) + kGrade));
}
inline uint32_t EntryPoints(const MugongRecord& r, int t) { return r.U32(EntryAt(t) + kEntryPoints); }
inline int EntryCombo(const MugongRecord& r, int t) {
    return static_cast<int16_t>(r.U16(EntryAt(t) + kEntryCombo));
}
inline int EntryPage(const MugongRecord& r, int t) { return r.U8(EntryAt(t) + kEntryPage); }
inline int EntrySlot(const MugongRecord& r, int t) { return r.U8(EntryAt(t) + kEntrySlot); }

// The record of a technique: its id with the last decimal digit 0 (null when none or id 0).
const MugongRecord* ArtOfTechnique(uint32_t techniqueId);
// The entry of the technique in the record, -1 when it holds none.
int EntryOf(const MugongRecord& r, uint32_t techniqueId);
// The record's index in the loaded table (for the one write the windows make), -1 when absent.
MugongRecord* WritableArtOfTechnique(uint32_t techniqueId);
// Whether the technique is one of the job's three special ones (its ids 201 to 203 above the
// job's hundred thousands; the jobs 11 to 13 count as 8 to 10).
bool IsSpecialTechnique(int job, uint32_t techniqueId);

}  // namespace mugong_table
