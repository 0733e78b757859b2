/*
 * Turns server packets and coded notices into text on the screen. A packet enters through
 * OnMessage, has its length checked in OnPacket, is formatted with a text of the message table and
 * goes to AddServerNotice. A coded notice is first split into its fields by ReadNoticeCommand;
 * RunCommand then passes it to the notice line, the banner, the NPC speech link or the system line
 * and returns 1 if it took the command, 0 if not. Notice lines and banner texts are cut to 255
 * bytes, and their entries are handed over as pointers.
 */
#include "windows/hud/InterNotice.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "ui/UiDraw.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/pregame/LoginInfo.h"
#include "framework/LinkTables.h"

namespace {

constexpr int kServerPlayersText = 1913;
constexpr int kSystemLineTextBase = 7;
// A decimal field as atoi reads it: blanks, a sign, digits up to the first other byte.
int32_t Field(const uint8_t* bytes, size_t size, size_t at) {
    // One byte longer than the field and zeroed, so strtol finds an end even when all seven bytes
    // are digits. Bytes past size stay zero, and a field wholly outside reads as 0.
    char copy[kNoticeCommandFieldSize + 1] = {};
    for (size_t i = 0; i < kNoticeCommandFieldSize && at + i < size; ++i)
        copy[i] = static_cast<char>(bytes[at + i]);
    const long v = std::strtol(copy, nullptr, 10);
    return static_cast<int32_t>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

// The NPC table's record of the number, or null.
const Table7860Record* NpcRecord(int32_t id) {
    // Number 0 stands for no NPC, so a table record numbered 0 would not be returned for it.
    if (id == 0)
        return nullptr;
    for (const Table7860Record& r : GameData().table7860)
        if (r.U32(0) == static_cast<uint32_t>(id))
            return &r;
    return nullptr;
}

// The unit belongs to this function until addMessageUnit accepts it by returning true. A missing
// link or a refusal leaves it here to be deleted; deleting a null unit does nothing.
void PostChatLine(const std::string& name, const char* text, int channel) {
    MessageUnit* unit =
        MessageUnit::MessageUnitNamed(name.c_str(), text, channel, true, 0, 0xFFFFFFFFu);
    const auto& add = NoticeLinks().addMessageUnit;
    if (!unit || !add || !add(unit))
        delete unit;
}

}  // namespace

NoticeWindowLinkSet& NoticeWindowLinks() {
    static NoticeWindowLinkSet links;
    return links;
}

NoticeCommand ReadNoticeCommand(const uint8_t* bytes, size_t size) {
    NoticeCommand c;
    if (!bytes || size == 0)
        return c;
    c.channel = static_cast<int8_t>(bytes[0]);
    // Byte 0 is the channel; the three numbers follow back to back, seven bytes each: bytes 1 to
    // 7, 8 to 14 and 15 to 21.
    c.type = Field(bytes, size, 1);
    c.first = Field(bytes, size, 8);
    c.second = Field(bytes, size, 15);
    if (size > kNoticeCommandTextAt) {
        const auto* text = reinterpret_cast<const char*>(bytes + kNoticeCommandTextAt);
        // The text may come without a terminator, so strnlen stops at the end of the bytes.
        c.text.assign(text, strnlen(text, size - kNoticeCommandTextAt));
    }
    return c;
}

int InterNotice::RunCommand(const NoticeCommand& c) {
    switch (c.type) {
        case 0: {
            if (!chat)
                return 0;
            // A count of seconds below 1 would be a notice of weeks: it takes the default.
            const int seconds = c.first > 0 ? c.first : kNoticeCommandSeconds;
            auto* entry = new NoticeEntry;
            safe_sprintf(entry->text, sizeof entry->text, "%.255s", c.text.c_str());
            entry->key = c.second ? static_cast<int16_t>(c.second) : kNoticeKeyOrdinary;
            entry->duration = static_cast<uint32_t>(seconds) * 1000u;
            chat->AddNotice(entry, true);
            return 1;
        }
        case 1: {
            // The rank is the number of passes; a negative one would wrap to thousands.
            if (!banner || c.first < 0 || c.first > kNoticeCommandMaxRank)
                return 0;
            auto* entry = new BannerEntry;
            safe_sprintf(entry->text, sizeof entry->text, "%.255s", c.text.c_str());
            entry->repeats = static_cast<uint16_t>(c.first);
            banner->AddNotice(entry);
            return 1;
        }
        case 3: {
            if (c.first > kNoticeCommandMaxNpc || c.second > kNoticeCommandMaxNpc)
                return 0;
            const Table7860Record* npc = NpcRecord(c.first);
            if (!npc)
                return 0;
            std::vector<std::string> spoke;
            if (NoticeWindowLinks().npcSpeech)
                spoke = NoticeWindowLinks().npcSpeech(c.first, c.second, c.text.c_str(),
                                                      c.channel);
            for (const std::string& name : spoke)
                PostChatLine(name, c.text.c_str(), c.channel);
            // With no speaker the table's name stands in, but just for numbers below 10,000: NPC
            // 500 still gets its chat line, NPC 12000 does not.
            if (spoke.empty() && c.first < kNoticeCommandNpcSecondId)
                PostChatLine(std::string(npc->Text(4, 64)), c.text.c_str(), c.channel);
            return 1;
        }
        case 4:
            // The text number lies 7 above the command's number, so first = 2 shows text 9, with
            // the bare 2 as the second argument. A 0 shows nothing but still counts as handled.
            if (c.first != 0)
                InterfaceManagerLinks().AddSysMessage(c.first + kSystemLineTextBase, c.first);
            return 1;
        default:
            return 0;
    }
}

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
    if (opcode != NoticeOpcode::kEventTimes && opcode != NoticeOpcode::kEventState &&
        opcode != NoticeOpcode::kServerPlayers)
        return;
    // The body holds one 4-byte number or two, after 6 header bytes. Both the packet's size field
    // and the received length must cover it, so 10 or 14 bytes have to be there in all. A received
    // length of 0 or less skips the second test.
    const int need = opcode == NoticeOpcode::kServerPlayers ? 4 : 8;
    const int length = ReceivedPacketLength();
    if (size < need || (length > 0 && length < 6 + need))
        return;
    const uint8_t* body = packet + 6;
    char line[kNoticeTextSize];
    if (opcode == NoticeOpcode::kServerPlayers) {
        const char* chosen = Login().serverName;
        const std::string server(chosen, strnlen(chosen, sizeof Login().serverName));
        const TraceArg args[] = {TraceArg(server), TraceArg(GetU32(body))};
        FormatTraceText(MainTextTable().GetText(kServerPlayersText), args, 2, line, sizeof line);
    } else if (opcode == NoticeOpcode::kEventTimes) {
        const TraceArg args[] = {TraceArg(GetU32(body)), TraceArg(GetU32(body + 4))};
        FormatTraceText(MainTextTable().GetText(3238), args, 2, line, sizeof line);
    } else {
        const auto a = static_cast<int32_t>(GetU32(body)),
                   b = static_cast<int32_t>(GetU32(body + 4));
        line[0] = '\0';
        // A negative value leaves the line empty. Otherwise a below b picks text 533, the rest
        // 532: 3 and 5 give 533, 5 and 5 give 532.
        if (a >= 0 && b >= 0) {
            const TraceArg args[] = {TraceArg(MainTextTable().GetText(a < b ? 533 : 532))};
            FormatTraceText(MainTextTable().GetText(3239), args, 1, line, sizeof line);
        }
    }
    AddServerNotice(line);
}

intptr_t InterNotice::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006 && extra == 1 && param) {
        OnPacket(reinterpret_cast<const uint8_t*>(param));
    } else if (kind == UiMessageKind::kDraw && param == kNoticeResetStatesPass) {
        UiDraw().ResetStates();
    } else if (kind == kMsgMainBarLayout && banner) {
        // The senders pass the bar's height and, in extra, whether the asc layout is on.
        const int dy = extra == 1 ? -8 : 8;
        // The move is relative, so on and off must alternate: two messages in a row with extra 1
        // would lift the banner by 16. The strip and the frame keep their own y and need the same
        // step to stay together with it.
        banner->y += dy;
        banner->stripY += dy;
        if (banner->frame)
            banner->frame->y += dy;
    }
    return 1;
}

CLIENT_LINK_TABLE(NoticeWindowLinkSet, NoticeWindowLinks(), npcSpeech);
