#pragma once
// Unlocking a locked item: using an unlock item opens the unlock window (list 76, one slot), the
// locked item dropped there and OK ask the server for a one-time code sent to the player's
// phone; the answer opens the code window, where the six-character code is typed within three
// minutes (the clock is the tick count). A correct code frees the item in the bag. The window's
// requests and answers are the lock service's (222 kinds 1, 2, 4 and 223).
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class EditBox;
class InterSTATIC;
class InterWindow;
class ListCtrl;
class TextBox;

constexpr const char* kUnlockImage = "..\\datas\\interface\\data\\npc_box_unlock_reg.bmp";
constexpr const char* kSmsImage = "..\\datas\\interface\\data\\npc_lock_sms.bmp";
constexpr const char* kSmsOkGreyImage = "..\\datas\\interface\\data\\npc_lock_sms_ok_gray.bmp";
constexpr const char* kSmsResendImage = "..\\datas\\interface\\data\\npc_lock_sms_re.bmp";
constexpr const char* kSmsResendGreyImage = "..\\datas\\interface\\data\\npc_lock_sms_re_gray.bmp";
constexpr int kUnlockSlotList = 76;
constexpr uint32_t kUnlockCodeLifetimeMinutes = 3;
constexpr uint64_t UnlockItemIds[] = {1008000086, 1008000087, 1008000135, 1000000618};
bool IsUnlockItem(uint64_t id);

// What the two windows share: the bag slot of the item being freed, the unlock-item stack named
// in the last code request, the tick the code was asked at and whether a code awaits its answer.
struct UnlockShared {
    uint16_t itemSlot = 0;
    uint16_t unlockItemSlot = 0;
    uint32_t timerStart = 0;
    bool pending = false;
};
UnlockShared& UnlockState();

// Kind 1 names the unlock-item stack (false when the bag holds none: nothing is sent); kind 2
// sends the cancel.
bool SendUnlockRequest(int kind);
// Kind 4 with the code: nothing unless the code is exactly six bytes.
bool SendUnlockCodeRequest(int kind, const char* code, uint16_t itemSlot, uint16_t unlockSlot);
// The bag slot of the unlock-item stack to name: the first stack below 10, else the last one;
// -1 without any.
int ChooseUnlockItemSlot();

class InterNPCSMS : public INTERBASE {
public:
    explicit InterNPCSMS(OBJECT* owner);
    ~InterNPCSMS() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool open);
    bool Shown() const;
    bool ShowCodeResultText(uint32_t code);
    void SubmitCode();
    void OnCodeResult(const uint8_t* packet, int length);
    void ApplyUnlock(uint64_t itemId, uint64_t serial);

    InterWindow* frame = nullptr;
    TextBox* itemName = nullptr;
    TextBox* timer = nullptr;
    EditBox* code = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    ButtonClass* resend = nullptr;
    ButtonClass* close = nullptr;

private:
    void Expiry();
};

class InterNPCUnLock : public INTERBASE {
public:
    explicit InterNPCUnLock(OBJECT* owner);
    ~InterNPCUnLock() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(bool open);
    bool Shown() const;
    bool ShowUnlockResultText(uint32_t code);
    void OnUnlockResult(const uint8_t* packet, int length);
    // A map change: an open unlock window (or else an open code window) cancels the code and
    // closes.
    void CancelOnMapChange();
    InterNPCSMS* CodeWindow() const { return sms; }

    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    ButtonClass* close = nullptr;
    ListCtrl* list = nullptr;
    InterNPCSMS* sms = nullptr;
};
