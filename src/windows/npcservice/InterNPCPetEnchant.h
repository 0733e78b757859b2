#pragma once
// The pet enchant window: the enchant window's twin for a pet's item, with the pet item, its
// stone, an optional extra material and the premium cash item's icon. It has no cash mode and no
// benefit icon; the cost and count show when the stone is placed.
//
// Its grids 65 (extra) and 65 (cash icon) share a list id: the look-ups by id give the extra.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

// Its grids: the pet item 64, the extra 65 at (113, 283), the stone 66, the cash icon 65 too at
// (158, 282).
class InterNPCPetEnchant : public EnchantTwinWindow {
public:
    explicit InterNPCPetEnchant(OBJECT* owner);

    void SendPetEnchantRequest(bool go);
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

private:
    void OnButton(int button) override;
};

// The pet enchant window of the NPC box, null while the box or the window is not built.
InterNPCPetEnchant* ThePetEnchantWindow();
// Builds the window into the NPC box's registry (the pet enchant entry, kind 24).
void InstallPetEnchantWindow();
