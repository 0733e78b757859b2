/*
 * Keeps the select screen's data in file-level stores: the shared values, the character summaries
 * and their equipment blocks. The accessors hand out references and pointers straight into these
 * stores, so writing through them changes what later callers read. Wide fields are copied with
 * memcpy because their byte offsets promise no alignment.
 */
#include "windows/pregame/CharacterList.h"

namespace {

SelectValues g_values;
CharacterSummary g_summaries[kCharacterSlots];
uint8_t g_equipment[kCharacterSlots][kEquipmentBlockSize];

int SlotIndex(int slot) {
    return slot >= 0 && slot < kCharacterSlots ? slot : 0;
}

}  // namespace

const char* CharacterSummary::Name() const {
    // Fifteen bytes and the zero fill the 16-byte buffer exactly. The next call on the same
    // summary rewrites it.
    std::memcpy(name_, bytes, 15);
    name_[15] = 0;
    return name_;
}

int32_t CharacterSummary::MotionId() const {
    int32_t v;
    std::memcpy(&v, bytes + 64, 4);
    return v;
}

void CharacterSummary::SetMotionId(int32_t v) {
    std::memcpy(bytes + 64, &v, 4);
}

int64_t EquipmentItemId(const uint8_t* block, int entry) {
    if (!block || entry < 0 || entry >= kEquipmentEntries)
        return 0;
    int64_t v;
    // Entry 2 has its id at 2 * 88 + 8 = byte 184.
    std::memcpy(&v, block + size_t(entry) * kEquipmentEntrySize + 8, 8);
    return v;
}

uint16_t EquipmentPresence(const uint8_t* block, int entry) {
    if (!block || entry < 0 || entry >= kEquipmentEntries)
        return 0;
    const uint8_t* p = block + size_t(entry) * kEquipmentEntrySize + 16;
    // Low byte first: 0x34, 0x12 reads as 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

void SetEquipmentItemId(uint8_t* block, int entry, int64_t id) {
    if (!block || entry < 0 || entry >= kEquipmentEntries)
        return;
    std::memcpy(block + size_t(entry) * kEquipmentEntrySize + 8, &id, 8);
}

SelectValues& Select() {
    return g_values;
}

CharacterSummary& SlotSummary(int slot) {
    return g_summaries[SlotIndex(slot)];
}

uint8_t* SlotEquipment(int slot) {
    return g_equipment[SlotIndex(slot)];
}

void ClearCharacterList() {
    for (auto& s : g_summaries)
        s = CharacterSummary{};
    std::memset(g_equipment, 0, sizeof g_equipment);
}

void ResetSelectValuesForTests() {
    g_values = SelectValues{};
    ClearCharacterList();
}
