#pragma once
// The shell's part of entering and leaving the world: the scene controller's game entry, the
// video pools and the glow of a new game, the application clock, the four map textures, the key
// registrations of the own character and the camera, and the title music. Installed by
// InstallApp.
#include <cstdint>

// The tint colour the glow of the game entry chose (0 before).
uint32_t GameGlowTint();
// The four preloaded map textures still held (0 to 4).
int HeldMapTextureCount();

void InstallGameEntryShell();
