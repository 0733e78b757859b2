/*
 * Builds, draws and releases the 3D backdrop of the login and select screens, with g_scene as the
 * one shared record. BuildScene first releases what stands, then the version from FindSceneFile
 * decides between a map manager and ReadOldScene, and a sky is tried in either case. Login drawing
 * writes its camera to the shared matrices before it renders the objects and the water, which
 * reads them; select drawing renders the objects alone. InstallPregameScene connects these
 * functions to the callers' links.
 */
#include "windows/pregame/PregameScene.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "core/MatrixProduct.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/TextureFiles.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/InterScene.h"
#include "windows/pregame/InterSky.h"
#include "windows/pregame/InterWater.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace pregamescene {
namespace {

PregameSceneParts g_scene;

gfx::IDirect3DDevice9* Device() {
    CDirectX* app = DirectX();
    return app && app->Device() ? app->Device() : rozu::EngineDevice();
}

int ShellShaderFlag() {
    CDirectX* app = DirectX();
    return app && app->vertexShader11 ? 1 : 0;
}

// A new-format scene goes to the map manager when one can be made.
void LoadSceneMap(int32_t map) {
    if (!SceneLinks().createMapManager) {
        LogLine("scene %d: no map manager to load it", map);
        return;
    }
    OBJECT* manager = SceneLinks().createMapManager();
    if (!manager)
        return;
    // ReleaseInterScene deletes a map manager only when this is set, so it is set as soon as one
    // exists.
    g_scene.mapScene = true;
    // Handed over at once, in this order: the map loads before its time of day is set.
    manager->OnMessage(ObjectMessageKind::kLoadMap, map, 0);
    if (OBJECT* first = FindFirstObjectOfClass(ObjectClassId::kMapManager))
        first->OnMessage(kMsgTimeOfDay, kSkySceneTime, 0);
}

// Textures, objects and (login only) water from the old-format file. A texture that does not
// load ends the read: the sections after it would be read from the wrong place.
void ReadOldScene(const SceneFile& f, const char* folder, bool withWater) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(f.path, bytes)) {
        LogLine("scene %s: %s cannot be read", folder, f.path.c_str());
        return;
    }
    MapFileReader file(bytes.data(), bytes.size());
    // A numbered file opens with its 4-byte version, already read by FindSceneFile; the named file
    // starts directly with the textures.
    if (f.numbered)
        file.Skip(sizeof(float));  // the version
    gfx::IDirect3DDevice9* device = Device();
    // Set before the sections are read, so LoginSceneExists answers true even after a texture has
    // stopped the read.
    g_scene.oldFormat = true;
    g_scene.textures = new CInterTextureMng;
    g_scene.textures->SetSceneName(folder);
    if (!g_scene.textures->LoadTextures(file, device)) {
        LogLine("scene %s: its textures stop the read", folder);
        return;
    }
    char shader[600];
    std::snprintf(shader, sizeof shader, "%s\\datas\\ZURData\\%s\\OBJ_VS.txt", InstallRoot(),
                  folder);
    g_scene.objects = new CInterObjectMng;
    const int objectsRead = g_scene.objects->Load(file, device, ShellShaderFlag(), shader);
    if (!withWater) {
        // A select scene ends with its objects, so they alone decide; for login the water must
        // read fully too.
        g_scene.fileRead = objectsRead == 1;
        return;
    }
    g_scene.water = new CInterWaterClassMng;
    // Only a complete object section leaves the file where the water starts.
    if (g_scene.objects->SectionRead())
        g_scene.fileRead = g_scene.water->Load(file, device) == 1 && objectsRead == 1;
}

void BuildSky(bool login) {
    auto* sky = new CInterSky(Device());
    // On failure g_scene.sky stays null and the rest of the scene stands without a sky.
    if (!sky->Load(kSkySceneTime)) {
        LogLine(kSkyLoadFailed);
        delete sky;
        return;
    }
    g_scene.sky = sky;
    if (!login)
        return;
    D3DXMATRIX turn;
    gfx::D3DXMatrixRotationY(&turn, kLoginSkySecondTurn);
    // The turn is the right-hand factor, so it applies after the loaded transform; the two angles
    // are 135 degrees here and 125 below.
    sky->secondTransform = MultiplyMatrix(sky->secondTransform, turn);
    gfx::D3DXMatrixRotationY(&turn, kLoginSkyTurn);
    sky->skyTransform = MultiplyMatrix(sky->skyTransform, turn);
    // Shifts the finished matrix along y and z; done before the rotation, the offset would be
    // turned as well.
    sky->skyTransform._42 += 70.0f;
    sky->skyTransform._43 -= 20.0f;
}

void BuildScene(int32_t map, const char* folder, bool login) {
    ReleaseInterScene();
    const SceneFile f = FindSceneFile(map, folder);
    // Version 1.4 or more goes to the map manager, 0 up to that is read as old format, and the -1
    // of an unreadable numbered file loads nothing but the sky. A numbered file of version 1.2 is
    // thus read by ReadOldScene.
    if (f.version >= kNewSceneFormat) {
        if (login)
            CurrentViewDistance() = kLoginSceneViewDistance;
        LoadSceneMap(map);
    } else if (f.version >= 0.0f && !f.path.empty()) {
        ReadOldScene(f, folder, login);
    }
    BuildSky(login);
}

}  // namespace

PregameSceneParts& PregameScene() {
    // The texture set and the sky are registered objects: the table may have deleted them (the
    // shutdown's destroy broadcast does), so they are always looked up by their class.
    g_scene.textures =
        dynamic_cast<CInterTextureMng*>(FindFirstObjectOfClass(ObjectClassId::kInterTextureManager));
    g_scene.sky = dynamic_cast<CInterSky*>(FindFirstObjectOfClass(ObjectClassId::kSky));
    return g_scene;
}

SceneFile FindSceneFile(int32_t map, const char* folder) {
    SceneFile f;
    char path[600];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\%d", InstallRoot(), map);
    // An existing folder settles the choice: if its file is missing or shorter than 4 bytes, the
    // version stays -1 and the named file is not tried. For map 1000001 the path ends in
    // 1000001\1000001.TOM.
    if (platform::fs::IsDirectory(path)) {
        std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\%d\\%d.TOM", InstallRoot(), map,
                      map);
        f.path = path;
        f.numbered = true;
        std::vector<uint8_t> bytes;
        f.version = -1.0f;
        if (platform::fs::ReadWholeFile(path, bytes) && bytes.size() >= sizeof(float))
            std::memcpy(&f.version, bytes.data(), sizeof(float));
        // An old-format numbered file is read after its version.
        return f;
    }
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\%s\\%s.TOM", InstallRoot(), folder,
                  folder);
    f.path = path;
    return f;
}

void BuildLoginScene() {
    BuildScene(kLoginSceneMap, "login", true);
}

std::vector<platform::gfx::image::PrefetchRequest> LoginSceneImageRequests() {
    std::vector<platform::gfx::image::PrefetchRequest> requests;
    const rozu::TextureLoadParams p = CInterSky::ImageParams();
    const platform::gfx::image::LoadParams sky = platform::gfx::TextureFileLoadParams(
        p.width, p.height, p.mipLevels, p.format, p.filter, p.mipFilter, p.colorKey);
    for (std::string& path : CInterSky::Images(kSkySceneTime)) {
        // The callback holds its own copy of the parameters, since the request outlives this
        // function.
        requests.push_back(
            {std::move(path), [sky](const platform::gfx::image::ImageInfo&) { return sky; }});
    }
    for (auto& r : LoginWindowImageRequests())
        requests.push_back(std::move(r));
    return requests;
}

bool LoginSceneExists() {
    // ReadOldScene loads no map, so the map number alone would miss an old-format scene.
    return GetMapNumber() == kLoginSceneMap || g_scene.oldFormat;
}

SceneCamera LoginSceneCamera(bool largeMap) {
    if (largeMap)
        return {D3DXVECTOR3(25, 25, -400), D3DXVECTOR3(0, 15, 0), 0.8f};
    return {D3DXVECTOR3(-210.8332f, 63.4923f, -6.8841f), D3DXVECTOR3(256.0486f, 57.3447f, -9.8157f),
            0.56f};
}

void ApplySceneCamera(const SceneCamera& c, float aspect, float nearPlane, float farPlane) {
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &c.eye, &c.at, &up);
    gfx::D3DXMatrixPerspectiveFovLH(&projection, c.fov, aspect, nearPlane, farPlane);
    if (gfx::IDirect3DDevice9* d = Device()) {
        d->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        d->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&projection));
    }
    // CInterWaterClassMng::Render takes its view and projection from here and sets them on the
    // device again, so a camera set only on the device would be replaced when the water draws.
    if (CDirectX* app = DirectX()) {
        app->viewMatrix = view;
        app->projectionMatrix = projection;
    }
}

void DrawLoginScene() {
    // Must come before the objects and the water; for a map scene the camera is all this function
    // sets.
    ApplySceneCamera(LoginSceneCamera(GetMapNumber() == kLoginSceneMap), kLoginSceneAspect, 1.0f,
                     kLoginSceneFar);
    if (!g_scene.oldFormat)
        return;
    if (g_scene.objects)
        g_scene.objects->Render();
    if (g_scene.water)
        g_scene.water->Render();
}

void ReleaseLoginScene() {
    ReleaseInterScene();
}

void BuildSelectScene() {
    BuildScene(kSelectSceneMap, "select", false);
}

void DrawSelectScene() {
    // Sets no camera, and draws nothing for a map scene, where objects is null.
    if (g_scene.objects)
        g_scene.objects->Render();
}

void ReleaseInterScene() {
    // Looked up by class because the stored pointer may be stale once the object table has deleted
    // the set; deleting null does nothing.
    delete FindFirstObjectOfClass(ObjectClassId::kInterTextureManager);
    // Only a map manager this scene asked for: the game's own may already stand.
    if (g_scene.mapScene)
        delete FindFirstObjectOfClass(ObjectClassId::kMapManager);
    delete g_scene.objects;
    delete FindFirstObjectOfClass(ObjectClassId::kSky);
    delete g_scene.water;
    // Forgets the deleted objects and water, so a second release does not delete them again, and
    // clears oldFormat and mapScene.
    g_scene = PregameSceneParts{};
}

}  // namespace pregamescene

void InstallPregameScene() {
    PregameSceneLinkSet& login = PregameSceneLinks();
    login.build = [] { pregamescene::BuildLoginScene(); };
    login.exists = [] { return pregamescene::LoginSceneExists(); };
    login.draw = [] { pregamescene::DrawLoginScene(); };
    login.release = [] { pregamescene::ReleaseLoginScene(); };
    SceneLinks().releaseInterScene = [] { pregamescene::ReleaseInterScene(); };
}
