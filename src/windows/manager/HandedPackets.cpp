/*
 * Filters the packet messages handed to a window down to the delivery it wants.
 */
#include "windows/manager/HandedPackets.h"

#include "net/PacketDispatcher.h"

const uint8_t* HandedPacket(intptr_t param, intptr_t extra, intptr_t wantedExtra, int* length,
                            uint16_t opcode) {
    if (extra != wantedExtra || !param)
        return nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(param);
    *length = ReceivedPacketLength();
    // The opcode is little-endian in bytes 2 and 3; 0 skips that comparison.
    if (*length < 6 || (opcode && static_cast<uint16_t>(p[2] | p[3] << 8) != opcode))
        return nullptr;
    return p;
}
