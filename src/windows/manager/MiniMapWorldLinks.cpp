/*
 * Keeps the mini map's callbacks in one shared table and reads the own character's position and
 * facing from its scene object. Both readers go through OwnMatrix, which gives null without a
 * local player or its object; they then return false and leave the outputs as they were.
 */
#include "windows/manager/MiniMapWorldLinks.h"

#include "framework/GameGlobals.h"
#include "framework/LinkTables.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

MiniMapWorldLinks& MiniMapWorld() {
    static MiniMapWorldLinks links;
    return links;
}

CLIENT_LINK_TABLE(MiniMapWorldLinks, MiniMapWorld(), terrainMapSize, partyMemberIds, bagHoldsItem,
                  webBarOpen, flashMallOpen);

namespace {

// The matrix the own character answers to the position query (param 0 world, 1 orientation).
const float* OwnMatrix(int which) {
    LocalPlayerLink* p = LocalPlayer();
    OBJECT* o = p ? p->PlayerObject() : nullptr;
    return o ? reinterpret_cast<const float*>(
                   o->OnMessage(ObjectMessageKind::kPositionQuery, which, 0))
             : nullptr;
}

}  // namespace

bool OwnMapPosition(float* x, float* z) {
    const float* m = OwnMatrix(0);
    if (!m)
        return false;
    *x = m[12];
    *z = m[14];
    return true;
}

bool OwnMapFacing(float* dx, float* dy, float* dz) {
    // The third row starts at element 2 * 4 = 8.
    const float* m = OwnMatrix(1);
    if (!m)
        return false;
    *dx = m[8];
    *dy = m[9];
    *dz = m[10];
    return true;
}
