/*
 * Hands out one shared link set, built on the first call.
 */
#include "windows/interface/PartyHudLinks.h"

PartyHudLinkSet& PartyHudLinks() {
    static PartyHudLinkSet links;
    return links;
}
