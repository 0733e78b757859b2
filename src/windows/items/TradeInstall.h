#pragma once
// The player trade's slot in the interface manager, and the links of the HUD, the item use and
// the chat that reach it.
void InstallTradeWindow();

// A window's rectangle on the screen.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};
bool Overlap(const ScreenRect& a, const ScreenRect& b);

// Where the bag and its pouch stand while the trade frame is shown, given the chat's rectangle
// (its lines and the filter strip above them): a bag that falls on the frame stands at the
// frame's right and its pouch at the frame's left, raised clear of the chat where it would reach
// down over it. False (and nothing moved) when the bag lies apart from the frame.
bool PlaceBagBesideTrade(const ScreenRect& trade, const ScreenRect& chat, ScreenRect* bag,
                         ScreenRect* pouch);
// The parcel window's slot and its links to the NPC box, the IME and the inventory.
void InstallParcelWindow();
