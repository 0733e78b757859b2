#pragma once
// The slot controls' part of the composition root: the cursor draws the held slot object's icon
// centred at the pointer.
void InstallSlotControls();

// The held icon of a slot object, centred at (x, y) (its hotspot), at the alpha; nothing for an
// object that is no slot object or has no icon.
class OBJECT;
void DrawHeldSlotIcon(OBJECT* object, int x, int y, int alpha);
