#pragma once
// The requests of the NPC service windows: the upgrade request (opcode 80) that registers an
// item with a sub-command and carries every window's go and cancel, and the repair request
// (opcode 12580). Each is laid out here once.
#include <array>
#include <cstdint>

#include "windows/slots/ItemOptions.h"

constexpr uint16_t kUpgradeOpcode = 80;
constexpr uint16_t kUpgradePayload = 104;
constexpr uint16_t kRepairOpcode = 12580;
constexpr uint16_t kRepairPayload = 92;

struct UpgradePacket {
    uint16_t headerId = 0;    // 0, or the charm's owner (the own character or its pet)
    uint32_t subCommand = 0;
    uint32_t keySlot = 0;     // the bag slot of the window's key item, 0 without one
    uint64_t keyItemId = 0;
    uint32_t sourceSlot = 0;  // of the placed item
    uint64_t itemId = 0;
    int32_t options[kItemOptionSlots] = {};
    uint8_t extraInfo[kItemExtraInfoSize] = {};  // the manufacture union's only

    // Header (the id word, opcode 80, payload 104) and payload: 110 bytes.
    std::array<uint8_t, 6 + kUpgradePayload> Bytes() const;
};

struct RepairPacket {
    uint32_t sourceSlot = 0;
    uint64_t itemId = 0;
    int32_t options[kItemOptionSlots] = {};

    // Header (id 0, opcode 12580, payload 92) and payload: 98 bytes.
    std::array<uint8_t, 6 + kRepairPayload> Bytes() const;
};

// Sends either through the game connection.
void SendUpgrade(const UpgradePacket& packet);
void SendRepair(const RepairPacket& packet);
