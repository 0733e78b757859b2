// The blood-battle herald (--blood-battle, NPC 6). His window's grant (kind 130) is followed by
// today's schedule (6322): two battles of today, one at a single place at 19:00 and one between
// two places at 21:30, and one of tomorrow that the client leaves out; the list's time stamp is
// now. An entry (6321) is answered with the battle's question (6329, shown); the answer (6330)
// OK starts the battle's countdown of 90 s (6331) and opens the battle: the map's gates 0 and 2
// open and 1, 3 and 4 close (6323), the first phase's banner and a text naming the character
// are announced (6320); cancel starts nothing.
#include <ctime>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kEnter = 6321, kSchedule = 6322, kQuestion = 6329, kAnswer = 6330,
                   kCountdown = 6331;
constexpr uint32_t kCountdownSeconds = 90;
constexpr uint16_t kAnnouncement = 6320, kGates = 6323;
constexpr uint16_t kGateStates[5] = {1, 0, 1, 0, 0};
constexpr uint32_t kFirstPhaseBanner = 1;  // "first_war_start_50.bmp"
constexpr uint32_t kEnteredText = 4900;    // "%s has entered, the gates stand open!"

// A war announcement (6320): kind 1 a text of the band with its first argument, 2 a banner.
Bytes Announcement(uint16_t kind, uint32_t number, const std::string& first) {
    Bytes b;
    ByteWriter w(b);
    w.U16(kind);
    w.U16(0);
    w.U32(number);
    w.FixedText(first, 21);
    w.FixedText("", 21);
    w.FixedText("", 22);
    return b;
}

struct Battle {
    uint16_t notice, entry;
    int16_t first, second;
    uint16_t kind;
    int day, hour, minute;  // days from today, local hour and minute
};
constexpr Battle kBattles[] = {
    {1, 1, 1, 1, 1, 0, 19, 0},
    {1, 2, 1, 2, 2, 0, 21, 30},
    {1, 3, 3, 3, 7, 1, 20, 0},
};

// The local moment of today (plus days) at the hour and minute.
uint32_t LocalTime(std::time_t now, int days, int hour, int minute) {
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_mday += days;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return static_cast<uint32_t>(std::mktime(&t));
}

}  // namespace

void Server::SendBloodBattleSchedule(Connection& c) {
    const std::time_t now = std::time(nullptr);
    Bytes list;
    ByteWriter w(list);
    w.Zeros(12);
    int records = 0;
    for (const Battle& b : kBattles) {
        w.U16(b.notice);
        w.U16(b.entry);
        w.U16(static_cast<uint16_t>(b.first));
        w.U16(static_cast<uint16_t>(b.second));
        w.U16(b.kind);
        w.U16(0);
        w.U32(LocalTime(now, b.day, b.hour, b.minute));
        w.U32(0);
        ++records;
    }
    w.Zeros(20 * (20 - records));
    w.U32(static_cast<uint32_t>(now));
    EmitGame(c, c.id, kSchedule, list);
    Log(c, "blood battle : schedule of today, 2 battles and 1 of tomorrow (6322)");
}

bool Server::BloodBattleRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < 6)
        return false;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != kEnter && opcode != kAnswer)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    if (opcode == kEnter) {
        r.U32();
        r.U32();
        r.U16();
        const uint16_t entry = r.U16();
        if (!r.ok()) {
            Log(c, "blood battle entry: short (" + std::to_string(packet.size()) + " bytes)");
            return true;
        }
        Log(c, "blood battle : entry " + std::to_string(entry) + " (6321)");
        Bytes q;
        ByteWriter w(q);
        w.U32(0);
        w.U32(1);  // show the question
        EmitGame(c, c.id, kQuestion, q);
        return true;
    }
    r.U32();
    const uint32_t answer = r.U32();
    if (!r.ok()) {
        Log(c, "blood battle answer: short (" + std::to_string(packet.size()) + " bytes)");
        return true;
    }
    Log(c, "blood battle : answer " + std::to_string(answer) + " (6330)");
    if (answer == 1) {
        Bytes t;
        ByteWriter w(t);
        w.U32(1);
        w.U32(kCountdownSeconds);
        EmitGame(c, c.id, kCountdown, t);
        Log(c, "blood battle : countdown of " + std::to_string(kCountdownSeconds) + " s (6331)");
        Bytes gates;
        ByteWriter g(gates);
        for (uint16_t state : kGateStates)
            g.U16(state);
        EmitGame(c, 0, kGates, gates);
        const Character* ch = CharacterOf(c);
        const std::string name = ch ? ch->name : "Hero";
        EmitGame(c, 0, kAnnouncement, Announcement(2, kFirstPhaseBanner, ""));
        EmitGame(c, 0, kAnnouncement, Announcement(1, kEnteredText, name));
        Log(c, "blood battle : gates 1 0 1 0 0, banner 1 and text 4900 naming " + name +
                   " (6323, 6320)");
    }
    return true;
}

}  // namespace devserver
