// The inventory's item results the development server serves beyond the bag: the demo's
// time-limited ring, the pet's summon and the item operation.
//  - On entry (once the client is ready) the ring is put on in equipment slot 6 and its expiry
//    date sent (5652, list 0, state 1). The date carries minutes only, so the ring expires on a
//    whole minute at least 600 s ahead and the server clock (8496) is set 600 s before it: the
//    client's ten-minute warning comes at once.
//  - 4176 (u32 action: 0 summon, 1 dismiss) → 4177 (result, action): a summon is answered with
//    result 0 and action 1, then with --pet the pet's records (100); a dismissal with result 1
//    and action 1.
//  - 6422 (the item operation) → 6423 result 0.
#include <cstdio>
#include <ctime>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kTimeLimits = 5652;
constexpr uint16_t kPetSummon = 4176, kPetSummonAnswer = 4177;
constexpr uint16_t kItemOperation = 6422, kItemOperationResult = 6423;
constexpr uint16_t kCharacterRecords = 100;
constexpr int kRingSlot = 6;
constexpr uint64_t kDemoRing = 1500001;
constexpr uint32_t kRingWarningSeconds = 600;

}  // namespace

uint32_t Server::DemoServerClock(Connection& c) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    c.ring_expiry = (now + kRingWarningSeconds + 59) / 60 * 60;
    return c.ring_expiry - kRingWarningSeconds;
}

void Server::PutOnDemoRing(Connection& c) {
    c.equipped[kRingSlot] = kDemoRing;
}

void Server::SendTimeLimits(Connection& c) {
    if (c.ring_expiry == 0 || c.equipped[kRingSlot] != kDemoRing)
        return;
    const std::time_t at = static_cast<std::time_t>(c.ring_expiry);
    std::tm t{};
    localtime_r(&at, &t);
    Bytes payload;
    ByteWriter w(payload);
    w.I32(1);  // one group
    w.I32(0);  // the equipment
    w.I32(1);  // one record
    w.I32(kRingSlot);
    w.U64(kDemoRing);
    w.U16(1);  // valid
    w.U16(static_cast<uint32_t>(t.tm_year + 1900));
    w.U16(static_cast<uint32_t>(t.tm_mon + 1));
    w.U16(static_cast<uint32_t>(t.tm_mday));
    w.U16(static_cast<uint32_t>(t.tm_hour));
    w.U16(static_cast<uint32_t>(t.tm_min));
    EmitGame(c, c.id, kTimeLimits, payload);
    Log(c, "time limits: ring in slot 6 expires in 600 s");
}

bool Server::ItemResultRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    if (opcode != kPetSummon && opcode != kItemOperation)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    Bytes payload;
    ByteWriter w(payload);
    if (opcode == kItemOperation) {
        const uint32_t first = r.U32(), second = r.U32();
        if (!r.ok() || packet.size() < 6 + 96) {
            Log(c, "ignored: short item operation");
            return true;
        }
        w.I32(0);
        EmitGame(c, c.id, kItemOperationResult, payload);
        Log(c, "item operation " + std::to_string(first) + " " + std::to_string(second) +
                   " -> 6423 result 0");
        return true;
    }
    const uint32_t action = r.U32();
    if (!r.ok()) {
        Log(c, "ignored: short pet summon");
        return true;
    }
    if (action == 0) {
        w.I32(0);
        w.I32(1);
        EmitGame(c, c.id, kPetSummonAnswer, payload);
        Log(c, "pet summon 4176 0 -> 4177 result 0 action 1");
        if (options_.pet_kind > 0) {
            Bytes records;
            ByteWriter rw(records);
            rw.I32(0);
            AppendOwnPet(c, records);
            EmitGame(c, c.id, kCharacterRecords, records);
        }
    } else {
        w.I32(1);
        w.I32(1);
        EmitGame(c, c.id, kPetSummonAnswer, payload);
        Log(c, "pet summon 4176 1 -> 4177 result 1 action 1");
    }
    return true;
}

}  // namespace devserver
