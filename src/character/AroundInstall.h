#pragma once
// Fills the links of the character overlays, the debuff strip and the balloons that this layer
// can fill (sounds, music, pictures, regions, the terrain's zone report).
void InstallAroundLinks();
