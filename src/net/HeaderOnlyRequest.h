#pragma once
// The requests that are their header alone: an opcode, no id, no payload.
#include <cstdint>

// Sends one on the game connection; nothing when there is none.
void SendHeaderOnly(uint16_t opcode);
