#pragma once
// The map manager (class 76): on message 1105 it replaces the world with the map's: it destroys
// the previous map's objects by class id, reads the map's files in a fixed order, creates and
// links the new world objects, sets the projection and tells the server (opcode 143) and the
// client that the map is ready. It also runs the time of day (messages 1045, 8, 1046) and
// relays the device's loss and restore to the world objects.
//
// The world objects themselves (texture set, render units, meshes, terrain, water, octree, sky,
// fog particles, path graph, regions, events) are made and read through MapWorldParts, which
// InstallMapLoading fills with the world's real readers. What the load asks of the layers above
// the world goes through one link per owner below.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/OBJECT.h"

class MapFileReader;
class CMobRegionMng;

// A gate the server opened, kept by the map manager for the whole game so that it opens again
// when its map is loaded.
struct GateRecord {
    int32_t map = 0;
    uint8_t kind = 1;
    int32_t keys[4] = {};
    int32_t sideMatch = 0;
    std::string model;  // at most 63 bytes
};

namespace platform::gfx {
class IDirect3DDevice9;
}

// Map numbers with their own rules in the load and the time of day.
namespace MapNumber {
constexpr int32_t kLoginBackdrop = 1000001;
constexpr int32_t kSelectBackdrop = 1000002;
constexpr int32_t kSharedFirst = 23002;  // 23002..23998 read the files of 23002
constexpr int32_t kSharedLast = 23998;
constexpr int32_t kBloodBattle = 8001;
}  // namespace MapNumber

constexpr int kMsgTimeOfDay = 1045;
constexpr int kMsgLightChanged = 1046;
constexpr int kMsgTerrainReplaced = 1032;
constexpr uint16_t kOpcodeMapReady = 143;
constexpr int32_t kMapStartTime = 10800;

constexpr uint32_t kTransitionStepMs = 14285;
constexpr uint32_t kHoldStepMs = 19200000;
constexpr float kBlendStep = 1.0f / 84.0f;

// Fatal texts of the load.
constexpr const char* kMapOpenFailed = "MAP LOADING FAILED. (Open ERROR)";
constexpr const char* kMapTerrainFailed = "MAP LOADING FAILED. (TERRAIN ERROR)";
constexpr const char* kMapWaterFailed = "MAP LOADING FAILED. (WATER ERROR)";
constexpr const char* kMapMiniMapFailed = "MAP LOADING FAILED. (MINIMAP ERROR)";
constexpr const char* kMapPovFailed = "MAP LOADING FAILED. (POV ERROR)";

// The map file set of a file map number: "%s\datas\ZURData\%d\%d<suffix>" with the install root.
std::string MapFilePath(int32_t fileMap, const char* suffix);
// 23002 for the maps that share its files, else the map itself.
int32_t FileMapNumber(int32_t map);
inline bool IsBackdropMap(int32_t map) {
    return map == MapNumber::kLoginBackdrop || map == MapNumber::kSelectBackdrop;
}

// The world objects of a map, made and read by the world's own readers. Every Read creates its
// object (registered in the object table under its class id) before reading, so that the next
// load destroys it even after a failure. A reader that fails has shown its own message box
// when it has one.
class MapWorldParts {
public:
    virtual ~MapWorldParts() = default;

    // The bytes of a map file; false when it cannot be opened.
    virtual bool ReadFile(const std::string& path, std::vector<uint8_t>& out) = 0;

    // The ".TOM" container's sections, in file order.
    virtual bool ReadTextures(MapFileReader& file, int32_t fileMap,
                              platform::gfx::IDirect3DDevice9* device) = 0;
    virtual bool ReadRenderUnits(MapFileReader& file, platform::gfx::IDirect3DDevice9* device,
                                 int vertexShaderFlag) = 0;
    virtual bool ReadMeshes(MapFileReader& file, platform::gfx::IDirect3DDevice9* device,
                            int vertexShaderFlag) = 0;
    virtual bool ReadTerrain(MapFileReader& file, int32_t fileMap,
                             platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag) = 0;
    virtual bool ReadWater(MapFileReader& file, platform::gfx::IDirect3DDevice9* device) = 0;
    // The result is not checked: a map without culling data loads on.
    virtual void ReadOctree(MapFileReader& file) = 0;

    // The map's sky; null when it did not load (the map goes on without one).
    virtual OBJECT* CreateSky(platform::gfx::IDirect3DDevice9* device) = 0;
    virtual void CreateFogParticles(platform::gfx::IDirect3DDevice9* device) = 0;
    // Links the new objects to each other and to the map manager, and makes the new terrain the
    // current one.
    virtual void LinkObjects(OBJECT* mapManager) = 0;
    // The backdrop of a pre-game screen is drawn without culling.
    virtual void MarkAllVisible() = 0;
    // In game: the terrain's mini map, path graph (false: the graph failed), regions (null:
    // no region file) followed by the terrain's post-load steps on the graph.
    virtual void SetMiniMap(OBJECT* miniMap) = 0;
    virtual bool ReadPathGraph(MapFileReader& file) = 0;
    virtual void ReadRegions(MapFileReader* file) = 0;
    virtual void RunPathGraphSteps() = 0;
    // Events: null when the map has no event file (the terrain then has no event manager).
    virtual void ReadEvents(MapFileReader* file) = 0;
    // Field of view, aspect, near and far plane of the octree's culling.
    virtual void SetProjection(float fov, float aspect, float nearPlane, float farPlane) = 0;
    // The weather controller stops at once.
    virtual void ClearWeather() = 0;
    // The light-dependent objects of a time-of-day step besides the sky: the current terrain's
    // mesh manager, then the current terrain (null when none).
    virtual OBJECT* CurrentMeshManager() = 0;
    virtual OBJECT* CurrentTerrain() = 0;
};

// What the load asks of the characters (subsystem 7).
class MapCharacterLink {
public:
    virtual ~MapCharacterLink() = default;
    // owner: subsystem 7, characters
    // Another player's name-plate marks C and D are cleared; true when mark C was set.
    virtual bool ClearWarMarks(OBJECT* /*player*/) { return false; }
    // owner: subsystem 7, characters
    // The camera flag its own message 1008 also clears.
    virtual void ClearCameraFlag() {}
};

// What the load asks of the interface manager and its windows (subsystems 12, 15, 16, 17).
class MapInterfaceLink {
public:
    virtual ~MapInterfaceLink() = default;
    // owner: subsystem 15, guild window
    // The guild window hears of the map change (message 1105 with the map).
    virtual void NotifyGuildWindow(int32_t /*map*/) {}
    // The macro window switches its toggle actions off on every load.
    virtual void ResetMacroToggles() {}
    // owner: subsystem 12, mini map
    // The mini map forgets its remembered map number (-1).
    virtual void ResetMiniMapNumber() {}
    // owner: subsystem 12, interface manager
    virtual void SetMiniMap(int32_t /*fileMap*/) {}
    // owner: subsystem 16, blood-battle window
    // On map 8001 the blood-battle window collects the positions of the map's events.
    virtual void CollectBloodBattleEvents() {}
    // The instance-dungeon overlay's elapsed clock takes in the time the load took.
    virtual void RefreshDungeonClock() {}
};

// What the load asks of the effects (subsystem 10).
class MapEffectsLink {
public:
    virtual ~MapEffectsLink() = default;
    // owner: subsystem 10, effects
    // The map effects of the ".M2T" file of the file map number.
    virtual void LoadMapEffects(int32_t /*fileMap*/) {}
};

MapCharacterLink& MapCharacters();
void SetMapCharacterLink(MapCharacterLink* link);  // null: back to the defaults
MapInterfaceLink& MapInterface();
void SetMapInterfaceLink(MapInterfaceLink* link);
MapEffectsLink& MapEffects();
void SetMapEffectsLink(MapEffectsLink* link);

// The world's readers the map managers use (InstallMapLoading installs them).
MapWorldParts* GetMapWorldParts();
void SetMapWorldParts(MapWorldParts* parts);

class CMapMng : public OBJECT {
public:
    explicit CMapMng(platform::gfx::IDirect3DDevice9* device);
    ~CMapMng() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // The load of message 1105; it returns only after success (a failure ends the process).
    void LoadMap(int32_t map);
    void OnDeviceLost();
    void OnDeviceRestored(intptr_t param);
    void ClearWarMarks();

    // Time of day.
    void SetTimeOfDay(int32_t value);
    void StepTimeOfDay(intptr_t param);
    void UpdateLightColour();

    OBJECT* Sky() const { return sky_; }
    // The sky is an object of the table too: deleted on its own (the destroy broadcast), it
    // tells the manager so that the manager does not delete it again.
    void ForgetSky(const OBJECT* sky) {
        if (sky_ == sky)
            sky_ = nullptr;
    }
    uint32_t StepInterval() const { return stepInterval_; }
    int32_t LoadedMap() const { return loadedMap_; }

    // The opened gates of every map. FindGate compares map, kind and keys, and the model name
    // without regard to case unless ignoreName is 1; -1 when none matches.
    int FindGate(const GateRecord& gate, int ignoreName) const;
    void AddGate(int32_t map, uint8_t kind, int32_t k1, int32_t k2, int32_t k3, int32_t k4,
                 const std::string& model, int32_t sideMatch);
    void RemoveGate(int32_t map, uint8_t kind, int32_t k1, int32_t k2, int32_t k3, int32_t k4);
    // Opens the kept gates of the current map on the current terrain's regions (the map load
    // calls it after the regions are read); the form with an argument uses those regions.
    void RestoreGates();
    void RestoreGates(CMobRegionMng* regions);
    const std::vector<GateRecord>& Gates() const { return gates_; }

private:
    [[noreturn]] void Fatal(const char* text);
    void ReadFogFile(int32_t fileMap);
    void SetProjection();

    platform::gfx::IDirect3DDevice9* device_;
    OBJECT* sky_ = nullptr;  // owned
    uint32_t stepInterval_ = 0;
    int32_t loadedMap_ = 0;
    std::vector<GateRecord> gates_;
};

// Builds the locally injected time change the load ends with (opcode 128, size 4, the 16-bit
// time and two zero bytes), 10 bytes.
void BuildStartTimePacket(uint8_t out[10], int32_t time = kMapStartTime);
