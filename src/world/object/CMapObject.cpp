/*
 * Loads map-object records into pooled vertex and index buffers, draws their parts, and answers
 * ray queries against the floor triangles of their instances. CMapObject::Read follows the record
 * strictly in file order: header, vertices, indices, flags, parts, per-vertex tables, instances.
 * The flags have to be known before the instances, because CSubObject::Read looks at them through
 * its owner to decide which optional blocks follow. To draw, an instance's SetTransform places the
 * mesh, then CMapObject::Draw binds the shared buffers and each part issues its own range of them.
 * The object owns its parts, instances and buffers; the parts merely borrow the index copy and the
 * index buffer.
 */
#include "world/object/CMapObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/CDirectX.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "platform/gfx/Device.h"
#include "world/map/MapFile.h"
#include "world/mesh/CMesh.h"
#include "world/texture/CTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;

namespace {

using rozu::ReleasePooled;

template <class T>
rozu::cResourcePool<T>* Pool(uint32_t code) {
    // The cast is unchecked, so T must be the resource type registered under this code. Without a
    // registry the result is null, which the callers treat as a failed load.
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<T>*>(r->FindPool(code)) : nullptr;
}

MapObjectTextureSource* SceneTextures() {
    // The set is looked up again on each call, so a part read while no set is registered stays
    // without a texture; nothing here retries later.
    return FindFirstObjectOfClassAs<MapObjectTextureSource>(ObjectClassId::kInterTextureManager);
}

bool ReadTriangles(MapFileReader& file, std::vector<InstanceTriangle>& out) {
    int32_t count = 0;
    // The count is tested against the file before the resize, so a damaged count is refused before
    // memory is allocated for it. Three triangles need 3 * 52 = 156 bytes.
    if (!file.Get(count) || !file.Holds(count, sizeof(InstanceTriangle)))
        return false;
    out.resize(static_cast<size_t>(count));
    return file.Read(out.data(), out.size() * sizeof(InstanceTriangle));
}

PortraitTargetTextureSource g_portraitTarget = nullptr;

}  // namespace

void SetPortraitTargetTextureSource(PortraitTargetTextureSource source) {
    // One slot serves all instances, and a new source replaces the former one. PrepareDraw calls
    // it at each use, so the texture itself may change between calls.
    g_portraitTarget = source;
}

// The reader always moves past the whole stored length, even when the name is cut, so the next
// field starts in the right place. With a length of 300 and the default limit, 255 bytes are kept
// and 45 skipped.
bool mapobject::ReadName(MapFileReader& file, std::string& out, size_t limit) {
    int32_t length = 0;
    if (!file.Get(length) || length < 0 || size_t(length) > file.Remaining())
        return false;
    char buffer[kNameBytes + 1] = {};
    // kNameBytes takes part in the minimum so that a caller's larger limit cannot overrun the
    // buffer.
    const size_t kept = std::min({size_t(length), limit, kNameBytes});
    file.Read(buffer, kept);
    file.Skip(size_t(length) - kept);
    // The name ends at the first zero byte, so padding after a terminator does not become part of
    // the registry key.
    out.assign(buffer, strnlen(buffer, kept));
    return true;
}

// ---- instances -------------------------------------------------------------------------------

CSubObject::CSubObject(gfx::IDirect3DDevice9* device) : device(device) {
    gfx::D3DXMatrixIdentity(&world);
}

CSubObject::~CSubObject() {
    delete clothFlag;
}

// The owner must be set before this call: its three flags say which optional blocks the record
// holds, and with no owner none are read. After a false return the instance is only partly filled,
// and CMapObject::Read deletes it.
bool CSubObject::Read(MapFileReader& file) {
    if (!mapobject::ReadName(file, name) || !file.Read(&world, sizeof(float) * 16) ||
        !file.Read(&boxMax, sizeof(float) * 3) || !file.Read(&boxMin, sizeof(float) * 3))
        return false;
    if (owner && owner->hasFloorTriangles && !ReadTriangles(file, floorTriangles))
        return false;
    if (owner && owner->hasSecondTriangles && !ReadTriangles(file, secondTriangles))
        return false;
    if (owner && owner->hasClothFlag) {
        // The cloth belongs to the character models, which register its maker at start-up.
        ClothFlagFactory make = GetClothFlagFactory();
        // The cloth is stored in the member before it loads, so the destructor frees it when
        // loading fails.
        clothFlag = make ? make() : nullptr;
        if (!clothFlag || !clothFlag->LoadFromMap(file)) {
            LogLine("map object %s: its cloth cannot be read", name.c_str());
            return false;
        }
    }
    // Centre and radius describe the sphere around the box, the radius being half its diagonal. A
    // box of 2 x 4 x 4 has a diagonal of 6 and so a radius of 3.
    centre = (boxMax + boxMin) * 0.5f;
    const gfx::D3DXVECTOR3 d = boxMax - boxMin;
    radius = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 0.5f;
    return true;
}

void CSubObject::SetTransform(const D3DXMATRIX& viewProjection) {
    if (!device)
        return;
    if (owner && owner->vertexShaderFlag) {
        D3DXMATRIX m, t;
        gfx::D3DXMatrixMultiply(&m, &world, &viewProjection);
        gfx::D3DXMatrixTranspose(&t, &m);
        // The matrices are laid out for row vectors. Transposed, each of the four registers holds
        // one column, so a shader can form each output component with a single dot product.
        device->SetVertexShaderConstantF(0, &t._11, 4);
        D3DXMATRIX view;
        // Without the application object the view stays identity, and c4-c7 then hold just the
        // transposed world matrix.
        gfx::D3DXMatrixIdentity(&view);
        if (CDirectX* app = DirectX())
            view = app->viewMatrix;
        gfx::D3DXMatrixMultiply(&m, &world, &view);
        gfx::D3DXMatrixTranspose(&t, &m);
        device->SetVertexShaderConstantF(4, &t._11, 4);
    } else {
        // viewProjection is not used on this path; the view and projection transforms already set
        // on the device apply.
        device->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
    }
}

// The ray must be in the same space as the box and the stored triangles, since the world matrix is
// not applied here. The hit is the first acceptable triangle in the list, not the nearest. The
// direction need not be of unit length, because the point is built from u and v and not from the
// distance.
int CSubObject::IntersectFloor(const gfx::D3DXVECTOR3& origin, const gfx::D3DXVECTOR3& direction,
                               gfx::D3DXVECTOR3* out) const {
    // The slab test of the box first: a ray that misses it tests no triangle.
    float tNear = -1e30f, tFar = 1e30f;
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y,
                                                                direction.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces would divide by zero. It either starts between
        // them, and the axis sets no limit, or it can never enter the box.
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return 0;
            continue;
        }
        // These are the ray parameters at the two faces: faces at 2 and 6, origin 0 and direction
        // 2 give 1 and 3. A negative direction yields them in reverse, hence the swap.
        float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        // The box is missed when the intervals of the axes no longer overlap, or when it lies
        // wholly behind the origin. A negative tNear alone is fine: the ray starts inside.
        if (tNear > tFar || tFar < 0.0f)
            return 0;
    }
    for (const InstanceTriangle& t : floorTriangles) {
        const gfx::D3DXVECTOR3 p0(t.corner[0][0], t.corner[0][1], t.corner[0][2]);
        const gfx::D3DXVECTOR3 p1(t.corner[1][0], t.corner[1][1], t.corner[1][2]);
        const gfx::D3DXVECTOR3 p2(t.corner[2][0], t.corner[2][1], t.corner[2][2]);
        float u = 0, v = 0, dist = 0;
        if (!gfx::D3DXIntersectTri(&p0, &p1, &p2, &origin, &direction, &u, &v, &dist))
            continue;
        // Rounding can push a unit normal slightly past 1, where acos gives NaN. NaN fails the
        // comparison below, so without the clamp a face pointing straight down could pass as
        // floor.
        const float ny = std::clamp(t.normal[1], -1.0f, 1.0f);
        // The angle is measured from straight up: a normal y of 0.5 is 60 degrees and passes, 0.2
        // is about 78 and is skipped. Downward faces have a negative y, so they exceed 90 and are
        // skipped too.
        if (std::acos(ny) * 57.295776f >= mapobject::kSteepestFloorDegrees)
            continue;
        // u weighs the second corner and v the third; u = 0.25 and v = 0.5 leave 0.25 for the
        // first.
        if (out)
            *out = p0 + (p1 - p0) * u + (p2 - p0) * v;
        return 1;
    }
    return 0;
}

void CSubObject::PrepareDraw() {
    if (!device)
        return;
    // The lift goes into a copy, so the instance's own matrix is unchanged and repeated calls do
    // not add up.
    D3DXMATRIX raised = world;
    raised._42 += mapobject::kPrepareDrawLift;
    device->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&raised));
    device->SetTexture(0, g_portraitTarget ? g_portraitTarget() : nullptr);
    if (owner && owner->vertexBuffer)
        owner->vertexBuffer->Activate(0, 0, false);
    if (owner && owner->indexBuffer)
        owner->indexBuffer->Activate();
}

void CSubObject::DrawFloorTriangles() {
    if (!device)
        return;
    struct Vertex {
        float position[3], normal[3];
        uint32_t diffuse, specular;
        float u, v;
    };
    // The local vertex must match the FVF layout byte for byte: 12 + 12 + 4 + 4 + 8 = 40.
    static_assert(sizeof(Vertex) == mapobject::kVertexStride);
    // Only blending itself is switched here; the blend factors are whatever the device already
    // has.
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    device->SetFVF(mapobject::kVertexFvf);
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    device->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    device->SetTexture(0, nullptr);
    for (const InstanceTriangle& t : floorTriangles) {
        Vertex v[3] = {};
        for (int k = 0; k < 3; ++k) {
            std::memcpy(v[k].position, t.corner[k], sizeof v[k].position);
            std::memcpy(v[k].normal, t.normal, sizeof v[k].normal);
            v[k].diffuse = k == 0 ? mapobject::kFloorFirstCorner : mapobject::kFloorOtherCorners;
        }
        // Drawing from user memory clears the device's stream 0 binding, so a vertex buffer has to
        // be bound again before the next indexed draw.
        device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex));
    }
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}

// ---- parts -----------------------------------------------------------------------------------

bool CRenderUnit_Old::Read(MapFileReader& file) {
    std::string textureName;
    if (!mapobject::ReadName(file, textureName))
        return false;
    int32_t v[6];
    if (!file.Read(v, sizeof v))
        return false;
    // The file order is vertex range first, then triangle range. SetFromRecord takes its values in
    // a different order, so the two layouts cannot be exchanged.
    minVertex = v[0];
    vertexCount = v[1];
    startTriangle = v[2];
    triangleCount = v[3];
    noMipmap = v[4];
    keptValue = v[5];
    // A name not in the set leaves the part without a texture; it keeps the name it was given.
    name = textureName;
    MapObjectTextureSource* set = textureName.empty() ? nullptr : SceneTextures();
    texture = set ? set->FindTextureByName(textureName.c_str()) : nullptr;
    if (texture)
        name = texture->name;
    return true;
}

// The owner's buffers must already be bound. The range sums are made in 64 bits so that large file
// values cannot wrap and pass. Start 10 and count 5 end at index 45, which fits an object of 45
// indices but not one of 44.
void CRenderUnit_Old::Draw(int32_t objectVertexCount, int32_t objectIndexCount) {
    if (!device || triangleCount <= 0 || vertexCount <= 0 || minVertex < 0 || startTriangle < 0)
        return;
    // A range outside the object's buffers would draw whatever lies beyond them.
    if (int64_t(minVertex) + vertexCount > objectVertexCount ||
        (int64_t(startTriangle) + triangleCount) * 3 > objectIndexCount)
        return;
    if (noMipmap)
        device->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    device->SetTexture(0, texture && texture->texture
                              ? reinterpret_cast<gfx::IDirect3DBaseTexture9*>(
                                    texture->texture->GetD3DTexture())
                              : nullptr);
    // Culling is left off after the draw; a later caller that needs it must set it again.
    device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    device->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, gfx::UINT(minVertex),
                                 gfx::UINT(vertexCount), gfx::UINT(startTriangle * 3),
                                 gfx::UINT(triangleCount));
    // The filter goes back to linear, not to its earlier value, so the following parts draw with
    // linear mip filtering.
    if (noMipmap)
        device->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
}

// The mipmap flag and the index pointers are not touched, so SortTriangles does nothing on a new
// part until these are set separately. With a null texture the old name stays.
int CRenderUnit_Old::SetFromRecord(const int32_t record[5], CTexture* tex) {
    id = record[0];
    startTriangle = record[1];
    triangleCount = record[2];
    minVertex = record[3];
    vertexCount = record[4];
    texture = tex;
    if (tex)
        name.assign(tex->name, strnlen(tex->name, sizeof tex->name));
    return 1;
}

void CRenderUnit_Old::SortTriangles(const float* planes, size_t count) {
    // Without the application object the identity view puts the eye at the origin, looking along
    // +z.
    D3DXMATRIX view;
    gfx::D3DXMatrixIdentity(&view);
    if (CDirectX* app = DirectX())
        view = app->viewMatrix;
    // The eye is where the inverse view puts the origin; the view direction is the third
    // column of the view matrix.
    D3DXMATRIX inverse;
    gfx::D3DXMatrixInverse(&inverse, nullptr, &view);
    SortTriangles(planes, count, gfx::D3DXVECTOR3(inverse._41, inverse._42, inverse._43),
                  gfx::D3DXVECTOR3(view._13, view._23, view._33));
}

// Planes and index triples are paired by position, counted from the start of the object and not of
// the part, so both arrays must be in the same triangle order.
void CRenderUnit_Old::SortTriangles(const float* planes, size_t count,
                                    const gfx::D3DXVECTOR3& eye, const gfx::D3DXVECTOR3& dir) {
    if (!noMipmap || !planes || !indexCopy || startTriangle < 0 || triangleCount <= 0)
        return;
    struct Entry {
        uint16_t index[3];
        int64_t key;
    };
    std::vector<Entry> sorted;
    const size_t first = size_t(startTriangle);
    // The smallest limit wins, and the tests before the subtractions keep the unsigned values from
    // wrapping. Start 100, count 2000 and 900 triangles in both arrays give min(2000, 1024, 800,
    // 800) = 800.
    const size_t n = std::min({size_t(triangleCount), mapobject::kSortTriangles,
                               count > first ? count - first : size_t(0),
                               indexCopy->size() / 3 > first ? indexCopy->size() / 3 - first
                                                             : size_t(0)});
    for (size_t t = 0; t < n; ++t) {
        // Skips the nine corner floats of the 13 to reach the plane; triangle 2 of the object has
        // its plane at float 35.
        const float* p = planes + (first + t) * 13 + 9;
        const double along = double(p[0]) * dir.x + double(p[1]) * dir.y + double(p[2]) * dir.z;
        const double at = double(p[0]) * eye.x + double(p[1]) * eye.y + double(p[2]) * eye.z + p[3];
        // A plane seen edge-on has no depth along the view; it sorts as 0.
        double key = along != 0.0 ? std::trunc(at / along) : 0.0;
        // NaN is the one value unequal to itself. It must go before the cast, as converting it to
        // an integer is undefined.
        if (!(key == key))
            key = 0.0;
        // The bound lies just below the int64 limit of about 9.22e18, so even an infinite quotient
        // converts safely.
        key = std::clamp(key, -9.0e18, 9.0e18);
        Entry e;
        for (int k = 0; k < 3; ++k)
            e.index[k] = (*indexCopy)[(first + t) * 3 + size_t(k)];
        e.key = int64_t(key);
        sorted.push_back(e);
    }
    // Keys are whole numbers, so 3.2 and 3.9 both count as 3; the stable sort keeps such ties in
    // their present order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.key > b.key; });
    for (size_t t = 0; t < sorted.size(); ++t)
        for (int k = 0; k < 3; ++k)
            (*indexCopy)[(first + t) * 3 + size_t(k)] = sorted[t].index[k];
    if (indexBuffer && !sorted.empty()) {
        // The 16-bit values suffice because CMapObject::Read holds an object to 65535 indices.
        const uint16_t at = uint16_t(first * 3), total = uint16_t(sorted.size() * 3);
        if (uint16_t* out = indexBuffer->Lock(rozu::kLockModeWrite, at, total)) {
            std::memcpy(out, indexCopy->data() + first * 3, size_t(total) * sizeof(uint16_t));
            indexBuffer->Unlock();
        }
    }
}

// ---- objects ---------------------------------------------------------------------------------

CMapObject::CMapObject(gfx::IDirect3DDevice9* device, int vertexShaderFlag)
    : device(device), vertexShaderFlag(vertexShaderFlag) {}

CMapObject::~CMapObject() {
    ReleaseAll();
}

// The registries hold plain pointers, so each entry is deleted before its list is cleared. Parts
// go before the index buffer and the index copy that they point to.
void CMapObject::ReleaseAll() {
    for (int32_t i = 0; i < instances.Count(); ++i)
        delete instances.GetAt(i);
    instances.Clear();
    for (int32_t i = 0; i < parts.Count(); ++i)
        delete parts.GetAt(i);
    parts.Clear();
    ReleasePooled(vertexBuffer);
    ReleasePooled(indexBuffer);
    indices.clear();
    for (auto& t : vertexTables)
        t.clear();
}

// A 0 can come after some instances have already reached the collector. The object still owns
// those and deletes them at its next Read or in its destructor, so collected pointers must not be
// used beyond that.
int CMapObject::Read(MapFileReader& file, MapObjectInstanceCollector* collector) {
    ReleaseAll();
    if (!mapobject::ReadName(file, name) || !file.Read(position, sizeof position) ||
        !file.Read(secondVector, sizeof secondVector) || !file.Get(vertexCount) ||
        vertexCount > mapobject::kMaxIndexCount ||
        !file.Holds(vertexCount, mapobject::kVertexStride)) {
        LogLine("map object %s: its vertices do not fit the file", name.c_str());
        return 0;
    }
    // An object without vertices gets no vertex buffer, and Draw then returns at once.
    if (vertexCount > 0) {
        auto* pool = Pool<rozu::cVertexBuffer>(rozu::kVertexBufferPoolCode);
        vertexBuffer = pool ? pool->CreateResource(mapobject::kVertexBufferName) : nullptr;
        CDirectX* app = DirectX();
        const uint16_t flags = app && app->vertexShader11 ? 0 : rozu::kBufferCpuProcessing;
        if (!vertexBuffer || !vertexBuffer->Create(uint16_t(vertexCount), mapobject::kVertexStride,
                                                   flags, mapobject::kVertexFvf, nullptr)) {
            ReleasePooled(vertexBuffer);
            return 0;
        }
        void* out = vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0);
        if (!out)
            return 0;
        // The vertices go straight from the file into the locked buffer, so the file must store
        // them in the 40-byte FVF layout. No copy is kept in main memory.
        file.Read(out, size_t(vertexCount) * mapobject::kVertexStride);
        vertexBuffer->Unlock();
    }
    if (!file.Get(indexCount) || indexCount > mapobject::kMaxIndexCount ||
        !file.Holds(indexCount, sizeof(uint16_t))) {
        LogLine("map object %s: index count %d does not fit", name.c_str(), indexCount);
        return 0;
    }
    indices.resize(size_t(indexCount));
    file.Read(indices.data(), indices.size() * sizeof(uint16_t));
    // An index past the vertices would draw from outside the buffer.
    for (uint16_t i : indices)
        if (i >= vertexCount) {
            LogLine("map object %s: index %u past its %d vertices", name.c_str(), i, vertexCount);
            return 0;
        }
    if (indexCount > 0) {
        auto* pool = Pool<rozu::cIndexBuffer>(rozu::kIndexBufferPoolCode);
        indexBuffer = pool ? pool->CreateResource(mapobject::kIndexBufferName) : nullptr;
        if (!indexBuffer || !indexBuffer->Create(gfx::D3DPT_TRIANGLELIST, uint16_t(indexCount), 0,
                                                 indices.data())) {
            ReleasePooled(indexBuffer);
            return 0;
        }
    }
    int32_t partCount = 0;
    // Seven values are the least a part can take: its name length and six numbers, 28 bytes. Ten
    // parts therefore need at least 280 bytes.
    if (!file.Get(hasFloorTriangles) || !file.Get(hasClothFlag) || !file.Get(hasSecondTriangles) ||
        !file.Get(partCount) || !file.Holds(partCount, sizeof(int32_t) * 7))
        return 0;
    for (int32_t i = 0; i < partCount; ++i) {
        auto* part = new CRenderUnit_Old(device);
        // The part keeps the address of this object's member, which stays valid because the object
        // cannot be copied and deletes its parts itself.
        part->indexCopy = &indices;
        part->indexBuffer = indexBuffer;
        if (!part->Read(file)) {
            delete part;
            return 0;
        }
        if (parts.Add(part->name.c_str(), part) == -1)
            delete part;  // a second part of the same texture name is not kept
    }
    if (!file.Holds(vertexCount, sizeof(int32_t) * 8))
        return 0;
    for (auto& t : vertexTables)
        t.resize(size_t(vertexCount));
    // The tables are stored in interleaved pairs, k with k + 4. For two vertices the file holds
    // t0[0], t4[0], t0[1], t4[1], then t1[0], t5[0] and so on. The size test above covers all 32
    // bytes per vertex, so the single reads are not checked.
    for (int k = 0; k < 4; ++k)
        for (int32_t i = 0; i < vertexCount; ++i) {
            file.Get(vertexTables[k][size_t(i)]);
            file.Get(vertexTables[k + 4][size_t(i)]);
        }
    // The 22 floats are 16 for the matrix and 6 for the box; with the name length an instance
    // takes at least 92 bytes.
    int32_t instanceCount = 0;
    // An instance is at least a name length, a matrix and a box.
    if (!file.Get(instanceCount) || !file.Holds(instanceCount, sizeof(int32_t) + 22 * 4))
        return 0;
    for (int32_t i = 0; i < instanceCount; ++i) {
        auto* sub = new CSubObject(device);
        // Set before Read, which finds the flags for the optional blocks through it.
        sub->owner = this;
        if (!sub->Read(file)) {
            delete sub;
            return 0;
        }
        // Only a kept instance is handed on: a second one of the same name is deleted here.
        if (instances.Add(sub->name.c_str(), sub) == -1)
            delete sub;
        else if (collector)
            collector->CollectInstance(sub);
    }
    triangleCount = indexCount / 3;
    return 1;
}

// No world matrix is set here, so the caller applies an instance's SetTransform first and calls
// this once for each placement.
void CMapObject::Draw() {
    if (!device || !vertexBuffer || !indexBuffer)
        return;
    vertexBuffer->Activate(0, 0, false);
    indexBuffer->Activate();
    for (int32_t i = 0; i < parts.Count(); ++i)
        parts.GetAt(i)->Draw(vertexCount, indexCount);
}
