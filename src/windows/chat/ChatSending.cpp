// What becomes of a line the player enters: kept in the history, handed to the slash commands
// when it starts with "/", else sent on the current channel once the block, the flood limits
// and the level gates let it pass.
#include <cstdio>
#include <cstring>

#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "windows/chat/InterChat.h"

namespace {

uint32_t Since(uint32_t now, uint32_t then) {
    // |now - then| of two tick counts, whichever way the clock went.
    const uint32_t d = now - then;
    return d > 0x80000000u ? 0u - d : d;
}

}  // namespace

void InterChat::SendChatLine() {
    cursor = kChatHistory;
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

    if (history[0][0] == '/') {
        if (layout == 0 && world.slashCommand)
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
    if (repeatCount >= 5) {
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
    const uint32_t oldC = tickC;
    tickD = tickC;
    tickC = tickB;
    tickB = now;
    tickA = now;
    wait = oldC != 0 && Since(now, oldC) < kFloodBurstMs ? kFloodBurstMs : 0;
}
