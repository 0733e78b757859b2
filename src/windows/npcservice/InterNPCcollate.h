#pragma once
// The combination window: up to four materials combined into a new item. The bag item is drawn
// as in use from the drop on; the server's answer places the material's icon or undoes the mark.
// Go is always asked; cancel only with a first material in place.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

class ListCtrl;

constexpr const char* kCollateImage = "..\\datas\\interface\\DATA\\npc_collate_win.bmp";
constexpr int kCollateSlots = 4;

class InterNPCcollate : public NpcUpgradeWindow {
public:
    explicit InterNPCcollate(OBJECT* owner);

    void ClearSlots() override;
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

    ListCtrl* GridOf(int listId) const;

    ListCtrl* materialGrid = nullptr;  // 47, four slots

private:
    void Close() override;
    void OnButton(int button) override;
    int materialBagSlots_[kCollateSlots] = {-1, -1, -1, -1};
};

// The bag item a drop on the combination grid takes, drawn as in use before the answer; a slot
// past the bag's range only logs.
void MarkCollateDrop(int bagSlot);

InterNPCcollate* TheCollateWindow();
// Builds the window into the NPC box's registry (the combination entry, kind 12).
void InstallCollateWindow();
