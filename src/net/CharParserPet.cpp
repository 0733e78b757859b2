// Pet records and the pet packets: StorePetRecord, the pet branch of SpawnCharacter, RemovePet,
// and opcodes 61, 4177 and 4181.
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"

using namespace charparser;

namespace {

// Keeps pet records in pets_ under the pet id and creates, rebuilds and deletes the pet objects
// made from them. Storing a record first clears the pet's old object; the own character's pet is
// then spawned at once, while another player's waits for a later SpawnPet, which SpawnCharacter
// calls for pet ids. An entry can therefore outlive its object: RemovePet with full at 0 deletes
// the object and keeps the record, otherwise both go. Offset 152 of the owner's player record
// holds a pet state, written by opcode 4181 and by a full removal and handed on when a pet is
// created.
InputLogKind gPetIn("pet record");

OBJECT* OwnerObject(int32_t ownerId) {
    return FindObjectByIdAndClass(ownerId, ObjectClassId::kPlayerCharacter);
}

}  // namespace

// The world checks run before anything is replaced, so a record that fails them leaves the earlier
// entry and object as they were. A kind outside 1 to 4 or an empty name erases the entry instead.
void CharParser::StorePetRecord(int32_t id, const uint8_t* rec, int number, int count) {
    if (!IsPetId(id) || !rec)
        return;
    LogInputLine(gPetIn, " %d /%d PET_IN : %d", number, count, id);
    const int32_t ownerId = PetOwnerId(id);
    OBJECT* owner = OwnerObject(ownerId);
    const PlayerRecordEntry* ownerEntry = PlayerEntry(ownerId);
    // Prefers the live owner's height, then the height in the owner's stored record, then 15.
    const int32_t height = owner        ? L().character->HeightOf(owner)
                           : ownerEntry ? ownerEntry->height
                                        : 15;
    const uint8_t kind = rec[22];
    if (kind < 1 || kind > 4 || rec[0] == 0) {
        pets_.erase(id);
        return;
    }
    // The position and destination place and move the pet: a record off the world is dropped.
    if (!WorldPointOrLog("pet record", id, F32(rec, 28), F32(rec, 32), F32(rec, 36)) ||
        !WorldPointOrLog("pet destination", id, F32(rec, 64), F32(rec, 68), F32(rec, 72)))
        return;
    // The old object must go first, because SpawnPet returns early while a pet object with this id
    // exists.
    RemovePet(id, 0);
    auto& entry = pets_[id];
    if (!entry)
        entry = std::make_unique<PetRecordEntry>();
    entry->state = 1;
    std::memcpy(entry->record, rec, kPetRecordSize);
    entry->ownerHeight = height;
    entry->slot = kNoSlot;
    if (ownerId == OwnObjectId() && owner) {
        entry->state = 0;
        SpawnPet(id);
    }
}

// Needs both a stored record and a live owner object, and does nothing if the pet is already in
// the world.
void CharParser::SpawnPet(int32_t id) {
    auto it = pets_.find(id);
    if (it == pets_.end() || FindObjectByIdAndClass(id, ObjectClassId::kPet))
        return;
    const int32_t ownerId = PetOwnerId(id);
    OBJECT* owner = OwnerObject(ownerId);
    if (!owner) {
        ++spawnCounter;
        return;
    }
    CharacterLink& ch = *L().character;
    if (OBJECT* old = ch.PetOf(owner)) {
        // The id is copied because old may be deleted before the id is used again below.
        const int32_t oldId = old->objectId;
        if (oldId != id && pets_.count(oldId))
            RemovePet(oldId, 0);
        // Covers a linked pet that has no entry in pets_, or a link that RemovePet left standing.
        if (ch.PetOf(owner))
            DeleteObjectByIdAndClass(oldId, ObjectClassId::kPet);
        ch.SetPetLink(owner, nullptr);
    }
    PetRecordEntry& e = *it->second;
    OBJECT* pet = L().npc->CreatePet(id);
    if (!pet)
        return;
    pet->objectId = id;
    const PlayerRecordEntry* ownerEntry = PlayerEntry(ownerId);
    char name[21];
    std::memcpy(name, e.record, 20);
    name[20] = 0;
    // The link, the slot and the state are set only after this succeeds, so on failure deleting
    // the bare object is enough.
    if (!L().npc->PetCreate(pet, owner->slotIndex, e.record[22],
                            ownerEntry ? S32(ownerEntry->record, 152) : 0, name, U16(e.record, 20),
                            U16(e.record, 24))) {
        DeleteObjectByIdAndClass(id, ObjectClassId::kPet);
        return;
    }
    LogInputLine(gPetIn, "NEW PET %d", id);
    L().npc->RegisterEntity(pet);
    ch.SetPetLink(owner, pet);
    e.slot = SlotOf(pet);
    e.state = 0;
    int32_t values[4];
    std::memcpy(values, e.record + 44, sizeof values);
    pet->OnMessage(ParserMessage::kPetValues, reinterpret_cast<intptr_t>(values), 1);
    Place(pet, F32(e.record, 28), F32(e.record, 32), F32(e.record, 36));
    ++spawnCounter;
}

bool CharParser::RebuildPet(int32_t petId, int look) {
    // The pet object knows three looks only: another value (a notice's word is the server's)
    // would make no object and leave the owner without its pet.
    if (look < 0 || look > 2)
        return false;
    // Everything is looked up before the first delete, so a missing record, pet or owner leaves
    // the current pet standing.
    auto it = pets_.find(petId);
    OBJECT* pet = FindObjectByIdAndClass(petId, ObjectClassId::kPet);
    OBJECT* owner = OwnerObject(PetOwnerId(petId));
    if (it == pets_.end() || !pet || !owner)
        return false;
    CharacterLink& ch = *L().character;
    if (OBJECT* old = ch.PetOf(owner)) {
        ch.SetPetLink(owner, nullptr);
        DeleteObjectByIdAndClass(old->objectId, ObjectClassId::kPet);
    }
    DeleteObjectByIdAndClass(petId, ObjectClassId::kPet);
    // Bytes 24 and 25 are the 16-bit look that SpawnPet reads, so the high byte is cleared along
    // with the new low one. The change stays in the record for later spawns.
    it->second->record[24] = static_cast<uint8_t>(look);
    it->second->record[25] = 0;
    SpawnPet(petId);
    return FindObjectByIdAndClass(petId, ObjectClassId::kPet) != nullptr;
}

// Returns 1 only when the entry is kept and its state is not 9; a full removal and an unknown pet
// both give 0.
int CharParser::RemovePet(int32_t petId, int full) {
    const int32_t ownerId = PetOwnerId(petId);
    OBJECT* owner = OwnerObject(ownerId);
    OBJECT* pet = FindObjectByIdAndClass(petId, ObjectClassId::kPet);
    CharacterLink& ch = *L().character;
    if (ownerId == OwnObjectId())
        L().windows->ClearOwnPetFlag();
    if (full) {
        if (PlayerRecordEntry* oe = PlayerEntry(ownerId))
            Put32(oe->record, 152, 0);
        // Sent before the deletes below, while the pet object still exists.
        if (pet && owner && ch.PetCommandActive(owner))
            pet->OnMessage(ParserMessage::kPetCommand, 4, 3);
    }
    auto it = pets_.find(petId);
    if (owner) {
        // Compared before the delete, so that a link to a different pet of the same owner is not
        // cleared.
        const bool linked = pet && ch.PetOf(owner) == pet;
        DeleteObjectByIdAndClass(petId, ObjectClassId::kPet);
        if (linked)
            ch.SetPetLink(owner, nullptr);
    } else if (pet) {
        DeleteObjectByIdAndClass(petId, ObjectClassId::kPet);
    } else if (it != pets_.end() && it->second->slot != static_cast<uint32_t>(kNoSlot)) {
        // The slot may hold another object by now: only this pet's object is deleted.
        OBJECT* o = ObjectAt(static_cast<int>(it->second->slot));
        if (o && o->classId == ObjectClassId::kPet && o->objectId == petId)
            DeleteWorldObject(o);
        it->second->slot = kNoSlot;
    }
    if (it == pets_.end())
        return 0;
    if (full) {
        pets_.erase(it);
        return 0;
    }
    return it->second->state != 9 ? 1 : 0;
}

void CharParser::HandlePetOpcode(const uint8_t* p, int len, uint16_t opcode, uint16_t id) {
    OBJECT* own = OwnCharacter();
    switch (opcode) {
        case 61:
            if (len < 11)
                return;
            if (p[10] == 2 && id == OwnObjectId() && own)
                L().character->TakeEchoFlag(own);
            if (id >= kFirstPetId)
                if (OBJECT* o = FindObjectById(id)) {
                    // The reply {skill, result, flag}: a packet that ends before the flag byte
                    // gives a flag of 0, never a byte past its end.
                    uint8_t reply[6] = {};
                    // With len 11 five bytes are copied and the flag stays 0; from len 12 on all
                    // six are.
                    std::memcpy(reply, p + 6, static_cast<size_t>(len - 6 < 6 ? len - 6 : 6));
                    o->OnMessage(ParserMessage::kPetCommand, reinterpret_cast<intptr_t>(reply), 2);
                }
            return;
        case 4181: {
            if (!IsPetId(id) || len < 10)
                return;
            const int32_t state = S32(p, 6);
            if (OBJECT* pet = FindObjectByIdAndClass(id, ObjectClassId::kPet)) {
                if (state == 4 && own) {
                    if (OBJECT* ownPet = L().character->PetOf(own))
                        L().npc->SetPetLoyalty(ownPet, 0);
                    L().character->ClearPetCommand(own);
                    L().character->SetMoveStyle(own, 0);
                }
                pet->OnMessage(ParserMessage::kPetCommand, state, 3);
            }
            const int32_t ownerId = PetOwnerId(id);
            PlayerRecordEntry* oe = PlayerEntry(ownerId);
            if (!oe || !OwnerObject(ownerId))
                return;
            // State 3 and 700401 to 700403 are kept for the next spawn, 4 to 6 reset the word to
            // 0, and other values leave it unchanged.
            if (state == 3 || (state >= 700401 && state <= 700403))
                Put32(oe->record, 152, state);
            else if (state >= 4 && state <= 6)
                Put32(oe->record, 152, 0);
            return;
        }
        case 4177:
            if (len < 14 || S32(p, 6) != 1 || S32(p, 10) != 1 || !own)
                return;
            if (OBJECT* ownPet = L().character->PetOf(own))
                RemovePet(ownPet->objectId, 1);
            return;
        default:
            return;
    }
}
