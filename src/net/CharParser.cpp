/*
 * Feeds the world's record tables from two sources, packets and update ticks, both arriving as
 * messages to the one parser object. A packet gets a minimum length check, is switched on its
 * opcode and goes to a single handler; an opcode without a case falls through to the combat
 * handlers. Ticks are limited to about one scan a second by a stored timestamp, and the scan turns
 * records into objects only while a terrain exists. The tables must hold their empty-slot
 * sentinels before any handler runs, which both the constructor and the bulk reset see to.
 */
#include "net/CharParser.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "net/CharParserDetail.h"
#include "net/CombatMessages.h"
#include "net/GameEntry.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "net/ZoneMove.h"
#include "platform/base/Clock.h"

using namespace charparser;

namespace charparser {

// The server's positions off the world: one kind for every reader, so that a stream of them
// costs the log one line a second.
InputLogKind gOffWorld("position off the world");

// The point itself is left alone; false tells the caller to skip whatever depends on it. Attack10
// returns at that point, while Attack47Body goes on without the position.
bool WorldPointOrLog(const char* what, int32_t id, float x, float y, float z) {
    if (IsWorldPoint(x, y, z))
        return true;
    LogInputLine(gOffWorld, "%s of %d off the world (%g %g %g): dropped", what,
                 static_cast<int>(id), static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z));
    return false;
}

}  // namespace charparser

// Default member initialisers do not stop a type from being trivially copyable, but memset
// bypasses them. A new field whose empty value is not zero bytes must also be put back in
// ClearTables.
static_assert(std::is_trivially_copyable_v<PlayerRecordEntry> &&
                  std::is_trivially_copyable_v<ShopSignEntry> &&
                  std::is_trivially_copyable_v<PendingDebuffEntry> &&
                  std::is_trivially_copyable_v<NpcRecordEntry>,
              "the tables are cleared in bulk");

// new[] runs the member initialisers of the entries, so the tables start out with their sentinels
// and need no ClearTables first.
CharParser::CharParser()
    : OBJECT(ObjectClassId::kCharParser, false),
      players_(new PlayerRecordEntry[kPlayerRecordCount]),
      signs_(new ShopSignEntry[kPlayerRecordCount]),
      debuffs_(new PendingDebuffEntry[kPlayerRecordCount]),
      npcs_(new NpcRecordEntry[kNpcRecordCount]),
      clones_(new NpcRecordEntry[kCloneRecordCount]) {
    layer = 0;
    // Starting from the present tick puts the first scan more than 1,000 ticks after construction.
    lastScanTime = WorldTickCount();
    lastCloneTime = lastScanTime;
}

CharParser::~CharParser() {
    ClearGroundItems();
    pets_.clear();
    // Unregisters only itself: if another parser has been registered since, that one stays.
    if (CharParserObject() == this)
        SetCharParserObject(nullptr);
}

void CharParser::ClearTables() {
    // Plain records: zero them in bulk, then put the sentinels back.
    std::memset(static_cast<void*>(players_.get()), 0,
                sizeof(PlayerRecordEntry) * kPlayerRecordCount);
    std::memset(static_cast<void*>(signs_.get()), 0, sizeof(ShopSignEntry) * kPlayerRecordCount);
    // Bytes of 0xFF make every int32 -1, the empty value of both mode and ids, so this table needs
    // no sentinel loop below.
    std::memset(static_cast<void*>(debuffs_.get()), 0xFF,
                sizeof(PendingDebuffEntry) * kPlayerRecordCount);
    std::memset(static_cast<void*>(npcs_.get()), 0, sizeof(NpcRecordEntry) * kNpcRecordCount);
    std::memset(static_cast<void*>(clones_.get()), 0, sizeof(NpcRecordEntry) * kCloneRecordCount);
    for (PlayerRecordEntry *e = players_.get(), *end = e + kPlayerRecordCount; e != end; ++e)
        e->slot = kNoSlot;
    for (ShopSignEntry *e = signs_.get(), *end = e + kPlayerRecordCount; e != end; ++e)
        e->signId = -1;
    for (NpcRecordEntry *e = npcs_.get(), *end = e + kNpcRecordCount; e != end; ++e)
        e->slot = kNoSlot;
    for (NpcRecordEntry *e = clones_.get(), *end = e + kCloneRecordCount; e != end; ++e)
        e->slot = kNoSlot;
    ForgetTerrain();
    readyNoticeState = 0;
}

// A slot can be taken by another object once the terrain is deleted, so serial and class must
// match as well. On a miss the slot is emptied before the search; if nothing is found, the next
// call searches again.
OBJECT* CharParser::CurrentTerrain() {
    OBJECT* t = ObjectAt(terrainSlot_);
    if (t && t->Serial() == terrainSerial_ && t->classId == ObjectClassId::kTerrain)
        return t;
    terrainSlot_ = kNoSlot;
    t = FindFirstObjectOfClass(ObjectClassId::kTerrain);
    if (t) {
        terrainSlot_ = t->slotIndex;
        terrainSerial_ = t->Serial();
    }
    return t;
}

intptr_t CharParser::OnMessage(int kind, intptr_t param, intptr_t /*extra*/) {
    switch (kind) {
        case ObjectMessageKind::kUpdate:
            Tick(param);
            break;
        case ObjectMessageKind::kServerPacket:
            // The dispatcher hands over buffers it owns (the connection's frame and bundle
            // buffers, a test's bytes); handlers may change the packet for the readers after us.
            if (param)
                HandlePacket(reinterpret_cast<uint8_t*>(param), ReceivedPacketLength());
            break;
        case ObjectMessageKind::kLoadingStart:
            HandleGameEntryMessage(param);
            break;
        default:
            break;
    }
    return 1;
}

void CharParser::Tick(intptr_t param) {
    if (param == 255)
        ScanTick();
    ZoneLoginTick();
}

void CharParser::ScanTick() {
    OBJECT* t = CurrentTerrain();
    const uint32_t now = WorldTickCount();
    // The subtraction wraps with the tick counter: last 4294967040 and now 752 give -1008, which
    // is past the limit, so the scan still runs.
    const int32_t diff = static_cast<int32_t>(lastScanTime - now);
    // The absolute value also lets a scan run after the clock has jumped back by more than 1,000.
    // Widening first keeps the absolute value of INT32_MIN from overflowing. Exactly 1,000 still
    // waits.
    if (std::llabs(static_cast<long long>(diff)) <= 1000)
        return;
    lastScanTime = now;
    spawnCounter = 0;
    // Without a terrain only the visibility scan is left out; the clone step and the new timestamp
    // do not depend on it.
    if (t)
        VisibilityScan();
    CloneStep();
}

void CharParser::HandlePacket(uint8_t* p, int len) {
    // Six bytes cover the id at 0, the opcode at 2 and the start of the payload at 6. Anything
    // longer is for each handler to check.
    if (!p || len < 6)
        return;
    const uint16_t id = U16(p, 0);
    // Read signed: opcodes of 32,768 and above match nothing.
    const int opcode = S16(p, 2);
    switch (opcode) {
        case 103:
        case 104:
        case 123:
            Handle103(p, len, static_cast<uint16_t>(opcode));
            break;
        case 116:
            Handle116(p, len, id);
            break;
        case 136:
            Handle136(p, len, id);
            break;
        case 5633:
        case 6361:
        case 8494:
        case 8705:
        case 8706:
        case 8709:
        case 8710:
        case 8712:
        case 8713:
        case 8720:
            HandleNpcOpcode(p, len, static_cast<uint16_t>(opcode), id);
            break;
        case 101:
            Handle101(p, len, id);
            break;
        case 99:
            Handle99(p, len);
            break;
        case 202:
            Handle202(p, len);
            break;
        case 161:
        case 235:
            HandleGuildMark(p, len, static_cast<uint16_t>(opcode));
            break;
        case 107:
        case 118:
        case 126:
        case 134:
        case 140:
        case 155:
        case 188:
        case 4130:
        case 5642:
        case 5643:
        case 5657:
        case 8193:
        case 8197:
        case 8198:
        case 12546:
            HandlePlayerOpcode(p, len, static_cast<uint16_t>(opcode), id);
            break;
        case 61:
        case 4177:
        case 4181:
            HandlePetOpcode(p, len, static_cast<uint16_t>(opcode), id);
            break;
        case 13:
        case 114:
        case 115:
        case 122:
            HandleItemOpcode(p, len, static_cast<uint16_t>(opcode), id);
            break;
        case 100:
            UserGameinUser(*this, p, len);
            break;
        case 214:
            MapEntryReply(*this, p, len);
            break;
        case 121:
            AckUserWarp(*this, p, len);
            break;
        case 210:
            ZoneLoginOrder(p, len);
            break;
        case 219:
            ZoneLoginResult(p, len);
            break;
        // The result is ignored, so an opcode that is unknown there too ends here without a trace.
        default:
            // 6357 is accepted and changes nothing.
            HandleParserCombatPacket(*this, p, len, opcode);
            break;
    }
}

// The static's initialiser runs once, on the first call, and registers the parser before anyone
// gets the reference. The object is never deleted, so its destructor does not run at exit.
CharParser& TheCharParser() {
    static CharParser* parser = [] {
        auto* made = new CharParser;  // lives for the process
        SetCharParserObject(made);
        return made;
    }();
    return *parser;
}

void CharParserFrameTick() {
    TheCharParser().OnMessage(ObjectMessageKind::kUpdate, 255, 0);
}
