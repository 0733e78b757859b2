// The object table's two hot paths: the update pass over a full table and the finders that
// several packets run each. Floors: the same OnMessage calls from a bare loop over the objects,
// and a look-up of the same ids in a std::unordered_map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "BenchRatio.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

class CountingObject : public OBJECT {
public:
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == ObjectMessageKind::kUpdate)
            ++updates;
        return 0;
    }
    int updates = 0;
};

// Fills the table with objects whose server ids are their slots.
struct FullTable {
    FullTable() {
        ResetObjectListForTests();
        objects.reserve(kObjectListSize);
        for (int i = 0; i < kObjectListSize; ++i) {
            objects.push_back(new CountingObject());
            objects.back()->objectId = i;
        }
    }
    ~FullTable() {
        for (OBJECT* o : objects)
            delete o;
        ResetObjectListForTests();
    }
    std::vector<CountingObject*> objects;
};

void BM_UpdatePassFullTable(benchmark::State& state) {
    FullTable table;
    for (auto _ : state)
        RunUpdatePass();
    benchmark::DoNotOptimize(table.objects.back()->updates);
    state.SetItemsProcessed(state.iterations() * kObjectListSize);
}
BENCHMARK(BM_UpdatePassFullTable);

void BM_FloorBareUpdateLoop(benchmark::State& state) {
    FullTable table;
    const std::vector<OBJECT*> bases(table.objects.begin(), table.objects.end());
    benchmark::DoNotOptimize(bases.data());
    for (auto _ : state) {
        for (OBJECT* o : bases)  // through the base class, as the pass calls them
            benchmark::DoNotOptimize(o->OnMessage(ObjectMessageKind::kUpdate, 0, 0));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(table.objects.back()->updates);
    state.SetItemsProcessed(state.iterations() * kObjectListSize);
}
BENCHMARK(BM_FloorBareUpdateLoop);

// The ids of the finds at a place of the full table: the 100 ids of the slots from the place on
// (of the slots up to the last one, for the last), or for a negative place 100 ids nobody has,
// in a shuffled order, each find another id: one id asked again and again would stay in the
// first-level cache, which no packet's find does.
constexpr int kWindow = 100;
std::vector<int32_t> WindowIds(int place) {
    std::vector<int32_t> ids;
    const int first = place < 0 ? 0 : std::min(place, kObjectListSize - kWindow);
    for (int i = 0; i < kWindow; ++i)
        ids.push_back(place < 0 ? place - i : first + i);
    std::mt19937 rng(static_cast<unsigned>(place + 7));
    std::shuffle(ids.begin(), ids.end(), rng);
    return ids;
}

void BM_FindObjectById(benchmark::State& state) {
    FullTable table;
    const std::vector<int32_t> ids = WindowIds(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (int32_t id : ids)
            benchmark::DoNotOptimize(FindObjectById(id));
    state.SetItemsProcessed(state.iterations() * kWindow);
}
// The first slot, the middle, the last, and ids that nobody has.
BENCHMARK(BM_FindObjectById)->Arg(0)->Arg(kObjectListSize / 2)->Arg(kObjectListSize - 1)->Arg(-5);

void BM_FloorHashMapFind(benchmark::State& state) {
    FullTable table;
    std::unordered_map<int32_t, OBJECT*> byId;
    for (CountingObject* o : table.objects)
        byId.emplace(o->objectId, o);
    const std::vector<int32_t> ids = WindowIds(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (int32_t id : ids) {
            auto it = byId.find(id);
            benchmark::DoNotOptimize(it == byId.end() ? nullptr : it->second);
        }
    state.SetItemsProcessed(state.iterations() * kWindow);
}
BENCHMARK(BM_FloorHashMapFind)->Arg(0)->Arg(kObjectListSize / 2)->Arg(kObjectListSize - 1)->Arg(-5);

// N objects with distinct server ids scattered over the whole int32 range, in the first N
// slots, and kLookups look-ups of them in a shuffled order (each id as often as the others): the
// way packets ask for the objects around the player, not one id that the cache keeps hot.
constexpr int kLookups = 10000;
struct ShuffledIds {
    explicit ShuffledIds(int n) {
        ResetObjectListForTests();
        std::mt19937 rng(static_cast<unsigned>(n));
        std::unordered_map<int32_t, bool> taken;
        for (int i = 0; i < n; ++i) {
            int32_t id;
            do
                id = static_cast<int32_t>(rng());
            while (!taken.emplace(id, true).second);
            objects.push_back(new CountingObject());
            objects.back()->objectId = id;
        }
        while (static_cast<int>(order.size()) < kLookups) {
            std::vector<int32_t> round;
            for (CountingObject* o : objects)
                round.push_back(o->objectId);
            std::shuffle(round.begin(), round.end(), rng);
            order.insert(order.end(), round.begin(), round.end());
        }
        order.resize(kLookups);
    }
    ~ShuffledIds() {
        for (OBJECT* o : objects)
            delete o;
        ResetObjectListForTests();
    }
    std::vector<CountingObject*> objects;
    std::vector<int32_t> order;
};

void BM_FindShuffledIds(benchmark::State& state) {
    ShuffledIds ids(static_cast<int>(state.range(0)));
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t id : ids.order)
            found += FindObjectById(id) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    if (found != state.iterations() * kLookups)
        state.SkipWithError("an id was not found");
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FindShuffledIds)->Arg(100)->Arg(1000)->Arg(kObjectListSize);

void BM_FloorHashMapShuffledIds(benchmark::State& state) {
    ShuffledIds ids(static_cast<int>(state.range(0)));
    std::unordered_map<int32_t, OBJECT*> byId;
    for (CountingObject* o : ids.objects)
        byId.emplace(o->objectId, o);
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t id : ids.order) {
            auto it = byId.find(id);
            found += (it == byId.end() ? nullptr : it->second) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_FloorHashMapShuffledIds)->Arg(100)->Arg(1000)->Arg(kObjectListSize);

void BM_FindObjectByIdAndClass(benchmark::State& state) {
    FullTable table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindObjectByIdAndClass(kObjectListSize - 1, 0));
    }
}
BENCHMARK(BM_FindObjectByIdAndClass);

}  // namespace

int main(int argc, char** argv) {
    // The finders are wanted flat (slot 9,999 and a missing id cost what slot 0 costs); the
    // hash map look-up of the same ids is printed beside them for scale.
    std::vector<bench::Ratio> ratios = {
        {"BM_UpdatePassFullTable", "BM_FloorBareUpdateLoop", 1.5},
        {"BM_FindObjectById/9999", "BM_FindObjectById/0", 1.5},
        {"BM_FindObjectById/-5", "BM_FindObjectById/0", 1.5},
        {"BM_FindObjectByIdAndClass", "BM_FloorHashMapFind/9999", 0, false, 1, kWindow},
    };
    // Distinct ids looked up in shuffled order: the table's size may cost little, and the
    // finder no more than a hash map of the same ids.
    ratios.push_back({"BM_FindShuffledIds/10000", "BM_FindShuffledIds/100", 1.5});
    for (const char* arg : {"100", "1000", "10000"})
        ratios.push_back({std::string("BM_FindShuffledIds/") + arg,
                          std::string("BM_FloorHashMapShuffledIds/") + arg, 1.5});
    for (const char* arg : {"0", "5000", "9999", "-5"})
        ratios.push_back({std::string("BM_FindObjectById/") + arg,
                          std::string("BM_FloorHashMapFind/") + arg, 0});
    return bench::RunWithRatios(argc, argv, ratios);
}
