#include "windows/manager/MiniMapWorldLinks.h"

MiniMapWorldLinks& MiniMapWorld() {
    static MiniMapWorldLinks links;
    return links;
}
