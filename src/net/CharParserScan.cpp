// The visibility scan: records within view distance of the own character become objects, far
// ones lose theirs (the records stay); at the end of the first run on a map opcode 224 tells
// the server the client is ready.
#include <cmath>

#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/HeaderOnlyRequest.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"

using namespace charparser;

namespace {

// The object of a record: the one in its stored slot when that is still it, else (only for a
// record marked spawned) the first object with the id of either class. Records that never had
// an object cost no walk over the object table.
OBJECT* RecordObject(int32_t id, uint32_t slot, uint8_t spawned, int32_t cls, int32_t other) {
    // The slot may hold another object by now, so id and class must both match before the stored
    // one is used.
    if (OBJECT* o = ObjectAt(static_cast<int>(slot));
        o && o->objectId == id && (o->classId == cls || o->classId == other))
        return o;
    if (!spawned)
        return nullptr;
    // cls is tried first and wins if both classes carry the id; the second walk is skipped when
    // the two classes are equal.
    if (OBJECT* o = FindObjectByIdAndClass(id, cls))
        return o;
    return other != cls ? FindObjectByIdAndClass(id, other) : nullptr;
}

}  // namespace

// NPC, pet and player records each hold two points, and an object is normally made when the first
// is nearer than the view distance and the second nearer than the wide one. NPCs and players lose
// theirs only when both points are at or beyond the wide distance, so standing on one limit does
// not make and remove them by turns. spawnCounter is not reset here, and passing kSpawnLimit ends
// only the current loop; the later loops still run.
void CharParser::VisibilityScan() {
    CharacterLink& ch = *L().character;
    const int camera = ch.CameraMode();
    OBJECT* own = OwnCharacter();
    if ((camera != 0 && camera != 10) || !own)
        return;
    float me[3];
    PositionOf(own, me);
    const float view = GetViewDistance();
    const float hide = GetViewDistanceWide();
    const int map = NetCurrentMapNumber();
    int created = 0;

    // NPCs.
    NpcRecordEntry* const npcs = npcs_.get();
    for (int i = 0; i < kNpcRecordCount; ++i) {
        NpcRecordEntry& e = npcs[i];
        if (!e.present)
            continue;
        const int32_t id = kFirstNpcId + i;
        const float d1 = Planar(me, F32(e.record, 16), F32(e.record, 24));
        const float d2 = Planar(me, F32(e.record, 40), F32(e.record, 48));
        if (!e.spawned && NpcStatus(e) != 0) {
            bool made = false;
            if (d1 < view && d2 < hide) {
                SpawnNpc(id);
                made = true;
            } else if (L().windows->DungeonNpcKind(NpcKind(e)) != 0) {
                SpawnNpc(id);
                // For type 7, a door object found under the id gets the dead message right after
                // it is made.
                if (NpcType(e) == 7)
                    if (OBJECT* door = FindObjectByIdAndClass(id, ObjectClassId::kDoor))
                        door->OnMessage(ParserMessage::kDead, 0, 0);
                made = true;
            }
            if (made) {
                ++spawnCounter;
                ++created;
                // Tested after the spawn, so the NPC that crosses the limit is still made; the
                // records behind it wait for a later scan, for removal as well.
                if (spawnCounter > kSpawnLimit)
                    break;
            }
        }
        if (d1 >= hide && d2 >= hide) {
            OBJECT* o =
                RecordObject(id, e.slot, e.spawned, ObjectClassId::kNpc, ObjectClassId::kDoor);
            // A door of a nonzero dungeon kind keeps its object at any distance on these maps, so
            // the removal below must be skipped.
            if (o && o->classId == ObjectClassId::kDoor && L().world->IsMapSet21001(map) &&
                L().windows->DungeonNpcKind(NpcKind(e)) != 0)
                continue;
            if (o)
                DeleteObjectByIdAndClass(id, o->classId);
            // Cleared even when no object was found, so a stale flag cannot keep the NPC from
            // being made again.
            e.spawned = 0;
            e.slot = kNoSlot;
        }
    }

    // Pets; removals change the map, so the next key is taken first.
    for (auto it = pets_.begin(); it != pets_.end();) {
        const int32_t petId = it->first;
        PetRecordEntry& e = *it->second;
        ++it;
        if (e.state == 9 || e.state == 10) {
            RemovePet(petId, 1);
            continue;
        }
        if (e.state == 1) {
            const float d1 = Planar(me, F32(e.record, 28), F32(e.record, 36));
            const float d2 = Planar(me, F32(e.record, 64), F32(e.record, 72));
            if (d1 < view && d2 < hide) {
                const int before = spawnCounter;
                SpawnPet(petId);
                ++spawnCounter;
                // Counts the pet as created only if SpawnPet raised the counter itself. From 10, a
                // call that leaves it at 10 ends at 11 and is not counted; one that raises it to
                // 11 ends at 12 and is.
                if (spawnCounter > before + 1)
                    ++created;
                if (spawnCounter > kSpawnLimit)
                    break;
            }
            continue;
        }
        // The own character's pet is never removed for distance.
        if (PetOwnerId(petId) == OwnObjectId())
            continue;
        OBJECT* pet = FindObjectByIdAndClass(petId, ObjectClassId::kPet);
        if (!pet)
            continue;
        float at[3];
        PositionOf(pet, at);
        // Unlike NPCs and players, a pet is measured by its live object and goes as soon as it
        // reaches the view distance.
        if (Planar(me, at[0], at[2]) < view)
            continue;
        // Both stored points take the pet's last live position. With old points left in the
        // record, the next scan could bring the pet back at once in a place it has left.
        for (int off : {28, 64}) {
            PutF32(e.record, off, at[0]);
            PutF32(e.record, off + 4, at[1]);
            PutF32(e.record, off + 8, at[2]);
        }
        OBJECT* owner = FindObjectByIdAndClass(PetOwnerId(petId), ObjectClassId::kPlayerCharacter);
        // Compared while the pet still exists; the link is cleared after the delete, so the owner
        // does not keep a removed object. An owner linked to a different pet is left alone.
        const bool linked = owner && ch.PetOf(owner) == pet;
        DeleteObjectByIdAndClass(petId, ObjectClassId::kPet);
        if (linked)
            ch.SetPetLink(owner, nullptr);
        // State 1 is what the branch above looks for, so a later scan can make the pet again.
        e.state = 1;
        e.slot = kNoSlot;
    }

    // Players.
    const int32_t ownId = OwnObjectId();
    PlayerRecordEntry* const players = players_.get();
    for (int id = 0; id < kPlayerRecordCount; ++id) {
        PlayerRecordEntry& e = players[id];
        if (!e.present || id == ownId)
            continue;
        const float d1 = Planar(me, F32(e.record, 52), F32(e.record, 60));
        const float d2 = Planar(me, F32(e.record, 132), F32(e.record, 140));
        if (!e.spawned && d1 < view && d2 < hide) {
            SpawnCharacter(id);
            ++spawnCounter;
            ++created;
            // The selected character has a new object now, so the selection is sent to the own
            // character again.
            if (ch.SelectedCharacterId() == id)
                own->OnMessage(ParserMessage::kSelectCharacter, id, 0);
            if (OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter)) {
                // Debuff changes held for this id are applied once there is an object to carry
                // them, then reset so that the next spawn does not replay them. Without an object
                // they stay pending.
                PendingDebuffEntry& d = debuffs_[static_cast<size_t>(id)];
                for (int32_t debuff : d.ids) {
                    if (d.mode >= 1)
                        ch.AddDebuffIcon(o, debuff);
                    else
                        ch.RemoveDebuff(o, debuff);
                }
                d = PendingDebuffEntry{};
            }
            if (spawnCounter > kSpawnLimit)
                break;
        }
        OBJECT* o = RecordObject(id, e.slot, e.spawned, ObjectClassId::kPlayerCharacter,
                                 ObjectClassId::kPlayerCharacter);
        // The record says spawned but its object is gone in the second case; clearing the flag
        // lets a later scan make it again.
        if (o && d1 >= hide && d2 >= hide) {
            DeleteObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
            e.spawned = 0;
            if (signs_[static_cast<size_t>(id)].signId != -1)
                signs_[static_cast<size_t>(id)].pending = 1;
            e.slot = kNoSlot;
        } else if (!o && e.spawned) {
            e.spawned = 0;
        }
    }

    // Ground items, by the distance along each axis: shown when both are within the view
    // distance, hidden only when both have reached the hide distance.
    const uint32_t now = platform::base::GetTickCount();
    OBJECT* terrainObject = CurrentTerrain();
    for (auto& ep : groundItems_) {
        GroundItemEntry& e = *ep;
        const float ax = std::fabs(me[0] - e.x), az = std::fabs(me[2] - e.z);
        if (ax < view && az < view) {
            // Unsigned subtraction survives the tick counter's wrap: a drop at 0xFFFFFFF0 seen at
            // 0x10 is 32 ms old. The absolute value also accepts a drop time slightly ahead of
            // now, and widening to 64 bits keeps the most negative age from overflowing.
            const int32_t age = static_cast<int32_t>(now - e.dropTime);
            if (e.shown || std::llabs(static_cast<long long>(age)) > kGroundItemLifeMs)
                continue;
            OBJECT* o = L().npc->CreateGroundItem();
            // shown is still 0 here, so a failed creation is tried again on the next scan.
            if (!o)
                continue;
            e.shown = 1;
            e.slot = o->slotIndex;
            ++created;
            const float h = L().world->TopHeight(terrainObject, e.x, e.z, e.y);
            GroundItemData data{e.key1, e.key2, e.dropper, e.a, e.b, e.c};
            L().npc->SetupGroundItem(o, e.x, h, e.z, data);
            // Words 5 to 7 carry the bits of the x, height and z floats, copied rather than
            // converted to integers.
            int32_t words[8] = {e.key1, e.key2, e.a, e.b, e.c, 0, 0, 0};
            std::memcpy(&words[5], &e.x, 4);
            std::memcpy(&words[6], &h, 4);
            std::memcpy(&words[7], &e.z, 4);
            L().effect->NotifyGroundItem(114, words);
        } else if (e.shown && ax >= hide && az >= hide) {
            e.shown = 0;
            OBJECT* o = ObjectAt(e.slot);
            if (o && o->classId == ObjectClassId::kGroundItem) {
                int32_t k1 = e.key1, k2 = e.key2;
                L().npc->GroundItemKeys(o, k1, k2);
                int32_t words[8] = {k1, k2, 0, 0, 0, 0, 0, 0};
                L().effect->NotifyGroundItem(115, words);
                DeleteWorldObject(o);
            }
            e.slot = kNoSlot;
        }
    }

    // Ready notice, once per map.
    if (readyNoticeState == 0 && !(created > 0 && spawnCounter >= 45))
        readyNoticeState = 1;
    if (readyNoticeState == 1) {
        readyNoticeState = 2;
        SendHeaderOnly(kReadyNoticeOpcode);
    }
}
