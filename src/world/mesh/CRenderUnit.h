#pragma once
// Render units: the map's items of geometry, each a vertex set with one map texture drawn as an
// indexed triangle list. A unit is static, carries a key-frame transform animation, or is a
// morph ("tween") animation of whole vertex frames. The placed meshes (CMesh) name a unit by
// id and give it the world matrix, the colour stream and the timing; several share one unit.
// CRenderUnitMng (class 77) owns the units of the loaded map.
#include <cstdint>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/mesh/MapSectionFormat.h"

class MapFileReader;
class MapTextureSet;
struct CTexture;

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexDeclaration9;
class IDirect3DBaseTexture9;
}  // namespace platform::gfx
namespace rozu {
class cVertexBuffer;
class cIndexBuffer;
}  // namespace rozu

// A collision triangle in world space: n . p + d = 0 on its plane.
struct MeshTriangle {
    platform::gfx::D3DXVECTOR3 corner[3];
    platform::gfx::D3DXVECTOR3 normal;
    float d = 0.0f;
};

// Messages of the render-unit manager.
constexpr int kMsgMorphSwitch = 1108;
constexpr int kMsgDeviceLost = 1116;
constexpr int kMsgDeviceRestored = 1117;
constexpr int32_t kRenderUnitDrawLayer = 3;

// The process-wide morph switch (1 at start; message 1108 flips it). While 0 morph units show
// their first frame.
int32_t& MorphSwitch();

// The uniform Catmull-Rom spline through p1 (s = 0) and p2 (s = 1).
platform::gfx::D3DXVECTOR3 CatmullRom(const platform::gfx::D3DXVECTOR3& p0,
                                      const platform::gfx::D3DXVECTOR3& p1,
                                      const platform::gfx::D3DXVECTOR3& p2,
                                      const platform::gfx::D3DXVECTOR3& p3, float s);

class CRenderUnit {
public:
    CRenderUnit();
    virtual ~CRenderUnit();
    CRenderUnit(const CRenderUnit&) = delete;
    CRenderUnit& operator=(const CRenderUnit&) = delete;

    // Reads one record at the reader's position. vertexShaderSupport is the engine's flag
    // that the manager was initialised with.
    bool Load(MapFileReader& file, platform::gfx::IDirect3DDevice9* device,
              MapTextureSet* textures, bool vertexShaderSupport);
    // Four morph frame indices and the fraction between current and next; non-morph callers
    // pass zeros. The caller has set the transform or shader constants and the colour stream.
    void Draw(int previous, int current, int next, int secondNext, float fraction);
    // Catmull-Rom of the CPU morph frames into the buffers (or arrays) of count vertices;
    // false and nothing written for a fraction outside 0..1 or frames the unit lacks.
    bool InterpolateFrames(int previous, int current, int next, int secondNext, float fraction,
                           rozu::cVertexBuffer* positionBuffer, rozu::cVertexBuffer* normalBuffer,
                           uint32_t count);
    bool InterpolateFrames(int previous, int current, int next, int secondNext, float fraction,
                           platform::gfx::D3DXVECTOR3* positions,
                           platform::gfx::D3DXVECTOR3* normals, uint32_t count) const;
    void BuildCollisionTriangles(const platform::gfx::D3DXMATRIX& world,
                                 std::vector<MeshTriangle>& out) const;
    void GetProjectedExtent(float& maxX, float& maxY, const platform::gfx::D3DXMATRIX& m) const;
    void DrawPositionsOnly();
    void DrawWithShadowTexture(platform::gfx::IDirect3DBaseTexture9* shadowTarget);
    bool InvalidateDeviceObjects() { return true; }
    bool RestoreDeviceObjects(platform::gfx::IDirect3DDevice9* device);

    bool IsVertexShaderMorph() const { return morph != 0 && useVertexShader != 0; }
    uint32_t FrameCount() const { return static_cast<uint32_t>(ticks.size()); }

    // Read by the meshes.
    int32_t id = -1;
    CTexture* m_TextureClass = nullptr;  // not owned
    int32_t reserved = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    int32_t useVertexShader = 0;
    int32_t animated = 0;
    platform::gfx::D3DXMATRIX matrixA, matrixB;
    // Rotation keys of files older than 1.3 and their ticks; kept apart from the morph frames'
    // ticks so that a unit with both selects its morph frames from its own list.
    std::vector<platform::gfx::D3DXQUATERNION> legacyKeys;
    std::vector<int32_t> legacyTicks;
    float frameCount = 0.0f, frameRate = 0.0f, ticksPerFrame = 0.0f;
    std::vector<mapformat::AnimKey> positionKeys, rotationKeys, scaleKeys;
    int32_t morph = 0;
    int32_t length = 1;
    std::vector<int32_t> ticks;  // one per morph frame

    // Geometry.
    std::vector<rozu::cVertexBuffer*> framePositions, frameNormals;  // vertex-shader morph
    rozu::cVertexBuffer* morphTexCoords = nullptr;
    std::vector<std::vector<mapformat::RenderUnitVertex>> cpuFrames;  // morph without shaders
    rozu::cVertexBuffer* m_PositionVB = nullptr;
    rozu::cVertexBuffer* m_NormalVB = nullptr;
    rozu::cVertexBuffer* m_TexVB = nullptr;
    rozu::cIndexBuffer* m_IndexBuffer = nullptr;
    // What the collision triangles and extents are made of: frame 0's (or the only) positions
    // and the indices, kept beside the device buffers, which are not readable.
    std::vector<platform::gfx::D3DXVECTOR3> sourcePositions;
    std::vector<uint16_t> indices;

private:
    void ReleaseAll();
    bool CreateDeclarations();
    bool ReadKeys(MapFileReader& file, bool legacy);
    bool ReadGeometry(MapFileReader& file);
    bool ReadIndices(MapFileReader& file);

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::gfx::IDirect3DVertexDeclaration9* basicDeclaration_ = nullptr;
    platform::gfx::IDirect3DVertexDeclaration9* morphDeclaration_ = nullptr;
};

class CRenderUnitMng : public OBJECT {
public:
    CRenderUnitMng();
    ~CRenderUnitMng() override;

    bool Init(platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag);
    bool Load(MapFileReader& file);
    CRenderUnit* FindUnit(int32_t unitId);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int32_t UnitCount() const { return unitCount_; }
    CRenderUnit* UnitAt(int32_t i) { return i >= 0 && i < unitCount_ ? &units_[i] : nullptr; }
    int VertexShaderFlag() const { return vertexShaderFlag_; }

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    CRenderUnit* units_ = nullptr;
    int32_t unitCount_ = 0;
    int vertexShaderFlag_ = 0;
};

// The render-unit manager of the loaded map: the first object of class 77.
CRenderUnitMng* FindRenderUnitManager();
