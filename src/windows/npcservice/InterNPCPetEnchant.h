#pragma once
// The pet enchant window: the enchant window's twin for a pet's item, with the pet item, its
// stone, an optional extra material and the premium cash item's icon. It has no cash mode and no
// benefit icon; the cost and count show when the stone is placed.
//
// Its grids 65 (extra) and 65 (cash icon) share a list id: the look-ups by id give the extra.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceCommon.h"

class InterWindow;
class InterSTATIC;
class ListCtrl;

class InterNPCPetEnchant : public INTERBASE {
public:
    explicit InterNPCPetEnchant(OBJECT* owner);
    ~InterNPCPetEnchant() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y);
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void ClearSlots();
    void SetCashItemIcon(bool show);
    void SendPetEnchantRequest(bool go);
    void SendNpcClose();
    void OnUpgradeAnswer(const uint8_t* packet, int length);

    bool Shown() const;
    ListCtrl* GridOf(int listId) const;

    InterWindow* frame = nullptr;
    ListCtrl* itemGrid = nullptr;   // 64
    ListCtrl* stoneGrid = nullptr;  // 66
    ListCtrl* extraGrid = nullptr;  // 65 at (113, 283)
    ListCtrl* cashGrid = nullptr;   // 65 at (158, 282)
    InterSTATIC* costText = nullptr;
    InterSTATIC* countText = nullptr;
    int32_t npcNumber = 0;

private:
    void Place(ListCtrl* grid, int* kept, const enhance::UpgradeResult& r);
    void ReturnSlot(ListCtrl* grid, int* kept);
    int itemBagSlot_ = -1, extraBagSlot_ = -1, stoneBagSlot_ = -1;
};

// The pet enchant window of the NPC box, null while the box or the window is not built.
InterNPCPetEnchant* ThePetEnchantWindow();
// Builds the window into the NPC box's registry (the pet enchant entry, kind 24).
void InstallPetEnchantWindow();
