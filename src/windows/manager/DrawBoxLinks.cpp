#include "windows/manager/DrawBoxLinks.h"

DrawBoxLinkSet& DrawBoxLinks() {
    static DrawBoxLinkSet links;
    return links;
}
