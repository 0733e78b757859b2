#pragma once
// What the exit and disconnect dialogs ask of the character, the pet, the shell and the other
// windows, filled by each answer's owner; where a server move goes; and the two messages of the
// windows that must finish before the exit.
#include <cstdint>
#include <functional>

class OBJECT;

constexpr int kServerMoveHostSize = 16;    // 15 characters and the terminator
constexpr int kWindDownMessage = 1072;   // windows that must finish first raise the hold count
constexpr int kWoundDownMessage = 1073;  // ... and send this when they are done

// Where a server move of the exit answer goes; the login screen reads it.
struct ServerMoveTarget {
    char host[kServerMoveHostSize] = {};
    uint32_t port = 0;
    uint8_t group = 0;
    uint8_t index = 0;  // 1-based
};
ServerMoveTarget& TheServerMoveTarget();

// What the dialog asks of the character, the pet, the shell and the other windows.
struct ExitWindowLinks {
    // Mark state A of the own character (1 refuses the exit); 0 without a character.
    std::function<int()> markState;
    // The own pet, when it is out: its command, its saved command.
    std::function<bool()> petOut;
    std::function<uint32_t()> petCommand;
    std::function<void(uint32_t)> setPetCommand;
    std::function<uint32_t()> petSavedCommand;
    std::function<void(uint32_t)> setPetSavedCommand;
    // A personal-shop deal is pending (the modal flag stays set on closing then).
    std::function<bool()> shopDealPending;
    // The in-game web window closes (page kind 5).
    std::function<void()> closeWebWindow;
    // The world's draw and loading-finished flags are set (both dialogs draw over the scene).
    std::function<void()> setWorldDrawFlags;
    // The IME's notification target.
    std::function<void(OBJECT* target)> setImeTarget;
    // The login screen's message box closes (a disconnect on the login screen).
    std::function<void()> closeLoginMessage;
    // The server move: the in-game scene is left, the controller goes to the login scene in its
    // server-move sub-state, and the loading pictures start.
    std::function<void(const ServerMoveTarget& target)> serverMove;
};
ExitWindowLinks& ExitWindow();

// Moves the exit dialog's hold count (a window that must finish before the exit raises it and
// lowers it when done); false without the dialog.
bool AdjustExitHold(int delta);
