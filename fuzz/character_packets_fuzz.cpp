// The characters' packets and the speech table: the debuff strip's records (5440, 5970 with any
// count, 142, 5456) for the own character, another player and NPC ids, the speech order 9217
// through the interface manager, and "SpeechInfo.cfg" bytes with balloons made from what they
// hold. The first input byte picks the reader; the rest is the packet or the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "character/CBalloonMng.h"
#include "character/CPinoDeburp.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/SpeechInfo.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/AroundWindows.h"
#include "windows/manager/IFManager.h"

namespace {

// The own id must agree in the interface hook, the global own id, the local player's objectId and
// the seeds, or records meant for the own character would name someone else.
constexpr int kOwnId = 7, kOtherId = 8;
// Volatile, so the compiler has to perform each store and can't drop the results computed only to
// exercise the readers.
volatile int64_t gSink;

// Builds a seed as the pick byte and a six-byte header (id, opcode and payload size, each low byte
// first), then the payload. The pick is stripped before dispatch, so the reader sees the id at
// offset 0 and the payload at 6. The size field holds 16 bits, so a payload over 65535 bytes would
// wrap it.
std::vector<uint8_t> Packet(uint8_t pick, uint16_t id, uint16_t opcode,
                            const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p = {pick, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                              static_cast<uint8_t>(payload.size()),
                              static_cast<uint8_t>(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// One zeroed debuff record with the id at byte 4, the kind at 8 and the value at 52, so
// kDebuffRecordSize must be at least 54. The offsets count from the record's start, not the
// packet's.
std::vector<uint8_t> Record(int32_t id, int16_t kind, int16_t value) {
    std::vector<uint8_t> r(kDebuffRecordSize, 0);
    std::memcpy(r.data() + 4, &id, 4);
    std::memcpy(r.data() + 8, &kind, 2);
    r[28] = 1;
    std::memcpy(r.data() + 52, &value, 2);
    return r;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(Packet(0, 0, StripOpcode::kDebuff, Record(kOwnId, 6, 35)));
    seeds.push_back(Packet(0, 0, StripOpcode::kDebuff, Record(kOtherId, 10, 1)));
    seeds.push_back(Packet(0, 0, StripOpcode::kDebuff, Record(10005, 9, 1)));
    // The list payload starts with its count, 2, in four bytes; each entry is then two zero bytes
    // followed by a whole record.
    std::vector<uint8_t> list = {2, 0, 0, 0};
    for (int16_t kind : {8, 24}) {
        list.push_back(0);
        list.push_back(0);
        const auto r = Record(kOwnId, kind, 1);
        list.insert(list.end(), r.begin(), r.end());
    }
    seeds.push_back(Packet(0, 0, StripOpcode::kDebuffList, list));
    seeds.push_back(Packet(0, kOtherId, StripOpcode::kSkillEnd, {15, 0, 0, 0}));
    seeds.push_back(Packet(0, kOwnId, StripOpcode::kReset, {}));
    // The payload is two little-endian numbers: 0x2711, which is 10001, and 1, the speaker id the
    // table seed below also uses.
    seeds.push_back(Packet(1, kOwnId, kSpeechOrderOpcode, {0x11, 0x27, 0, 0, 1, 0, 0, 0}));
    SpeechTables t;
    SpeakerRecord s;
    s.speakerId = 1;
    // Alternates 1, 2, 1, 2 so that every line refers to one of the two speeches made below.
    for (int i = 0; i < kSpeakerLines; ++i)
        s.speechIds[i] = 1 + i % 2;
    t.speakers.push_back(s);
    for (int i = 1; i <= 2; ++i) {
        SpeechRecord r;
        r.speechId = i;
        r.usesName = i == 2;
        std::snprintf(r.text, sizeof r.text, "%s|line %d of a speaker's long text", "%s", i);
        t.speeches.push_back(r);
    }
    t.schedules.push_back({1, 0, 1, 0});
    // Pick 2 and then the bare file: there is no packet header, because LoadTables gets everything
    // after the pick.
    std::vector<uint8_t> file = {2};
    const std::vector<uint8_t> bytes = WriteSpeechInfo(t);
    file.insert(file.end(), bytes.begin(), bytes.end());
    seeds.push_back(file);
    return seeds;
}

// Objects shared by all inputs and never deleted, so what one input changes in them is still there
// for the next.
struct World {
    World() {
        fuzzsupport::QuietWorkingFolder();
        InstallAroundWindows();
        InterfaceWorld().ownId = [] { return kOwnId; };
        SetOwnObjectId(kOwnId);
        me = new Pinokio;
        me->objectId = kOwnId;
        me->SetName("Hero");
        SetLocalPlayer(me);
        other = new Pinokio;
        other->objectId = kOtherId;
        manager = new IFManager;
        balloons = new CBalloonMng;
    }
    Pinokio* me;
    Pinokio* other;
    IFManager* manager;
    CBalloonMng* balloons;
};

// Built on the first call, which LLVMFuzzerInitialize makes so that setup is done before any input
// runs.
World& TheWorld() {
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(Seeds);
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    World& w = TheWorld();
    // The bytes in a block of their own size, so a read past the end is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const int length = static_cast<int>(bytes.size());
    // Any first byte is usable: 5, for example, gives 2 and loads the speech tables.
    switch (data[0] % 3) {
        case 0:
            if (CPinoDeburp* strip = TheDebuffStrip()) {
                const ReceivedPacketScope scope(length);
                strip->OnPacket(bytes.data(), length);
                // Kind 6 is the one the first seed sets on the own character.
                gSink = strip->DebuffActive(6) + strip->ZoneSubState();
            }
            break;
        case 1: {
            const ReceivedPacketScope scope(length);
            w.manager->DispatchServerMessage(bytes.data(), length);
            break;
        }
        default: {
            w.balloons->LoadTables(bytes.data(), bytes.size());
            const SpeechTables& t = w.balloons->Tables();
            // At most four balloons per input, however many speakers the file holds.
            for (size_t i = 0; i < t.speakers.size() && i < 4; ++i)
                gSink = w.balloons->CreateBalloon(10001, t.speakers[i].speakerId) +
                        w.balloons->GetDisplayValue(t.speakers[i].speakerId);
            // Every speech is wrapped, including those no speaker refers to.
            for (const SpeechRecord& r : t.speeches) {
                const WordBalloonT b = WrapBalloonText(r.text);
                gSink = b.lineCount;
            }
            break;
        }
    }
    // A strip or list record for the characters leaves their lists and timers bounded.
    gSink = static_cast<int64_t>(w.me->m_debuffIcons.size() + w.other->m_debuffIcons.size());
    // Both characters outlive the input, so a list past 64 icons is reset here; otherwise it could
    // keep growing from run to run.
    if (w.me->m_debuffIcons.size() > 64)
        w.me->ResetDebuffState();
    if (w.other->m_debuffIcons.size() > 64)
        w.other->ResetDebuffState();
    return 0;
}
