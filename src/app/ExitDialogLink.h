#pragma once
// What the server connections' hooks ask of the exit dialog and the interface manager: the
// quit request flag, the disconnect dialog, whether a manager exists and the HUD's game start.
// The interface layer fills these at start-up; empty members answer "no" and do nothing.
#include <functional>

struct ExitDialogLinkSet {
    std::function<bool()> quitRequested;
    std::function<void(bool)> setQuitRequested;
    std::function<void(int reason)> openDisconnectDialog;
    std::function<bool()> interfaceManagerExists;
    // The main window is about to close (WM_CLOSE): in the world the user files are written.
    std::function<void()> windowClosing;
    // Leaving the game scene: the window manager took the interface manager with it, so the
    // global that names it is cleared.
    std::function<void()> clearInterfaceManagerPointer;
    // A successful game start (opcode 6 with result 1): the main HUD's step.
    std::function<void()> gameStartStep;
};
ExitDialogLinkSet& ExitDialogLinks();
