/*
 * Lets callers that hold only an OBJECT locate, test and draw terrain cells. The object is cast to
 * CTerrain first, and a failed cast gives false, hidden or no drawing.
 */
#include "world/terrain/TerrainBridge.h"

#include "core/VertexBuffer.h"
#include "world/terrain/CTerrain.h"

bool TerrainCellOfPoint(OBJECT& terrain, const platform::gfx::D3DXVECTOR3& p, int& column,
                        int& row) {
    auto* t = dynamic_cast<CTerrain*>(&terrain);
    if (!t)
        return false;
    TerrainCellPos c;
    const bool on = t->PositionToCell(p, c);
    // The indices are written even when the point is off the grid, so test the result first.
    column = c.column;
    row = c.row;
    return on;
}

bool TerrainCellHidden(OBJECT& terrain, int column, int row) {
    auto* t = dynamic_cast<CTerrain*>(&terrain);
    if (!t || column < 0 || row < 0 || column >= t->CellColumns() || row >= t->CellRows())
        return true;
    const TerrainCell* cell = t->CellAt(column, row);
    return !cell->visible || cell->noGround != 0;
}

void TerrainDrawCell(OBJECT& terrain, int column, int row) {
    auto* t = dynamic_cast<CTerrain*>(&terrain);
    if (!t || !t->vertexBuffer || column < 0 || row < 0 || column >= t->CellColumns() ||
        row >= t->CellRows())
        return;
    // Makes the ground buffer current, since DrawCellStrip only issues the draw.
    t->vertexBuffer->Activate(0, 0, false);
    t->DrawCellStrip(*t->CellAt(column, row));
}

OBJECT* CurrentTerrainObject() {
    return CurrentTerrain();
}
