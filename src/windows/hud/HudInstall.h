#pragma once
// Registers the main HUD and the mini map in the interface manager's window set, and fills the
// links that lower layers ask the HUD through.
void InstallHudWindows();
