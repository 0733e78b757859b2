// The demo wars (--war-demo). After the entry: the side-against-side war's notices (the start
// in 90 s, the start, the time left with the scores rising), Hero leading side 1 and the walker
// side 2. On map 801 the force war follows: the entry question; once the client's answer (8724)
// is in, the countdown, the battle, both sides' members and the own HP, a captain kill (the
// cut-in), side 1 winning, and the side war's end. Challenges (5729) are accepted by the walker.
// When the client leaves the ended force war (8724 sub-command 11), the side war closes (186
// kind 6) and the character is taken into the instance dungeon of map 21001 (121): its
// elapsed clock starts (5702 mode 1 at 0 s) and is set to 1 h 2 min 5 s (5702 mode 2), and the
// dungeon's first notice follows (5661 kind 1) with its cleared picture (5661 kind 11), then a
// war announcement for the text band (6320 kind 1, text 4620 naming Hero). A blood-battle zone
// request (6326) is answered
// with the zone taken (6327 result 1). After the announcement the chat line "guild war" (or the
// warp NPC's 209 to map 7001) stops the dungeon's clock (5702 mode 0) and takes the character to
// the guild war of map 7001 (121): the war's
// start (4151 sub-command 0: the score board's 20-minute clock), the gates' opening (4151
// sub-command 10: the board shows) and the two teams' scores 1500 and 800 (4153). With
// --war-gates the war's two gate NPCs (15350, 15349) come in beside the character once the gates
// have opened (103), and stand again a step later (123, which closes each one's gate on the
// client's board); an attack fells a gate NPC (136) and the client opens its gate. Then the chat
// line "war two" (or 209 to map 4001) closes the guild war's gates (4151 sub-command 11), ends
// the guild war (4151 sub-command 13) and takes the
// character to the force war's second stage on map 4001 (121): the entry and battle of war type 2 (8723 sub-commands 1 and 3: the state map
// opens), the guard posts' owners (8737), the walker an ally on the map (8738) and a 10-s
// capture of the flag point (8723 sub-command 9 code 15).
#include <string>

#include "ByteIo.h"
#include "Protocol.h"
#include "Server.h"
#include "Walker.h"

namespace devserver {

namespace {

constexpr uint16_t kWarNotice = 186, kWarLeaders = 5728, kWarChallenge = 5729,
                   kWarChallengeNotice = 5730;
constexpr uint16_t kForceWar = 8723, kForceWarAnswer = 8724, kForceWarMembers = 8725,
                   kForceWarHp = 8727, kForceWarMember = 8728;
constexpr int32_t kForceWarMap = 801;
constexpr uint64_t kWarStepMs = 1500;
constexpr uint32_t kQuestionText = 3640;
constexpr uint32_t kKilledCaptain = 15493;  // side 2's captain: the cut-in of side 1's strike
constexpr uint16_t kUserWarp = 121, kDungeonNotice = 5661, kDungeonClock = 5702;
constexpr int32_t kDungeonMap = 21001;
constexpr uint32_t kDungeonClockSeconds = 3725;
// The blood battle's zone request and its answer.
constexpr uint16_t kZoneRequest = 6326, kZoneResult = 6327;
// The war announcement after the dungeon's clock: a text of the band with one name.
constexpr uint16_t kWarAnnouncement = 6320;
constexpr uint32_t kAnnouncementText = 4620;
// The guild war of map 7001: its state messages and the teams' scores.
constexpr uint16_t kGuildWarState = 4151, kGuildWarScores = 4153;
constexpr int32_t kGuildWarMap = 7001;
constexpr int32_t kGuildWarScoreA = 1500, kGuildWarScoreB = 800;
// The gate NPCs: their kinds, the ids they stand under and their place beside the character.
constexpr uint16_t kNpcIn = 103, kNpcRegen = 123;
struct WarGate {
    int16_t kind;
    uint16_t id;
    float dx;
};
constexpr WarGate kWarGates[2] = {{15350, 10950, -12.0f}, {15349, 10951, 12.0f}};
constexpr int32_t kWarGateHp = 5000;
// The force war's second stage on map 4001: its guard posts' state and markers, and a capture.
constexpr uint16_t kGuardState = 8737, kMapMarker = 8738;
constexpr int32_t kWarTwoMap = 4001;
constexpr uint32_t kCaptureSeconds = 10;

Bytes GuildWarState(int16_t sub, int32_t value) {
    Bytes b;
    ByteWriter w(b);
    w.U16(static_cast<uint16_t>(sub));
    w.Zeros(2);
    w.I32(value);
    return b;
}

Bytes DungeonClock(uint32_t seconds, uint8_t mode) {
    Bytes b;
    ByteWriter w(b);
    w.U32(seconds);
    w.U8(mode);
    w.U8(0);
    return b;
}

Bytes Notice(uint8_t kind, int16_t seconds, int32_t left, int32_t right) {
    Bytes b;
    ByteWriter w(b);
    w.U8(kind);
    w.Zeros(2);
    if (kind == 4) {
        w.U8(1);  // side 1 won
        w.I32(left);
        w.I32(right);
    } else {
        w.U16(static_cast<uint16_t>(seconds));
        if (kind == 3) {
            w.I32(left);
            w.I32(right);
        }
    }
    return b;
}


void MemberRecord(ByteWriter& w, uint32_t id, uint8_t side, const std::string& name,
                  int16_t rankKey) {
    w.U32(id);
    w.U8(side);
    w.FixedText(name, 15);
    w.U8(3);
    w.U8(1);
    w.U8(0);
    w.U8(0);
    w.U16(0);
    w.U16(static_cast<uint16_t>(rankKey));
    w.U16(0);
    w.U16(0);
}

}  // namespace

Bytes ForceWarBody(uint16_t sub, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                   uint32_t f, uint16_t warType) {
    Bytes out;
    ByteWriter w(out);
    w.U16(sub);
    w.U16(warType);  // 1 the group war of map 801, 2 the second stage of map 4001
    w.U16(31);  // the war key
    w.U16(0);
    for (uint32_t v : {a, b, c, d, e, f})
        w.U32(v);
    w.Zeros(14);  // the player name slot
    return out;
}

void Server::WarTick(Connection& c) {
    if (!options_.war_demo || c.closed || !c.in_world || c.war_step < 0)
        return;
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    const uint64_t now = Now();
    if (c.war_next == 0) {
        c.war_next = now + kWarStepMs;
        return;
    }
    if (now < c.war_next || c.war_step == kWarAwaitAnswer || c.war_step == kWarAwaitLeave ||
        c.war_step == kWarAwaitGuildWar || c.war_step == kWarAwaitWarTwo)
        return;
    c.war_next = now + kWarStepMs;
    const int step = c.war_step++;
    switch (step) {
        case 0: {
            Bytes b;
            ByteWriter w(b);
            w.U16(c.id);
            w.FixedText(ch->name, 15);
            w.U16(kWalkerId);
            w.FixedText(kWalkerName, 15);
            EmitGame(c, 0, kWarLeaders, b);
            EmitGame(c, 0, kWarNotice, Notice(1, 90, 0, 0));
            Log(c, "war: leaders and the start in 90 s (5728, 186 kind 1)");
            return;
        }
        case 1:
            EmitGame(c, 0, kWarNotice, Notice(2, 0, 0, 0));
            Log(c, "war: start (186 kind 2)");
            return;
        case 2:
            EmitGame(c, 0, kWarNotice, Notice(3, 600, 3, 1));
            Log(c, "war: 600 s left, 3 to 1 (186 kind 3)");
            return;
        case 3:
            EmitGame(c, 0, kWarNotice, Notice(3, 590, 12, 4));
            Log(c, "war: 590 s left, 12 to 4 (186 kind 3)");
            if (ch->map != kForceWarMap) {
                c.war_step = kWarEnding;
                return;
            }
            EmitGame(c, c.id, kForceWar, ForceWarBody(1, 0, 1, 0, 0, kQuestionText));
            Log(c, "force war: the entry question (8723 sub 1)");
            c.war_step = kWarAwaitAnswer;
            return;
        case kWarAwaitAnswer + 1:
            EmitGame(c, c.id, kForceWar, ForceWarBody(9, 0, 12, 3, 0));
            Log(c, "force war: countdown of 3 s (8723 sub 9 code 12)");
            return;
        case kWarAwaitAnswer + 2: {
            EmitGame(c, c.id, kForceWar, ForceWarBody(3, 0, 0, 0, 0));
            Bytes m;
            ByteWriter w(m);
            w.U16(3);
            w.Zeros(2);
            MemberRecord(w, c.id, 1, ch->name, 40);
            MemberRecord(w, kWalkerId, 2, kWalkerName, 25);
            MemberRecord(w, 3001, 1, "Archer", 25);
            EmitGame(c, 0, kForceWarMembers, m);
            Bytes hp;
            ByteWriter h(hp);
            h.U32(750);
            h.U32(1000);
            EmitGame(c, c.id, kForceWarHp, hp);
            Log(c, "force war: battle, 3 members, own HP 750 of 1000 (8723 sub 3, 8725, 8727)");
            return;
        }
        case kWarAwaitAnswer + 3: {
            Bytes m;
            ByteWriter w(m);
            MemberRecord(w, 3002, 2, "Lancer", 10);
            EmitGame(c, 0, kForceWarMember, m);
            EmitGame(c, c.id, kForceWar, ForceWarBody(9, 0, 13, 5, 2));
            Log(c, "force war: Lancer joins side 2, scores 5 to 2 (8728, 8723 sub 9 code 13)");
            return;
        }
        case kWarAwaitAnswer + 4:
            EmitGame(c, c.id, kForceWar, ForceWarBody(10, 0, 10, kKilledCaptain, 0));
            Log(c, "force war: side 2's captain falls (8723 sub 10 code 10)");
            return;
        case kWarAwaitAnswer + 5:
            EmitGame(c, c.id, kForceWar, ForceWarBody(4, 0, 1, 0, 0));
            Log(c, "force war: side 1 wins (8723 sub 4)");
            c.war_step = kWarEnding;
            return;
        case kWarEnding:
            EmitGame(c, 0, kWarNotice, Notice(4, 0, 30, 9));
            Log(c, "war: the end, side 1 wins (186 kind 4)");
            c.war_step = ch->map == kForceWarMap ? kWarAwaitLeave : -1;
            return;
        case kWarDungeon: {
            // The side war is over for a character taken off the war map: its line, VS
            // picture and scores close (the end notice alone leaves the scores standing).
            EmitGame(c, 0, kWarNotice, Notice(6, 0, 0, 0));
            Log(c, "war: closed on the way out (186 kind 6)");
            Bytes warp;
            ByteWriter w(warp);
            w.F32(options_.start_x);
            w.F32(options_.start_y);
            w.F32(options_.start_z);
            w.I32(kDungeonMap);
            w.I32(0);
            ch->map = kDungeonMap;
            EmitGame(c, c.id, kUserWarp, warp);
            Log(c, "dungeon: warp to map 21001 (121)");
            return;
        }
        case kWarDungeon + 1: {
            EmitGame(c, 0, kDungeonClock, DungeonClock(0, 1));
            EmitGame(c, 0, kDungeonClock, DungeonClock(kDungeonClockSeconds, 2));
            Bytes notice;
            ByteWriter w(notice);
            w.U32(1);
            w.U32(0);
            w.U32(0);
            EmitGame(c, 0, kDungeonNotice, notice);
            Log(c, "dungeon: clock started and set to 3725 s, notice 1 (5702, 5661)");
            // The demo dungeon is cleared at once: its picture notice (kind 11).
            Bytes cleared;
            ByteWriter cw(cleared);
            cw.U32(11);
            cw.U32(0);
            cw.U32(0);
            EmitGame(c, 0, kDungeonNotice, cleared);
            Log(c, "dungeon: cleared, its picture notice (5661 kind 11)");
            return;
        }
        case kWarDungeon + 2: {
            // The war notices' text band (on the war server's channel type 3 it is drawn on
            // every map).
            Bytes notice;
            ByteWriter w(notice);
            w.U16(1);
            w.U16(0);
            w.U32(kAnnouncementText);
            w.FixedText("Hero", 21);
            w.FixedText("", 21);
            w.FixedText("", 22);
            EmitGame(c, 0, kWarAnnouncement, notice);
            Log(c, "war announcement : text 4620 (6320)");
            c.war_step = kWarAwaitGuildWar;
            return;
        }
        case kWarGuildWar: {
            // The dungeon run ends when its character leaves for the guild war: the elapsed
            // clock stops (it would otherwise go on counting on every map).
            EmitGame(c, 0, kDungeonClock, DungeonClock(0, 0));
            Log(c, "dungeon: clock stopped on the way out (5702 mode 0)");
            Bytes warp;
            ByteWriter w(warp);
            w.F32(options_.start_x);
            w.F32(options_.start_y);
            w.F32(options_.start_z);
            w.I32(kGuildWarMap);
            w.I32(0);
            ch->map = kGuildWarMap;
            EmitGame(c, c.id, kUserWarp, warp);
            Log(c, "guild war: warp to map 7001 (121)");
            return;
        }
        case kWarGuildWar + 1:
            EmitGame(c, 0, kGuildWarState, GuildWarState(0, 0));
            EmitGame(c, 0, kGuildWarState, GuildWarState(10, 0));
            Log(c, "guild war: started and the gates open (4151 sub 0, sub 10)");
            if (options_.war_gates)
                PlaceWarGates(c, kNpcIn);
            return;
        case kWarGuildWar + 2: {
            // The gates came in a step before, so the client has made them: a regeneration of a
            // present gate NPC is what closes its gate on the board (an unknown one makes none).
            if (options_.war_gates)
                PlaceWarGates(c, kNpcRegen);
            Bytes scores;
            ByteWriter w(scores);
            w.I32(kGuildWarScoreA);
            w.I32(kGuildWarScoreB);
            EmitGame(c, 0, kGuildWarScores, scores);
            Log(c, "guild war: scores 1500 and 800 (4153)");
            c.war_step = kWarAwaitWarTwo;
            return;
        }
        case kWarTwo: {
            // The guild war is over for a character taken off its map: its gates close, then
            // its board.
            EmitGame(c, 0, kGuildWarState, GuildWarState(11, 0));
            Log(c, "guild war: the gates close (4151 sub 11)");
            EmitGame(c, 0, kGuildWarState, GuildWarState(13, 1));
            Log(c, "guild war: ended on the way out (4151 sub 13)");
            Bytes warp;
            ByteWriter w(warp);
            w.F32(options_.start_x);
            w.F32(options_.start_y);
            w.F32(options_.start_z);
            w.I32(kWarTwoMap);
            w.I32(0);
            ch->map = kWarTwoMap;
            EmitGame(c, c.id, kUserWarp, warp);
            Log(c, "war two: warp to map 4001 (121)");
            return;
        }
        case kWarTwo + 1:
            // The entry phase of war type 2, then its battle: the state map opens.
            EmitGame(c, c.id, kForceWar, ForceWarBody(1, 1, 3, 4, 3, 0, 0, 2));
            EmitGame(c, c.id, kForceWar, ForceWarBody(3, 0, 0, 0, 0, 0, 0, 2));
            Log(c, "war two: entry and battle of war type 2 (8723 sub 1 code 3, sub 3)");
            return;
        case kWarTwo + 2: {
            // Guard posts 1, 2, 6 held by side 1, 3, 5, 8 by side 2; both bosses; the flag
            // point side 1's; the walker an ally on the map; then a 10-s capture.
            Bytes state;
            ByteWriter s(state);
            s.U8(1);
            s.U8(1);
            for (uint8_t owner : {1, 1, 2, 0, 2, 1, 0, 2})
                s.U8(owner);
            s.U8(1);
            s.Zeros(1 + 24);
            EmitGame(c, 0, kGuardState, state);
            Bytes marker;
            ByteWriter m(marker);
            m.U8(1);
            m.Zeros(3);
            m.U32(kWalkerId);
            m.I32(-400);
            m.I32(500);
            EmitGame(c, 0, kMapMarker, marker);
            EmitGame(c, c.id, kForceWar, ForceWarBody(9, 0, 15, 0, 1, kCaptureSeconds, 1, 2));
            Log(c, "war two: guard state, an ally marker, a 10 s capture (8737, 8738, 8723 sub 9 "
                   "code 15)");
            c.war_step = -1;
            return;
        }
        default:
            return;
    }
}

void Server::PlaceWarGates(Connection& c, uint16_t opcode) {
    const Character* ch = CharacterOf(c);
    if (!ch || ch->map != kGuildWarMap)
        return;
    for (const WarGate& g : kWarGates)
        EmitGame(c, 0, opcode,
                 OneNpcAppearPayload(g.id, g.kind, ch->x + g.dx, ch->y, ch->z, kWarGateHp));
    if (opcode == kNpcIn) {
        c.war_gates_up = 3;
        Log(c, "guild war: gate npcs 15350 and 15349 come in (103)");
    } else {
        Log(c, "guild war: gate npcs 15350 and 15349 stand again (123)");
    }
}

bool Server::WarGateAttacked(Connection& c, uint16_t target) {
    for (int i = 0; i < 2; ++i) {
        if (kWarGates[i].id != target)
            continue;
        if (!(c.war_gates_up & (1 << i))) {
            Log(c, "guild war: attack on a fallen gate npc ignored");
            return true;
        }
        c.war_gates_up &= ~(1 << i);
        EmitGame(c, target, game::kNpcDies, Bytes(12, 0));
        Log(c, "guild war: gate npc " + std::to_string(kWarGates[i].kind) + " falls (136)");
        return true;
    }
    return false;
}

bool Server::WarCall(Connection& c, uint32_t map) {
    if (!options_.war_demo)
        return false;
    if (c.war_step == kWarAwaitWarTwo && map == static_cast<uint32_t>(kWarTwoMap)) {
        Log(c, "war two: called");
        c.war_step = kWarTwo;
        c.war_next = Now() + kWarStepMs;
        return true;
    }
    if (c.war_step != kWarAwaitGuildWar || map != static_cast<uint32_t>(kGuildWarMap))
        return false;
    Log(c, "guild war: called");
    c.war_step = kWarGuildWar;
    c.war_next = Now() + kWarStepMs;
    return true;
}

bool Server::WarRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < 6)
        return false;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    if (opcode == kForceWarAnswer) {
        if (packet.size() < 6 + 32) {
            Log(c, "force war answer: short (" + std::to_string(packet.size()) + " bytes)");
            return true;
        }
        const uint16_t sub = r.U16();
        r.Seek(14);
        const uint32_t value = r.U32();
        Log(c, "force war answer : sub " + std::to_string(sub) + " value " +
                   std::to_string(value) + " (8724)");
        if (c.war_step == kWarAwaitAnswer && sub == 1 && value == 1) {
            c.war_step = kWarAwaitAnswer + 1;
            c.war_next = Now() + kWarStepMs;
        } else if (c.war_step == kWarAwaitLeave && sub == 11) {
            c.war_step = kWarDungeon;
            c.war_next = Now() + kWarStepMs;
        }
        return true;
    }
    if (opcode == kZoneRequest) {
        if (packet.size() < 6 + 10) {
            Log(c, "blood battle zone request: short (" + std::to_string(packet.size()) + " bytes)");
            return true;
        }
        const uint32_t id = r.U32();
        const uint16_t zone = r.U16(), state = r.U16();
        Log(c, "blood battle : zone request " + std::to_string(zone) + " state " +
                   std::to_string(state) + " (6326)");
        // Every zone is taken at once: result 1 (its place's text on the client).
        Bytes b;
        ByteWriter w(b);
        w.U32(id);
        w.U16(zone);
        w.U16(0);
        w.U16(1);
        w.U16(0);
        EmitGame(c, 0, kZoneResult, b);
        return true;
    }
    if (opcode == kWarChallenge) {
        if (packet.size() < 6 + 22) {
            Log(c, "war challenge: short (" + std::to_string(packet.size()) + " bytes)");
            return true;
        }
        const uint16_t command = r.U16();
        r.Seek(12);
        const std::string name = r.FixedText(15);
        Log(c, "war challenge : command " + std::to_string(command) + " to " + name + " (5729)");
        if (command == 10 || command == 20) {
            Bytes b;
            ByteWriter w(b);
            w.U16(23);  // accepted: announced to both sides
            w.U16(1);
            w.U16(kWalkerId);
            w.FixedText(kWalkerName, 15);
            w.U8(2);
            EmitGame(c, 0, kWarChallengeNotice, b);
            Log(c, "war challenge accepted by Walker (5730 command 23)");
        }
        return true;
    }
    return false;
}

}  // namespace devserver
