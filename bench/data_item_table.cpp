// Loading the full item file (TRi.cfg: every table and the word transform) against the I/O
// floor: the same bytes read into a buffer kept from one iteration to the next, the cheaper of
// one read() of the whole file and read()s of 256 KB, the loader's own chunks, one after the
// other into the same buffer (which of the two costs less moves with the kernel and the
// machine: the one read took twice the chunked ones on a loaded machine). The buffer is advised
// into huge pages, as the loader's tables are: without, the kernel's copy into it took longer
// than the whole load.
// ReadWholeFile into a reused vector is measured against the same floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "framework/DataContract.h"
#include "framework/DataWriters.h"
#include "framework/GameDataTables.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/MemoryStatus.h"

namespace {

int g_folderTag = 0;

// A working folder holding a full TRi.cfg with every item record in use.
struct ItemFileFolder {
    std::filesystem::path dir, previous;
    ItemFileFolder() {
        previous = std::filesystem::current_path();
        dir =
            std::filesystem::temp_directory_path() /
            ("bench_items_" + std::to_string(reinterpret_cast<uintptr_t>(&g_folderTag) % 1000003));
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

// The floors' buffer: advised into huge pages before anything touches it, as the loader's
// tables are, and kept from one iteration to the next.
struct HugeBuffer {
    explicit HugeBuffer(size_t n) : bytes(new uint8_t[n]) {
        platform::system::AdviseHugePages(bytes.get(), n);
    }
    uint8_t* data() { return bytes.get(); }
    std::unique_ptr<uint8_t[]> bytes;
};

void BM_FloorOneRead(benchmark::State& state) {
    Folder();
    const size_t size = static_cast<size_t>(platform::fs::FileSize("TRi.cfg"));
    HugeBuffer buffer(size);
    for (auto _ : state) {
        const int fd = ::open("TRi.cfg", O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::read(fd, buffer.data(), size);
        ::close(fd);
        if (got != static_cast<ssize_t>(size))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FloorOneRead)->Unit(benchmark::kMillisecond);

void BM_FloorChunkedReads(benchmark::State& state) {
    Folder();
    constexpr size_t kChunk = 256 * 1024;
    const size_t size = static_cast<size_t>(platform::fs::FileSize("TRi.cfg"));
    HugeBuffer buffer(size);
    for (auto _ : state) {
        const int fd = ::open("TRi.cfg", O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, buffer.data() + done, std::min(kChunk, size - done));
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        if (done != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_FloorChunkedReads)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFile(benchmark::State& state) {
    Folder();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        platform::fs::ReadWholeFile("TRi.cfg", bytes);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            platform::fs::FileSize("TRi.cfg"));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

void BM_LoadGameDataTables(benchmark::State& state) {
    Folder();
    for (auto _ : state) {
        LoadGameDataTables();
        benchmark::DoNotOptimize(GameData().items.data());
        platform::base::ClearRecordedMessageBoxes();
    }
    if (FindItemRecord(100000 + 8191) == nullptr)
        state.SkipWithError("item table not loaded");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            platform::fs::FileSize("TRi.cfg"));
}
BENCHMARK(BM_LoadGameDataTables)->Unit(benchmark::kMillisecond);

// The word transform alone over a buffer the size of the item file's tables.
void BM_WordTransform(benchmark::State& state) {
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        GameDataWordTransform(buffer.data(), buffer.size(), datacontract::kWordModeLoad);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WordTransform)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace

// The load is wanted at half the floor's speed or better: a ratio of at most 2.
int main(int argc, char** argv) {
    bench::Ratio load{"BM_LoadGameDataTables", "BM_FloorOneRead", 2.0};
    load.otherFloor = "BM_FloorChunkedReads";
    bench::Ratio whole{"BM_ReadWholeFile", "BM_FloorOneRead", 0};
    whole.otherFloor = "BM_FloorChunkedReads";
    return bench::RunWithRatios(argc, argv, {load, whole});
}
