/*
 * Keeps the one shared set of exit-dialog hooks, built on first use and listed for the link-table
 * macro.
 */
#include "app/ExitDialogLink.h"
#include "framework/LinkTables.h"

ExitDialogLinkSet& ExitDialogLinks() {
    static ExitDialogLinkSet links;
    return links;
}

CLIENT_LINK_TABLE(ExitDialogLinkSet, ExitDialogLinks(), quitRequested, setQuitRequested,
                  openDisconnectDialog, interfaceManagerExists, windowClosing,
                  clearInterfaceManagerPointer, gameStartStep);
