#pragma once
// Registers the two teleport-charm windows in their interface-manager slots and fills the links
// that reach them: the HUD's saved-place list and busy test, the IME's name-entry test, the
// zone move's forgetting of the destinations, and what the checks read of the world.
void InstallCharmWindows();
