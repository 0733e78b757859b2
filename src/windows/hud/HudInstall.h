#pragma once
// Registers the main HUD and the mini map in the interface manager's window set, and fills the
// links that lower layers ask the HUD through.
void InstallHudWindows();
// The links the windows below the HUD reach it through (HudWindowLinks): part of
// InstallHudWindows, and on their own for the tests that build the HUD by hand.
void InstallHudWindowLinks();
