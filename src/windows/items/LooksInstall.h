#pragma once
// Registers the look windows (hairdressing, hair dye) in their interface-manager slots and
// fills the links they read: the own character and other players as look characters over the
// real characters, and the camera.
void InstallLooksWindows();
