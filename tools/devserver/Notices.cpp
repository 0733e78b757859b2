// The event notice a character gets at its first move in the world, when its interface is up
// and the player is looking: opcode 6410 with the minutes until the event starts and the minutes it
// lasts; the client shows it in its notice line and posts it to the chat list.
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kEventTimesNotice = 6410;
constexpr uint32_t kEventStartsInMinutes = 5;
constexpr uint32_t kEventLastsMinutes = 30;

}  // namespace

void Server::SendEventNotice(Connection& c) {
    c.event_notice_sent = true;
    Bytes payload;
    ByteWriter w(payload);
    w.U32(kEventStartsInMinutes);
    w.U32(kEventLastsMinutes);
    EmitGame(c, c.id, kEventTimesNotice, payload);
}

}  // namespace devserver
