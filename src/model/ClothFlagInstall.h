#pragma once
// Registers the map flag with the map's mesh section as the maker of its cloth meshes (the
// composition root calls it; tests that load a map with a flag do too).
void InstallClothFlags();
