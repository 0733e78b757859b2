/*
 * Defines the NPC number and the interaction lock as plain globals and keeps three callback
 * tables, each in a function-local static made on the first call, so they can be reached during
 * static initialization.
 */
#include "windows/manager/NpcTalkState.h"
#include "framework/LinkTables.h"

int32_t CurrentNpcNumber = -1;
int32_t InteractionLock = 0;

NpcEscapeLinkSet& NpcEscapeLinks() {
    static NpcEscapeLinkSet links;
    return links;
}

CeremonyViewLinkSet& CeremonyViewLinks() {
    static CeremonyViewLinkSet links;
    return links;
}

MarketViewLinkSet& MarketViewLinks() {
    static MarketViewLinkSet links;
    return links;
}

bool MarketShown() {
    // An unfilled link counts as not shown.
    const auto& f = MarketViewLinks().shown;
    return f && f();
}

CLIENT_LINK_TABLE(NpcEscapeLinkSet, NpcEscapeLinks(), visibleService, shopShown, clickService,
                  clickShop, sendNpcClose);
CLIENT_LINK_TABLE(CeremonyViewLinkSet, CeremonyViewLinks(), on, isAgreementFrame, isDrawnFrame,
                  escape);
CLIENT_LINK_TABLE(MarketViewLinkSet, MarketViewLinks(), shown, toggle);
