#pragma once
// The characters' half of game entry: the own Pinokio becomes the local player and gets the
// camera that follows it.
void InstallOwnCharacterLink();
