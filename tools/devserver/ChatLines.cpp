// Chat lines in the world: plain lines go to everyone on the map (the sender included), party
// lines back to the sender and to the party's other members (Party.cpp), guild lines only back
// to the sender (there are no guilds here yet), whispers
// to the named player with an echo to the sender, and the walker answers whispers to it and
// shouts once after a connection's first plain line. A line whose type is one of the chat
// line's command codes (a GM or developer command) is no chat: it is logged by its code and
// answered to the sender alone with a system line (type 15).
#include <cstdio>
#include <string>

#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint8_t kWhisperType = 4;
constexpr uint8_t kPartyType = 2;
constexpr uint8_t kGuildType = 3;
constexpr uint8_t kBannerShoutType = 14;
constexpr uint8_t kSystemLineType = 15;
// The system text of a whisper that finds nobody (opcode 5693).
constexpr uint16_t kSysTextOpcode = 5693;
constexpr int16_t kNobodyText = 3310;
constexpr const char* kWalkerAnswer = "Hello! I walk here all day.";
constexpr const char* kWalkerShout = "Welcome to the village, traveller!";

Bytes ChatPayload(uint8_t type, const std::string& name, const std::string& text) {
    Bytes payload;
    ByteWriter w(payload);
    w.U8(type);
    w.FixedText(name, 21);
    w.U8(static_cast<uint32_t>(text.size()));
    w.FixedText(text, 128);
    w.Zeros(kChatPayloadSize - payload.size());
    return payload;
}

// The command codes the chat line's commands write into the type byte; every other type is a
// channel (0 normal, 2 party, 3 guild, 4 whisper, 14 and 204 shouts, ...).
bool IsCommandCode(uint8_t type) {
    switch (type) {
        case 8: case 16: case 17: case 18: case 29: case 56: case 57: case 58: case 60:
        case 202: return true;
        default: return (type >= 100 && type <= 146) || (type >= 205 && type <= 231);
    }
}

}  // namespace

void Server::Chat(Connection& c, const Bytes& packet) {
    if (!c.in_world) {
        Log(c, "ignored: not in the world");
        return;
    }
    if (packet.size() < game::kHeaderSize + 23) {
        Log(c, "ignored: short packet");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    const uint8_t type = r.U8();
    const std::string target = r.FixedText(21);
    const uint8_t len = r.U8();
    size_t take = r.remaining() < 128 ? r.remaining() : 128;
    std::string text = r.FixedText(take);
    // Whole-size requests may leave the length byte 0; their text ends at its zero byte.
    if (len != 0 && text.size() > len)
        text.resize(len);
    if (text.size() > 127)
        text.resize(127);
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    if (type == kWhisperType) {
        Whisper(c, *ch, target, text);
        return;
    }
    if (IsCommandCode(type)) {
        char line[96];
        std::snprintf(line, sizeof line, "command line code %d", type);
        Log(c, std::string(line) + " name=\"" + target + "\" text=\"" + text + "\"");
        std::snprintf(line, sizeof line, "Command %d received.", type);
        EmitGame(c, c.id, game::kChatLine, ChatPayload(kSystemLineType, "", line));
        return;
    }
    const Bytes payload = ChatPayload(type, ch->name, text);
    EmitGame(c, c.id, game::kChatLine, payload);
    if (text == "guild war")
        WarCall(c, 7001);
    if (text == "war two")
        WarCall(c, 4001);
    if (text == "arena")
        ArenaCall(c);
    if (text == "wedding hall")
        WeddingHallCall(c);
    if (type == kPartyType)
        PartyChat(c, payload, text);
    if (type == kGuildType)
        GuildChat(c, payload);
    if (type != kPartyType && type != kGuildType)
        for (Connection* o : InWorldOnMap(ch->map, &c))
            EmitGame(*o, c.id, game::kChatLine, payload);
    if (options_.walker && !c.walker_shouted && ch->map == options_.start_map) {
        c.walker_shouted = true;
        Log(c, "walker shouts");
        EmitGame(c, kWalkerId, game::kChatLine,
                 ChatPayload(kBannerShoutType, kWalkerName, kWalkerShout));
    }
}

void Server::Whisper(Connection& c, const Character& from, const std::string& target,
                     const std::string& text) {
    const Bytes echo = ChatPayload(kWhisperType, target, text);
    if (options_.walker && target == kWalkerName) {
        Log(c, "whisper to the walker");
        EmitGame(c, c.id, game::kChatLine, echo);
        EmitGame(c, kWalkerId, game::kChatLine,
                 ChatPayload(kWhisperType, kWalkerName, kWalkerAnswer));
        if (text == "guild items")
            HandGuildItems(c);
        else if (text == "guild call")
            WalkerCallsTheGuild(c);
        return;
    }
    for (auto& other : connections_) {
        if (other->closed || !other->in_world || other.get() == &c)
            continue;
        Character* to = CharacterOf(*other);
        if (!to || to->name != target)
            continue;
        Log(c, "whisper to " + target);
        EmitGame(*other, c.id, game::kChatLine, ChatPayload(kWhisperType, from.name, text));
        EmitGame(c, c.id, game::kChatLine, echo);
        return;
    }
    Log(c, "whisper to nobody: " + target);
    Bytes payload;
    ByteWriter w(payload);
    w.U16(static_cast<uint16_t>(kNobodyText));
    EmitGame(c, c.id, kSysTextOpcode, payload);
}

}  // namespace devserver
