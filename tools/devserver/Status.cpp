// The status windows' requests: a learn click (67) puts one free skill point into a skill and
// answers with the learn result (68) and the character record again (107); the status-reset
// request (4097) takes the invested points back and uses the item up by one (4098); the
// skill-slot reset (12405) is granted (12406). The character record (107) itself is written
// here: two learn entries, one on each page, with their invested points and the free points.
#include <cstring>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kLearn = 67;
constexpr uint16_t kLearnResult = 68;
constexpr uint16_t kStatusReset = 4097;
constexpr uint16_t kStatusResetResult = 4098;
constexpr uint16_t kSlotReset = 12405;
constexpr uint16_t kSlotResetResult = 12406;
constexpr uint16_t kFirstSkill = 1101, kSecondSkill = 2201;
constexpr size_t kRecordPayload = 666;
constexpr size_t kInvestedFirst = 628, kInvestedSecond = 643;

}  // namespace

Bytes Server::OwnCharacterRecord(const Connection& c) {
    const LearnState& s = c.learn;
    Bytes record;
    ByteWriter r(record);
    r.U8(options_.level);  // 0 level
    r.U8(0);
    for (uint32_t v : {10u, 10u, 10u, 10u})
        r.U16(v);  // 2 the four values
    r.Zeros(20 - record.size());
    r.U16(s.free);  // 20 free skill points
    // 22: the first page's learn entries (skill, level, flag), entry 0 learned.
    r.U16(kFirstSkill);
    r.U8(s.level[0]);
    r.U8(0);
    r.Zeros(418 - record.size());
    // 400: rank points 20,000 (grade 3); 404: propensity -600.
    record[400] = 0x20, record[401] = 0x4E;
    const int32_t propensity = -600;
    std::memcpy(record.data() + 404, &propensity, 4);
    // 418: the second page's learn entries, entry 1.
    r.Zeros(4);
    r.U16(kSecondSkill);
    r.U8(s.level[1]);
    r.U8(0);
    r.Zeros(kRecordPayload - record.size());
    // 84 (packet offset 90): the martial-arts window's learned technique of each page slot.
    for (size_t i = 0; i < c.learned.size() && 84 + 4 * (i + 1) <= 388; ++i)
        std::memcpy(record.data() + 84 + 4 * i, &c.learned[i], 4);
    // 660 (packet offset 666): the craft allowance a recipe's requirement must reach.
    const uint32_t allowance = 1000;
    std::memcpy(record.data() + 660, &allowance, 4);
    record[kInvestedFirst] = s.invested[0];
    record[kInvestedSecond + 1] = s.invested[1];
    return record;
}

bool Server::StatusRequest(Connection& c, uint16_t opcode, const Bytes& packet) {
    if (!c.in_world || packet.size() < game::kHeaderSize)
        return false;
    LearnState& s = c.learn;
    Bytes payload;
    ByteWriter w(payload);
    switch (opcode) {
        case kLearn: {
            if (packet.size() < game::kHeaderSize + 68) {
                Log(c, "learn: short packet");
                return true;
            }
            const uint16_t skill = static_cast<uint16_t>(packet[6 + 60] | packet[6 + 61] << 8);
            const int page = skill == kFirstSkill ? 0 : skill == kSecondSkill ? 1 : -1;
            uint8_t result = 2;
            if (page >= 0 && s.free > 0 && s.invested[page] < 20) {
                --s.free;
                ++s.level[page];
                ++s.invested[page];
                result = 1;
            }
            Log(c, "learn " + std::to_string(skill) + " result " + std::to_string(result));
            w.Zeros(63);
            w.U8(result);
            w.U32(result == 1 ? s.level[page] : 0);
            w.Zeros(68 - payload.size());
            EmitGame(c, c.id, kLearnResult, payload);
            EmitGame(c, c.id, game::kOwnCharacterRecord, OwnCharacterRecord(c));
            return true;
        }
        case kStatusReset: {
            if (packet.size() < game::kHeaderSize + 92) {
                Log(c, "status reset: short packet");
                return true;
            }
            ByteReader r(packet);
            r.Seek(6);
            const uint64_t item = r.U64();
            const uint32_t slot = r.U32();
            int taken = 0;
            for (int e = 0; e < 20; ++e) {
                const uint16_t skill = r.U16();
                const uint8_t count = r.U8();
                r.U8();
                for (int page = 0; page < 2; ++page)
                    if (skill == (page == 0 ? kFirstSkill : kSecondSkill) &&
                        s.invested[page] >= count) {
                        s.invested[page] = static_cast<uint8_t>(s.invested[page] - count);
                        s.level[page] = static_cast<uint8_t>(s.level[page] - count);
                        s.free = static_cast<uint16_t>(s.free + count);
                        taken += count;
                    }
            }
            const bool ok = slot < 66 && c.bag_counts[slot] > 0;
            if (ok)
                --c.bag_counts[slot];
            Log(c, "status reset " + std::to_string(taken) + " points, slot " +
                       std::to_string(slot));
            w.U16(ok ? 1 : 3);
            w.U16(static_cast<uint16_t>(slot));
            w.U64(5000u + static_cast<uint64_t>(slot));  // the serial the bag gives each slot
            w.U64(item);
            w.U16(ok ? c.bag_counts[slot] : 0);
            EmitGame(c, c.id, kStatusResetResult, payload);
            EmitGame(c, c.id, game::kOwnCharacterRecord, OwnCharacterRecord(c));
            return true;
        }
        case kSlotReset: {
            if (packet.size() < game::kHeaderSize + 28) {
                Log(c, "skill-slot reset: short packet");
                return true;
            }
            ByteReader r(packet);
            r.Seek(6 + 12);
            const uint32_t skill = r.U32();
            Log(c, "skill-slot reset " + std::to_string(skill));
            w.Zeros(12);
            w.U32(skill);
            w.Zeros(4);
            w.U32(s.level[1]);
            w.U32(1);
            EmitGame(c, c.id, kSlotResetResult, payload);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
