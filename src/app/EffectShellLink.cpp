/*
 * Keeps the one shared set of effect hooks, built on the first call.
 */
#include "app/EffectShellLink.h"
#include "framework/LinkTables.h"

EffectShellLinkSet& EffectShellLinks() {
    static EffectShellLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(EffectShellLinkSet, EffectShellLinks(), releaseEffectResources,
                  returnWorldEffectResources);
