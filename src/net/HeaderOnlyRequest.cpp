/*
 * Builds a packet with id 0 and no payload, then sends its header bytes.
 */
#include "net/HeaderOnlyRequest.h"

#include "net/CLSock.h"

void SendHeaderOnly(uint16_t opcode) {
    CLSock* c = GameConnection();
    if (!c)
        return;
    GamePacket p;
    p.SetHeader(0, opcode, 0);
    c->SendPacket(p.bytes, kPacketHeaderSize);
}
