// The look items. A hair change (5639: the hairdressing item's bag slot, the hair code, the
// second code) is answered 5640 with result 1, the slot, its serial and item, the count one
// lower and the codes as asked (second code 0 means "by class mark"). A hair dye (4112: the
// dye's slot, the colour) is answered 4113 with result 1 and the colour. A slot that holds
// nothing of the kind, or is used up, gets no answer.
//
// The pet look item comes into bag slot 24 after the premium choice box's use, and with it a pet
// of body kind 2 out beside the character (a pet record, 100). Its use, the pet look change
// (4186: the item's slot, the chosen look 0..2), is answered 4187 with result 1, the slot, its
// serial and item, the count left (0: used up) and the new look; the other characters on the map
// are told with 4188 (the pet's id, the new look). A slot without the item, no pet out or a look
// the pet does not have is answered with result 0.
//
// The name change item (1008000126) comes into bag slot 25 just before the pet look change's done
// answer (the bag is sent again). Its check (12403) is answered 12404 usable; the window's
// open (144 type 47) is answered 145 with result 47 and its close (type 48) with 48; the change
// (5654: the name, the item's slot) is answered 5656 with result 1 and the new name, which the
// character's records carry from then on, or -1 for a name the server refuses (taken or not a
// name); a done change takes the item from the bag.
//
// With the done name change the costume change item (1008000020) and a costume come into bag
// slots 27 and 30. The costume change (225 with the item and the costume's id) puts the costume
// on: the character's record (100) goes out again with the costume as its body item and a new
// equipment version, to the character and to the others on the map, and then 225 answers with
// result 0 and the costume's id.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kHairChange = 5639, kHairResult = 5640;
constexpr uint16_t kHairDye = 4112, kDyeResult = 4113;
constexpr uint64_t kHairItem = 1008000101, kDyeItem = 1008000015;
constexpr uint16_t kPetLookChange = 4186, kPetLookResult = 4187, kPetLookNotice = 4188;
constexpr uint64_t kPetLookItem = 1008000129;
constexpr int kPetLookSlot = 24;
constexpr int kLooksPetKind = 2;  // the kind whose first look the camera comes closer to
constexpr int32_t kFirstPetId = 40000;
constexpr int kPetRecordSize = 80;
constexpr const char* kLooksPetName = "Demo Pet";
constexpr uint16_t kNameChangeUsable = 12404;
constexpr uint16_t kNameChange = 5654, kNameChangeResult = 5656;
constexpr uint32_t kNameChangeOpen = 47, kNameChangeClose = 48;
constexpr uint64_t kNameChangeItem = 1008000126;
constexpr int kNameChangeSlot = 25;
constexpr uint64_t kCostumeChangeItem = 1008000020;
constexpr uint64_t kDemoCostume = 1000030000005;
constexpr int kCostumeChangeSlot = 27, kDemoCostumeSlot = 30;
constexpr int kNameBytes = 15;

}  // namespace

void Server::GrantLooksPet(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!ch || c.bag_bought[kPetLookSlot] != 0 || DemoBagItem(kPetLookSlot) != 0)
        return;
    c.bag_bought[kPetLookSlot] = kPetLookItem;
    Log(c, "pet look item granted: slot " + std::to_string(kPetLookSlot));
    if (options_.pet_kind > 0 || c.looks_pet_kind > 0)
        return;  // a pet is out already
    c.looks_pet_kind = kLooksPetKind;
    c.looks_pet_look = 0;
    const int32_t pet = kFirstPetId + 2 * static_cast<int32_t>(c.id);
    Bytes records;
    ByteWriter w(records);
    w.I32(1);
    w.I32(pet);
    Bytes rec(kPetRecordSize, 0);
    std::memcpy(rec.data(), kLooksPetName, std::strlen(kLooksPetName));
    rec[22] = static_cast<uint8_t>(kLooksPetKind);
    const float at[3] = {ch->x + 4.0f, ch->y, ch->z + 2.5f};
    std::memcpy(rec.data() + 28, at, sizeof at);
    w.Raw(rec.data(), rec.size());
    EmitGame(c, c.id, game::kCharacterRecords, records);
    Log(c, "pet " + std::to_string(pet) + " of kind " + std::to_string(kLooksPetKind) +
               " out for the pet look");
}

bool Server::PetLookRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const int slot = r.U16();
    const int look = r.U16();
    if (!r.ok()) {
        Log(c, "ignored: short pet look change");
        return true;
    }
    const bool held = slot < 66 && c.bag_bought[slot] == kPetLookItem;
    const bool done = held && c.looks_pet_kind > 0 && look <= 2;
    Bytes payload;
    ByteWriter w(payload);
    w.U16(done ? 1 : 0);
    w.U16(static_cast<uint32_t>(slot));
    w.U64(held ? 5000u + static_cast<uint64_t>(slot) : 0);
    w.U64(held ? kPetLookItem : 0);
    w.U16(0);  // the one item is used up
    w.U16(static_cast<uint32_t>(done ? look : c.looks_pet_look));
    // The items road goes on with the name change item, in the bag before the client closes
    // the pet look window on this answer.
    if (done)
        GrantNameChangeItem(c);
    EmitGame(c, c.id, kPetLookResult, payload);
    char line[160];
    std::snprintf(line, sizeof line, "pet look change: slot %d look %d -> 4187 result %d", slot,
                  look, done ? 1 : 0);
    Log(c, line);
    if (!done)
        return true;
    c.bag_bought[slot] = 0;
    c.looks_pet_look = look;
    const int32_t pet = kFirstPetId + 2 * static_cast<int32_t>(c.id);
    Bytes notice;
    ByteWriter nw(notice);
    nw.U32(static_cast<uint32_t>(pet));
    nw.U16(static_cast<uint32_t>(look));
    Character* ch = CharacterOf(c);
    for (Connection* o : InWorldOnMap(ch ? ch->map : 0, &c))
        EmitGame(*o, o->id, kPetLookNotice, notice);
    return true;
}

void Server::GrantNameChangeItem(Connection& c) {
    if (c.bag_bought[kNameChangeSlot] != 0 || DemoBagItem(kNameChangeSlot) != 0)
        return;
    c.bag_bought[kNameChangeSlot] = kNameChangeItem;
    SendBag(c);
    Log(c, "name change item granted: slot " + std::to_string(kNameChangeSlot));
}

void Server::NameChangeUsable(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(10);
    const uint64_t item = r.U64();
    if (!r.ok() || item != kNameChangeItem) {
        Log(c, "name change check: not the name change item, no answer");
        return;
    }
    Bytes payload;
    ByteWriter w(payload);
    w.Zeros(4);
    w.U64(item);
    w.Zeros(8);
    w.U32(DemoServerClock(c));
    w.Zeros(4);
    w.U32(1);  // usable now
    EmitGame(c, c.id, kNameChangeUsable, payload);
    Log(c, "name change check -> 12404 usable");
}

bool Server::NameChangeTalk(Connection& c, uint32_t type) {
    if (type != kNameChangeOpen && type != kNameChangeClose)
        return false;
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type);
    w.I32(static_cast<int32_t>(type));  // 47: the name frame opens
    w.Zeros(16);
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, "name change talk 144 type " + std::to_string(type) + " -> 145 result " +
               std::to_string(type));
    return true;
}

bool Server::NameChangeRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const std::string name = r.FixedText(kNameBytes);
    r.Skip(1);  // the slot is 16-bit aligned, at offset 22
    const int slot = r.I16();
    Character* ch = CharacterOf(c);
    if (!r.ok() || !ch) {
        Log(c, "ignored: short name change");
        return true;
    }
    const bool done = ValidName(name) && !NameTaken(name);
    const std::string old = ch->name;
    if (done) {
        ch->name = name;
        if (slot >= 0 && slot < 66 && c.bag_bought[slot] == kNameChangeItem)
            c.bag_bought[slot] = 0;
        GrantCostumeChange(c);
        SendBag(c);
    }
    Bytes payload;
    ByteWriter w(payload);
    w.I32(done ? 1 : -1);
    w.U32(DemoServerClock(c));
    w.Zeros(4);
    for (int i = 0; i < kNameBytes; ++i)
        w.U8(done && i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : 0);
    EmitGame(c, c.id, kNameChangeResult, payload);
    Log(c, "name change: slot " + std::to_string(slot) + " " + old + " -> " + name +
               (done ? " -> 5656 result 1" : " -> 5656 result -1"));
    return true;
}

void Server::GrantCostumeChange(Connection& c) {
    for (auto [slot, id] : {std::pair{kCostumeChangeSlot, kCostumeChangeItem},
                            std::pair{kDemoCostumeSlot, kDemoCostume}})
        if (c.bag_bought[slot] == 0 && DemoBagItem(slot) == 0) {
            c.bag_bought[slot] = id;
            Log(c, "costume change item granted: slot " + std::to_string(slot) + " item " +
                       std::to_string(id));
        }
}

void Server::CostumeChangeAnswer(Connection& c, int64_t item, int slot, int64_t costume) {
    if (item != static_cast<int64_t>(kCostumeChangeItem) || costume == 0)
        return;
    Character* ch = CharacterOf(c);
    if (ch) {
        c.worn_costume = costume;
        ++c.equipment_version;
        Bytes records;
        ByteWriter rw(records);
        rw.I32(1);
        rw.I32(c.id);
        const Bytes rec = CharacterRecord(c);
        rw.Raw(rec.data(), rec.size());
        EmitGame(c, c.id, game::kCharacterRecords, records);
        for (Connection* o : InWorldOnMap(ch->map, &c))
            EmitGame(*o, c.id, game::kCharacterRecords, records);
        Log(c, "costume worn: " + std::to_string(costume) + " equipment version " +
                   std::to_string(c.equipment_version));
    }
    Bytes payload;
    ByteWriter w(payload);
    w.U16(2);  // the item-id list
    w.U64(static_cast<uint64_t>(item));
    w.U16(static_cast<uint32_t>(slot));
    w.U16(1);
    w.U64(static_cast<uint64_t>(costume));
    w.U16(0);  // result 0: changed
    EmitGame(c, c.id, game::kExtendedItemUse, payload);
    Log(c, "costume change: costume " + std::to_string(costume) + " -> 225 result 0");
}

bool Server::LooksRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode == kPetLookChange)
        return PetLookRequest(c, packet);
    if (opcode == kNameChange)
        return NameChangeRequest(c, packet);
    if (opcode != kHairChange && opcode != kHairDye)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    const int slot = r.U16();
    int hair = 0, second = 0, colour = 0;
    if (opcode == kHairChange) {
        hair = r.U8();
        second = r.U8();
    } else {
        colour = r.U16();
    }
    if (!r.ok()) {
        Log(c, opcode == kHairChange ? "ignored: short hair change" : "ignored: short hair dye");
        return true;
    }
    char line[160];
    if (opcode == kHairChange)
        std::snprintf(line, sizeof line, "hair change: slot %d hair %d second %d", slot, hair,
                      second);
    else
        std::snprintf(line, sizeof line, "hair dye: slot %d colour %x", slot, colour);
    Log(c, line);
    const uint64_t wanted = opcode == kHairChange ? kHairItem : kDyeItem;
    SetBagCounts(c);
    if (slot < 0 || slot >= 66 || DemoBagItem(slot) != wanted || c.bag_counts[slot] == 0) {
        Log(c, "look item: not in that slot, no answer");
        return true;
    }
    --c.bag_counts[slot];
    Bytes payload;
    ByteWriter w(payload);
    w.U16(1);
    w.U16(static_cast<uint32_t>(slot));
    w.U64(5000u + static_cast<uint64_t>(slot));  // the bag's serial of the slot
    w.U64(wanted);
    w.U16(c.bag_counts[slot]);
    if (opcode == kHairChange) {
        w.U8(static_cast<uint32_t>(hair));
        w.U8(static_cast<uint32_t>(second));
        // The items road goes on with the premium choice box, handed over before the done
        // answer so that the client has the box in its bag once it shows the new hair.
        GrantPremiumChoiceBox(c);
        EmitGame(c, c.id, kHairResult, payload);
        std::snprintf(line, sizeof line, "hair changed: hair %d count %u", hair,
                      c.bag_counts[slot]);
    } else {
        w.U16(static_cast<uint32_t>(colour));
        EmitGame(c, c.id, kDyeResult, payload);
        std::snprintf(line, sizeof line, "hair dyed: colour %x count %u", colour,
                      c.bag_counts[slot]);
    }
    Log(c, line);
    return true;
}

}  // namespace devserver
