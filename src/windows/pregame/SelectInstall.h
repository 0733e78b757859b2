#pragma once
// Wires character select into the scene controller: its window, the chosen slot and the map
// values of the account's characters.
void InstallSelectScreen();
