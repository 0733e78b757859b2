// A debuff the character gets at its first move in the world, so that the client's debuff
// strip and the icon row over the character have something to show: opcode 5440 with one
// 56-byte debuff record for the character's own id (kind 2, a stun colour, value 1 for active).
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kDebuffRecord = 5440;
constexpr int16_t kDemoDebuffKind = 2;
constexpr int kDetailStart = 20, kDetailEnd = 52;

}  // namespace

void Server::SendDemoDebuff(Connection& c) {
    c.debuff_sent = true;
    Bytes payload;
    ByteWriter w(payload);
    w.U32(0);     // 0: not read
    w.U32(c.id);  // 4: the affected character
    w.U16(static_cast<uint16_t>(kDemoDebuffKind));  // 8: the kind
    for (int at = 10; at < kDetailStart; ++at)
        w.U8(0);
    // 20..51: the timer detail: start and end second, the activity word, the rest 0.
    w.U32(0);
    w.U32(0);
    w.U32(1);
    for (int at = kDetailStart + 12; at < kDetailEnd; ++at)
        w.U8(0);
    w.U16(1);  // 52: the value (0 ends the debuff)
    w.U16(0);
    EmitGame(c, c.id, kDebuffRecord, payload);
}

}  // namespace devserver
