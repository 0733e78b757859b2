/*
 * Holds one unowned pointer to the installed link and answers 0 while it is null.
 */
#include "net/MapNumberLink.h"

namespace {
MapNumberLink* g_link = nullptr;
}

MapNumberLink* MapNumbers() {
    return g_link;
}

void SetMapNumberLink(MapNumberLink* link) {
    g_link = link;
}

int32_t NetCurrentMapNumber() {
    return g_link ? g_link->CurrentMapNumber() : 0;
}
