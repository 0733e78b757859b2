/*
 * Reads render units, textured triangle lists, from the map file and draws them or hands out their
 * geometry. CRenderUnitMng loads a count and then one record per unit, finds units by id, and
 * passes device loss, device restore and the morph switch on. A static unit fills three vertex
 * buffers; a morph unit with vertex shaders gets a position and a normal buffer per frame; a morph
 * unit without them keeps its frames in memory and blends them into its own buffers when drawn.
 * Positions of the static record or of frame 0 are also kept in sourcePositions for collision and
 * extent. Init has to run before the manager's Load, and the map's texture set must exist by then.
 */
#include "world/mesh/CRenderUnit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "world/WorldClassIds.h"
#include "world/map/MapFile.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using mapformat::RenderUnitVertex;

namespace {

// Shared by all units: 1 lets morph units move between frames, 0 freezes them. The manager flips
// it on kMsgMorphSwitch and Draw reads it.
int32_t g_morphSwitch = 1;

constexpr const char* kBasicDeclarationFailed = "Creating Basic vertex declaration failed.";
constexpr const char* kTweenDeclarationFailed = "Creating Tween vertex declaration failed.";
constexpr const char* kTextureFailed = "RENDERUNIT m_TextureClass FAILED.";
constexpr const char* kPositionFailed = "RENDERUNIT m_PositionVB FAILED.";
constexpr const char* kNormalFailed = "RENDERUNIT m_NormalVB FAILED.";
constexpr const char* kTexFailed = "RENDERUNIT m_TexVB FAILED.";
constexpr const char* kIndexFailed = "RENDERUNIT m_IndexBuffer FAILED.";

// Layout for static units and CPU-blended morph units. Positions, normals and uv sit in separate
// streams, so blending can rewrite streams 0 and 1 and leave the uv alone. Stream 2 holds two
// packed colours, 8 bytes per vertex; the draw methods here bind streams 0, 1 and 3, so the colour
// stream has to be bound by the caller.
constexpr gfx::D3DVERTEXELEMENT9 kBasicElements[] = {
    {0, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_POSITION, 0},
    {1, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_NORMAL, 0},
    {2, 0, gfx::D3DDECLTYPE_D3DCOLOR, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_COLOR, 0},
    {2, 4, gfx::D3DDECLTYPE_D3DCOLOR, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_COLOR, 1},
    {3, 0, gfx::D3DDECLTYPE_FLOAT2, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_TEXCOORD, 0},
    gfx::D3DDECL_END(),
};

// Layout for the vertex-shader morph: streams 0 to 3 are the positions of four frames, told apart
// by usage index 0 to 3 in the order previous, current, next, second next. The colours move to
// stream 4 and the uv to stream 5, so the stream numbers differ from the basic layout.
constexpr gfx::D3DVERTEXELEMENT9 kMorphElements[] = {
    {0, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_POSITION, 0},
    {1, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_POSITION, 1},
    {2, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_POSITION, 2},
    {3, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_POSITION, 3},
    {4, 0, gfx::D3DDECLTYPE_D3DCOLOR, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_COLOR, 0},
    {4, 4, gfx::D3DDECLTYPE_D3DCOLOR, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_COLOR, 1},
    {5, 0, gfx::D3DDECLTYPE_FLOAT2, gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_TEXCOORD, 0},
    gfx::D3DDECL_END(),
};

void ShowFailure(const char* text) {
    platform::base::MessageBox(text, "", platform::base::MB_OK);
}

// The registry returns pools by code through a common type, so the cast holds only while
// kVertexBufferPoolCode names a pool of cVertexBuffer. The result is null without a registry, and
// callers test for it.
rozu::cResourcePool<rozu::cVertexBuffer>* VertexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    if (!r)
        return nullptr;
    return static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
        r->FindPool(rozu::kVertexBufferPoolCode));
}

// Same lookup as VertexPool for index buffers; ReadIndices treats a null pool as a failed buffer.
rozu::cResourcePool<rozu::cIndexBuffer>* IndexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    if (!r)
        return nullptr;
    return static_cast<rozu::cResourcePool<rozu::cIndexBuffer>*>(
        r->FindPool(rozu::kIndexBufferPoolCode));
}

// A new buffer of the pool under the name; null (and nothing left in the pool) on failure.
rozu::cVertexBuffer* MakeVertexBuffer(const char* name, uint32_t count, uint32_t stride,
                                      uint16_t flags, uint32_t fvf) {
    // Has to come before the cast to uint16_t below: a count above 65535 would otherwise wrap, for
    // example 65537 to 1, and give a buffer far too small for the vertices written into it.
    if (count > static_cast<uint32_t>(mapformat::kMaxBufferCount))
        return nullptr;
    auto* pool = VertexPool();
    if (!pool)
        return nullptr;
    rozu::cVertexBuffer* vb = pool->CreateResource(name);
    if (!vb)
        return nullptr;
    // Created without initial data; the caller fills the buffer through LockFor. On failure the
    // new resource is released at once, since the caller only gets null and could not release it.
    if (!vb->Create(static_cast<uint16_t>(count), stride, flags, fvf, nullptr)) {
        vb->Release();
        return nullptr;
    }
    return vb;
}

using rozu::ReleasePooled;

// Null for a missing buffer as well as for a failed lock. Callers test the pointer before each
// write and unlock only if it is set.
template <class T>
T* LockFor(rozu::cVertexBuffer* vb) {
    return vb ? static_cast<T*>(vb->Lock(rozu::kLockModeWrite, 0, 0)) : nullptr;
}

}  // namespace

int32_t& MorphSwitch() {
    return g_morphSwitch;
}

// Blends each axis on a cubic through four points: s = 0 gives p1 and s = 1 gives p2, while p0 and
// p3 only shape the slope at the ends. With one axis at 0, 0, 1, 1 and s = 0.25 the sum is 0.25 +
// 3 * 0.0625 - 2 * 0.015625 = 0.40625, and half of it is 0.203125.
D3DXVECTOR3 CatmullRom(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                       const D3DXVECTOR3& p3, float s) {
    const float s2 = s * s, s3 = s2 * s;
    D3DXVECTOR3 r;
    for (int i = 0; i < 3; ++i) {
        // Indexing from the address of x relies on x, y and z lying next to each other as three
        // floats.
        const float a = (&p0.x)[i], b = (&p1.x)[i], c = (&p2.x)[i], d = (&p3.x)[i];
        (&r.x)[i] = 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                            (3.0f * b - a - 3.0f * c + d) * s3);
    }
    return r;
}

CRenderUnit::CRenderUnit() {
    gfx::D3DXMatrixIdentity(&matrixA);
    gfx::D3DXMatrixIdentity(&matrixB);
}

CRenderUnit::~CRenderUnit() {
    ReleaseAll();
}

// Brings the unit back to an empty state, for the destructor and for a repeated Load. The device
// pointer, the shader flag and m_TextureClass are left alone; the texture entry is borrowed from
// the map's texture set and is not released here.
void CRenderUnit::ReleaseAll() {
    ReleasePooled(m_PositionVB);
    ReleasePooled(m_NormalVB);
    ReleasePooled(m_TexVB);
    ReleasePooled(m_IndexBuffer);
    ReleasePooled(morphTexCoords);
    for (auto* b : framePositions)
        ReleasePooled(b);
    for (auto* b : frameNormals)
        ReleasePooled(b);
    framePositions.clear();
    frameNormals.clear();
    cpuFrames.clear();
    ticks.clear();
    legacyKeys.clear();
    legacyTicks.clear();
    positionKeys.clear();
    rotationKeys.clear();
    scaleKeys.clear();
    sourcePositions.clear();
    indices.clear();
    rozu::ReleaseDeviceInterface(basicDeclaration_);
    rozu::ReleaseDeviceInterface(morphDeclaration_);
    length = 1;
    vertexCount = triangleCount = 0;
    animated = morph = 0;
}

// Drops the old declarations first, so it can run again after a device restore without leaking
// them. A missing device is reported like a failed basic declaration. Both layouts are made
// whatever the unit's kind, because the kind is not yet known when Load calls this.
bool CRenderUnit::CreateDeclarations() {
    rozu::ReleaseDeviceInterface(basicDeclaration_);
    rozu::ReleaseDeviceInterface(morphDeclaration_);
    if (!device_ || gfx::Failed(device_->CreateVertexDeclaration(kBasicElements,
                                                                 &basicDeclaration_))) {
        basicDeclaration_ = nullptr;
        platform::base::MessageBox(kBasicDeclarationFailed, "Fatal Error", platform::base::MB_OK);
        return false;
    }
    if (gfx::Failed(device_->CreateVertexDeclaration(kMorphElements, &morphDeclaration_))) {
        morphDeclaration_ = nullptr;
        platform::base::MessageBox(kTweenDeclarationFailed, "Fatal Error", platform::base::MB_OK);
        return false;
    }
    return true;
}

// Reads one record in file order: id, texture id, vertex count, animated flag, then for animated
// units two matrices and the keys, then the morph flag, geometry, indices and a trailing reserved
// value. The fields follow each other without offsets, so a skipped or reordered read would shift
// everything after it. False means the unit may be partly filled; the next Load or the destructor
// clears it.
bool CRenderUnit::Load(MapFileReader& file, gfx::IDirect3DDevice9* device,
                       MapTextureSet* textures, bool vertexShaderSupport) {
    device_ = device;
    useVertexShader = vertexShaderSupport ? 1 : 0;
    // Must precede the reads, because it also resets the counts, the flags and the length that the
    // record sets.
    ReleaseAll();
    if (!CreateDeclarations())
        return false;

    int32_t textureId = 0;
    if (!file.Get(id) || !file.Get(textureId))
        return false;
    m_TextureClass = textures ? textures->FindTexture(textureId) : nullptr;
    // A unit whose texture id is not in the set fails the whole load, before any geometry is read.
    if (!m_TextureClass) {
        ShowFailure(kTextureFailed);
        return false;
    }
    int32_t v = 0;
    if (!file.Get(v) || !file.Get(animated))
        return false;
    // Checked while still signed: -1 would turn into 4294967295 in the unsigned vertexCount.
    if (v < 0)
        return false;
    vertexCount = static_cast<uint32_t>(v);

    if (animated) {
        if (!file.Get(matrixA) || !file.Get(matrixB))
            return false;
        // Maps older than kMapVersionKeyframes store one list of keys with ticks; newer ones store
        // a header with three separate lists.
        if (!ReadKeys(file, !MapVersionAtLeast(kMapVersionKeyframes)))
            return false;
    }
    if (!file.Get(morph))
        return false;
    if (!ReadGeometry(file) || !ReadIndices(file))
        return false;
    if (!morph && !animated)
        length = 1;
    return file.Get(reserved);
}

// Reads the animation keys in one of two layouts and only stores them. Both check with Holds that
// the file has room for the claimed number of keys before memory is taken for them, which is why
// the single reads in the loops go untested.
bool CRenderUnit::ReadKeys(MapFileReader& file, bool legacy) {
    if (legacy) {
        int32_t k = 0;
        if (!file.Get(k) || !file.Holds(k, sizeof(mapformat::LegacyKey)))
            return false;
        legacyKeys.reserve(static_cast<size_t>(k));
        legacyTicks.reserve(static_cast<size_t>(k));
        for (int32_t i = 0; i < k; ++i) {
            mapformat::LegacyKey key{};
            file.Get(key);
            legacyTicks.push_back(key.tick);
            legacyKeys.emplace_back(key.x, key.y, key.z, key.w);
        }
        // The last key's tick becomes the animation length, so this relies on the keys being
        // stored in rising order. With no keys the length stays 1 from ReleaseAll. A unit that
        // also morphs has it overwritten in ReadGeometry.
        if (k > 0)
            length = legacyTicks.back();
        return true;
    }
    mapformat::KeyframeHeader h{};
    if (!file.Get(h))
        return false;
    frameRate = h.frameRate;
    frameCount = h.frameCount;
    ticksPerFrame = h.ticksPerFrame;
    // The three lists follow the header in this order, position, rotation, scale, so the order of
    // the pairs is part of the file format.
    for (auto [count, keys] : {std::pair{h.positionKeys, &positionKeys},
                               std::pair{h.rotationKeys, &rotationKeys},
                               std::pair{h.scaleKeys, &scaleKeys}}) {
        if (!file.Holds(count, sizeof(mapformat::AnimKey)))
            return false;
        keys->resize(static_cast<size_t>(count));
        for (auto& key : *keys)
            file.Get(key);
    }
    return true;
}

// Reads the vertices by one of three routes and fills sourcePositions from the static record or
// from frame 0. Needs vertexCount and morph to be set already. Buffers made before a failure stay
// with the unit until ReleaseAll.
bool CRenderUnit::ReadGeometry(MapFileReader& file) {
    const uint32_t v = vertexCount;
    const bool tooMany = v > static_cast<uint32_t>(mapformat::kMaxBufferCount);
    if (morph) {
        int32_t f = 0;
        if (!file.Get(f) || !file.Get(length))
            return false;
        if (tooMany) {
            // The pools cannot hold the frames: the shader path's buffers fail without a word.
            if (!useVertexShader)
                ShowFailure(kPositionFailed);
            return false;
        }
        // Covers the whole block at once: f frames, each a 4-byte tick plus v vertex records. The
        // reads in both frame loops depend on it, as they do not test their results.
        if (!file.Holds(f, sizeof(int32_t) + size_t(v) * sizeof(RenderUnitVertex)))
            return false;
        if (useVertexShader) {
            // One uv buffer serves all frames, 8 bytes per vertex. It stays locked through the
            // frame loop and is filled from frame 0 only, so both ways out of the loop have to
            // unlock it.
            morphTexCoords = MakeVertexBuffer("m_lpTexVertexBufferRUnit", v, 8, 0, 0);
            if (!morphTexCoords)
                return false;
            auto* uv = LockFor<float>(morphTexCoords);
            for (int32_t frame = 0; frame < f; ++frame) {
                int32_t tick = 0;
                file.Get(tick);
                ticks.push_back(tick);
                char name[32];
                std::snprintf(name, sizeof name, "tmpPosVB%d", frame);
                rozu::cVertexBuffer* pos = MakeVertexBuffer(name, v, 12, 0, gfx::D3DFVF_XYZ);
                std::snprintf(name, sizeof name, "tmpNorVB%d", frame);
                rozu::cVertexBuffer* nor = MakeVertexBuffer(name, v, 12, 0, gfx::D3DFVF_XYZ);
                // These two are not in the frame lists yet, so ReleaseAll would not find them;
                // whichever was created has to be released here.
                if (!pos || !nor) {
                    ReleasePooled(pos);
                    ReleasePooled(nor);
                    if (morphTexCoords && uv)
                        morphTexCoords->Unlock();
                    return false;
                }
                auto* p = LockFor<float>(pos);
                auto* n = LockFor<float>(nor);
                for (uint32_t i = 0; i < v; ++i) {
                    RenderUnitVertex r{};
                    // Read even when a lock failed, so the file position stays in step with the
                    // next frame.
                    file.Get(r);
                    if (p)
                        std::memcpy(p + 3 * i, r.position, 12);
                    if (n)
                        std::memcpy(n + 3 * i, r.normal, 12);
                    if (frame == 0) {
                        sourcePositions.emplace_back(r.position[0], r.position[1],
                                                     r.position[2]);
                        if (uv) {
                            uv[2 * i] = r.u;
                            uv[2 * i + 1] = r.v;
                        }
                    }
                }
                if (p)
                    pos->Unlock();
                if (n)
                    nor->Unlock();
                framePositions.push_back(pos);
                frameNormals.push_back(nor);
            }
            if (uv)
                morphTexCoords->Unlock();
            return true;
        }
        // Without vertex shaders the frames stay in memory as whole records, and InterpolateFrames
        // blends from them.
        cpuFrames.resize(static_cast<size_t>(f));
        for (int32_t frame = 0; frame < f; ++frame) {
            int32_t tick = 0;
            file.Get(tick);
            ticks.push_back(tick);
            cpuFrames[frame].resize(v);
            file.Read(cpuFrames[frame].data(), size_t(v) * sizeof(RenderUnitVertex));
        }
    } else {
        if (tooMany) {
            ShowFailure(kPositionFailed);
            return false;
        }
        if (!file.Holds(v, sizeof(RenderUnitVertex)))
            return false;
    }

    // Morph without shaders and static units: three buffers of frame 0 or of the record.
    const uint16_t flags = (morph && OldDriverFlag()) ? rozu::kBufferDynamic : 0;
    // A CPU-blended morph unit rewrites its position and normal buffers while drawing, so with the
    // old-driver flag set its buffers are made dynamic. Static units always get 0.
    m_PositionVB = MakeVertexBuffer(morph ? "m_PositionVBRUnit" : "m_PositionVBrunit", v, 12,
                                    flags, gfx::D3DFVF_XYZ);
    if (!m_PositionVB) {
        ShowFailure(kPositionFailed);
        return false;
    }
    m_NormalVB = MakeVertexBuffer(morph ? "m_NormalVBRunit" : "m_NormalVB", v, 12, flags,
                                  gfx::D3DFVF_XYZ);
    if (!m_NormalVB) {
        ShowFailure(kNormalFailed);
        return false;
    }
    m_TexVB = MakeVertexBuffer("m_TexVBRunit", v, 8, flags, 0);
    if (!m_TexVB) {
        ShowFailure(kTexFailed);
        return false;
    }
    std::vector<RenderUnitVertex> records;
    if (!morph) {
        records.resize(v);
        file.Read(records.data(), size_t(v) * sizeof(RenderUnitVertex));
    }
    // A morph unit starts on frame 0. With zero frames it falls back to the empty record list, so
    // nothing is copied, sourcePositions stays empty and BuildCollisionTriangles returns early.
    const std::vector<RenderUnitVertex>& src = morph ? cpuFrames.empty() ? records : cpuFrames[0]
                                                     : records;
    auto* p = LockFor<float>(m_PositionVB);
    auto* n = LockFor<float>(m_NormalVB);
    auto* t = LockFor<float>(m_TexVB);
    for (size_t i = 0; i < src.size(); ++i) {
        const RenderUnitVertex& r = src[i];
        if (p)
            std::memcpy(p + 3 * i, r.position, 12);
        if (n)
            std::memcpy(n + 3 * i, r.normal, 12);
        if (t) {
            t[2 * i] = r.u;
            t[2 * i + 1] = r.v;
        }
        sourcePositions.emplace_back(r.position[0], r.position[1], r.position[2]);
    }
    if (p)
        m_PositionVB->Unlock();
    if (n)
        m_NormalVB->Unlock();
    if (t)
        m_TexVB->Unlock();
    return true;
}

// Reads the triangle list and checks it against vertexCount, so the vertex count has to be read
// first. The indices stay in memory after the buffer is made, because BuildCollisionTriangles
// walks them.
bool CRenderUnit::ReadIndices(MapFileReader& file) {
    int32_t count = 0;
    if (!file.Get(count))
        return false;
    if (count < 0 || count > mapformat::kMaxBufferCount) {
        ShowFailure(kIndexFailed);
        return false;
    }
    if (!file.Holds(count, sizeof(uint16_t)))
        return false;
    indices.resize(static_cast<size_t>(count));
    file.Read(indices.data(), indices.size() * sizeof(uint16_t));
    // Leftover indices that do not fill a triangle are ignored: a count of 7 gives 2 triangles,
    // and the check below covers the first 6 indices, the same ones the draws use.
    triangleCount = static_cast<uint32_t>(count) / 3;
    // An index past the vertices would make every draw and the collision read outside them.
    for (size_t i = 0; i < size_t(triangleCount) * 3; ++i)
        if (indices[i] >= vertexCount) {
            ShowFailure(kIndexFailed);
            return false;
        }
    auto* pool = IndexPool();
    m_IndexBuffer = pool ? pool->CreateResource("ClothIB") : nullptr;
    // A count of 0 is accepted and passes null data; the unit then loads, and its draws stop at
    // the triangleCount test.
    if (!m_IndexBuffer ||
        !m_IndexBuffer->Create(gfx::D3DPT_TRIANGLELIST, static_cast<uint16_t>(count), 0,
                               count ? indices.data() : nullptr)) {
        ReleasePooled(m_IndexBuffer);
        ShowFailure(kIndexFailed);
        return false;
    }
    return true;
}

// Blends four stored frames into plain arrays, moving from current to next as fraction goes from 0
// to 1. Either output may be null to skip it. It works only on cpuFrames, so it returns false for
// static units and for units loaded for the vertex shader.
bool CRenderUnit::InterpolateFrames(int previous, int current, int next, int secondNext,
                                    float fraction, D3DXVECTOR3* positions, D3DXVECTOR3* normals,
                                    uint32_t count) const {
    // Written as a negated range test so that a NaN fraction is refused too; fraction < 0 ||
    // fraction > 1 would let it through.
    if (!(fraction >= 0.0f && fraction <= 1.0f))
        return false;
    const int n = static_cast<int>(cpuFrames.size());
    for (int f : {previous, current, next, secondNext})
        if (f < 0 || f >= n)
            return false;
    // Each stored frame holds vertexCount records, so a larger count would read past their end.
    if (count > vertexCount)
        return false;
    const auto& a = cpuFrames[previous];
    const auto& b = cpuFrames[current];
    const auto& c = cpuFrames[next];
    const auto& d = cpuFrames[secondNext];
    for (uint32_t i = 0; i < count; ++i) {
        auto pos = [](const RenderUnitVertex& r) {
            return D3DXVECTOR3(r.position[0], r.position[1], r.position[2]);
        };
        auto nor = [](const RenderUnitVertex& r) {
            return D3DXVECTOR3(r.normal[0], r.normal[1], r.normal[2]);
        };
        if (positions)
            positions[i] = CatmullRom(pos(a[i]), pos(b[i]), pos(c[i]), pos(d[i]), fraction);
        if (normals)
            normals[i] = CatmullRom(nor(a[i]), nor(b[i]), nor(c[i]), nor(d[i]), fraction);
    }
    return true;
}

// Runs the array version and copies the result into two vertex buffers with 12 bytes per vertex. A
// buffer that cannot be locked is skipped and keeps its old contents, and the result is still
// true.
bool CRenderUnit::InterpolateFrames(int previous, int current, int next, int secondNext,
                                    float fraction, rozu::cVertexBuffer* positionBuffer,
                                    rozu::cVertexBuffer* normalBuffer, uint32_t count) {
    if (!positionBuffer || !normalBuffer)
        return false;
    if (count > positionBuffer->VertexCount() || count > normalBuffer->VertexCount())
        return false;
    // Blending goes to temporary arrays first, so refused frames or a refused fraction leave both
    // buffers as they were.
    std::vector<D3DXVECTOR3> p(count), n(count);
    if (!InterpolateFrames(previous, current, next, secondNext, fraction, p.data(), n.data(),
                           count))
        return false;
    if (void* dst = positionBuffer->Lock(rozu::kLockModeWrite, 0, 0)) {
        std::memcpy(dst, p.data(), size_t(count) * 12);
        positionBuffer->Unlock();
    }
    if (void* dst = normalBuffer->Lock(rozu::kLockModeWrite, 0, 0)) {
        std::memcpy(dst, n.data(), size_t(count) * 12);
        normalBuffer->Unlock();
    }
    return true;
}

// Binds the streams for the unit's kind, then shares the index, texture and cull setup. The frame
// numbers and fraction matter only to morph units. On the vertex-shader route fraction is not used
// here, so the caller has to give it to the shader itself.
void CRenderUnit::Draw(int previous, int current, int next, int secondNext, float fraction) {
    if (!device_)
        return;
    if (IsVertexShaderMorph()) {
        const int n = static_cast<int>(framePositions.size());
        if (n == 0 || frameNormals.empty())
            return;
        int frames[4] = {previous, current, next, secondNext};
        // Each frame number is corrected on its own: with 5 frames, 3, 4, 5, 6 becomes 3, 4, 0, 0.
        // With the morph switch off all four become frame 0, so the unit shows its first pose.
        for (int& f : frames) {
            if (!MorphSwitch())
                f = 0;
            if (f < 0 || f >= n)
                f = 0;
        }
        device_->SetVertexDeclaration(morphDeclaration_);
        for (int s = 0; s < 4; ++s)
            framePositions[frames[s]]->Activate(s, 0, false);
        if (morphTexCoords)
            morphTexCoords->Activate(5, 0, false);
    } else {
        if (!m_PositionVB || !m_NormalVB || !m_TexVB)
            return;
        // With the switch off, or if the blend is refused, the buffers are drawn as they are: the
        // last blended pose, or frame 0 if none was blended yet. This differs from the shader
        // route, which goes back to frame 0.
        if (morph && MorphSwitch())
            InterpolateFrames(previous, current, next, secondNext, fraction, m_PositionVB,
                              m_NormalVB, vertexCount);
        device_->SetVertexDeclaration(basicDeclaration_);
        m_PositionVB->Activate(0, 0, false);
        m_NormalVB->Activate(1, 0, false);
        m_TexVB->Activate(3, 0, false);
    }
    if (!m_IndexBuffer || triangleCount == 0)
        return;
    m_IndexBuffer->Activate();
    rozu::cTexture* texture = m_TextureClass ? m_TextureClass->texture : nullptr;
    // Null is set on purpose when there is no texture, or the unit would be drawn with the one
    // left by the previous draw.
    device_->SetTexture(0, texture ? texture->GetD3DTexture() : nullptr);
    // Set for each draw, since a two-sided texture entry turns culling off and the state would
    // carry over to the next unit.
    device_->SetRenderState(gfx::D3DRS_CULLMODE, m_TextureClass && m_TextureClass->twoSided
                                                     ? gfx::D3DCULL_NONE
                                                     : gfx::D3DCULL_CCW);
    device_->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
}

// Appends world-space triangles to out without clearing it. A morph unit collides in its frame 0
// pose, whatever frame is being drawn, because sourcePositions holds only that one.
void CRenderUnit::BuildCollisionTriangles(const D3DXMATRIX& world,
                                          std::vector<MeshTriangle>& out) const {
    if (sourcePositions.size() < vertexCount || (!IsVertexShaderMorph() && !m_PositionVB))
        return;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        MeshTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = indices[3 * t + k];
            if (index >= sourcePositions.size())
                return;
            gfx::D3DXVec3TransformCoord(&tri.corner[k], &sourcePositions[index], &world);
        }
        D3DXVECTOR3 e1, e2, n;
        gfx::D3DXVec3Subtract(&e1, &tri.corner[1], &tri.corner[0]);
        gfx::D3DXVec3Subtract(&e2, &tri.corner[2], &tri.corner[0]);
        gfx::D3DXVec3Cross(&n, &e1, &e2);
        gfx::D3DXVec3Normalize(&tri.normal, &n);
        // Stores the plane as normal * p + d = 0. For corners (0,0,2), (1,0,2), (0,1,2) the edges
        // are (1,0,0) and (0,1,0), the normal is (0,0,1) and d is -2. Swapping two corners would
        // flip the normal, so the index order matters.
        tri.d = -gfx::D3DXVec3Dot(&tri.normal, &tri.corner[0]);
        out.push_back(tri);
    }
}

// Widens maxX and maxY to the largest distance from the centre after the divide by w, and never
// shrinks them, so the caller sets the start values and can gather several units. A point
// transformed to x = -3, y = 1, w = 2 gives 1.5 and 0.5. Units morphed by the vertex shader have
// no m_PositionVB and leave both values unchanged.
void CRenderUnit::GetProjectedExtent(float& maxX, float& maxY, const D3DXMATRIX& m) const {
    if (!m_PositionVB)
        return;
    for (const D3DXVECTOR3& p : sourcePositions) {
        gfx::D3DXVECTOR4 q;
        gfx::D3DXVec3Transform(&q, &p, &m);
        // Avoids a division by zero, which would put an infinity or NaN into the extent.
        if (q.w == 0.0f)
            continue;
        maxX = std::fmax(maxX, std::fabs(q.x / q.w));
        maxY = std::fmax(maxY, std::fabs(q.y / q.w));
    }
}

// Draws bare positions for static units only; animated and morph units are skipped. Texture and
// cull mode are not set, so the caller's states apply.
void CRenderUnit::DrawPositionsOnly() {
    if (morph || animated || !device_ || !m_PositionVB || !m_IndexBuffer || triangleCount == 0)
        return;
    // Setting an FVF replaces the current vertex declaration, so later draws with other streams
    // have to set theirs again, as Draw does.
    device_->SetFVF(gfx::D3DFVF_XYZ);
    m_PositionVB->Activate(0, 0, false);
    m_IndexBuffer->Activate();
    device_->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
}

// Draws a static unit with the given texture in place of its own and with culling off, so both
// faces show. The texture and cull mode stay set afterwards.
void CRenderUnit::DrawWithShadowTexture(gfx::IDirect3DBaseTexture9* shadowTarget) {
    if (morph || animated || !device_ || !m_PositionVB || !m_NormalVB || !m_TexVB ||
        !m_IndexBuffer || triangleCount == 0)
        return;
    device_->SetVertexDeclaration(basicDeclaration_);
    m_PositionVB->Activate(0, 0, false);
    m_NormalVB->Activate(1, 0, false);
    m_TexVB->Activate(3, 0, false);
    m_IndexBuffer->Activate();
    device_->SetTexture(0, shadowTarget);
    device_->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    device_->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, triangleCount);
}

// Takes the new device and rebuilds only the two vertex declarations; the vertex and index buffers
// are not touched here.
bool CRenderUnit::RestoreDeviceObjects(gfx::IDirect3DDevice9* device) {
    device_ = device;
    return CreateDeclarations();
}

// ---------------------------------------------------------------------------------------------

CRenderUnitMng::CRenderUnitMng() : OBJECT(false) {
    // FindRenderUnitManager looks the manager up by this class id.
    classId = WorldClassId::kRenderUnits;
    SetLayer(kRenderUnitDrawLayer);
}

CRenderUnitMng::~CRenderUnitMng() {
    delete[] units_;
}

// Only stores the values. The flag has to be in place before Load, where it decides which buffers
// morph units get; the device serves as a fallback there.
bool CRenderUnitMng::Init(gfx::IDirect3DDevice9* device, int vertexShaderFlag) {
    device_ = device;
    vertexShaderFlag_ = vertexShaderFlag;
    return true;
}

// Replaces all units with those of the file, so pointers from an earlier FindUnit become invalid.
// It stops at the first unit that fails, since the position of the next record is then unknown;
// the units read so far stay in the array.
bool CRenderUnitMng::Load(MapFileReader& file) {
    MapTextureSet* textures = FindMapTextureSet();
    if (!textures)
        return false;
    int32_t count = 0;
    // Tests the count against the smallest possible record size, so a damaged count is refused
    // before the array is allocated.
    if (!file.Get(count) || !file.Holds(count, mapformat::kMinUnitRecordBytes))
        return false;
    delete[] units_;
    units_ = new CRenderUnit[static_cast<size_t>(count)];
    unitCount_ = count;
    // The engine's current device is preferred, and the one given to Init is used only when there
    // is none.
    gfx::IDirect3DDevice9* device = rozu::EngineDevice() ? rozu::EngineDevice() : device_;
    for (int32_t i = 0; i < count; ++i)
        if (!units_[i].Load(file, device, textures, vertexShaderFlag_ != 0))
            return false;
    return true;
}

// Linear search that returns the first match if an id occurs twice. The manager keeps ownership of
// the unit.
CRenderUnit* CRenderUnitMng::FindUnit(int32_t unitId) {
    for (int32_t i = 0; i < unitCount_; ++i)
        if (units_[i].id == unitId)
            return &units_[i];
    return nullptr;
}

// Returns 1 for any message, handled or not. For the device-restored message param carries the new
// device pointer.
intptr_t CRenderUnitMng::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case kMsgMorphSwitch:
            MorphSwitch() = MorphSwitch() ? 0 : 1;
            break;
        case kMsgDeviceLost:
            for (int32_t i = 0; i < unitCount_; ++i)
                units_[i].InvalidateDeviceObjects();
            break;
        case kMsgDeviceRestored:
            for (int32_t i = 0; i < unitCount_; ++i)
                units_[i].RestoreDeviceObjects(reinterpret_cast<gfx::IDirect3DDevice9*>(param));
            break;
        default:
            break;
    }
    return 1;
}

// Only the first object of the class is looked at; the result is null if there is none or if it is
// not a CRenderUnitMng.
CRenderUnitMng* FindRenderUnitManager() {
    return dynamic_cast<CRenderUnitMng*>(FindFirstObjectOfClass(WorldClassId::kRenderUnits));
}
