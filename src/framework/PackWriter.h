#pragma once
// The writer of both pack generations, for the data tool and the tests: index files with their
// hash chains and the data files the entries point into.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace packwriter {

using Bytes = std::vector<uint8_t>;

struct Member {
    std::string path;  // as look-ups name it, folders separated by '\'
    Bytes data;
    uint32_t flags = 0;  // second generation only
};

// "file.ospki" and its data files file000.ospk, file001.ospk ... (a new one is begun when the
// next member would pass maxDataFileSize). gpiHeader writes the 20-byte "GPI" header instead
// of the 16-byte "DIR" one.
struct FirstGeneration {
    Bytes index;
    std::vector<Bytes> dataFiles;
};
FirstGeneration WriteFirstGeneration(const std::vector<Member>& members,
                                     uint32_t maxDataFileSize = 0x40000000u,
                                     bool gpiHeader = false);

// "Data.opki" and its data files by path relative to the index's folder ("c\c_0.opk"). Every
// member path needs a first folder.
struct SecondGeneration {
    Bytes index;
    std::map<std::string, Bytes> dataFiles;
};
SecondGeneration WriteSecondGeneration(const std::vector<Member>& members,
                                       uint32_t maxDataFileSize = 0x40000000u);

// Packs every file below dir. Format "ospki": one "file.ospki" set in out. Format "opki":
// "Data.opki" with its folder data files in out; the files of the five nested folders go into a
// first-generation pack "<folder>\file.ospki" with "<folder>\file%03d.ospk", stored as members
// of the main pack. False (with the reason) when dir cannot be read or out cannot be written.
bool PackFolder(const std::string& dir, const std::string& out, const std::string& format,
                std::string* error = nullptr, uint32_t maxDataFileSize = 0x40000000u);

// Every regular file below dir as a member named by its path relative to dir ('\' separated).
std::vector<Member> CollectMembers(const std::string& dir);

}  // namespace packwriter
