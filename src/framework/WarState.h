#pragma once
// The side-against-side war as the whole program sees it: whether it runs, the two sides'
// leaders and captains by name, and whether a challenge was settled. The war overlay writes it
// from the server's notices; characters and NPCs read it while drawing (a name equal to a
// captain's carries the captain marker while the war runs), the main bar and the chat window
// read the settled flag before a faction challenge.
#include <cstdint>

constexpr int kWarNameSize = 15;

struct WarState {
    int32_t running = 0;
    char leaderName[2][kWarNameSize] = {};   // [0] side one, [1] side two
    char captainName[2][kWarNameSize] = {};  // [0] side one, [1] side two
    int32_t settled = 0;
};

WarState& TheWarState();
// Back to no war (every name empty, both flags 0).
void ClearWarState();
// True while the war runs and the name is one side's captain.
bool IsWarCaptainName(const char* name);

// The gate value the guild war's gate notice set last (0 before any). A door placed afterwards
// keeps a copy of it beside its own door kind.
int32_t& CurrentGateState();
