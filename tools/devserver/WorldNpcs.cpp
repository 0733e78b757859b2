// The surroundings of a character in the world: the demo NPCs around the spawn point (103), two
// drops (114) and their pick-up (11 → 115), an NPC move every three seconds (116, --npc-step-ms), the NPCs' disappearance when the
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
constexpr int32_t kMonsterDamage = 6;     // what a monster's hit takes off the character
constexpr uint64_t kNpcBackMs = 10000;
// The death (136) follows the fatal blow after the blow has landed on the client: its number
// rises over a living NPC, then the NPC dies.
constexpr uint64_t kNpcDeathMs = 3000;
constexpr float kNpcAttackReach = 30.0f;
// Once the client is ready on the map the fire-ball caster sets out on a long walk away from
// the spawn (20 s at the demo monsters' 5 units a second), so the first pictures of the world
// show an NPC mid-walk; its turns to step are skipped.
constexpr int kEntryWalker = 4;
constexpr float kEntryWalk = 100.0f;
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
// The merchant (--merchant): a few steps ahead of the spawn, between the walker and the smith, so a
// click reaches him at once. He comes after every other NPC: their ids stay as they are.
constexpr DemoNpc kMerchant = {3, -14, -10};
// The blood-battle herald (--blood-battle): beside the shopkeeper, on the near side of the road
// from her, after every other NPC.
constexpr DemoNpc kHerald = {6, 297, -34};
constexpr uint8_t kHeraldGrade = 3;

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

// The arena keeper (--arena): on the other side of the spawn from the merchant, after him (or
// after the demo NPCs without him), so that every other id stays as it is.
constexpr DemoNpc kArenaKeeper = {5, 14, -10};

// NPC i of a world of n NPCs, then the merchant (index n) when there is one, then the arena
// keeper when there is one, then the blood-battle herald.
const DemoNpc* ExtraNpc(int i, int n, bool merchant, bool arena, bool herald = false) {
    if (merchant && i == n)
        return &kMerchant;
    const int keeper = n + (merchant ? 1 : 0);
    if (arena && i == keeper)
        return &kArenaKeeper;
    if (herald && i == keeper + (arena ? 1 : 0))
        return &kHerald;
    return nullptr;
}
int16_t WorldNpcKind(int i, int n, bool merchant, bool arena, bool herald = false) {
    const DemoNpc* extra = ExtraNpc(i, n, merchant, arena, herald);
    return extra ? extra->kind : NpcKind(i);
}
Spot WorldNpcSpot(float x, float z, int i, int n, bool merchant, bool arena, bool herald = false) {
    const DemoNpc* extra = ExtraNpc(i, n, merchant, arena, herald);
    return extra ? Spot{x + extra->x, z + extra->z} : NpcSpot(x, z, i, n);
}
int WorldNpcCount(const ServerOptions& o) {
    return o.npcs <= 0 ? 0
                      : o.npcs + (o.merchant ? 1 : 0) + (o.arena ? 1 : 0) +
                            (o.blood_battle ? 1 : 0);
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

// A move (116): the destination, no target, a walk of the distance, the hit points kept.
Bytes NpcMovePayload(float x, float z, float y, float distance, int32_t hp) {
    Bytes move;
    ByteWriter w(move);
    w.F32(x);
    w.F32(z);
    w.F32(y);
    w.U32(0xFFFF);  // no target
    w.I32(1);       // a walk
    w.F32(distance);
    w.I32(hp);
    return move;
}

int NpcIndex(uint16_t id, int n) {
    const int i = static_cast<int>(id) - kFirstNpcId;
    return i >= 0 && i < n ? i : -1;
}

// The drops beside the spawn point: the money nearer, the melon a little further on.
struct DemoDrop {
    uint32_t item;
    int32_t count;
    float x, z;  // from the spawn point
};
constexpr DemoDrop kDemoDrops[] = {{2000000000u, 1500, 10, -10}, {1000000178u, 1, 20, -10}};
constexpr int kDemoDropCount = 2;
constexpr int32_t kFirstDropKey = 7000;

}  // namespace

Bytes NpcHitPayload(uint16_t target, int32_t damage, int32_t skill, float x, float y, float z) {
    return NpcAttackResult(target, damage, skill, x, y, z);
}

Bytes OneNpcAppearPayload(uint16_t id, int16_t kind, float x, float y, float z, int32_t hp) {
    Bytes npcs;
    ByteWriter w(npcs);
    w.I32(1);
    NpcEntry(w, static_cast<int16_t>(id), kind, x, y, z, hp);
    return npcs;
}

Bytes NpcAttackPayload(uint16_t target, uint16_t motion, uint16_t mode, float x, float y, float z,
                       int32_t damage, int32_t result) {
    Bytes attack;
    ByteWriter w(attack);
    w.U16(target);
    w.U16(motion);
    w.U16(mode);
    w.Zeros(2);
    w.F32(x);
    w.F32(y);
    w.F32(z);
    w.I32(damage);
    w.I32(result);
    return attack;
}

// The entry's world: the herald is not in it (he comes in on his chat line).
Bytes NpcsAppearPayload(int n, bool merchant, float x, float y, float z, bool arena) {
    Bytes npcs;
    ByteWriter w(npcs);
    const int all = n + (merchant ? 1 : 0) + (arena ? 1 : 0);
    w.I32(all);
    for (int i = 0; i < all; ++i) {
        const Spot s = WorldNpcSpot(x, z, i, n, merchant, arena);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i), WorldNpcKind(i, n, merchant, arena),
                 s.x, y, s.z, kNpcHitPoints);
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
    const size_t all = static_cast<size_t>(WorldNpcCount(options_));
    c.npc_origin_x = ch->x;
    c.npc_origin_z = ch->z;
    c.npc_hp.assign(all, kNpcHitPoints);
    c.npc_back_at.assign(all, 0);
    c.npc_dies_at.assign(all, 0);
    c.npc_attacks.assign(all, 0);
    EmitGame(c, 0, game::kNpcsAppear,
             NpcsAppearPayload(n, options_.merchant, ch->x, ch->y, ch->z, options_.arena));
    // The drops belong to the character (the header's id): 1,500 money and a fire watermelon.
    Bytes drops;
    ByteWriter d(drops);
    d.I32(kDemoDropCount);
    for (int i = 0; i < kDemoDropCount; ++i) {
        d.I32(kFirstDropKey + i);  // the two keys
        d.I32(c.id);
        d.I32(static_cast<int32_t>(kDemoDrops[i].item));  // the item number's two halves
        d.I32(0);
        d.I32(kDemoDrops[i].count);
        d.F32(ch->x + kDemoDrops[i].x);
        d.F32(ch->y);
        d.F32(ch->z + kDemoDrops[i].z);
        d.Zeros(96 - 32);
    }
    c.drops_taken = 0;
    EmitGame(c, static_cast<uint16_t>(c.id), game::kItemsDropped, drops);
    c.next_npc_move = options_.npc_step_ms > 0 ? Now() + options_.npc_step_ms : 0;

    c.npc_moves = 0;
    c.next_npc_attack = options_.npc_attack_ms > 0 ? Now() + options_.npc_attack_ms : 0;
    Log(c, "world: " + std::to_string(n) + " npcs, 2 drops");
    if (options_.merchant)
        Log(c, "world: the merchant (kind 3) is npc " + std::to_string(kFirstNpcId + n));
    if (options_.arena)
        Log(c, "world: the arena keeper (kind 5) is npc " +
                   std::to_string(kFirstNpcId + n + (options_.merchant ? 1 : 0)));
}

// The herald's place in the world's lists is kept from the entry (his hit asks for his talk as
// every town NPC's does); he comes in only on the chat line, beside the shopkeeper.
void Server::CallBloodBattleHerald(Connection& c) {
    Character* ch = CharacterOf(c);
    const int n = options_.npcs;
    if (!options_.blood_battle || !ch || n <= 0)
        return;
    // His talk needs a grade of 3 or more.
    Bytes grade;
    ByteWriter g(grade);
    g.U8(kHeraldGrade);
    g.U8(0);
    EmitGame(c, c.id, game::kOwnGrade, grade);
    const int i = n + (options_.merchant ? 1 : 0) + (options_.arena ? 1 : 0);
    const uint16_t id = static_cast<uint16_t>(kFirstNpcId + i);
    EmitGame(c, 0, game::kNpcsAppear,
             OneNpcAppearPayload(id, kHerald.kind, c.npc_origin_x + kHerald.x, ch->y,
                                 c.npc_origin_z + kHerald.z, kNpcHitPoints));
    Log(c, "blood battle : the herald (kind 6) comes in as npc " + std::to_string(id) + " (103)");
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
    const bool town =
        TownKind(WorldNpcKind(i, options_.npcs, options_.merchant, options_.arena,
                              options_.blood_battle));
    const int32_t damage = town ? 0 : options_.npc_damage;
    c.npc_hp[k] -= damage;
    if (c.npc_hp[k] < 0)
        c.npc_hp[k] = 0;
    EmitGame(c, c.id, game::kAttackResult,
             NpcAttackResult(target, damage, skill, x, ch->y, z));
    Log(c, "npc " + std::to_string(target) + ": hit for " + std::to_string(damage) + ", " +
               std::to_string(c.npc_hp[k]) + " left");
    if (c.npc_hp[k] == 0 && !town) {
        c.npc_dies_at[k] = Now() + kNpcDeathMs;
        c.npc_back_at[k] = Now() + kNpcDeathMs + kNpcBackMs;
    }
    return true;
}

// A pick-up request (11) names a drop by its two keys: the drop is taken off the ground for
// everyone (115 with the keys).
void Server::PickUpDrop(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize + 8) {
        Log(c, "ignored: short pick-up");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    const int32_t key1 = static_cast<int32_t>(r.U32());
    const int32_t key2 = static_cast<int32_t>(r.U32());
    const int i = key1 - kFirstDropKey;
    if (i < 0 || i >= kDemoDropCount || key2 != static_cast<int32_t>(c.id) ||
        (c.drops_taken & (1u << i)) != 0) {
        Log(c, "pick-up " + std::to_string(key1) + ": no such drop");
        return;
    }
    c.drops_taken |= 1u << i;
    Bytes gone;
    ByteWriter w(gone);
    w.I32(key1);
    w.I32(key2);
    EmitGame(c, static_cast<uint16_t>(c.id), game::kItemPickedUp, gone);
    Log(c, "pick-up " + std::to_string(key1) + ": item " + std::to_string(kDemoDrops[i].item) +
               " x" + std::to_string(kDemoDrops[i].count) + " taken");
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
    if (type == 110 || type == 111) {
        CraftTalk(c, type);
        return;
    }
    if (type >= 3) {
        if (CharmTalk(c, type) || SynthesisTalk(c, type) || NameChangeTalk(c, type))
            return;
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
    for (size_t k = 0; k < c.npc_dies_at.size(); ++k) {
        if (c.npc_dies_at[k] == 0 || now < c.npc_dies_at[k])
            continue;
        c.npc_dies_at[k] = 0;
        const uint16_t id = static_cast<uint16_t>(kFirstNpcId + static_cast<int>(k));
        EmitGame(c, id, game::kNpcDies, Bytes(12, 0));
        Log(c, "npc " + std::to_string(id) + ": dead (136)");
    }
    // The dead come back where they stood.
    for (size_t k = 0; k < c.npc_back_at.size(); ++k) {
        if (c.npc_back_at[k] == 0 || now < c.npc_back_at[k])
            continue;
        c.npc_back_at[k] = 0;
        c.npc_hp[k] = kNpcHitPoints;
        const int i = static_cast<int>(k);
        const Spot s = WorldNpcSpot(c.npc_origin_x, c.npc_origin_z, i, n, options_.merchant,
                                    options_.arena, options_.blood_battle);
        Bytes back;
        ByteWriter w(back);
        w.I32(1);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i),
                 WorldNpcKind(i, n, options_.merchant, options_.arena, options_.blood_battle),
                 s.x, ch->y, s.z,
                 kNpcHitPoints);
        EmitGame(c, 0, game::kNpcsRegen, back);
        Log(c, "npc " + std::to_string(kFirstNpcId + i) + ": back (123)");
    }
    if (c.next_npc_attack != 0 && now >= c.next_npc_attack) {
        c.next_npc_attack = now + static_cast<uint64_t>(options_.npc_attack_ms);
        // Every monster within reach attacks, each hitting and missing by its own turns from
        // a hit: what one monster does never hangs on another's presence or on how many
        // attacks came before.
        for (int i = 0; i < n && i < static_cast<int>(c.npc_back_at.size()); ++i) {
            const size_t k = static_cast<size_t>(i);
            if (TownKind(NpcKind(i)) || c.npc_back_at[k] != 0)
                continue;
            const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
            if (std::hypot(s.x - ch->x, s.z - ch->z) > kNpcAttackReach)
                continue;
            const bool hit = c.npc_attacks[k]++ % 2 == 0;
            const Bytes attack = NpcAttackPayload(c.id, 29, 0, s.x, ch->y, s.z,
                                                  hit ? kMonsterDamage : 0, hit ? 0 : 1);
            EmitGame(c, static_cast<uint16_t>(kFirstNpcId + i), game::kNpcAttacks, attack);
            Log(c, "npc " + std::to_string(kFirstNpcId + i) + ": attacks (8709, " +
                       (hit ? "hit" : "miss") + ")");
        }
    }
    if (c.next_npc_move == 0 || now < c.next_npc_move)
        return;
    c.next_npc_move = now + static_cast<uint64_t>(options_.npc_step_ms);
    // One monster at a time steps five units out along x and back on its next turn.
    const int i = c.npc_moves % n;
    const bool out = (c.npc_moves / n) % 2 == 0;
    ++c.npc_moves;
    if (i < static_cast<int>(c.npc_back_at.size()) && c.npc_back_at[static_cast<size_t>(i)] != 0)
        return;
    if (TownKind(NpcKind(i)))
        return;  // the town NPCs keep their places
    if (i == kEntryWalker)
        return;  // on its long walk
    const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, i, n);
    // The hit points the server keeps (a struck NPC does not heal by walking).
    EmitGame(c, static_cast<uint16_t>(kFirstNpcId + i), game::kNpcMoves,
             NpcMovePayload(s.x + (out ? 5.0f : 0.0f), s.z, ch->y, 5.0f,
                            i < static_cast<int>(c.npc_hp.size())
                                ? c.npc_hp[static_cast<size_t>(i)]
                                : kNpcHitPoints));
}

// Once the client is ready on the map (224: its first scan has made the NPCs in view), the
// caster sets out on its long walk. Sent before, the move would make the NPC where the walk
// ends, as a move of an NPC not yet made does.
void Server::SendNpcEntryWalk(Connection& c) {
    Character* ch = CharacterOf(c);
    const int n = options_.npcs;
    if (!ch || options_.npc_step_ms <= 0 || n <= kEntryWalker ||
        static_cast<int>(c.npc_back_at.size()) <= kEntryWalker ||
        c.npc_back_at[kEntryWalker] != 0)
        return;
    const Spot s = NpcSpot(c.npc_origin_x, c.npc_origin_z, kEntryWalker, n);
    EmitGame(c, static_cast<uint16_t>(kFirstNpcId + kEntryWalker), game::kNpcMoves,
             NpcMovePayload(s.x, s.z - kEntryWalk, ch->y, kEntryWalk, kNpcHitPoints));
    Log(c, "npc " + std::to_string(kFirstNpcId + kEntryWalker) + ": walks away (116)");
}

void Server::SendNpcsLeave(Connection& c) {
    const int n = options_.npcs;
    Character* ch = CharacterOf(c);
    if (n <= 0 || !ch || c.closed)
        return;
    Bytes gone;
    ByteWriter w(gone);
    const int all = WorldNpcCount(options_);
    w.I32(all);
    for (int i = 0; i < all; ++i) {
        const Spot s = WorldNpcSpot(c.npc_origin_x, c.npc_origin_z, i, n, options_.merchant,
                                    options_.arena, options_.blood_battle);
        NpcEntry(w, static_cast<int16_t>(kFirstNpcId + i),
                 WorldNpcKind(i, n, options_.merchant, options_.arena, options_.blood_battle),
                 s.x, ch->y, s.z,
                 kNpcHitPoints);
    }
    EmitGame(c, 0, game::kNpcsDisappear, gone);
}

bool IsTownNpcId(uint16_t id, const ServerOptions& o) {
    if (o.arena && id == kArenaKeeperId)
        return true;
    const int i = static_cast<int>(id) - kFirstNpcId;
    return i >= 0 && i < WorldNpcCount(o) &&
           TownKind(WorldNpcKind(i, o.npcs, o.merchant, o.arena, o.blood_battle));
}

}  // namespace devserver
