// The object table's two hot paths: the update pass over a full table and the finders that
// several packets run each.
#include <benchmark/benchmark.h>

#include <vector>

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

void BM_FindObjectById(benchmark::State& state) {
    FullTable table;
    const int32_t id = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindObjectById(id));
}
// The first slot, the middle, the last, and an id that nobody has.
BENCHMARK(BM_FindObjectById)->Arg(0)->Arg(kObjectListSize / 2)->Arg(kObjectListSize - 1)->Arg(-5);

void BM_FindObjectByIdAndClass(benchmark::State& state) {
    FullTable table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindObjectByIdAndClass(kObjectListSize - 1, 0));
    }
}
BENCHMARK(BM_FindObjectByIdAndClass);

}  // namespace
