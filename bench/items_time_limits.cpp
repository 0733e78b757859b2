// The inventory's time-limit warnings as every frame runs them: a full bag and equipment of
// time-limited items, none in a warning window (the steady state between warnings). The floor
// reads the same expiry fields of the same item objects (through a ready list of them) and
// compares each with the clock once, the least the check can cost.
#include <vector>

#include "BenchRatio.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "windows/manager/IFManager.h"
#include "windows/items/InterInventory.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"

namespace {

constexpr uint16_t kOwnId = 7;
constexpr uint32_t kServerSeconds = 1800000000u;

struct Inventory {
    Inventory() {
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        GameData().items.at(0).SetU64(0, 2001);
        InstallSlotControls();
        manager = new IFManager;
        window = new InterInventory(0, 0, 0, manager);
        manager->m_dwServerTime = kServerSeconds;
        manager->m_dwServerTimeTick = platform::base::GetTickCount() / 1000;
        int n = 0;
        for (ListCtrl* list : {BagList, EquipList})
            for (int s = 0; list && s < list->slotCount; ++s) {
                ItemClass* item = ItemClass::ItemClassFromId(2001, 100 + n, 1, static_cast<uint16_t>(s));
                item->timeKind = 1 + n % 2;
                // Days ahead, each its own: past both warning windows.
                item->expiryTime = static_cast<int32_t>(kServerSeconds + 3 * 86400 + 60 * n++);
                list->InsertSlot(item, s);
                items.push_back(item);
            }
    }
    IFManager* manager;
    InterInventory* window;
    std::vector<ItemClass*> items;
};

Inventory& TheInventory() {
    static Inventory inventory;
    return inventory;
}

void BM_TimeLimitNotices(benchmark::State& state) {
    Inventory& inv = TheInventory();
    if (inv.items.size() != static_cast<size_t>(kBagSlotTotal + kEquipSlotTotal))
        state.SkipWithError("the bag and the equipment are not full");
    for (auto _ : state)
        inv.window->CheckTimeLimitNotices();
    benchmark::DoNotOptimize(inv.items.data());
}
BENCHMARK(BM_TimeLimitNotices);

void BM_FloorReadAndCompare(benchmark::State& state) {
    Inventory& inv = TheInventory();
    for (auto _ : state) {
        const uint32_t now = inv.manager->m_dwServerTime +
                             (platform::base::GetTickCount() / 1000 - inv.manager->m_dwServerTimeTick);
        int near = 0;
        for (const ItemClass* item : inv.items) {
            const uint32_t remaining = static_cast<uint32_t>(item->expiryTime) - now;
            near += (item->timeKind == 1 || item->timeKind == 2) && remaining <= 86400 &&
                    !(item->dayNoticeShown && item->tenMinuteNoticeShown);
        }
        benchmark::DoNotOptimize(near);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorReadAndCompare);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_TimeLimitNotices", "BM_FloorReadAndCompare", 2}});
}
