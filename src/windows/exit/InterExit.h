#pragma once
// The disconnect dialog: made by the connection code when the game connection closes (reason 1
// with an error, 2 without one or when the game start failed, 3 a read error). It says the
// connection is gone and closes the client on its OK button or the Enter key. The exit window
// the player opens from the game is another form of the same class, not built here.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterSTATIC;
class InterWindow;

namespace ExitId {
constexpr int kOk = 98;
}

class InterExit : public INTERBASE {
public:
    // Builds and shows the disconnect dialog; while one is up a second close makes none.
    static InterExit* InterExitOnDisconnect(int reason);
    ~InterExit() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int reason = 0;
    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    ButtonClass* okButton = nullptr;

private:
    explicit InterExit(int reason);
    void Confirm();
};

// The disconnect dialog that is up (null when none).
InterExit* DisconnectDialog();
// Fills the shell's exit-dialog link with the dialog above (the windows' install calls it).
void InstallExitDialog();
