#pragma once
// The frame's model draw lists: owners queue their instances' parts once per frame (opaque or
// blended) and the weapon add-ons hanging on them; the shell's draw pass has the manager draw
// each list in one batch and then empties it. Fixed arrays with counters: queueing allocates
// nothing.
#include <cstdint>

#include "model/ModelFiles.h"
#include "platform/gfx/Device.h"

class OBJECT;
struct ModelInstance;
struct ModelPartMesh;
struct AddOnMesh;

constexpr int kOpaqueListCapacity = 8000;
constexpr int kBlendedListCapacity = 2000;
constexpr int kAddOnListCapacity = 8000;
constexpr int32_t kNoOwner = 0xFFFF;
constexpr int32_t kPlayerClass = 49;
constexpr int kInstanceQuery = 1024;  // an owner's answer: its model instance's address

// The CPU path's buffers: 6,000 vertices of 36 bytes for parts, 6,000 positions for shadows.
constexpr int kCpuVertexCapacity = 6000;
constexpr int kCpuVertexStride = 36;
constexpr uint32_t kCpuVertexFvf = 0x2C2;

struct ModelDrawEntry {
    int32_t ownerIndex = kNoOwner;
    OBJECT* owner = nullptr;
    ModelInstance* instance = nullptr;
    ModelPartMesh* mesh = nullptr;
    uint8_t blended = 0;
    float fade = 0;
    uint8_t slot = 0;
    int32_t ownerClass = 0;
};

struct AddOnDrawEntry {
    int32_t ownerIndex = kNoOwner;
    OBJECT* owner = nullptr;
    // The owner's model instance; null for a mesh queued without one (QueueDraw), which is
    // then drawn rigid at its matrix.
    ModelInstance* instance = nullptr;
    AddOnMesh* mesh = nullptr;
    const modelfiles::Matrix* matrix = nullptr;  // an owner's bone, read when the list is drawn
    float fade = 1.0f;
    uint8_t flag = 0;
    // Queued by QueueDraw: drawn rigid at its own copy of the matrix (kept), not at an
    // instance's bone. The object that queued it (a flying arrow, an item on the ground) may be
    // gone by the time the list is drawn, in the next frame's character pass.
    uint8_t withoutOwner = 0;
    modelfiles::Matrix kept{};
};

struct ModelDrawLists {
    ModelDrawEntry opaque[kOpaqueListCapacity];
    int opaqueCount = 0;
    ModelDrawEntry blended[kBlendedListCapacity];
    int blendedCount = 0;
    AddOnDrawEntry addOns[kAddOnListCapacity];
    int addOnCount = 0;
};

ModelDrawLists& DrawLists();
// Count 0 and every entry zeroed.
void ClearOpaqueList();
void ClearBlendedList();
void ClearAddOnList();
bool AppendAddOnEntry(const AddOnDrawEntry& e);

// One vertex of the CPU path's buffer (FVF 0x2C2).
struct CpuSkinVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(CpuSkinVertex) == kCpuVertexStride);

// What the CPU path lights with: the instance's colours on a 0-255 scale (material times n.l
// plus the ambient), a second light and the light direction.
struct CpuLight {
    float direction[3] = {0, 0.5f, -0.5f};
    float material[3] = {255, 255, 255};
    float ambient[3] = {0, 0, 0};
    float secondDirection[3] = {0, 0, 0};
    float secondIntensity = 0;
    uint8_t alpha = 255;
    float add = 0;  // added to every channel (the faded-in glow of a blended entry)
};

// Skins count vertices of format k (1..4) from src: position and normal blended over the
// palette by the vertex's weights (the last weight is 1 minus the others) and its index
// bytes, the normal normalised, lit per vertex, uv moved by the cell origin. An index byte
// naming no palette matrix uses matrix 0.
void SkinVerticesCpu(const uint8_t* src, int k, int count, const modelfiles::Matrix* palette,
                     int paletteCount, const CpuLight& light, float cellU, float cellV,
                     CpuSkinVertex* out);
// The diffuse and specular colours of one lit channel sum (0..510): the part above full
// brightness goes into the specular colour.
void SplitLight(const float sum[3], uint8_t alpha, uint32_t* diffuse, uint32_t* specular);

// One shadow volume mesh: the body's skinned one (32-byte vertices: position, weight of the
// first bone, two palette bytes, two unread bytes, normal) or a weapon's rigid one (28 bytes:
// position, normal, one unread word).
struct ShadowMesh {
    platform::gfx::IDirect3DVertexBuffer9* vertices = nullptr;
    platform::gfx::IDirect3DIndexBuffer9* indices = nullptr;
    uint32_t boneCount = 0;
    uint8_t bones[256] = {};
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    bool oversizeLogged = false;  // the CPU path said once that the mesh does not fit
};
constexpr int kShadowSkinnedStride = 32;
constexpr int kShadowRigidStride = 28;
constexpr float kShadowExtrusion = 30.0f;

// Moves a shadow vertex 30 units along the light direction when d = (-normal) . light is
// positive, else leaves it where it is.
void ExtrudeShadowVertex(const float position[3], const float normal[3], const float light[3],
                         float out[3]);
