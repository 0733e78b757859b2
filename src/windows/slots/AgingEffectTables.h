#pragma once
// The aging effect tables: for each item-kind group, the bonus an aging level gives (15 levels,
// 0 to 14). The slot controls build them once at start-up; the item tooltips and the NPC aging
// window's announcement read them.
#include <cstdint>

struct AgingEffectTableSet {
    static constexpr int kLevels = 15;
    int16_t wornLow[kLevels] = {};    // kinds 1, 2, 4 and 21 up to required level 50
    int16_t wornHigh[kLevels] = {};   // the same kinds from level 51 (5 and 10 mark the steps)
    int16_t shieldLow[kLevels] = {};  // kind 5 up to level 55
    int16_t shieldHigh[kLevels] = {}; // kind 5 from level 56
};

// The tables, built on the first call; tests may change them and rebuild them.
AgingEffectTableSet& AgingEffectTables();
void RebuildAgingEffectTables();
// A table's value for an aging level, 0 outside the levels.
int AgingEffectValue(const int16_t (&table)[AgingEffectTableSet::kLevels], int level);
