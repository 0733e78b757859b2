#include "windows/manager/PartyHudLinks.h"

PartyHudLinkSet& PartyHudLinks() {
    static PartyHudLinkSet links;
    return links;
}
