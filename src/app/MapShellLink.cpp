#include "app/MapShellLink.h"

MapShellLinkSet& MapShellLinks() {
    static MapShellLinkSet links;
    return links;
}
