#pragma once
// The item lock at an NPC: up to five bag items dropped into the lock list (list 75) are locked
// for a fixed fee each; the answer marks them locked in the bag. The window keeps the position it
// was built at, and every lock answer ends the talk.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/npcservice/ItemCare.h"

class ButtonClass;
class InterWindow;
class ListCtrl;

constexpr const char* kLockImage = "..\\datas\\interface\\data\\npc_box_lock_reg.bmp";
constexpr const char* kCollateButtonImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelButtonImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int64_t kLockFeePerItem = 1000000;
constexpr int kLockSlots = 5;

// Kind 2 sends the kind alone; kind 3 the entries (nothing when there are none).
void SendItemLockRequest(int kind, int count, const uint64_t* ids, const uint64_t* serials,
                         const uint16_t* slots);

class InterNPCLock : public INTERBASE {
public:
    explicit InterNPCLock(OBJECT* owner);
    ~InterNPCLock() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Show(int open, int32_t npc = 0);
    bool Shown() const;
    void ShowLockResultText(uint32_t code);
    void ApplyLock(uint8_t flag, uint64_t itemId, uint64_t serial);
    void SendNpcClose();
    void OnLockResult(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    ButtonClass* close = nullptr;
    ListCtrl* list = nullptr;
    int32_t npcNumber = 0;

private:
    void Lock();
    void Empty();
};
