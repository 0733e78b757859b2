#include "app/ItemActionLink.h"

ItemActionLinkSet& ItemActionLinks() {
    static ItemActionLinkSet links;
    return links;
}
