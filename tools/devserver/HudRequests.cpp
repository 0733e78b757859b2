// The HUD's requests. A trade request (151) is logged and answered by Trade.cpp. Logged only:
// the ready and drop command (60), an emote (36), the premium rebirth choice (5924) and the
// game options (22); the party's
// requests are Party.cpp's, the guild's Guild.cpp's. Answered: the PK mode (4117 -> 4118 with the
// mode asked for), looking at another player's equipment (6418 -> 6419: result 1 with the
// walker's equipment when it is the target, else 0), the restart (86: the character leaves the
// world, 87), and the escape (189 -> 190 with the result equal to the action; after the
// time-over action 2 the character is put back at the spawn point with 121).
//
// Requests 36 and 6418 declare a payload size other than the bytes sent (0 and 2,648):
// they are read by their frame's length, never by the size field.
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr int kItemRecord = 88;
constexpr int kLookRecords = 15;
// What the walker wears: a weapon in slot 0 and a coat in slot 1.
constexpr uint64_t kWalkerEquipment[] = {1001, 1002};

std::string Hex(const Bytes& packet, size_t from) {
    std::string out;
    char b[4];
    for (size_t i = from; i < packet.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", packet[i]);
        out += b;
    }
    return out;
}

}  // namespace

bool Server::HudRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[200];
    switch (opcode) {
        case 60: {
            const uint32_t value = r.U32();
            std::snprintf(line, sizeof line, "command 60 (%zu bytes)", packet.size());
            Log(c, r.ok() ? line : "command 60 (short)");
            (void)value;
            return true;
        }
        case 36: {
            const int emote = r.U8();
            if (!r.ok()) {
                Log(c, "ignored: short emote");
                return true;
            }
            std::snprintf(line, sizeof line, "emote %d (size field %d, %zu bytes)", emote,
                          packet[4] | (packet[5] << 8), packet.size());
            Log(c, line);
            // Everyone on the map sees the character play it, the sender included.
            if (Character* ch = CharacterOf(c)) {
                const Bytes motion{static_cast<uint8_t>(emote)};
                EmitGame(c, static_cast<uint16_t>(c.id), 36, motion);
                for (Connection* o : InWorldOnMap(ch->map, &c))
                    EmitGame(*o, static_cast<uint16_t>(c.id), 36, motion);
            }
            SoakOnEmote(c, emote);
            return true;
        }
        case 151: {
            const uint32_t sub = r.U32();
            r.U32();
            const uint32_t target = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short trade request");
                return true;
            }
            std::snprintf(line, sizeof line, "trade request %u: target %u", sub, target);
            Log(c, line);
            TradeCommand(c, sub, target);
            return true;
        }
        case 5924: {
            const uint32_t value = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short premium rebirth");
                return true;
            }
            std::snprintf(line, sizeof line, "premium rebirth %u", value);
            Log(c, line);
            return true;
        }
        case 22:
            if (packet.size() < 20) {
                Log(c, "ignored: short game options");
                return true;
            }
            Log(c, "game options " + Hex(packet, 6));
            return true;
        case 4117: {
            const uint16_t mode = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short pk mode request");
                return true;
            }
            std::snprintf(line, sizeof line, "pk mode request %u", mode);
            Log(c, line);
            Bytes payload;
            ByteWriter w(payload);
            w.U16(mode);
            EmitGame(c, c.id, 4118, payload);
            return true;
        }
        case 6418: {
            r.U32();
            const uint32_t target = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short look-around request");
                return true;
            }
            const bool walker = options_.walker && target == kWalkerId;
            std::snprintf(line, sizeof line, "look around %u (size field %d, %zu bytes): %s",
                          target, packet[4] | (packet[5] << 8), packet.size(),
                          walker ? "the walker" : "nobody to look at");
            Log(c, line);
            Bytes payload;
            ByteWriter w(payload);
            w.I32(walker ? 1 : 0);
            w.U32(target);
            for (int i = 0; i < kLookRecords; ++i) {
                const bool worn = walker && i < 2;
                w.U64(worn ? kWalkerEquipment[i] : 0);
                for (int at = 8; at < kItemRecord; ++at)
                    w.U8(0);
            }
            EmitGame(c, c.id, 6419, payload);
            return true;
        }
        case 86:
            Log(c, "restart: back to character select");
            if (c.in_world)
                LeaveWorld(c);
            EmitGame(c, c.id, 87, {});
            return true;
        case 189: {
            const int action = r.U8();
            const uint32_t mode = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short escape request");
                return true;
            }
            std::snprintf(line, sizeof line, "escape action %d mode %u", action, mode);
            Log(c, line);
            Bytes payload;
            ByteWriter w(payload);
            w.U8(static_cast<uint8_t>(action));
            w.U8(static_cast<uint8_t>(action));
            w.U32(0);
            EmitGame(c, c.id, 190, payload);
            if (action == 2) {
                Bytes warp;
                ByteWriter ww(warp);
                ww.F32(options_.start_x);
                ww.F32(options_.start_y);
                ww.F32(options_.start_z);
                ww.I32(options_.start_map);
                ww.I32(0);
                EmitGame(c, c.id, 121, warp);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
