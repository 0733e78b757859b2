#pragma once
// The mesh passes' links to the rest of the world: the terrain's debug overlay mode.
void InstallMeshPasses();
