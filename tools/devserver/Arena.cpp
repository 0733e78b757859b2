// The arena war (--arena). The arena keeper's entry choice (NPC 5, kind 168) makes the client ask
// for the arena (289 action 10): the entry is open (290 kind 10 result 1). Its enter (action 11)
// puts the character on stand-by (290 kind 11 result 1), and a step later the offer comes (290
// kind 20, value 7). A yes (action 21, value 7) is taken (290 kind 22 result 1) and the character
// goes to the arena of map 25900 (121); there, a step apart, champion 5 is announced (290 kind
// 30 result 3, NPC kind 15522), the countdown starts at 60 s (kind 40), both sides' members come
// (kind 71: Hero and the character on side 1, the walker on side 2), and once the champion's
// picture has had its time (some 25 s) the war ends with the board (kind 50 result 4). A no
// (action 22) is answered 22 with -1; the leave (action 80) is logged. A yes taken on map 4001
// first resets the force war's second stage there (8723 sub 2 code 14 of war type 2). The chat line "arena"
// brings the keeper beside the character on any map.
#include <string>

#include "ByteIo.h"
#include "Protocol.h"
#include "Server.h"
#include "Walker.h"

namespace devserver {

namespace {

constexpr uint16_t kArenaRequest = 289, kArenaAnswer = 290, kUserWarp = 121;
constexpr int32_t kArenaMap = 25900;
constexpr uint16_t kForceWar = 8723;
constexpr int32_t kWarTwoMap = 4001;
constexpr uint32_t kOffer = 7;
constexpr uint32_t kChampionKind = 15522;  // champion 5
constexpr uint32_t kCountdownSeconds = 60;
constexpr uint64_t kArenaStepMs = 1500;
// The end waits until the champion's picture (15 s to 20 s after the announcement) is gone.
constexpr uint64_t kArenaEndMs = 22000;
// The keeper called by the chat line: an id clear of the world's NPCs, the merchant's place
// beside the spawn.
constexpr uint16_t kNpcIn = 103;
constexpr int16_t kKeeperNumber = 5;
constexpr float kKeeperPlace[2] = {-14, -10};
constexpr int32_t kKeeperHp = 100;

enum ArenaStep {
    kNone = 0,
    kOfferDue = 1,
    kAnnouncementDue = 2,
    kCountdownDue = 3,
    kMembersDue = 4,
    kEndDue = 5
};

Bytes Answer(uint32_t kind, int32_t result, uint32_t value) {
    Bytes b;
    ByteWriter w(b);
    w.U32(kind);
    w.I32(result);
    w.U32(value);
    return b;
}

void Member(ByteWriter& w, uint8_t side, const std::string& name, int16_t a, int16_t key) {
    w.U8(side);
    w.FixedText(name, 15);
    w.U16(static_cast<uint16_t>(a));
    w.U16(0);
    w.U16(static_cast<uint16_t>(key));
    w.U16(0);
    w.Zeros(16);
}

}  // namespace

void Server::ArenaCall(Connection& c) {
    const Character* ch = CharacterOf(c);
    if (!options_.arena || !ch)
        return;
    EmitGame(c, 0, kNpcIn,
             OneNpcAppearPayload(kArenaKeeperId, kKeeperNumber, ch->x + kKeeperPlace[0], ch->y,
                                 ch->z + kKeeperPlace[1], kKeeperHp));
    Log(c, "arena: the keeper comes in as npc 10960 (103)");
}

bool Server::ArenaKeeperAttacked(Connection& c, uint16_t target, int32_t skill, float x, float z) {
    const Character* ch = CharacterOf(c);
    if (!options_.arena || target != kArenaKeeperId || !ch)
        return false;
    EmitGame(c, c.id, game::kAttackResult, NpcHitPayload(target, 0, skill, x, ch->y, z));
    Log(c, "arena: the keeper is hit for 0");
    return true;
}

bool Server::ArenaRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < 6 || static_cast<uint16_t>(packet[2] | (packet[3] << 8)) != kArenaRequest)
        return false;
    if (!options_.arena) {
        Log(c, "arena: request ignored (no --arena)");
        return true;
    }
    if (packet.size() < 6 + 12) {
        Log(c, "arena: short request");
        return true;
    }
    ByteReader r(packet);
    r.Seek(6);
    const uint32_t action = r.U32();
    r.U32();
    const uint32_t value = r.U32();
    Log(c, "arena request : action " + std::to_string(action) + " value " + std::to_string(value) +
               " (289)");
    switch (action) {
        case 10:
            EmitGame(c, c.id, kArenaAnswer, Answer(10, 1, 0));
            Log(c, "arena: entry open (290 kind 10 result 1)");
            return true;
        case 11:
            EmitGame(c, c.id, kArenaAnswer, Answer(11, 1, 0));
            Log(c, "arena: stand-by (290 kind 11 result 1)");
            c.arena_step = kOfferDue;
            c.arena_next = Now() + kArenaStepMs;
            return true;
        case 21: {
            EmitGame(c, c.id, kArenaAnswer, Answer(22, 1, value));
            Character* ch = CharacterOf(c);
            // The second stage of the force war stays behind on map 4001: it is reset (its
            // state map closes) before the character goes.
            if (ch && ch->map == kWarTwoMap) {
                EmitGame(c, c.id, kForceWar, ForceWarBody(2, 0, 14, 0, 0, 0, 0, 2));
                Log(c, "arena: the force war of map 4001 is reset first (8723 sub 2 code 14)");
            }
            Bytes warp;
            ByteWriter w(warp);
            w.F32(options_.start_x);
            w.F32(options_.start_y);
            w.F32(options_.start_z);
            w.I32(kArenaMap);
            w.I32(0);
            if (ch)
                ch->map = kArenaMap;
            EmitGame(c, c.id, kUserWarp, warp);
            Log(c, "arena: offer taken, warp to map 25900 (290 kind 22, 121)");
            c.arena_step = kAnnouncementDue;
            c.arena_next = Now() + kArenaStepMs;
            return true;
        }
        case 22:
            EmitGame(c, c.id, kArenaAnswer, Answer(22, -1, value));
            Log(c, "arena: offer turned down (290 kind 22 result -1)");
            c.arena_step = kNone;
            return true;
        case 80:
            Log(c, "arena: left");
            c.arena_step = kNone;
            return true;
        default:
            return true;
    }
}

void Server::ArenaTick(Connection& c) {
    if (!options_.arena || c.closed || !c.in_world || c.arena_step == kNone || Now() < c.arena_next)
        return;
    const int step = c.arena_step;
    c.arena_step = step == kEndDue ? kNone : step + 1;
    c.arena_next = Now() + (step == kMembersDue ? kArenaEndMs : kArenaStepMs);
    switch (step) {
        case kOfferDue:
            EmitGame(c, c.id, kArenaAnswer, Answer(20, 0, kOffer));
            Log(c, "arena: offer 7 (290 kind 20)");
            c.arena_step = kNone;  // the client's answer goes on
            return;
        case kAnnouncementDue:
            EmitGame(c, c.id, kArenaAnswer, Answer(30, 3, kChampionKind));
            Log(c, "arena: champion 5 announced (290 kind 30 result 3 kind 15522)");
            return;
        case kCountdownDue:
            EmitGame(c, c.id, kArenaAnswer, Answer(40, 0, kCountdownSeconds));
            Log(c, "arena: countdown 60 s (290 kind 40)");
            return;
        case kMembersDue: {
            Bytes b = Answer(71, 0, 4 + 3 * 40);
            ByteWriter w(b);
            w.U32(3);
            const Character* ch = CharacterOf(c);
            Member(w, 1, ch ? ch->name : "Hero", 3, 12);
            Member(w, 1, "Hero", 1, 7);
            Member(w, 2, kWalkerName, 2, 9);
            EmitGame(c, c.id, kArenaAnswer, b);
            Log(c, "arena: members 2 and 1 (290 kind 71)");
            return;
        }
        case kEndDue:
            EmitGame(c, c.id, kArenaAnswer, Answer(50, 4, 0));
            Log(c, "arena: the end with the board (290 kind 50 result 4)");
            return;
        default:
            c.arena_step = kNone;
            return;
    }
}

}  // namespace devserver
