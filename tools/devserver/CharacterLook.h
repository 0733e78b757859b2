// The look fields of a character record (opcode 100) beyond name, sex and position: class,
// hair colour and the weapon every development character carries.
#pragma once

#include <cstdint>

#include "devserver/ByteIo.h"

namespace devserver {

// The demo install's weapon: kind 1, plain, number 1 (model "WCK001.mdl").
constexpr uint64_t kDevWeaponItemId = 100000001;

// Writes class (41), hair colour (44) and the weapon (68) into a 276-byte record.
void PutCharacterLook(Bytes& record, uint8_t classId, uint16_t hairColour);

}  // namespace devserver
