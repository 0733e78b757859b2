#pragma once
// The combination window: up to four materials combined into a new item. The bag item is drawn
// as in use from the drop on; the server's answer places the material's icon or undoes the mark.
// Go is always asked; cancel only with a first material in place.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceCommon.h"

class InterWindow;
class ListCtrl;

constexpr const char* kCollateImage = "..\\datas\\interface\\DATA\\npc_collate_win.bmp";
constexpr int kCollateSlots = 4;

class InterNPCcollate : public INTERBASE {
public:
    explicit InterNPCcollate(OBJECT* owner);
    ~InterNPCcollate() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y);
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void ClearSlots();
    void SendNpcClose();
    void OnUpgradeAnswer(const uint8_t* packet, int length);

    bool Shown() const;
    ListCtrl* GridOf(int listId) const;

    InterWindow* frame = nullptr;
    ListCtrl* materialGrid = nullptr;  // 47, four slots
    int32_t npcNumber = 0;

private:
    int materialBagSlots_[kCollateSlots] = {-1, -1, -1, -1};
};

// The bag item a drop on the combination grid takes, drawn as in use before the answer; a slot
// past the bag's range only logs.
void MarkCollateDrop(int bagSlot);

InterNPCcollate* TheCollateWindow();
// Builds the window into the NPC box's registry (the combination entry, kind 12).
void InstallCollateWindow();
