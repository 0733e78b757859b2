#pragma once
// The packet of a server-packet message (1006) as the windows receive it: its address in the
// message's param, its sender in extra (1: the NPC box's or the manager's forwarded copy, 0: the
// dispatcher's own delivery) and its length from the dispatch.
#include <cstdint>

// The packet and its received length (*length): null for another sender's copy, a packet
// without its whole header or, when an opcode is given, one of another opcode.
const uint8_t* HandedPacket(intptr_t param, intptr_t extra, intptr_t wantedExtra, int* length,
                            uint16_t opcode = 0);
