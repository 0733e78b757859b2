// The world's readers behind the map manager's load, and the install of the map manager's
// links: the scene controller creates the map manager through its link, the main loop asks it
// for the frame's clear colour.
#include "world/map/MapLoading.h"
#include "world/map/ViewDistance.h"

#include <memory>

#include "app/CDirectX.h"
#include "app/MapShellLink.h"
#include "app/ProcControl.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "framework/ObjectList.h"
#include "platform/fs/FileSystem.h"
#include "world/WorldClassIds.h"
#include "world/effects/CFogMng.h"
#include "world/effects/WeatherCtrl.h"
#include "world/event/CEventMng.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/CRenderUnit.h"
#include "world/octree/COctree.h"
#include "world/path/CPathFinding.h"
#include "world/region/CMobRegionMng.h"
#include "world/sky/CSky.h"
#include "world/terrain/CTerrain.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"

namespace gfx = platform::gfx;

namespace {

// Reads the sections of one map and wires the results together. The four pointers carry objects
// from one step to the next: ReadMeshes, ReadTerrain and ReadOctree must have run before
// LinkObjects, and the path graph, region and event steps need the terrain. The same instance
// serves every load, so each read replaces the pointer left by the load before.
class WorldMapParts final : public MapWorldParts {
public:
    bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override {
        return platform::fs::ReadWholeFile(path, out);
    }

    // The set is not kept here; the render units find it through the object list by its class. Its
    // folder is the file map number as text, so file map 201 gives "201".
    bool ReadTextures(MapFileReader& file, int32_t fileMap, gfx::IDirect3DDevice9* device) override {
        auto* textures = new CTextureMng();
        textures->SetFolder(std::to_string(fileMap).c_str());
        return textures->ReadTextureSection(file, device) != 0;
    }

    // Load runs only when Init succeeded, and either failure is reported as false.
    bool ReadRenderUnits(MapFileReader& file, gfx::IDirect3DDevice9* device,
                         int vertexShaderFlag) override {
        auto* units = new CRenderUnitMng();
        return units->Init(device, vertexShaderFlag) && units->Load(file);
    }

    // meshes_ is set before the load, so it points at the new manager whatever the result.
    // LinkObjects and ReadEvents hand it on later.
    bool ReadMeshes(MapFileReader& file, gfx::IDirect3DDevice9* device,
                    int vertexShaderFlag) override {
        meshes_ = new CMeshMng();
        return meshes_->Load(file, device, vertexShaderFlag);
    }

    // The terrain gets its file map number before its section is read. This number comes from the
    // caller and is separate from the one GetMapNumber returns.
    bool ReadTerrain(MapFileReader& file, int32_t fileMap, gfx::IDirect3DDevice9* device,
                     int vertexShaderFlag) override {
        terrain_ = new CTerrain(device);
        terrain_->mapNumber = fileMap;
        return terrain_->Load(file, vertexShaderFlag, 0) != 0;
    }

    bool ReadWater(MapFileReader& file, gfx::IDirect3DDevice9* device) override {
        auto* water = new CWaterClassMng();
        return water->Load(file, device) != 0;
    }

    void ReadOctree(MapFileReader& file) override {
        octree_ = new COctree();
        octree_->Load(file, 0);
    }

    // A sky that fails to load is deleted here and null is returned, so the caller receives either
    // a loaded sky or nothing.
    OBJECT* CreateSky(gfx::IDirect3DDevice9* device) override {
        auto* sky = new CSky(device);
        if (!sky->Load(0)) {
            delete sky;
            return nullptr;
        }
        return sky;
    }

    // Must come before LinkObjects, which passes the fog to the terrain. Until then fog_ is the
    // only pointer to it kept here.
    void CreateFogParticles(gfx::IDirect3DDevice9* device) override {
        fog_ = new CFogMng(device);
    }

    // Uses terrain_ and octree_ without a null test, so both must have been created. Terrain and
    // octree get the same mesh manager, the one this load has read.
    void LinkObjects(OBJECT* mapManager) override {
        // The current terrain is the first object of class 5: the load destroyed the old one.
        (void)mapManager;
        terrain_->SetMeshManager(meshes_);
        terrain_->octree = octree_;
        // The terrain owns the fog and hands it the region attributes of the player's moves.
        if (fog_)
            terrain_->SetFogZones(std::unique_ptr<TerrainFogZones>(fog_));
        // The terrain owns the fog now. A pointer left here would be given to the next terrain if
        // that load made no fog, and the object would then be deleted twice.
        fog_ = nullptr;
        octree_->SetMeshManager(meshes_);
    }

    void MarkAllVisible() override {
        octree_->CollectAll();
    }

    void SetMiniMap(OBJECT* miniMap) override { terrain_->miniMap = miniMap; }

    bool ReadPathGraph(MapFileReader& file) override {
        auto graph = std::make_unique<CPathFinding>(terrain_);
        // Taken before the move, which empties graph. Attaching first means the terrain owns the
        // graph even when LoadGraph fails.
        CPathFinding* g = graph.get();
        terrain_->AttachPathGraph(std::move(graph));
        return g->LoadGraph(file);
    }

    void ReadRegions(MapFileReader* file) override {
        // The terrain owns the region manager; without a region file it stays empty.
        auto regions = std::make_unique<CMobRegionMng>();
        // Load is also called with a null file. The manager reaches the terrain only after this,
        // so the terrain never holds one that is half read.
        regions->Load(file);
        if (file)
            LogLine("regions: %d read, tree depth %d", regions->RegionCount(),
                    regions->TreeDepth());
        terrain_->SetRegions(std::move(regions));
    }

    void RunPathGraphSteps() override {
        terrain_->ComputeOutlineEdgeLengths();
        terrain_->BuildCellOutlineLists();
        terrain_->ComputeOutlineEdgeNormals();
        terrain_->CheckPovSets();
    }

    void ReadEvents(MapFileReader* file) override {
        // Without an event file the terrain has no event manager.
        if (!file) {
            terrain_->SetEvents(nullptr);
            return;
        }
        // The events are given this load's mesh manager, so ReadMeshes must have run before.
        auto* events = new CEventMng();
        events->Load(*file, meshes_);
        terrain_->SetEvents(events);
    }

    // Asks for the live octree instead of using octree_, so a call before the first map load finds
    // none and does nothing.
    void SetProjection(float fov, float aspect, float nearPlane, float farPlane) override {
        if (COctree* octree = FindOctree())
            octree->SetProjection(fov, aspect, nearPlane, farPlane);
    }

    void ClearWeather() override {
        if (WeatherCtrl* weather = CurrentWeather())
            weather->Clear();
    }

    OBJECT* CurrentMeshManager() override { return FindMeshManager(); }
    // The leading :: picks the free function; without it the method would call itself without end.
    OBJECT* CurrentTerrain() override { return ::CurrentTerrain(); }

private:
    // Plain pointers that delete nothing. Only fog_ is cleared after its handover; the others stay
    // set for the steps that follow LinkObjects.
    CMeshMng* meshes_ = nullptr;
    COctree* octree_ = nullptr;
    CTerrain* terrain_ = nullptr;
    CFogMng* fog_ = nullptr;
};

}  // namespace

// A function static, so the address given to SetMapWorldParts stays valid until the program ends.
MapWorldParts& WorldMapReaders() {
    static WorldMapParts parts;
    return parts;
}

void InstallMapLoading() {
    SetMapWorldParts(&WorldMapReaders());
    SceneLinks().createMapManager = []() -> OBJECT* {
        // One map manager at a time: a second game entry reuses the first.
        if (OBJECT* existing = FindFirstObjectOfClass(ObjectClassId::kMapManager))
            return existing;
        // Without an application object the map manager is still created, with a null device.
        CDirectX* app = DirectX();
        return new CMapMng(app ? app->Device() : nullptr);
    };
    // False leaves the caller's colour untouched; that is the answer for a map without a fog file.
    MapShellLinks().fogColour = [](gfx::D3DCOLOR* colour) {
        if (!CurrentMapFog().fogFilePresent)
            return false;
        *colour = CurrentFogColour();
        return true;
    };
    MapShellLinks().applyViewDistance = [](int keepFrustum) { ApplyViewDistance(keepFrustum); };
    MapShellLinks().refreshAroundPlayer = [] {
        CTerrain* terrain = CurrentTerrain();
        LocalPlayerLink* lp = LocalPlayer();
        OBJECT* player = lp ? lp->PlayerObject() : nullptr;
        float xyz[3] = {0, 0, 0};
        // The order matters: the player is tested for null before the message is sent to it. The
        // query writes x, y and z through the address passed as an integer, and a zero result
        // means there is no position to use.
        if (!terrain || !player ||
            !player->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(xyz),
                               0))
            return;
        TerrainCellPos cell;
        // A position outside the cells ends the refresh without touching any mesh.
        if (!terrain->PositionToCell(gfx::D3DXVECTOR3(xyz[0], xyz[1], xyz[2]), cell))
            return;
        terrain->RefreshMeshesAround(cell.column, cell.row);
        LogLine("terrain refreshed around cell %d %d", cell.column, cell.row);
    };
    // StepTimeOfDay returns at once while the blend is negative, so the time of day stands still
    // until SetTimeOfDay picks a row and sets a blend of 0 or more.
    MapShellLinks().resetSceneValues = [] { TimeOfDay().blend = -1.0f; };
}
