#pragma once
#include <cstdint>
#include <functional>

// What the mini map asks of the subsystems around it. The own character's position and facing
// and the party members' positions come through the object messages; the rest is asked here.
struct MiniMapWorldLinks {
    // The map's width and depth in world units; false while there is no terrain.
    std::function<bool(int* width, int* depth)> terrainMapSize;
    // owner: subsystem 15, party: the character ids of the party window's rows that hold a
    // member (up to eight).
    std::function<int(int32_t ids[8])> partyMemberIds;
    // The inventory's bag holds the item (slots 0..35, and 36..65 while the pouch is not in
    // use).
    std::function<bool(uint64_t itemId)> bagHoldsItem;
    // owner: subsystem 18, trade services: the web window's bar is open.
    std::function<bool()> webBarOpen;
    // The web window's Flash mall is open.
    std::function<bool()> flashMallOpen;
};
MiniMapWorldLinks& MiniMapWorld();

// The own character through the local player: position (x, z) from the translation row of its
// world matrix (message 1002), facing from the third row of its orientation (1002 with 1).
bool OwnMapPosition(float* x, float* z);
bool OwnMapFacing(float* dx, float* dy, float* dz);
