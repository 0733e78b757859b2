#pragma once
// Registers the item-care windows: the outfit exchange, the repair and the lock in the NPC box's
// registry, the unlock window (slot 43) and the number-card game (slot 38) in the interface
// manager's, and fills the inventory's links to the durability warning and the unlock window.
void InstallItemCareWindows();
