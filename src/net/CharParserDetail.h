#pragma once
// Helpers shared by the parser's handler files: little-endian reads at fixed offsets (callers
// have checked the length), the own character, and distances.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/PacketFields.h"

namespace charparser {

using packet_fields::F32;
using packet_fields::Put32;
using packet_fields::PutF32;
using packet_fields::S16;
using packet_fields::S32;
using packet_fields::S64;
using packet_fields::U16;
using packet_fields::U32;

// The number of fixed-size entries from `at` that a packet of `len` bytes holds, limited by a
// count from the wire (negative counts hold none).
inline int EntriesThatFit(int32_t count, int len, int at, int entrySize) {
    if (count <= 0 || len <= at)
        return 0;
    const int fit = (len - at) / entrySize;
    return count < fit ? count : fit;
}

inline OBJECT* OwnCharacter() {
    LocalPlayerLink* p = LocalPlayer();
    return p ? p->PlayerObject() : nullptr;
}

// The object's answer to the position query (three floats), false when it gave none.
inline bool PositionOf(OBJECT* o, float out[3]) {
    if (!o)
        return false;
    out[0] = out[1] = out[2] = 0;
    o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(out), 0);
    return true;
}

// Deletes an object found by other means than its id, with the same care as
// DeleteObjectByIdAndClass: its effect leaves the effect manager and it stops being the own
// character's target.
inline void DeleteWorldObject(OBJECT* o) {
    if (!o)
        return;
    const int32_t slot = o->slotIndex;
    if (o->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeOwnsEffect)
        if (EffectManagerLink* effects = EffectManager())
            effects->RemoveObjectEffect(slot);
    if (LocalPlayerLink* player = LocalPlayer())
        if (player->SelectedTargetSlot() == slot)
            player->SetSelectedTargetSlot(kNoSlot);
    delete o;
}

// The side of a character record's status flags: 0x10 alone 1, 0x40 alone 2, else 0.
inline int SideOfFlags(uint32_t flags) {
    const bool a = flags & 0x10, b = flags & 0x40;
    return a && !b ? 1 : b && !a ? 2 : 0;
}

inline float Planar(const float a[3], float x, float z) {
    const float dx = a[0] - x, dz = a[2] - z;
    return std::sqrt(dx * dx + dz * dz);
}

// True for a point of the world (IsWorldPoint); a point off it (a NaN, an infinity, a coordinate
// past every map) is logged with what carried it and the id it names, and the caller drops it.
bool WorldPointOrLog(const char* what, int32_t id, float x, float y, float z);

// Places the object at a point of the world; a point off it is no placement (logged).
inline void Place(OBJECT* o, float x, float y, float z) {
    if (!WorldPointOrLog("placement", o->objectId, x, y, z))
        return;
    float pos[3] = {x, y, z};
    o->OnMessage(ParserMessage::kPlace, reinterpret_cast<intptr_t>(pos), 0);
}

inline uint32_t SlotOf(OBJECT* o) {
    return o ? static_cast<uint32_t>(o->slotIndex) : static_cast<uint32_t>(kNoSlot);
}

// The record fields of an NPC entry.
inline int16_t NpcKind(const NpcRecordEntry& e) {
    return S16(e.record, 2);
}
inline uint8_t NpcStatus(const NpcRecordEntry& e) {
    return e.record[4];
}
inline int32_t NpcType(const NpcRecordEntry& e) {
    return S32(e.record, 60);
}

inline CharParserLinks& L() {
    return ParserLinks();
}

}  // namespace charparser
