/*
 * Reads a map's event file into two tables of node trees and plays those trees by key. Load walks
 * the blocks, and ReadBlock turns each item into nodes that it hangs under the tree of the item's
 * key. Opening or closing an event passes the call down its tree, which reports the longest mesh
 * animation, and then starts the event's camera. The nodes reach the path graph and the camera
 * fade through the link that InstallMapEvents registers. Meshes are borrowed, so a table must not
 * be used after its meshes are gone.
 */
#include "world/event/CEventMng.h"

#include "app/KeyHandler.h"
#include "app/ScrFader.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace {

// Maps where an event without a camera opens and closes too.
bool OpensWithoutCamera(int32_t map, bool opening) {
    if (IsMapSet4001())
        return true;
    // This map counts for opening alone: closing an event there still needs a camera.
    if (opening && map == 25301)
        return true;
    return map == 4001 || map == 9101 || map == 9001 || map == 9201;
}

// The path-graph switches act on the current terrain's graph.
class WorldEventNodes final : public EventNodeLink {
public:
    void DisableOwnerSets(int32_t owner) override {
        if (CPathFinding* graph = Graph())
            graph->DisableOwnerSets(owner);
    }
    void EnableOwnerSets(int32_t owner) override {
        if (CPathFinding* graph = Graph())
            graph->EnableOwnerSets(owner);
    }

    // The terrain near the camera path is re-created first so the flight shows it whole; the
    // fade takes the left mouse button (120), which cuts the flight short.
    void StartCameraFade(CMesh* mesh, uint32_t durationMs) override {
        if (CTerrain* terrain = CurrentTerrain()) {
            TerrainCellPos cell;
            terrain->GetCellClamped(mesh->GetPosition(), cell);
            terrain->RefreshMeshesAround(cell.column, cell.row);
        }
        AddKeyHandler(120, new ScrFader(kScrFaderModeFar, durationMs, static_cast<void*>(mesh)));
    }

private:
    // Looked up on each call, so the switches follow a change of terrain and do nothing when there
    // is none.
    static CPathFinding* Graph() {
        CTerrain* terrain = CurrentTerrain();
        return terrain ? terrain->LandedPathGraph() : nullptr;
    }
};

}  // namespace

CEventMng::CEventMng() : OBJECT(ObjectClassId::kEventManager, false) {}

CEventMng::~CEventMng() { Clear(); }

// The tables own just the root of each tree, and a node's destructor detaches its children without
// deleting them. DeleteAllChildren must therefore run before the table is cleared, or the nodes
// below the roots would leak.
void CEventMng::Clear() {
    for (EventTable* table : {&events_, &markers_}) {
        for (auto& [key, tree] : *table)
            tree->DeleteAllChildren();
        table->clear();
    }
    eventMeshes_.clear();
}

EventTable* CEventMng::GetTable(int32_t table) {
    if (table == mapevent::kEventTable)
        return &events_;
    if (table == mapevent::kMarkerTable)
        return &markers_;
    return nullptr;
}

void CEventMng::Load(MapFileReader& file, CMeshMng* meshes) {
    if (!meshes)
        meshes = FindMeshManager();
    // Without a mesh manager every lookup gives null. The file is still read in step, but no
    // camera or mesh nodes are made.
    Load(file, [meshes](int32_t id) { return meshes ? meshes->FindMesh(id) : nullptr; });
}

void CEventMng::Load(MapFileReader& file, const MeshLookup& findMesh) {
    // A second load replaces the first instead of adding to it.
    Clear();
    for (int b = 0; b < mapevent::kBlocks; ++b) {
        int32_t count = 0;
        if (!file.Get(count)) {
            LogLine("event file: block %d runs past the file", b);
            return;
        }
        // An empty block is its count alone: no table number follows, so reading goes straight on
        // to the next count.
        if (count <= 0)
            continue;
        if (!ReadBlock(file, count, findMesh))
            return;
    }
}

// Reads one block after its count. False tells Load to stop, because the position in the file no
// longer matches the layout; items read before that stay in the table.
bool CEventMng::ReadBlock(MapFileReader& file, int32_t count, const MeshLookup& findMesh) {
    int32_t tableNumber = 0;
    if (!file.Get(tableNumber))
        return false;
    EventTable* table = GetTable(tableNumber);
    if (!table) {
        // The rest of the file cannot be read in step without the item layout of the table.
        LogLine("event file: table number %d is neither 1 nor 2; reading ends", tableNumber);
        return false;
    }
    // Every item holds at least its kind and key.
    if (!file.Holds(count, 8)) {
        LogLine("event file: %d items do not fit the file", count);
        return false;
    }
    const bool listMeshes = !IsMapSet2501();
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0, key = 0;
        if (!file.Get(kind) || !file.Get(key))
            return false;
        // Items with the same key share one tree, so an event can gather meshes, effects and path
        // switches from several items.
        std::unique_ptr<CEventNode>& tree = (*table)[key];
        if (!tree)
            tree = CreateEventGroupNode();
        // An item of any other kind is passed over after its kind and key, though the tree for its
        // key exists by then.
        if (kind == 1) {
            int32_t sort = 0, meshCount = 0;
            // The whole list is checked against the file here, 4 bytes for each id, which is why
            // the reads in the loop below are not tested.
            if (!file.Get(sort) || !file.Get(meshCount) || !file.Holds(meshCount, 4)) {
                LogLine("event file: a mesh list of event %d runs past the file", key);
                return false;
            }
            std::unique_ptr<CEventNode> group = CreateEventGroupNode();
            for (int32_t m = 0; m < meshCount; ++m) {
                int32_t meshId = 0;
                file.Get(meshId);
                CMesh* mesh = findMesh ? findMesh(meshId) : nullptr;
                // Sort 1 makes cameras and any other value makes ordinary meshes. For an unknown
                // mesh the factory returns null, which AdoptChild refuses, so the id is simply
                // skipped.
                if (sort == 1) {
                    group->AdoptChild(CreateEventCameraNode(mesh));
                } else {
                    group->AdoptChild(CreateEventMeshNode(mesh));
                    if (mesh && listMeshes)
                        eventMeshes_.push_back(mesh);
                }
            }
            // A group in which no mesh was found is dropped here and freed with its pointer.
            if (!group->HasNoChildren())
                tree->AdoptChild(std::move(group));
        } else if (kind == 2) {
            int32_t effectId = 0;
            if (!file.Get(effectId))
                return false;
            tree->AdoptChild(CreateEventEffectNode(EventNodeHooks().FindMapEffect(effectId)));
        } else if (kind == 3) {
            int32_t value = 0;
            if (!file.Get(value))
                return false;
            tree->AdoptChild(CreateEventPOVNode(value));
        }
    }
    return true;
}

// Returns the length in seconds of the longest mesh animation started, or 0 for an unknown id. An
// event without a camera stays shut except on the maps listed above. With a camera on such a map
// the tree is opened twice, but the result is a maximum and does not double.
float CEventMng::OpenEvent(int32_t id) {
    auto it = events_.find(id);
    if (it == events_.end())
        return 0.0f;
    CEventNode& tree = *it->second;
    float result = 0.0f;
    if (OpensWithoutCamera(GetMapNumber(), true))
        tree.Open(&result);
    if (CEventNode* camera = FindEventCamera(id)) {
        tree.Open(&result);
        // The exact type is checked because the search returns the base type and the cast below
        // does not check.
        if (CRTTI::IsExactly(&kEventCameraType, camera->GetRTTI()))
            static_cast<CEventCamera*>(camera)->Play(mapevent::kCameraMs, 0.0f, 1);
    }
    return result;
}

float CEventMng::CloseEvent(int32_t id) {
    auto it = events_.find(id);
    if (it == events_.end())
        return 0.0f;
    CEventNode& tree = *it->second;
    float result = 0.0f;
    if (OpensWithoutCamera(GetMapNumber(), false))
        tree.Close(&result);
    // The way back mirrors OpenEvent, with the camera set to run backward.
    if (CEventNode* camera = FindEventCamera(id)) {
        tree.Close(&result);
        if (CRTTI::IsExactly(&kEventCameraType, camera->GetRTTI()))
            static_cast<CEventCamera*>(camera)->Play(mapevent::kCameraMs, -1.0f, 0);
    }
    return result;
}

// Measures the tree without starting anything.
float CEventMng::GetEventDuration(int32_t id) {
    auto it = events_.find(id);
    float out = 0.0f;
    if (it != events_.end())
        it->second->GetMaxLength(&out);
    return out;
}

CEventNode* CEventMng::FindEventCamera(int32_t id) {
    auto it = events_.find(id);
    return it == events_.end() ? nullptr : it->second->FindCameraNode();
}

// Despite its name this searches the marker table, as does FindEventMeshNode; an event's key finds
// nothing here unless a marker shares it.
CMesh* CEventMng::GetEventMesh(int32_t key) {
    auto it = markers_.find(key);
    return it == markers_.end() ? nullptr : it->second->FindAnimMesh();
}

CEventNode* CEventMng::FindEventMeshNode(int32_t key) {
    auto it = markers_.find(key);
    return it == markers_.end() ? nullptr : it->second->FindMeshNode();
}

// The table numbers here are 0 and 1, not the 1 and 2 of the file and GetTable. A result of 0 can
// mean a missing key, but it is also a valid node id.
int32_t CEventMng::GetNodeId(int32_t key, int table) {
    EventTable* t = table == 0 ? &events_ : table == 1 ? &markers_ : nullptr;
    if (!t)
        return 0;
    auto it = t->find(key);
    return it == t->end() ? 0 : it->second->GetId();
}

void CEventMng::AdvanceMeshes() {
    for (CMesh* mesh : eventMeshes_)
        mesh->UpdateAnimation();
}

bool CEventMng::FindEvent(int key, platform::gfx::D3DXVECTOR3& position) {
    CMesh* mesh = GetEventMesh(key);
    if (!mesh)
        return false;
    // The position is written only on success; on false the caller's value is untouched.
    position = mesh->GetPosition();
    return true;
}

CEventMng* CurrentEventManager() {
    return static_cast<CEventMng*>(FindFirstObjectOfClass(ObjectClassId::kEventManager));
}

void InstallMapEvents() {
    // Static because the link is kept as a bare pointer and must outlive this call.
    static WorldEventNodes nodes;
    SetEventNodeLink(&nodes);
    // The manager is looked up at each use, so the hook follows map changes and gives null between
    // maps.
    SetMapEventProvider([]() -> MapEventLink* { return CurrentEventManager(); });
    SetEventMeshAdvance([] {
        if (CEventMng* events = CurrentEventManager())
            events->AdvanceMeshes();
    });
}
