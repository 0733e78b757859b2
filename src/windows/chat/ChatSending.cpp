// What becomes of a line the player enters: kept in the history, handed to the slash commands
// when it starts with "/", else sent on the current channel once the block, the flood limits
// and the level gates let it pass.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "windows/chat/InterChat.h"

namespace {

constexpr uint32_t kWhisperCommand = 553;
constexpr size_t kWhisperTextLimit = 80;

// The unsigned difference wraps when then is ahead of now, so the larger half is negated: now 100
// and then 350 give 250, not a huge value that would pass as a long pause.
uint32_t Since(uint32_t now, uint32_t then) {
    // |now - then| of two tick counts, whichever way the clock went.
    const uint32_t d = now - then;
    return d > 0x80000000u ? 0u - d : d;
}

}  // namespace

// True means the line is used up, even when a gate refused it or the name or text was unusable;
// false makes SendChatLine offer the line to world.slashCommand.
bool InterChat::RunWhisperCommand(const char* line) {
    const char* word = MainTextTable().GetText(kWhisperCommand);
    const size_t n = word ? std::strlen(word) : 0;
    // The blank or line end after the word keeps a longer command that merely begins with it from
    // matching. A missing or empty table word matches nothing.
    if (!n || std::strncmp(line, word, n) != 0 || (line[n] != ' ' && line[n] != '\0'))
        return false;
    const auto& world = ChatWorld();
    if ((world.ownLevel ? world.ownLevel() : 0) < kWhisperLevel) {
        AddSysMessage(1139, 9);
        return true;
    }
    const int map = world.currentMap ? world.currentMap() : 0;
    if (map == 8001 || map == 9001 || map == 9101 || map == 9201) {
        AddSysMessage(40, 9);
        return true;
    }
    // "/w NAME TEXT": the name is the second word, the text all after it and one blank.
    const char* p = line + n;
    while (*p == ' ')
        ++p;
    const char* nameEnd = std::strchr(p, ' ');
    const std::string name(p, nameEnd ? static_cast<size_t>(nameEnd - p) : std::strlen(p));
    const char* text = nameEnd ? nameEnd + 1 : "";
    const char* own = world.ownName ? world.ownName() : nullptr;
    const size_t length = std::strlen(text);
    if (name.empty() || (own && name == own) || length < 1 || length > kWhisperTextLimit)
        return true;
    mode = ChatMode::kWhisper;
    std::snprintf(partner, sizeof partner, "%.19s", name.c_str());
    ChatLinePacket request;
    request.SetType(ChatMode::kWhisper);
    request.SetName(name.c_str(), kChatPartnerSize - 1);
    request.SetText(text, ChatLine::kTextLimit);
    uint8_t wire[ChatLine::kWholeBytes];
    // The whole record goes out, 6 + 164 = 170 bytes, however short the text is.
    const int bytes = request.Request(wire, true);
    if (world.send)
        world.send(wire, bytes);
    LogLine("Chat: whisper command to %s (%d bytes)", name.c_str(), static_cast<int>(length));
    return true;
}

void InterChat::SendChatLine() {
    cursor = kChatHistory;
    // Oldest row first: copying row 0 down before row 1 has moved would lose row 1. Empty rows are
    // not copied, so they wipe nothing older.
    if (history[1][0])
        std::memcpy(history[2], history[1], kChatHistorySize);
    if (history[0][0])
        std::memcpy(history[1], history[0], kChatHistorySize);
    std::memset(history[0], 0, kChatHistorySize);
    if (input) {
        input->GetText(history[0], kChatHistorySize);
        input->ClearText();
    }
    const auto& world = ChatWorld();

    // Slash lines branch off before the block and the flood checks, so neither applies to them.
    if (history[0][0] == '/') {
        if (layout != 0)
            return;
        if (!RunWhisperCommand(history[0]) && world.slashCommand)
            world.slashCommand(history[0]);
        return;
    }
    if (chatBlocked) {
        AddSysMessage(40, 9);
        return;
    }
    const uint32_t now = ChatNow();
    if (wait && Since(now, tickA) < wait)
        return;
    const int level = world.ownLevel ? world.ownLevel() : 0;
    if (mode == ChatMode::kShout && level < kShoutLevel) {
        AddSysMessage(1047, 9);
        return;
    }
    if (mode == ChatMode::kWhisper && level < kWhisperLevel) {
        AddSysMessage(1139, 9);
        return;
    }

    ChatLinePacket request;
    request.SetType(mode);
    request.SetText(history[0], ChatLine::kTextLimit);
    if (request.Length() == 0)
        return;

    // The texts are compared as cut for the packet, and the type is left out: the same words on
    // another channel still count as a repeat.
    const bool same =
        request.Length() == lastPayload.Length() &&
        std::memcmp(request.payload + ChatLine::kText, lastPayload.payload + ChatLine::kText,
                    request.Length()) == 0;
    if (same) {
        if (Since(now, tickA) < kFloodRepeatMs)
            return;
        ++repeatCount;
    } else {
        repeatCount = 1;
    }
    // The first sending sets the count to 1, so four equal lines go out and the fifth stops here.
    // Emptying lastPayload makes the next line count as new, restarting at 1.
    if (repeatCount >= 5) {
        // AddSysMessage takes a text number, so the joined message is written into a scratch entry
        // of the table first.
        if (char* scratch = MainTextTable().GetText(MsgTable::kScratchText2)) {
            const char* a = MainTextTable().GetText(2);
            const char* b = MainTextTable().GetText(3);
            std::snprintf(scratch, MsgTable::kTextSize, "%s: %s", a ? a : "", b ? b : "");
        }
        AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 8);
        std::memset(history[0], 0, kChatHistorySize);
        ClearIme();
        lastPayload = ChatLinePacket();
        return;
    }

    uint8_t wire[ChatLine::kWholeBytes];
    const int n = request.Request(wire, false);
    if (world.send)
        world.send(wire, n);
    lastPayload = request;
    // oldC is the send before the previous one, read before the shift. Sends at 1000, 1500 and
    // 2000 compare 2000 with 1000; if that gap is under kFloodBurstMs, lines are dropped until
    // that long after the last send. Zero means there was no such earlier send.
    const uint32_t oldC = tickC;
    tickD = tickC;
    tickC = tickB;
    tickB = now;
    tickA = now;
    wait = oldC != 0 && Since(now, oldC) < kFloodBurstMs ? kFloodBurstMs : 0;
}
