#pragma once
// The manufacture union: three materials (and an optional fourth) placed through the upgrade
// request's placements, combined by OK, taken back by cancel. The window is outside the dialogue
// box's forward list and acts on the dispatcher's copy of its answers (extra 0). Every item it
// holds stays marked in the bag until it leaves a slot; closing gives all of them back.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ListCtrl;
namespace enhance {
struct UpgradeResult;
}

constexpr const char* kManufactureUnionImage = "..\\datas\\interface\\data\\ManufacutreUnion.bmp";
constexpr int kUnionMaterialGrids = 4;
// The material grids' list ids (materials 1 to 4) and the cash slot's.
constexpr int kUnionMaterialLists[kUnionMaterialGrids] = {95, 96, 97, 98};
constexpr int kUnionCashList = 22;

class InterNPCManufactureUnion : public INTERBASE {
public:
    explicit InterNPCManufactureUnion(OBJECT* owner);
    ~InterNPCManufactureUnion() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y, int mode);
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void ClearMaterialSlots();
    void SendUnionRequest(bool go);
    void SendNpcClose();
    void OnUpgradeAnswer(const uint8_t* packet, int length);

    bool Shown() const;
    ListCtrl* GridOf(int listId) const;
    int Mode() const { return mode; }

    InterWindow* frame = nullptr;
    ListCtrl* materials[kUnionMaterialGrids] = {};
    ListCtrl* cashGrid = nullptr;
    int32_t npcNumber = 0;
    int32_t mode = 0;

private:
    void Place(int grid, const enhance::UpgradeResult& r);
    void ReturnMaterial(int grid);
    int keptBagSlot_[kUnionMaterialGrids] = {-1, -1, -1, -1};
};

// The manufacture union window of the NPC box, null while the box or the window is not built.
InterNPCManufactureUnion* TheManufactureUnionWindow();
// Builds both craft service windows into the NPC box's registry (kinds 112 to 114, 121, 122).
void InstallCraftServiceWindows();
