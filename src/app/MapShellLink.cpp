/*
 * Keeps the one shared set of map callbacks.
 */
#include "app/MapShellLink.h"
#include "framework/LinkTables.h"

MapShellLinkSet& MapShellLinks() {
    // Built on first call, whatever the static initialisation order.
    static MapShellLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(MapShellLinkSet, MapShellLinks(), fogColour, refreshAroundPlayer,
                  resetSceneValues, applyViewDistance);
