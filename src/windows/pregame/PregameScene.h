#pragma once
// The 3D scene behind the login and character-select windows. From an old-format scene file
// ("login\login.TOM", "select\select.TOM") the screens build a texture set, an object set, the
// login scene's water and a sky; from a new-format numbered scene file (1000001, 1000002;
// version 1.4 or more) the map manager loads the scene as a world map.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "platform/gfx/image/ImagePrefetch.h"

class CInterObjectMng;
class CInterSky;
class CInterTextureMng;
class CInterWaterClassMng;

constexpr int32_t kLoginSceneMap = 1000001;
constexpr int32_t kSelectSceneMap = 1000002;
constexpr float kNewSceneFormat = 1.4f;
constexpr float kLoginSceneViewDistance = 2000.0f;
constexpr float kLoginSkySecondTurn = 2.3561945f;
constexpr float kLoginSkyTurn = 2.1816616f;
constexpr float kLoginSceneAspect = 1.4228f;
constexpr float kLoginSceneFar = 30000.0f;

namespace pregamescene {

// What a screen's scene holds; null parts are absent. The texture set and the sky are objects
// of the object table, found by their class when asked for.
struct PregameSceneParts {
    CInterTextureMng* textures = nullptr;  // registered (class 55)
    CInterObjectMng* objects = nullptr;
    CInterWaterClassMng* water = nullptr;
    CInterSky* sky = nullptr;  // registered (class 56)
    bool oldFormat = false;    // built from an old-format scene file
    bool fileRead = false;     // every section read
    bool mapScene = false;     // a map manager was asked to load a new-format scene
};
PregameSceneParts& PregameScene();

// The numbered file when its folder exists, else the old-format file of the scene folder.
// Version 0 for the latter; -1 when the numbered file cannot be read.
struct SceneFile {
    std::string path;
    float version = 0.0f;
    bool numbered = false;
};
SceneFile FindSceneFile(int32_t mapNumber, const char* folder);

// The login scene: built at the login window's construction and on 1117, released on 1116,
// reply 5689 and its destruction.
void BuildLoginScene();
// The pictures the login scene loads that can be named before it is built, as requests to make
// them ahead: the sky's, then the login window's. The water's and the objects' are named by the
// scene file, which is read only when the scene is built.
std::vector<platform::gfx::image::PrefetchRequest> LoginSceneImageRequests();
bool LoginSceneExists();
// The scene camera, then the objects and the water.
void DrawLoginScene();
void ReleaseLoginScene();

// The select scene (the backdrop of the previews).
void BuildSelectScene();
void DrawSelectScene();

// Every part of the scene, whichever screen built it, and the map manager.
void ReleaseInterScene();

// The login scene's camera: on the large login map eye (25, 25, -400) looking at (0, 15, 0)
// with a 0.8 field of view; else the old scene's view. Aspect 1.4228, planes 1 and 30000.
struct SceneCamera {
    platform::gfx::D3DXVECTOR3 eye, at;
    float fov;
};
SceneCamera LoginSceneCamera(bool largeMap);
// Sets the view and projection on the device and in the shared camera.
void ApplySceneCamera(const SceneCamera& camera, float aspect, float nearPlane, float farPlane);

}  // namespace pregamescene

// Fills the login window's and the scene controller's scene links.
void InstallPregameScene();
