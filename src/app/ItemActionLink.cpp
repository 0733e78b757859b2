/*
 * Holds the one shared hook set, built on first use.
 */
#include "app/ItemActionLink.h"
#include "framework/LinkTables.h"

ItemActionLinkSet& ItemActionLinks() {
    static ItemActionLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(ItemActionLinkSet, ItemActionLinks(), clearBusy);
