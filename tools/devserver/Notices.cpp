// The notices a character gets in the world: once the client is ready on its map, opcode 5634
// with the number of players in the world; at its first move, when its interface is up and the
// player is looking, opcode 6410 with the minutes until the event starts and the minutes it
// lasts. The client shows each in its notice line, one after the other, and posts it to the chat
// list.
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kPlayersNotice = 5634;
constexpr uint16_t kEventTimesNotice = 6410;
constexpr uint32_t kEventStartsInMinutes = 5;
constexpr uint32_t kEventLastsMinutes = 30;

}  // namespace

void Server::SendPlayersNotice(Connection& c) {
    uint32_t players = 0;
    for (const auto& other : connections_)
        if (!other->closed && other->in_world)
            ++players;
    Bytes payload;
    ByteWriter w(payload);
    w.U32(players);
    EmitGame(c, c.id, kPlayersNotice, payload);
}

void Server::SendEventNotice(Connection& c) {
    c.event_notice_sent = true;
    Bytes payload;
    ByteWriter w(payload);
    w.U32(kEventStartsInMinutes);
    w.U32(kEventLastsMinutes);
    EmitGame(c, c.id, kEventTimesNotice, payload);
}

}  // namespace devserver
