#pragma once
// The upgrade answer (opcode 81) is shared by every enhancement window of the NPC box: each acts
// only on the sub-commands of its own band and only on an answer long enough to hold what that
// band reads (its sub-command, result and the item, cost, count and expiry fields it uses).
#include <cstdint>

#include "windows/npcservice/NpcServiceRegistry.h"

struct UpgradeBand {
    NpcServiceWindow window;
    uint16_t go, placeItem, placeMaterial, placeSecond, cancel;  // 0: the window has none
    const uint16_t* others;  // further sub-commands of the band, 0-terminated
    int minLength;           // the shortest answer (header included) the window reads
};

// The band of a window, null when it has none.
const UpgradeBand* UpgradeBandOf(NpcServiceWindow window);
// Whether the sub-command is one of the window's.
bool InUpgradeBand(NpcServiceWindow window, uint16_t sub);
// The window whose band holds the sub-command; false when no band holds it.
bool UpgradeBandOwner(uint16_t sub, NpcServiceWindow* window);
// Whether the answer is the window's: long enough and of its band.
bool UpgradeAnswerFor(NpcServiceWindow window, const uint8_t* packet, int length);
