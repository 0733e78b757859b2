/*
 * Builds the byte payloads that show, move and hit the scripted walker, and runs its behaviour on
 * the server. SendWalker puts it in front of a connection and starts the walk timer, after which
 * WalkerTick moves it from corner to corner. WalkerAttack turns an attack request into a result
 * for everyone on the start map. All three read the corner in walker_, which the connections
 * share, so clients agree on where the walker is.
 */
#include "devserver/Walker.h"

#include "devserver/CharacterLook.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {
namespace {

constexpr uint8_t kWalkMove = 2;
constexpr float kWalkerSpeed = 50.0f;
constexpr size_t kWalkerKarmaOffset = 176;
constexpr size_t kWalkerWeaponOffset = 68;

}  // namespace

// Fields are appended in order first and a few are then patched by offset, so each Zeros call is
// the distance between two offsets: 49 - 16 runs from the name's end to byte 49. Changing one
// field's width shifts all that follow it.
Bytes WalkerRecords(int32_t map, float x, float y, float z) {
    Bytes rec;
    ByteWriter w(rec);
    w.FixedText(kWalkerName, 16);
    w.Zeros(49 - 16);
    w.U8(1);  // 49 movement value B
    w.Zeros(2);
    w.F32(x);  // 52 position
    w.F32(y);
    w.F32(z);
    w.I32(map);  // 64
    w.Zeros(132 - 68);
    w.F32(x);  // 132 destination: where it stands
    w.F32(y);
    w.F32(z);
    w.Zeros(192 - 144);
    for (int t = 0; t < 3; ++t) {  // 192 titles, each none
        w.U32(0);
        w.U32(0);
        w.I32(-1);
        w.I32(-1);
    }
    // Pads the 240 bytes written so far to the full record; the patches below index into rec and
    // need it at full length.
    w.Zeros(kCharacterRecordSize - rec.size());
    PutCharacterLook(rec, 1, 0);
    // Must come after PutCharacterLook, or the look's own weapon would overwrite the bow. The id
    // goes in lowest byte first.
    for (int i = 0; i < 8; ++i)  // 68 the weapon: the bow instead of the demo sword
        rec[kWalkerWeaponOffset + static_cast<size_t>(i)] =
            static_cast<uint8_t>(kWalkerBowItemId >> (8 * i));
    // A karma the client counts as attackable, so a click on the walker starts a fight.
    const int32_t karma = kWalkerKarma;
    // 20000 is 0x4E20, so the bytes are 20, 4E, 00, 00 in hex.
    for (int i = 0; i < 4; ++i)
        rec[kWalkerKarmaOffset + static_cast<size_t>(i)] = static_cast<uint8_t>(karma >> (8 * i));
    Bytes payload;
    ByteWriter p(payload);
    p.I32(1);
    p.I32(kWalkerId);
    p.Raw(rec.data(), rec.size());
    return payload;
}

// The destination is written before the start, the reverse of the parameter order.
Bytes WalkerMove(float fx, float fy, float fz, float tx, float ty, float tz) {
    Bytes payload;
    ByteWriter w(payload);
    w.U8(kWalkMove);
    w.Zeros(3);
    w.F32(tx);
    w.F32(ty);
    w.F32(tz);
    w.F32(fx);
    w.F32(fy);
    w.F32(fz);
    w.U32(0);  // move word: walking
    w.F32(kWalkerSpeed);
    w.U16(0xFFFF);  // no target
    w.U16(0);
    return payload;
}

Bytes AttackResult(uint16_t target, int32_t damage, int32_t skill, float x, float y, float z) {
    Bytes payload;
    ByteWriter w(payload);
    w.U16(target);
    w.U16(0);  // ammunition left
    w.I32(damage);
    w.Zeros(4 * 4);  // damages of further hits
    w.I32(skill);
    w.I32(0);  // attack kind: plain
    w.F32(x);  // 32 the attacker's position
    w.F32(y);
    w.F32(z);
    w.U8(0);  // 44 critical
    w.U8(1);  // 45 one hit
    w.U8(0);  // 46 result: a plain hit
    w.U8(0);
    w.Zeros(4);
    w.Zeros(5 * 4);  // 52 per-hit results: all hit
    return payload;
}

// Other targets get first claim: the first handler that returns true ends the request, and only
// what is left is tested against the walker. No health is kept for the walker here, so it can be
// hit any number of times.
void Server::WalkerAttack(Connection& c, const Bytes& packet) {
    if (!c.in_world)
        return;
    if (packet.size() < game::kHeaderSize + 20) {
        Log(c, "ignored: short packet");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    const uint16_t target = static_cast<uint16_t>(r.U32());
    const int32_t skill = r.I32();
    const float x = r.F32();
    // Read only to move the reader on to z.
    r.F32();  // the region mask
    const float z = r.F32();
    if (NpcAttacked(c, target, skill, x, z) || AutoPlayMonsterAttacked(c, target, skill, x, z) ||
        WarGateAttacked(c, target) || ArenaKeeperAttacked(c, target, skill, x, z))
        return;
    Character* ch = CharacterOf(c);
    if (!options_.walker || target != kWalkerId || !ch || ch->map != options_.start_map) {
        Log(c, "attack ignored: not on the walker");
        return;
    }
    // The height comes from the server's character, as the request supplies just x and z.
    const Bytes result = AttackResult(kWalkerId, kWalkerAttackDamage, skill, x, ch->y, z);
    for (Connection* o : InWorldOnMap(options_.start_map, nullptr))
        EmitGame(*o, c.id, game::kAttackResult, result);
    c.walker_attacked = true;
    Log(c, "walker: attacked for " + std::to_string(kWalkerAttackDamage));
    if (!options_.walker_shoots_back || c.walker_shot_back)
        return;
    // The walker answers from where it stands: the attack result every client plays for
    // another player's attack, on the character, one plain hit.
    c.walker_shot_back = true;
    // The corner is already the next one while a walk is under way, so the shot starts from the
    // walk's destination. Corner 2, for example, adds 5 to x and -35 to z.
    const float* at = kWalkerCorners[walker_.corner];
    const Bytes shot = AttackResult(c.id, kWalkerShotDamage, 0, options_.start_x + at[0],
                                    options_.start_y, options_.start_z + at[1]);
    for (Connection* o : InWorldOnMap(options_.start_map, nullptr))
        EmitGame(*o, kWalkerId, game::kAttackResult, shot);
    Log(c, "walker: shot back");
}

void Server::SendWalker(Connection& c) {
    Character* ch = CharacterOf(c);
    if (!options_.walker || !ch || ch->map != options_.start_map)
        return;
    const float* at = kWalkerCorners[walker_.corner];
    EmitGame(c, kWalkerId, game::kCharacterRecords,
             WalkerRecords(options_.start_map, options_.start_x + at[0], options_.start_y,
                           options_.start_z + at[1]));
    // Zero means the walk has not begun. Only the first showing sets the timer; later arrivals
    // leave the running rhythm alone.
    if (walker_.next_move == 0)
        walker_.next_move = Now() + static_cast<uint64_t>(options_.walker_step_ms);
    Log(c, "walker: shown at corner " + std::to_string(walker_.corner));
    SendWalkerShopSign(c);
}

void Server::WalkerTick() {
    if (!options_.walker || walker_.next_move == 0 || Now() < walker_.next_move)
        return;
    std::vector<Connection*> watchers = InWorldOnMap(options_.start_map, nullptr);
    // Timed from now rather than from the missed deadline, so a late tick yields one move, not a
    // burst.
    walker_.next_move = Now() + static_cast<uint64_t>(options_.walker_step_ms);
    const float* from = kWalkerCorners[walker_.corner];
    // Wraps from corner 3 to 0. This advances even with nobody watching, so a later arrival sees
    // the current corner.
    walker_.corner = (walker_.corner + 1) % 4;
    const float* to = kWalkerCorners[walker_.corner];
    ++walker_.moves;
    const float x0 = options_.start_x, y = options_.start_y, z0 = options_.start_z;
    const Bytes move = WalkerMove(x0 + from[0], y, z0 + from[1], x0 + to[0], y, z0 + to[1]);
    for (Connection* o : watchers) {
        EmitGame(*o, kWalkerId, game::kCharacterMoves, move);
        Log(*o, "walker: move " + std::to_string(walker_.moves) + " to corner " +
                    std::to_string(walker_.corner));
    }
    PartyWalkerStep();
}

}  // namespace devserver
