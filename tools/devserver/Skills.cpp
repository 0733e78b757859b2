// The martial-arts window's requests. Every character starts with the demo art's techniques
// unlearned and 3 skill points. Learning (69) answers 70 with the result, then the experience
// record (106) with the points left and the own record (107) with the learned technique in its
// page slot; a technique above the character's level or without the points answers a refusal
// and changes nothing. Restoring (4099) un-learns a learned technique and gives its point back
// (4100); raising an ascension technique (6150) answers 6151; a combo registration (194) is
// kept and answered with 195, then 198 names the registered combos. An ability initiation
// (5662) with the walker: the invitation (1) is opened and the walker accepts at once (5663
// commands 1 and 2), a confirmation (5) is answered by the walker's (5), the last OK (6)
// completes, a cancel (7), refusal (3) or withdrawal (4) is echoed.
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

// The demo art's techniques, as the demo table holds them: id, page slot, level, points.
struct DemoTechnique {
    uint32_t id;
    int slot;
    int level;
    int32_t points;
};
constexpr DemoTechnique kTechniques[] = {
    {101101, 1, 1, 1}, {101102, 2, 1, 1}, {101103, 3, 80, 1}};
constexpr uint8_t kLearned = 1, kNoPoints = 2, kTooLow = 4, kUnknown = 3;
constexpr uint64_t kRestoreItem = 1008000012;

const DemoTechnique* Find(uint32_t id) {
    for (const DemoTechnique& t : kTechniques)
        if (t.id == id)
            return &t;
    return nullptr;
}

}  // namespace

bool Server::SkillRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[160];
    switch (opcode) {
        case 69: {
            const uint32_t id = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short learn request");
                return true;
            }
            const DemoTechnique* t = Find(id);
            uint8_t result = kLearned;
            if (!t)
                result = kUnknown;
            else if (t->level > options_.level)
                result = kTooLow;
            else if (c.skill_points < t->points)
                result = kNoPoints;
            if (result == kLearned) {
                c.learned[static_cast<size_t>(t->slot)] = id;
                c.skill_points -= t->points;
            }
            Bytes answer;
            ByteWriter w(answer);
            w.Zeros(4);
            w.U8(result);  // 10
            w.Zeros(318 - 11);
            w.I32(c.skill_points);  // 318
            EmitGame(c, c.id, 70, answer);
            std::snprintf(line, sizeof line, "learn technique %u: %s, %d skill points", id,
                          result == kLearned ? "learned" : "refused", c.skill_points);
            Log(c, line);
            if (result == kLearned) {
                SendExperience(c);
                EmitGame(c, c.id, game::kOwnCharacterRecord, OwnCharacterRecord(c));
            }
            return true;
        }
        case 4099: {
            const uint16_t itemSlot = r.U16(), techSlot = r.U16();
            const uint32_t id = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short restore request");
                return true;
            }
            const bool learned = techSlot < c.learned.size() && c.learned[techSlot] == id && id != 0;
            Bytes answer;
            ByteWriter w(answer);
            w.U16(learned ? 1 : 2);  // 6
            w.U16(itemSlot);         // 8
            w.U64(0);                // 10 serial
            w.U64(kRestoreItem);     // 18
            w.U16(0);                // 26 no item left
            w.U16(techSlot);         // 28
            w.U32(id);               // 30
            if (learned) {
                c.learned[techSlot] = 0;
                c.skill_points += 1;
            }
            w.I32(c.skill_points);   // 34
            EmitGame(c, c.id, 4100, answer);
            std::snprintf(line, sizeof line, "restore technique %u: %s", id,
                          learned ? "restored" : "refused");
            Log(c, line);
            if (learned)
                EmitGame(c, c.id, game::kOwnCharacterRecord, OwnCharacterRecord(c));
            return true;
        }
        case 6150: {
            const uint32_t id = r.U32();
            Bytes answer;
            ByteWriter w(answer);
            w.Zeros(82 - 6);
            w.U32(0);  // 82 value A
            w.U32(0);
            w.U32(1);  // 90 value B
            w.U8(1);   // 94 result
            EmitGame(c, c.id, 6151, answer);
            std::snprintf(line, sizeof line, "raise technique %u", id);
            Log(c, r.ok() ? line : "ignored: short raise request");
            return true;
        }
        case 194: {
            const int32_t count = r.I32();
            if (!r.ok() || count < 0 || count > 4) {
                Log(c, "ignored: bad combo registration");
                return true;
            }
            for (int i = 0; i < 4 * count; ++i)
                c.combo[static_cast<size_t>(i)] = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short combo registration");
                return true;
            }
            Bytes answer;
            ByteWriter w(answer);
            w.U16(1);  // 6 result
            w.U32(static_cast<uint32_t>(count));
            for (int i = 0; i < 4 * count; ++i)
                w.U32(c.combo[static_cast<size_t>(i)]);
            EmitGame(c, c.id, 195, answer);
            Bytes info;
            ByteWriter k(info);
            k.U32(3);
            for (int i = 0; i < 12; ++i)
                k.U32(c.combo[static_cast<size_t>(i)]);
            EmitGame(c, c.id, 198, info);
            std::snprintf(line, sizeof line, "combo registration: %d combos", count);
            Log(c, line);
            return true;
        }
        case 5662: {
            const uint32_t command = r.U32();
            if (!r.ok() || command < 1 || command > 7) {
                Log(c, "ignored: bad initiation request");
                return true;
            }
            auto answer = [&](uint32_t cmd) {
                Bytes a;
                ByteWriter w(a);
                w.U32(cmd);        // 6
                w.I32(1);          // 10 result
                w.U32(kWalkerId);  // 14 partner
                w.FixedText(kWalkerName, 28);  // 18 name, up to the time field
                w.U32(0);          // 46 time
                EmitGame(c, c.id, 5663, a);
            };
            answer(command);
            if (command == 1)
                answer(2);  // the walker accepts
            std::snprintf(line, sizeof line, "initiation command %u with the walker", command);
            Log(c, line);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
