#pragma once
// The NPC points of the mini map: "datas\ZURData\map.xl", an XML list whose root holds one
// element per point, each with four child elements in order (NPC id, map number, x, z) whose
// texts are read as integers. Element names are not looked at.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

constexpr int kMiniMapPointNameSize = 64;

struct MiniMapPoint {
    char name[kMiniMapPointNameSize] = {};  // the NPC's name, empty for an unknown id
    int32_t map = 0;
    int32_t x = 0;
    int32_t negZ = 0;  // the file's z negated, as the picture's rows run
};

// The NPC's name by id (empty when the id is unknown).
using NpcNameLookup = std::function<std::string_view(uint32_t npcId)>;
// The name from the NPC table of the game data (u32 id at 0, name at 4).
std::string_view NpcTableName(uint32_t npcId);

// Parses the document text. False when it is not well formed or has no root (no points).
// A point with fewer than four child elements is skipped; an element without text reads 0.
bool ParseMiniMapPoints(std::string_view text, const NpcNameLookup& names,
                        std::vector<MiniMapPoint>& out);
// Reads and parses the file (a game path); false when it cannot be read or parsed.
bool LoadMiniMapPoints(std::string_view path, const NpcNameLookup& names,
                       std::vector<MiniMapPoint>& out);
