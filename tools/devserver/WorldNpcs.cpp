// The surroundings of a character in the world: the demo NPCs around the spawn point (103), two
// drops (114), an NPC move every three seconds (116), the NPCs' disappearance when the
// character leaves (104); attacks on the NPCs (10, and at 0 hit points 136, the NPC back after
// ten seconds with 123), the talk of a town NPC (144 → 145) and, with --npc-attack-ms, the
// monsters' attacks on the character (8709).
#include <cmath>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {
namespace {

constexpr int16_t kFirstNpcId = 10001;
constexpr int32_t kNpcHitPoints = 100;
constexpr int32_t kNpcAttackDamage = 40;  // what the character's attack takes off an NPC
constexpr int32_t kMonsterDamage = 6;     // what a monster's hit takes off the character
constexpr uint64_t kNpcMoveMs = 3000;
constexpr uint64_t kNpcBackMs = 10000;
constexpr float kNpcAttackReach = 30.0f;
constexpr float kPi = 3.14159265f;

// The demo kinds (the NPC table rows of the demo install): the town NPCs are below 10,000.
struct DemoNpc {
    int16_t kind;
    float x, z;  // from the spawn point
};
constexpr DemoNpc kDemoNpcs[] = {
    {1, 295, -14},      // the shopkeeper, beside the road's move within the map (270, -10)
    {2, -25, -15},      // the smith
    {15001, 22, -55},   // a melee monster
    {15002, -15, -60},  // an archer (attack kind 4)
    {15003, 40, -38},   // a fire-ball caster (attack kind 5)
};
constexpr int kDemoNpcCount = sizeof kDemoNpcs / sizeof kDemoNpcs[0];
constexpr int16_t kMoreKind = 15001;

struct Spot {
    float x, z;
};

// NPC i stands at its demo place; NPCs after the demo ones stand on a ring 70 to 100 units out,
// clear of the walker's square and the script's walk point.
Spot NpcSpot(float x, float z, int i, int n) {
    if (i < kDemoNpcCount)
        return {x + kDemoNpcs[i].x, z + kDemoNpcs[i].z};
    const int more = n - kDemoNpcCount;
    const float angle = 2.0f * kPi * static_cast<float>(i - kDemoNpcCount) /
                        static_cast<float>(more > 0 ? more : 1);
    const float radius = 70.0f + 15.0f * static_cast<float>(i % 3);
    return {x + radius * std::cos(angle), z + radius * std::sin(angle)};
}

int16_t NpcKind(int i) {
    return i < kDemoNpcCount ? kDemoNpcs[i].kind : kMoreKind;
}

bool TownKind(int16_t kind) {
    return kind > 0 && kind < 10000;
}

void NpcEntry(ByteWriter& w, int16_t id, int16_t kind, float x, float y, float z, int32_t hp) {
    w.U16(static_cast<uint16_t>(id));
    w.U16(static_cast<uint16_t>(id));  // the record: id, kind, status
    w.U16(static_cast<uint16_t>(kind));
    w.U8(1);
    w.Zeros(3);
    w.I32(hp);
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

// The attack result (10) of the character's hit on an NPC: its damage, one plain hit.
Bytes NpcAttackResult(uint16_t target, int32_t damage, int32_t skill, float x, float y,
                      float z) {
    Bytes payload;
    ByteWriter w(payload);
    w.U16(target);
    w.U16(0);
    w.I32(damage);
    w.Zeros(4 * 4);
    w.I32(skill);
    w.I32(0);
    w.F32(x);
    w.F32(y);
    w.F32(z);
    w.U8(0);
    w.U8(1);
    w.U8(0);
    w.U8(0);
    w.Zeros(4);
    w.Zeros(5 * 4);
    return payload;
}

int NpcIndex(uint16_t id, int n) {
    const int i = static_cast<int>(id) - kFirstNpcId;
    return i >= 0 && i < n ? i : -1;
}

}  // namespace

Bytes NpcsAppearPayload(int n, float x, float y, float z) {
    Bytes npcs;
    ByteWriter w(npcs);
    w.I32(n);
    for (int i = 0; i < n; ++i) {
        const Spot s = NpcSpot(x, z, i, n);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), NpcKind(i), s.x, y, s.z,
                 kNpcHitPoints);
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
    c.npc_origin_x = ch->x;
    c.npc_origin_z = ch->z;
    c.npc_hp.assign(static_cast<size_t>(n), kNpcHitPoints);
    c.npc_back_at.assign(static_cast<size_t>(n), 0);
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
    c.next_npc_attack = options_.npc_attack_ms > 0 ? Now() + options_.npc_attack_ms : 0;
    c.npc_attacks = 0;
    Log(c, "world: " + std::to_string(n) + " npcs, 2 drops");
}

bool Server::NpcAttacked(Connection& c, uint16_t target, int32_t skill, float x, float z) {
    const int i = NpcIndex(target, static_cast<int>(c.npc_hp.size()));
    Character* ch = CharacterOf(c);
    if (i < 0 || !ch)
        return false;
    const size_t k = static_cast<size_t>(i);
    if (c.npc_back_at[k] != 0) {
        Log(c, "npc " + std::to_string(target) + ": attack on a dead npc ignored");
        return true;
    }
    // A town NPC is not fought: its hit (damage 0) makes the client ask for its talk.
    const bool town = TownKind(NpcKind(i));
    const int32_t damage = town ? 0 : kNpcAttackDamage;
    c.npc_hp[k] -= damage;
    if (c.npc_hp[k] < 0)
        c.npc_hp[k] = 0;
    EmitGame(c, c.id, game::kAttackResult,
             NpcAttackResult(target, damage, skill, x, ch->y, z));
    Log(c, "npc " + std::to_string(target) + ": hit for " + std::to_string(damage) + ", " +
               std::to_string(c.npc_hp[k]) + " left");
    if (c.npc_hp[k] == 0 && !town) {
        EmitGame(c, target, game::kNpcDies, Bytes(12, 0));
        c.npc_back_at[k] = Now() + kNpcBackMs;
        Log(c, "npc " + std::to_string(target) + ": dead (136)");
    }
    return true;
}

void Server::NpcTalk(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize + 12) {
        Log(c, "ignored: short npc talk");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    const uint32_t type = r.U32();
    r.U32();
    const uint32_t npc = r.U32();
    // The open (type 1) answers result 1, the close (2) result 2; a choice is the menus'.
    if (type >= 3) {
        NpcChoice(c, type, npc);
        return;
    }
    const uint32_t result = type == 2 ? 2 : 1;
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type == 2 ? 2 : 1);
    w.U32(result);
    w.U32(npc);
    w.Zeros(16);
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, "npc talk 144 type " + std::to_string(type) + " npc " + std::to_string(npc) +
               " -> 145 result " + std::to_string(result));
}

void Server::NpcTick(Connection& c) {
    if (c.closed || !c.in_world || options_.npcs <= 0)
        return;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    const int n = options_.npcs;
    const uint64_t now = Now();
    // The dead come back where they stood.
    for (size_t k = 0; k < c.npc_back_at.size(); ++k) {
        if (c.npc_back_at[k] == 0 || now < c.npc_back_at[k])
            continue;
        c.npc_back_at[k] = 0;
        c.npc_hp[k] = kNpcHitPoints;
        const int i = static_cast<int>(k);
        const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
        Bytes back;
        ByteWriter w(back);
        w.I32(1);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), NpcKind(i), s.x, ch->y, s.z,
                 kNpcHitPoints);
        EmitGame(c, 0, game::kNpcsRegen, back);
        Log(c, "npc " + std::to_string(kFirstNpcId + i) + ": back (123)");
    }
    if (c.next_npc_attack != 0 && now >= c.next_npc_attack) {
        c.next_npc_attack = now + static_cast<uint64_t>(options_.npc_attack_ms);
        for (int i = 0; i < n && i < static_cast<int>(c.npc_back_at.size()); ++i) {
            if (TownKind(NpcKind(i)) || c.npc_back_at[static_cast<size_t>(i)] != 0)
                continue;
            const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
            if (std::hypot(s.x - ch->x, s.z - ch->z) > kNpcAttackReach)
                continue;
            // Hit and miss by turns.
            const bool hit = c.npc_attacks++ % 2 == 0;
            Bytes attack;
            ByteWriter w(attack);
            w.U16(c.id);
            w.U16(29);  // the attack motion
            w.U16(0);   // mode
            w.Zeros(2);
            w.F32(s.x);
            w.F32(ch->y);
            w.F32(s.z);
            w.I32(hit ? kMonsterDamage : 0);
            w.I32(hit ? 0 : 1);  // result: 0 hit, 1 miss
            EmitGame(c, static_cast<uint16_t>(kFirstNpcId + i), game::kNpcAttacks, attack);
            Log(c, "npc " + std::to_string(kFirstNpcId + i) + ": attacks (8709, " +
                       (hit ? "hit" : "miss") + ")");
            break;
        }
    }
    if (now < c.next_npc_move)
        return;
    c.next_npc_move = now + kNpcMoveMs;
    // One monster at a time steps five units out along x and back on its next turn.
    const int i = c.npc_moves % n;
    const bool out = (c.npc_moves / n) % 2 == 0;
    ++c.npc_moves;
    if (i < static_cast<int>(c.npc_back_at.size()) && c.npc_back_at[static_cast<size_t>(i)] != 0)
        return;
    if (TownKind(NpcKind(i)))
        return;  // the town NPCs keep their places
    const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
    Bytes move;
    ByteWriter w(move);
    w.F32(s.x + (out ? 5.0f : 0.0f));
    w.F32(s.z);
    w.F32(ch->y);
    w.U32(0xFFFF);  // no target
    w.I32(1);
    w.F32(5.0f);
    // The hit points the server keeps (a struck NPC does not heal by walking).
    w.I32(i < static_cast<int>(c.npc_hp.size()) ? c.npc_hp[static_cast<size_t>(i)]
                                                 : kNpcHitPoints);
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
        const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), NpcKind(i), s.x, ch->y, s.z,
                 kNpcHitPoints);
    }
    EmitGame(c, 0, game::kNpcsDisappear, gone);
}

}  // namespace devserver
