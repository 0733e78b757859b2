// The terrain's services as its members: cell attributes, map size, the box pick of message
// 1021 and the relay to the octree.
#include "world/terrain/TerrainServices.h"

#include <cstddef>

#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"

// The cursor relays the records that world objects offer it as this query.
static_assert(sizeof(BoxPickQuery) == sizeof(CursorPickRecord));
static_assert(offsetof(BoxPickQuery, screenX) == offsetof(CursorPickRecord, screenX));
static_assert(offsetof(BoxPickQuery, screenY) == offsetof(CursorPickRecord, screenY));

int32_t CTerrain::GetCellAttribute(const int32_t cell[2]) const {
    const int32_t x = cell[0], z = cell[1];
    if (z < 0 || z > rows_ || x < 0 || x > columns_)
        return 0;
    const size_t at = size_t(z) * kTerrainRowStride + size_t(x);
    return at < cells.size() ? cells[at].attribute : 0;
}

void CTerrain::GetMapSize(int32_t* first, int32_t* second) const {
    MapSizeFor(GetMapNumber(), rows_, columns_, first, second);
}

int CTerrain::PickBox(BoxPickQuery query) const {
    CDirectX* app = DirectX();
    if (!app)
        return 0;
    return PickBoxOnScreen(query, unsigned(app->ScreenWidth()), unsigned(app->ScreenHeight()),
                           app->projectionMatrix, app->viewMatrix);
}

intptr_t CTerrain::ForwardToOctree(int kind, intptr_t param, intptr_t extra) {
    return octree ? octree->OnMessage(kind, param, extra) : 0;
}
