#pragma once
// The accessory upgrade window: the accessory, two rows of four material slots (common and
// native) and a book slot. The server's answer to the accessory's placement says how many slots
// of each row open (its result read digit by digit); a closed slot shows its row's overlay.
// Go and cancel carry the id of the accessory in its slot, and nothing is sent without one.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

class ListCtrl;

constexpr const char* kAccUpgradeImage = "..\\datas\\interface\\DATA\\npc_box_acc_upgrade.bmp";
constexpr int kAccMaterialSlots = 4;
// A material slot's accepted kind while closed, and while open.
constexpr int32_t kAccSlotClosed = 29, kAccSlotOpen = 10;

// Its accessory's grid is 125.
class InterNPC_ACCUpgrade : public AccessoryWindow {
public:
    explicit InterNPC_ACCUpgrade(OBJECT* owner);

    void ClearSlots() override;
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

    ListCtrl* GridOf(int listId) const;

    ListCtrl* commonGrid = nullptr;  // 126, four slots
    ListCtrl* nativeGrid = nullptr;  // 127, four slots
    ListCtrl* bookGrid = nullptr;    // 128

private:
    void OnButton(int button) override;
    void OpenSlots(int result);
    void PlaceMaterial(ListCtrl* row, int* kept, const enhance::UpgradeResult& r);
    int bookBagSlot_ = -1;
    int commonBagSlots_[kAccMaterialSlots] = {-1, -1, -1, -1};
    int nativeBagSlots_[kAccMaterialSlots] = {-1, -1, -1, -1};
};

// The first slot of the row that is open and free, -1 when none.
int FirstOpenFreeSlot(const ListCtrl* row);

InterNPC_ACCUpgrade* TheAccUpgradeWindow();
// Builds the window into the NPC box's registry (the accessory upgrade entry, kind 146).
void InstallAccUpgradeWindow();
