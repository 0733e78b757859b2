/*
 * Packs members into data files and builds the index that finds them again. Both generation
 * writers append each member to an open data file, note its file number and offset in a Placed,
 * and hand the list to BuildIndex, which links the entries into hash chains. PackFolder feeds them
 * from disk and writes the results; for the second generation it first turns the nested folders
 * into inner packs and adds those as ordinary members.
 */
#include "framework/PackWriter.h"

#include <cstring>
#include <functional>

#include "framework/PackTable.h"
#include "platform/fs/FileSystem.h"

namespace packwriter {

namespace {

// Stores v low byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12. The
// four bytes must already exist in b.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}

// Where a member's bytes ended up: the data file's number and the offset in it. The member is
// borrowed, so the caller's vector must stay unchanged until BuildIndex is done.
struct Placed {
    const Member* member;
    uint32_t number;
    uint32_t offset;
};

// The index: header, then the body (an unread word, the slot table, the entries, each chain
// linked in the order the members come).
Bytes BuildIndex(const std::vector<Placed>& placed, bool second, bool gpiHeader) {
    const uint32_t headerSize = gpiHeader ? 20 : 16;
    const int bits = second ? 19 : 16;
    const size_t slots = second ? kPackSlotsSecond : kPackSlotsFirst;
    const size_t head = second ? kPackEntryHeadSecond : kPackEntryHeadFirst;
    Bytes index(headerSize + 4 + slots * 4, 0);
    std::vector<size_t> chainTail(slots, 0);  // absolute index offset of each chain's last entry
    for (const Placed& p : placed) {
        // Entries are addressed by offset because the next resize may move the buffer. The zero
        // fill supplies the path's closing NUL and leaves the link word at the entry's start 0
        // until a later entry joins its chain.
        const size_t at = index.size();
        index.resize(at + head + p.member->path.size() + 1, 0);
        PutU32(index, at + 4, p.offset);
        PutU32(index, at + 8, static_cast<uint32_t>(p.member->data.size()));
        if (second) {
            PutU32(index, at + 16, static_cast<uint32_t>(p.member->data.size()));
            PutU32(index, at + 20, p.number);
            PutU32(index, at + 24, p.member->flags);
        } else {
            PutU32(index, at + 12, p.number);
        }
        std::memcpy(index.data() + at + head, p.member->path.data(), p.member->path.size());
        // Links count from the end of the header. With the 16-byte header the first entry sits at
        // 20 + slots * 4 and is linked as 4 + slots * 4, so it differs from an empty slot's 0.
        const uint32_t bodyOff = static_cast<uint32_t>(at - headerSize);
        const size_t h = static_cast<size_t>(PackNameHash(PreparePackPath(p.member->path), bits));
        // A tail of 0 means the chain is still empty, as no entry starts at offset 0. The first
        // entry goes into the slot, a later one into the link word of the entry before it.
        if (chainTail[h] == 0)
            PutU32(index, headerSize + 4 + h * 4, bodyOff);
        else
            PutU32(index, chainTail[h], bodyOff);
        chainTail[h] = at;
    }
    // The header comes last because the total size is known only once the entries have been
    // appended.
    std::memcpy(index.data(), gpiHeader ? kPackMagicGpi : kPackMagicDir, 4);
    PutU32(index, 4, static_cast<uint32_t>(index.size()));
    PutU32(index, 8, headerSize);
    PutU32(index, 12, static_cast<uint32_t>(placed.size()));
    return index;
}

// Gives "c" for "c\x\y.txt", and an empty string for a path without a separator or starting with
// one.
std::string FirstFolder(const std::string& path) {
    const size_t sep = path.find_first_of("\\/");
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

std::string Lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

FirstGeneration WriteFirstGeneration(const std::vector<Member>& members, uint32_t maxDataFileSize,
                                     bool gpiHeader) {
    FirstGeneration out;
    std::vector<Placed> placed;
    out.dataFiles.emplace_back();
    for (const Member& m : members) {
        // An empty data file takes a member of whatever size, so one larger than the limit gets a
        // file to itself and is not split. With a limit of 10, sizes 6, 4 and 1 give offsets 0 and
        // 6 in file 0, then 0 in file 1.
        if (!out.dataFiles.back().empty() &&
            out.dataFiles.back().size() + m.data.size() > maxDataFileSize)
            out.dataFiles.emplace_back();
        Bytes& file = out.dataFiles.back();
        placed.push_back({&m, static_cast<uint32_t>(out.dataFiles.size() - 1),
                          static_cast<uint32_t>(file.size())});
        file.insert(file.end(), m.data.begin(), m.data.end());
    }
    out.index = BuildIndex(placed, false, gpiHeader);
    return out;
}

SecondGeneration WriteSecondGeneration(const std::vector<Member>& members,
                                       uint32_t maxDataFileSize) {
    SecondGeneration out;
    std::vector<Placed> placed;
    std::map<std::string, uint32_t> current;  // folder -> number of its open data file
    for (const Member& m : members) {
        const std::string folder = FirstFolder(m.path);
        auto name = [&](uint32_t n) {
            return folder + "\\" + folder + "_" + std::to_string(n) + ".opk";
        };
        uint32_t n = current.count(folder) ? current[folder] : 0;
        // Numbers run per folder, so interleaved folders keep their own open files: with a limit
        // of 10, 6-byte members of c, d and c land in c_0, d_0 and c_1. Looking a name up with []
        // creates its data file, empty at first.
        if (!out.dataFiles[name(n)].empty() &&
            out.dataFiles[name(n)].size() + m.data.size() > maxDataFileSize)
            ++n;
        current[folder] = n;
        Bytes& file = out.dataFiles[name(n)];
        placed.push_back({&m, n, static_cast<uint32_t>(file.size())});
        file.insert(file.end(), m.data.begin(), m.data.end());
    }
    out.index = BuildIndex(placed, true, false);
    return out;
}

std::vector<Member> CollectMembers(const std::string& dir) {
    std::vector<Member> members;
    // A std::function, since the lambda has to call itself. disk is the path to open, name the
    // member path so far, empty at the top.
    std::function<void(const std::string&, const std::string&)> walk =
        [&](const std::string& disk, const std::string& name) {
            for (const auto& e : platform::fs::List(disk + "/*")) {
                const std::string sub = disk + "/" + e.name;
                const std::string member = name.empty() ? e.name : name + "\\" + e.name;
                if (e.isDirectory) {
                    walk(sub, member);
                } else {
                    Member m;
                    m.path = member;
                    platform::fs::ReadWholeFile(sub, m.data);
                    members.push_back(std::move(m));
                }
            }
        };
    walk(dir, "");
    return members;
}

namespace {
bool WriteFile(const std::string& path, const Bytes& b, std::string* error) {
    const std::string folder = PackFolderOf(path);
    if (!folder.empty())
        platform::fs::CreateDirectories(folder);
    if (!platform::fs::WriteWholeFile(path, b.data(), b.size())) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

bool PackFolder(const std::string& dir, const std::string& out, const std::string& format,
                std::string* error, uint32_t maxDataFileSize) {
    if (!platform::fs::IsDirectory(dir)) {
        if (error)
            *error = "no folder " + dir;
        return false;
    }
    platform::fs::CreateDirectories(out);
    const std::vector<Member> members = CollectMembers(dir);
    if (format == "ospki") {
        FirstGeneration p = WriteFirstGeneration(members, maxDataFileSize);
        if (!WriteFile(out + "/file.ospki", p.index, error))
            return false;
        for (size_t i = 0; i < p.dataFiles.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/file%03zu.ospk", i);
            if (!WriteFile(out + name, p.dataFiles[i], error))
                return false;
        }
        return true;
    }
    if (format != "opki") {
        if (error)
            *error = "unknown format " + format + " (ospki or opki)";
        return false;
    }
    std::vector<Member> mainMembers;
    std::map<std::string, std::vector<Member>> nested;
    for (const Member& m : members) {
        const std::string folder = FirstFolder(m.path);
        if (folder.empty()) {
            if (error)
                *error = "a second-generation member needs a folder: " + m.path;
            return false;
        }
        bool isNested = false;
        for (const char* n : kPackNestedFolders)
            if (Lowered(folder) == n)
                isNested = true;
        (isNested ? nested[folder] : mainMembers).push_back(m);
    }
    // Inner packs join after the plain members, and their own members keep full paths, folder
    // included. Each inner index or data file is then placed like any other member, in the
    // folder's numbered .opk files.
    for (const auto& [folder, list] : nested) {
        FirstGeneration p = WriteFirstGeneration(list, maxDataFileSize);
        mainMembers.push_back({folder + "\\file.ospki", p.index, 0});
        for (size_t i = 0; i < p.dataFiles.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "\\file%03zu.ospk", i);
            mainMembers.push_back({folder + name, p.dataFiles[i], 0});
        }
    }
    SecondGeneration p = WriteSecondGeneration(mainMembers, maxDataFileSize);
    if (!WriteFile(out + "/Data.opki", p.index, error))
        return false;
    for (const auto& [rel, bytes] : p.dataFiles) {
        // The '\' of the data file's name becomes '/' for the disk: "c\c_0.opk" is written as
        // "c/c_0.opk" below out.
        std::string path = out + "/" + rel;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        if (!WriteFile(path, bytes, error))
            return false;
    }
    return true;
}

}  // namespace packwriter
