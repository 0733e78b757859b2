/*
 * Takes one game packet, counts or drops it, shows it to the parser object and then to the
 * interface objects, and last runs the handler its opcode selects. That order matters, because the
 * receivers share the same bytes and an earlier one may change what a later one reads. What must
 * outlive a packet (names, game time, weather flag, frame flag) stays in file-level variables
 * behind the accessors. Receive only raises the packet counter; the main loop has to reset it
 * through PacketCounter(), or throttled opcodes stay blocked on the crowded maps.
 */
#include "net/PacketDispatcher.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CharParserDetail.h"
#include "net/CombatMessages.h"
#include "net/EncryptedMessage.h"
#include "net/GameEntry.h"
#include "net/HeaderOnlyRequest.h"
#include "net/MapNumberLink.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "net/NetSettings.h"
#include "platform/base/Clock.h"

namespace {

InputLogKind gThrottled("throttled packet");
InputLogKind gGameStartFailed("failed game start");

int gPacketCounter = 0;
int gFrameRunning = 0;
char gServerNames[kServerNameCount * kServerNameSize] = {};
int32_t gGameTime = 0;
int gWeatherFlag = 0;
int gDispatchLength = 0;


constexpr int kMapManagerTimeMessage = 1045;

// The acknowledgement goes out before the result is read, so the server gets it for a failed start
// too. The item-action flag is likewise cleared on each path.
void HandleGameStart(NetReader& r, uint16_t id) {
    NetHooks& hooks = NetServices();
    SendHeaderOnly(DispatchOpcode::kGameStartAck);
    // The header is id at 0, opcode at 2 and size at 4, so the payload starts at 6. A packet
    // without one reads as result 0 and takes the failure branch.
    r.Seek(6);
    const int32_t result = r.S32();
    if (result == 1 && !charparser::OwnCharacter()) {
        // The entry's character records never made the own character (they were cut short or
        // left it out): there is no one to play, so the start fails as a refused one does.
        LogInputLine(gGameStartFailed,
                     "GAMESTART_Failed!!: no own character from the world entry");
        hooks.OpenInterExit(2);
    } else if (result == 1) {
        // The id is stored first, so whatever the start step calls already finds it set.
        SetOwnObjectId(id);
        hooks.RunGameStartStep();
    } else {
        ObjectDebugPrint("CMD_GAMESTART_RESULT:Failed!!:%d", result);
        LogInputLine(gGameStartFailed, "GAMESTART_Failed!!:%d", result);
        hooks.OpenInterExit(2);
    }
    hooks.ClearItemActionBusy();
}

// The four fields start at 4, right after the opcode, so a full message is 20 bytes. A shorter one
// is dropped whole, since its missing fields would read as zeros and pass for real values.
void HandleObjectMessage(NetReader& r) {
    r.Seek(4);
    const int32_t objectId = r.S32();
    const int32_t kind = r.S32();
    const int32_t param = r.S32();
    const int32_t extra = r.S32();
    if (r.Overrun() || !IsServerDeliverableKind(kind))
        return;
    if (OBJECT* o = FindObjectById(objectId))
        o->OnMessage(kind, param, extra);
}

void HandleTimeChange(NetReader& r) {
    NetHooks& hooks = NetServices();
    // With the device lost, the whole message is skipped: neither time nor weather is stored, and
    // the map manager hears nothing.
    if (hooks.DeviceLost())
        return;
    r.Seek(6);
    const int32_t time = r.S32();
    r.Seek(9);
    const uint8_t weather = r.U8();
    // 0 leaves weather and flag as they are, 1 turns snow on, 2 turns it off. Another value only
    // makes sure the controller exists.
    if (weather != 0) {
        hooks.EnsureWeatherController();
        if (weather == 1) {
            hooks.SetWeather(1);
            gWeatherFlag = 1;
        } else if (weather == 2) {
            hooks.SetWeather(0);
            gWeatherFlag = 0;
        }
    }
    gGameTime = time;
    // The map manager gets the low 16 bits as a signed number: a time of 40000 arrives as -25536.
    if (OBJECT* map = FindFirstObjectOfClass(ObjectClassId::kMapManager))
        map->OnMessage(kMapManagerTimeMessage, static_cast<int16_t>(time & 0xFFFF), 0);
}

// A count of 0 or less keeps the names from the previous list; a positive one replaces all five
// slots, even when it brings fewer names.
void HandleNameList(const uint8_t* packet, int length) {
    NetReader r(packet, length);
    r.Seek(6);
    const int32_t n = r.S32();
    if (n <= 0)
        return;
    // Clearing first gives each slot its terminator and removes the tail of a longer old name.
    std::memset(gServerNames, 0, sizeof gServerNames);
    const int take = n < kServerNameCount ? n : kServerNameCount;
    for (int i = 0; i < take; ++i) {
        // Names follow the count in steps of 15 bytes, so the third starts at 40. If the packet
        // ends at 45, that slot gets 5 bytes and the loop stops at the next one.
        const int at = 10 + i * kServerNameSize;
        const int have = length - at;
        if (have <= 0)
            break;
        // The last byte of each slot stays the terminator the readers rely on.
        const int room = kServerNameSize - 1;
        std::memcpy(gServerNames + i * kServerNameSize, packet + at,
                    static_cast<size_t>(have < room ? have : room));
    }
}

void HandleAnswerRequest() {
    CLSock* c = GameConnection();
    if (!c)
        return;
    const std::string& text = GetNetSettings().answerText;
    // The text is cut to what fits in the packet buffer behind 6 header bytes and the 4-byte text
    // length.
    const int l = static_cast<int>(text.size()) > kGamePacketSize - 10
                      ? kGamePacketSize - 10
                      : static_cast<int>(text.size());
    GamePacket p;
    // The size field counts the text length field as well as the text. The default 32 digits give
    // size 36 and 42 bytes sent.
    p.SetHeader(0, DispatchOpcode::kAnswer, static_cast<uint16_t>(l + 4));
    PutU32(p.bytes + 6, static_cast<uint32_t>(l));
    std::memcpy(p.bytes + 10, text.data(), static_cast<size_t>(l));
    c->SendPacket(p.bytes, 10 + l);
}

// Decrypts the payload, follows an index in its first word to an object id, and marks that object
// if it is an NPC. Failed decryption, a bad index or an unknown id ends it silently.
void HandleEncrypted(const uint8_t* packet, int length) {
    // The payload runs from 6 to the end of what was dispatched; the size field is unsigned and
    // may not claim more than that.
    const int size = GetU16(packet + 4);
    if (size > length - kPacketHeaderSize)
        return;
    std::vector<uint8_t> out(static_cast<size_t>(size) + 16);
    const int got =
        DecryptServerMessage(out.data(), static_cast<int>(out.size()), packet + 6, size);
    if (got <= 0)
        return;
    NetReader r(out.data(), got);
    const int32_t k = r.S32();
    // k counts 4-byte words from the start of the decrypted data: k = 3 puts the id at byte 12 and
    // needs 16 bytes. The 64-bit product keeps a huge k from wrapping round and passing the test.
    if (k < 0 || static_cast<int64_t>(k) * 4 + 4 > got)
        return;
    r.Seek(k * 4);
    const int32_t objectId = r.S32();
    OBJECT* o = FindObjectById(objectId);
    if (o && o->classId == ObjectClassId::kNpc)
        NetServices().MarkNpcChecked(o, platform::base::GetTickCount());
}

bool IsThrottledMap(int map) {
    for (int m : kThrottleMaps)
        if (m == map)
            return true;
    return false;
}

}  // namespace

int& PacketCounter() {
    return gPacketCounter;
}
int& FrameRunning() {
    return gFrameRunning;
}
char* ServerNameList() {
    return gServerNames;
}
int32_t GameTimeValue() {
    return gGameTime;
}
int WeatherFlag() {
    return gWeatherFlag;
}
void ClearWeatherFlag() {
    gWeatherFlag = 0;
}
int ReceivedPacketLength() {
    return gDispatchLength;
}
// Saving the previous length lets scopes nest: with 40 outside and 12 inside, the answer is 12
// until the inner scope ends, then 40 again.
ReceivedPacketScope::ReceivedPacketScope(int length) : saved_(gDispatchLength) {
    gDispatchLength = length;
}
ReceivedPacketScope::~ReceivedPacketScope() {
    gDispatchLength = saved_;
}

// This is a list of what is allowed, so new kinds stay refused until added. kServerPacket must
// stay out, because its parameter is a packet address.
bool IsServerDeliverableKind(int kind) {
    return kind == ObjectMessageKind::kKeyRelease || kind == ObjectMessageKind::kKeyHeld;
}

// gDispatchLength is not reset here, because ReceivedPacketScope restores it by itself.
void ResetDispatcherForTests() {
    gPacketCounter = 0;
    gFrameRunning = 0;
    std::memset(gServerNames, 0, sizeof gServerNames);
    gGameTime = 0;
    gWeatherFlag = 0;
}

namespace {

// Out of line: every packet passes Receive, only a crowded map's surplus comes here, and its
// line buffer would otherwise widen every call's frame.
[[gnu::noinline, gnu::cold]] void LogThrottled(uint16_t opcode) {
    char line[128];
    safe_sprintf(line, sizeof line, "R: %X , %d ,%d", opcode, gPacketCounter,
                 NetServices().FramesPerSecond());
    LogInputLine(gThrottled, "%s", line);
}

// Of the two attack opcodes only kAttack2 is throttled; kAttack passes at any count.
bool ThrottledOpcode(uint16_t opcode) {
    return opcode == DispatchOpcode::kNpcMove || opcode == DispatchOpcode::kAttack2 ||
           opcode == DispatchOpcode::kThrottled137 || opcode == DispatchOpcode::kThrottled120;
}

}  // namespace

// The bytes must be writable although the parameter is const: the attack handlers take them as
// mutable. Anything shorter than id and opcode is ignored.
void Receive(const uint8_t* packet, int length) {
    if (!packet || length < 4)
        return;
    NetReader r(packet, length);
    const uint16_t id = r.U16();
    const uint16_t opcode = r.U16();

    // Done before the throttle and the receivers, so the pending mark is already gone when they
    // see the reply.
    if (opcode == GameOpcode::kNpcTalkReply)
        if (CLSock* c = GameConnection())
            c->ClearTalkPending();
    if (opcode != 101 && opcode != 103 && opcode != 104 && opcode != 107 && opcode != 116)
        ObjectDebugPrint("Receive()->command = %X", opcode);

    // The opcode first: it is in hand, the map number is a call.
    if (gPacketCounter > kThrottleLimit && ThrottledOpcode(opcode) &&
        IsThrottledMap(NetCurrentMapNumber())) {
        LogThrottled(opcode);
        return;
    }
    // Dropped packets are not counted. The test is greater-than, so starting from 0 the counter
    // reaches 31 before a throttled opcode is dropped; other opcodes still pass and keep raising
    // it.
    ++gPacketCounter;

    // This has to be a named object: it must live through the receivers and the switch, while a
    // temporary would restore the old length at once.
    const ReceivedPacketScope dispatched(length);
    const intptr_t address = reinterpret_cast<intptr_t>(packet);
    // The parser comes before the interface objects, so they see the packet as it left it.
    if (OBJECT* parser = CharParserObject())
        parser->OnMessage(ObjectMessageKind::kServerPacket, address, 0);
    ForEachObjectOfClass(ObjectClassId::kInterface, [address](OBJECT* o) {
        o->OnMessage(ObjectMessageKind::kServerPacket, address, 0);
    });
    if (opcode != DispatchOpcode::kChat && LogMgr::traceState != 0)
        TraceOpcode(1, opcode, "클라◀ ");

    // An opcode without a case is no error; the parser and the interface objects have already had
    // it.
    switch (opcode) {
        case DispatchOpcode::kGameStartResult:
            DumpPacketToFile("CMD_GAMESTART_RESULT.txt", packet);
            HandleGameStart(r, id);
            break;
        case DispatchOpcode::kLoadingFinished:
            DumpPacketToFile("NFY_LOADING_FINISHED.txt", packet);
            NetServices().RestartAppTimer();
            gFrameRunning = 1;
            break;
        case DispatchOpcode::kReturnToSelect:
            TearDownWorld(WorldTeardown::kToCharacterSelect);
            break;
        case DispatchOpcode::kAttack:
        case DispatchOpcode::kAttack2:
            // The parser has already adjusted the packet; both read the same bytes in place.
            HandleAttackResult(const_cast<uint8_t*>(packet), length);
            break;
        case DispatchOpcode::kAreaAttack:
            HandleAreaAttack(const_cast<uint8_t*>(packet), length);
            break;
        case DispatchOpcode::kEmote:
            HandleEmote(packet, length);
            break;
        case DispatchOpcode::kEffect119:
        case DispatchOpcode::kEffect126:
        case DispatchOpcode::kEffect127:
            HandleCharacterEffect(packet, length);
            break;
        case DispatchOpcode::kEnhanceEffect:
            HandleEnhanceEffect(packet, length);
            break;
        case DispatchOpcode::kObjectMessage:
            HandleObjectMessage(r);
            break;
        case DispatchOpcode::kUserStatus:
        case DispatchOpcode::kUserStatus2:
        case DispatchOpcode::kUserStatus3:
            DumpPacketToFile(opcode == DispatchOpcode::kUserStatus    ? "ACK_USER_STATUS.txt"
                             : opcode == DispatchOpcode::kUserStatus2 ? "ACK_USER_STATUS2.txt"
                                                                      : "ACK_USER_STATUS3.txt",
                             packet);
            // Only a status for the own object is passed on here, and the lookup may still find
            // none.
            if (id == OwnObjectId())
                if (OBJECT* o = FindObjectById(id))
                    o->OnMessage(ObjectMessageKind::kServerPacket, address, 0);
            break;
        case DispatchOpcode::kInventoryInfo:
            DumpPacketToFile("ACK_INVEN_INFO.txt", packet);
            break;
        case DispatchOpcode::kTimeChange:
            DumpPacketToFile("ACK_TIME_CHANGE.txt", packet);
            HandleTimeChange(r);
            // Set even when the handler returned early for a lost device.
            gFrameRunning = 1;
            break;
        case DispatchOpcode::kNameList:
            HandleNameList(packet, length);
            break;
        case DispatchOpcode::kEncryptedMessage:
            HandleEncrypted(packet, length);
            break;
        case DispatchOpcode::kAnswerRequest:
            HandleAnswerRequest();
            break;
        default:
            break;
    }
}
