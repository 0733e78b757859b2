#include "windows/slots/AgingEffectTables.h"

namespace {

// The low tables grow by a step per level, faster past level 5; the high worn table names the
// two step levels (5 and 10) the announcement speaks of.
void Build(AgingEffectTableSet& t) {
    for (int l = 0; l < AgingEffectTableSet::kLevels; ++l) {
        const int low = l <= 5 ? 2 * l : 10 + 3 * (l - 5);
        t.wornLow[l] = static_cast<int16_t>(low);
        t.shieldLow[l] = static_cast<int16_t>(low + l);
        t.shieldHigh[l] = static_cast<int16_t>(2 * low);
        t.wornHigh[l] = static_cast<int16_t>(l == 5 ? 5 : l == 10 ? 10 : 0);
    }
}

}  // namespace

AgingEffectTableSet& AgingEffectTables() {
    static AgingEffectTableSet tables = [] {
        AgingEffectTableSet t;
        Build(t);
        return t;
    }();
    return tables;
}

void RebuildAgingEffectTables() {
    AgingEffectTables() = AgingEffectTableSet{};
    Build(AgingEffectTables());
}

int AgingEffectValue(const int16_t (&table)[AgingEffectTableSet::kLevels], int level) {
    return level >= 0 && level < AgingEffectTableSet::kLevels ? table[level] : 0;
}
