/*
 * Sorts item, martial-art and action ids into small class numbers, and converts the bar's two
 * requests and its per-pet slot file to or from bytes. PetEntryUsable builds on the art and action
 * classes to decide what may be used while riding. The functions keep no state between calls; the
 * item and art checks look up the game data tables, and an id missing there counts as not
 * belonging to the pet.
 */
#include "windows/status/pets/PetQuickslotRules.h"

#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "net/PacketFields.h"
#include "windows/manager/UserFiles.h"

namespace {

using namespace packet_fields;

constexpr size_t kItemKindOffset = 74;
constexpr size_t kArtClassOffset = 70;
// The buffer starts zeroed, so payload bytes the callers do not set go out as 0. They write at 6
// plus the payload offset, right behind the header.
std::vector<uint8_t> Header(uint16_t id, uint16_t opcode, int payload) {
    std::vector<uint8_t> b(kRequestHeaderSize + static_cast<size_t>(payload), 0);
    PutRequestHeader(b.data(), id, opcode, static_cast<uint16_t>(payload));
    return b;
}

}  // namespace

bool IsPetItem(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    if (!r)
        return false;
    const int kind = r->U8(kItemKindOffset);
    return kind >= 6 && kind <= 10;
}

// Goes by fixed ids alone and does not ask the item table, so an item can pass IsPetItem and still
// be class 0.
int ClassifyPetItem(uint64_t id) {
    switch (id) {
        case 1000000179: case 1000000180: case 1000000181:
            return 1;
        case 1000000182: case 1000000183: case 1000000184:
            return 2;
        case 1000000167: case 1000000168: case 1000000170: case 1000000171:
        case 1000000173: case 1000000174: case 1000000176: case 1000000177:
            return 3;
        case 1000000166: case 1000000169: case 1000000172: case 1000000175:
            return 4;
        case 1008000065: case 1008000076:
            return 5;
        case 1008000066:
            return 6;
        default:
            return 0;
    }
}

int GetPetMugongKind(int petKind, int64_t id) {
    if (id < 700001 || id > 799999)
        return 0;
    // Ids that differ only in the last digit share one record: 700203 is looked up as 700200.
    const MugongRecord* art = FindMugongRecord(static_cast<uint32_t>(id - id % 10));
    if (!art)
        return 0;
    const int cls = art->U8(kArtClassOffset);
    // Class 6 fits any pet kind, 6 plus the kind only that one: a pet of kind 2 accepts 6 and 8.
    if (cls != 6 && cls != 6 + petKind)
        return 0;
    // Tested before the hundreds digit, so 710401 is kind 1 and not the riding kind 4 that 700401
    // gets.
    if (id > 710000)
        return 1;
    switch ((id % 1000) / 100) {
        case 2:
        case 3:
            return 2;
        case 4:
            return 4;
        default:
            return 3;
    }
}

// PetEntryUsable reads these as 1 usable at any time, 2 only while not ridden, 3 only while
// ridden.
int ClassifyPetAction(int64_t id) {
    switch (id) {
        case 8600002:
            return 1;
        case 8600001: case 8600003: case 8600004: case 8600005: case 8600006:
            return 2;
        case 8600007:
            return 3;
        default:
            return 0;
    }
}

bool IsPetItemEntry(int kind) {
    return kind == kPetEntryItem || kind == kPetEntryItemB;
}
bool IsPetArtEntry(int kind) {
    return kind == kPetEntryArt || kind == kPetEntryArtB;
}

bool PetEntryUsable(int entryKind, int64_t id, int petKind, bool riding) {
    if (IsPetArtEntry(entryKind)) {
        const int k = GetPetMugongKind(petKind, id);
        // Kind 0 is treated like kinds 1 to 3 here; UseMugong is what drops an art that is not
        // this pet's.
        return k == 4 ? riding : !riding;
    }
    if (IsPetItemEntry(entryKind))
        return true;
    if (entryKind == kPetEntryAction) {
        switch (ClassifyPetAction(id)) {
            case 1:
                return true;
            case 2:
                return !riding;
            case 3:
                return riding;
            default:
                return false;
        }
    }
    return false;
}

std::vector<uint8_t> PetRegShortcutPacket(uint16_t petId, uint64_t itemId, int bagSlot,
                                          int action, int barSlot) {
    std::vector<uint8_t> b = Header(petId, kPetRegShortcutOpcode, kPetRegShortcutPayload);
    // Payload layout: item id at 0, bag slot at 8, action as 16 bits at 10, bar slot at 12.
    Put64(b.data(), 6, itemId);
    b[6 + 8] = static_cast<uint8_t>(bagSlot);
    Put16(b.data(), 6 + 10, static_cast<uint32_t>(action));
    b[6 + 12] = static_cast<uint8_t>(barSlot);
    return b;
}

std::vector<uint8_t> PetUseItemPacket(uint16_t petId, int sourceList, int sourceSlot,
                                      uint64_t itemId, uint32_t count) {
    std::vector<uint8_t> b = Header(petId, kPetUseItemOpcode, kPetUseItemPayload);
    // Payload layout: list at 0, slot at 1, item id at 4, count at 16; the bytes between and after
    // stay 0.
    b[6] = static_cast<uint8_t>(sourceList);
    b[7] = static_cast<uint8_t>(sourceSlot);
    Put64(b.data(), 6 + 4, itemId);
    Put32(b.data(), 6 + 16, count);
    return b;
}

std::vector<uint8_t> PetQuickSlotFile::Write() const {
    std::vector<uint8_t> b(kSize, 0);
    // A name of 15 or more characters fills the field without a terminating zero; Read adds its
    // own.
    for (size_t i = 0; i < kNameBytes && name[i]; ++i)
        b[i] = static_cast<uint8_t>(name[i]);
    for (int i = 0; i < kPetBarSlots; ++i) {
        // Slot 0 starts at byte 15 and slot 9 at 159, which ends at 175, the file size.
        const size_t at = kNameBytes + kRecordBytes * static_cast<size_t>(i);
        Put32(b.data(), at, records[i].kind);
        Put32(b.data(), at + 4, records[i].list);
        Put32(b.data(), at + 8, records[i].slot);
        Put32(b.data(), at + 12, static_cast<uint32_t>(records[i].id));
    }
    return b;
}

PetQuickSlotFile PetQuickSlotFile::Read(const uint8_t* data, size_t size) {
    // Parsing runs on this zeroed full-size copy, so null or short input needs no further checks
    // and its missing records read as empty.
    uint8_t bytes[kSize] = {};
    if (data && size > 0)
        std::memcpy(bytes, data, size < kSize ? size : kSize);
    PetQuickSlotFile f;
    std::memcpy(f.name, bytes, kNameBytes);
    f.name[kNameBytes] = 0;
    for (int i = 0; i < kPetBarSlots; ++i) {
        const uint8_t* r = bytes + kNameBytes + kRecordBytes * static_cast<size_t>(i);
        f.records[i].kind = GetU32(r);
        f.records[i].list = GetU32(r + 4);
        f.records[i].slot = GetU32(r + 8);
        f.records[i].id = static_cast<int32_t>(GetU32(r + 12));
    }
    return f;
}

std::string PetSlotFileName(const char* petName) {
    if (!IsSafeUserFileName(petName))
        return {};
    char path[80];
    const int n = std::snprintf(path, sizeof path, "%s.scp", petName);
    // snprintf returns the length it wanted, so a name over 75 characters gives an empty string
    // rather than a cut-off file name.
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path) : std::string();
}
