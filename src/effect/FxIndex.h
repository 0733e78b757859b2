#pragma once
// The effect index ("fxIndex.txt"): twelve sections that map effect numbers to effect files,
// and the caches of what the registry loaded from them.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "effect/CFXResource.h"

class CASEModel;
class CFXManager;
class CParticleEffect;
class CStripEffect;

namespace FX {

// The part names of "<item_parts_effect>" (index 0..3) and the states of "<npc_effect>" (0..16).
int ItemPartIndex(std::string_view name);  // -1 when none
int NpcStateIndex(std::string_view name);  // -1 when none
// The number an item id is looked up by: its low 32 bits as signed decimal text with the fifth
// character made "0" (ids of fewer than five characters keep their value).
int64_t ItemPartsNumber(int64_t itemId);

struct FxIndexTables {
    FxIndexTables();
    ~FxIndexTables();

    std::array<std::map<int32_t, std::string>, kFxTableCount> files;
    std::map<int32_t, std::unique_ptr<CStripEffect>> trails;
    std::map<int32_t, std::unique_ptr<CParticleEffect>> particlesSword, particlesHands;
    std::map<int64_t, std::string> itemParts;
    std::map<int64_t, std::string> npc;
    std::map<std::string, std::shared_ptr<CASEModel>> models;
    std::map<std::string, std::unique_ptr<CFXManager>> composites;
};

}  // namespace FX
