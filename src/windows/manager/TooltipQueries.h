#pragma once
// What the slot tooltips ask of other windows through the interface manager's named queries
// (InterfaceQuery): the argument is the address of one of these records, which the answering
// window fills; it answers 1 when it filled it. A window that is not there answers 0, and the
// tooltip then leaves out the rows the answer would have given.
#include <cstdint>
#include <string>
#include <vector>

// The NPC dialogue window's lottery (kLotteryNumbers, kLotterySchedule).
struct LotteryNumbersQuery {
    uint64_t mask = 0;  // bits 0..39
    int32_t count = 0;
    int32_t numbers[40] = {};
};
struct LotteryScheduleQuery {
    int32_t round = 0;
    int32_t start = 0, end = 0;  // seconds since 1970
};

// The couple window's record (kCoupleInfo).
struct CoupleInfoQuery {
    uint8_t state = 0;
    std::string partner;
};

// The manufacture window (kManufactureCount: arg the item id; kManufactureMaterials).
struct ManufactureMaterial {
    std::string name;
    int32_t owned = 0, needed = 0;
};
struct ManufactureMaterialsQuery {
    uint64_t itemId = 0;
    std::vector<ManufactureMaterial> materials;
};

// One of the four own pet records of the pet window (kOwnPet).
struct OwnPetQuery {
    int32_t index = 0;  // 0..3
    char name[21] = {};
    int8_t species = 0;  // 1..4
    int8_t stage = 0;    // 1..5
    int16_t level = 0;
    uint32_t value = 0;
    uint32_t stats[5] = {};
    int64_t experience = 0;
    int64_t experienceNeeded = 0;
    uint64_t serial = 0;
    uint16_t titleKind = 0;
};
