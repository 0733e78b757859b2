/*
 * Holds the party windows' callbacks in one function-local static, built on first use.
 */
#include "windows/manager/PartyHudLinks.h"
#include "framework/LinkTables.h"

PartyHudLinkSet& PartyHudLinks() {
    static PartyHudLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(PartyHudLinkSet, PartyHudLinks(), buildMyParty, sharingRule, setSharingRule,
                  selectRuleBox);
