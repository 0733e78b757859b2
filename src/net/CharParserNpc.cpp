// NPC records and the NPC packets: 103/104/123 lists, 116 moves, 136 deaths and the packets that
// act on NPC objects; SpawnNpc and the clone NPCs of map 2401.
#include <cstdlib>
#include <ctime>

#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MsgTable.h"
#include "framework/SizedRecord.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"

using namespace charparser;

namespace {

// Handle103 skips a record with a higher kind before it touches the table.
constexpr int16_t kMaxNpcKind = 16100;
constexpr int kStoneMap = 2901;
constexpr int kWarMap = 4001;
constexpr int kCloneMap = 2401;
constexpr int kDeathNoticeMap = 8001;
constexpr int32_t kWarNpcType = 55;

// The result is the class number CreateNpc takes. A non-zero result also tells the caller to
// delete the door object that holds the same id before making a new one.
int KindClass(int32_t kind) {
    if (CharParser::IsDoorKind(kind))
        return 1;
    if (CharParser::IsDungeonDoorKind(kind))
        return 2;
    return 0;
}

InputLogKind gBadNpcRecord("bad NPC record");
InputLogKind gNpcTargetMissing("NPC attack without its objects");

// One bad record is one entry of the log budget: its lines are written together or not at all.
void DumpBadNpc(const uint8_t* rec, int number, int count, uint16_t opcode) {
    InputLogBlock block;
    block.Add("////////////NPCID ERROR : %d/%d ///////////////////////////////////", number, count);
    // Two names are enough here, because Handle103 does not call this for opcode 104.
    block.Add("COMMAND\t: %s", opcode == 103 ? "ACK_NPC_IN" : "ACK_NPC_REGEN");
    block.Add("%s", PacketFromBundle() ? "COMPRESSED" : "NONCOMPRESSED");
    block.Add("NPCID\t\t: %d", S16(rec, 0));
    block.Add("INDEX\t\t: %d", S16(rec, 2));
    block.Add("STATUS\t\t: %d", rec[4]);
    block.Add("HP\t\t: %d", S32(rec, 8));
    block.Add("MAXHP\t\t: %d", S32(rec, 12));
    block.Add("POS\tX:%f  Y:%f Z:%f", double(F32(rec, 16)), double(F32(rec, 20)),
              double(F32(rec, 24)));
    block.Add("SPEED\t\t: %f", double(F32(rec, 28)));
    block.Add("DIR\tX:%f  Z:%f", double(F32(rec, 32)), double(F32(rec, 36)));
    block.Add("DEST\tX:%f  Y:%f Z:%f", double(F32(rec, 40)), double(F32(rec, 44)),
              double(F32(rec, 48)));
    block.Add("STATEMASK\t: %d", S32(rec, 52));
    block.Add("BTYPE\t\t: %d", rec[56]);
    block.Add("TYPE\t\t: %d", S32(rec, 60));
    block.Add("MAPID\t\t: %d", NetCurrentMapNumber());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0: the year 2015 is stored as 115 and printed as
    // 15, and January needs the + 1.
    block.Add("TIME\t\t: %02d%s %02d%s %02d%s %02d:%02d_%02d", tm.tm_year % 100,
              MainTextTable().GetText(3165), tm.tm_mon + 1, MainTextTable().GetText(3166),
              tm.tm_mday, MainTextTable().GetText(3167), tm.tm_hour, tm.tm_min, tm.tm_sec);
    block.Add("//////////////////////////////////////////////////////////////////");
    block.Write(gBadNpcRecord);
    SetLastPacketError(2);
}

// A record's position and destination are points of the world and its direction is one the
// facing can be turned to; a record that fails is dropped (logged).
bool NpcRecordInWorld(const uint8_t* rec, int32_t id) {
    if (!WorldPointOrLog("NPC record", id, F32(rec, 16), F32(rec, 20), F32(rec, 24)) ||
        !WorldPointOrLog("NPC destination", id, F32(rec, 40), F32(rec, 44), F32(rec, 48)))
        return false;
    // The record holds no Y for the direction, so 0 takes its place in the check.
    return WorldPointOrLog("NPC direction", id, F32(rec, 32), 0.0f, F32(rec, 36));
}

void StoredPosition(const NpcRecordEntry& e, float out[3]) {
    out[0] = F32(e.record, 16);
    out[1] = F32(e.record, 20);
    out[2] = F32(e.record, 24);
}

// The stored destination takes the stored position (a retired NPC stands where it was).
void DestinationToPosition(NpcRecordEntry& e) {
    // Position (16, 20, 24) and destination (40, 44, 48) have the same X, Y, Z order, so one copy
    // of twelve bytes moves all three floats.
    std::memcpy(e.record + 40, e.record + 16, 12);
}

// Accepts a null object and then does nothing. The target is compared by slot, so this must run
// while the object still holds its slot.
void ClearOwnTargetOn(OBJECT* o) {
    LocalPlayerLink* p = LocalPlayer();
    if (p && o && p->SelectedTargetSlot() == o->slotIndex)
        p->SetSelectedTargetSlot(kNoSlot);
}

// Kinds 30, 34 and 35 share motion 30, and 31 and 33 share motion 31. Any other kind gets the
// caller's fallback, which is 29 for opcode 8709 and 352 for 8710.
int AttackMotion(int16_t kind, int other) {
    if (kind == 30 || kind == 34 || kind == 35)
        return 30;
    if (kind == 31 || kind == 33)
        return 31;
    return other;
}

}  // namespace

bool CharParser::IsDoorKind(int32_t kind) {
    return kind == 15169 || kind == 15170 || kind == 15171 || kind == 15454 || kind == 15455;
}
// No kind may be in both door lists: KindClass asks IsDoorKind first, so a shared kind would never
// count as a dungeon door.
bool CharParser::IsDungeonDoorKind(int32_t kind) {
    return kind == 15209 || kind == 15210;
}

// Tries the slot stored in the table first, which saves a search through the objects. An id
// without a table entry goes straight to the search.
OBJECT* CharParser::NpcObject(int32_t id) {
    if (NpcRecordEntry* e = NpcEntry(id)) {
        if (e->slot != static_cast<uint32_t>(kNoSlot)) {
            OBJECT* o = ObjectAt(static_cast<int>(e->slot));
            // A slot can be taken by another object after the NPC is gone, so class and id must
            // both match before the stored slot is believed.
            if (o && o->classId == ObjectClassId::kNpc && o->objectId == id)
                return o;
        }
        // This comes after the slot test, so a retired record whose object still sits in its slot
        // is found. Otherwise a record not marked as spawned answers null without a search.
        if (!e->spawned)
            return nullptr;
    }
    return FindObjectByIdAndClass(id, ObjectClassId::kNpc);
}

// Takes an index into the table, not an NPC id, so callers subtract kFirstNpcId; an index outside
// the table is ignored. The record's bytes and its slot keep their values.
void CharParser::RetireNpc(int index) {
    if (index < 0 || index >= kNpcRecordCount)
        return;
    npcs_[static_cast<size_t>(index)].present = 0;
    npcs_[static_cast<size_t>(index)].spawned = 0;
}
// Marks the clone's record as free for FindFreeCloneRecord. The object is not deleted here;
// CloneStep moves or replaces it when the record is used again.
void CharParser::RetireClone(int index) {
    if (index < 0 || index >= kCloneRecordCount)
        return;
    clones_[static_cast<size_t>(index)].present = 0;
    clones_[static_cast<size_t>(index)].spawned = 0;
}

// Every NPC object made from a record has the NPC id as its entity id, whichever path made it,
// so two living NPCs never share one (clones use 90,000 + index, pets their pet id).
OBJECT* CharParser::CreateNpcObject(int32_t id, int32_t kind, int32_t entityId) {
    NpcRecordEntry* e = NpcEntry(id);
    const int cls = KindClass(kind);
    // A door is looked up by id and class, so an old door with this id has to go before the new
    // one takes the id.
    if (cls != 0)
        DeleteObjectByIdAndClass(id, ObjectClassId::kDoor);
    OBJECT* o = L().npc->CreateNpc(cls, entityId);
    if (!o)
        return nullptr;
    o->objectId = id;
    L().npc->RegisterEntity(o);
    L().npc->LoadModel(o, kind);
    L().npc->InitStateMachine(o);
    // Without a table entry the object is returned unplaced and without status. The caller records
    // the result: this method sets neither spawned nor slot.
    if (e) {
        float pos[3];
        StoredPosition(*e, pos);
        Place(o, pos[0], pos[1], pos[2]);
        L().npc->ApplyStatus(o, e->record);
    }
    return o;
}

// Serves three lists of the same layout: 103 only stores the records, 104 removes NPCs, and the
// remaining one stores the record and also brings the NPC's object up to date. A bad entry is
// skipped and the rest of the list still counts.
void CharParser::Handle103(uint8_t* p, int len, uint16_t opcode) {
    if (len < 10)
        return;
    const int32_t count = S32(p, 6);
    const int n = EntriesThatFit(count, len, 10, kNpcEntrySize);
    for (int i = 0; i < n; ++i) {
        const int at = 10 + i * kNpcEntrySize;
        const int32_t id = S16(p, at);
        // Each entry is a 16-bit id followed by the record, so offsets in rec are two less than
        // offsets in the entry.
        const uint8_t* rec = p + at + 2;
        const int16_t kind = S16(rec, 2);
        // This only logs; the entry goes on through the checks below.
        if (opcode != 104 && kind <= 0)
            DumpBadNpc(rec, i, count, opcode);
        if (kind > kMaxNpcKind) {
            TraceStub("Wrong mob index:%d");
            continue;
        }
        NpcRecordEntry* e = NpcEntry(id);
        if (!e)
            continue;
        if (opcode != 104 && !NpcRecordInWorld(rec, id))
            continue;
        if (opcode == 104) {
            // The type is read from the stored record, because a 104 entry is never copied into
            // the table.
            if (L().windows->GuildWarWindowExists() && NpcType(*e) == kWarNpcType)
                L().windows->RemoveWarEffectEntry(id);
            DeleteObjectByIdAndClass(id, ObjectClassId::kNpc);
            DestinationToPosition(*e);
            e->present = 0;
            e->record[4] = 0;
            RetireNpc(id - kFirstNpcId);
            continue;
        }
        // An NPC that was absent returns without an object of its own, while one already present
        // keeps its flag and so its link to the living object.
        if (!e->present)
            e->spawned = 0;
        e->present = 1;
        // The copy must come before any object is made, since CreateNpcObject takes position and
        // status from the table and not from the packet.
        std::memcpy(e->record, rec, kNpcRecordSize);
        // For 103 the work ends with the stored record; SpawnNpc can build the object from it
        // later.
        if (opcode == 103)
            continue;
        OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kNpc);
        if (o) {
            // An object of the same kind is revived and moved to the new position. Another kind
            // needs another model, so the object is deleted and made anew.
            if (L().npc->KindOf(o) == kind) {
                o->OnMessage(ParserMessage::kRegen, 0, 0);
                float pos[3];
                StoredPosition(*e, pos);
                Place(o, pos[0], pos[1], pos[2]);
            } else {
                DeleteObjectByIdAndClass(id, ObjectClassId::kNpc);
                o = CreateNpcObject(id, kind, id);
                if (o) {
                    e->spawned = 1;
                    e->slot = SlotOf(o);
                }
            }
            if (o && NpcType(*e) == kWarNpcType)
                L().npc->AddWarMapMarker(o);
            L().windows->PlayNpcEvent(kind, 0);
        }
        // The grade-up effect needs an object to act on, so a non-zero byte 56 makes one at once,
        // without the view distance test that Handle116 applies.
        if (rec[56] != 0) {
            if (!o) {
                o = CreateNpcObject(id, kind, id);
                if (o) {
                    e->spawned = 1;
                    e->slot = SlotOf(o);
                }
            }
            if (o)
                L().effect->CreateGradeUp(o);
        }
    }
}

// Brings the object of a stored record into the world. An object that already exists is refreshed,
// or replaced when its kind differs; otherwise a new one is made, placed and, if its destination
// lies elsewhere, sent walking.
void CharParser::SpawnNpc(int32_t id) {
    NpcRecordEntry* e = NpcEntry(id);
    if (!e)
        return;
    const int32_t kind = NpcKind(*e);
    float pos[3];
    StoredPosition(*e, pos);
    if (OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kNpc)) {
        e->spawned = 1;
        if (L().npc->KindOf(o) != kind) {
            DeleteObjectByIdAndClass(id, ObjectClassId::kNpc);
            o = CreateNpcObject(id, kind, id);
            if (!o)
                return;
            e->slot = SlotOf(o);
        } else {
            Place(o, pos[0], pos[1], pos[2]);
            L().npc->ApplyStatus(o, e->record);
        }
        return;
    }
    // Only a record with status 1 gets a new object. Handle136 and the removal opcodes set this
    // byte to 0, which keeps a dead or removed NPC from coming back through here.
    if (NpcStatus(*e) != 1)
        return;
    const int cls = KindClass(kind);
    if (cls != 0)
        DeleteObjectByIdAndClass(id, ObjectClassId::kDoor);
    OBJECT* o = L().npc->CreateNpc(cls, id);
    if (!o)
        return;
    const int map = NetCurrentMapNumber();
    o->objectId = id;
    L().npc->LoadModel(o, kind);
    if (map == kStoneMap)
        L().npc->SetStone(o, true);
    L().npc->InitStateMachine(o);
    L().npc->RegisterEntity(o);
    L().npc->SetStateMask(o, S32(e->record, 52));
    Place(o, pos[0], pos[1], pos[2]);
    L().npc->ApplyStatus(o, e->record);
    if (map == kWarMap) {
        // Only the low byte counts: a stored 0x0103 gives 3, and 0x0100 gives 0 and sends no
        // message.
        const int extra = S32(e->record, 64) & 0xFF;
        if (kind == 15371 && extra != 0)
            o->OnMessage(ParserMessage::kMapValue, 2, extra);
        if (NpcType(*e) == kWarNpcType)
            L().npc->AddWarMapMarker(o);
        const int side = L().windows->WarOverlaySide();
        if (kind == 218 && side != 0) {
            L().npc->AttachTeamEffect(o, side);
            o->OnMessage(ParserMessage::kMapValue, 1, L().windows->WarOverlayTeam());
        }
    }
    // Both fields must be set before the call of Handle116 below, which finds the new object
    // through them; with spawned 0 and no slot it would treat the NPC as one without an object.
    e->spawned = 1;
    e->slot = SlotOf(o);
    const float dx = F32(e->record, 40), dy = F32(e->record, 44), dz = F32(e->record, 48);
    // Only X and Z decide; a difference in height alone starts no move.
    if (pos[0] != dx || pos[2] != dz) {
        // The move towards the stored destination goes through the 116 handler, as the
        // server's own move would.
        uint8_t move[34] = {};
        // Builds the packet header low byte first: the id at 0, the opcode at 2 and the payload
        // size at 4. Id 300 becomes 0x2C, 0x01, and the size 28 is the 34 bytes less the 6 of the
        // header.
        move[0] = static_cast<uint8_t>(id);
        move[1] = static_cast<uint8_t>(id >> 8);
        move[2] = 116;
        move[4] = 28;
        PutF32(move, 6, dx);
        PutF32(move, 10, dz);
        // The move keeps the height of the stored position, not that of the destination.
        PutF32(move, 14, pos[1]);
        Put32(move, 18, kNoSlot);
        Put32(move, 22, 1);
        // The hit points at 30 stay 0 from the initializer, and Handle116 ignores hit points that
        // are not positive, so this move leaves the record's value alone.
        PutF32(move, 26, Planar(pos, dx, dz));
        (void)dy;
        Handle116(move, sizeof move, static_cast<uint16_t>(id));
    }
    if (L().effect->ManagerExists() &&
        o->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeOwnsEffect)
        L().effect->AttachObjectEffect(o->slotIndex);
}

// A move takes one of two ways. An NPC with an object gets the move as a message; for one without,
// the table follows the move, and the object is made if the destination is in view.
void CharParser::Handle116(const uint8_t* p, int len, uint16_t id) {
    if (len < 34)
        return;
    const float x = F32(p, 6), z = F32(p, 10), y = F32(p, 14);
    // The move's record goes to the NPC as it came, and its destination into the table.
    if (!WorldPointOrLog("NPC move", id, x, y, z) ||
        !WorldPointOrLog("NPC move distance", id, F32(p, 26), 0.0f, 0.0f))
        return;
    const int32_t hp = S32(p, 30);
    NpcRecordEntry* e = NpcEntry(id);
    // Most moves are of NPCs out of view: a record that never had an object needs no lookup.
    OBJECT* o =
        e && !e->spawned && e->slot == static_cast<uint32_t>(kNoSlot) ? nullptr : NpcObject(id);
    if (o) {
        // Hit points reach the object only when they are positive and differ from the stored
        // value; a 0 here does not kill the NPC.
        if (e && hp > 0 && hp != S32(e->record, 8)) {
            Put32(e->record, 8, hp);
            L().npc->ApplyStatus(o, e->record);
        }
        float pos[3];
        PositionOf(o, pos);
        // Measured on the ground plane, so height does not count. An offset of 0.2 on both axes is
        // about 0.28 and sends nothing, while 0.3 and 0.1 give about 0.32 and start the move.
        if (Planar(pos, x, z) > 0.3f)
            o->OnMessage(ParserMessage::kNpcMove, reinterpret_cast<intptr_t>(p + 6), 0);
        return;
    }
    if (!e || !e->present)
        return;
    // An NPC without an object is taken to have reached its last destination when a new move
    // arrives. With position X 100, destination 120 and a move to 150, the record ends with
    // position 120 and destination 150.
    if (F32(e->record, 16) != F32(e->record, 40))
        std::memcpy(e->record + 16, e->record + 40, 4);
    if (F32(e->record, 24) != F32(e->record, 48))
        std::memcpy(e->record + 24, e->record + 48, 4);
    PutF32(e->record, 40, x);
    PutF32(e->record, 44, y);
    PutF32(e->record, 48, z);
    // A move that comes into view makes the NPC at once, like the scan would: only an NPC
    // the server shows (status 1), the same rule as SpawnNpc.
    if (e->spawned || NpcStatus(*e) != 1)
        return;
    OBJECT* own = OwnCharacter();
    if (!own)
        return;
    float ownPos[3];
    PositionOf(own, ownPos);
    const float view = GetViewDistance();
    // Each axis is tested alone, so the view is a square: with a view of 250, an NPC 240 away on
    // both axes passes although it is about 339 away.
    if (std::fabs(x - ownPos[0]) >= view || std::fabs(z - ownPos[2]) >= view)
        return;
    // The new object appears at the move's destination. The position must be written first,
    // because CreateNpcObject places the object from the record; position and destination are then
    // equal and no walk remains.
    PutF32(e->record, 16, x);
    PutF32(e->record, 20, y);
    PutF32(e->record, 24, z);
    if (OBJECT* made = CreateNpcObject(id, NpcKind(*e), id)) {
        e->spawned = 1;
        e->slot = SlotOf(made);
    }
}

// Handles a death for the own character, NPCs, doors and other characters alike. There is no
// general length check, since a packet without payload is valid; only the own character's details
// need 16 bytes.
void CharParser::Handle136(const uint8_t* p, int len, uint16_t id) {
    const bool isOwn = id == OwnObjectId();
    OBJECT* own = OwnCharacter();
    if (isOwn && own) {
        const int size = U16(p, 4);
        // A size of 0 clears both flags and the value. With any other size the fields at 6, 10 and
        // 14 are read, and a packet too short for them changes nothing here.
        if (size == 0)
            L().character->SetOwnDeath(own, 0, false, false, 0);
        else if (len >= 16)
            L().character->SetOwnDeath(own, size, S32(p, 6) != 0, S32(p, 10) != 0, U16(p, 14));
    }
    // The search goes from NPC to door to player character and the first hit wins, so an id used
    // in two classes resolves to the earlier one.
    OBJECT* o = FindObjectByIdAndClass(id, ObjectClassId::kNpc);
    if (!o)
        o = FindObjectByIdAndClass(id, ObjectClassId::kDoor);
    if (!o)
        o = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
    NpcRecordEntry* e = NpcEntry(id);
    // The status is cleared even when no object is found. SpawnNpc and Handle116 make new objects
    // only at status 1, so the dead NPC stays away until a new record arrives.
    if (e)
        e->record[4] = 0;
    if (o) {
        o->OnMessage(ParserMessage::kDead, 0, 0);
        LocalPlayerLink* lp = LocalPlayer();
        if (lp && lp->SelectedTargetSlot() == o->slotIndex) {
            lp->SetSelectedTargetSlot(kNoSlot);
            DebugOutputPrintf("타겟초기화");
        }
        if (L().character->SelectedCharacterId() == id)
            L().character->ClearSelectedCharacter();
    }
    if (isOwn && NetCurrentMapNumber() == kDeathNoticeMap)
        L().windows->AddSysMessage(2922, 9);
    // The packet names no kind, so it comes from the stored record; an id outside the table plays
    // no event.
    if (e)
        L().windows->PlayNpcEvent(NpcKind(*e), 1);
}

void CharParser::HandleNpcOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id) {
    // The header's id is resolved once for the cases that act on it. Cases 8494, 5633 and 6361
    // take their NPC from the payload instead and do not need this result.
    OBJECT* npc = NpcObject(id);
    switch (opcode) {
        case 8494: {
            if (len < 18)
                return;
            OBJECT* o = FindObjectById(S16(p, 6));
            // The search by id alone can return an object of any class, so the class is checked
            // before it is handled as an NPC.
            if (o && o->classId == ObjectClassId::kNpc)
                L().npc->SetHitPoints(o, S32(p, 10), S32(p, 14));
            return;
        }
        case 8705:
            if (len < 16 || !npc)
                return;
            L().npc->StartCasting(npc, p + 6);
            npc->OnMessage(ParserMessage::kCasting, 0, 0);
            return;
        case 8706:
            ObjectDebugPrint("시전 중지");
            if (npc)
                L().npc->CancelCasting(npc);
            return;
        case 8712:
        case 8713:
            if (!npc)
                return;
            // 8712 turns the stun on and 8713 turns it off. The state is set before the message
            // goes out, so the object finds the new values when it handles it.
            if (opcode == 8712)
                L().npc->SetStun(npc, 1, 1);
            else
                L().npc->SetStun(npc, 0, 0);
            npc->OnMessage(ParserMessage::kStun, 0, 0);
            return;
        case 8709: {
            if (len < 34)
                return;
            const uint16_t targetId = U16(p, 6);
            OBJECT* target = FindObjectByIdAndClass(targetId, ObjectClassId::kPlayerCharacter);
            if (!npc || !target) {
                LogInputLine(gNpcTargetMissing, "ob:%d  Tg:%d", id, targetId);
                return;
            }
            // The value 4 at offset 10 only starts a 3000 ms hit timer on the target; no attack is
            // played.
            if (S16(p, 10) == 4) {
                L().character->StartHitTimer(target, 3000);
                return;
            }
            OBJECT* own = OwnCharacter();
            if (!own || own->OnMessage(ParserMessage::kDrawState, 0, 0) != 0)
                return;
            // The attack's point goes with its record to the NPC and the own character.
            if (!WorldPointOrLog("NPC attack", id, F32(p, 14), F32(p, 18), F32(p, 22)))
                return;
            // This record lives on the stack and both messages pass its address, so a receiver has
            // to copy whatever it wants to keep after the call.
            NpcAttackRecord rec;
            rec.target = targetId;
            rec.value26 = S32(p, 26);
            rec.motion = AttackMotion(S16(p, 8), 29);
            rec.x = F32(p, 14);
            rec.y = F32(p, 18);
            rec.z = F32(p, 22);
            rec.value30 = S32(p, 30);
            npc->OnMessage(ParserMessage::kAttack, own->slotIndex,
                           reinterpret_cast<intptr_t>(&rec));
            // The own character gets the address of a pointer and size pair, whereas the NPC above
            // gets the address of the record itself.
            const SizedRecord attacked{&rec, sizeof rec};
            own->OnMessage(ParserMessage::kAttacked, reinterpret_cast<intptr_t>(&attacked),
                           npc->slotIndex);
            if (L().windows->HitPatternOption())
                L().effect->CreateHitPattern(target, npc);
            return;
        }
        case 8710: {
            if (len < 18 || !npc)
                return;
            // Three lists of twenty: ids from 30, values from 70 and 150; a shorter packet holds
            // fewer entries.
            int n = S32(p, 14);
            n = n < 0 ? 0 : n > 20 ? 20 : n;
            // The values at 150 are the last list, so their room limits all three. With 170 bytes,
            // (170 - 150) / 4 is 5, and a count of 8 becomes 5; a packet of 230 bytes holds all
            // twenty.
            const int fit = len < 150 ? 0 : (len - 150) / 4;
            n = n < fit ? n : fit;
            // The arrays start at zero because all twenty places are copied into the message
            // below, including those past n.
            uint16_t ids[20] = {};
            int32_t a[20] = {}, b[20] = {};
            for (int i = 0; i < n; ++i) {
                ids[i] = U16(p, 30 + 2 * i);
                a[i] = S32(p, 70 + 4 * i);
                b[i] = S32(p, 150 + 4 * i);
            }
            L().npc->SetAreaTargets(npc, n, ids, a, b);
            struct {
                int32_t npcId, count, motion;
                float pos[3];
                uint16_t ids[20];
                int32_t a[20], b[20];
            } rec{};
            rec.npcId = id;
            rec.count = n;
            rec.motion = AttackMotion(S16(p, 8), 352);
            PositionOf(npc, rec.pos);
            std::memcpy(rec.ids, ids, sizeof ids);
            std::memcpy(rec.a, a, sizeof a);
            std::memcpy(rec.b, b, sizeof b);
            // This attack has a list of targets, so kNoSlot takes the place of the single slot
            // that 8709 passes.
            npc->OnMessage(ParserMessage::kAttack, kNoSlot, reinterpret_cast<intptr_t>(&rec));
            return;
        }
        case 8720: {
            if (!npc)
                return;
            float pos[3];
            // The position has to be read and the effect made before the deletion, after which npc
            // points to a deleted object.
            PositionOf(npc, pos);
            L().effect->CreateSimpleEffect(pos, 1000);
            DeleteObjectByIdAndClass(id, ObjectClassId::kNpc);
            // The record is retired as for opcode 104: it stands at its last position, and status
            // 0 keeps SpawnNpc from making the object again.
            if (NpcRecordEntry* e = NpcEntry(id)) {
                DestinationToPosition(*e);
                e->present = 0;
                e->record[4] = 0;
                RetireNpc(id - kFirstNpcId);
            }
            return;
        }
        case 5633: {
            if (len < 12)
                return;
            OBJECT* o = FindObjectByIdAndClass(S16(p, 6), ObjectClassId::kNpc);
            if (!o)
                return;
            const int16_t kind = S16(p, 8), value = S16(p, 10);
            if (kind == 1) {
                L().npc->SetAura(o, value != 0);
            } else if (kind == 2) {
                // Value 0 has its own text. Otherwise the argument is the number of another text:
                // 3 gives 3 + 4 = 7, while 6 and 7 are mapped to 2602 and 3957.
                if (value == 0)
                    L().windows->AddSysMessage(2326, 9);
                else
                    L().windows->AddSysMessageWith(2325,
                                                   value == 6   ? 2602
                                                   : value == 7 ? 3957
                                                                : value + 4,
                                                   9);
            } else if (kind == 21) {
                // The sense is inverted compared with the aura: 0 turns the stone state on and any
                // other value turns it off.
                L().npc->SetStone(o, value == 0);
            }
            return;
        }
        case 6361: {
            if (len < 22)
                return;
            // The payload names the NPC and the header names the character it is bound to.
            OBJECT* bound = FindObjectByIdAndClass(S32(p, 6), ObjectClassId::kNpc);
            OBJECT* ch = FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter);
            if (!bound || !ch)
                return;
            const int32_t count = S32(p, 18);
            // A count of 14 becomes 10 and -2 becomes 1; 0 to 10 pass unchanged.
            L().npc->BindToCharacter(bound, ch, count > 10 ? 10 : count < 0 ? 1 : count);
            return;
        }
        default:
            return;
    }
}

void CharParser::HandleDoorList(const uint8_t* p, int len) {
    constexpr int kFirst = 8, kRecord = 12;
    if (!p || len < kFirst)
        return;
    const int count = S16(p, 6);
    // A count that does not fit rejects the whole list, unlike EntriesThatFit, which would shorten
    // it. With 32 bytes there is room for (32 - 8) / 12 = 2 doors, so a count of 3 changes no
    // door.
    if (count < 0 || count > (len - kFirst) / kRecord)
        return;
    for (int i = 0; i < count; ++i) {
        const int at = kFirst + kRecord * i;
        // The 16-bit number at offset 8 of a record counts from kFirstNpcId, so number 2 means
        // object id kFirstNpcId + 2.
        OBJECT* door = FindObjectByIdAndClass(kFirstNpcId + S16(p, at + 8), ObjectClassId::kDoor);
        if (!door)
            return;
        // The two floats turn the door: a pair off the world turns it nowhere.
        if (WorldPointOrLog("door facing", kFirstNpcId + S16(p, at + 8), F32(p, at), 0.0f,
                            F32(p, at + 4)))
            L().npc->PlaceDoor(door, F32(p, at), F32(p, at + 4));
    }
}

// Returns the lowest free index, or -1 when all records are in use; CloneStep must turn the -1
// into a valid index before using it.
int CharParser::FindFreeCloneRecord() const {
    for (int i = 0; i < kCloneRecordCount; ++i)
        if (!clones_[static_cast<size_t>(i)].present)
            return i;
    return -1;
}

int CharParser::CountCloneRecords() const {
    int n = 0;
    for (int i = 0; i < kCloneRecordCount; ++i)
        n += clones_[static_cast<size_t>(i)].present ? 1 : 0;
    return n;
}

// Places at most one clone per call, and only on the clone map with an own character present. It
// waits, retires a clone if there are too many, picks a record and a point, and then moves or
// makes the object.
void CharParser::CloneStep() {
    OBJECT* own = OwnCharacter();
    const int map = NetCurrentMapNumber();
    if (!own || map != kCloneMap)
        return;
    const uint32_t now = WorldTickCount();
    // The wait is drawn again on every call, from 1000 to 5000 ms. After 2500 ms a draw of 1000 or
    // 2000 lets the step run and 3000 or more holds it back.
    const uint32_t wait = 1000u + 1000u * static_cast<uint32_t>(std::rand() % 5);
    // The unsigned difference stays right when the tick counter wraps around to 0.
    if (now - lastCloneTime <= wait)
        return;
    // Set before the point is checked, so a step that finds no usable point also waits its turn
    // again.
    lastCloneTime = now;
    const int inUse = CountCloneRecords();
    const int max = L().npc->CloneMaxCount(map);
    // A maximum of -1 means the map has no row and retires nothing. Otherwise one record goes per
    // step and the index runs from 0 to max: with a maximum of 3 it is 0, 1, 2, 3 and then 0
    // again.
    if (max >= 0 && max < inUse) {
        RetireClone(cloneRotation);
        if (++cloneRotation > max)
            cloneRotation = 0;
    }
    // With every record in use the clone of record 0 takes the new point.
    const int found = FindFreeCloneRecord();
    const int freeIndex = found < 0 ? 0 : found;
    float x = 0, z = 0;
    if (!L().npc->CloneSpawnPoint(map, freeIndex, x, z))
        return;
    // Leaving here, before the record is touched, keeps a refused point from marking a record as
    // in use.
    if (L().world->TestPovSet(x, z, 15.0f) != 0)
        return;
    NpcRecordEntry& e = clones_[static_cast<size_t>(freeIndex)];
    const int32_t objectId = kFirstCloneObjectId + freeIndex;
    e.present = 1;
    e.spawned = 1;
    PutF32(e.record, 16, x);
    PutF32(e.record, 20, 15.0f);
    PutF32(e.record, 24, z);
    OBJECT* o = FindObjectByIdAndClass(objectId, ObjectClassId::kNpc);
    // An object of the right kind is moved to the new point instead of being made again.
    if (o && L().npc->KindOf(o) == NpcKind(e)) {
        Place(o, x, 15.0f, z);
        L().npc->ApplyStatus(o, e.record);
    } else {
        if (o)
            DeleteObjectByIdAndClass(objectId, ObjectClassId::kNpc);
        int32_t kind = o ? NpcKind(e) : L().npc->CloneKind(map);
        // The kind is written low byte first, as NpcKind reads it: 15371 is 0x3C0B and is stored
        // as 0x0B, 0x3C.
        e.record[2] = static_cast<uint8_t>(kind);
        e.record[3] = static_cast<uint8_t>(kind >> 8);
        o = L().npc->CreateClone(kind, objectId);
        if (!o)
            return;
        o->objectId = objectId;
        L().npc->RegisterEntity(o);
        L().npc->SetStateMask(o, S32(e.record, 52));
        Place(o, x, 15.0f, z);
        L().npc->ApplyStatus(o, e.record);
        e.slot = SlotOf(o);
    }
    // The clone now stands at another point, so it stops being the own character's target, whether
    // its object was moved or newly made.
    ClearOwnTargetOn(o);
}
