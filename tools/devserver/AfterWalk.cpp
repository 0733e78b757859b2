// What the world does to a character once it has fought the walker and walked on: the walker
// changes its equipment (a 118 look record without the weapon) and its state (a 5669 state list
// with a new level and grade) and takes an item buff (140); when the character has arrived it
// waves (emote 36, which only a standing character takes), an item marks it (127 with a
// fortune item) and the walker grows to 1.3 times its size (8198). At the walk after that the
// server moves the character within its map (121). A run to a town NPC (its talk) is none of
// these walks.
#include <string>

#include "devserver/CharacterLook.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr uint16_t kLook = 118;
constexpr uint16_t kStateList = 5669;
constexpr uint16_t kEmote = 36;
constexpr uint16_t kItemEffect = 127;
constexpr uint16_t kUserWarp = 121;
constexpr uint16_t kItemBuff = 140;
constexpr uint16_t kModelSize = 8198;
constexpr int32_t kWalkerSize = 130;  // hundredths of its own size
constexpr int32_t kWalkerItemBuff = 2;
constexpr size_t kLookSize = 2640;
constexpr size_t kCharacterBodySize = 276;
constexpr uint8_t kWaveEmote = 5;
constexpr int32_t kFortuneItem = 1008000188;
// The walker's state after the change.
constexpr uint8_t kWalkerNewLevel = 12, kWalkerNewGrade = 3;
// Where the map move puts the character, from the spawn point (x, z): near the map's eastern
// edge, where a player who turns east sees the sun beyond the land.
constexpr float kMapMoveOffset[2] = {270.0f, -10.0f};
// How far the next walk must go from the last one's end to count as a new walk.
constexpr float kNextWalkDistance = 3.0f;
// How near the walk's end a report must be made from to count as the arrival.
constexpr float kArrivalDistance = 1.0f;

}  // namespace

// A walk's repeated reports go to the same point; the report made from that point is the
// arrival, and only a walk elsewhere is the next one.
void Server::AfterTheFight(Connection& c, const Bytes& move) {
    ByteReader r(move);
    r.Seek(10);
    const float x = r.F32();
    r.F32();
    const float z = r.F32();
    const float fromX = r.F32();
    r.F32();
    const float fromZ = r.F32();
    r.U32();
    r.F32();
    const uint16_t target = r.U16();
    if (!r.ok())
        return;
    // The run to a town NPC for its talk (the smith's enchant) is no walk of the character's.
    if (IsTownNpcId(target, options_))
        return;
    if (!c.after_walk_sent) {
        c.walk_to[0] = x;
        c.walk_to[1] = z;
        SendAfterWalk(c);
        return;
    }
    const float dx = x - c.walk_to[0], dz = z - c.walk_to[1];
    const bool elsewhere = dx * dx + dz * dz > kNextWalkDistance * kNextWalkDistance;
    const float ax = fromX - c.walk_to[0], az = fromZ - c.walk_to[1];
    const bool arrived = ax * ax + az * az <= kArrivalDistance * kArrivalDistance;
    if (!elsewhere && arrived && !c.arrival_sent)
        SendOnArrival(c);
    else if (elsewhere && c.arrival_sent && !c.map_move_sent)
        SendMapMove(c);
}

void Server::SendAfterWalk(Connection& c) {
    c.after_walk_sent = true;
    // The walker puts its weapon away: an empty equipment record.
    EmitGame(c, kWalkerId, kLook, Bytes(kLookSize, 0));
    // Its state list: one record, the walker's id and a body with the new level and grade.
    Bytes list;
    ByteWriter w(list);
    w.I32(1);
    w.U32(kWalkerId);
    Bytes body(kCharacterBodySize, 0);
    for (size_t i = 0; i < 15 && kWalkerName[i]; ++i)
        body[i] = static_cast<uint8_t>(kWalkerName[i]);
    body[38] = 1;  // side
    body[39] = kWalkerNewLevel;
    body[40] = kWalkerNewGrade;
    body[41] = 1;  // the job its model was made for
    list.insert(list.end(), body.begin(), body.end());
    EmitGame(c, kWalkerId, kStateList, list);
    // An item buff on the walker: its icon above the name plate.
    Bytes buff;
    ByteWriter b(buff);
    b.I32(static_cast<int32_t>(kWalkerId));
    b.I32(kWalkerItemBuff);
    b.I32(1);  // added
    EmitGame(c, kWalkerId, kItemBuff, buff);
    Log(c, "after the walk: walker look, state and item buff sent");
}

void Server::SendOnArrival(Connection& c) {
    c.arrival_sent = true;
    // The character waves, and a fortune item marks it.
    EmitGame(c, c.id, kEmote, Bytes{kWaveEmote});
    Bytes mark;
    ByteWriter m(mark);
    m.I32(kFortuneItem);
    EmitGame(c, c.id, kItemEffect, mark);
    // The walker grows: its size in hundredths, the int32 after eight bytes the client skips.
    Bytes size(8, 0);
    ByteWriter g(size);
    g.I32(kWalkerSize);
    EmitGame(c, kWalkerId, kModelSize, size);
    Log(c, "on arrival: emote and mark sent, the walker's size " + std::to_string(kWalkerSize));
}

void Server::SendMapMove(Connection& c) {
    c.map_move_sent = true;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    const float x = options_.start_x + kMapMoveOffset[0];
    const float z = options_.start_z + kMapMoveOffset[1];
    Bytes payload;
    ByteWriter w(payload);
    w.F32(x);
    w.F32(ch->y);
    w.F32(z);
    w.I32(ch->map);
    w.I32(0);  // no arrival effect
    ch->x = x;
    ch->z = z;
    EmitGame(c, c.id, kUserWarp, payload);
    Log(c, "map move to " + std::to_string(static_cast<int>(x)) + " " +
               std::to_string(static_cast<int>(z)));
}

}  // namespace devserver
