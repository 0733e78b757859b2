// Loading the full item file (TRi.cfg: every table, the word transform and the item copy)
// against reading the same bytes with one read, the I/O floor. The load reports its time as a
// multiple of the floor ("x_io_floor").
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "framework/DataWriters.h"
#include "framework/GameDataTables.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

double g_floorSeconds = 0;

// A working folder holding a full TRi.cfg with every item record in use.
struct ItemFileFolder {
    std::filesystem::path dir, previous;
    ItemFileFolder() {
        previous = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("bench_items_" +
               std::to_string(reinterpret_cast<uintptr_t>(&g_floorSeconds) % 1000003));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        auto t = std::make_unique<GameDataTables>();
        for (size_t i = 0; i < t->items.size(); ++i) {
            t->items[i].SetU64(ItemRecord::kIdOffset, 100000 + i);
            t->items[i].SetText(ItemRecord::kNameOffset, ItemRecord::kNameSize,
                                "item " + std::to_string(i));
            for (size_t off = 80; off < ItemRecord::kSize; off += 4)
                t->items[i].SetU32(off, static_cast<uint32_t>(i * off));
        }
        for (size_t i = 0; i < t->mugongs.size(); ++i)
            t->mugongs[i].SetU32(0, static_cast<uint32_t>(i + 1));
        datawriters::WriteFile("TRi.cfg", datawriters::ItemTableFile(*t));
        // The other start-up files, so that only the item file's cost is measured.
        datawriters::WriteFile(
            "SetItem.cfg", datawriters::SetItemFile({RawSetItemRecord{}}, {SetItemOptionRecord{}}));
        datawriters::Bytes quests;
        datawriters::QuestFile({}, quests);
        datawriters::WriteFile("TRq.cfg", quests);
        datawriters::WriteFile("Cooltime.cfg", datawriters::CoolTimeFile({}));
    }
    ~ItemFileFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

ItemFileFolder& Folder() {
    static ItemFileFolder folder;
    return folder;
}

void BM_ReadItemFileOnce(benchmark::State& state) {
    Folder();
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> bytes;
        platform::fs::ReadWholeFile("TRi.cfg", bytes);
        benchmark::DoNotOptimize(bytes.data());
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    g_floorSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            platform::fs::FileSize("TRi.cfg"));
}
BENCHMARK(BM_ReadItemFileOnce)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadGameDataTables(benchmark::State& state) {
    Folder();
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        LoadGameDataTables();
        benchmark::DoNotOptimize(FindItemRecord(100000 + 8191));
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        platform::base::ClearRecordedMessageBoxes();
    }
    if (FindItemRecord(100000 + 8191) == nullptr)
        state.SkipWithError("item table not loaded");
    const double mean = total / static_cast<double>(state.iterations());
    if (g_floorSeconds > 0)
        state.counters["x_io_floor"] = mean / g_floorSeconds;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            platform::fs::FileSize("TRi.cfg"));
}
BENCHMARK(BM_LoadGameDataTables)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
