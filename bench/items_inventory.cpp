// The inventory's full bag answer (113): 66 records, each compared with the slot's item and its
// options and expiry applied again, once for a bag the server sends unchanged and once for a bag
// whose every record changed since the last answer (two bags in turn, the second with other
// option codes and another time limit in every slot, the items and counts the same), then
// the duplicate-serial marks over the bag and both equipment sets and the HUD's quick-slot
// rebuild over ten item shortcuts. The floor reads the same
// records field by field, its option codes and time-limit block included, and compares their
// serials pairwise, the least the same work can cost.
#include <cstring>
#include <vector>

#include "BenchRatio.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "windows/hud/HudInstall.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/InterInventory.h"
#include "windows/slots/SlotsInstall.h"

namespace {

constexpr uint16_t kOwnId = 7;

// changed: the second bag's option codes and time limits.
std::vector<uint8_t> BagAnswer(bool changed = false) {
    std::vector<uint8_t> p(static_cast<size_t>(kBagContentsSize));
    p[0] = kOwnId;
    p[2] = kBagContentsOpcode;
    p[4] = static_cast<uint8_t>((kBagContentsSize - 6) & 0xFF);
    p[5] = static_cast<uint8_t>((kBagContentsSize - 6) >> 8);
    for (int i = 0; i < kBagSlotTotal; ++i) {
        uint8_t* r = p.data() + 14 + kItemSlotRecordSize * static_cast<size_t>(i);
        const uint64_t serial = 1000 + static_cast<uint64_t>(i), id = 2001;
        std::memcpy(r, &serial, 8);
        std::memcpy(r + 8, &id, 8);
        r[16] = 3;
        r[20] = static_cast<uint8_t>(i);  // a first option code
        if (changed) {
            r[20] = static_cast<uint8_t>(i + 100);
            r[24] = static_cast<uint8_t>(i + 1);  // a second one
            r[40] = 1;                             // a time limit
            r[80] = static_cast<uint8_t>(i + 1);   // its expiry
        }
    }
    return p;
}

struct Inventory {
    Inventory() {
        InterfaceWorld().ownId = [] { return static_cast<int>(kOwnId); };
        // The bag's item has its row, as every item the server sends does.
        GameData().items.at(0).SetU64(0, 2001);
        GameData().items.at(0).SetU32(424, 3);
        InstallSlotControls();
        // The HUD is built with the manager, so that each bag answer rebuilds its quick slots:
        // ten item shortcuts point at the first ten bag slots.
        InstallHudWindows();
        for (int i = 0; i < 10; ++i)
            ShortcutTable()[i] = {0, static_cast<uint8_t>(i), 3, 2001};
        manager = new IFManager;
        window = new InterInventory(0, 0, 0, manager);
        bag = BagAnswer();
        moved = BagAnswer(true);
        window->OnServerPacket(bag.data(), static_cast<int>(bag.size()));
    }
    IFManager* manager;
    InterInventory* window;
    std::vector<uint8_t> bag, moved;
};

bool HudBuilt() {
    return g_pIFManager && dynamic_cast<InterMAIN*>(g_pIFManager->Window(
                               InterfaceWindowSlot::kInterMAIN)) != nullptr;
}

Inventory& TheInventory() {
    static Inventory inventory;
    return inventory;
}

void BM_BagAnswer(benchmark::State& state) {
    Inventory& inv = TheInventory();
    if (!HudBuilt())
        state.SkipWithError("no HUD: the quick-slot rebuild would not run");
    for (auto _ : state)
        inv.window->OnServerPacket(inv.bag.data(), static_cast<int>(inv.bag.size()));
    benchmark::DoNotOptimize(BagList);
}
BENCHMARK(BM_BagAnswer)->Unit(benchmark::kMicrosecond);

// Each answer the other of two bags: every slot's options and time limit differ from what the
// slot's item holds.
void BM_ChangedBagAnswer(benchmark::State& state) {
    Inventory& inv = TheInventory();
    if (!HudBuilt())
        state.SkipWithError("no HUD: the quick-slot rebuild would not run");
    bool second = false;
    for (auto _ : state) {
        const std::vector<uint8_t>& b = second ? inv.moved : inv.bag;
        inv.window->OnServerPacket(b.data(), static_cast<int>(b.size()));
        second = !second;
    }
    // Ends on the first bag, which the unchanged answer sends.
    if (second)
        inv.window->OnServerPacket(inv.bag.data(), static_cast<int>(inv.bag.size()));
    benchmark::DoNotOptimize(BagList);
}
BENCHMARK(BM_ChangedBagAnswer)->Unit(benchmark::kMicrosecond);

struct Fields {
    uint64_t serial, id;
    uint16_t count;
    int32_t codes[5];
    uint8_t limit[36];
    int32_t expiry;
};

// The floor reads the two bags in turn, as the changed answers come.
void BM_FloorReadAndCompare(benchmark::State& state) {
    const std::vector<uint8_t> bags[2] = {BagAnswer(), BagAnswer(true)};
    std::vector<Fields> read(kBagSlotTotal);
    size_t turn = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& bag = bags[turn++ & 1];
        for (int i = 0; i < kBagSlotTotal; ++i) {
            const uint8_t* r = bag.data() + 14 + kItemSlotRecordSize * static_cast<size_t>(i);
            Fields& f = read[static_cast<size_t>(i)];
            std::memcpy(&f.serial, r, 8);
            std::memcpy(&f.id, r + 8, 8);
            std::memcpy(&f.count, r + 16, 2);
            std::memcpy(f.codes, r + 20, 20);
            std::memcpy(f.limit, r + 40, 36);
            std::memcpy(&f.expiry, r + 80, 4);
        }
        int same = 0;
        for (int i = 0; i < kBagSlotTotal; ++i)
            for (int j = 0; j < kBagSlotTotal + kEquipSlotTotal + kSecondEquipSlotTotal; ++j)
                same += j < kBagSlotTotal && j != i &&
                        read[static_cast<size_t>(i)].serial == read[static_cast<size_t>(j)].serial;
        benchmark::DoNotOptimize(same);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorReadAndCompare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_BagAnswer", "BM_FloorReadAndCompare", 2},
                                 {"BM_ChangedBagAnswer", "BM_FloorReadAndCompare", 2}});
}
