#include "windows/manager/HudWorldLinks.h"

HudWorldLinks& HudWorld() {
    static HudWorldLinks links;
    return links;
}
