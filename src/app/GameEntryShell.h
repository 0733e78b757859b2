#pragma once
// The shell's part of entering and leaving the world: the scene controller's game entry, the
// video pools and the glow of a new game, the application clock, the four map textures, the key
// registrations of the own character and the camera, and the title music. Installed by
// InstallApp.
void InstallGameEntryShell();
