#pragma once
// The characters' blurred shadow: one character, seen from the light, is drawn as a flat
// silhouette into a render target, blurred, and projected onto the terrain cells around it. The
// draw handlers of players, NPCs, doors and pets call RenderObjectToTexture for their object
// while drawing. The targets are shared by all characters, made on first use and released when
// the device is lost.
#include <cstdint>

#include "platform/gfx/d3dx/D3DXMath.h"

class OBJECT;

namespace platform::gfx {
class IDirect3DTexture9;
class IDirect3DSurface9;
class ID3DXRenderToSurface;
}  // namespace platform::gfx

constexpr uint32_t kShadowMinVideoMemory = 0x2000000;  // 32 MiB
constexpr uint32_t kSilhouetteSize = 256;
constexpr uint32_t kShaderBlurSize = 64;
constexpr int kModelKindQuery = 1107;      // 0 or 1: the model casts no shadow
constexpr int kModelInstanceQuery = 1024;  // the character's model instance
constexpr int kFirstTerrainCell = 1;
constexpr int kLastTerrainCell = 128;

// A character's model instance as the model manager knows it (opaque here).
struct ShadowModel;

// Where the light camera is aimed and how wide it looks.
struct ShadowModelFrame {
    platform::gfx::D3DXVECTOR3 rootBone{0, 0, 0};       // the root bone's position
    platform::gfx::D3DXVECTOR3 modelPosition{0, 0, 0};  // the instance's world position
    float widthExtent = 1.0f;
    float heightExtent = 1.0f;
};

// One terrain cell: column and row, both 1..128 when valid.
struct TerrainCell {
    int column = 0;
    int row = 0;
    bool operator==(const TerrainCell& o) const { return column == o.column && row == o.row; }
};

// What the shadow needs of the layers above it: the characters, the model manager and the
// terrain (seams: characters, model manager, world). Those layers install an implementation when they come up; until then the defaults
// draw nothing, and a character without a model instance casts no shadow.
class ShadowLinks {
public:
    virtual ~ShadowLinks() = default;

    // The character: its model kind (message 1107) and model instance (message 1024; an
    // address does not fit the message answer, so the character layer hands it over here).
    virtual int ModelKind(OBJECT& character);
    virtual ShadowModel* ModelInstance(OBJECT& /*character*/) { return nullptr; }
    virtual platform::gfx::D3DXVECTOR3 CharacterPosition(OBJECT& /*character*/) { return {}; }

    // The model manager.
    virtual ShadowModelFrame ModelFrame(ShadowModel& /*model*/) { return {}; }
    virtual platform::gfx::D3DXMATRIX RootBoneMatrix(ShadowModel& /*model*/);
    virtual void SetRootBoneMatrix(ShadowModel& /*model*/, const platform::gfx::D3DXMATRIX&) {}
    virtual void PutRootBoneAtBase(ShadowModel& /*model*/) {}
    virtual void ClearAnimationWords(ShadowModel& /*model*/) {}
    virtual void DrawBodyParts(ShadowModel& /*model*/) {}
    virtual void DrawWeaponAddOn(ShadowModel& /*model*/) {}  // nothing without a weapon
    virtual void UpdateBoneMatrices(ShadowModel& /*model*/) {}
    virtual void UpdateAddOnMatrices(ShadowModel& /*model*/) {}

    // The terrain (the first object of class 5).
    virtual bool CellAt(OBJECT& /*terrain*/, const platform::gfx::D3DXVECTOR3& /*point*/,
                        TerrainCell* /*cell*/) {
        return false;
    }
    virtual bool CellHidden(OBJECT& /*terrain*/, const TerrainCell& /*cell*/) { return false; }
    virtual void DrawCellStrip(OBJECT& /*terrain*/, const TerrainCell& /*cell*/) {}

    // The world's light direction (towards the light).
    virtual platform::gfx::D3DXVECTOR3 LightDirection();
};

// The installed links: each group of operations answered by its own owner's object.
ShadowLinks& Shadows();
// One owner's part, so that the three installs never replace each other: the character
// operations (ModelKind, ModelInstance, CharacterPosition), the model manager's (ModelFrame to
// UpdateAddOnMatrices) and the world's (CellAt, CellHidden, DrawCellStrip, LightDirection) go
// to the object given for them; null puts that group back to its defaults.
void SetShadowCharacterLinks(ShadowLinks* links);
void SetShadowModelLinks(ShadowLinks* links);
void SetShadowWorldLinks(ShadowLinks* links);
// The object each group goes to (null: defaults): the routing reads it, and so does the
// composition-root test.
ShadowLinks* ShadowCharacterPart();
ShadowLinks* ShadowModelPart();
ShadowLinks* ShadowWorldPart();

void RenderObjectToTexture(OBJECT* character);

// 1 until the silhouette texture could not be made; then 0 for the rest of the process.
int32_t ShadowEnabled();
bool ShadowTargetsCreated();
// Releases the three target sets (texture, render-to-surface object, surface); the next call of
// RenderObjectToTexture makes them again.
void ReleaseShadowTargets();

// The cells a character at this position darkens, in drawing order: the valid, visible and
// distinct ones among the cells under p, p + (-15, 0, 15), p + (0, 0, 15) and p + (-15, 0, 0),
// where p is the position moved by (5, 0, -5).
int ShadowCells(OBJECT& terrain, const platform::gfx::D3DXVECTOR3& position, TerrainCell out[4]);

// Forgets the targets without touching a device and switches the shadows back on (tests only).
void ResetShadowStateForTests();
