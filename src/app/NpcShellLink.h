#pragma once
// What the application shell asks of the NPC layer, which sits above it: the encrypted server
// message marks an NPC with its check flag and the time it came. The NPC layer fills it in its
// install function; until then the mark is dropped.
#include <cstdint>
#include <functional>

class OBJECT;

struct NpcShellLinkSet {
    std::function<void(OBJECT* npc, uint32_t tick)> markChecked;
};

NpcShellLinkSet& NpcShellLinks();
