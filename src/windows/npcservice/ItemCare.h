#pragma once
// What the item-care windows at town NPCs share (the outfit exchange, repair, lock, unlock and
// the number-card game): the state digit of an item id, the bag looked up by slot or serial,
// system lines (a text-table entry used as a format goes through the checked formatter) and the
// lock service's request and answer (opcodes 222 and 223).
#include <cstdint>
#include <initializer_list>

#include "framework/LogMgr.h"

class ItemClass;

namespace item_care {

// The state digit: the ten-thousands digit for ids up to 2,000,000,001, else the ten-millions
// digit. Ids stay 64-bit all the way: an id above four billion keeps its high word.
int StateDigit(uint64_t id);
// The id with a state digit 1 or 2 taken off (the repair answer), or with digit 2 alone (the
// locked form).
uint64_t WithoutStateDigit(uint64_t id);
uint64_t WithoutLockDigit(uint64_t id);

// The bag item in a slot (0..65), or null (no bag, a slot outside, an empty slot).
ItemClass* BagItem(int slot);
// The first of the 66 bag slots whose item has the serial, or -1.
int BagSlotOfSerial(uint64_t serial);
// Every bag item's mask byte to 0 (keep: ids whose mask stays).
void ClearBagMasks(std::initializer_list<uint64_t> keep = {});

void Send(const uint8_t* packet, int n);
int OwnId();
void SysLine(int text, int colour = 9);
// Text `text` used as a format with the arguments (as it is when they do not fit), shown from
// the scratch text `scratch` (1023 or 1022).
void FormatLine(int text, int colour, std::initializer_list<TraceArg> args, int scratch = 1023);
// A line of the given characters, shown from the scratch text 1023.
void PlainLine(const char* line, int colour = 9);

}  // namespace item_care

// The lock service's wire formats.
namespace item_lock {

constexpr uint16_t kRequestOpcode = 222;
constexpr uint16_t kResultOpcode = 223;
constexpr uint32_t kSuccess = 1110001;
constexpr int kMaxEntries = 5;
constexpr int kCodeSize = 6;

struct Entry {
    uint64_t itemId = 0;
    uint64_t serial = 0;
    uint16_t bagSlot = 0;
};

// The request bytes into out (room for 9 + 18 x 5); returns the count of bytes sent.
int BuildCodeAsk(uint8_t* out, uint16_t unlockItemSlot);                          // kind 1: 9
int BuildCancel(uint8_t* out);                                                    // kind 2: 7
int BuildLock(uint8_t* out, const Entry* entries, int count);                     // kind 3
int BuildCode(uint8_t* out, const char* code6, uint16_t itemSlot, uint16_t unlockSlot);  // 17
constexpr int kMaxRequestSize = 9 + 18 * kMaxEntries;

struct Result {
    uint8_t kind = 0;
    uint32_t code = 0;
    // Kind 3 with success: the locked forms and serials.
    int count = 0;
    uint64_t ids[kMaxEntries] = {};
    uint64_t serials[kMaxEntries] = {};
    // Kind 4 with success: the freed item and the unlock-item slot.
    uint64_t itemId = 0;
    uint64_t serial = 0;
    uint16_t unlockSlot = 0;
};
// False for a packet that is not a 223 or too short for what its kind and code say: the kind
// and code need 5 body bytes; a successful lock its count (0..5) and 16 bytes per entry; a
// successful code 18 bytes more.
bool ReadResult(const uint8_t* packet, int length, Result* out);

}  // namespace item_lock
