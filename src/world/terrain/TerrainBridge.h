#pragma once
// The terrain's answers to the shell's hooks, as plain functions on the terrain object, for the
// install code that cannot see the terrain's own records (the shell names its cell type alike).
#include "platform/gfx/d3dx/D3DXMath.h"

class OBJECT;

// The cell (column, row) of a point on the terrain; false for an object that is no terrain.
bool TerrainCellOfPoint(OBJECT& terrain, const platform::gfx::D3DXVECTOR3& p, int& column,
                        int& row);
// True for a cell outside the map, not in view or without ground.
bool TerrainCellHidden(OBJECT& terrain, int column, int row);
// Draws one cell's two-triangle strip from the terrain's buffer.
void TerrainDrawCell(OBJECT& terrain, int column, int row);
OBJECT* CurrentTerrainObject();
