/*
 * Owns the three notice displays and feeds them from messages. OnMessage passes received packets
 * to OnPacket, which formats a line from the text table and hands it to AddServerNotice; a layout
 * message moves the banner instead.
 */
#include "windows/interface/InterNotice.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "ui/InterWindow.h"
#include "ui/NoticeChat.h"

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

InterNotice::InterNotice(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = manager;
    banner = new NoticeBanner(this);
    chat = new NoticeChat(this);
    popup = new NoticePopup(this);
}

InterNotice::~InterNotice() {
    DeleteOwnedObjects();
}

void InterNotice::AddServerNotice(const char* text) {
    // Checked before the allocation, so no entry is created that nothing would take.
    if (!chat)
        return;
    auto* entry = new NoticeEntry;
    safe_sprintf(entry->text, sizeof entry->text, "%.255s", text ? text : "");
    entry->key = kNoticeKeyOrdinary;
    entry->duration = kServerNoticeMs;
    chat->AddNotice(entry, true);
}

void InterNotice::OnPacket(const uint8_t* packet) {
    uint16_t opcode, size;
    std::memcpy(&opcode, packet + 2, 2);
    std::memcpy(&size, packet + 4, 2);
    if (opcode != NoticeOpcode::kEventTimes && opcode != NoticeOpcode::kEventState)
        return;
    // Both opcodes read two 32-bit values, so a body under 8 bytes is refused before either is
    // touched.
    if (size < 8)
        return;
    const uint8_t* body = packet + 6;
    char line[kNoticeTextSize];
    if (opcode == NoticeOpcode::kEventTimes) {
        const TraceArg args[] = {TraceArg(U32(body)), TraceArg(U32(body + 4))};
        FormatTraceText(MainTextTable().GetText(3238), args, 2, line, sizeof line);
    } else {
        const auto a = static_cast<int32_t>(U32(body)), b = static_cast<int32_t>(U32(body + 4));
        // A negative value skips the formatting, and the buffer would otherwise be passed on
        // unset.
        line[0] = '\0';
        if (a >= 0 && b >= 0) {
            // With a = 5 and b = 9 text 533 is inserted into text 3239; with a = b = 9 it is text
            // 532.
            const TraceArg args[] = {TraceArg(MainTextTable().GetText(a < b ? 533 : 532))};
            FormatTraceText(MainTextTable().GetText(3239), args, 1, line, sizeof line);
        }
    }
    AddServerNotice(line);
}

intptr_t InterNotice::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006 && extra == 1 && param) {
        OnPacket(reinterpret_cast<const uint8_t*>(param));
    } else if (kind == kMsgMainBarLayout && banner) {
        // The move is relative: 1 lifts by 8, another value lowers by 8, so repeated equal
        // messages add up. The strip and the frame keep their own y and must move by the same
        // amount.
        const int dy = param == 1 ? -8 : 8;
        banner->y += dy;
        banner->stripY += dy;
        if (banner->frame)
            banner->frame->y += dy;
    }
    return 1;
}
