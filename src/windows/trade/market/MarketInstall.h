#pragma once
// The consignment market's hand-offs: the NPC dialogue's market service opens it, the slot
// grids reach its lists 152 to 155 through the dialogue's slot (the market has none of its
// own), the text input and the HUD ask whether it holds the screen, and the market's own links
// (the inventory beside its popups, the NPC talk's end).
void InstallMarket();
// The market's main window as the frames' Escape, the restart and the inventory see it (part of
// InstallMarket).
void InstallMarketViewLinks();
