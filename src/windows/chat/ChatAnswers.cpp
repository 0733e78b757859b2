// The server's chat answers: received lines by chat type, server texts, the shout-item
// results, the rank, count and value notices, the money-event values and speech balloons.
// Every answer is outside input: each opcode has a minimum length and every text is read
// bounded by its field.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "character/CBalloonMng.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"
#include "windows/manager/HudLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/SharedOperations.h"

namespace {

constexpr int kServerTextMarker = 'i';
// The floor itself is refused: 2018 is the first message number FormatServerText accepts.
constexpr int kServerTextFloor = 2017;
constexpr int kServerTextArgs = 8;
constexpr int kServerTextArgSize = 127;
constexpr int kBannerTextKept = 79;
constexpr int kWhisperLabelSize = 40;
constexpr int kAutoReplyText = 712;
constexpr int kAutoReplyLimit = 80;
// A type 201 line picks its speaker here by an index from 0 to 6. Index 3 gives 10015; index 1
// gives 0, which NpcName turns into an empty name.
constexpr int kNpcList[7] = {310, 0, 10001, 10015, 10008, 10016, 15018};

// Composed messages are written straight into this slot of the text table and then shown by its
// number through AddSysMessage, so each one overwrites the one before. The slot can be missing, so
// callers test for null before they write.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}
// A text field copied out with its terminator, whatever the sender put there.
std::string FieldText(const uint8_t* p, size_t size) {
    const auto* s = reinterpret_cast<const char*>(p);
    // strnlen stops at the field's end, so a field filled to its last byte without a terminator
    // still gives a bounded string.
    return std::string(s, strnlen(s, size));
}

// Scans the table from the front and returns the first record with this number. Zero is turned
// away first, so a record numbered 0 can never supply a name; an unknown number also gives an
// empty string.
std::string NpcName(int32_t number) {
    if (number == 0)
        return {};
    for (const Table7860Record& r : GameData().table7860)
        if (r.U32(0) == static_cast<uint32_t>(number))
            return std::string(r.Text(4, 64));
    return {};
}

}  // namespace

// An unknown map and map 0 both give an empty name, as does a record whose name is blank;
// ChatMapKnown tells a blank record from an absent one.
std::string ChatMapName(int32_t number) {
    for (const Table104Record& r : GameData().table104)
        if (r.U32(0) == static_cast<uint32_t>(number) && number != 0)
            return std::string(r.Text(4, 64));
    return {};
}

bool ChatMapKnown(int32_t number) {
    for (const Table104Record& r : GameData().table104)
        if (r.U32(0) == static_cast<uint32_t>(number) && number != 0)
            return true;
    return false;
}

// Returns the payload bytes, without the 6-byte header, that the handler of an opcode reads, or -1
// for an opcode not handled here. The values follow from the last field read: the rank notice
// reads 2 bytes at offset 52, hence 54. A handler that reads further needs its number raised here,
// because the handlers do no length checks of their own.
int ChatAnswerMinimum(uint16_t opcode) {
    switch (opcode) {
        case ChatLine::kAnswerOpcode: return ChatLine::kPayloadSize;
        case ChatOpcode::kShoutItemResult: return 28;
        case ChatOpcode::kRankNotice: return 54;
        case ChatOpcode::kSysText: return 2;
        case ChatOpcode::kMoneyTarget: return 8;
        case ChatOpcode::kNotice1: return 36;
        case ChatOpcode::kNotice2:
        case ChatOpcode::kCountNotice:
        case ChatOpcode::kValueNotice: return 4;
        case ChatOpcode::kBalloon: return 8;
        default: return -1;
    }
}

// Copies text to output, replacing listed words, and returns the number of bytes written. No
// terminator is added, so the caller must pass a zeroed buffer or use the count. The copy stops
// one byte short of the smaller of size and kFilterLimit, which leaves that last zero in place.
// Null or empty text gives 0.
int FilterChatText(const char* text, char* output, int size) {
    if (!text || !text[0] || !output || size <= 0)
        return 0;
    // A single byte is copied without a look at the word list; no word shorter than two bytes
    // could match it anyway.
    if (!text[1]) {
        output[0] = text[0];
        return 1;
    }
    const auto& words = GameData().table128;
    const int limit = size < kFilterLimit ? size : kFilterLimit;
    int written = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        // Bytes below 0x80 are copied one at a time and never start a word match, so a listed word
        // that begins with such a byte has no effect.
        if (*p < 0x80) {
            if (written >= limit - 1)
                break;
            output[written++] = static_cast<char>(*p++);
            if (written >= kFilterLimit - 1)
                break;
            continue;
        }
        // A two-byte character: the first record whose word stands here replaces it.
        int match = -1;
        size_t wordLength = 0;
        if (p[1]) {
            for (size_t r = 0; r < words.size(); ++r) {
                const std::string_view w = words[r].Text(0, 64);
                // Comparing the two lead bytes first rejects nearly every record cheaply; words
                // under two bytes are skipped because they cannot fill a two-byte character.
                if (w.size() < 2 || static_cast<uint8_t>(w[0]) != p[0] ||
                    static_cast<uint8_t>(w[1]) != p[1])
                    continue;
                // strncmp stops at the terminator of the text, so a word longer than what is left
                // of the line neither matches nor reads past the end.
                if (std::strncmp(w.data(), reinterpret_cast<const char*>(p), w.size()) != 0)
                    continue;
                match = static_cast<int>(r);
                wordLength = w.size();
                break;
            }
        }
        if (match > 0) {
            const std::string_view rep = words[static_cast<size_t>(match)].Text(64, 64);
            // A replacement goes in whole or the copy ends here. With a limit of 10 and 6 bytes
            // written, a 3-byte replacement fits and a 4-byte one does not.
            if (written + static_cast<int>(rep.size()) >= limit)
                break;
            std::memcpy(output + written, rep.data(), rep.size());
            written += static_cast<int>(rep.size());
            // The step is the length of the word found, not of its replacement, so the inserted
            // text is not filtered again.
            p += wordLength;
            continue;
        }
        // Both bytes of the character must fit below the limit, so that the output is not cut
        // between them.
        if (written >= limit - 2)
            break;
        output[written++] = static_cast<char>(*p++);
        if (!*p)
            break;  // a lead byte at the very end has no second byte to copy
        output[written++] = static_cast<char>(*p++);
    }
    return written;
}

// Rewrites the text field in place when the marker byte is set: the number selects a template and
// the field supplies its arguments. Every early return leaves the payload as received, so the
// caller then shows the raw text. OnChatLine runs it on its own copy, before it reads the name and
// text.
void InterChat::FormatServerText(uint8_t* payload) {
    if (payload[ChatLine::kMarker] != kServerTextMarker)
        return;
    int16_t n;
    std::memcpy(&n, payload + ChatLine::kServerTextNumber, 2);
    if (n <= kServerTextFloor) {
        DebugOutputPrintf("%s", "서버메시지 2017보다 낮음!");
        return;
    }
    const std::string received = FieldText(payload + ChatLine::kText, ChatLine::kTextSize);
    // The field starts with the argument count. For "2|Ann|7" atoi stops at the first '|' and
    // gives 2; the arguments start at index 2 and split into "Ann" and "7". A field that does not
    // start with a number counts as 0 arguments.
    const int count = std::atoi(received.c_str());
    if (count < 0 || count > kServerTextArgs)
        return;
    // The arguments split at each '|' that is no trail byte, inside the received field.
    std::string args[kServerTextArgs];
    int found = 0;
    if (received.size() > 2) {
        std::string current;
        for (size_t i = 2; i < received.size() && found < kServerTextArgs; ++i) {
            const auto b = static_cast<uint8_t>(received[i]);
            // Both bytes of a two-byte character are taken in one step, so a second byte equal to
            // '|' does not split an argument.
            if (b >= 0x80 && i + 1 < received.size()) {
                // Past 127 bytes the rest of an argument is dropped, a two-byte character as a
                // whole, while the scan goes on to the next separator.
                if (current.size() + 2 <= kServerTextArgSize)
                    current.append(received, i, 2);
                ++i;
                continue;
            }
            if (b == '|') {
                args[found++] = current;
                current.clear();
                continue;
            }
            if (current.size() < kServerTextArgSize)
                current.push_back(static_cast<char>(b));
        }
        // The last argument has no closing '|' and is stored here, unless the loop already ended
        // with all eight slots full.
        if (found < kServerTextArgs)
            args[found++] = current;
    }
    // The smaller number wins: a count above the arguments present cannot read unset ones, and
    // surplus arguments are ignored. The unused entries of the list stay empty texts.
    const int used = count < found ? count : found;
    TraceArg list[kServerTextArgs] = {TraceArg(""), TraceArg(""), TraceArg(""), TraceArg(""),
                                      TraceArg(""), TraceArg(""), TraceArg(""), TraceArg("")};
    for (int i = 0; i < used; ++i)
        list[i] = TraceArg(args[i]);
    char out[ChatLine::kTextSize];
    if (!FormatTraceText(MainText(n), list, static_cast<size_t>(used), out, sizeof out))
        return;  // conversions that do not fit keep the received text
    // Clearing the whole field first removes the rest of a longer received text, and copying at
    // most size - 1 bytes keeps its last byte zero.
    std::memset(payload + ChatLine::kText, 0, ChatLine::kTextSize);
    std::memcpy(payload + ChatLine::kText, out, strnlen(out, ChatLine::kTextSize - 1));
}

// Checks a packet against ChatAnswerMinimum and hands its body to the matching handler. The header
// is 6 bytes: sender at 0, opcode at 2, payload size at 4. A null packet, an unknown opcode or a
// short packet is dropped without a message.
void InterChat::OnServerPacket(const uint8_t* packet, int length) {
    if (!packet)
        return;
    const uint16_t opcode = GetU16(packet + 2), size = GetU16(packet + 4);
    const int need = ChatAnswerMinimum(opcode);
    if (need < 0)
        return;
    // A negative length means the caller does not know it, so the receiving side is asked.
    if (length < 0)
        length = ReceivedPacketLength();
    // Both the size stated in the header and the length really received must cover the minimum: a
    // shout-item result needs a stated 28 and at least 34 bytes in all. A length that is not
    // positive is not compared.
    if (size < need || (length > 0 && length < 6 + need))
        return;
    const uint8_t* body = packet + 6;
    // The id is widened with its sign, so 0xFFFF becomes -1; the balloon's object id is read the
    // same way, which keeps ids comparable.
    const int32_t sender = static_cast<int16_t>(GetU16(packet));
    char* scratch = Scratch();
    switch (opcode) {
        case ChatLine::kAnswerOpcode:
            OnChatLine(body, sender);
            return;
        case ChatOpcode::kShoutItemResult:
            OnShoutItemResult(body);
            return;
        case ChatOpcode::kRankNotice:
            OnRankNotice(body);
            return;
        case ChatOpcode::kSysText: {
            // Read as signed, a number from 0x8000 up turns negative and is dropped, as are 0 and
            // numbers without a text.
            const int16_t n = static_cast<int16_t>(GetU16(body));
            if (n > 0 && MainTextTable().GetText(static_cast<uint32_t>(n)))
                AddSysMessage(n, 9);
            return;
        }
        case ChatOpcode::kMoneyTarget:
            moneyTarget = GetS64(body);
            return;
        case ChatOpcode::kNotice1: {
            // The name fills bytes 0 to 23, a 32-bit number follows at 24 and the 64-bit amount at
            // 28, which ends at the minimum of 36.
            const std::string name = FieldText(body, 24);
            char money[48];
            FormatThousands(GetS64(body + 28), money, sizeof money);
            const TraceArg args[] = {TraceArg(name), TraceArg(GetU32(body + 24)), TraceArg(money)};
            FormatTraceText(MainText(2531), args, 3, notices[0], sizeof notices[0]);
            notice1Time = ChatNow();
            notice1On = true;
            return;
        }
        case ChatOpcode::kNotice2: {
            const uint32_t v = GetU32(body);
            // The second number shown lies 1 to 4 above the first, depending on the clock. With v
            // = 100, a clock of 12 gives 102; a clock of 10 gives a remainder of 0, which is
            // raised to 1, so 101.
            uint32_t r = ChatNow() % 5;
            if (r == 0)
                r = 1;
            const TraceArg args[] = {TraceArg(v), TraceArg(v + r)};
            FormatTraceText(MainText(2532), args, 2, notices[1], sizeof notices[1]);
            notice2Time = ChatNow();
            notice2On = true;
            return;
        }
        case ChatOpcode::kCountNotice: {
            const uint32_t v = GetU32(body);
            const TraceArg args[] = {TraceArg(v)};
            if (scratch)
                FormatTraceText(MainText(1755), args, 1, scratch, MsgTable::kTextSize);
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
            // Only a count of exactly 15 starts the timer; other counts leave a running one
            // untouched.
            if (v == 15) {
                timer15Start = ChatNow();
                timer15On = true;
            }
            return;
        }
        case ChatOpcode::kValueNotice: {
            const TraceArg args[] = {TraceArg(GetU32(body))};
            if (scratch)
                FormatTraceText(MainText(2675), args, 1, scratch, MsgTable::kTextSize);
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
            return;
        }
        case ChatOpcode::kBalloon: {
            // Bytes 2 and 3 of the body are not read; the speech number starts at offset 4.
            const int32_t objectId = static_cast<int16_t>(GetU16(body));
            const auto speech = static_cast<int32_t>(GetU32(body + 4));
            CBalloonMng* balloons = ChatWorld().balloons ? ChatWorld().balloons() : nullptr;
            // balloonOff is called only after a balloon was made, so a failure leaves the object's
            // state as it was.
            if (!balloons || !balloons->CreateBalloon(objectId, speech)) {
                LogLine("%s", "[!!!Warning!!!] 말풍선 생성 실패");
                return;
            }
            if (ChatWorld().balloonOff)
                ChatWorld().balloonOff(objectId);
            return;
        }
        default:
            return;
    }
}

void InterChat::Balloon(int32_t senderId, const char* filtered, int kind) {
    if (ChatWorld().chatBalloon)
        ChatWorld().chatBalloon(senderId, filtered, kind);
}

// Handles a line in two passes by type. The first switch takes the types that use the text as
// received or read the payload as numbers; the rest go through FilterChatText and the second
// switch. Where a new type is placed therefore decides whether its words are filtered.
void InterChat::OnChatLine(const uint8_t* received, int32_t senderId) {
    ChatLinePacket line;
    // The packet is const and FormatServerText writes into the payload, so the work is done on a
    // copy.
    std::memcpy(line.payload, received, ChatLine::kPayloadSize);
    char filtered[kFilterBufferSize] = {};
    FormatServerText(line.payload);
    char name[ChatLine::kNameSize + 1] = {};
    line.Name(name, sizeof name);
    char text[ChatLine::kTextSize + 1] = {};
    line.Text(text, sizeof text);
    const uint8_t type = line.Type();
    const auto& world = ChatWorld();
    char* scratch = Scratch();
    switch (type) {
        case 203:
            return;
        case ChatMode::kNotify: {
            // These lines count only on maps 801 and 4001. Without a currentMap hook the map is 0
            // and the line is dropped.
            const int map = world.currentMap ? world.currentMap() : 0;
            if (map != 801 && map != 4001)
                return;
            AddMessageUnit(MessageUnit::MessageUnitNamed(name, text, 9, true, 1, 0xFF00FF00u));
            if (world.forceWarStatus) {
                char status[200];
                std::snprintf(status, sizeof status, "%s : %s", name, text);
                world.forceWarStatus(status);
            }
            return;
        }
        case 201: {
            const int16_t number = line.S16(2);
            const int8_t index = static_cast<int8_t>(line.payload[4]);
            // The index is a signed byte from the server, so both ends are checked before it
            // reaches the list; outside 0 to 6 the message appears with an empty name.
            const std::string npc = index >= 0 && index < 7 ? NpcName(kNpcList[index]) : "";
            const TraceArg args[] = {TraceArg(npc)};
            if (scratch)
                FormatTraceText(MainText(number), args, 1, scratch, MsgTable::kTextSize);
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
            return;
        }
        case 104:
        case 105:
            AddMessageUnit(new MessageUnit(text, 9, 0, 0));
            return;
        case 8:
            ProcessNoticeCommand(line.payload + ChatLine::kText, ChatLine::kTextSize);
            return;
        case 15: case 16: case 17: case 18: case 50:
            // The text goes in as an argument of "%s", so a percent sign sent by the server is
            // shown and not taken as a conversion.
            if (scratch)
                std::snprintf(scratch, MsgTable::kTextSize, "%s", text);
            AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
            return;
        default:
            break;
    }
    // An empty text yields 0 and ends the line here, so none of the types below ever sees an empty
    // text.
    if (FilterChatText(text, filtered, kFilterBufferSize) == 0)
        return;
    switch (type) {
        case 14:
        case 204:
            if (Options().bShowShouts == 1) {
                // QueueBanner takes the whole payload, so the filtered words are put back into its
                // text field, cut to 79 bytes, with the rest cleared so that no unfiltered
                // remainder stays behind.
                std::memset(line.payload + ChatLine::kText, 0, ChatLine::kTextSize);
                std::memcpy(line.payload + ChatLine::kText, filtered,
                            strnlen(filtered, kBannerTextKept));
                QueueBanner(line.payload);
            }
            return;
        case 11: {
            MessageUnit* unit = MessageUnit::MessageUnitNamed(name, filtered, 11, true, 0, 0);
            // A true result from tradeLine passes ownership of the unit to it; when the hook is
            // absent or declines, the unit must be deleted here. The type 27 case below follows
            // the same rule.
            if (!world.tradeLine || !world.tradeLine(unit))
                delete unit;
            return;
        }
        case 27: {
            MessageUnit* unit = MessageUnit::MessageUnitNamed(name, filtered, 27, true, 0, 0);
            if (!world.abilityResetLine || !world.abilityResetLine(unit))
                delete unit;
            return;
        }
        case 12:
            // The text of this type is a message number in decimal, not words to show.
            AddSysMessage(std::atoi(filtered), 12);
            return;
        case 52: {
            // The text is an item id in decimal. Text that is no number gives 0 and skips the
            // lookup; without an item the unit is still added, with an empty text.
            const uint64_t id = std::strtoull(filtered, nullptr, 10);
            const ItemRecord* item = id ? FindItemRecord(id) : nullptr;
            char out[256] = {};
            if (item) {
                const std::string itemName(item->Name());
                const TraceArg args[] = {TraceArg(itemName)};
                FormatTraceText(MainText(2603), args, 1, out, sizeof out);
            }
            AddMessageUnit(new MessageUnit(out, 9, 0, 0));
            return;
        }
        case ChatMode::kWhisper:
            OnWhisper(name, filtered, senderId);
            return;
        default:
            // Other players' words stay out of the process log, whoever reads it; the own
            // line coming back is noted without its words.
            if (world.ownId && senderId == world.ownId())
                LogLine("Chat: own line back on channel %d", type);
            AddMessageUnit(MessageUnit::MessageUnitNamed(name, filtered, type, true, 0, 0));
            Balloon(senderId, filtered, type);
            return;
    }
}

// Either shows the whisper or answers it automatically, depending on the option. The player's own
// whispers also come back through here and are recognised by the sender id.
void InterChat::OnWhisper(const char* name, const char* filtered, int32_t senderId) {
    const auto& world = ChatWorld();
    // The options window writes 0 for "answer whispers automatically".
    if (Options().bAcceptWhisper != 0) {
        char label[kWhisperLabelSize];
        const bool echo = world.ownId && senderId == world.ownId();
        std::snprintf(label, sizeof label, "%s%s", name, MainText(echo ? 183 : 184));
        // The precision caps the remembered name at 18 bytes. It is set for both directions, so
        // partner follows the latest whisper shown.
        std::snprintf(partner, sizeof partner, "%.18s", name);
        if (echo)
            Shortcut('W');
        if (echo)
            LogLine("Chat: own whisper back");
        else
            LogLine("Chat: whisper received");
        AddMessageUnit(MessageUnit::MessageUnitNamed(label, filtered, ChatMode::kWhisper, true, 0, 0));
        Balloon(senderId, filtered, ChatMode::kWhisper);
        return;
    }
    // The notice that whispers are being answered automatically appears once; nothing here clears
    // the flag.
    if (!autoReplyNoticeShown) {
        AddSysMessage(kAutoReplyText, 9);
        autoReplyNoticeShown = 1;
    }
    // After an automatic answer the next whisper is swallowed and only clears the flag. The answer
    // itself comes back as a whisper, and without this it would be answered in turn, without end.
    // So whispers are answered alternately: the first is, the next is not, the third is again,
    // whoever sent them.
    if (replySent) {
        replySent = 0;
        return;
    }
    ChatLinePacket reply;
    reply.SetType(ChatMode::kWhisper);
    reply.SetName(name, 19);
    reply.SetText(MainText(kAutoReplyText), kAutoReplyLimit);
    uint8_t wire[ChatLine::kWholeBytes];
    // Request fills the wire buffer and returns the number of bytes to send.
    const int n = reply.Request(wire, true);
    if (world.send)
        world.send(wire, n);
    replySent = 1;
}

// Applies the server's verdict on using a shout item: kind 1 uses up the item in its slot and
// reports it, kinds 2 to 4 only show a message. The marks are cleared first, whatever the kind, so
// that a refusal or an unknown kind does not leave them standing.
void InterChat::OnShoutItemResult(const uint8_t* p) {
    const auto& world = ChatWorld();
    if (world.clearShoutItemMarks)
        world.clearShoutItemMarks();
    const uint16_t kind = GetU16(p), shown = GetU16(p + 2), slot = GetU16(p + 4);
    // The 64-bit serial and item id each arrive as two 32-bit halves, low half first.
    const uint64_t serial = GetU32(p + 6) | static_cast<uint64_t>(GetU32(p + 10)) << 32;
    const uint64_t item = GetU32(p + 14) | static_cast<uint64_t>(GetU32(p + 18)) << 32;
    const auto count = static_cast<int16_t>(GetU16(p + 22));
    const uint32_t option = GetU32(p + 24);
    // Four consecutive item ids have message texts of their own; every other item uses the general
    // ones.
    const bool big = item >= 1007000025u && item <= 1007000028u;
    char* scratch = Scratch();
    if (kind == 1) {
        // The slot comes from the server and is checked before it is passed on as a bag position;
        // a bad one is logged and changes nothing in the bag.
        if (slot > kBagSlotLimit) {
            LogLine("UseSajahoo slot error");
            return;
        }
        if (world.useShoutItem)
            world.useShoutItem(slot, item, serial, count, option);
        if (scratch)
            std::snprintf(scratch, MsgTable::kTextSize, "%d%s", shown, MainText(big ? 1096 : 904));
        AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
    } else if (kind >= 2 && kind <= 4) {
        // The refusal texts stand in order of kind: kind 3 shows 906, or 1098 for the four special
        // items.
        AddSysMessage((big ? 1097 : 905) + (kind - 2), 9);
    }
}

namespace {

// Sorts a value into ranks 1 to 7. The bounds up to 100000 belong to the lower rank, the last two
// to the higher: 100000 is rank 4, 100001 is rank 5, but 600000 is already rank 6.
int ValueRank(uint32_t v) {
    if (v <= 1000) return 1;
    if (v <= 15000) return 2;
    if (v <= 50000) return 3;
    if (v <= 100000) return 4;
    if (v < 600000) return 5;
    if (v < 1200000) return 6;
    return 7;
}

// From rank 4 up, grade 1 has its own text; below that the grade makes no difference. A value of
// 700000 is rank 6, so it gives 2109 for grade 1 and 2104 for the others. The text numbers do not
// run in rank order.
int RankText(uint32_t value, int grade) {
    switch (ValueRank(value)) {
        case 1: return 2100;
        case 2: return 2106;
        case 3: return 2101;
        case 4: return grade == 1 ? 2107 : 2102;
        case 5: return grade == 1 ? 2108 : 2103;
        case 6: return grade == 1 ? 2109 : 2104;
        default: return grade == 1 ? 2110 : 2105;
    }
}

int GradeText(int grade) {
    // Grades of 1 and below share text 532; above that the number rises with the grade, so grade 3
    // gives 534.
    return grade <= 1 ? 532 : 531 + grade;
}

}  // namespace

// The packet describes two sides, and the kind in its last two bytes selects which one the line is
// about: kind 1 takes side B and text 3846, kind 2 side A and text 3847. Other kinds are ignored.
void InterChat::OnRankNotice(const uint8_t* p) {
    const uint16_t kind = GetU16(p + 52);
    if (kind != 1 && kind != 2)
        return;
    const std::string nameA = FieldText(p, 16), nameB = FieldText(p + 16, 16);
    const std::string map = ChatMapName(static_cast<int32_t>(GetU32(p + 32)));
    const uint32_t number = GetU32(p + 36);
    // The sides are in opposite order here: the names come A then B, the grades and values B then
    // A.
    const int gradeB = static_cast<int16_t>(GetU16(p + 40)),
              gradeA = static_cast<int16_t>(GetU16(p + 42));
    const uint32_t valueB = GetU32(p + 44), valueA = GetU32(p + 48);
    const bool b = kind == 1;
    const int grade = b ? gradeB : gradeA;
    // The number is sent counting from 0 and shown counting from 1. A map missing from the table
    // leaves its place in the line empty.
    const TraceArg args[] = {TraceArg(b ? nameB : nameA), TraceArg(map), TraceArg(number + 1),
                             TraceArg(MainText(GradeText(grade))),
                             TraceArg(MainText(RankText(b ? valueB : valueA, grade)))};
    char line[512];
    FormatTraceText(MainText(b ? 3846 : 3847), args, 5, line, sizeof line);
    if (b)
        AddMessageUnit(new MessageUnit(line, 3, 1, 0xFFFF0000u));
    else
        AddMessageUnit(new MessageUnit(line, 3, 0, 0xFFFFFFFFu));
}
