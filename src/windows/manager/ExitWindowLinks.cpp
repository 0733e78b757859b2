/*
 * Keeps the server-move target and the exit window's links as single shared objects, and forwards
 * exit hold changes through the manager.
 */
#include "windows/manager/ExitWindowLinks.h"

#include "framework/LinkTables.h"
#include "windows/manager/IFManager.h"

ServerMoveTarget& TheServerMoveTarget() {
    static ServerMoveTarget target;
    return target;
}

ExitWindowLinks& ExitWindow() {
    static ExitWindowLinks links;
    return links;
}

CLIENT_LINK_TABLE(ExitWindowLinks, ExitWindow(), markState, petOut, petCommand, setPetCommand,
                  petSavedCommand, setPetSavedCommand, shopDealPending, closeWebWindow,
                  setWorldDrawFlags, setImeTarget, closeLoginMessage, serverMove);

// The delta travels as the query's argument; without a manager the result is false.
bool AdjustExitHold(int delta) {
    return g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterExit,
                                               InterfaceQuery::kAdjustExitHold, delta);
}
