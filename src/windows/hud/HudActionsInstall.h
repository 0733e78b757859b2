#pragma once
// The options window's and the escape dialog's slots, the HUD's actions and the links around
// them, filled with their real owners.
void InstallHudActions();
