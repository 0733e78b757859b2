// The manufacture window's makeable counts: the owned stacks of a full 66-slot bag built once and
// the count of each of 100 recipes of four materials (recipes found in their category list,
// every stack of a material summed), with the full 8,192-record item table loaded. The floor does
// the same record look-ups with a bare loop: the recipe found by id in the same list, its four
// materials read from the same record bytes, summed over a plain array of the bag's stacks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "framework/GameDataTables.h"
#include "windows/items/BagList.h"
#include "windows/skills/InterManufacture.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

constexpr int kRecipes = 100, kMaterials = 4;
constexpr uint64_t kFirstRecipe = 500000, kFirstMaterial = 600000;

struct Setup {
    InterManufacture* window = nullptr;
    std::vector<uint64_t> ids;
    Setup() {
        GameData().SizeTables();
        auto& items = GameData().items;
        for (size_t i = 0; i < items.size(); ++i)
            items[i].SetU64(0, 100000 + i);
        // The recipes and their materials at the table's end: every look-up walks it all.
        for (int r = 0; r < kRecipes; ++r) {
            ItemRecord& rec = items[items.size() - 1 - static_cast<size_t>(r)];
            rec.SetU64(0, kFirstRecipe + static_cast<uint64_t>(r));
            rec.SetU8(kItemClassAt, 1);
            rec.SetU8(kItemPartAt, 3);
            for (int m = 0; m < kMaterials; ++m) {
                const size_t at = kMaterialListAt + 16 * static_cast<size_t>(m);
                rec.SetU64(at, kFirstMaterial + static_cast<uint64_t>((r + m) % 20));
                rec.SetU64(at + 8, static_cast<uint64_t>(1 + m));
            }
            ids.push_back(kFirstRecipe + static_cast<uint64_t>(r));
        }
        BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
        for (int s = 0; s < kBagSlotTotal; ++s)
            BagList->InsertSlot(ItemClass::ItemClassFromId(kFirstMaterial + static_cast<uint64_t>(s % 20),
                                                           static_cast<uint64_t>(s + 1), 50,
                                                           static_cast<uint16_t>(s)),
                                s);
        OwnCraftValues().kind = 1;
        window = new InterManufacture(nullptr);
        ManufactureLinks().pouchState = [] { return 2; };
        for (uint64_t id : ids)
            window->AddRecipe(id, 100, 100, 100, 0, 0);
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void BM_CountMakeable(benchmark::State& state) {
    Setup& s = S();
    int64_t total = 0;
    for (auto _ : state) {
        s.window->BuildOwnedStacks();
        for (uint64_t id : s.ids)
            total += s.window->CountMakeable(id);
        benchmark::DoNotOptimize(total);
    }
    if (total == 0)
        state.SkipWithError("nothing makeable");
}
BENCHMARK(BM_CountMakeable)->Unit(benchmark::kMicrosecond);

void BM_FloorBareLoop(benchmark::State& state) {
    Setup& s = S();
    const std::vector<ManufactureRecipe>& list = s.window->categories[0];
    struct Stack {
        uint64_t id;
        int32_t count;
    };
    std::vector<Stack> stacks;
    int64_t total = 0;
    for (auto _ : state) {
        stacks.clear();
        for (int i = 0; i < kBagSlotTotal; ++i)
            if (const ItemClass* item = AsItem(BagList->At(i)))
                stacks.push_back({item->itemId, item->GetCount()});
        for (uint64_t id : s.ids) {
            const ManufactureRecipe* r = nullptr;
            for (const ManufactureRecipe& c : list)
                if (c.record.Id() == id) {
                    r = &c;
                    break;
                }
            int64_t best = 0;
            for (int m = 0; r && m < kMaterials; ++m) {
                const size_t at = kMaterialListAt + 16 * static_cast<size_t>(m);
                const uint64_t material = r->record.U64(at);
                const int64_t need = static_cast<int64_t>(r->record.U64(at + 8));
                int64_t owned = 0;
                for (const Stack& st : stacks)
                    if (st.id == material)
                        owned += st.count;
                const int64_t q = owned / need;
                if (best == 0 || q < best)
                    best = q;
            }
            total += best;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FloorBareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// The counts are wanted within half again of the bare loop: a ratio of at most 1.5.
int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_CountMakeable", "BM_FloorBareLoop", 1.5}});
}
