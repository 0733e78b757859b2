// The guild of the run: the own records' guild ("Devs", id 1, level 4) with the playing
// character as its master (grade 6) and the walker as an ordinary member, both online.
// Answered: the information request (232 -> 233 with the record, the two members and the
// notice, then 237 with the demo mark, version 1), a grade change (238 -> 239: done, the
// member's new grade and name) and the notice (4145 -> 4146 accepted; the next 233 carries it).
// The membership requests (231) stay the HUD's log lines.
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr uint32_t kGuildId = 1;
constexpr const char* kGuildName = "Devs";
constexpr int kGuildLevel = 4;
constexpr int16_t kMarkVersion = 1;

void Member(ByteWriter& w, const std::string& name, int level, int grade) {
    w.FixedText(name, 16);
    w.U16(static_cast<uint32_t>(level));
    w.U16(static_cast<uint32_t>(grade));
    w.U16(1);
}

// The demo mark: 16 x 16 blue, green, red triples, bottom row first; a gold diamond on
// magenta (the transparent colour).
Bytes DemoMark() {
    Bytes pixels;
    for (int row = 15; row >= 0; --row)
        for (int col = 0; col < 16; ++col) {
            const int d = (row < 8 ? 7 - row : row - 8) + (col < 8 ? 7 - col : col - 8);
            const bool in = d <= 7;
            pixels.push_back(in ? 0x20 : 0xFF);
            pixels.push_back(in ? 0xC0 : 0x00);
            pixels.push_back(0xFF);
        }
    return pixels;
}

}  // namespace

bool Server::GuildRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[200];
    switch (opcode) {
        case 232: {
            const Character* me = CharacterOf(c);
            const std::string own = me ? me->name : "Hero";
            Bytes info;
            ByteWriter w(info);
            w.U32(kGuildId);
            w.FixedText(kGuildName, 16);
            w.U16(kGuildLevel);
            w.Zeros(2);
            w.U32(1200);  // the value on the window's third line
            w.U32(2);     // members
            w.U16(static_cast<uint32_t>(kMarkVersion));
            w.Zeros(2);
            w.U32(500);   // honour points
            w.U32(3);
            w.U32(1);
            w.U32(0);
            Member(w, own, 30, 6);
            Member(w, "Walker", 20, 1);
            w.FixedText(guild_notice_, 100);
            EmitGame(c, c.id, 233, info);
            Bytes mark;
            ByteWriter m(mark);
            m.U32(kGuildId);
            m.Zeros(2);
            m.U16(static_cast<uint32_t>(kMarkVersion));
            const Bytes pixels = DemoMark();
            m.Raw(pixels.data(), pixels.size());
            m.Zeros(2);
            EmitGame(c, c.id, 237, mark);
            Log(c, "guild information: Devs, 2 members, mark 1");
            return true;
        }
        case 238: {
            const int grade = static_cast<int16_t>(r.U16());
            const std::string name = r.FixedText(14);
            if (!r.ok()) {
                Log(c, "ignored: short grade change");
                return true;
            }
            Bytes out;
            ByteWriter w(out);
            w.U16(0);
            w.Zeros(17);
            w.U8(static_cast<uint32_t>(grade));
            w.Zeros(1);
            w.FixedText(name, 16);
            EmitGame(c, c.id, 239, out);
            std::snprintf(line, sizeof line, "guild grade %d for %s", grade, name.c_str());
            Log(c, line);
            return true;
        }
        case 4145: {
            r.U32();
            const std::string notice = r.FixedText(100);
            if (!r.ok()) {
                Log(c, "ignored: short guild notice");
                return true;
            }
            guild_notice_ = notice;
            Bytes out;
            ByteWriter w(out);
            w.U16(0);
            EmitGame(c, c.id, 4146, out);
            Log(c, "guild notice: " + notice);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
