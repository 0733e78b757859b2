#pragma once
// Wires the character creation and server merge windows into the scene controller.
void InstallCreateScreen();
