#pragma once
// Registers the web window with the interface manager and wires the mall window to the game:
// the login answers, the own character, the game connection, and the IME's first offer of
// every main-window message while the mall is open.
void InstallWebWindow();
