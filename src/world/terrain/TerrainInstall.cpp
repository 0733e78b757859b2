/*
 * Plugs the terrain into the parser, the characters' shadow and the cursor. The shadow reaches the
 * terrain through a small object that forwards to the cell functions, and the cursor through a
 * lambda that looks up the current terrain each time it is called, so no terrain pointer is
 * captured here.
 */
#include "world/terrain/TerrainInstall.h"

#include "app/Cursor.h"
#include "app/RenderObjectToTexture.h"
#include "world/WorldLight.h"
#include "world/terrain/TerrainBridge.h"

namespace {

// The terrain's part of the characters' shadow: the cells under a character and their strips.
class TerrainShadowLinks : public ShadowLinks {
public:
    bool CellAt(OBJECT& terrain, const platform::gfx::D3DXVECTOR3& point,
                TerrainCell* cell) override {
        // A null cell answers false before the lookup, which binds references to its column and
        // row.
        return cell && TerrainCellOfPoint(terrain, point, cell->column, cell->row);
    }
    bool CellHidden(OBJECT& terrain, const TerrainCell& cell) override {
        return TerrainCellHidden(terrain, cell.column, cell.row);
    }
    void DrawCellStrip(OBJECT& terrain, const TerrainCell& cell) override {
        TerrainDrawCell(terrain, cell.column, cell.row);
    }
    platform::gfx::D3DXVECTOR3 LightDirection() override {
        const float* d = WorldLightDirection();
        platform::gfx::D3DXVECTOR3 v(d[0], d[1], d[2]);
        platform::gfx::D3DXVec3Normalize(&v, &v);
        return v;
    }
};

}  // namespace

void InstallTerrain() {
    InstallParserTerrain();
    // Static because SetShadowWorldLinks receives only the address, so the object has to outlive
    // this call.
    static TerrainShadowLinks shadow;
    SetShadowWorldLinks(&shadow);
    CursorLinks cursor;
    cursor.currentTerrain = [] { return CurrentTerrainObject(); };
    AddCursorLinks(std::move(cursor));
}
