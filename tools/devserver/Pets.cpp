// The own pet (--pet KIND): its entry in the character records after the own one, and the
// answers to its requests. The pet's id is 40,000 + 2 × the character's id; its requests carry
// that id in their header.
#include <cmath>
#include <cstring>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr int32_t kFirstPetId = 40000;
constexpr uint16_t kPetMove = 7;
constexpr uint16_t kPetMoveReply = 101;
constexpr uint16_t kPetAttack = 9;
constexpr uint16_t kPetSlotAttack = 196;
constexpr uint16_t kPetSkill = 60;
constexpr uint16_t kPetSlotSkill = 197;
constexpr uint16_t kPetSkillReply = 61;
constexpr uint16_t kPetCommand = 4180;
constexpr uint16_t kPetStatus = 4181;
constexpr uint16_t kPetItemUse = 58, kPetItemUsed = 59, kPetBuff = 135;
constexpr uint16_t kPetRegShortcut = 4119, kPetRegShortcutResult = 4120;
constexpr int64_t kPetBuffMs = 60000;
// An entry appended by AppendOwnPet is a 4-byte id followed by this many bytes, so 84 bytes in
// all.
constexpr int kPetRecordSize = 80;
constexpr int32_t kPetHitDamage = 25;
constexpr const char* kPetName = "Demo Pet";

int32_t PetIdOf(uint16_t ownerId) {
    // Character 12 gets pet id 40024. The sum is kept in 32 bits because it no longer fits 16 bits
    // from character 12768 on.
    return kFirstPetId + 2 * static_cast<int32_t>(ownerId);
}

}  // namespace

// Expects a list that starts with a 32-bit count, adds one entry at its end and then raises that
// count. The list stays as it was when the options name no pet kind, the connection has no
// character or the count itself is missing. Only the option counts here, while PetRequest also
// accepts looks_pet_kind.
void Server::AppendOwnPet(Connection& c, Bytes& records) {
    Character* ch = CharacterOf(c);
    if (options_.pet_kind <= 0 || !ch || records.size() < 4)
        return;
    ByteWriter w(records);
    w.I32(PetIdOf(c.id));
    // Starting from zeros ends the name with a null byte and leaves the fields not set below at
    // zero. A longer name must stay clear of byte 22, which is written after it.
    Bytes rec(kPetRecordSize, 0);
    std::memcpy(rec.data(), kPetName, std::strlen(kPetName));
    rec[22] = static_cast<uint8_t>(options_.pet_kind);  // body kind 1..4
    // The pet stands beside its owner at the same y: an owner at (100, 10, 200) puts it at (104,
    // 10, 202.5). The three floats fill bytes 28 to 39 of the record.
    const float at[3] = {ch->x + 4.0f, ch->y, ch->z + 2.5f};
    std::memcpy(rec.data() + 28, at, sizeof at);
    w.Raw(rec.data(), rec.size());
    // The count is raised only after the entry is in place, through a fresh data() pointer,
    // because appending may have moved the vector's storage.
    int32_t count;
    std::memcpy(&count, records.data(), 4);
    ++count;
    std::memcpy(records.data(), &count, 4);
    Log(c, "pet " + std::to_string(PetIdOf(c.id)) + " of kind " +
               std::to_string(options_.pet_kind) + " out");
}

// Returns false when the packet is not a request of this connection's pet, and true once it has
// been dealt with, which includes short packets that are only logged. Every case checks the length
// up to its farthest field before reading, since the reader's ok() is not tested afterwards.
bool Server::PetRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    if ((options_.pet_kind <= 0 && c.looks_pet_kind <= 0) || !c.in_world ||
        packet.size() < game::kHeaderSize)
        return false;
    const int32_t header = static_cast<int32_t>(packet[0] | (packet[1] << 8));
    const int32_t pet = PetIdOf(c.id);
    // The header has room for the low 16 bits only, so the comparison uses those. For character 12
    // the pet is 40024, or 0x9C58, and the packet must begin with the bytes 58 9C.
    if (header != (pet & 0xFFFF))
        return false;
    const uint16_t petId = static_cast<uint16_t>(pet);
    ByteReader r(packet);
    r.Seek(6);
    Bytes payload;
    ByteWriter w(payload);
    switch (opcode) {
        case kPetMove: {
            if (packet.size() < game::kHeaderSize + 40) {
                Log(c, "pet move: short packet");
                return true;
            }
            const uint8_t kind = r.U8();
            // Within the payload the destination starts at byte 16, the distance at byte 32 and
            // the target at byte 36; the bytes between them are not used.
            r.Seek(6 + 16);
            const float dx = r.F32(), dy = r.F32(), dz = r.F32();
            r.Seek(6 + 32);
            const float distance = r.F32();
            const uint16_t target = static_cast<uint16_t>(r.U16());
            // The move is granted: the reply carries the destination in both points.
            w.U8(kind);
            w.Zeros(3);
            for (int i = 0; i < 2; ++i) {
                w.F32(dx);
                w.F32(dy);
                w.F32(dz);
            }
            w.I32(0);
            w.F32(distance);
            w.U16(target);
            w.U16(0);
            // The 40-byte answer goes to the owner's connection alone, unlike the attack result
            // below.
            EmitGame(c, petId, kPetMoveReply, payload);
            char line[120];
            std::snprintf(line, sizeof line, "pet move 7 kind %u to (%.1f, %.1f) -> 101",
                          static_cast<unsigned>(kind), static_cast<double>(dx),
                          static_cast<double>(dz));
            Log(c, line);
            return true;
        }
        case kPetAttack:
        case kPetSlotAttack: {
            if (packet.size() < game::kHeaderSize + 20) {
                Log(c, "pet attack: short packet");
                return true;
            }
            const uint16_t target = static_cast<uint16_t>(r.U32());
            const int32_t skill = r.I32();
            const float x = r.F32(), y = r.F32(), z = r.F32();
            const Bytes result = AttackResult(target, kPetHitDamage, skill, x, y, z);
            // The result goes to the connections found on the owner's map, with the pet as the
            // sender, so that other players can see the hit too. Without a character the map falls
            // back to 0.
            for (Connection* o : InWorldOnMap(CharacterOf(c) ? CharacterOf(c)->map : 0, nullptr))
                EmitGame(*o, petId, game::kAttackResult, result);
            Log(c, "pet attack " + std::to_string(opcode) + " on " + std::to_string(target) +
                       " -> 10 damage " + std::to_string(kPetHitDamage));
            return true;
        }
        case kPetSkill:
        case kPetSlotSkill: {
            if (packet.size() < game::kHeaderSize + 4) {
                Log(c, "pet skill: short packet");
                return true;
            }
            const int32_t skill = r.I32();
            w.I32(skill);
            w.U8(1);  // result: granted
            // The flag: a ride skill's boost starts (without it the client ends the boost).
            w.U8(skill >= 700401 && skill <= 700403 ? 1 : 0);
            EmitGame(c, petId, kPetSkillReply, payload);
            Log(c, "pet skill " + std::to_string(opcode) + " " + std::to_string(skill) +
                       " -> 61 result 1");
            return true;
        }
        case kPetItemUse: {
            // The pet bar's item use: the item is used up by one; buff items also start their
            // buff on the pet.
            if (packet.size() < game::kHeaderSize + 28) {
                Log(c, "pet item use: short packet");
                return true;
            }
            const uint8_t list = r.U8();
            const uint8_t slot = r.U8();
            r.Seek(6 + 4);
            const uint64_t id = r.U64();
            r.Seek(6 + 16);
            const int32_t count = r.I32();
            // The count comes from the request itself and never drops below zero: 5 leaves 4, 1
            // leaves 0, and 0 or a negative count leaves 0.
            const int32_t left = count > 0 ? count - 1 : 0;
            w.U8(list);
            w.U8(slot);
            w.U16(0);
            w.U64(id);
            w.U8(1);  // used
            w.Zeros(3);
            w.I32(left);
            w.I32(0);
            w.Zeros(4);
            EmitGame(c, petId, kPetItemUsed, payload);
            std::string line = "pet item use 58 " + std::to_string(id) + " -> 59 count " +
                               std::to_string(left);
            // Twelve consecutive ids, both ends included, get a second packet. It follows the item
            // answer and has its own buffer, because payload already holds that answer.
            if (id >= 1000000166 && id <= 1000000177) {
                Bytes buff;
                ByteWriter b(buff);
                b.U64(id);
                b.U32(0);
                b.U32(1);  // the buff starts
                b.U64(static_cast<uint64_t>(kPetBuffMs));
                EmitGame(c, petId, kPetBuff, buff);
                line += " and 135";
            }
            Log(c, line);
            return true;
        }
        case kPetRegShortcut: {
            if (packet.size() < game::kHeaderSize + 16) {
                Log(c, "pet shortcut: short packet");
                return true;
            }
            const uint64_t id = r.U64();
            const uint8_t bagSlot = r.U8();
            r.U8();
            const uint16_t action = r.U16();
            w.U64(id);
            w.U8(bagSlot);
            w.U8(0);
            // Action 1 is answered with 1 and every other value with 4, so an unknown action is
            // treated as a release.
            w.U16(action == 1 ? 1 : 4);  // registered, or released
            w.Zeros(4);
            EmitGame(c, petId, kPetRegShortcutResult, payload);
            Log(c, "pet shortcut 4119 " + std::to_string(id) + " action " + std::to_string(action) +
                       " -> 4120 result " + std::to_string(action == 1 ? 1 : 4));
            return true;
        }
        case kPetCommand: {
            if (packet.size() < game::kHeaderSize + 1) {
                Log(c, "pet command: short packet");
                return true;
            }
            const uint8_t command = r.U8();
            // Other commands are logged and get no answer, yet still count as handled.
            if (command != 3 && command != 4) {
                Log(c, "pet command " + std::to_string(command) + " ignored");
                return true;
            }
            w.I32(command);  // 3 mounted, 4 dismounted
            EmitGame(c, petId, kPetStatus, payload);
            Log(c, "pet command 4180 " + std::to_string(command) + " -> 4181 " +
                       std::to_string(command));
            return true;
        }
        default:
            // The header matched the pet but the opcode is none of its requests, so the packet is
            // reported as not handled.
            return false;
    }
}

}  // namespace devserver
