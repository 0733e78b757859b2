/*
 * Keeps one NPC link set, built on first use.
 */
#include "app/NpcShellLink.h"
#include "framework/LinkTables.h"

NpcShellLinkSet& NpcShellLinks() {
    static NpcShellLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(NpcShellLinkSet, NpcShellLinks(), markChecked);
