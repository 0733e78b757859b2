#pragma once
// The map's decoration list ("<map>\<map>.M2T" in the map's ZURData folder): a header word and
// up to 100 records of 288 bytes, the record block stored with the data tables' per-word
// transform. Each record names an ASE model of the effect folder and where and how it plays.
//
// The file is outside input: only complete records count, a record cut by the end of the file
// ends the list with the records before it, and a name that fills its 256 bytes without a
// terminating zero ends the list there too (its record and those after it are not used).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mapeffects {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kRecordBytes = 288;
constexpr size_t kRecordCount = 100;
constexpr size_t kNameBytes = 256;
// The characters of the name an effect keeps for itself (the model is loaded by the whole name).
constexpr size_t kKeptNameChars = 99;

struct MapEffectRecord {
    std::string name;  // relative to the effect model folder; empty: no effect
    float x = 0, y = 0, z = 0;
    int32_t startFrame = 0;
    uint32_t key = 0;      // the number the map's event scripts find the effect by
    uint32_t loop = 1;     // 1: start again at the end
    uint32_t forward = 1;  // 1: play forward, anything else backward
    uint32_t animate = 1;  // 0: stays at its start frame
};

enum class MapEffectFileEnd {
    kWhole,             // every record the file holds was read
    kNoRecord,          // not even one complete record
    kCutRecord,         // the last record is incomplete
    kUnterminatedName,  // a name without its zero within its 256 bytes
};

struct MapEffectFileContent {
    uint32_t header = 0;
    // The complete records in file order, empty names included (they make no effect).
    std::vector<MapEffectRecord> records;
    MapEffectFileEnd end = MapEffectFileEnd::kWhole;
};

MapEffectFileContent ReadMapEffectFile(const uint8_t* data, size_t size);

// The file of these records (at most 100 are written; a name longer than 255 bytes is cut so
// that its zero fits).
std::vector<uint8_t> WriteMapEffectFile(uint32_t header, const std::vector<MapEffectRecord>& records);

}  // namespace mapeffects
