#pragma once
// The map's mesh manager (class 8): reads the mesh section during the map load, right after the
// render units and before the terrain, and owns every mesh until the map is unloaded. Each view
// change the octree refills its four draw lists; the draw pass sends it pass 0 (opaque meshes,
// cloth flags) and pass 1 (see-through meshes, then the additive light glows with the heat
// haze of fire glows); the time of day recolours the meshes near the player.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CMesh;
class MapFileReader;

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexShader9;
class IDirect3DTexture9;
}  // namespace platform::gfx
namespace rozu {
class cTexture;
class cVertexBuffer;
}  // namespace rozu

// Messages of the mesh manager besides draw, update and the device notices.
namespace MeshManagerMessage {
constexpr int kTimeOfDayStep = 1046;
constexpr int kHideRemovable = 1118;
}  // namespace MeshManagerMessage

// The draw lists the octree fills: kinds 0, see-through, light glows, cloth flags.
namespace MeshDrawList {
constexpr int kOpaque = 0;
constexpr int kSeeThrough = 1;
constexpr int kGlow = 2;
constexpr int kCloth = 3;
constexpr int kCount = 4;
}  // namespace MeshDrawList

constexpr int kMeshDrawListCapacity = 1500;
constexpr int kMeshCandidateCapacity = 3000;
constexpr int kMeshRecolourCapacity = 4500;
constexpr int kRecoloursPerStep = 101;
constexpr int kGlowTextureCount = 11;
constexpr float kClothStepSeconds = 0.016f;
constexpr int kMaxClothSteps = 4;

// One vertex of the glow quads (40 bytes): position, normal, diffuse, specular, uv.
struct LightGlowVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(LightGlowVertex) == 40, "glow vertex");
constexpr uint32_t kLightGlowFvf = 0x002 | 0x010 | 0x040 | 0x080 | 0x100;

// The glow textures in light-type order: type 0, type 1 frames 1..8, type 2, type 3.
extern const char* const kGlowTextureNames[kGlowTextureCount];
constexpr const char* kFireTextureName = "firelast.bmp";
constexpr const char* kHeightMapName = "Waterbump.bmp";
// "%s\datas\ZURData\" with the install root, followed by the name: where the glow, fire and
// height-map files are read.
std::string MapDataFilePath(const char* name);
constexpr uint32_t kGlowHalfSizeVideoBytes = 29360128;  // 28 MB: managed pool at or below

// The eye the light glows face when no game camera exists: the login screen sets it for the
// pre-game backdrop maps.
float (&PreGameEyePosition())[3];
// The application's texture-detail setting: 0 loads the glow textures at half size.
int& TextureDetailSetting();

// What the mesh passes read of the current terrain: its debug overlay mode (message 1048).
// InstallMeshPasses installs it; without a source the overlay is taken as off.
using TerrainOverlayModeSource = int (*)();
void SetTerrainOverlayModeSource(TerrainOverlayModeSource source);
TerrainOverlayModeSource GetTerrainOverlayModeSource();
int TerrainOverlayMode();

// A cloth flag's steps for one frame: n steps of `step` seconds.
struct ClothSteps {
    int count = 1;
    float step = 0.0f;
};
ClothSteps ClothStepsFor(float frameSeconds);
// The glow quads' alphas after a time-of-day step; false when the phase keeps the last ones.
bool GlowAlphaFor(int currentPhase, float blend, int terrainHeightOnly, int& normal, int& flicker);
// The V8U8 bump map of a height map (first byte of each 4-byte texel), wrapping at the edges:
// per texel (du, dv) as two signed bytes, u first.
void ComputeBumpMap(const uint8_t* heights, int width, int height, int heightPitch, uint8_t* out,
                    int outPitch);

constexpr const char* kMeshLoadingFailed = "MESH LOADING FAILED. ";
constexpr const char* kMorphShaderAssemblyFailed =
    "MESH LOADING FAILED.(OBJECT ERROR) T SHADER ASSEM";
constexpr const char* kMorphShaderCreationFailed =
    "MESH LOADING FAILED.(OBJECT ERROR) T SHADER CREATE";
constexpr const char* kMorphShaderFile = "%s\\datas\\ZURData\\TWEEN_VS.vsh";

class CMeshMng : public OBJECT {
public:
    CMeshMng();
    ~CMeshMng() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Reads the section and prepares the morph shader; the message boxes of a failure are
    // shown here.
    bool Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag);
    bool ReadSection(MapFileReader& file);
    // The phase lights, the mesh records and their links (ReadSection without the glow
    // resources that follow them).
    bool ReadRecords(MapFileReader& file);
    CMesh* FindMesh(int32_t id);

    int32_t MeshCount() const { return meshCount_; }
    CMesh* MeshAt(int32_t i);

    void AddAlwaysVisible(CMesh* mesh);
    void RemoveAlwaysVisible(CMesh* mesh);
    const std::vector<CMesh*>& AlwaysVisible() const { return alwaysVisible_; }

    void RemoveAlwaysVisibleById(int32_t id);

    // The draw passes (message 2).
    void Render(int pass);
    // The octree's frame start: flags of the listed meshes back, every list empty.
    void ClearDrawLists();
    void ClearRecolourList();
    void ReleaseUnlistedColourBuffers();
    // Entry i becomes null, the ones after it move down, the count drops (i is returned).
    static int RemoveFromList(int i, CMesh** list, int& count);
    void HideRemovableMeshes();
    void StepRecolour(bool restart);
    void UpdateLightAlpha();
    bool CreateGlowResources();
    rozu::cTexture* LoadLightTexture(const char* name);
    bool BuildBumpMap();
    void InvalidateDeviceObjects();
    void RestoreDeviceObjects(platform::gfx::IDirect3DDevice9* device);

    // Appends while there is room; false when the list is full (the mesh is not added).
    bool AddToDrawList(int list, CMesh* mesh);
    bool AddCandidate(CMesh* mesh);
    bool AddToRecolourList(CMesh* mesh);
    CMesh** DrawList(int list) { return drawLists_[list]; }
    int DrawCount(int list) const { return drawCounts_[list]; }
    CMesh** Candidates() { return candidates_; }
    int CandidateCount() const { return candidateCount_; }
    CMesh** RecolourList() { return recolour_; }
    int RecolourCount() const { return recolourCount_; }
    int RecolourCursor() const { return recolourCursor_; }

    platform::gfx::IDirect3DVertexShader9* MorphShader() const { return morphShader_; }
    platform::gfx::D3DTEXTUREFILTERTYPE MagFilter() const { return magFilter_; }
    platform::gfx::D3DTEXTUREFILTERTYPE MinFilter() const { return minFilter_; }
    platform::gfx::IDirect3DDevice9* Device() const { return device_; }
    int HeatHaze() const { return heatHaze_; }
    rozu::cVertexBuffer* GlowQuad() const { return glowQuad_; }
    rozu::cVertexBuffer* FlickerQuad() const { return flickerQuad_; }
    rozu::cTexture* GlowTexture(int i) const { return glowTextures_[i]; }
    platform::gfx::IDirect3DTexture9* BumpMap() const { return bumpMap_; }
    // The diffuse alpha the last time-of-day step gave the two quads.
    int GlowAlpha() const { return glowAlpha_; }
    int FlickerAlpha() const { return flickerAlpha_; }

private:
    bool CreateMorphShader();
    bool CreateGlowQuads();
    bool LoadGlowTextures();
    void LoadHeatHaze();
    void ReleaseGlowTextures();
    void ReleaseHeatHaze();
    void SetQuadAlpha(rozu::cVertexBuffer* quad, int alpha);
    void DrawGlows(const platform::gfx::D3DXMATRIX& billboard);
    void DrawHeatHaze(const platform::gfx::D3DXMATRIX& billboard, float seconds);
    void SetPassStates();

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    int vertexShaderFlag_ = 0;
    CMesh* meshes_ = nullptr;
    int32_t meshCount_ = 0;
    std::vector<CMesh*> alwaysVisible_;
    platform::gfx::IDirect3DVertexShader9* morphShader_ = nullptr;
    platform::gfx::D3DTEXTUREFILTERTYPE magFilter_ = platform::gfx::D3DTEXF_LINEAR;
    platform::gfx::D3DTEXTUREFILTERTYPE minFilter_ = platform::gfx::D3DTEXF_LINEAR;
    rozu::cVertexBuffer* glowQuad_ = nullptr;
    rozu::cVertexBuffer* flickerQuad_ = nullptr;
    rozu::cTexture* glowTextures_[kGlowTextureCount] = {};
    platform::gfx::IDirect3DTexture9* bumpMap_ = nullptr;
    platform::gfx::IDirect3DTexture9* heightMap_ = nullptr;
    platform::gfx::IDirect3DTexture9* fireTexture_ = nullptr;
    int heatHaze_ = 0;
    int glowAlpha_ = 0, flickerAlpha_ = 0;
    CMesh* drawLists_[MeshDrawList::kCount][kMeshDrawListCapacity] = {};
    int drawCounts_[MeshDrawList::kCount] = {};
    CMesh* candidates_[kMeshCandidateCapacity] = {};
    int candidateCount_ = 0;
    CMesh* recolour_[kMeshRecolourCapacity] = {};
    int recolourCount_ = 0;
    int recolourCursor_ = 0;
};

// The heat-haze texture scroll offsets, 0.5 at start.
float& HeatHazeOffset1();
float& HeatHazeOffset2();

// The mesh manager of the loaded map: the first object of class 8 that is one.
CMeshMng* FindMeshManager();
