#pragma once
// What the pet quick-slot bar knows of its entries without a window: which items are pet items
// and their classes, the pet martial-art kinds, the pet actions' classes, which entries are
// usable while the pet is ridden or not, and the two requests and the per-pet slot file as
// bytes. Every reader takes the bytes it was given and reads nothing beyond them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kPetBarSlots = 10;
constexpr int kPetBarListId = 69;
constexpr int kPetBuffListId = 12;
constexpr int kPetBuffSlots = 15;
constexpr int kPetActionCount = 7;
constexpr uint32_t kPetActionFirst = 8600001;
constexpr uint32_t kPetActionLast = 8600007;
// Entry kinds of the bar.
constexpr int kPetEntryItem = 0, kPetEntryItemB = 8;
constexpr int kPetEntryArt = 2, kPetEntryArtB = 9;
constexpr int kPetEntryAction = 10;
// Source lists an entry can come from.
constexpr int kPetBagList = 60, kPetSkillPageA = 62, kPetSkillPageB = 63, kPetActionList = 70;

constexpr uint16_t kPetRegShortcutOpcode = 4119;
constexpr uint16_t kPetRegShortcutResult = 4120;
constexpr int kPetRegShortcutPayload = 16;
constexpr uint16_t kPetUseItemOpcode = 58;
constexpr int kPetUseItemPayload = 28;

// An item whose record's kind byte (offset 74) is 6..10.
bool IsPetItem(uint64_t id);
// 1 HP potions, 2 MP potions, 3 kind-bound buff items, 4 never used on their own, 5 registered
// at the server while in the bar, 6 reserved (lets an order go out with the MP short), 0 others.
int ClassifyPetItem(uint64_t id);
// 0 not a pet martial art of this pet kind; 1 (above 710000), 2 (hundreds 2 or 3), 4 (riding,
// hundreds 4), 3 (the others).
int GetPetMugongKind(int petKind, int64_t id);
// 8600002 → 1; 8600001, 8600003..8600006 → 2; 8600007 → 3; others 0.
int ClassifyPetAction(int64_t id);
bool IsPetItemEntry(int kind);
bool IsPetArtEntry(int kind);
// Whether an entry of this kind and id may be used while the pet is ridden (or not).
bool PetEntryUsable(int entryKind, int64_t id, int petKind, bool riding);

// Request 4119: 22 bytes, the pet's id in the header.
std::vector<uint8_t> PetRegShortcutPacket(uint16_t petId, uint64_t itemId, int bagSlot,
                                          int action, int barSlot);
// Request 58 addressed to the pet: 34 bytes.
std::vector<uint8_t> PetUseItemPacket(uint16_t petId, int sourceList, int sourceSlot,
                                      uint64_t itemId, uint32_t count);

// One bar slot as the file keeps it (all zero: empty).
struct PetQuickSlotRecord {
    uint32_t kind = 0;
    uint32_t list = 0;
    uint32_t slot = 0;
    int32_t id = 0;
};

// "<name>.scp": 15 bytes of the pet's name, then ten 16-byte records.
struct PetQuickSlotFile {
    static constexpr size_t kNameBytes = 15;
    static constexpr size_t kRecordBytes = 16;
    static constexpr size_t kSize = kNameBytes + kPetBarSlots * kRecordBytes;  // 175
    char name[kNameBytes + 1] = {};
    PetQuickSlotRecord records[kPetBarSlots];

    std::vector<uint8_t> Write() const;
    // A shorter input leaves the rest zero; bytes past 175 are not read.
    static PetQuickSlotFile Read(const uint8_t* data, size_t size);
};

// "<name>.scp" for a name that may name a file in the client folder; empty otherwise.
std::string PetSlotFileName(const char* petName);
