#pragma once
// The pet item-use window: the player gives the summoned pet an item that adds an option to it,
// with an optional extra material and the premium cash item's icon. It shows the pet's portrait,
// works only while the pet is out (it asks the NPC to end the talk as soon as the pet is gone),
// and has no cost or count texts and no cash mode.
//
// Its grids 68 (extra) and 68 (cash icon) share a list id: the look-ups by id give the extra.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

class IconClass;
class ListCtrl;

constexpr const char* kPetYongmuldanImage = "..\\datas\\interface\\DATA\\pet_yongmuldan_win.bmp";
// The portrait's sixteen frames: four stages of each of the four pet kinds.
constexpr int kPetPortraitFrames = 16;

class InterNPCPetYongmuldan : public NpcUpgradeWindow {
public:
    explicit InterNPCPetYongmuldan(OBJECT* owner);

    void ClearSlots() override;
    void SendYongmuldanRequest(bool go);
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

    ListCtrl* GridOf(int listId) const;

    ListCtrl* petItemGrid = nullptr;  // 67
    ListCtrl* extraGrid = nullptr;    // 68 at (113, 282); the cash grid, 68 too, at (158, 282)
    IconClass* portrait = nullptr;

private:
    void Open(int npc, int x, int y) override;
    void WhileShown() override;
    void OnButton(int button) override;
    int petItemBagSlot_ = -1, extraBagSlot_ = -1;
};

// The portrait frame of a pet of kind 1 to 4 at stage 0 to 3; -1 outside those ranges.
int PetPortraitFrame(int kind, int stage);

// The pet item-use window of the NPC box, null while the box or the window is not built.
InterNPCPetYongmuldan* ThePetYongmuldanWindow();
// Builds the window into the NPC box's registry (the pet item-use entry, kind 25) and gives the
// box the pet-out flag that entry checks.
void InstallPetYongmuldanWindow();
