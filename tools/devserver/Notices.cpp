// The event notice a character gets on entering the world: opcode 6410 with the minutes until
// the event starts and the minutes it lasts; the client shows it in its notice line and posts
// it to the chat list.
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kEventTimesNotice = 6410;
constexpr uint32_t kEventStartsInMinutes = 5;
constexpr uint32_t kEventLastsMinutes = 30;

}  // namespace

void Server::SendEventNotice(Connection& c) {
    Bytes payload;
    ByteWriter w(payload);
    w.U32(kEventStartsInMinutes);
    w.U32(kEventLastsMinutes);
    EmitGame(c, c.id, kEventTimesNotice, payload);
}

}  // namespace devserver
