#pragma once
// Creates this layer's owners and registers them with the interfaces of the layers below.
// Called once by the client's entry point, after the layers below have installed theirs.
void InstallNpc();
// The part of it the application shell calls up through: the encrypted message's NPC mark.
void InstallNpcShellLink();
