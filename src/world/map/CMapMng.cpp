/*
 * Replaces the loaded world with another map's and relays device loss and restore to the world
 * objects. Messages enter through OnMessage; a map change runs LoadMap, which tidies up after the
 * old map, deletes its objects, reads the new files through MapWorldParts, links the results and
 * finally hands a locally built time packet to Receive. The order matters, because new objects
 * register under the same class ids as the old ones and the container's sections come from one
 * reader in sequence. Requests to characters, interface and effects go through replaceable links
 * that fall back to defaults, whereas the parts pointer may be null.
 */
#include "world/map/CMapMng.h"

#include <cstdio>
#include <ctime>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/ProcControl.h"
#include "app/SceneLoading.h"
#include "app/Startup.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/HeaderOnlyRequest.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/map/MapFile.h"
#include "world/map/MapFogFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;

namespace {

MapCharacterLink g_defaultCharacters;
MapInterfaceLink g_defaultInterface;
MapEffectsLink g_defaultEffects;
MapCharacterLink* g_characters = &g_defaultCharacters;
MapInterfaceLink* g_interface = &g_defaultInterface;
MapEffectsLink* g_effects = &g_defaultEffects;
MapWorldParts* g_parts = nullptr;

// The maps whose war marks are cleared when they are left.
bool IsWarMap(int32_t map) {
    return map == 801 || map == 4001 || map == 25900;
}

// In radians, so this is 45 degrees.
constexpr float kFieldOfView = 0.7853982f;
constexpr float kNearPlane = 3.25f;
// Nearer than the drawing near plane, so culling does not drop an object for lying in front of
// 3.25 when part of it could still be drawn.
constexpr float kCullNearPlane = 1.0f;
constexpr int32_t kPlayerClass = ObjectClassId::kPlayerCharacter;

// Removes at most one object per call and does nothing when the class has none.
void DeleteFirstOfClass(int32_t classId) {
    if (OBJECT* o = FindFirstObjectOfClass(classId))
        delete o;
}

void SendToFirstOfClass(int32_t classId, int kind, intptr_t param) {
    if (OBJECT* o = FindFirstObjectOfClass(classId))
        SendObjectMessage(o, kind, param, 0);
}

}  // namespace

MapCharacterLink& MapCharacters() {
    return *g_characters;
}
void SetMapCharacterLink(MapCharacterLink* link) {
    // Falling back to the default object keeps the pointer non-null, so MapCharacters() can return
    // a reference without a check. The link is not owned and must outlive its use here.
    g_characters = link ? link : &g_defaultCharacters;
}
MapInterfaceLink& MapInterface() {
    return *g_interface;
}
void SetMapInterfaceLink(MapInterfaceLink* link) {
    g_interface = link ? link : &g_defaultInterface;
}
MapEffectsLink& MapEffects() {
    return *g_effects;
}
void SetMapEffectsLink(MapEffectsLink* link) {
    g_effects = link ? link : &g_defaultEffects;
}
MapWorldParts* GetMapWorldParts() {
    return g_parts;
}
void SetMapWorldParts(MapWorldParts* parts) {
    // Null is stored as it is, unlike in the link setters, so callers have to test
    // GetMapWorldParts() themselves.
    g_parts = parts;
}

// The number appears twice, as folder and as file name: 23002 with ".TOM" gives
// datas\ZURData\23002\23002.TOM under the install root. A path longer than 511 characters is cut
// off by snprintf.
std::string MapFilePath(int32_t fileMap, const char* suffix) {
    char path[512];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\%d\\%d%s", InstallRoot(), fileMap,
                  fileMap, suffix);
    return path;
}

// Both ends of the range are included: 23500 and 23998 give 23002, while 23999 stays 23999.
int32_t FileMapNumber(int32_t map) {
    return map >= MapNumber::kSharedFirst && map <= MapNumber::kSharedLast ? MapNumber::kSharedFirst
                                                                           : map;
}

void BuildStartTimePacket(uint8_t out[10], int32_t time) {
    GamePacket p;
    p.SetHeader(0, DispatchOpcode::kTimeChange, 4);
    for (int i = 0; i < kPacketHeaderSize; ++i)
        out[i] = p.bytes[i];
    // The time goes low byte first. The default 10800 is 0x2A30, so byte 6 becomes 0x30 and byte 7
    // becomes 0x2A; bits above the lowest 16 are dropped.
    out[6] = static_cast<uint8_t>(time & 0xFF);
    out[7] = static_cast<uint8_t>((time >> 8) & 0xFF);
    out[8] = 0;
    out[9] = 0;
}

CMapMng::CMapMng(gfx::IDirect3DDevice9* device) : OBJECT(ObjectClassId::kMapManager, false),
                                                  device_(device) {
    // The fog settings are shared state outside this object, so they are put in a known state
    // before the first map is read.
    ResetMapFogSettings();
}

CMapMng::~CMapMng() {
    // The instance-dungeon overlay lives with the world it is shown over; its destructor clears
    // the process-wide pointer.
    delete InstanceDungeonObject();
    delete sky_;
    sky_ = nullptr;
}

// Returns 1 for every message, including kinds it ignores.
intptr_t CMapMng::OnMessage(int kind, intptr_t param, intptr_t extra) {
    (void)extra;
    switch (kind) {
        case ObjectMessageKind::kUpdate:
            StepTimeOfDay(param);
            break;
        case kMsgTimeOfDay:
            SetTimeOfDay(static_cast<int32_t>(param));
            break;
        case kMsgLightChanged:
            UpdateLightColour();
            break;
        case ObjectMessageKind::kLoadMap:
            LoadMap(static_cast<int32_t>(param));
            break;
        case ObjectMessageKind::kDeviceLost:
            OnDeviceLost();
            break;
        case ObjectMessageKind::kDeviceRestored:
            OnDeviceRestored(param);
            break;
        default:
            break;
    }
    return 1;
}

// Null text means that the user has already seen a box, so the process ends without a second one.
// Callers rely on this not returning: LoadMap uses its results unchecked after a Fatal.
void CMapMng::Fatal(const char* text) {
    if (text)
        platform::base::MessageBox(text, "", platform::base::MB_OK);
    platform::base::FatalExit(1);
}

void CMapMng::ClearWarMarks() {
    // loadedMap_ still names the map being left, because LoadMap overwrites it only near its end.
    // Before the first load it is 0, which is not a war map.
    if (!IsWarMap(loadedMap_))
        return;
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(kPlayerClass, it); o;
         o = FindNextObjectOfClass(it)) {
        // The macro toggles are reset only when the link reports a cleared mark, so a map without
        // marked players leaves them alone.
        if (MapCharacters().ClearWarMarks(o))
            MapInterface().ResetMacroToggles();
    }
}

// Direct3D 9 needs default-pool resources released before the device can be reset, so the holders
// are told first. Only the first object of each class gets the message, and a class without
// objects is skipped.
void CMapMng::OnDeviceLost() {
    for (int32_t cls : {ObjectClassId::kTextureManager, ObjectClassId::kMapObjectManager,
                        int32_t{77}, ObjectClassId::kTerrain, ObjectClassId::kWaterManager,
                        ObjectClassId::kFogManager})
        SendToFirstOfClass(cls, ObjectMessageKind::kDeviceLost, 0);
}

// Reaches fewer classes than the loss does: the texture manager and class 77 get no restore
// message from here.
void CMapMng::OnDeviceRestored(intptr_t param) {
    for (int32_t cls : {ObjectClassId::kMapObjectManager, ObjectClassId::kTerrain,
                        ObjectClassId::kWaterManager, ObjectClassId::kFogManager})
        SendToFirstOfClass(cls, ObjectMessageKind::kDeviceRestored, param);
    // The main loop sends opcode 143 once after every reset it recovers from; a second one from
    // here would tell the server twice.
    LogLine("RestoreAllDevice");
}

void CMapMng::ReadFogFile(int32_t fileMap) {
    MapFogSettings& fog = CurrentMapFog();
    std::vector<uint8_t> bytes;
    MapWorldParts* parts = GetMapWorldParts();
    if (!parts || !parts->ReadFile(MapFilePath(fileMap, ".FOG"), bytes)) {
        // Without this the previous map's fog would carry over to a map that has no fog file.
        ResetMapFogSettings();
        return;
    }
    ParseMapFogText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    fog);
}

// Sets two projections with the same field of view, aspect and far plane: one for culling, one for
// drawing. Without an app object only the culling one is set.
void CMapMng::SetProjection() {
    CDirectX* app = DirectX();
    const unsigned w = app ? static_cast<unsigned>(app->ScreenWidth()) : 0;
    const unsigned h = app ? static_cast<unsigned>(app->ScreenHeight()) : 0;
    // A zero height gives a square aspect instead of a division by zero; 1024 by 768 gives about
    // 1.333.
    const float aspect = h ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    const float far = CurrentViewDistance();
    if (MapWorldParts* parts = GetMapWorldParts())
        parts->SetProjection(kFieldOfView, aspect, kCullNearPlane, far);
    if (app) {
        gfx::D3DXMatrixPerspectiveFovLH(&app->projectionMatrix, kFieldOfView, aspect, kNearPlane,
                                        far);
        if (gfx::IDirect3DDevice9* d = app->Device())
            d->SetTransform(gfx::D3DTS_PROJECTION,
                            reinterpret_cast<const gfx::D3DMATRIX*>(&app->projectionMatrix));
    }
}

// Two numbers run through the load: map, as requested, becomes the current map number, and fileMap
// selects the files and is what loadedMap_ remembers. For 23500 these are 23500 and 23002.
void CMapMng::LoadMap(int32_t map) {
    MapWorldParts* parts = GetMapWorldParts();
    // 1-4: what belongs to the map being left.
    ClearWarMarks();
    MapInterface().NotifyGuildWindow(map);
    if (OBJECT* dungeon = InstanceDungeonObject())
        SendObjectMessage(dungeon, ObjectMessageKind::kLoadMap, map, 0);
    if (parts)
        parts->ClearWeather();

    // 5-9.
    {
        const std::time_t t = std::time(nullptr);
        std::tm lt{};
        localtime_r(&t, &lt);
        LogLine("Load map time:%02d%02d%02d_%02d%02d_%02d - %d : %d", lt.tm_year % 100,
                lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, map,
                LiveObjectCount());
    }
    const bool backdrop = IsBackdropMap(map);
    if (!backdrop)
        SetLastPacketError(0);
    MapInterface().ResetMiniMapNumber();
    // Time and frames stand still while the world is incomplete. Further down, only the backdrop
    // branch starts them again directly.
    ApplicationTimer().Reset();
    ApplicationTimer().Stop();
    FrameRunning() = 0;
    SetMapNumber(map);

    // 10-12.
    const int32_t fileMap = FileMapNumber(map);
    LookUpMapProperties(fileMap);
    // Must run before any reader, since these create objects under the same class ids and a later
    // delete by class could hit a new one. The sky is not listed because it is replaced separately
    // below.
    for (int32_t cls : {ObjectClassId::kTextureManager, ObjectClassId::kMapObjectManager,
                        int32_t{77}, ObjectClassId::kTerrain, ObjectClassId::kOctree,
                        ObjectClassId::kWaterManager, ObjectClassId::kEventManager})
        DeleteFirstOfClass(cls);

    // Fatal does not return, so parts is non-null from here on.
    if (!parts)
        Fatal(kMapOpenFailed);

    // 13-21: the container.
    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* device = device_;
    const int vs = app && app->vertexShader11 ? 1 : 0;
    std::vector<uint8_t> tom;
    // The box comes before the log line here, so Fatal gets null to avoid showing it twice.
    if (!parts->ReadFile(MapFilePath(fileMap, ".TOM"), tom)) {
        platform::base::MessageBox(kMapOpenFailed, "", platform::base::MB_OK);
        LogLine("Map Open failed on input file");
        Fatal(nullptr);
    }
    MapFileReader file(tom.data(), tom.size());
    float version = 0.0f;
    file.Get(version);  // a file shorter than 4 bytes reads as version 0; its sections fail
    // Published before the sections are read, so that their readers can consult it.
    MapFileVersion() = version;
    // The texture and mesh readers show their own boxes; the loader adds none of its own.
    if (!parts->ReadTextures(file, fileMap, device))
        Fatal(nullptr);
    if (!parts->ReadRenderUnits(file, device, vs))
        Fatal(nullptr);
    if (!parts->ReadMeshes(file, device, vs))
        Fatal(nullptr);
    if (!parts->ReadTerrain(file, fileMap, device, vs))
        Fatal(kMapTerrainFailed);
    if (!parts->ReadWater(file, device))
        Fatal(kMapWaterFailed);
    parts->ReadOctree(file);
    tom.clear();

    // 22-25.
    ReadFogFile(fileMap);
    if (!backdrop) {
        // The old sky goes first, and a failed creation leaves sky_ null, which the load accepts.
        // A backdrop load skips this block and leaves sky_ as it was.
        delete sky_;
        sky_ = parts->CreateSky(device);
        if (!sky_)
            LogLine("SKY LOAD FAILED");
    }
    parts->CreateFogParticles(device);
    parts->LinkObjects(this);

    if (backdrop) {
        // 26: the backdrop is drawn without culling.
        ApplicationTimer().Start();
        FrameRunning() = 1;
        parts->MarkAllVisible();
    } else {
        // 27-29.
        OBJECT* miniMap = FindFirstObjectOfClass(ObjectClassId::kMiniMap);
        // The load does not create the mini map; it must already exist when an in-game map is
        // loaded.
        if (!miniMap)
            Fatal(kMapMiniMapFailed);
        parts->SetMiniMap(miniMap);
        std::vector<uint8_t> pov;
        // The path graph is required, so a missing or unreadable file ends the process, whereas
        // the region and event files are optional and their readers are then called with null.
        if (!parts->ReadFile(MapFilePath(fileMap, "_POV.TOM"), pov))
            Fatal(kMapPovFailed);
        MapFileReader graph(pov.data(), pov.size());
        if (!parts->ReadPathGraph(graph))
            Fatal(kMapPovFailed);
        std::vector<uint8_t> reg;
        if (parts->ReadFile(MapFilePath(fileMap, "_REG.TOM"), reg)) {
            MapFileReader regions(reg.data(), reg.size());
            parts->ReadRegions(&regions);
        } else {
            parts->ReadRegions(nullptr);
        }
        // Needs the regions just read, and runs before the path graph steps.
        RestoreGates();
        parts->RunPathGraphSteps();
    }

    // 30-31.
    MapEffects().LoadMapEffects(fileMap);
    {
        std::vector<uint8_t> ent;
        if (parts->ReadFile(MapFilePath(fileMap, ".ENT"), ent)) {
            MapFileReader events(ent.data(), ent.size());
            parts->ReadEvents(&events);
        } else {
            parts->ReadEvents(nullptr);
        }
    }

    // 32-33.
    SetProjection();
    MapCharacters().ClearCameraFlag();
    if (LocalPlayerLink* player = LocalPlayer(); player && player->PlayerObject())
        SendObjectMessage(player->PlayerObject(), kMsgTerrainReplaced, 0, 0);
    // Only the first NPC and the first pet are sent this message, not each one.
    SendToFirstOfClass(ObjectClassId::kNpc, kMsgTerrainReplaced, 0);
    SendToFirstOfClass(ObjectClassId::kPet, kMsgTerrainReplaced, 0);

    // 34: with the device lost, the main loop tells the server after the reset.
    if (!backdrop && !(app && app->deviceLost)) {
        // A backdrop load neither reports to the server nor stops the loading screen here, and the
        // same holds while the device is lost.
        SendHeaderOnly(kOpcodeMapReady);
        StopLoadingScreen();
    }

    // 35.
    MapInterface().SetMiniMap(fileMap);
    MapInterface().RefreshDungeonClock();
    LogLine("Map Loading Success : %d", fileMap);
    // Stores the file map number, so every map from 23002 to 23998 is remembered as 23002. Setting
    // it this late keeps the old value available to ClearWarMarks at the start.
    loadedMap_ = fileMap;
    if (fileMap == MapNumber::kBloodBattle)
        MapInterface().CollectBloodBattleEvents();
    uint8_t start[10];
    BuildStartTimePacket(start);
    // Takes the same way in as a packet from the server, and comes last so that the new world
    // objects exist when the start time is applied.
    Receive(start, sizeof start);
}
