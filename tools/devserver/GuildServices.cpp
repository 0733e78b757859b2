// The guild services at the town NPCs (the smith founds guilds, sets the uniform and makes the
// guild garment; the shopkeeper runs the guild-war entry, record and withdrawal) and the items
// that call the guild or change a title.
// Answered: the name check (227 -> 228: result 1 for a name beginning with the run's guild
// "Devs", else 99, the name is free) and the founding (229 -> 230 result 99, then the client asks
// for the guild, 232); the war entry (4156 -> 4157 result 0, then 4148, the server's request of
// the participants) and the participant list (4149 -> 4150 result 0); the withdrawal
// (4154 -> 4155 result 1); the wear synthesis (80 sub-command 120 -> 81 result 1); the uniform
// (5441 -> 5442 for the asker with the amount 1,000,000); the guild call (5682 -> 5683 with the
// caller and Walker); the title change (6000 -> 6001, the record sent back with result 1).
// A guild call's answer (5689 -> 5688 result 1 when accepted, else 2). Walker hands over the
// title and call items when whispered "guild items", calls the guild (5685) when whispered
// "guild call" and shows his title (6002) after each title change; the uniform reaches the other
// members on the asker's map as well.
#include <algorithm>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr int kNameField = 15;

Bytes NameResult(const std::string& name, int result) {
    Bytes p;
    ByteWriter w(p);
    w.FixedText(name, kNameField);
    w.U8(0);
    w.U16(static_cast<uint32_t>(result));
    return p;
}

Bytes Result32(int32_t result) {
    Bytes p;
    ByteWriter w(p);
    w.I32(result);
    return p;
}

}  // namespace

// Slots the demo bag leaves free on its second row, so the road knows where the items stand.
constexpr int kTitleItemSlot = 6, kCallItemSlot = 7;
constexpr uint64_t kTitleItem = 1008000191, kCallItem = 1008000123;

void Server::WalkerCallsTheGuild(Connection& c) {
    // Only the opcode is read: the box asks whether to answer Walker's call.
    EmitGame(c, kWalkerId, 5685, Bytes{});
    Log(c, "walker calls the guild -> 5685");
}

void Server::HandGuildItems(Connection& c) {
    const bool title = GrantInSlot(c, kTitleItemSlot, kTitleItem, "title item");
    const bool call = GrantInSlot(c, kCallItemSlot, kCallItem, "call item");
    if (title || call)
        SendBag(c);
}

void Server::WearSynthesis(Connection& c) {
    Bytes answer;
    ByteWriter w(answer);
    w.U16(120);
    w.U16(1);
    EmitGame(c, c.id, 81, answer);
    Log(c, "wear synthesis -> 81 result 1");
}

bool Server::GuildServiceRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize)
        return false;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    switch (opcode) {
        case 227:
        case 229: {
            const std::string name = r.FixedText(kNameField);
            if (!r.ok()) {
                Log(c, "ignored: short guild name request");
                return true;
            }
            const int result = opcode == 227 && name.rfind("Devs", 0) == 0 ? 1 : 99;
            EmitGame(c, c.id, static_cast<uint16_t>(opcode + 1), NameResult(name, result));
            Log(c, std::string(opcode == 227 ? "guild name check " : "guild founding ") + name +
                       " -> " + std::to_string(opcode + 1) + " result " + std::to_string(result));
            return true;
        }
        case 4156: {
            r.U32();
            const uint16_t names = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short guild war entry");
                return true;
            }
            EmitGame(c, c.id, 4157, Result32(0));
            EmitGame(c, c.id, 4148, Bytes{});
            Log(c, "guild war entry with " + std::to_string(names) + " names -> 4157 result 0, 4148");
            return true;
        }
        case 4149: {
            r.U32();
            const uint16_t names = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short guild war list");
                return true;
            }
            EmitGame(c, c.id, 4150, Result32(0));
            Log(c, "guild war participants " + std::to_string(names) + " -> 4150 result 0");
            return true;
        }
        case 4154:
            EmitGame(c, c.id, 4155, Result32(1));
            Log(c, "guild war withdrawal -> 4155 result 1");
            return true;
        case 5441: {
            const uint32_t guild = r.U32();
            r.U16();
            const uint16_t symbol = r.U16(), colour = r.U16();
            if (!r.ok()) {
                Log(c, "ignored: short guild uniform");
                return true;
            }
            Bytes answer;
            ByteWriter w(answer);
            w.U32(guild);
            w.U16(0);
            w.U16(symbol);
            w.U16(colour);
            w.U16(0);
            w.I32(1000000);
            EmitGame(c, c.id, 5442, answer);
            // The uniform dresses the whole guild: every other member on the asker's map sees
            // it too (the packet names the asker).
            int others = 0;
            if (const Character* me = CharacterOf(c))
                for (Connection* o : InWorldOnMap(me->map, &c))
                    if (o->id == guild_.master ||
                        std::find(guild_.members.begin(), guild_.members.end(), o->id) !=
                            guild_.members.end()) {
                        EmitGame(*o, c.id, 5442, answer);
                        ++others;
                    }
            Log(c, "guild uniform symbol " + std::to_string(symbol) + " colour " +
                       std::to_string(colour) + " -> 5442, " + std::to_string(others) +
                       " members in sight");
            return true;
        }
        case 5682: {
            // The call list: the 49 members follow the opcode at once (no size word): the
            // caller (the master when it is, else its grade) and Walker, both present.
            const Character* me = CharacterOf(c);
            const std::string caller = me ? me->name : "";
            Bytes p(4 + 49 + 49 * kNameField + 49 * 2 + 49, 0);
            p[0] = static_cast<uint8_t>(c.id);
            p[1] = static_cast<uint8_t>(c.id >> 8);
            p[2] = 5683 & 0xFF;
            p[3] = 5683 >> 8;
            const struct {
                std::string name;
                int grade, level;
            } rows[] = {{caller, guild_.master == c.id ? 6 : GradeOf(caller), 30},
                        {kWalkerName, GradeOf(kWalkerName), 20}};
            for (size_t n = 0; n < 2; ++n) {
                p[4 + n] = static_cast<uint8_t>(rows[n].grade);
                std::copy(rows[n].name.begin(),
                          rows[n].name.begin() +
                              static_cast<std::ptrdiff_t>(std::min<size_t>(rows[n].name.size(), 14)),
                          p.begin() + static_cast<std::ptrdiff_t>(53 + kNameField * n));
                p[788 + 2 * n] = static_cast<uint8_t>(rows[n].level);
                p[886 + n] = 1;
            }
            EmitGamePacket(c, p);
            Log(c, "guild call -> 5683 with 2 members");
            return true;
        }
        case 5689: {
            // An answer to a guild call: accepted (1) ends it done, anything else refused.
            r.Seek(6 + 16);
            const uint32_t answer = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short guild call answer");
                return true;
            }
            const int32_t result = answer == 1 ? 1 : 2;
            EmitGame(c, c.id, 5688, Result32(result));
            Log(c, "guild call answer " + std::to_string(answer) + " -> 5688 result " +
                       std::to_string(result));
            return true;
        }
        case 6000: {
            if (packet.size() < game::kHeaderSize + 32) {
                Log(c, "ignored: short title change");
                return true;
            }
            Bytes record(packet.begin() + game::kHeaderSize, packet.begin() + game::kHeaderSize + 32);
            record[28] = 1;
            record[29] = 0;
            EmitGame(c, c.id, 6001, record);
            // Walker, standing by, shows his own title: the guild's title item's "Hiep khach"
            // (grade 1, number 2) in the default colours.
            if (options_.walker) {
                Bytes notice;
                ByteWriter w(notice);
                w.I32(1);
                w.I32(2);
                w.I32(-1);
                w.I32(-1);
                EmitGame(c, kWalkerId, 6002, notice);
            }
            Log(c, std::string("title change -> 6001 result 1") +
                       (options_.walker ? ", 6002 for Walker" : ""));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
