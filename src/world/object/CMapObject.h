#pragma once
// A map object of the old scene format: one static mesh with its own vertex and index buffers,
// cut into textured parts (CRenderUnit_Old) and placed any number of times by its instances
// (CSubObject), each with its own world matrix and box. The pre-game scenes read their objects
// in this record form and draw every instance of every object.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/NameRegistry.h"

class MapFileReader;
class MeshClothFlag;
struct CTexture;

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DBaseTexture9;
}  // namespace platform::gfx
namespace rozu {
class cVertexBuffer;
class cIndexBuffer;
}  // namespace rozu

// Where the parts find their textures by name: the pre-game scene's texture set (class 55)
// implements it; the parts look for the first registered object of that class that does.
class MapObjectTextureSource {
public:
    virtual CTexture* FindTextureByName(const char* name) = 0;

protected:
    ~MapObjectTextureSource() = default;
};

namespace mapobject {
constexpr uint32_t kVertexFvf = 0x1D2;  // position, normal, diffuse, specular, one uv pair
constexpr uint32_t kVertexStride = 40;
constexpr size_t kNameBytes = 255;  // longer names are cut to this
constexpr int32_t kMaxIndexCount = 0xFFFF;
constexpr const char* kVertexBufferName = "m_VertexBufferMapObj";
constexpr const char* kIndexBufferName = "ClothIB";
// Reads an int32 length and that many name bytes, keeping at most `kept` of them; false when
// the length is negative or the bytes run past the file.
bool ReadName(MapFileReader& file, std::string& out, size_t kept = kNameBytes);
}  // namespace mapobject

// A triangle of an instance's floor or second list: three corners and the plane (52 bytes).
struct InstanceTriangle {
    float corner[3][3];
    float normal[3];
    float distance;
};
static_assert(sizeof(InstanceTriangle) == 52);

class CMapObject;
class CSubObject;

// Receives every instance an object reads (the object manager keeps them in one flat list).
class MapObjectInstanceCollector {
public:
    virtual void CollectInstance(CSubObject* instance) = 0;

protected:
    ~MapObjectInstanceCollector() = default;
};

// owner: the portrait renderer's render-target texture, which PrepareDraw binds to stage 0.
// Nothing draws through PrepareDraw yet, so nothing fills it; unset, stage 0 gets no texture.
using PortraitTargetTextureSource = platform::gfx::IDirect3DBaseTexture9* (*)();
void SetPortraitTargetTextureSource(PortraitTargetTextureSource source);

class CSubObject {
public:
    explicit CSubObject(platform::gfx::IDirect3DDevice9* device);
    virtual ~CSubObject();
    CSubObject(const CSubObject&) = delete;
    CSubObject& operator=(const CSubObject&) = delete;

    // One instance record; false when it runs past the file or its cloth cannot be read.
    bool Read(MapFileReader& file);
    // Shader path: c0-c3 the transposed world x viewProjection, c4-c7 the transposed world x
    // the shared view; else the device's world transform is the instance's matrix.
    void SetTransform(const platform::gfx::D3DXMATRIX& viewProjection);
    // The ray against the floor triangles: 0 when it misses the box; else the first triangle
    // in list order that it hits at less than 75 degrees from level gives the point (1).
    int IntersectFloor(const platform::gfx::D3DXVECTOR3& origin,
                       const platform::gfx::D3DXVECTOR3& direction,
                       platform::gfx::D3DXVECTOR3* out) const;
    // The instance's matrix raised by 0.05 in y as the world transform, the portrait target
    // on stage 0, and the owner's buffers bound.
    void PrepareDraw();
    // The floor triangles as translucent shading (first corner dark, the others light) in
    // world space, untextured, with blending on only while they draw.
    void DrawFloorTriangles();

    std::string name;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    platform::gfx::D3DXMATRIX world;
    platform::gfx::D3DXVECTOR3 centre{0, 0, 0}, boxMax{0, 0, 0}, boxMin{0, 0, 0};
    float radius = 0.0f;
    CMapObject* owner = nullptr;
    std::vector<InstanceTriangle> floorTriangles, secondTriangles;
    MeshClothFlag* clothFlag = nullptr;  // owned
};

class CRenderUnit_Old {
public:
    explicit CRenderUnit_Old(platform::gfx::IDirect3DDevice9* device) : device(device) {}
    virtual ~CRenderUnit_Old() = default;

    // One part record; the texture is looked up by its lower-cased name.
    bool Read(MapFileReader& file);
    // The part's range of the owner's bound buffers; nothing when it lies outside them.
    void Draw(int32_t objectVertexCount, int32_t objectIndexCount);
    // Back-to-front order of the part's triangles (at most the first 1024) by the plane of each
    // triangle of the object (13 floats a triangle: three corners, a, b, c, d), for parts drawn
    // without mipmaps; written into the owner's index copy and buffer. The eye and the view
    // direction come from the application's view matrix, or are given.
    void SortTriangles(const float* planes, size_t triangleCount);
    void SortTriangles(const float* planes, size_t triangleCount,
                       const platform::gfx::D3DXVECTOR3& eye,
                       const platform::gfx::D3DXVECTOR3& viewDirection);
    // A part from an in-memory unit record {id, start triangle, triangle count, minimum vertex,
    // vertex count} and its texture, whose name the part takes; returns 1.
    int SetFromRecord(const int32_t record[5], CTexture* texture);

    std::string name;
    int32_t id = -1;
    CTexture* texture = nullptr;  // not owned
    int32_t minVertex = 0, startTriangle = 0, vertexCount = 0, triangleCount = 0;
    int32_t noMipmap = 0, keptValue = 0;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    std::vector<uint16_t>* indexCopy = nullptr;  // the owner's
    rozu::cIndexBuffer* indexBuffer = nullptr;    // the owner's
};

namespace mapobject {
constexpr size_t kSortTriangles = 1024;
constexpr float kSteepestFloorDegrees = 75.0f;
constexpr float kPrepareDrawLift = 0.05f;
constexpr uint32_t kFloorFirstCorner = 0xB4000000u, kFloorOtherCorners = 0xB4FFFFFFu;
}  // namespace mapobject

class CMapObject {
public:
    CMapObject() = default;
    CMapObject(platform::gfx::IDirect3DDevice9* device, int vertexShaderFlag);
    virtual ~CMapObject();
    CMapObject(const CMapObject&) = delete;
    CMapObject& operator=(const CMapObject&) = delete;

    // One map-object record: 1 read, 0 a record that does not fit the file (counts, lengths,
    // ranges) or buffers that cannot be made.
    // The collector, when given, also receives every instance read.
    int Read(MapFileReader& file, MapObjectInstanceCollector* collector = nullptr);
    // Binds the buffers and draws the parts in name order.
    void Draw();

    const char* GetName() const { return name.c_str(); }
    CSubObject* GetSubObject(int32_t n) const { return instances.GetAt(n); }
    int32_t SubObjectCount() const { return instances.Count(); }
    CRenderUnit_Old* GetPart(int32_t n) const { return parts.GetAt(n); }
    int32_t PartCount() const { return parts.Count(); }

    std::string name;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    int vertexShaderFlag = 0;
    rozu::cVertexBuffer* vertexBuffer = nullptr;  // owned reference
    rozu::cIndexBuffer* indexBuffer = nullptr;    // owned reference
    std::vector<uint16_t> indices;
    int32_t vertexCount = 0, indexCount = 0, triangleCount = 0;
    float position[3] = {}, secondVector[3] = {};
    int32_t hasFloorTriangles = 0, hasClothFlag = 0, hasSecondTriangles = 0;
    std::vector<int32_t> vertexTables[8];

private:
    void ReleaseAll();
    NameRegistry<CSubObject> instances;  // owning
    NameRegistry<CRenderUnit_Old> parts;  // owning
};
