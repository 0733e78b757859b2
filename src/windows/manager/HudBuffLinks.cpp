#include "windows/manager/HudBuffLinks.h"

HudBuffLinkSet& HudBuffLinks() {
    static HudBuffLinkSet links;
    return links;
}
