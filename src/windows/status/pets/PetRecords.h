#pragma once
// The own pet as the pet windows read it: named views over the interface manager's pet record
// (which fields of the landed record carry the grade, kind, gauges, stats, learned skills and
// option codes), the 88-byte item record of the pet's equipment and of the pet storage, and the
// 76-byte summary records of the pet-details answer that the pet items' tooltips read.
#include <cstdint>

#include "windows/manager/CharacterInfo.h"

class ItemClass;

constexpr int kPetItemRecordSize = 88;
constexpr int kPetSummaryRecordSize = 76;
constexpr int kPetSummarySlots = 4;
constexpr int kPetLearnedSkills = 32;
constexpr int kPetEquipmentSlots = 4;
constexpr int kPetBagSlots = 16;
constexpr uint32_t kNoPetId = 0xFFFF;
// The stored-value item keeps a price record where other items keep their options.
constexpr uint64_t kPetStoredValueItem = 1000000306ULL;

// The bytes received of a packet: the receiver's count when it gives one, never more than the
// header declares.
int PetPacketLength(const uint8_t* packet);

// True when the 16-bit id is the own pet's (2 x own id + 40000 or + 40001).
bool IsOwnPetId(int id);

inline int32_t PetHp(const PetInfo& p) { return static_cast<int32_t>(p.gauges[0]); }
inline int32_t PetMp(const PetInfo& p) { return static_cast<int32_t>(p.gauges[1]); }
// The pet's third gauge is its loyalty.
inline int32_t PetLoyalty(const PetInfo& p) { return static_cast<int32_t>(p.gauges[2]); }
inline int32_t PetMaxHp(const PetInfo& p) { return static_cast<int32_t>(p.gauges[3]); }
inline int32_t PetMaxMp(const PetInfo& p) { return static_cast<int32_t>(p.gauges[4]); }
// The four stats follow the level in the status values.
inline int PetStat(const PetInfo& p, int i) { return p.statusValues[1 + (i & 3)]; }
int32_t PetLearnedSkill(const PetInfo& p, int i);  // 0..31, 0 outside

struct PetItemRecord {
    uint64_t serial = 0;
    uint64_t itemId = 0;
    uint16_t count = 0;
    int32_t options[kPetOptionCodes] = {};
    uint8_t timeLimit[36] = {};
    int32_t expiry = 0;

    static PetItemRecord Read(const uint8_t* p);
};

// A new item icon of the record for the slot, with its options (or price record) and expiry.
ItemClass* ItemFromPetRecord(const PetItemRecord& r, int slot);
// Options (or the stored-value item's price record), time limit and expiry onto an item.
void ApplyPetItemDetails(ItemClass& item, const int32_t (&options)[kPetOptionCodes],
                         const uint8_t* timeLimit, int32_t expiry);

struct PetSummaryRecord {
    char name[21] = {};
    int8_t kind = 0;
    int8_t grade = 0;
    uint16_t level = 0;
    int32_t hp = 0;
    int32_t options[kPetOptionCodes] = {};
    uint64_t experience = 0;
    uint64_t experienceMax = 0;
    uint64_t serial = 0;
    // The look a pet look change gave the pet (no field of the wire record; -1 none).
    int16_t look = -1;

    static PetSummaryRecord Read(const uint8_t* p);
};
// The four summary records: 0 and 1 the pets of kinds 10..12, 2 and 3 those of kinds 1..3.
PetSummaryRecord* PetSummaries();
