// The object table's two hot paths: the update pass over a full table and the finders that
// several packets run each. Floors: the same OnMessage calls from a bare loop over the objects,
// and a look-up of the same ids in a std::unordered_map.
#include <benchmark/benchmark.h>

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

void BM_FindObjectById(benchmark::State& state) {
    FullTable table;
    const int32_t id = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindObjectById(id));
}
// The first slot, the middle, the last, and an id that nobody has.
BENCHMARK(BM_FindObjectById)->Arg(0)->Arg(kObjectListSize / 2)->Arg(kObjectListSize - 1)->Arg(-5);

void BM_FloorHashMapFind(benchmark::State& state) {
    FullTable table;
    std::unordered_map<int32_t, OBJECT*> byId;
    for (CountingObject* o : table.objects)
        byId.emplace(o->objectId, o);
    const int32_t id = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        auto it = byId.find(id);
        benchmark::DoNotOptimize(it == byId.end() ? nullptr : it->second);
    }
}
BENCHMARK(BM_FloorHashMapFind)->Arg(0)->Arg(kObjectListSize / 2)->Arg(kObjectListSize - 1)->Arg(-5);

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
        {"BM_FindObjectByIdAndClass", "BM_FloorHashMapFind/9999", 0},
    };
    for (const char* arg : {"0", "5000", "9999", "-5"})
        ratios.push_back({std::string("BM_FindObjectById/") + arg,
                          std::string("BM_FloorHashMapFind/") + arg, 0});
    return bench::RunWithRatios(argc, argv, ratios);
}
