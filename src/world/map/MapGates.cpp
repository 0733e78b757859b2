// The map manager's list of opened gates: kept across map loads so that a gate the server
// opened while the player was elsewhere opens when its map is entered.
#include <strings.h>

#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/region/CMobRegionMng.h"
#include "world/terrain/CTerrain.h"

namespace {

// Leaves model and sideMatch at their defaults. AddGate fills them in afterwards, while RemoveGate
// needs neither because it searches with the name ignored.
GateRecord GateKeyed(int32_t map, uint8_t kind, int32_t k1, int32_t k2, int32_t k3, int32_t k4) {
    GateRecord g;
    g.map = map;
    g.kind = kind;
    g.keys[0] = k1;
    g.keys[1] = k2;
    g.keys[2] = k3;
    g.keys[3] = k4;
    return g;
}

}  // namespace

// Index of the first record with the same map and the same four keys, or -1. Both records must be
// of kind 1, so a record of another kind matches nothing.
int CMapMng::FindGate(const GateRecord& gate, int ignoreName) const {
    for (size_t i = 0; i < gates_.size(); ++i) {
        const GateRecord& g = gates_[i];
        if (g.map != gate.map || g.kind != 1 || gate.kind != 1)
            continue;
        bool same = true;
        for (int k = 0; k < 4; ++k)
            same = same && g.keys[k] == gate.keys[k];
        if (!same)
            continue;
        // Model names compare without regard to case: "Gate01" and "GATE01" are one gate. With
        // ignoreName 1 the keys alone decide.
        if (ignoreName != 1 && strcasecmp(g.model.c_str(), gate.model.c_str()) != 0)
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

void CMapMng::AddGate(int32_t map, uint8_t kind, int32_t k1, int32_t k2, int32_t k3, int32_t k4,
                      const std::string& model, int32_t sideMatch) {
    GateRecord g = GateKeyed(map, kind, k1, k2, k3, k4);
    g.sideMatch = sideMatch;
    // Cut before the search, so that FindGate compares the name in the form it is stored in.
    // Otherwise an overlong name would never match its own record and would be added again.
    g.model = model.substr(0, region::kGateModelBytes);
    if (FindGate(g, 0) < 0)
        gates_.push_back(g);
}

void CMapMng::RemoveGate(int32_t map, uint8_t kind, int32_t k1, int32_t k2, int32_t k3,
                         int32_t k4) {
    const GateRecord g = GateKeyed(map, kind, k1, k2, k3, k4);
    const int i = FindGate(g, 1);
    if (i >= 0)
        gates_.erase(gates_.begin() + i);
}

void CMapMng::RestoreGates() {
    CTerrain* terrain = CurrentTerrain();
    RestoreGates(terrain ? dynamic_cast<CMobRegionMng*>(terrain->Regions()) : nullptr);
}

// Old effects go first, even when there are no regions to open gates in. The map number must
// already be that of the entered map, since it selects the records.
void CMapMng::RestoreGates(CMobRegionMng* regions) {
    RegionLink& hooks = RegionHooks();
    if (hooks.HasGateEffects())
        hooks.RemoveAllGateEffects();
    if (!regions)
        return;
    const int32_t map = GetMapNumber();
    // A copy: opening with remember 0 never changes the list, but the regions' owner might.
    const std::vector<GateRecord> gates = gates_;
    for (const GateRecord& g : gates) {
        if (g.kind != 1 || g.map != map)
            continue;
        regions->SetGateModelName(g.model);
        regions->OpenGate(g.map, g.keys[0], g.keys[1], g.keys[2], g.keys[3], g.sideMatch, 0);
    }
}
