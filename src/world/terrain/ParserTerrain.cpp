// The parser's questions about the loaded world: the ground height under a dropped item, the
// path graph's outlines under a clone's spawn point, and the instance-dungeon maps whose doors
// the scan keeps.
#include <cstdint>

#include "net/CharParserLinks.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainInstall.h"

namespace {

class ParserTerrainLink : public ParserWorldLink {
public:
    // The height of the ground or of the highest surface on it at (x, z) below the given one;
    // the given height itself off the terrain's grid or for an object that is no terrain.
    float TopHeight(OBJECT* terrain, float x, float z, float below) override {
        auto* t = dynamic_cast<CTerrain*>(terrain);
        if (!t)
            return below;
        platform::gfx::D3DXVECTOR3 at(x, below, z);
        TerrainCellPos cell;
        return t->GetTopHeight(at, &cell) ? at.y : below;
    }
    // The outline test of the loaded terrain's path graph, the radius naming the layers; no
    // terrain or no graph is no outline.
    int TestPovSet(float x, float z, float radius) override {
        CTerrain* t = CurrentTerrain();
        CPathFinding* graph = t ? t->LandedPathGraph() : nullptr;
        if (!graph)
            return 0;
        return graph->TestPovSet(platform::gfx::D3DXVECTOR3(x, 0.0f, z),
                                 static_cast<int32_t>(radius));
    }
    bool IsMapSet21001(int map) override { return InMapSet21001(map) != 0; }
};

}  // namespace

void InstallParserTerrain() {
    static ParserTerrainLink link;
    SetParserWorldLink(&link);
}
