// The war windows' messages, fed arbitrary payloads of every length: the war overlay's notices
// (186 of every kind), leaders (5728) and challenge notices (5730); the force-war window's
// message (8723, every sub-command), member lists (8725, the count against the payload), player
// HP (8727) and member upserts (8728); the instance dungeon's notices (5661), clock (5702),
// result (5714), boss clock (5760) and value text (5988); the blood battle's announcements
// (6320), gates (6323), zones (6325), zone results (6327) and marker (6328); the force war's
// second stage on map 4001 (the force-war window's forwarding of 8723, 8725 and 8728, and its
// guard status 8736, relics 8785, casting 8786, carried count 8800 and zone marks 8801, the
// count against the payload; the guard warp 8729, the state map's guard state 8737 and markers
// 8738); the blood-battle NPC's window (the box's forwarding of the schedule 6322, the question
// 6329 and the countdown 6331, and of the requests' opcodes 6321 and 6330); the arena war
// window's answers 290 (the member list's stated length against the payload), delivered as the
// dispatcher's own copy. The first input byte chooses the message; the packet is exactly its
// bytes on the heap, so any read past them is seen. Every few inputs the windows run their
// frame and draw (the cut-in and the banners included).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/IFManager.h"
#include "windows/npcservice/CBloodBattle.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/npcservice/InterNPCBloodBattle.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterNpcWarToogi.h"
#include "windows/npcservice/InterWarStateMap.h"
#include "windows/npcservice/InterWar.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOpcodes[] = {WarOpcode::kNotice,        WarOpcode::kLeaders,
                                 WarOpcode::kChallengeNotice, ForceWarOpcode::kMessage,
                                 ForceWarOpcode::kMembers,   ForceWarOpcode::kPlayerHp,
                                 ForceWarOpcode::kMember,    DungeonOpcode::kNotice,
                                 DungeonOpcode::kClock,      DungeonOpcode::kResult,
                                 DungeonOpcode::kBossClock,  DungeonOpcode::kValue,
                                 BloodBattleOpcode::kNotice, BloodBattleOpcode::kGates,
                                 BloodBattleOpcode::kZones,  BloodBattleOpcode::kZoneResult,
                                 BloodBattleOpcode::kMarker, WarTwoOpcode::kGuardStatus,
                                 WarTwoOpcode::kRelic,       WarTwoOpcode::kCasting,
                                 WarTwoOpcode::kCarried,     WarTwoOpcode::kZoneMark,
                                 WarTwoOpcode::kGuardWarp,   WarTwoOpcode::kGuardState,
                                 WarTwoOpcode::kMapMarker,   BloodEntryOpcode::kEnter,
                                 BloodEntryOpcode::kSchedule, BloodEntryOpcode::kQuestion,
                                 BloodEntryOpcode::kAnswer,  BloodEntryOpcode::kCountdown,
                                 ArenaOpcode::kAnswer};
constexpr size_t kOpcodeCount = sizeof kOpcodes / sizeof kOpcodes[0];

Bytes Seed(uint8_t which, Bytes payload) {
    Bytes b{which};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    for (uint8_t kind = 1; kind <= 6; ++kind) {
        Bytes n(13, 0);
        n[0] = kind;
        n[3] = 100;
        n[4] = kind == 4 ? 2 : 0;
        Put32(n, 5, 1234);
        seeds.push_back(Seed(0, n));
    }
    Bytes leaders(34, 0);
    leaders[0] = 7;
    std::memcpy(leaders.data() + 2, "Hero", 4);
    leaders[17] = 9;
    std::memcpy(leaders.data() + 19, "Walker", 6);
    seeds.push_back(Seed(1, leaders));
    for (uint16_t command : {11, 21, 23, 24, 30}) {
        Bytes c(22, 0);
        std::memcpy(c.data(), &command, 2);
        c[2] = command == 24 ? 111 : 1;
        c[4] = 9;
        std::memcpy(c.data() + 6, "Walker", 6);
        c[21] = 2;
        seeds.push_back(Seed(2, c));
    }
    const uint32_t subs[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 14}, {3, 0}, {4, 1},
                                {5, 9}, {8, 700}, {9, 5}, {9, 12}, {9, 13}, {10, 8},
                                {10, 10}, {12, 0}};
    for (const auto& s : subs) {
        Bytes m(46, 0);
        m[0] = static_cast<uint8_t>(s[0]);
        m[2] = 1;
        Put32(m, 12, s[1]);
        Put32(m, 16, s[0] == 10 ? 15493 : 2);
        Put32(m, 20, 2);
        seeds.push_back(Seed(3, m));
    }
    Bytes members(4 + 3 * 32, 0);
    members[0] = 3;
    for (int i = 0; i < 3; ++i) {
        members[4 + 32 * i] = static_cast<uint8_t>(i + 1);
        members[4 + 32 * i + 4] = static_cast<uint8_t>(1 + i % 2);
        std::memcpy(members.data() + 4 + 32 * i + 5, "Member", 6);
    }
    seeds.push_back(Seed(4, members));
    seeds.push_back(Seed(5, Bytes(8, 0x10)));
    Bytes one(32, 0);
    one[0] = 5;
    one[4] = 2;
    std::memcpy(one.data() + 5, "Walker", 6);
    seeds.push_back(Seed(6, one));
    for (uint32_t kind : {1, 3, 6, 7, 8, 16, 17, 22, 23}) {
        Bytes notice(12, 0);
        Put32(notice, 0, kind);
        Put32(notice, 4, kind == 16 ? 3 : 2);
        Put32(notice, 8, 5);
        seeds.push_back(Seed(7, notice));
    }
    for (uint8_t mode : {0, 1, 2}) {
        Bytes clock(6, 0);
        Put32(clock, 0, mode == 1 ? 0 : 3725);
        clock[4] = mode;
        clock[5] = 3;
        seeds.push_back(Seed(8, clock));
    }
    Bytes result(24, 0);
    std::memcpy(result.data(), "Cave", 4);
    Put32(result, 16, 2);
    Put32(result, 20, 125);
    seeds.push_back(Seed(9, result));
    Bytes boss(16, 0);
    Put32(boss, 4, 60);
    Put32(boss, 8, 1);
    Put32(boss, 12, 1);
    seeds.push_back(Seed(10, boss));
    seeds.push_back(Seed(11, Bytes(4, 7)));
    for (uint8_t kind : {1, 2}) {
        Bytes notice(72, 0);
        notice[0] = kind;
        Put32(notice, 4, kind == 1 ? 590 : 8);
        std::memcpy(notice.data() + 8, "%s%s%s", 6);
        seeds.push_back(Seed(12, notice));
    }
    seeds.push_back(Seed(13, Bytes(10, 1)));
    seeds.push_back(Seed(14, Bytes{1, 0, 5, 0, 3, 0, 0, 0, 2, 0, 4, 0}));
    seeds.push_back(Seed(15, Bytes{0, 0, 0, 0, 7, 0, 0, 0, 1, 0}));
    Bytes status(kGuardStatusSize, 0);
    Put32(status, 0, 3);
    status[6 + 64] = 2;
    seeds.push_back(Seed(17, status));
    for (uint32_t code : {11, 44}) {
        Bytes relic(kRelicSize, 0);
        Put32(relic, 16, code);
        seeds.push_back(Seed(18, relic));
    }
    seeds.push_back(Seed(19, Bytes{1}));
    seeds.push_back(Seed(20, Bytes{4}));
    seeds.push_back(Seed(21, Bytes{0, 0, 200, 0, 7, 0, 9, 0}));  // a count past the ids sent
    seeds.push_back(Seed(22, Bytes(32, 1)));
    seeds.push_back(Seed(23, Bytes(36, 2)));
    seeds.push_back(Seed(24, Bytes{1, 0, 0, 0, 31, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
    seeds.push_back(Seed(25, Bytes(kBloodScheduleBodySize, 0)));
    Bytes list(kBloodScheduleBodySize, 0);
    for (int k = 0; k < kBloodScheduleRecords; ++k) {
        const size_t at = kBloodScheduleRecordsAt + kBloodScheduleRecordSize * k;
        list[at] = static_cast<uint8_t>(k % 14);
        list[at + 2] = static_cast<uint8_t>(k + 1);
        list[at + 4] = static_cast<uint8_t>(k * 3);
        list[at + 6] = static_cast<uint8_t>(k % 2 ? 0xFF : k);
        list[at + 7] = static_cast<uint8_t>(k % 2 ? 0xFF : 0);
        list[at + 8] = static_cast<uint8_t>(k % 9);
        Put32(list, at + 12, 1797724800u + 600u * static_cast<uint32_t>(k));
    }
    Put32(list, kBloodScheduleStampAt, 1797724800u);
    seeds.push_back(Seed(26, list));
    seeds.push_back(Seed(27, Bytes{0, 0, 0, 0, 1, 0, 0, 0}));
    seeds.push_back(Seed(28, Bytes(8, 2)));
    seeds.push_back(Seed(29, Bytes{1, 0, 0, 0, 0xA0, 0x0F, 0, 0}));
    for (uint32_t kind : {10, 11, 20, 22, 30, 40, 50, 70, 71}) {
        Bytes arena(12, 0);
        Put32(arena, 0, kind);
        Put32(arena, 4, kind == 30 ? 3 : kind == 50 ? 4 : 1);
        Put32(arena, 8, kind == 30 ? 15522 : kind == 71 ? 964 : 30);
        if (kind == 71) {  // a stated 964 bytes, fewer sent, a count past them
            arena.resize(12 + 4 + 2 * 40, 1);
            Put32(arena, 12, 30);
        }
        seeds.push_back(Seed(30, arena));
    }
    return seeds;
}

struct Windows {
    IFManager manager;
    InterWar war{&manager};
    InterNPCWarEx force{nullptr};
    InstanceDungeon dungeon;
    CBloodBattle battle;
    InterNPCBloodBattle entry{nullptr};
    InterNpcWarToogi arena{nullptr};
    // The dungeon's maps come in turn, so that the map-bound notices and clocks run too.
    Windows() {
        InterfaceWorld().currentMap = [] {
            static const int maps[] = {801, 21001, 25301, 25501, 25701, 4001, 25900};
            static unsigned i = 0;
            return maps[i++ % 7];
        };
    }
};

Windows& W() {
    static Windows* w = new Windows;
    return *w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Windows& w = W();
    const size_t n = size - 1 > 4096 ? 4096 : size - 1;
    const size_t which = data[0] % kOpcodeCount;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[n + 6]);
    const uint16_t header[3] = {static_cast<uint16_t>(data[0]), kOpcodes[which],
                                static_cast<uint16_t>(n)};
    std::memcpy(packet.get(), header, 6);
    if (n > 0)
        std::memcpy(packet.get() + 6, data + 1, n);
    {
        const ReceivedPacketScope scope(static_cast<int>(n + 6));
        const auto p = reinterpret_cast<intptr_t>(packet.get());
        w.war.OnMessage(1006, p, 1);
        w.force.OnMessage(1006, p, 1);
        w.dungeon.OnMessage(1006, p, 1);
        w.battle.OnMessage(1006, p, 1);
        w.entry.OnMessage(1006, p, 1);
        w.arena.OnMessage(1006, p, 0);
    }
    static unsigned calls = 0;
    if (++calls % 16 == 0) {
        w.war.OnMessage(8, 0, 0);
        w.war.OnMessage(2, 1, 0);
        w.force.OnMessage(8, 0, 0);
        w.force.OnMessage(2, 1, 0);
        w.dungeon.OnMessage(8, 0, 0);
        w.dungeon.OnMessage(kDungeonMapChange, 21001 + 200 * (calls % 3), 0);
        w.dungeon.CatchUpClock();
        w.battle.Draw();
        w.entry.OnMessage(8, 0, 0);
        w.entry.OnMessage(1012, static_cast<intptr_t>(95 + calls % 14), 0);
        w.entry.OnMessage(1097, 0, 0);
        w.arena.OnMessage(8, 0, 0);
        w.arena.OnMessage(2, 0, 0);
        w.arena.OnMessage(3, 0x3A, 0);
        w.arena.OnMessage(1012, static_cast<intptr_t>(161 + calls % 7), 0);
        if (InterNPCWarTwo* two = w.force.secondStage) {
            two->OnMessage(8, 0, 0);
            two->OnMessage(2, 0, 0);
            two->OnMessage(3, 0x3A, 0);
            two->stateMap->OnMessage(8, 0, 0);
            two->stateMap->OnMessage(2, 1, 0);
            two->guardWarp->OnMessage(1012, static_cast<intptr_t>(calls % 8), 0);
        }
    }
    return 0;
}
