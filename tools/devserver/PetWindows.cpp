// What the pet windows are told about the own pet (--pet KIND) once the client is ready: its
// full record with one equipment item (160), its bag of three items (113), its gauges and loyalty
// (105), its record with the four stats and its learned skill (107) and the pet details (4185);
// the pet's learn request (69), the name request (4182) and the pet storage's list (157).
#include <cstring>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr int32_t kFirstPetId = 40000;
constexpr uint16_t kFullRecord = 160;
constexpr uint16_t kGauges = 105;
constexpr uint16_t kCharacterRecord = 107;
constexpr uint16_t kPetDetails = 4185;
constexpr uint16_t kPetLearn = 69, kPetLearnResult = 70;
constexpr uint16_t kPetName = 4182, kPetNameResult = 4183;
constexpr uint16_t kStoreContents = 157;
constexpr const char* kPetNameText = "Demo Pet";
// The demo's pet items: the saddle the pet wears and the two in its bag.
constexpr uint64_t kPetSaddle = 2300001, kPetFood = 2400001, kPetBell = 2300002;
// The pet's HP potion in its bag's third slot (the pet quick-slot bar's item).
constexpr uint64_t kPetPotion = 1000000179;
constexpr uint16_t kPetPotionCount = 5;
constexpr uint64_t kPetItemSerial = 7000;
constexpr uint64_t kPetItemSerialBase = 7100;
constexpr int kPetLevel = 12;
constexpr int32_t kPetLoyalty = 150;  // at most 200: the loyalty icon blinks red
// The pet's martial art (class 6, every pet) and its technique the pet learns.
constexpr uint32_t kPetTechnique = 870011;

uint16_t PetIdOf(uint16_t ownerId) {
    return static_cast<uint16_t>(kFirstPetId + 2 * static_cast<int32_t>(ownerId));
}

// One 88-byte item record: serial, id, count, padding, five option codes, the time-limit
// record, the expiry and eight bytes not read.
void PutPetItem(ByteWriter& w, uint64_t serial, uint64_t id, uint16_t count) {
    w.U64(serial);
    w.U64(id);
    w.U16(count);
    w.U16(0);
    w.Zeros(20 + 36);
    w.U32(0);
    w.Zeros(8);
}

}  // namespace

void Server::SendPetWindows(Connection& c) {
    if (options_.pet_kind <= 0)
        return;
    const uint16_t pet = PetIdOf(c.id);
    {
        // 160: the list of one record, the pet's: name, level, grade, kind, place, four blocks.
        Bytes out;
        ByteWriter w(out);
        w.I32(1);
        w.U32(pet);
        Bytes body(396, 0);
        std::memcpy(body.data(), kPetNameText, std::strlen(kPetNameText));
        body[20] = kPetLevel;
        body[22] = 0;  // grade
        body[23] = static_cast<uint8_t>(options_.pet_kind);
        Bytes block;
        ByteWriter b(block);
        PutPetItem(b, kPetItemSerial, kPetSaddle, 1);
        std::memcpy(body.data() + 44, block.data(), block.size());
        w.Raw(body.data(), body.size());
        EmitGame(c, pet, kFullRecord, out);
    }
    {
        // 113 to the pet: its sixteen bag slots, three items.
        Bytes out;
        ByteWriter w(out);
        w.U32(0);
        w.U32(0);
        for (int slot = 0; slot < 16; ++slot) {
            const uint64_t id = slot == 0   ? kPetFood
                                : slot == 1 ? kPetBell
                                : slot == 2 ? kPetPotion
                                            : 0;
            const uint16_t count = slot == 0 ? 3 : slot == 2 ? kPetPotionCount : id ? 1 : 0;
            PutPetItem(w, id ? kPetItemSerialBase + static_cast<uint64_t>(slot) : 0, id, count);
        }
        EmitGame(c, pet, game::kBagContents, out);
    }
    {
        // 105: life, energy, loyalty and their maxima.
        Bytes out;
        ByteWriter w(out);
        w.U8(0);
        w.Zeros(3);
        for (uint32_t v : {300u, 120u, static_cast<uint32_t>(kPetLoyalty), 400u, 200u, 2000u})
            w.U32(v);
        w.U16(0);  // the combo count the own character's record carries here
        EmitGame(c, pet, kGauges, out);
    }
    // 107: level and four stats, the learned skills, the option codes.
    Bytes record;
    ByteWriter r(record);
    for (uint32_t v : {static_cast<uint32_t>(kPetLevel), 14u, 9u, 11u, 7u, 0u})
        r.U16(v);
    Bytes learned(128, 0);
    std::memcpy(learned.data() + 4, &c.pet_learned, 4);
    r.Raw(learned.data(), learned.size());
    r.I32(150000123);  // the first option line
    r.Zeros(16);
    EmitGame(c, pet, kCharacterRecord, record);
    {
        // 4185: the pets list of kind 11, one pet.
        Bytes out;
        ByteWriter w(out);
        w.U32(11);
        w.U32(1);
        Bytes rec(76, 0);
        std::memcpy(rec.data(), kPetNameText, std::strlen(kPetNameText));
        rec[20] = static_cast<uint8_t>(options_.pet_kind);
        rec[22] = kPetLevel;
        std::memcpy(rec.data() + 64, &kPetItemSerial, 8);
        w.Raw(rec.data(), rec.size());
        EmitGame(c, c.id, kPetDetails, out);
    }
    Log(c, "pet windows: 160, 113, 105, 107 and 4185 for pet " + std::to_string(pet));
}

bool Server::PetWindowRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    if (opcode != kPetLearn && opcode != kPetName)
        return false;
    if (packet.size() < game::kHeaderSize)
        return false;
    const uint16_t header = static_cast<uint16_t>(packet[0] | (packet[1] << 8));
    ByteReader in(packet);
    in.Seek(6);
    if (opcode == kPetName) {
        if (packet.size() < game::kHeaderSize + 24) {
            Log(c, "ignored: short pet name");
            return true;
        }
        in.U32();
        char name[21] = {};
        std::memcpy(name, packet.data() + 10, 20);
        Bytes out;
        ByteWriter w(out);
        w.U32(1);
        EmitGame(c, c.id, kPetNameResult, out);
        Log(c, std::string("pet name 4182 ") + name + " -> 4183 result 1");
        return true;
    }
    // 69 with the pet's id is the pet's learn; the own character's goes to the martial arts.
    if (options_.pet_kind <= 0 || header != PetIdOf(c.id))
        return false;
    if (packet.size() < game::kHeaderSize + 316) {
        Log(c, "ignored: short pet learn");
        return true;
    }
    const uint32_t technique = in.U32();
    in.Seek(6 + 312);
    const uint32_t points = in.U32();
    const bool ok = technique == kPetTechnique && points >= 1 && c.pet_learned != technique;
    Bytes out;
    ByteWriter w(out);
    w.U32(technique);
    w.U8(ok ? 1 : 2);
    w.Zeros(307);
    w.U32(ok ? points - 1 : points);
    EmitGame(c, header, kPetLearnResult, out);
    Log(c, "pet learn 69 technique " + std::to_string(technique) + " -> 70 result " +
               std::to_string(ok ? 1 : 2));
    if (ok) {
        c.pet_learned = technique;
        SendPetWindows(c);
    }
    return true;
}

void Server::SendPetStoreContents(Connection& c, uint32_t action, uint64_t id, uint64_t serial) {
    if (action == 7) {
        for (auto& slot : c.pet_store)
            if (slot[0] == 0) {
                slot[0] = id;
                slot[1] = serial;
                break;
            }
    } else {
        for (auto& slot : c.pet_store)
            if (slot[0] == id && slot[1] == serial) {
                slot[0] = slot[1] = 0;
                break;
            }
    }
    Bytes out;
    ByteWriter w(out);
    w.Zeros(8);
    w.U32(61);
    for (const auto& slot : c.pet_store)
        PutPetItem(w, slot[1], slot[0], slot[0] ? 1 : 0);
    EmitGame(c, c.id, kStoreContents, out);
    Log(c, "pet store 157 list 61");
}

}  // namespace devserver
