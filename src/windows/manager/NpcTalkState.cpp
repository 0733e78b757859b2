#include "windows/manager/NpcTalkState.h"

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
    const auto& f = MarketViewLinks().shown;
    return f && f();
}
