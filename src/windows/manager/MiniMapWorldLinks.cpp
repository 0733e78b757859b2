#include "windows/manager/MiniMapWorldLinks.h"

#include "framework/LinkTables.h"

MiniMapWorldLinks& MiniMapWorld() {
    static MiniMapWorldLinks links;
    return links;
}

CLIENT_LINK_TABLE(MiniMapWorldLinks, MiniMapWorld(), terrainMapSize, partyMemberIds, bagHoldsItem,
                  webBarOpen, flashMallOpen);
