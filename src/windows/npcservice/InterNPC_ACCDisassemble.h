#pragma once
// The accessory disassembly window: one slot for the accessory. Go needs a free bag slot for
// the parts (the extended bag's slots count while it is open); go and cancel carry the id of
// the accessory in the slot, and nothing is sent without one.
#include <cstdint>

#include "windows/npcservice/NpcUpgradeWindow.h"

class ListCtrl;

constexpr const char* kAccDisassembleImage =
    "..\\datas\\interface\\DATA\\npc_box_acc_disassemble.bmp";

// Its accessory's grid is 129.
class InterNPC_ACCDisassemble : public AccessoryWindow {
public:
    explicit InterNPC_ACCDisassemble(OBJECT* owner);

    void ClearSlots() override;
    void OnUpgradeAnswer(const uint8_t* packet, int length) override;

    ListCtrl* GridOf(int listId) const;

private:
    void OnButton(int button) override;
};

// The number of empty bag slots the parts could go to: 0 to 65 with the extended bag open,
// else 0 to 35.
int FreeBagSlotsForParts();

InterNPC_ACCDisassemble* TheAccDisassembleWindow();
// Builds the window into the NPC box's registry (the accessory disassembly entry, kind 147).
void InstallAccDisassembleWindow();
