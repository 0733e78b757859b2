// The character packet parser: an NPC list of 200 records and 200 moves as message 1006 to the
// parser against the floor of copying the same bytes; 200 moves that reach 200 real NPC objects
// (the NPC layer installed, the NPCs made by the scan around the own character) against the
// same floor; and the visibility
// scan over full record tables (21,500 NPCs, 3,000 players, 500 ground items) against the floor
// of a loop that reads the same flags and positions. Each runs five times; the median ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "npc/NPC1.h"
#include "npc/NpcInstall.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes a value at a byte offset and grows the buffer when needed. Skipped bytes become zero:
// writing 4 bytes at 18 into a 14-byte buffer leaves 14 to 17 zero. The callers name T explicitly
// because it decides the field's width, and memcpy allows offsets that are not aligned.
template <typename T>
void Put(Bytes& b, size_t at, T v) {
    if (b.size() < at + sizeof v)
        b.resize(at + sizeof v);
    std::memcpy(b.data() + at, &v, sizeof v);
}

struct Packets {
    std::vector<Bytes> all;
    size_t bytes = 0;
};

// Built on the first call and then shared, so the parser and its floor work on identical bytes.
// The list packet comes first in the vector and the moves follow; TheRealNpcs depends on that when
// it takes the front.
const Packets& NpcTraffic() {
    static Packets p = [] {
        Packets out;
        Bytes list;
        Put<uint16_t>(list, 2, 103);
        Put<int32_t>(list, 6, 200);
        for (int i = 0; i < 200; ++i) {
            // The records start at byte 10, after the 6-byte header and the 4-byte count.
            const size_t at = 10 + static_cast<size_t>(i) * kNpcEntrySize;
            const int16_t id = static_cast<int16_t>(10000 + i);
            Put<int16_t>(list, at, id);
            Put<int16_t>(list, at + 2, id);
            Put<int16_t>(list, at + 4, 100);
            Put<uint8_t>(list, at + 6, 1);
            // The entry begins with a 2-byte id, so offsets 18 and 42 here are the record offsets
            // 16 and 40 that FullTables fills. Both get the same x, and the fields that are not
            // written stay zero.
            Put<float>(list, at + 18, static_cast<float>(i));
            Put<float>(list, at + 42, static_cast<float>(i));
        }
        // Written last, when the size is known. The length excludes the 6-byte header, and the
        // field holds only 16 bits.
        Put<uint16_t>(list, 4, static_cast<uint16_t>(list.size() - 6));
        out.all.push_back(list);
        for (int i = 0; i < 200; ++i) {
            Bytes m;
            Put<uint16_t>(m, 0, static_cast<uint16_t>(10000 + i));
            Put<uint16_t>(m, 2, 116);
            // The last field ends at byte 34, which is the 6-byte header plus these 28.
            Put<uint16_t>(m, 4, 28);
            Put<float>(m, 6, static_cast<float>(i) + 1.0f);
            Put<float>(m, 10, 2.0f);
            Put<uint32_t>(m, 18, 0xFFFF);
            Put<int32_t>(m, 30, 40);
            out.all.push_back(m);
        }
        for (const Bytes& b : out.all)
            out.bytes += b.size();
        return out;
    }();
    return p;
}

// One parser for the whole process, registered as the character parser object and never deleted.
// The packet benchmark and the real-NPC set-up share it, so records stored by one are still there
// for the other.
CharParser& Parser() {
    static CharParser* parser = [] {
        auto* p = new CharParser;
        SetCharParserObject(p);
        return p;
    }();
    return *parser;
}

// Message 1006 to the parser, with the length the dispatcher would give (the dispatcher's own
// walk over the interface objects is not the parser's cost and is measured in net_receive).
void BM_NpcPacketsThrough1006(benchmark::State& state) {
    CharParser& parser = Parser();
    std::vector<Bytes> packets = NpcTraffic().all;  // writable copies, as the connection has
    for (auto _ : state) {
        for (Bytes& b : packets) {
            // Lives for one pass of the loop, so each message is handled under its own packet's
            // length.
            const ReceivedPacketScope length(static_cast<int>(b.size()));
            parser.OnMessage(ObjectMessageKind::kServerPacket, reinterpret_cast<intptr_t>(b.data()),
                             0);
        }
        // Reads back a record the list packet fills, so the parser's result counts as used.
        benchmark::DoNotOptimize(parser.NpcEntry(10000)->record[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(NpcTraffic().bytes));
}
BENCHMARK(BM_NpcPacketsThrough1006)->Repetitions(5);

void BM_FloorCopyNpcPackets(benchmark::State& state) {
    const Packets& p = NpcTraffic();
    std::vector<Bytes> copies = p.all;
    for (auto _ : state) {
        for (size_t i = 0; i < p.all.size(); ++i)
            std::memcpy(copies[i].data(), p.all[i].data(), p.all[i].size());
        // Forces the copied bytes to count as written; without it the compiler could remove the
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(p.bytes));
}
BENCHMARK(BM_FloorCopyNpcPackets)->Repetitions(5);

// The own character at the origin, where the real NPCs stand around it.
class OwnAtOrigin : public OBJECT, public LocalPlayerLink {
public:
    OwnAtOrigin() : OBJECT(ObjectClassId::kPlayerCharacter, false) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        // The answer goes out through param as three floats, and a null param is left alone. Any
        // other message gets 0.
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            float* p = reinterpret_cast<float*>(param);
            p[0] = p[1] = p[2] = 0;
        }
        return 0;
    }
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return kNoSlot; }
    void SetSelectedTargetSlot(int32_t) override {}
};

// 200 moves of 200 NPCs that stand in view as real NPC objects: by turns 1.5 units to one side
// of where they were placed and to the other, so each move lies far enough from the NPC to
// reach it as a move message.
struct RealNpcs {
    CharParser* parser = nullptr;
    // One move per NPC in each vector, in the same order.
    std::vector<Bytes> out, back;
    // The size of one batch, not of both: an iteration sends either out or back, and their packets
    // are equally long.
    size_t bytes = 0;
    int made = 0;
};

RealNpcs& TheRealNpcs() {
    static RealNpcs r = [] {
        RealNpcs w;
        // Installed before the scans below, which are what create the NPC objects.
        InstallNpc();
        // Static, because SetLocalPlayer is given its address and the object has to outlive this
        // initializer.
        static OwnAtOrigin own;
        // Must be the same id as the one passed to SetOwnObjectId.
        own.objectId = 2999;
        SetOwnObjectId(2999);
        SetLocalPlayer(&own);
        w.parser = &Parser();
        Bytes list = NpcTraffic().all.front();
        {
            // The inner block ends this scope before the scans start, so the list's length applies
            // to the list alone.
            const ReceivedPacketScope length(static_cast<int>(list.size()));
            w.parser->OnMessage(ObjectMessageKind::kServerPacket,
                                reinterpret_cast<intptr_t>(list.data()), 0);
        }
        // A single scan may not make all the NPCs, so it is repeated until 200 exist, with 50
        // tries as the limit that keeps set-up from running forever.
        for (int scan = 0; scan < 50 && w.made < 200; ++scan) {
            // Both fields are set again before every scan, here and in the scan benchmark, so no
            // scan starts from what the previous one left in them.
            w.parser->readyNoticeState = 2;
            w.parser->spawnCounter = 0;
            w.parser->VisibilityScan();
            // Recounted from zero over the whole object table, so made is the number that exist
            // now and not a sum over the scans.
            w.made = 0;
            for (int slot = 0; slot < kObjectListSize; ++slot)
                w.made += dynamic_cast<NPC1*>(ObjectAt(slot)) != nullptr;
        }
        for (int i = 0; i < 200; ++i) {
            for (int step = 0; step < 2; ++step) {
                Bytes m;
                Put<uint16_t>(m, 0, static_cast<uint16_t>(10000 + i));
                Put<uint16_t>(m, 2, 116);
                Put<uint16_t>(m, 4, 28);
                // The list put NPC i at x = i. NPC 10 is therefore sent to 11.5 and then to 8.5,
                // and after the first batch each move covers 3 units.
                Put<float>(m, 6, static_cast<float>(i) + (step == 0 ? 1.5f : -1.5f));
                Put<float>(m, 10, 0.0f);
                Put<uint32_t>(m, 18, 0xFFFF);
                Put<int32_t>(m, 30, 100);
                (step == 0 ? w.out : w.back).push_back(m);
            }
            // Here back() is the last element of w.out, not the vector named back.
            w.bytes += w.out.back().size();
        }
        return w;
    }();
    return r;
}

void BM_NpcMovesToRealNpcs(benchmark::State& state) {
    RealNpcs& w = TheRealNpcs();
    // Up to 10 missing NPCs are tolerated. Below that the run is reported as an error, since moves
    // without real objects behind them would measure something else. The npcs counter shows the
    // actual number.
    if (w.made < 190) {
        const std::string why = "the scan made " + std::to_string(w.made) + " of the 200 NPCs";
        state.SkipWithError(why.c_str());
        return;
    }
    bool outward = true;
    for (auto _ : state) {
        for (Bytes& b : outward ? w.out : w.back) {
            const ReceivedPacketScope length(static_cast<int>(b.size()));
            w.parser->OnMessage(ObjectMessageKind::kServerPacket,
                                reinterpret_cast<intptr_t>(b.data()), 0);
        }
        // The batches must alternate: sending the same one twice would move the NPCs to where they
        // already stand.
        outward = !outward;
    }
    state.counters["npcs"] = w.made;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(w.bytes));
}
BENCHMARK(BM_NpcMovesToRealNpcs)->Repetitions(5);

void BM_FloorCopyNpcMoves(benchmark::State& state) {
    RealNpcs& w = TheRealNpcs();
    // Only the outward batch is copied; the other has the same size, so the byte count fits both.
    std::vector<Bytes> copies = w.out;
    for (auto _ : state) {
        for (size_t i = 0; i < w.out.size(); ++i)
            std::memcpy(copies[i].data(), w.out[i].data(), w.out[i].size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(w.bytes));
}
BENCHMARK(BM_FloorCopyNpcMoves)->Repetitions(5);

// The own character far from everything: the scan reads every record and makes nothing.
class Own : public OBJECT, public LocalPlayerLink {
public:
    Own() : OBJECT(ObjectClassId::kPlayerCharacter, false) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            float* p = reinterpret_cast<float*>(param);
            // The tables keep x below 500 and z below 60, so the player is more than 4500 units
            // away from every record on both axes, far outside the 250 that the floor compares
            // with.
            p[0] = 5000;
            p[1] = 0;
            p[2] = 5000;
        }
        return 0;
    }
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return kNoSlot; }
    void SetSelectedTargetSlot(int32_t) override {}
};

// A parser of its own, not registered as the parser object, with its tables filled directly
// instead of by packets. It is built once and shared by the scan and its floor.
CharParser& FullTables() {
    static CharParser* parser = [] {
        auto* p = new CharParser;
        for (int i = 0; i < kNpcRecordCount; ++i) {
            NpcRecordEntry* e = p->NpcEntry(kFirstNpcId + i);
            e->present = 1;
            e->record[4] = 1;
            // A grid 400 wide: i = 805 gives x = 5 and z = 2.
            const float x = static_cast<float>(i % 400), z = static_cast<float>(i / 400);
            // The record holds two positions, x and z at 16 and 24 and again at 40 and 48. Both
            // get the same point; the floor reads all four values.
            std::memcpy(e->record + 16, &x, 4);
            std::memcpy(e->record + 24, &z, 4);
            std::memcpy(e->record + 40, &x, 4);
            std::memcpy(e->record + 48, &z, 4);
        }
        // One zeroed buffer serves all players; only the four floats differ from one to the next.
        Bytes rec(kCharacterRecordSize, 0);
        for (int id = 0; id < kPlayerRecordCount; ++id) {
            // A grid 50 wide: id 125 gives x = 25 and z = 2.
            const float x = static_cast<float>(id % 50), z = static_cast<float>(id / 50);
            std::memcpy(rec.data() + 52, &x, 4);
            std::memcpy(rec.data() + 60, &z, 4);
            std::memcpy(rec.data() + 132, &x, 4);
            std::memcpy(rec.data() + 140, &z, 4);
            p->StorePlayerRecord(id, rec.data());
        }
        for (int i = 0; i < 500; ++i) {
            auto e = std::make_unique<GroundItemEntry>();
            e->key1 = i;
            e->x = static_cast<float>(i);
            e->z = 1.0f;
            p->GroundItems().push_back(std::move(e));
        }
        return p;
    }();
    return *parser;
}

void BM_VisibilityScanFullTables(benchmark::State& state) {
    CharParser& parser = FullTables();
    static Own own;
    // The object's id and the own id must agree. With 3,000 players, 2999 is also the id of the
    // last player record.
    own.objectId = 2999;
    SetOwnObjectId(2999);
    SetLocalPlayer(&own);
    for (auto _ : state) {
        // Without these two lines the later iterations would start from whatever state the
        // previous scan left behind.
        parser.readyNoticeState = 2;
        parser.spawnCounter = 0;
        parser.VisibilityScan();
    }
    // Leaves no local player behind. TheRealNpcs sets its own player only once, so the benchmark
    // that sends moves to it is registered ahead of this one.
    SetLocalPlayer(nullptr);
}
BENCHMARK(BM_VisibilityScanFullTables)->Repetitions(5);

// Distance on the ground plane: the height in me[1] is ignored.
float Planar(const float me[3], float x, float z) {
    const float dx = me[0] - x, dz = me[2] - z;
    return std::sqrt(dx * dx + dz * dz);
}

// The floor: read each record's flags and positions once and compare the planar distances.
void BM_FloorReadTables(benchmark::State& state) {
    CharParser& parser = FullTables();
    // The same place that Own reports, so the floor compares the same distances as the scan.
    const float me[3] = {5000, 0, 5000};
    for (auto _ : state) {
        int near = 0;
        for (int i = 0; i < kNpcRecordCount; ++i) {
            const NpcRecordEntry& e = *parser.NpcEntry(kFirstNpcId + i);
            if (!e.present)
                continue;
            float p[4];
            std::memcpy(&p[0], e.record + 16, 4);
            std::memcpy(&p[1], e.record + 24, 4);
            std::memcpy(&p[2], e.record + 40, 4);
            std::memcpy(&p[3], e.record + 48, 4);
            // Each comparison adds 0 or 1. From this far away the first adds nothing and the
            // second adds 1 for every NPC present. The sum serves only to keep the reads from
            // being optimized away.
            near += Planar(me, p[0], p[1]) < 250.0f && !e.spawned;
            near += Planar(me, p[2], p[3]) >= 300.0f;
        }
        for (int id = 0; id < kPlayerRecordCount; ++id) {
            const PlayerRecordEntry& e = *parser.PlayerEntry(id);
            if (!e.present)
                continue;
            float p[4];
            std::memcpy(&p[0], e.record + 52, 4);
            std::memcpy(&p[1], e.record + 60, 4);
            std::memcpy(&p[2], e.record + 132, 4);
            std::memcpy(&p[3], e.record + 140, 4);
            near += Planar(me, p[0], p[1]) < 250.0f && !e.spawned;
            near += Planar(me, p[2], p[3]) >= 300.0f;
        }
        for (const auto& e : parser.GroundItems())
            near += std::fabs(me[0] - e->x) < 250.0f && !e->shown;
        // Using the sum keeps all the loops above alive.
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(BM_FloorReadTables)->Repetitions(5);

// Keeps the median of each benchmark's repetitions for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Median rows exist only for repeated benchmarks, which is why each one here asks for five
    // repetitions. They are stored under the bare function name, without the suffix for the
    // repetitions, so main can look them up by that name. The base class still prints everything.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each benchmark is paired with its floor. The strings must match the function names exactly,
    // or the pair is silently left out of the output.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_NpcPacketsThrough1006", "BM_FloorCopyNpcPackets"},
        {"BM_NpcMovesToRealNpcs", "BM_FloorCopyNpcMoves"},
        {"BM_VisibilityScanFullTables", "BM_FloorReadTables"},
    };
    for (const auto& [name, floorName] : pairs) {
        auto it = reporter.medians.find(name);
        auto floor = reporter.medians.find(floorName);
        // A benchmark that was filtered out on the command line has no median, so its pair prints
        // nothing. The check on the floor prevents a division by zero. The times are in
        // nanoseconds because no benchmark here sets another unit.
        if (it != reporter.medians.end() && floor != reporter.medians.end() && floor->second > 0)
            std::printf("%s: median %.0f ns, floor %s median %.0f ns, ratio %.2f\n", name,
                        it->second, floorName, floor->second, it->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
