// Auto-play at the development server. Once the client is ready on its map the character's
// auto-play item (1700101, bag slot 29) is announced with the item notice (59, in the item-use
// answer's layout: the item id, the show-the-bar byte 1 and the feature value 1111, every feature
// group). The state request
// (6424: one byte, 1 started, 0 stopped) is logged; the town warp the client sends when the
// item is gone is the zone request (72, kind 81), logged with the others.
//
// With --autoplay-fight the engine gets something to play against (the skills road's last
// stage). The first start stays as it is; the second grants the auto-play potion (an HP potion,
// kind 38) once into the first free bag slot. A start while the potion is in the bag brings a
// monster (kind 15001, id 10900) 12 units beside the character. The
// character's hits (10) take 40 of its 100 hit points; after the first it strikes back (8709) and
// the character's life drops to 400 of 1,000 (105), under auto-play's drinking line; the potion's
// use (58) is answered (8497, 59: none left) and brings the life to 900. At 0 hit points the
// monster dies three seconds later (136).
#include <cmath>
#include <cinttypes>
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kItemNotice = 59;
constexpr uint16_t kAutoPlayState = 6424;
constexpr uint64_t kAutoPlayItem = 1700101;
constexpr int32_t kAutoPlayFeatures = 1111;
constexpr uint8_t kAutoPlaySlot = 29;

constexpr uint16_t kSupplyStepOpcode = 310, kSupplyAnswer = 311;
constexpr size_t kSupplyStepSize = 18;
constexpr uint32_t kSupplyNpc = 1;  // the shopkeeper: the warehouse and the shop

constexpr uint64_t kAutoPlayPotion = 1000000460;
constexpr uint16_t kFightMonsterId = 10900;
constexpr int16_t kFightMonsterKind = 15001;
constexpr int32_t kFightMonsterHp = 100;
constexpr float kFightMonsterOffset = 12.0f;
constexpr int32_t kStrikeDamage = 350;
constexpr uint32_t kStruckLife = 400, kHealedLife = 900;
constexpr uint64_t kFightDeathMs = 3000;

}  // namespace

void Server::SendAutoPlayNotice(Connection& c) {
    Bytes payload;
    ByteWriter w(payload);
    // The item-use answer's layout, which the inventory reads too: the bag, the item's slot, the
    // item, 1 (for the window: show the bar), its count (unchanged) and the value.
    w.U8(1);
    w.U8(kAutoPlaySlot);
    w.U16(0);
    w.U64(kAutoPlayItem);
    w.U8(1);
    w.Zeros(3);
    w.I32(1);
    w.I32(kAutoPlayFeatures);
    EmitGame(c, c.id, kItemNotice, payload);
    Log(c, "auto-play item notice: 1111");
}

// The premium supply run's steps (310: u16 a, u16 b). The start (1, 1) and the shop phase (2, 0)
// are answered 311 with status 1 and the NPC to talk to: the shopkeeper (1), who keeps the
// warehouse and the shop; the end (3, 0) is logged. Anything else is answered status 0.
void Server::SupplyStep(Connection& c, const Bytes& packet) {
    if (packet.size() < kSupplyStepSize) {
        Log(c, "ignored: short supply step");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    const uint16_t a = r.U16(), b = r.U16();
    char line[96];
    if (a == 3 && b == 0) {
        c.supply_run = false;
        Log(c, "supply step 310 (3, 0): the run is over");
        return;
    }
    const bool known = (a == 1 && b == 1) || (a == 2 && b == 0);
    c.supply_run = known;
    Bytes answer;
    ByteWriter w(answer);
    w.U32(0);
    w.U32(known ? kSupplyNpc : 0);
    w.I32(known ? 1 : 0);
    EmitGame(c, c.id, kSupplyAnswer, answer);
    std::snprintf(line, sizeof line, "supply step 310 (%u, %u) -> 311 npc %u status %d", a, b,
                  known ? kSupplyNpc : 0u, known ? 1 : 0);
    Log(c, line);
}

bool Server::AutoPlayRequest(Connection& c, const Bytes& packet) {
    if (packet.size() >= 4 && (packet[2] | packet[3] << 8) == kSupplyStepOpcode) {
        SupplyStep(c, packet);
        return true;
    }
    if (packet.size() < 4 || (packet[2] | packet[3] << 8) != kAutoPlayState)
        return false;
    if (packet.size() < 7) {
        Log(c, "ignored: short auto-play state");
        return true;
    }
    char line[64];
    std::snprintf(line, sizeof line, "auto-play state %d", packet[6]);
    Log(c, line);
    if (!options_.autoplay_fight || packet[6] != 1 || ++c.autoplay_starts < 2)
        return true;
    bool held = false;
    for (uint64_t item : c.bag_bought)
        held = held || item == kAutoPlayPotion;
    if (!held && !c.autoplay_potion_granted) {
        c.autoplay_potion_granted = true;
        GrantOnce(c, kAutoPlayPotion, "auto-play potion");
    } else if (held) {
        AutoPlayFight(c);
    }
    return true;
}

void Server::AutoPlayFight(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!ch || c.autoplay_monster_hp >= 0)
        return;
    c.autoplay_monster_hp = kFightMonsterHp;
    c.autoplay_struck = false;
    EmitGame(c, 0, game::kNpcsAppear,
             OneNpcAppearPayload(kFightMonsterId, kFightMonsterKind, ch->x + kFightMonsterOffset,
                                 ch->y, ch->z, kFightMonsterHp));
    Log(c, "auto-play fight: the potion in the bag, monster " + std::to_string(kFightMonsterId) +
               " beside the character");
}

bool Server::AutoPlayMonsterAttacked(Connection& c, uint16_t target, int32_t skill, float x,
                                     float z) {
    if (!options_.autoplay_fight || target != kFightMonsterId)
        return false;
    Character* ch = CharacterOf(c);
    if (!ch || c.autoplay_monster_hp <= 0) {
        Log(c, "auto-play monster: attack on a monster not there ignored");
        return true;
    }
    const int32_t damage = options_.npc_damage;
    c.autoplay_monster_hp = c.autoplay_monster_hp > damage ? c.autoplay_monster_hp - damage : 0;
    EmitGame(c, c.id, game::kAttackResult, NpcHitPayload(target, damage, skill, x, ch->y, z));
    Log(c, "auto-play monster " + std::to_string(target) + ": hit for " + std::to_string(damage) +
               ", " + std::to_string(c.autoplay_monster_hp) + " left");
    if (c.autoplay_monster_hp == 0)
        c.autoplay_monster_dies_at = Now() + kFightDeathMs;
    if (c.autoplay_struck)
        return true;
    // The first hit is answered from where the monster stands: its blow and the life it left.
    c.autoplay_struck = true;
    const Bytes blow = NpcAttackPayload(c.id, 29, 0, ch->x + kFightMonsterOffset, ch->y, ch->z,
                                        kStrikeDamage, 0);
    EmitGame(c, kFightMonsterId, game::kNpcAttacks, blow);
    EmitGame(c, c.id, game::kOwnGauges, OwnGaugesPayload(kStruckLife));
    Log(c, "auto-play monster " + std::to_string(target) + ": strikes back (8709), life " +
               std::to_string(kStruckLife));
    return true;
}

bool Server::AutoPlayPotionUse(Connection& c, int slot, uint64_t item) {
    if (item != kAutoPlayPotion || slot < 0 || slot >= 66 || c.bag_bought[slot] != item)
        return false;
    c.bag_bought[slot] = 0;
    Bytes cool;
    ByteWriter cw(cool);
    cw.U32(1);  // the potions' cool-time group
    cw.U64(item);
    cw.U32(0);
    EmitGame(c, c.id, game::kItemCoolTime, cool);
    Bytes result;
    ByteWriter rw(result);
    rw.U8(1);  // the bag
    rw.U8(static_cast<uint8_t>(slot));
    rw.U16(0);
    rw.U64(item);
    rw.U8(1);  // used
    rw.Zeros(3);
    rw.I32(0);  // none left
    rw.I32(0);
    EmitGame(c, c.id, game::kItemUseResult, result);
    EmitGame(c, c.id, game::kOwnGauges, OwnGaugesPayload(kHealedLife));
    Log(c, "auto-play potion drunk: slot " + std::to_string(slot) + ", life " +
               std::to_string(kHealedLife));
    return true;
}

void Server::AutoPlayTick(Connection& c) {
    if (c.autoplay_monster_dies_at == 0 || Now() < c.autoplay_monster_dies_at || c.closed)
        return;
    c.autoplay_monster_dies_at = 0;
    EmitGame(c, kFightMonsterId, game::kNpcDies, Bytes(12, 0));
    Log(c, "auto-play monster " + std::to_string(kFightMonsterId) + ": dead (136)");
}

}  // namespace devserver
