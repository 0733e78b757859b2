#pragma once
// A record handed by address in an object message together with its length, for the kinds whose
// senders hand records of different sizes (an NPC's attack record is far shorter than an attack
// result): the receiver reads no byte at or past size.
#include <cstddef>

struct SizedRecord {
    const void* data = nullptr;
    size_t size = 0;
};
