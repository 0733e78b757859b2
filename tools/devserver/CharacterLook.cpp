/*
 * Overwrites a few look fields at fixed offsets in a character record the caller has already
 * sized.
 */
#include "devserver/CharacterLook.h"

namespace devserver {
namespace {

constexpr size_t kClassAt = 41, kHairAt = 44, kWeaponAt = 68;

void Put(Bytes& r, size_t at, uint64_t v, int n) {
    // Bytes that would fall past the record's end are dropped; the record never grows.
    for (int i = 0; i < n && at + static_cast<size_t>(i) < r.size(); ++i)
        r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void PutCharacterLook(Bytes& record, uint8_t classId, uint16_t hairColour) {
    Put(record, kClassAt, classId, 1);
    Put(record, kHairAt, hairColour, 2);
    Put(record, kWeaponAt, kDevWeaponItemId, 8);
}

}  // namespace devserver
