/*
 * Holds the one war record and the gate value, handed out by reference so writers and readers
 * share them.
 */
#include "framework/WarState.h"

#include <cstring>

namespace {
WarState g_war;
}

WarState& TheWarState() {
    return g_war;
}

void ClearWarState() {
    g_war = WarState{};
}

bool IsWarCaptainName(const char* name) {
    if (!g_war.running || !name || !name[0])
        return false;
    // Empty slots are skipped, and the comparison stays within the 15 bytes of a slot.
    for (const auto& captain : g_war.captainName)
        if (captain[0] && std::strncmp(captain, name, kWarNameSize) == 0)
            return true;
    return false;
}

int32_t& CurrentGateState() {
    static int32_t state = 0;
    return state;
}
