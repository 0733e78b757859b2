#pragma once
// Writers of a map's region file "_REG.TOM" and event file ".ENT", in the layout their readers
// (src/world/region, src/world/event) take. The tests build fixtures with them; fields can be
// given wrong values on purpose (lengths, counts, table numbers) to make broken files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datatool {

struct RegionDesc {
    int32_t id = 0;
    int32_t priority = 0;
    std::array<uint8_t, 8> attributes{};
    uint8_t kind = 0;                    // 1: a gate (keys and model name follow)
    std::array<int32_t, 4> keys{};
    std::string gateModel;
    std::string picture, music;
    std::array<float, 3> boxMin{}, boxMax{};
    std::optional<std::array<float, 16>> matrix;  // row-major world-to-box transform

    void SetGateWord(uint16_t word) {
        attributes[6] = static_cast<uint8_t>(word >> 8);
        attributes[7] = static_cast<uint8_t>(word & 0xFF);
    }
};

struct RegionFileDesc {
    std::vector<RegionDesc> regions;
    // The bounds tree: the root box, split into four quarters (x low/z low, x high/z low,
    // x low/z high, x high/z high) down to the leaves at this depth. A leaf lists, in file
    // order, every region whose box reaches into it (a region with a matrix: every leaf).
    int32_t depth = 1;
    std::array<float, 3> rootMin{-1000, -1000, -1000}, rootMax{1000, 1000, 1000};
    std::optional<int32_t> countField, depthField;  // stored in place of the true values
};

std::vector<uint8_t> RegionFile(const RegionFileDesc& file);

struct EventItemDesc {
    int32_t kind = 1;  // 1 meshes, 2 effect, 3 path-graph switch
    int32_t key = 0;
    int32_t sort = 2;  // kind 1: 1 cameras, else meshes
    std::vector<int32_t> meshIds;
    int32_t value = 0;  // kinds 2 and 3: the effect id or the switch value
};

struct EventBlockDesc {
    int32_t table = 1;  // 1 events, 2 markers
    std::vector<EventItemDesc> items;
    std::optional<int32_t> countField;
};

// Four blocks always: missing ones are written with a count of 0.
std::vector<uint8_t> EventFile(const std::vector<EventBlockDesc>& blocks);

}  // namespace datatool
