// Reading 1,000 pack members (look-up, open, read each) against the least cost of the same
// work: each member's name found in a hash map of the names and its 4 KiB copied out of the
// same data file, mapped (the pack's data file stays mapped while a loader reads it). The figure
// looks each member up and opens it into one reused handle in one call; the same reads through
// a look-up and then a new handle per member are printed beside it, and so is reading the same
// bytes from one loose file (open, one read, close), a floor that looks up no name at all.
// Members are 4 KiB, the size of a small interface picture or table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "framework/PackTable.h"
#include "framework/PackWriter.h"
#include "framework/XFILE.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int kMembers = 1000;
constexpr size_t kMemberSize = 4096;

struct PackFolder {
    std::filesystem::path dir;
    std::vector<std::string> names;
    xPackTable table;
    PackFolder() {
        dir = std::filesystem::temp_directory_path() / ("bench_packs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::vector<packwriter::Member> members;
        std::vector<uint8_t> loose;
        for (int i = 0; i < kMembers; ++i) {
            packwriter::Member m;
            m.path = "interface\\data\\picture_" + std::to_string(i) + ".bmp";
            m.data.assign(kMemberSize, static_cast<uint8_t>(i));
            loose.insert(loose.end(), m.data.begin(), m.data.end());
            names.push_back(m.path);
            members.push_back(std::move(m));
        }
        const auto pack = packwriter::WriteFirstGeneration(members);
        platform::fs::WriteWholeFile((dir / "file.ospki").string(), pack.index.data(), pack.index.size());
        platform::fs::WriteWholeFile((dir / "file000.ospk").string(), pack.dataFiles[0].data(),
                                     pack.dataFiles[0].size());
        platform::fs::WriteWholeFile((dir / "loose.bin").string(), loose.data(), loose.size());
        table.OpenIndex((dir / "file.ospki").string(), kPackLoadBody);
    }
    ~PackFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

PackFolder& Folder() {
    static PackFolder folder;
    return folder;
}

void BM_PackMembers(benchmark::State& state) {
    PackFolder& f = Folder();
    std::vector<uint8_t> buffer(kMemberSize);
    XFILE handle;  // a loader's own, reused member after member
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& name : f.names) {
            if (!f.table.OpenMemberInto(name, handle))
                state.SkipWithError("member missing");
            total += handle.Read(buffer.data(), buffer.size());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    if (total != kMembers * kMemberSize)
        state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_PackMembers)->Unit(benchmark::kMicrosecond);

// A look-up, then a new handle for each member.
void BM_PackMembersLookupThenOpen(benchmark::State& state) {
    PackFolder& f = Folder();
    std::vector<uint8_t> buffer(kMemberSize);
    // One member stays open, as a loader's cached handle keeps the data file mapped.
    std::unique_ptr<XFILE> keep(f.table.OpenMember(f.names[0]));
    size_t total = 0;
    PackMemberInfo info;  // reused, as a loader keeps its own
    for (auto _ : state) {
        total = 0;
        for (const std::string& name : f.names) {
            if (!f.table.Lookup(name, info))
                state.SkipWithError("member missing");
            std::unique_ptr<XFILE> m(f.table.OpenMember(name));
            total += m->Read(buffer.data(), buffer.size());
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    if (total != kMembers * kMemberSize)
        state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_PackMembersLookupThenOpen)->Unit(benchmark::kMicrosecond);

void BM_FloorLooseFile(benchmark::State& state) {
    const std::string path = (Folder().dir / "loose.bin").string();
    std::vector<uint8_t> buffer(kMembers * kMemberSize);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        if (got != static_cast<ssize_t>(buffer.size()))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_FloorLooseFile)->Unit(benchmark::kMicrosecond);

// The least cost of reading the members by name: a hash map from each name to its bytes' place
// in the same data file, mapped as the pack's is (its pages are the file's, as the figure's
// are: a buffer of the process's own would lie in large pages and save the figure's page
// walks), and a copy of the member's 4 KiB per read.
void BM_FloorNamedCopies(benchmark::State& state) {
    PackFolder& f = Folder();
    const SharedMappedFile mapped = OpenSharedMapping((f.dir / "file000.ospk").string());
    if (!mapped || mapped->size() < kMembers * kMemberSize) {
        state.SkipWithError("data file not mapped");
        return;
    }
    const uint8_t* file = mapped->data();
    std::unordered_map<std::string, size_t> places;
    PackMemberInfo info;
    for (int i = 0; i < kMembers; ++i) {
        if (!f.table.Lookup(f.names[static_cast<size_t>(i)], info) || info.size != kMemberSize) {
            state.SkipWithError("member missing");
            return;
        }
        places.emplace(f.names[static_cast<size_t>(i)], info.offset);
    }
    std::vector<uint8_t> buffer(kMemberSize);
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& name : f.names) {
            const auto it = places.find(name);
            if (it == places.end())
                state.SkipWithError("member missing");
            std::memcpy(buffer.data(), file + it->second, kMemberSize);
            total += kMemberSize;
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    if (total != kMembers * kMemberSize)
        state.SkipWithError("short read");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
}
BENCHMARK(BM_FloorNamedCopies)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_PackMembers", "BM_FloorNamedCopies", 1.5},
                                 {"BM_PackMembersLookupThenOpen", "BM_FloorNamedCopies", 0},
                                 {"BM_PackMembers", "BM_FloorLooseFile", 0}});
}
