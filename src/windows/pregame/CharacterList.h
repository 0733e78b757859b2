#pragma once
// The account's characters as the select screen received them (reply 17), and the values the
// select screen leaves for the game entry, the character parser and the shortcut files.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kCharacterSlots = 4;
constexpr uint16_t kNoSelectedSlot = 0xFFFF;
constexpr size_t kCharacterSummarySize = 128;
constexpr size_t kPanelRecordSize = 56;
constexpr size_t kEquipmentEntrySize = 88;
constexpr int kEquipmentEntries = 30;
constexpr size_t kEquipmentBlockSize = kEquipmentEntrySize * kEquipmentEntries;  // 2,640

// One character's 128-byte summary, kept as the bytes the server sent; the fields are read at
// their offsets.
struct CharacterSummary {
    uint8_t bytes[kCharacterSummarySize] = {};

    // The name, zero-terminated within its first 15 bytes whatever the server sent.
    const char* Name() const;
    int8_t Side() const { return int8_t(bytes[38]); }
    int16_t PanelValue() const { return int16_t(U16(40)); }
    uint8_t Grade() const { return bytes[42]; }
    int8_t WeaponClass() const { return int8_t(bytes[44]); }
    void SetWeaponClass(int8_t v) { bytes[44] = uint8_t(v); }
    uint16_t ColourCode() const { return U16(46); }
    uint8_t HeadNumber() const { return bytes[48]; }
    int8_t Kind() const { return int8_t(bytes[51]); }
    int32_t MotionId() const;
    void SetMotionId(int32_t v);
    uint16_t CostumeNumber() const { return U16(68); }
    uint16_t CostumeColour() const { return U16(70); }
    bool Empty() const { return bytes[0] == 0; }

private:
    uint16_t U16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    mutable char name_[16] = {};
};

// One equipment entry of a slot's block: the item id and its presence word.
int64_t EquipmentItemId(const uint8_t* block, int entry);
uint16_t EquipmentPresence(const uint8_t* block, int entry);
void SetEquipmentItemId(uint8_t* block, int entry, int64_t id);

struct SelectValues {
    uint16_t selectedSlot = kNoSelectedSlot;  // SelectedCharacterSlot
    uint8_t enteringSlot = 0;                 // EnteringCharacterSlot
    int32_t enteringKind = 0;                 // EnteringCharacterKind
    char enteringName[16] = {};
    bool highGrade = false;  // HighGradeFlag
    bool class11 = false, class12 = false;
    int32_t selectedClass = 0;
    bool deleteReplyPending = false;
    bool loginReturnRequested = false;
    bool swallowClick = false;  // the next click on the selected slot does nothing
};
SelectValues& Select();

// The account's four characters and their equipment blocks.
CharacterSummary& SlotSummary(int slot);  // slot 0..3 (others answer slot 0)
uint8_t* SlotEquipment(int slot);         // 2,640 bytes
void ClearCharacterList();
void ResetSelectValuesForTests();
