#pragma once
// Wires the terrain's real owners: the world part of the characters' shadow, the cursor's
// current terrain. Called once from InstallWorld.
void InstallTerrain();
// The parser's questions about the loaded terrain (ground heights, outlines, dungeon maps).
void InstallParserTerrain();
