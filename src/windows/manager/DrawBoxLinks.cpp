/*
 * Holds the draw box's one link set, made on first use.
 */
#include "windows/manager/DrawBoxLinks.h"

#include "framework/LinkTables.h"

DrawBoxLinkSet& DrawBoxLinks() {
    static DrawBoxLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(DrawBoxLinkSet, DrawBoxLinks(), unmaskBagItems);
