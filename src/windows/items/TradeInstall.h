#pragma once
// The player trade's slot in the interface manager, and the links of the HUD, the item use and
// the chat that reach it.
void InstallTradeWindow();
// The parcel window's slot and its links to the NPC box, the IME and the inventory.
void InstallParcelWindow();
