#pragma once
// The placed objects of a map (buildings, walls, rocks, trees, light glows, cloth flags): one
// CMesh per record of the mesh section, with its world matrix, the render unit that holds its
// geometry, its vertex colours for the four times of day and its collision triangles; and their
// run time: recolouring by the time of day, the three animation clocks and the draw.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/mesh/CRenderUnit.h"
#include "world/mesh/MapSectionFormat.h"

class CMeshMng;
class MapFileReader;

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexShader9;
class IDirect3DBaseTexture9;
}  // namespace platform::gfx
namespace rozu {
class cVertexBuffer;
class cTexture;
}  // namespace rozu

// The cloth of a kind-3 mesh. Cloth belongs to the character models above the world, which
// register the factory at start-up; a map with a cloth flag cannot be read before they do.
class MeshClothFlag {
public:
    virtual ~MeshClothFlag() = default;
    // Reads its own record at the reader's position and leaves the reader after it.
    virtual bool LoadFromMap(MapFileReader& file) = 0;
    virtual void Simulate(float stepSeconds) = 0;
    virtual void UpdateVertices() = 0;
    virtual void Draw(const platform::gfx::D3DXMATRIX& world) = 0;
};
using ClothFlagFactory = MeshClothFlag* (*)();
// owner: subsystem 6, character models (the cloth flag)
void SetClothFlagFactory(ClothFlagFactory factory);
ClothFlagFactory GetClothFlagFactory();

// Clock rates in ticks per second of frame time.
constexpr float kMorphTicksPerSecond = 8.0f * 160.0f;
constexpr float kLegacyTicksPerSecond = 10.0f * 160.0f;
constexpr float kByteToUnit = 0.003921569f;      // 1 / 255 as a float
constexpr float kOverbrightFactor = 0.86956525f;  // 1 / 1.15 as a float
constexpr uint32_t kFlagsNeverSeeThrough = 0x0F;
constexpr uint32_t kFlagsRemovable = 0xF0;
constexpr float kFadeAlphaPerSecond = 300.0f;
constexpr int kSeeThroughFloorAlpha = 100;

// A colour as four floats red, green, blue, alpha in 0..1.
struct ColourF {
    float r, g, b, a;
};
// Splits over-bright light: scratch := (D + S) x 1/1.15, S := max(scratch - 1, 0),
// D := min(scratch, 1), per channel.
void SplitOverbright(ColourF& scratch, ColourF& diffuse, ColourF& specular);
ColourF UnpackColour(uint32_t argb);
uint32_t PackColour(const ColourF& c);

// The index of the key at time t: the first i with t <= tick(i), or tick(i) <= t and (i is
// the last or t < tick(i + 1)).
int FindKeyIndex(int count, const mapformat::AnimKey* keys, float t);
// A track at time t: translation, rotation or scale matrix (identity for an empty track).
platform::gfx::D3DXMATRIX SamplePositionTrack(const std::vector<mapformat::AnimKey>& keys,
                                              float t);
platform::gfx::D3DXMATRIX SampleRotationTrack(const std::vector<mapformat::AnimKey>& keys,
                                              float t);
platform::gfx::D3DXMATRIX SampleScaleTrack(const std::vector<mapformat::AnimKey>& keys, float t);

// The frames a morph draw blends at morph clock t: current Q, previous P, next N1 and
// second-next N2 and the fraction between Q and N1.
struct MorphFrames {
    int previous = 0, current = 0, next = 0, secondNext = 0;
    float fraction = 0.0f;
};
MorphFrames SelectMorphFrames(const std::vector<int32_t>& ticks, int32_t length, float t);
// A morph clock advanced by seconds at rate; past the length it wraps to its whole ticks
// modulo the length (0 for a length of 0).
float AdvanceMorphClock(float clock, float seconds, float rate, int32_t length);
// The legacy rotation of a unit of a file older than 1.3 at morph clock t.
platform::gfx::D3DXMATRIX LegacyRotation(const CRenderUnit& unit, float t);

class CMesh {
public:
    CMesh();
    virtual ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    bool Load(MapFileReader& file, CRenderUnitMng* units, platform::gfx::IDirect3DDevice9* device,
              int vertexShaderFlag, CMeshMng* manager);
    float ComputeDuration() const;

    void Draw();
    void Recolour();
    bool EnsureColourBuffer();
    void ReleaseColourBuffer();
    platform::gfx::D3DXMATRIX AdvanceKeyframes(const CRenderUnit& unit, float& clock);
    platform::gfx::D3DXMATRIX GetWorldMatrix();
    void UpdateAnimation();
    void SetAnimationTime(float ticks);
    int HasAnimation() const { return unit && unit->animated ? 1 : 0; }
    void UpdateFade();
    void DrawShadowReceiver(platform::gfx::IDirect3DBaseTexture9* shadowTarget);
    void DrawProjectedDecal(rozu::cTexture* texture);
    void GetScreenExtent(float& maxX, float& maxY, const platform::gfx::D3DXMATRIX& m) const;
    platform::gfx::D3DXVECTOR3 GetPosition() const;
    void SetAlwaysVisible(int on);
    // The glows of kind 2, with the billboard rotation that undoes the camera's.
    void DrawLightBillboard(const platform::gfx::D3DXMATRIX& billboard);
    void DrawFireOverlay(const platform::gfx::D3DXMATRIX& billboard);
    float GetBlinkSeconds();

    rozu::cVertexBuffer* ColourBuffer() const { return colourBuffer; }

    uint32_t lastDrawnTime = 0;
    float duration = 0.0f;
    float keyframeClock = 0.0f;
    int direction = 1;
    int loop = 0;
    int playing = 0;
    int32_t animatedField = 0;
    int textureId = -1;
    int32_t unitId = -1;
    int32_t meshId = -1;
    CRenderUnit* unit = nullptr;  // not owned
    int32_t kind = 0;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    int morphShaderFlag = 0;
    MeshClothFlag* clothFlag = nullptr;  // owned
    uint32_t flags = 0;
    int flat = 0;
    int occluding = 0;
    // Beside flags and occluding: the octree's walk reads these three of every mesh it keeps.
    int collected = 0;
    int alpha = 255;
    int32_t lightType = 0;
    float viewDepth = 0.0f;
    int alwaysVisible = 0;
    rozu::cTexture* currentLightTexture = nullptr;
    uint32_t blinkClockStart = 0;
    platform::gfx::IDirect3DVertexShader9* morphShader = nullptr;  // the manager's
    float morphClock = 0.0f;
    platform::gfx::D3DXMATRIX world;
    platform::gfx::D3DXMATRIX finalWorld;
    platform::gfx::D3DXVECTOR3 boundsMax, boundsMin;
    int32_t colourCount = 0;
    int recolourListed = 0;
    float flickerPeriod = 0.0f;
    float flickerTimer = 0.0f;
    std::vector<CMesh*> links;  // not owned
    CMeshMng* manager = nullptr;
    std::vector<MeshTriangle> collisionTriangles;
    std::vector<uint32_t> diffuse[mapformat::kPhaseCount];
    std::vector<uint32_t> specular[mapformat::kPhaseCount];
    rozu::cVertexBuffer* colourBuffer = nullptr;
    std::vector<uint32_t> currentDiffuse, currentSpecular;

private:
    void SetFog(bool shaderPath, const platform::gfx::D3DXMATRIX& worldMatrix);
    void StepKeyframeClock(const CRenderUnit& unit, float& clock, float seconds) const;
};
