#pragma once
// What the two premium use windows share: the 4115 request they send (the extended item-use
// block under opcode 4115), the answer 4116 and the dimming of the premium items in the bag.
#include <cstdint>
#include <vector>

#include "framework/MsgTable.h"
#include "windows/items/ItemUseArgs.h"

constexpr uint16_t kPremiumUseOpcode = 4115;
constexpr uint16_t kPremiumUseResultOpcode = 4116;
// The use slot when no premium item is pending (bag slot 0 is a slot like any other).
constexpr int32_t kNoPremiumSlot = -1;

// The 6-byte header (id 0, opcode 4115, the block's length) and the block.
std::vector<uint8_t> PremiumUsePacket(ItemUseArgs& args);
// Sends through the interface manager's connection.
void SendPremiumPacket(const std::vector<uint8_t>& bytes);
// Every bag item whose id is one of the given ones gets the mask (1 dimmed and blocked, 0 normal).
void MaskBagItems(const uint64_t* ids, int count, uint8_t mask);
// True when the bag slot holds an item.
bool BagSlotHolds(int slot);
// The packet's length as received (never more than the header declares).
int PremiumPacketLength(const uint8_t* packet);
// Main text n, or "".
// A text-table format with at most one "%s", filled with the argument; any other conversion in
// it is shown as it stands (the table is data, never a format the arguments must match).
void FormatOneText(char* out, int size, const char* format, const char* arg);
