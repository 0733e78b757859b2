#pragma once
// The pet windows: the pet status window (slot 44) and the pet naming window (slot 46), the
// pet storage as an NPC service window, the HUD's pet menu popup, and the links of lower layers
// they fill.
void InstallPetWindows();
