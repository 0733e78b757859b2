#pragma once
// The dialog through which the player leaves the game, and the dialog that reports a lost
// connection. The exit dialog is the interface manager's: it asks, counts five seconds down, lets
// busy windows wind up, sends the exit request and acts on the server's answer. The disconnect
// dialog is made on demand by the connection code and closes the client on any confirmation.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"
#include "windows/manager/ExitWindowLinks.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;

constexpr uint16_t kExitRequestOpcode = 3;
constexpr uint16_t kExitAnswerOpcode = 4;
constexpr int kExitAnswerTypeEnd = 10;     // the end type is the u32 at offset 6
constexpr int kExitAnswerMoveEnd = 70;     // a server move reads up to offset 69
constexpr uint32_t kNoPetCommand = 0xFFDDEE;
constexpr uint32_t kExitCountdownMs = 6000;
constexpr int kExitDialogY = 95;
constexpr int kExitDrawLevel = 14;
constexpr int kDisconnectDrawLevel = 19;
constexpr int kExitOkId = 98;
constexpr int kExitCancelId = 99;
constexpr int kExitKeyClass = 120;
extern const char* const kExitBoxImage;
extern const char* const kExitFinalImage;
extern const char* const kExitWarningImage;
extern const char* const kExitOkImage;
extern const char* const kExitCancelImage;
extern const char* const kExitCloseImage;

// The command the player's pet had when the countdown started from OK; kNoPetCommand for none.
extern uint32_t SavedPetCommand;
// The last second announced in the chat (6 before any).
extern int32_t LastAnnouncedSecond;

class InterExit : public INTERBASE {
public:
    // The exit dialog, hidden, owned by the manager.
    explicit InterExit(OBJECT* owner);
    // The disconnect dialog, shown at once.
    static InterExit* InterExitOnDisconnect(int reason);
    ~InterExit() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Toggle();
    void OnExitResult(const uint8_t* packet, int length);
    void BeginExitRequest();

    int32_t holdCount = 0;
    InterWindow* frame = nullptr;
    uint32_t countdownStart = 0;
    int32_t reason = 0;
    uint8_t waiting = 0;
    InterSTATIC* text = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    ButtonClass* closeButton = nullptr;
    InterWindow* warningFrame = nullptr;

private:
    InterExit(int reason, bool disconnect);
    void SetQuestion();
    void HideFrames();
    void ClearModal();
    void Countdown();
    void Close(const char* line, bool save);
    void OnClick(int id);
    bool PageZero() const;
    // The server move waits for the end of the frame: the answer arrives inside the manager's
    // forwarding, and leaving the scene deletes the manager and this dialog.
    bool moveDue_ = false;
};

// The disconnect dialog the connection code made last, while it lives.
InterExit* DisconnectDialog();
// The quit request flag of the interface manager (false without one).
bool QuitRequestFlag();
void SetQuitRequestFlag(bool on);

// The stored server-move host into a buffer of size bytes (always terminated).
void CopyServerHost(char* out, int size, const char* host);
