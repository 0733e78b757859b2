// Pack indexes: loading (header, slot table, chains) and look-ups over arbitrary bytes. A raw
// slot table is a quarter or two megabytes, so most inputs describe an index instead: the mode
// byte, a header, a few (slot, offset) pairs and the entry bytes placed behind the slot table.
// Every member the index names is then opened and read through its packed-file handle (reads,
// line reads, seeks from each end) in the data files the pack writer made for the seeds' members,
// which lie in the working folder, so an entry's offset and size reach the handle's bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "FuzzSupport.h"
#include "framework/PackTable.h"
#include "framework/PackWriter.h"
#include "framework/XFILE.h"

namespace {

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    Put(b, b.size() - 4, v);
}

constexpr uint8_t kSecond = 1, kRaw = 2, kFixSize = 4, kFixBody = 8;

// Mode, 20 header bytes, u16 pair count, pairs, entries.
std::vector<uint8_t> Describe(const std::vector<uint8_t>& index, bool second) {
    const size_t slots = second ? kPackSlotsSecond : kPackSlotsFirst;
    const size_t header = U32(index.data() + 8);
    std::vector<uint8_t> out{static_cast<uint8_t>((second ? kSecond : 0) | kFixSize | kFixBody)};
    out.insert(out.end(), index.begin(), index.begin() + 16);
    out.resize(out.size() + 4 + 2);
    std::vector<uint8_t> pairs;
    uint16_t count = 0;
    for (size_t s = 0; s < slots; ++s) {
        const uint32_t off = U32(index.data() + header + 4 + 4 * s);
        if (off != 0) {
            Append(pairs, static_cast<uint32_t>(s));
            Append(pairs, off);
            ++count;
        }
    }
    out[21] = static_cast<uint8_t>(count);
    out[22] = static_cast<uint8_t>(count >> 8);
    out.insert(out.end(), pairs.begin(), pairs.end());
    out.insert(out.end(), index.begin() + long(header + 4 + 4 * slots), index.end());
    return out;
}

// The members of the seeds' packs and of the data files on disk.
std::vector<packwriter::Member> Members() {
    const std::string text = "first line\r\nsecond\r\n\r\nno end";
    return {{"interface\\a.bmp", {1, 2, 3}, 0},
            {"interface\\B.bmp", {4}, 0},
            {"zurdata\\1\\1.tom", {5, 6}, 1},
            {"scripts\\t.txt", packwriter::Bytes(text.begin(), text.end()), 0}};
}

void WriteDataFile(const std::string& rel, const packwriter::Bytes& bytes) {
    std::string path = rel;
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    fuzzsupport::WriteWholeFile(path, bytes.data(), bytes.size());
}

// Both generations' data files, once, in the working folder where the indexes look for them.
void WriteDataFiles() {
    fuzzsupport::QuietWorkingFolder();
    const packwriter::FirstGeneration first = packwriter::WriteFirstGeneration(Members());
    for (size_t i = 0; i < first.dataFiles.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%03zu.ospk", i);
        WriteDataFile(name, first.dataFiles[i]);
    }
    for (const auto& [rel, bytes] : packwriter::WriteSecondGeneration(Members()).dataFiles)
        WriteDataFile(rel, bytes);
}

// What a loader does with a member: all of it, its lines, and seeks from each end.
size_t ReadMember(XFILE& f) {
    size_t sum = 0;
    char buffer[64];
    while (size_t n = f.Read(buffer, sizeof buffer))
        sum += n + static_cast<uint8_t>(buffer[n - 1]);
    f.Seek(0, XFILE::kSeekBegin);
    char line[8];
    for (int i = 0; i < 16 && f.ReadLine(line, sizeof line); ++i)
        sum += std::strlen(line);
    sum += f.Seek(-3, XFILE::kSeekEnd) + f.Remaining();
    sum += f.Seek(2, XFILE::kSeekCurrent) + (f.AtEnd() ? 1 : 0);
    sum += f.Seek(-1000, XFILE::kSeekCurrent);
    if (const uint8_t* at = f.MapRegion())
        sum += f.RegionSize() ? at[0] : 0;
    return sum;
}

std::vector<std::vector<uint8_t>> Seeds() {
    const std::vector<packwriter::Member> members = Members();
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(Describe(packwriter::WriteFirstGeneration(members).index, false));
    seeds.push_back(Describe(packwriter::WriteSecondGeneration(members).index, true));
    return seeds;
}

volatile size_t gSink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool dataFiles = (WriteDataFiles(), true);
    (void)dataFiles;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const bool second = (mode & kSecond) != 0;
    const char* name = second ? "Data.opki" : "file.ospki";
    // The index buffer and the table live across inputs, so that the megabytes of a slot table
    // are refilled, not faulted in anew each time (every load starts from the table's reset).
    static std::vector<uint8_t> index;
    static xPackTable& table = *new xPackTable;
    index.clear();
    if ((mode & kRaw) != 0) {
        index.assign(data + 1, data + size);
    } else {
        if (size < 23)
            return 0;
        const size_t slots = second ? kPackSlotsSecond : kPackSlotsFirst;
        index.assign(data + 1, data + 21);
        const uint32_t headerSize = (mode & kFixBody) != 0 ? 20 : U32(data + 9);
        if ((mode & kFixBody) != 0)
            Put(index, 8, headerSize);
        const size_t bodyAt = headerSize <= 20 ? headerSize : 20;
        index.resize(bodyAt);
        index.resize(bodyAt + 4 + 4 * slots, 0);
        const size_t count = data[21] | static_cast<size_t>(data[22]) << 8;
        size_t at = 23;
        for (size_t i = 0; i < count && at + 8 <= size; ++i, at += 8)
            Put(index, bodyAt + 4 + 4 * (U32(data + at) % slots), U32(data + at + 4));
        index.insert(index.end(), data + at, data + size);
        if ((mode & kFixSize) != 0)
            Put(index, 4, static_cast<uint32_t>(index.size()));
    }
    if (!table.LoadIndexBytes(name, index.data(), index.size(), kPackLoadBody))
        return 0;
    std::vector<std::string> names;
    table.ListNames(names);
    size_t sum = names.size();
    PackMemberInfo info;
    for (const std::string& n : names)
        if (table.Lookup(n, info))
            sum += info.offset + info.size + info.dataPath.size();
    size_t opened = 0;
    XFILE reused;  // one handle through every member, as a loader keeps its own
    for (const std::string& n : names) {
        if (opened++ == 16)
            break;
        if (XFILE* f = table.OpenMember(n)) {
            sum += ReadMember(*f);
            delete f;
        }
        if (XFILE* f = table.OpenMemberShared(n)) {
            sum += ReadMember(*f);
            if (!table.CloseCached(f))
                delete f;
        }
        if (table.OpenMemberInto(n, reused))
            sum += ReadMember(reused);
    }
    table.Lookup("interface\\a.bmp", info);
    table.BuildFolderListing();
    gSink = sum + table.FolderListing().size();
    return 0;
}
