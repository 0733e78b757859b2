#include "app/NpcShellLink.h"

NpcShellLinkSet& NpcShellLinks() {
    static NpcShellLinkSet links;
    return links;
}
