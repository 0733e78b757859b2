// The terrain's construction, destruction and its section reader.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "core/VertexShaderFile.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Shader.h"
#include "world/WorldLight.h"
#include "world/map/MapFile.h"
#include "world/mesh/CMeshMng.h"
#include "world/terrain/CTerrain.h"
#include "world/texture/CTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;
using terrainformat::GridVertex;

namespace {

// The storage of the last terrain's cell table, kept for the next terrain: a new map's cells
// are then made in memory the process already has instead of 5.5 MB of fresh pages (every map
// change makes a terrain, and the map-load fuzz target one per input).
std::mutex& RecycledCellsMutex() {
    // A static inside a function is made on first use, and the language guards that against
    // several threads, so a terrain made early in startup finds it ready.
    static std::mutex m;
    return m;
}
// Hold RecycledCellsMutex while using the reference; the constructor and the destructor both do.
std::vector<TerrainCell>& RecycledCells() {
    static auto* cells = new std::vector<TerrainCell>;  // reachable to the end, never destroyed
    return *cells;
}

// The cast relies on the pool registered under this code really holding vertex buffers. Without a
// registry the result is null, and the section reader then makes no buffer.
rozu::cResourcePool<rozu::cVertexBuffer>* VertexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                   r->FindPool(rozu::kVertexBufferPoolCode))
             : nullptr;
}

D3DXVECTOR3 Vec(const float v[3]) {
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

// The record is read whole before the cell is touched, so a short file leaves this triangle and
// its plane as they were.
bool ReadTriangle(MapFileReader& file, TerrainCell& cell, int t) {
    terrainformat::TriangleRecord r{};
    if (!file.Get(r))
        return false;
    cell.triangles[t][0] = Vec(r.p0);
    cell.triangles[t][1] = Vec(r.p1);
    cell.triangles[t][2] = Vec(r.p2);
    cell.planes[t].normal = Vec(r.normal);
    cell.planes[t].d = r.d;
    return true;
}

}  // namespace

// Takes over the kept cell storage if there is some. A second terrain alive at the same time finds
// the shared table empty and allocates its own.
CTerrain::CTerrain(gfx::IDirect3DDevice9* dev) : OBJECT(false), device(dev) {
    classId = ObjectClassId::kTerrain;
    layer = kTerrainLayer;
    {
        const std::lock_guard<std::mutex> lock(RecycledCellsMutex());
        cells.swap(RecycledCells());
    }
    // A recycled table is empty storage of the right size: the cells are made in place.
    cells.resize(size_t(kTerrainRowStride) * kTerrainRowStride);
    std::fill(std::begin(groundSpecial_), std::end(groundSpecial_), ~uint64_t(0));
    // The world colour tables: table B's day entry belongs to the game entry once it has set
    // the lighting mode.
    static const uint32_t a[4] = {0xFF929B7C, 0xFF1C3968, 0xFF6E96B9, 0xFFBF7F45};
    static const uint32_t b[4] = {0xFFBFBFC9, 0xFF3F3F59, 0xFF72728C, 0xFFA58C8C};
    for (int i = 0; i < 4; ++i) {
        WorldColourTableA()[i] = a[i];
        if (i != 0 || WorldLightMode() == 0)
            WorldColourTableB()[i] = b[i];
    }
    CDirectX* app = DirectX();
    // In Direct3D 9's filter numbering 2 is linear and 3 is anisotropic, so the sum steps up by
    // one where the application asks for it. Without an application object both stay linear.
    minFilter = 2 + (app && app->anisotropicMin ? 1 : 0);
    magFilter = 2 + (app && app->anisotropicMag ? 1 : 0);
}

CTerrain::~CTerrain() {
    // The weather controller keeps no pointer to the terrain (it asks for the current one at
    // every flake), so nobody has to hear that it is gone.
    if (vertexBuffer) {
        // Release gives the references that remain; more than zero means someone else still holds
        // the buffer, and that is reported.
        const int left = vertexBuffer->Release();
        if (left > 0)
            rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
        vertexBuffer = nullptr;
    }
    pathGraph_.reset();
    regions_.reset();
    fogZones_.reset();
    ReleaseTextures();
    rozu::ReleaseDeviceInterface(vertexShader);
    // Emptied here (its storage kept), so that no surface, mesh or octree slot of this map
    // outlives it in the kept table.
    cells.clear();
    const std::lock_guard<std::mutex> lock(RecycledCellsMutex());
    // The larger storage is kept. Usually the shared table is empty here, because this terrain
    // took its storage; it holds something if another terrain ended in the meantime.
    if (RecycledCells().capacity() <= cells.capacity())
        RecycledCells().swap(cells);  // the storage kept before goes with this terrain
}

// Goes through the full set of slots and not layerCount, so textures from a read that stopped
// halfway are freed too. Setting the pointers to null makes a repeated call harmless, as when the
// destructor follows a second read.
void CTerrain::ReleaseTextures() {
    for (int k = 0; k < kTerrainLayerSlots; ++k) {
        delete layers[k];
        layers[k] = nullptr;
        delete masks[k];
        masks[k] = nullptr;
    }
    delete shadow;
    shadow = nullptr;
}

// Limits both counts and then derives everything from the limited values. The halves use
// whole-number division, so 5 rows give 2.0 and 1. The grid is wiped on each call.
void CTerrain::SetGridSize(int rows, int columns) {
    rows_ = rows < 0 ? 0 : (rows > kMaxTerrainCells ? kMaxTerrainCells : rows);
    columns_ = columns < 0 ? 0 : (columns > kMaxTerrainCells ? kMaxTerrainCells : columns);
    halfRowsF_ = static_cast<float>(rows_ / 2);
    halfColumnsF_ = static_cast<float>(columns_ / 2);
    halfRowsLess1_ = rows_ / 2 - 1;
    halfColumnsLess1_ = columns_ / 2 - 1;
    // Rows lie kTerrainRowStride apart whatever the map's width, so one index formula serves the
    // grid on maps of different sizes.
    grid.assign(size_t(rows_ + 1) * kTerrainRowStride, GridVertex{});
    // One strip per row with two vertices per grid column: 2 rows of 3 columns take 2 x 4 x 2 =
    // 16.
    vertexCount = rows_ * (columns_ + 1) * 2;
}

// out must have room for vertexCount vertices. Each row's strip alternates between its lower and
// upper edge; row 0 starts with grid points (1,0), (0,0), (1,1), (0,1), written as row and column.
void CTerrain::FillGroundStrips(GridVertex* out) const {
    size_t k = 0;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c <= columns_; ++c) {
            out[k++] = grid[size_t(r + 1) * kTerrainRowStride + size_t(c)];
            out[k++] = grid[size_t(r) * kTerrainRowStride + size_t(c)];
        }
}

// The column comes first in the arguments, although the table is stored by rows. The limit is the
// table's stride and not the map's counts, so the records past the last row and column can be
// reached.
TerrainCell* CTerrain::CellAt(int xIndex, int zIndex) {
    if (xIndex < 0 || zIndex < 0 || xIndex >= kTerrainRowStride || zIndex >= kTerrainRowStride)
        return nullptr;
    return &cells[size_t(zIndex) * kTerrainRowStride + size_t(xIndex)];
}

// Records usually found at the index equal to their id are answered at once; otherwise the list is
// searched and the first match wins. The pointer goes into surfaces, so it holds only until that
// list is assigned anew.
TerrainSurface* CTerrain::FindSurfaceTriangle(int32_t id) {
    const int32_t count = static_cast<int32_t>(surfaces.size());
    if (id >= 0 && id < count && surfaces[size_t(id)].id == id)
        return &surfaces[size_t(id)];
    for (TerrainSurface& s : surfaces)
        if (s.id == id)
            return &s;
    return nullptr;
}

// The shader is made even when the section could not be read, and the section's result is returned
// at the end. A shader that fails turns a good read into 0.
int CTerrain::Load(MapFileReader& file, int shader, int graphOff) {
    pathGraphOff = graphOff;
    const int result = ReadTerrainSection(file);
    shaderFlag = shader;
    if (shaderFlag) {
        char path[512];
        std::snprintf(path, sizeof path, kGroundShaderFile, InstallRoot());
        gfx::ID3DXBuffer* code = rozu::AssembleShaderFile(path);
        if (!code) {
            LogLine("terrain: ground shader %s does not assemble", path);
            return 0;
        }
        // The shader of an earlier load must be released before the pointer is overwritten below,
        // or its reference would be lost.
        rozu::ReleaseDeviceInterface(vertexShader);
        if (!rozu::CreateVertexShaderFromCode(device ? device : rozu::EngineDevice(), code,
                                              &vertexShader))
            return 0;
    }
    return result;
}

// name must have room for 256 bytes. Clearing it first supplies the terminator, since the file
// gives a length and then the bytes.
int CTerrain::ReadLayerName(MapFileReader& file, char* name) {
    int32_t length = 0;
    std::memset(name, 0, 256);
    if (!file.Get(length) || length < 0 || length > terrainformat::kMaxNameBytes ||
        !file.Read(name, size_t(length))) {
        LogLine("terrain: layer name length %d does not fit", length);
        return 0;
    }
    return 1;
}

// The caller owns the texture even when ok comes back 0, and so should store it before looking at
// ok.
CTexture* CTerrain::LoadLayerTexture(const char* name, bool mask, int index, int& ok) {
    char path[600];
    std::snprintf(path, sizeof path, kTerrainLayerFolder, InstallRoot(), mapNumber);
    // Appends at most what is left of the buffer less one byte for the terminator, so a long name
    // is cut short instead of running over.
    std::strncat(path, name, sizeof path - std::strlen(path) - 1);
    auto* t = new CTexture;
    gfx::IDirect3DDevice9* dev = device ? device : rozu::EngineDevice();
    ok = mask ? t->LoadMask(path, index, dev) : t->Load(path, dev);
    if (!ok)
        LogLine("terrain: texture %s does not load", path);
    return t;
}

// Reads the parts strictly in file order: grid, surfaces, cells, layers, shadow and colours. The
// old content is dropped once the grid size has passed its checks, so a failure later on returns 0
// and leaves a partly filled terrain.
int CTerrain::ReadTerrainSection(MapFileReader& file) {
    meshManager_ = meshManager_ ? meshManager_ : FindMeshManager();
    int32_t a = 0, b = 0;
    if (!file.Get(a) || !file.Get(b) || a < 1 || b < 1 || a > terrainformat::kMaxCells ||
        b > terrainformat::kMaxCells) {
        LogLine("terrain: grid of %d x %d cells is not readable", a, b);
        return 0;
    }
    const size_t gridCount = size_t(a + 1) * size_t(b + 1);
    // Checked before memory is taken, so a damaged size cannot ask for a huge grid, and the row
    // reads further down can go without checks of their own.
    if (!file.Holds(int64_t(gridCount), sizeof(GridVertex))) {
        LogLine("terrain: grid past the end of the file");
        return 0;
    }
    // A second read replaces what the first one made (its cells lie within the old counts,
    // the record past each last row and column included).
    for (int r = 0; r <= rows_ && r < kTerrainRowStride; ++r)
        for (int c = 0; c <= columns_ && c < kTerrainRowStride; ++c) {
            TerrainCell& cell = *CellAt(c, r);
            cell.surfaces.clear();
            cell.surfaceCount = -1;
            cell.meshes.clear();
        }
    detachedDoors_.clear();
    visibleCells_.clear();
    // Switches CachedGround to the cells' planes until the cache is rebuilt. If the read fails, it
    // stays that way.
    groundKinds_.clear();
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    ReleaseTextures();
    layerCount = 0;
    SetGridSize(a, b);

    // The vertex buffer (row strips: 128 x 128 cells take 33,024 of its 16-bit count).
    if (auto* pool = VertexPool(); pool && vertexCount <= 0xFFFF) {
        vertexBuffer = pool->CreateResource(kTerrainBufferName);
        CDirectX* app = DirectX();
        const uint16_t flags = app && !app->vertexShader11 ? rozu::kBufferCpuProcessing : 0;
        if (vertexBuffer && !vertexBuffer->Create(static_cast<uint16_t>(vertexCount),
                                                  sizeof(GridVertex), flags,
                                                  terrainformat::kTerrainFvf, nullptr)) {
            // Leaves the pointer null, which the next test takes as a failure. A grid too large
            // for the 16-bit count gets past that test: 200 x 200 cells would need 80,400
            // vertices, and the read goes on without a buffer.
            vertexBuffer->Release();
            vertexBuffer = nullptr;
        }
    }
    if (!vertexBuffer && vertexCount <= 0xFFFF) {
        LogLine("terrain: the vertex buffer cannot be made");
        return 0;
    }
    if (!vertexBuffer)
        LogLine("terrain: %d vertices do not fit one buffer; the ground is not drawn", vertexCount);

    // The file packs b + 1 vertices per row while the grid keeps its fixed stride, so the rows are
    // read one at a time.
    for (int r = 0; r <= a; ++r)
        file.Read(&grid[size_t(r) * kTerrainRowStride], sizeof(GridVertex) * size_t(b + 1));
    if (auto* out = vertexBuffer ? static_cast<GridVertex*>(
                                       vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0))
                                 : nullptr) {
        FillGroundStrips(out);
        vertexBuffer->Unlock();
    }

    int32_t n = 0;
    if (!file.Get(n) || !file.Holds(n, sizeof(terrainformat::SurfaceRecord))) {
        LogLine("terrain: surface count %d past the end of the file", n);
        return 0;
    }
    // The list gets its full size before any cell points into it; growing it later would move the
    // records and break those pointers.
    surfaces.assign(size_t(n), TerrainSurface{});
    for (int32_t i = 0; i < n; ++i) {
        terrainformat::SurfaceRecord rec{};
        file.Get(rec);
        TerrainSurface& s = surfaces[size_t(i)];
        s.id = rec.id;
        s.extra = rec.extra;
        s.p[0] = Vec(rec.p0);
        s.p[1] = Vec(rec.p1);
        s.p[2] = Vec(rec.p2);
        s.normal = Vec(rec.normal);
        s.d = rec.d;
    }

    for (int r = 0; r < a; ++r)
        for (int c = 0; c < b; ++c) {
            TerrainCell& cell = *CellAt(c, r);
            int32_t count = 0;
            if (!file.Get(count) || !file.Holds(count, sizeof(int32_t))) {
                LogLine("terrain: cell %d,%d surface count %d past the file", c, r, count);
                return 0;
            }
            // Entries start null and are filled one by one. A missing id stops the read with the
            // rest still null, which is why the height queries test each pointer.
            cell.surfaces.assign(size_t(count), nullptr);
            cell.surfaceCount = count;
            for (int32_t i = 0; i < count; ++i) {
                int32_t id = 0;
                file.Get(id);
                TerrainSurface* s = FindSurfaceTriangle(id);
                if (!s) {
                    LogLine("terrain: cell %d,%d names surface %d, which no record carries", c,
                            r, id);
                    return 0;
                }
                cell.surfaces[size_t(i)] = s;
            }
            if (!file.Get(count) || !file.Holds(count, sizeof(int32_t))) {
                LogLine("terrain: cell %d,%d mesh count %d past the file", c, r, count);
                return 0;
            }
            cell.meshes.clear();
            for (int32_t i = 0; i < count; ++i) {
                int32_t id = 0;
                file.Get(id);
                // Unlike an unknown surface, an unknown mesh id is passed over, so a cell can hold
                // fewer meshes than the file counts.
                if (CMesh* m = meshManager_ ? meshManager_->FindMesh(id) : nullptr)
                    cell.meshes.push_back(m);
            }
            terrainformat::CellTail tail{};
            if (!ReadTriangle(file, cell, 0) || !ReadTriangle(file, cell, 1) || !file.Get(tail)) {
                LogLine("terrain: cell %d,%d cut short", c, r);
                return 0;
            }
            cell.noGround = tail.noGround;
            cell.value2 = tail.value2;
            cell.value3 = tail.value3;
            std::memcpy(cell.layerFlags, tail.layerFlags, sizeof cell.layerFlags);
            const D3DXVECTOR3* t0 = cell.triangles[0];
            const D3DXVECTOR3* t1 = cell.triangles[1];
            // The second triangle shares two corners with the first, so its middle corner alone
            // adds a height.
            const float ys[4] = {t0[0].y, t0[1].y, t0[2].y, t1[1].y};
            float lo = ys[0], hi = ys[0];
            for (float y : ys) {
                lo = y < lo ? y : lo;
                hi = y > hi ? y : hi;
            }
            // Since z falls as rows grow, the first triangle's last corner has the smallest x and
            // z, and the second triangle's middle corner has the largest.
            cell.boxMin = D3DXVECTOR3(t0[2].x, lo, t0[2].z);
            cell.boxMax = D3DXVECTOR3(t1[1].x, hi, t1[1].z);
            // The middle of the shared diagonal, and the radius is the distance from there to its
            // end. Corners (0,0,0) and (8,0,-8) give (4,0,-4) and about 5.66. The other two
            // corners' heights do not enter into it.
            cell.centre = D3DXVECTOR3((t0[0].x + t0[1].x) * 0.5f, (t0[0].y + t0[1].y) * 0.5f,
                                      (t0[0].z + t0[1].z) * 0.5f);
            const float dx = t0[0].x - cell.centre.x, dy = t0[0].y - cell.centre.y,
                        dz = t0[0].z - cell.centre.z;
            cell.radius = std::sqrt(dx * dx + dy * dy + dz * dz);
            cell.firstVertex = StripStart(r, c);
        }

    int32_t l = 0;
    if (!file.Get(l) || l < 0 || l > terrainformat::kMaxLayers) {
        LogLine("terrain: layer count %d is not readable", l);
        return 0;
    }
    layerCount = l;
    char name[256];
    for (int32_t k = 0; k < l; ++k) {
        int ok = 0;
        if (!ReadLayerName(file, name))
            return 0;
        // Stored before ok is tested, so ReleaseTextures can free a texture that failed to load.
        layers[k] = LoadLayerTexture(name, false, k, ok);
        if (!ok)
            return 0;
        if (!ReadLayerName(file, name))
            return 0;
        masks[k] = LoadLayerTexture(name, true, k, ok);
        if (!ok)
            return 0;
    }
    std::memset(name, 0, sizeof name);
    // This name is a field of fixed size with no length in front, unlike the layer names. Its mask
    // index is l, the one after the layers' 0 to l - 1.
    if (!file.Read(name, terrainformat::kShadowNameBytes)) {
        LogLine("terrain: shadow name past the end of the file");
        return 0;
    }
    int ok = 0;
    shadow = LoadLayerTexture(name, true, l, ok);
    if (!ok)
        return 0;

    // Two 4-byte colours per grid vertex: 2 x 3 cells have 12 vertices and so need 96 bytes per
    // phase.
    const size_t perPhase = gridCount * 8;
    if (!file.Holds(int64_t(terrainformat::kPhaseCount), perPhase)) {
        LogLine("terrain: colour arrays past the end of the file");
        return 0;
    }
    // 4AB entries are allocated (the grid's (A + 1)(B + 1) vertices need no more), and the
    // light array starts black.
    const size_t entries = std::max(size_t(a) * size_t(b) * 4, gridCount);
    for (int p = 0; p < terrainformat::kPhaseCount; ++p) {
        phaseDiffuse[p].assign(entries, 0);
        phaseSpecular[p].assign(entries, 0);
        for (size_t g = 0; g < gridCount; ++g) {
            // Diffuse and specular alternate vertex by vertex in the file, so the two reads must
            // stay in this order.
            file.Get(phaseDiffuse[p][g]);
            file.Get(phaseSpecular[p][g]);
        }
    }
    lightArray.assign(entries, 0);
    // Comes last because it needs the finished triangles, planes and surface lists, and it ends
    // the plane-only state set at the start of the read.
    RebuildGroundCache();
    return 1;
}

// Looks the terrain up afresh on each call, so no pointer is kept here that a map change could
// leave behind.
CTerrain* CurrentTerrain() {
    return FindFirstObjectOfClassAs<CTerrain>(ObjectClassId::kTerrain);
}
