/*
 * Builds, cuts and describes the packets of two protocols. A game packet has a six-byte header of
 * id, opcode and payload size, and travels inside a frame with start and end markers; a session
 * packet has only an opcode and a body length and travels bare. The cutting functions take the
 * front of a receive buffer and yield one packet, a request for more bytes or an error. The
 * describing functions turn a cut packet into one log line and keep passwords, codes and tickets
 * out of it. Nothing here keeps state between calls.
 */
#include "devserver/Protocol.h"

#include <lzf.h>

#include <cstdio>

namespace devserver {

// Returns string literals, so the caller may keep the pointer and must not free it. An unlisted
// opcode gives UNKNOWN, which is why DescribeGamePacket prints the number beside the name. Two
// constants with the same value would not compile in this switch.
const char* GameOpcodeName(uint16_t opcode) {
    using namespace game;
    switch (opcode) {
        case kGameLogin:
            return "GAME_LOGIN";
        case kGameLoginReply:
            return "GAME_LOGIN_REPLY";
        case kLeaveSelect:
            return "LEAVE_SELECT";
        case kLeaveSelectReply:
            return "LEAVE_SELECT_REPLY";
        case kEnterWorld:
            return "ENTER_WORLD";
        case kGameStartResult:
            return "GAMESTART_RESULT";
        case kMove:
            return "MOVE";
        case kTerrainRequest:
            return "TERRAIN_REQUEST";
        case kChat:
            return "CHAT";
        case kCharacterList:
            return "CHARACTER_LIST";
        case kCharacterEntry:
            return "CHARACTER_ENTRY";
        case kCreateCharacter:
            return "CREATE_CHARACTER";
        case kCreateReply:
            return "CREATE_REPLY";
        case kStop:
            return "STOP";
        case kDeleteCharacter:
            return "DELETE_CHARACTER";
        case kDeleteReply:
            return "DELETE_REPLY";
        case kLoadingFinished:
            return "LOADING_FINISHED";
        case kNameCheck:
            return "NAME_CHECK";
        case kNameCheckReply:
            return "NAME_CHECK_REPLY";
        case kCharactersLeave:
            return "CHARACTERS_LEAVE";
        case kCharacterRecords:
            return "CHARACTER_RECORDS";
        case kOwnGauges:
            return "OWN_GAUGES";
        case kOwnExperience:
            return "OWN_EXPERIENCE";
        case kOwnCharacterRecord:
            return "OWN_CHARACTER_RECORD";
        case kOwnMoney:
            return "OWN_MONEY";
        case kOwnFullRecord:
            return "OWN_FULL_RECORD";
        case kOwnGrade:
            return "OWN_GRADE";
        case kCharacterMoves:
            return "CHARACTER_MOVES";
        case kChatLine:
            return "CHAT_LINE";
        case kTimeChange:
            return "TIME_CHANGE";
        case kAnswerRequest:
            return "ANSWER_REQUEST";
        case kAnswer:
            return "ANSWER";
        case kKeepAlive:
            return "KEEP_ALIVE";
        case kBundle:
            return "BUNDLE";
        case kZoneLoginOrder:
            return "ZONE_LOGIN_ORDER";
        case kZoneLoginConfirm:
            return "ZONE_LOGIN_CONFIRM";
        case kMapEntryReply:
            return "MAP_ENTRY_REPLY";
        case kMapReady:
            return "MAP_READY";
        case kMapLoaded:
            return "MAP_LOADED";
        case kWebMallRequest:
            return "WEB_MALL_REQUEST";
        case kItemUse:
            return "ITEM_USE";
        case kShortcutRequest:
            return "SHORTCUT_REQUEST";
        case kShortcutResult:
            return "SHORTCUT_RESULT";
        case kBagContents:
            return "BAG_CONTENTS";
        case kServerClock:
            return "SERVER_CLOCK";
        case kItemCoolTime:
            return "ITEM_COOL_TIME";
        case kDiscardItem:
            return "DISCARD_ITEM";
        case kTargetItemUse:
            return "TARGET_ITEM_USE";
        case kNameChangeCheck:
            return "NAME_CHANGE_CHECK";
        case kUpgradeRequest:
            return "UPGRADE_REQUEST";
        case kRepairRequest:
            return "REPAIR_REQUEST";
        case kMoveItem:
            return "MOVE_ITEM";
        case kNpcDeal:
            return "NPC_DEAL";
        case kStorageDeal:
            return "STORAGE_DEAL";
        case kTradeOffer:
            return "TRADE_OFFER";
        case kZoneLogin:
            return "ZONE_LOGIN";
        case kZoneLoginResult:
            return "ZONE_LOGIN_RESULT";
        case kReadyNotice:
            return "READY_NOTICE";
        case kNextSceneRequest:
            return "NEXT_SCENE_REQUEST";
        case kNextScene:
            return "NEXT_SCENE";
        case kMergeListRequest:
            return "MERGE_LIST_REQUEST";
        case kMergeList:
            return "MERGE_LIST";
        case kMergeDetailsRequest:
            return "MERGE_DETAILS_REQUEST";
        case kMergeDetails:
            return "MERGE_DETAILS";
        case kMergeChoice:
            return "MERGE_CHOICE";
        case kMergeReply:
            return "MERGE_REPLY";
        case kGameError:
            return "GAME_ERROR";
        default:
            return "UNKNOWN";
    }
}

// Three names, for the login reply, the server list reply and the connect info, are spelled
// SM_..._ACK and do not follow their constants, so search the logs for the text given here.
const char* SessionOpcodeName(uint16_t opcode) {
    using namespace session;
    switch (opcode) {
        case kLogin:
            return "LOGIN";
        case kAutoLogin:
            return "AUTO_LOGIN";
        case kServerList:
            return "SERVER_LIST";
        case kSelectServer:
            return "SELECT_SERVER";
        case kNewSecondPassword:
            return "NEW_SECOND_PASSWORD";
        case kCheckSecondPassword:
            return "CHECK_SECOND_PASSWORD";
        case kCheckIdentity:
            return "CHECK_IDENTITY";
        case kSecondPasswordStatus:
            return "SECOND_PASSWORD_STATUS";
        case kLoginReply:
            return "SM_LOGIN_ACK";
        case kServerListReply:
            return "SM_SERVERLIST_ACK";
        case kNotice:
            return "NOTICE";
        case kNewSecondPasswordReply:
            return "NEW_SECOND_PASSWORD_REPLY";
        case kCheckSecondPasswordReply:
            return "CHECK_SECOND_PASSWORD_REPLY";
        case kCheckIdentityReply:
            return "CHECK_IDENTITY_REPLY";
        case kSecondPasswordStatusReply:
            return "SECOND_PASSWORD_STATUS_REPLY";
        case kConnectInfo:
            return "SM_CONNECTINFO_ACK";
        case kError:
            return "ERROR";
        case kClose:
            return "CLOSE";
        default:
            return "UNKNOWN";
    }
}

// The size field counts the payload without the header: 40 bytes of payload give size 40 in a
// packet of 46 bytes. A size_field of zero or more is written in its place while the payload still
// goes out whole, so the header can be made to disagree with the content; a negative value means
// the real size.
Bytes MakeGamePacket(uint16_t id, uint16_t opcode, const Bytes& payload, int size_field) {
    Bytes out;
    out.reserve(game::kHeaderSize + payload.size());
    ByteWriter w(out);
    w.U16(id);
    w.U16(opcode);
    w.U16(size_field >= 0 ? static_cast<uint32_t>(size_field)
                          : static_cast<uint32_t>(payload.size()));
    w.Raw(payload.data(), payload.size());
    return out;
}

// The frame's length counts the packet with its header but not the markers, so a 46-byte packet
// carries length 46 and fills 52 bytes. The end marker is the start marker reversed. CutGameFrame
// undoes exactly this layout.
Bytes FrameGamePacket(const Bytes& packet) {
    Bytes out;
    out.reserve(packet.size() + game::kFrameOverhead);
    ByteWriter w(out);
    w.U8(0xAA);
    w.U8(0x55);
    w.U16(static_cast<uint32_t>(packet.size()));
    w.Raw(packet.data(), packet.size());
    w.U8(0x55);
    w.U8(0xAA);
    return out;
}

// Packs several game packets, each with its own header but without a frame, into one compressed
// packet. An empty result means that no bundle could be made, and the caller has to check for it.
Bytes MakeBundle(const std::vector<Bytes>& packets) {
    Bytes plain;
    for (const Bytes& p : packets)
        plain.insert(plain.end(), p.begin(), p.end());
    // The count and both lengths are signed 16-bit on the wire.
    if (packets.empty() || packets.size() > 0x7FFF || plain.size() > 0x7FFF)
        return {};
    constexpr size_t kBundleHead = 10;
    // Data that does not compress grows slightly under LZF, so the buffer is larger than the
    // input: 3200 bytes get 3200 + 200 + 64 = 3464. lzf_compress returns 0 when its output does
    // not fit.
    Bytes compressed(plain.size() + plain.size() / 16 + 64);
    unsigned int c = lzf_compress(plain.data(), static_cast<unsigned int>(plain.size()),
                                  compressed.data(), static_cast<unsigned int>(compressed.size()));
    // The compressed length must fit a signed 16-bit field, and the packet with its ten leading
    // bytes must stay within the server packet limit.
    if (c == 0 || c > 0x7FFF || kBundleHead + c > game::kMaxServerPacket)
        return {};
    Bytes out;
    ByteWriter w(out);
    // The number of packets takes the place of the id in the usual header. The size field then
    // covers the two lengths and the data: 500 compressed bytes give size 504 and a packet of 510
    // bytes.
    w.U16(static_cast<uint32_t>(packets.size()));
    w.U16(game::kBundle);
    w.U16(4 + c);
    w.U16(c);
    w.U16(static_cast<uint32_t>(plain.size()));
    w.Raw(compressed.data(), c);
    return out;
}

// The opcode comes first and the length counts the body only. There are no markers, so a
// length_field that differs from the body also shifts where the receiver looks for the next
// packet.
Bytes MakeSessionPacket(uint16_t opcode, const Bytes& body, int length_field) {
    Bytes out;
    ByteWriter w(out);
    w.U16(opcode);
    w.U16(length_field >= 0 ? static_cast<uint32_t>(length_field)
                            : static_cast<uint32_t>(body.size()));
    w.Raw(body.data(), body.size());
    return out;
}

// Sets packet and consumed only for kPacket, and why only for kBad. On kNeedMore the caller keeps
// its bytes and calls again with more; after a packet it drops the consumed bytes before the next
// call.
CutResult CutGameFrame(const uint8_t* data, size_t n, size_t max_packet, Bytes* packet,
                       size_t* consumed, std::string* why) {
    // Each marker byte is checked as soon as it is there, so a stream that starts wrongly is
    // refused at its first byte instead of waiting for a length.
    if (n >= 1 && data[0] != 0xAA) {
        *why = "no start marker";
        return CutResult::kBad;
    }
    if (n >= 2 && data[1] != 0x55) {
        *why = "no start marker";
        return CutResult::kBad;
    }
    if (n < 4)
        return CutResult::kNeedMore;
    size_t len = static_cast<size_t>(data[2] | (data[3] << 8));
    // The length is judged before the rest is awaited; otherwise a huge value would keep the
    // caller collecting bytes. The lower bound guarantees a whole header in every packet handed
    // out.
    if (len < game::kHeaderSize || len > max_packet) {
        *why = "frame length " + std::to_string(len);
        return CutResult::kBad;
    }
    if (n < len + game::kFrameOverhead)
        return CutResult::kNeedMore;
    // With length 46 the packet fills bytes 4 to 49, and the end marker must be at bytes 50 and
    // 51. The wait above ensures that both can be read.
    if (data[4 + len] != 0x55 || data[5 + len] != 0xAA) {
        *why = "no end marker";
        return CutResult::kBad;
    }
    // The packet keeps its header but loses the markers, while consumed counts them: 46 bytes
    // handed out, 52 used up.
    packet->assign(data + 4, data + 4 + len);
    *consumed = len + game::kFrameOverhead;
    return CutResult::kPacket;
}

// Follows the same contract as CutGameFrame, but with no markers to check, only a body length
// above max_body is an error. An empty body is valid and gives a packet that is just the header.
CutResult CutSessionPacket(const uint8_t* data, size_t n, size_t max_body, Bytes* packet,
                           size_t* consumed, std::string* why) {
    if (n < session::kHeaderSize)
        return CutResult::kNeedMore;
    size_t len = static_cast<size_t>(data[2] | (data[3] << 8));
    if (len > max_body) {
        *why = "body length " + std::to_string(len);
        return CutResult::kBad;
    }
    if (n < session::kHeaderSize + len)
        return CutResult::kNeedMore;
    packet->assign(data, data + session::kHeaderSize + len);
    *consumed = session::kHeaderSize + len;
    return CutResult::kPacket;
}

namespace {

// Keeps text from the network on one log line. Control characters, quotes, backslashes and bytes
// from 0x7F up become hex escapes, so a quote is written as \x22 and cannot be taken for the end
// of the text.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: as a signed char, byte 0xE9 would be negative, pass the test for
    // control characters by accident and print as more than two hex digits.
    for (unsigned char c : s) {
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Num(double v) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros: 12.5 stays 12.5, but 1234567
    // becomes 1.23457e+06. Logged coordinates can therefore be rounded.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Vec(float x, float y, float z) {
    return "(" + Num(x) + ", " + Num(y) + ", " + Num(z) + ")";
}

}  // namespace

// Reads the fields in wire order and checks the reader once at the end. A packet that runs out
// early still gives a full line, marked as short, and its last values may then not come from the
// packet.
std::string DescribeGamePacket(const Bytes& packet) {
    ByteReader r(packet);
    uint16_t id = r.U16();
    uint16_t opcode = r.U16();
    uint16_t size = r.U16();
    // Both the size field and the real byte count are shown, so a mismatch stands out: in a
    // consistent packet bytes is size plus 6.
    std::string s = std::string(GameOpcodeName(opcode)) + " (" + std::to_string(opcode) +
                    ") id=" + std::to_string(id) + " size=" + std::to_string(size) +
                    " bytes=" + std::to_string(packet.size());
    if (!r.ok())
        return s + " truncated header";
    using namespace game;
    switch (opcode) {
        case kGameLogin: {
            std::string account = r.FixedText(31);
            std::string version = r.FixedText(16);
            // Skipped bytes must still be counted, or the later fields shift: 31 + 16 + 17 puts
            // the version word at payload byte 64.
            r.Skip(17);
            uint16_t version_word = r.U16();
            uint16_t channel = r.U16();
            std::string address = r.FixedText(16);
            std::string mac = r.FixedText(12);
            s += " account=" + Quote(account) + " version=" + Quote(version) + "/" +
                 std::to_string(version_word) + " channel=" + std::to_string(channel) +
                 " address=" + Quote(address) + " mac=" + Quote(mac);
            break;
        }
        case kEnterWorld:
            s += " slot=" + std::to_string(r.U8());
            break;
        case kMove:
        case kStop: {
            uint8_t style = r.U8();
            r.Skip(3);
            // Variables declared in a row are read from left to right, which matches the wire.
            // Calling F32 directly in the arguments of Vec would leave the order to the compiler.
            float dx = r.F32(), dy = r.F32(), dz = r.F32();
            float cx = r.F32(), cy = r.F32(), cz = r.F32();
            uint32_t word = r.U32();
            float dist = r.F32();
            uint16_t target = r.U16();
            s += " style=" + std::to_string(style) + " to=" + Vec(dx, dy, dz) +
                 " from=" + Vec(cx, cy, cz) + " move-word=" + std::to_string(word) +
                 " distance=" + Num(dist) + " target=" + std::to_string(target);
            break;
        }
        case kChat: {
            uint8_t type = r.U8();
            std::string name = r.FixedText(21);
            uint8_t len = r.U8();
            // A plain line is sent cut after its text, so the text field may be short.
            size_t take = r.remaining() < 128 ? r.remaining() : 128;
            std::string text = r.FixedText(take);
            // The length byte can shorten the text but not extend it: with length 5, anything
            // after the fifth character is dropped.
            if (text.size() > len)
                text.resize(len);
            s += " type=" + std::to_string(type) + " name=" + Quote(name) + " text=" + Quote(text);
            break;
        }
        case kCreateCharacter: {
            std::string name = r.FixedText(15);
            r.Skip(1);
            uint8_t cls = r.U8();
            uint8_t second = r.U8();
            uint16_t colour = r.U16();
            uint8_t fourth = r.U8();
            uint8_t voice = r.U8();
            uint8_t kind = r.U8();
            s += " name=" + Quote(name) + " class=" + std::to_string(cls) +
                 " second=" + std::to_string(second) + " colour=" + std::to_string(colour) +
                 " fourth=" + std::to_string(fourth) + " voice=" + std::to_string(voice) +
                 " kind=" + std::to_string(kind);
            break;
        }
        case kDeleteCharacter: {
            int32_t version = r.I32();
            int32_t own = r.I32();
            int32_t slot = r.I32();
            // These twenty bytes are passed over without being copied, so the code cannot reach
            // the log.
            r.Skip(16 + 4);
            std::string name = r.FixedText(16);
            s += " version=" + std::to_string(version) + " own-id=" + std::to_string(own) +
                 " slot=" + std::to_string(slot) + " code=<hidden> name=" + Quote(name);
            break;
        }
        case kNameCheck:
            s += " name=" + Quote(r.FixedText(15));
            break;
        case kZoneLogin:
        case kZoneLoginConfirm: {
            std::string account = r.FixedText(20);
            // The ticket is skipped for the same reason as the code above; both zone login opcodes
            // share this layout.
            r.Skip(16);
            uint16_t version = r.U16();
            std::string host = r.FixedText(16);
            std::string mac = r.FixedText(12);
            s += " account=" + Quote(account) +
                 " ticket=<hidden> version=" + std::to_string(version) + " host=" + Quote(host) +
                 " mac=" + Quote(mac);
            break;
        }
        default:
            break;
    }
    if (!r.ok())
        s += " (short)";
    return s;
}

// Unlike the game version, this has no early return for a cut header; such a packet falls through
// to the short mark at the end. The opcode is printed in hex, so 258 appears as 0x0102.
std::string DescribeSessionPacket(const Bytes& packet) {
    ByteReader r(packet);
    uint16_t opcode = r.U16();
    uint16_t len = r.U16();
    char head[64];
    std::snprintf(head, sizeof head, " (0x%04X) length=%u", opcode, len);
    std::string s = std::string(SessionOpcodeName(opcode)) + head;
    using namespace session;
    switch (opcode) {
        case kLogin:
        case kAutoLogin: {
            std::string account = r.Text16();
            // The password is read and thrown away: the read makes a missing one count as short,
            // and the line shows only a fixed placeholder.
            r.Text16();
            s += " account=" + Quote(account) + " password=<hidden>";
            break;
        }
        case kSelectServer: {
            uint32_t group = r.U32();
            uint32_t server = r.U32();
            uint8_t version = r.U8();
            s += " group=" + std::to_string(group) + " server=" + std::to_string(server) +
                 " version=" + std::to_string(version);
            // The last text is optional. Reading it only when bytes remain keeps a request that
            // ends after the version from being marked as short.
            if (r.remaining() > 0)
                s += " mac=" + Quote(r.Text16());
            break;
        }
        case kNewSecondPassword:
        case kCheckSecondPassword:
            r.Text16();
            s += " password=<hidden>";
            break;
        case kCheckIdentity:
            s += " account=" + Quote(r.Text16());
            // Read only to move past it and to notice when it is missing, as with the password of
            // a login.
            r.Text16();
            s += " identity=<hidden>";
            break;
        case kSecondPasswordStatus:
            s += " value=" + std::to_string(r.U8());
            break;
        default:
            break;
    }
    if (!r.ok())
        s += " (short)";
    return s;
}

}  // namespace devserver
