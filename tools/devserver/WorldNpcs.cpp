// The surroundings of a character in the world: NPCs around the spawn point (103), two drops
// (114), an NPC move every three seconds (116), and the NPCs' disappearance when the character
// leaves (104).
#include <cmath>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {
namespace {

constexpr int16_t kFirstNpcId = 10001;
constexpr int16_t kNpcKind = 100;
constexpr int32_t kNpcHitPoints = 100;
constexpr uint64_t kNpcMoveMs = 3000;
constexpr float kPi = 3.14159265f;

struct Spot {
    float x, z;
};

// NPC i of n stands on a ring around the spawn, 20 to 50 units out (within 60).
Spot NpcSpot(float x, float z, int i, int n) {
    const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n > 0 ? n : 1);
    const float radius = 20.0f + 15.0f * static_cast<float>(i % 3);
    return {x + radius * std::cos(angle), z + radius * std::sin(angle)};
}

void NpcEntry(ByteWriter& w, int16_t id, float x, float y, float z) {
    w.U16(static_cast<uint16_t>(id));
    w.U16(static_cast<uint16_t>(id));  // the record: id, kind, status
    w.U16(static_cast<uint16_t>(kNpcKind));
    w.U8(1);
    w.Zeros(3);
    w.I32(kNpcHitPoints);
    w.I32(kNpcHitPoints);
    w.F32(x);
    w.F32(y);
    w.F32(z);
    w.F32(1.0f);  // speed
    w.F32(0.0f);  // facing
    w.F32(1.0f);
    w.F32(x);  // destination: where it stands
    w.F32(y);
    w.F32(z);
    w.Zeros(4 + 4 + 4 + 4);  // state mask, grade-up, type, extra
}

}  // namespace

Bytes NpcsAppearPayload(int n, float x, float y, float z) {
    Bytes npcs;
    ByteWriter w(npcs);
    w.I32(n);
    for (int i = 0; i < n; ++i) {
        const Spot s = NpcSpot(x, z, i, n);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), s.x, y, s.z);
    }
    return npcs;
}

void Server::SendNpcWorld(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    const int n = options_.npcs;
    if (n <= 0)
        return;  // --npcs 0: an empty world around the character
    EmitGame(c, 0, game::kNpcsAppear, NpcsAppearPayload(n, ch->x, ch->y, ch->z));
    Bytes drops;
    ByteWriter d(drops);
    d.I32(2);
    for (int i = 0; i < 2; ++i) {
        d.I32(7000 + i);  // the two keys
        d.I32(c.id);
        d.I32(1000000 + i);  // item number, amount, owner
        d.I32(1);
        d.I32(c.id);
        d.F32(ch->x + 10.0f + 10.0f * static_cast<float>(i));
        d.F32(ch->y);
        d.F32(ch->z - 10.0f);
        d.Zeros(96 - 32);
    }
    EmitGame(c, static_cast<uint16_t>(kFirstNpcId), game::kItemsDropped, drops);
    c.next_npc_move = Now() + kNpcMoveMs;
    c.npc_moves = 0;
    Log(c, "world: " + std::to_string(n) + " npcs, 2 drops");
}

void Server::NpcTick(Connection& c) {
    if (c.closed || !c.in_world || options_.npcs <= 0 || Now() < c.next_npc_move)
        return;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    c.next_npc_move = Now() + kNpcMoveMs;
    // One NPC at a time steps five units out along x and back on its next turn.
    const int n = options_.npcs;
    const int i = c.npc_moves % n;
    const bool out = (c.npc_moves / n) % 2 == 0;
    ++c.npc_moves;
    const Spot s = NpcSpot(ch->x, ch->z, i, n);
    Bytes move;
    ByteWriter w(move);
    w.F32(s.x + (out ? 5.0f : 0.0f));
    w.F32(s.z);
    w.F32(ch->y);
    w.U32(0xFFFF);  // no target
    w.I32(1);
    w.F32(5.0f);
    w.I32(kNpcHitPoints);
    EmitGame(c, static_cast<uint16_t>(kFirstNpcId + i), game::kNpcMoves, move);
}

void Server::SendNpcsLeave(Connection& c) {
    const int n = options_.npcs;
    Character* ch = CharacterOf(c);
    if (n <= 0 || !ch || c.closed)
        return;
    Bytes gone;
    ByteWriter w(gone);
    w.I32(n);
    for (int i = 0; i < n; ++i) {
        const Spot s = NpcSpot(ch->x, ch->z, i, n);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), s.x, ch->y, s.z);
    }
    EmitGame(c, 0, game::kNpcsDisappear, gone);
}

}  // namespace devserver
