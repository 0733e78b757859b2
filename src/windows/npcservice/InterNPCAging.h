#pragma once
// The smith's aging window: the item to age, up to three materials, an optional extra material
// and the premium cash item's icon. The server accepts each placement (81 with the placed item);
// go is always asked, and a successful aging is announced by the item's kind and new level.
//
// Its grids 25 (extra) and 25 (cash icon) share a list id: the look-ups by id give the extra.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

class ListCtrl;

constexpr const char* kNpcAgingImage = "..\\datas\\interface\\DATA\\npc_box_aging.bmp";
constexpr int kNpcAgingMaterialSlots = 3;

class InterNPCAging : public NpcUpgradeWindow {
public:
    explicit InterNPCAging(OBJECT* owner);

    // Opens or closes the window as every NPC service does; the benefit icon follows.
    void ShowAtNpc(int npc, int x, int y) override;
    void ClearSlots() override;
    void SendAgingRequest(bool go);
    // The lines after a successful aging, by the aged bag item's kind and level.
    void AnnounceAgingLevel(const enhance::UpgradeResult& answer);
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

    ListCtrl* GridOf(int listId) const;

    ListCtrl* itemGrid = nullptr;      // 24
    ListCtrl* materialGrid = nullptr;  // 26, three slots
    ListCtrl* extraGrid = nullptr;     // 25 at (113, 282); the cash grid, 25 too, at (158, 282)

private:
    void OnButton(int button) override;
    int itemBagSlot_ = -1, extraBagSlot_ = -1;
    int materialBagSlots_[kNpcAgingMaterialSlots] = {-1, -1, -1};
};

// The aging window of the NPC box, null while the box or the window is not built.
InterNPCAging* TheAgingWindow();
// Builds the window into the NPC box's registry (the aging entry, kind 6).
void InstallAgingWindow();
