#pragma once
// The event manager of a loaded map (class 83): the map's ".ENT" file read into trees of event
// nodes, one table of events started and stopped by id (doors, gates, their cameras, effects
// and path-graph walls) and one of marker trees whose meshes mark positions. The meshes of the
// events keep animating every frame, drawn or not.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "world/event/EventNodes.h"
#include "world/terrain/TerrainNeighbours.h"

class CMesh;
class CMeshMng;
class MapFileReader;

namespace mapevent {
constexpr int kBlocks = 4;
constexpr int32_t kEventTable = 1;
constexpr int32_t kMarkerTable = 2;
constexpr uint32_t kCameraMs = 3000;
}  // namespace mapevent

using EventTable = std::map<int32_t, std::unique_ptr<CEventNode>>;

class CEventMng : public OBJECT, public MapEventLink, public TerrainEvents {
public:
    CEventMng();
    ~CEventMng() override;

    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 1; }

    void Clear();
    // Finds a mesh of the map by id (null: none).
    using MeshLookup = std::function<CMesh*(int32_t)>;
    // Reads the ".ENT" file; the meshes are looked up in `meshes` (null: the current terrain's
    // mesh manager). A block that does not fit ends the reading, keeping what was read.
    void Load(MapFileReader& file, CMeshMng* meshes = nullptr);
    void Load(MapFileReader& file, const MeshLookup& findMesh);
    EventTable* GetTable(int32_t table);

    float OpenEvent(int32_t id);
    float CloseEvent(int32_t id);
    float GetEventDuration(int32_t id);
    CEventNode* FindEventCamera(int32_t id);
    CMesh* GetEventMesh(int32_t key);
    CEventNode* FindEventMeshNode(int32_t key);
    // table 0: events, 1: markers.
    int32_t GetNodeId(int32_t key, int table);
    // Advances the animation clock of every event mesh (once a frame).
    void AdvanceMeshes();
    const std::vector<CMesh*>& EventMeshes() const { return eventMeshes_; }

    // MapEventLink
    void OpenEvent(uint32_t eventId) override { OpenEvent(static_cast<int32_t>(eventId)); }
    void CloseEvent(uint32_t eventId) override { CloseEvent(static_cast<int32_t>(eventId)); }
    float OpenEventTimed(uint32_t eventId) override {
        return OpenEvent(static_cast<int32_t>(eventId));
    }
    float EventDuration(uint32_t eventId) override {
        return GetEventDuration(static_cast<int32_t>(eventId));
    }
    // TerrainEvents: the position of the marker tree's mesh.
    bool FindEvent(int key, platform::gfx::D3DXVECTOR3& position) override;

private:
    bool ReadBlock(MapFileReader& file, int32_t count, const MeshLookup& findMesh);

    EventTable events_;
    EventTable markers_;
    std::vector<CMesh*> eventMeshes_;  // not owned
};

// The event manager of the current map, or null.
CEventMng* CurrentEventManager();
// Fills the framework's event hooks (the door message units and the frame's mesh advance).
void InstallMapEvents();
