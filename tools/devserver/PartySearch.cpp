// The party search board and its chats at the development server: a search (6144) lists three
// open parties (6145), one led by the walker at the searched level; asking the walker for a
// chat (6148 sub-command 1) is accepted by it at once (6149 sub-command 2); a chat line (6336)
// comes back to the sender as the relay (6337, result 1), and the walker answers lines written
// to it. The chat's teleport by coordinates or by a warp-list word (72 sub-command 8) places
// the own character there (121), and a guild mark upload (236) for the run's guild becomes its
// mark: 237 with the next version to the uploader and every member online (another guild's
// upload is refused with version -1).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

// Answers the search board, its chats, the chat teleport and the guild mark upload from one
// handler. PartySearchRequest picks out its five opcodes, reads each body behind the six-byte
// header and replies through EmitGame, with Notice and Relay building the chat payloads. Searches
// and chats leave no state behind, as the listed parties come from a constant table. A teleport
// writes to the character record, and a mark upload changes guild_, whose member list then decides
// who is told.
constexpr uint16_t kSearch = 6144, kResult = 6145, kControl = 6148, kNotice = 6149;
constexpr uint16_t kLine = 6336, kRelay = 6337;
constexpr uint16_t kTeleport = 72, kUserWarp = 121, kGuildMark = 236;
constexpr uint16_t kGuildMarkAnswer = 237;
constexpr uint32_t kRunGuild = 1;  // the own records' guild (OwnRecords.cpp, Guild.cpp)
constexpr size_t kMarkBytes = 770;
constexpr uint8_t kChatKind = 203;
constexpr const char* kWalkerReply = "Come along, we hunt at the well.";

// One listed party. The level is kept as an offset from the searched level, so the same rows suit
// any search.
struct OpenParty {
    uint16_t leader;
    const char* name;
    int levelOffset;
    uint8_t members;
};

constexpr OpenParty kParties[] = {
    {kWalkerId, kWalkerName, 0, 3},
    {2901, "Hunter", 3, 5},
    {2902, "Sage", -4, 8},
};

// Builds the 19-byte chat notice; id and name are those of the chat partner, not of the receiver.
Bytes Notice(uint16_t id, const std::string& name, uint8_t sub) {
    Bytes payload;
    ByteWriter w(payload);
    w.U16(id);
    w.FixedText(name, 15);
    w.U8(sub);
    w.U8(0);
    return payload;
}

// Builds the 177-byte relay. It repeats the order of the incoming line (kind, recipient, length,
// text, sender) and adds both ids and the result 1. The length byte tells how much of the 128-byte
// text field is used, so callers keep the text within that field.
Bytes Relay(const std::string& recipient, uint16_t recipientId, const std::string& sender,
            uint16_t senderId, const std::string& text) {
    Bytes payload;
    ByteWriter w(payload);
    w.U8(kChatKind);
    w.FixedText(recipient, 21);
    w.U8(static_cast<uint32_t>(text.size()));
    w.FixedText(text, 128);
    w.FixedText(sender, 21);
    w.U16(recipientId);
    w.U16(senderId);
    w.U8(1);
    return payload;
}

}  // namespace

// Returns false only for opcodes it does not handle. A short or unsuitable request is logged and
// still counts as handled, so true does not mean that a reply was sent.
bool Server::PartySearchRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != kSearch && opcode != kControl && opcode != kLine && opcode != kTeleport &&
        opcode != kGuildMark)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    char line[200];
    Character* ch = CharacterOf(c);
    if (opcode == kSearch) {
        const uint8_t level = r.U8();
        const int16_t region = r.I16();
        const uint8_t options = r.U8();
        if (!r.ok()) {
            Log(c, "ignored: short party search");
            return true;
        }
        std::snprintf(line, sizeof line, "party search: level %d region %d options %d", level,
                      region, options);
        Log(c, line);
        Bytes payload;
        ByteWriter w(payload);
        // The count comes from the table, so a row can be added without touching this code.
        w.U16(static_cast<uint32_t>(std::size(kParties)));
        for (const OpenParty& p : kParties) {
            w.U16(p.leader);
            w.Zeros(5);
            // Computed as a signed int so that a low level can go below zero before it is limited
            // to 1 to 130. A search at level 3 gives 3, 6 and, from -1, 1; a search at 128 gives
            // 128, 130 and 124.
            const int l = level + p.levelOffset;
            w.U8(static_cast<uint32_t>(l < 1 ? 1 : l > 130 ? 130 : l));
            w.FixedText(p.name, 15);
            w.U8(p.members);
            w.U32(0);
            // Widened through a signed type, so a region of -1 stays -1 in the 32-bit field
            // instead of becoming 65535.
            w.U32(static_cast<uint32_t>(static_cast<int32_t>(region)));
        }
        EmitGame(c, c.id, kResult, payload);
        return true;
    }
    if (opcode == kControl) {
        const uint16_t other = r.U16();
        const std::string name = r.FixedText(15);
        const uint8_t sub = r.U8();
        if (!r.ok()) {
            Log(c, "ignored: short party search chat");
            return true;
        }
        std::snprintf(line, sizeof line, "party search chat %d with %s", sub, name.c_str());
        Log(c, line);
        // Only a request to the walker, while it is switched on, is accepted. Other sub-commands
        // and the other two leaders end with the log line.
        if (sub == 1 && other == kWalkerId && options_.walker)
            EmitGame(c, c.id, kNotice, Notice(kWalkerId, kWalkerName, 2));
        return true;
    }
    if (opcode == kLine) {
        const uint8_t kind = r.U8();
        const std::string recipient = r.FixedText(21);
        const uint8_t length = r.U8();
        std::string text = r.FixedText(128);
        const std::string sender = r.FixedText(21);
        // The sender field is read to check that the frame is complete, but the relay uses the
        // name of the character record, which is why a connection without a character is turned
        // away.
        if (!r.ok() || kind != kChatKind || !ch) {
            Log(c, "ignored: short or bad party search line");
            return true;
        }
        // The length byte can only shorten the text: with 5 the first five bytes remain, while 200
        // leaves the text as it was read.
        if (text.size() > length)
            text.resize(length);
        Log(c, "party search line to " + recipient + " (" + std::to_string(text.size()) +
                   " bytes)");
        // A recipient other than the walker is given id 0, and the sender still gets its line
        // back.
        const uint16_t recipientId = recipient == kWalkerName ? kWalkerId : 0;
        EmitGame(c, c.id, kRelay,
                 Relay(recipient, recipientId, ch->name, static_cast<uint16_t>(c.id), text));
        // The walker's reply is a second relay with the two roles exchanged and the walker as its
        // source; it follows the echo, so the sender sees its own line first.
        if (recipient == kWalkerName && options_.walker)
            EmitGame(c, kWalkerId, kRelay,
                     Relay(ch->name, static_cast<uint16_t>(c.id), kWalkerName, kWalkerId,
                           kWalkerReply));
        return true;
    }
    if (opcode == kTeleport) {
        const uint32_t sub = r.U32();
        const float x = r.F32();
        r.F32();
        const float z = r.F32();
        const uint32_t map = r.U32();
        if (!r.ok() || sub != 8 || !ch) {
            Log(c, "ignored: short or other teleport request");
            return true;
        }
        // The stored position is updated together with the answer. The height in the request is
        // skipped, and the character's present y is sent back.
        ch->x = x;
        ch->z = z;
        Bytes payload;
        ByteWriter w(payload);
        w.F32(x);
        w.F32(ch->y);
        w.F32(z);
        w.I32(ch->map);
        w.I32(0);
        std::snprintf(line, sizeof line, "teleport to map %u at %.0f %.0f", map,
                      static_cast<double>(x), static_cast<double>(z));
        Log(c, line);
        EmitGame(c, c.id, kUserWarp, payload);
        return true;
    }
    const uint32_t guild = r.U32();
    // The mark upload is the one opcode left here. The reader vouches only for the guild number,
    // so the full size is tested as well: 6 + 8 + 770 = 784 bytes, which the copy from offset 14
    // relies on.
    if (!r.ok() || packet.size() < 6 + 8 + kMarkBytes) {
        Log(c, "ignored: short guild mark");
        return true;
    }
    Bytes answer;
    ByteWriter w(answer);
    w.U32(guild);
    w.Zeros(2);
    // A refusal has the same layout and length as an acceptance, with zeros for the mark. The
    // stored mark and its version stay untouched, and only the uploader is told.
    if (guild != kRunGuild) {
        w.U16(0xFFFF);  // version -1: refused
        w.Zeros(kMarkBytes);
        std::snprintf(line, sizeof line, "guild mark for guild %u: not this server's guild", guild);
        Log(c, line);
        EmitGame(c, c.id, kGuildMarkAnswer, answer);
        return true;
    }
    guild_.mark.assign(packet.begin() + 14, packet.begin() + 14 + kMarkBytes);
    // Raised before it is written, so the answer carries the version that belongs to the new mark.
    ++guild_.mark_version;
    w.U16(static_cast<uint16_t>(guild_.mark_version));
    w.Raw(guild_.mark.data(), guild_.mark.size());
    // The uploader first, then the other members in the world.
    std::vector<Connection*> to = {&c};
    // A copy, so that adding the master does not alter the guild's own list. Ids of 0 and members
    // not in the world are skipped, and the search in the list keeps an uploader who is also a
    // member or the master from being told twice.
    std::vector<uint16_t> ids = guild_.members;
    ids.push_back(guild_.master);
    for (uint16_t id : ids)
        if (Connection* o = id ? InWorldById(id) : nullptr;
            o && std::find(to.begin(), to.end(), o) == to.end())
            to.push_back(o);
    for (Connection* o : to)
        EmitGame(*o, c.id, kGuildMarkAnswer, answer);
    std::snprintf(line, sizeof line, "guild mark for guild %u: version %d to %zu members", guild,
                  guild_.mark_version, to.size());
    Log(c, line);
    return true;
}

}  // namespace devserver
