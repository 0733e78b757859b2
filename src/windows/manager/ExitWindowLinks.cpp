#include "windows/manager/ExitWindowLinks.h"

ServerMoveTarget& TheServerMoveTarget() {
    static ServerMoveTarget target;
    return target;
}

ExitWindowLinks& ExitWindow() {
    static ExitWindowLinks links;
    return links;
}
