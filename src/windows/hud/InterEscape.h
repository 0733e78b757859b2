#pragma once
// The escape dialog: a player whose character is stuck asks the server to move it to a safe
// place, either free after a long wait or quickly. The server accepts or refuses; the dialog
// counts the waiting time down, tells the server when it is over and closes on the final answer.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ButtonClass;

constexpr uint16_t kEscapeRequestOpcode = 189;
constexpr uint16_t kEscapeAnswerOpcode = 190;
constexpr int kEscapeRequestSize = 11;
// The answer's cost is the u32 at offset 8: a shorter answer is not read.
constexpr int kEscapeAnswerSize = 12;
constexpr int kEscapeRefused = 32;
constexpr int kEscapeDrawLevel = 14;
constexpr int kEscapeQuickId = 97, kEscapeWaitId = 98, kEscapeStopId = 99;
constexpr int kEscapeCloseId = 100, kEscapeConfirmCloseId = 101, kEscapeConfirmClose2Id = 102;
constexpr int kEscapeOkId = 103, kEscapeCancelId = 104;
constexpr uint32_t kEscapeWaitMs = 181000, kEscapeQuickMs = 10000, kEscapeZoneMs = 20000,
                   kEscapeFlagMs = 30000;
extern const char* const kEscapeChooseImage;
extern const char* const kEscapeConfirmImage;
extern const char* const kEscapeCountImage;
extern const char* const kEscapeQuickImage;
extern const char* const kEscapeWaitImage;

struct EscapeWindowLinks {
    // The own character's 30-second escape flag (a flag of its enter-game record).
    std::function<bool()> thirtySecondEscape;
    // The hair-dye window hides while the dialog is shown.
    std::function<void()> hideDye;
};
EscapeWindowLinks& EscapeWindow();

// The last short count line announced in the chat (kept across escapes).
const char* LastEscapeAnnouncement();
void ResetEscapeAnnouncement();

// The fields of an escape answer; false when the packet is too short for them.
struct EscapeAnswer {
    uint8_t action = 0;
    uint8_t result = 0;
    uint32_t cost = 0;
};
bool ReadEscapeAnswer(const uint8_t* packet, int length, EscapeAnswer* out);

class InterEscape : public INTERBASE {
public:
    explicit InterEscape(OBJECT* owner);
    ~InterEscape() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Shows or hides the frame and enters a stage: 0 choose, 1 confirm, 2 counting, 3 close.
    void SetStage(uint8_t show, int stage);
    // Opcode 189 with the action (1 start, 2 time over, 3 stop) and the current mode.
    void SendEscapeRequest(uint8_t action);
    void OnEscapeResult(const uint8_t* packet, int length);
    bool Open() const { return open != 0; }

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    InterSTATIC* title = nullptr;
    ButtonClass* quickButton = nullptr;
    ButtonClass* waitButton = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;
    ButtonClass* stopButton = nullptr;
    ButtonClass* closeButtons[3] = {};
    uint32_t escapeStart = 0;
    int32_t mode = 0;  // 0 wait, 1 quick
    uint8_t open = 0;

private:
    void OnClick(int id);
    void Countdown();
};
