// Skinned drawing: the frame's draw lists, the skinning shaders and the CPU skinning path, the
// direct draws of the pre-game screens and the silhouette of the render-to-texture pass.
#include "model/ModelDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "model/DrawHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

// Shared by the queueing methods, which append, and RenderDrawLists, which draws the list it is
// given. Entries hold plain pointers to instances, meshes and owners, so what they point at must
// outlive the drawing; DrawEntry checks a listed owner again just before use.
ModelDrawLists g_lists;

// Applied to an instance's colours while WorldLight().mode is 1: a red of 1.3 comes out as 1.0.
// The alpha component is left alone.
constexpr float kLightModeScale = 0.7692308f;  // 1 / 1.3
// These number the first index of shaders_ and of kShaderPrefixes alike, so a new variant needs
// its place in both, and the bounds in SkinShader and the loop in LoadSkinShaders widened with it.
constexpr int kShaderPlain = 0, kShaderSilhouette = 1, kShaderSecondLight = 2;
constexpr const char* kShaderPrefixes[3] = {"", "S", "DL"};
// Added to the three registers below when wideConstants is set, which makes room for a longer
// palette: 93 becomes 133, so registers 9 to 132 hold 41 whole bones instead of 28.
constexpr int kWideShift = 40;
// The palette starts at register 9 and takes three registers a bone, so 28 bones fill 9 to 92 and
// 93 is the first one free. A larger palette without the shift would run over these values.
constexpr int kRegSecondLight = 93, kRegCell = 94, kRegHeight = 95;

using modeldraw::BlendFadedByFactor;
using modeldraw::Const4;
using modeldraw::FloatBits;
using modeldraw::Rows3;
using modeldraw::RS;
using modeldraw::TS;

// The slot and instance tests come first because SortByTexture indexes the instance's texture
// array with this slot as soon as the answer is true.
bool OwnerClassSorts(const ModelDrawEntry& e) {
    if (!e.owner || e.slot >= kModelPartSlots || !e.instance)
        return false;
    const int c = e.owner->classId;
    return c == 46 || c == 47 || c == kPlayerClass;
}

// Orders the list by part texture where the owners are characters, pets or players and the
// slots real; every other entry keeps its place ahead of them, and equal keys keep their order
// (a stable sort by these keys). Each entry's key is read once; a part list holds few distinct
// textures, so the entries are counted into one bucket per texture (in texture order) and move
// once, through a buffer kept from frame to frame.
void SortByTexture(ModelDrawEntry* list, int count) {
    // Static so that their capacity carries over between calls and a settled scene allocates
    // nothing. The buffers are shared by all calls, so one sort has to end before another starts.
    static std::vector<uintptr_t> keys;  // the texture of a sorting entry, 0 for the others
    static std::vector<uint8_t> sorts;
    static std::vector<uintptr_t> textures;
    static std::vector<int> bucket;  // per entry: its texture's bucket; then each bucket's start
    static std::vector<int> starts;
    static std::vector<ModelDrawEntry> moved;
    const size_t n = static_cast<size_t>(count);
    keys.resize(n);
    sorts.resize(n);
    textures.clear();
    bool inOrder = true, sortedSeen = false;
    uintptr_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelDrawEntry& e = list[i];
        const bool s = OwnerClassSorts(e);
        const uintptr_t t = s ? reinterpret_cast<uintptr_t>(e.instance->textures[e.slot]) : 0u;
        sorts[i] = s ? 1 : 0;
        keys[i] = t;
        // A list counts as in order when no unsorted entry follows a sorting one and the textures
        // never step down. Such a list is left untouched, which spares the copying below.
        if (s) {
            inOrder = inOrder && (!sortedSeen || last <= t);
            sortedSeen = true;
            last = t;
            textures.push_back(t);
        } else {
            inOrder = inOrder && !sortedSeen;
        }
    }
    if (inOrder)
        return;
    // Reduces the textures to a sorted set without repeats; a texture's place in it is its bucket
    // number.
    std::sort(textures.begin(), textures.end());
    textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
    bucket.resize(n);
    // One place longer than the set, because bucket b is counted at b + 1. The running sum then
    // turns counts into start positions without a second array.
    starts.assign(textures.size() + 1, 0);
    int others = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!sorts[i]) {
            ++others;
            continue;
        }
        // The key was pushed into textures in the first loop, so lower_bound lands on the exact
        // match and the bucket is always in range.
        const int b = static_cast<int>(std::lower_bound(textures.begin(), textures.end(), keys[i]) -
                                       textures.begin());
        bucket[i] = b;
        ++starts[static_cast<size_t>(b) + 1];
    }
    // The unsorted entries take the front, so the first bucket starts behind them. With 2 others,
    // 3 entries of texture A and 1 of B, starts goes from {0, 3, 1} to {2, 5, 6}: A fills places 2
    // to 4, B place 5, and the last value is the list's length.
    starts[0] = others;
    for (size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    // The entries are written back over the list they come from, so they are read from this copy;
    // moving them in place would overwrite some not yet placed.
    moved.assign(list, list + count);
    int ahead = 0;
    for (size_t i = 0; i < n; ++i) {
        // Each start moves on by one as it is used, and the entries are visited in list order, so
        // those with the same texture keep their order.
        const int to = sorts[i] ? starts[static_cast<size_t>(bucket[i])]++ : ahead++;
        list[to] = moved[i];
    }
}

// Column of cell i in a texture split into 4 by 4 cells. Cell 6 lies in column 2 of row 1, which
// gives u 0.5 here and v 0.25 from CellV.
float CellU(int i) {
    return static_cast<float>(i % 4) * 0.25f;
}
// The row wraps after four, so cell 16 reads the same place as cell 0.
float CellV(int i) {
    return static_cast<float>((i / 4) % 4) * 0.25f;
}

// Logged once per mesh: a combination too large for the CPU path's buffer.
void LogOversize(ModelPartMesh* mesh, int vertices) {
    if (mesh->oversizeLogged)
        return;
    // Set before logging and never cleared here, since the same mesh would otherwise fill the log
    // once per combination and frame.
    mesh->oversizeLogged = true;
    LogLine("Skin part too large for the CPU buffer (%d vertices), not drawn", vertices);
}

// Cuts the fraction off instead of rounding: 127.5 becomes 127.
uint32_t Clamp255(float v) {
    return v <= 0 ? 0u : (v >= 255.0f ? 255u : static_cast<uint32_t>(v));
}

// Palette matrix of skin bone id: offset x skin-bone matrix, scaled, moved to the position.
Matrix PaletteMatrix(const ModelInstance& inst, uint32_t id, bool withPosition) {
    // An id without an offset matrix uses the identity, and one without a bone keeps the offset
    // alone, so such vertices stay in their bind place instead of reading past the arrays.
    const BoneNode* root = inst.skeletonRoot;
    Matrix offset =
        root && id < root->offsets.size() ? root->offsets[id] : modelfiles::IdentityMatrix();
    const Matrix* bone = id < inst.skinBones.size() ? inst.skinBones[id] : nullptr;
    Matrix m = offset;
    if (bone)
        gfx::D3DXMatrixMultiply(&m, &offset, bone);
    const SkeletonEntry* e = inst.Skeleton();
    const float scale = e ? e->Scale() : 1.0f;
    // The scale is multiplied on after the bone, so it stretches the bone's own translation as
    // well. The usual scale of 1 skips two matrix calls.
    if (scale != 1.0f) {
        Matrix s, t;
        gfx::D3DXMatrixScaling(&s, scale, scale, scale);
        gfx::D3DXMatrixMultiply(&t, &m, &s);
        m = t;
    }
    // The position is added after scaling; added earlier, a scale of 2 would also double the
    // body's distance from the world's origin.
    if (withPosition) {
        m._41 += inst.world._41;
        m._42 += inst.world._42;
        m._43 += inst.world._43;
    }
    return m;
}

// Makes the shaders' palette entry of skin bone id for the batch of draws stamped `stamp`: the
// matrix's first three columns as rows (its transpose's first three rows).
[[gnu::noinline]] void FillPaletteEntry(const ModelInstance& inst, uint32_t id, uint64_t stamp,
                                        ModelInstance::PaletteEntry& p) {
    // Row r ends up as _1r, _2r, _3r, _4r, with the translation in the fourth place, so the dot
    // product of a position (x, y, z, 1) with a row gives one transformed coordinate. The last
    // matrix column is dropped because it is constant for these transforms.
    const Matrix m = PaletteMatrix(inst, id, true);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.rows[4 * r + c] = m.m[c][r];
    // Marks the entry as made for this batch; BuildPalette copies it unmade until paletteStamp_
    // moves on.
    p.stamp = stamp;
}

// The combination's palette: its bone ids up to the first that names no skin bone. Fills the
// matrices (matrices non-null, the CPU path) or the shaders' rows (rows non-null); the count.
// A part draws with up to 28 bones, most of them made already by an earlier draw of the batch,
// so the loop is mostly the copy.
int BuildPalette(ModelInstance& inst, const modelfiles::SkinCombination& c, int size,
                 uint64_t stamp, Matrix* matrices, float* rows) {
    const size_t bones = inst.skinBones.size();
    const uint32_t* ids = c.bones.data();
    // Callers give room for kSkinPaletteSize bones, so a part that claims more is cut to that.
    const int limit = std::min(size, modelfiles::kSkinPaletteSize);
    int n = 0;
    if (matrices) {
        // A changed bone count throws all the entries away, since they are indexed by skin bone id
        // and belong to the former skeleton.
        if (inst.paletteMatrices.size() != bones)
            inst.paletteMatrices.assign(bones, ModelInstance::PaletteMatrix{});
        ModelInstance::PaletteMatrix* entries = inst.paletteMatrices.data();
        for (; n < limit; ++n) {
            const uint32_t id = ids[n];
            // Palette places must match the indices stored in the vertices, so the walk stops at a
            // bad id instead of skipping it; skipping would shift all later bones down by one.
            if (id >= bones)  // the 0xFFFFFFFF end mark included
                break;
            ModelInstance::PaletteMatrix& p = entries[id];
            // Combinations and parts of one instance share bones, and this makes each matrix once
            // per batch. The bones therefore must not change between raising the stamp and the
            // batch's last draw.
            if (p.stamp != stamp) {
                p.matrix = PaletteMatrix(inst, id, true);
                p.stamp = stamp;
            }
            matrices[n] = p.matrix;
        }
        // Callers skip the combination on 0, which happens when its very first id names no skin
        // bone.
        return n;
    }
    if (inst.palette.size() != bones)
        inst.palette.assign(bones, ModelInstance::PaletteEntry{});
    ModelInstance::PaletteEntry* entries = inst.palette.data();
    for (; n < limit; ++n) {
        const uint32_t id = ids[n];
        if (id >= bones)  // the 0xFFFFFFFF end mark included
            break;
        ModelInstance::PaletteEntry& p = entries[id];
        if (p.stamp != stamp) [[unlikely]]
            FillPaletteEntry(inst, id, stamp, p);
        // Twelve floats a bone, which is three registers: bone n of the palette lands at register
        // 9 + 3n when the rows are uploaded.
        if (rows)
            std::memcpy(rows + 12 * n, p.rows, sizeof p.rows);
    }
    return n;
}

// Asks the cache for the shaders' palette entries a listed draw will read, a draw ahead of
// it: the list goes in texture order, so the body's entries were last touched a sweep of other
// bodies ago. Reads nothing the draw does not read itself and changes nothing. (Fetching the
// bone matrices too, a pointer further, cost the loop as much as it saved the fills.)
void PrefetchPalette(const ModelDrawEntry& e) {
    const ModelInstance* inst = e.instance;
    const ModelPartMesh* part = e.mesh;
    if (!inst || !part)
        return;
    // An instance that has not been drawn by the shaders yet has an empty palette, so the first id
    // already ends the walk. The limit and the stop match BuildPalette's, which keeps the
    // addresses inside the vector.
    const size_t bones = inst->palette.size();
    const ModelInstance::PaletteEntry* entries = inst->palette.data();
    const int limit = std::min(part->paletteSize, modelfiles::kSkinPaletteSize);
    for (const modelfiles::SkinCombination& c : part->combinations)
        for (int n = 0; n < limit; ++n) {
            const uint32_t id = c.bones[static_cast<size_t>(n)];
            if (id >= bones)
                break;
            __builtin_prefetch(entries + id);
            // A loop that only prefetches counts as one without effects, which the optimiser
            // drops whole; the empty statement is one it must keep.
            asm volatile("");
        }
}

}  // namespace

// ---- lists ----

ModelDrawLists& DrawLists() {
    return g_lists;
}

void ClearOpaqueList() {
    // Resets the used entries as well as the count, so no pointer to an instance or owner of a
    // past frame stays behind in the list. Entries beyond the count are already in their default
    // state.
    std::fill(g_lists.opaque, g_lists.opaque + g_lists.opaqueCount, ModelDrawEntry{});
    g_lists.opaqueCount = 0;
}
void ClearBlendedList() {
    std::fill(g_lists.blended, g_lists.blended + g_lists.blendedCount, ModelDrawEntry{});
    g_lists.blendedCount = 0;
}
void ClearAddOnList() {
    std::fill(g_lists.addOns, g_lists.addOns + g_lists.addOnCount, AddOnDrawEntry{});
    g_lists.addOnCount = 0;
}
// A full list refuses the entry and returns false. AddOnAtBones does not look at the answer, so an
// add-on beyond the capacity is simply not drawn that frame.
bool AppendAddOnEntry(const AddOnDrawEntry& e) {
    if (g_lists.addOnCount >= kAddOnListCapacity)
        return false;
    g_lists.addOns[g_lists.addOnCount++] = e;
    return true;
}

// ---- CPU skinning ----

void SplitLight(const float sum[3], uint8_t alpha, uint32_t* diffuse, uint32_t* specular) {
    // Light beyond 255 cannot be held in the diffuse colour, so the excess goes into specular,
    // which the device adds after texturing. A sum of 300 gives diffuse 255 and specular 45; 510
    // is the most both can hold, hence the clamp.
    uint32_t d[3], s[3];
    for (int i = 0; i < 3; ++i) {
        const float v = std::min(std::max(sum[i], 0.0f), 510.0f);
        d[i] = Clamp255(v);
        s[i] = Clamp255(v - 255.0f);
    }
    *diffuse = (uint32_t(alpha) << 24) | (d[0] << 16) | (d[1] << 8) | d[2];
    *specular = (s[0] << 16) | (s[1] << 8) | s[2];
}

// Reads packed vertices with k influences: position (12 bytes), k - 1 float weights, four index
// bytes, normal (12) and texture coordinates (8), so 44 bytes for k = 3. k must be 1 to 4, as the
// weights and indices have four places; the callers check this. The output has one fixed layout
// whatever k is.
void SkinVerticesCpu(const uint8_t* src, int k, int count, const Matrix* palette, int paletteCount,
                     const CpuLight& light, float cellU, float cellV, CpuSkinVertex* out) {
    const int stride = modelfiles::SkinVertexStride(k);
    // An empty palette has to stop here, because bone 0 is the fallback for bad indices further
    // down.
    if (stride <= 0 || paletteCount <= 0)
        return;
    const int weights = k - 1;
    for (int v = 0; v < count; ++v) {
        const uint8_t* p = src + static_cast<size_t>(v) * static_cast<size_t>(stride);
        float pos[3], w[4] = {1, 0, 0, 0};
        std::memcpy(pos, p, 12);
        // The last weight is not stored but is what the others leave of 1: weights 0.5 and 0.3
        // give a third of 0.2. With k = 1 nothing is read and the single bone gets the full 1.
        float rest = 1.0f;
        for (int i = 0; i < weights; ++i) {
            std::memcpy(&w[i], p + 12 + 4 * i, 4);
            rest -= w[i];
        }
        w[weights] = rest;
        const uint8_t* idx = p + 12 + 4 * weights;
        float nrm[3], uv[2];
        std::memcpy(nrm, idx + 4, 12);
        std::memcpy(uv, idx + 16, 8);
        float op[3] = {0, 0, 0}, on[3] = {0, 0, 0};
        for (int i = 0; i < k; ++i) {
            // An index past the palette falls back to its first matrix. That can happen when
            // BuildPalette stopped early at an id without a bone.
            const int b = idx[i] < paletteCount ? idx[i] : 0;
            const Matrix& m = palette[b];
            const float wi = w[i];
            op[0] += wi * (pos[0] * m._11 + pos[1] * m._21 + pos[2] * m._31 + m._41);
            op[1] += wi * (pos[0] * m._12 + pos[1] * m._22 + pos[2] * m._32 + m._42);
            op[2] += wi * (pos[0] * m._13 + pos[1] * m._23 + pos[2] * m._33 + m._43);
            // Normals are directions, so they take the rotation part and leave out the translation
            // row.
            on[0] += wi * (nrm[0] * m._11 + nrm[1] * m._21 + nrm[2] * m._31);
            on[1] += wi * (nrm[0] * m._12 + nrm[1] * m._22 + nrm[2] * m._32);
            on[2] += wi * (nrm[0] * m._13 + nrm[1] * m._23 + nrm[2] * m._33);
        }
        // Blending several bones and the model's scale both change the normal's length, which
        // would dim or brighten the light. A normal of length zero is left as it is instead of
        // being divided by zero.
        const float len = std::sqrt(on[0] * on[0] + on[1] * on[1] + on[2] * on[2]);
        if (len > 0)
            on[0] /= len, on[1] /= len, on[2] /= len;
        // The direction points towards the light: a normal along it gets the full value, and one
        // facing away is held at 0 so it cannot subtract from the ambient part.
        const float l = std::max(0.0f, on[0] * light.direction[0] + on[1] * light.direction[1] +
                                           on[2] * light.direction[2]);
        float sum[3];
        // The sums are on a scale of 0 to 255 but may exceed it; SplitLight deals with the excess.
        for (int i = 0; i < 3; ++i)
            sum[i] = l * light.material[i] + light.ambient[i] + light.add;
        // An unclamped, bluish addition on top of the main light. Facing it fully at intensity 0.5
        // adds 130 to red and green and 165.75 to blue.
        if (light.secondIntensity != 0.0f) {
            const float l2 =
                std::max(0.0f, on[0] * light.secondDirection[0] + on[1] * light.secondDirection[1] +
                                   on[2] * light.secondDirection[2]);
            const float tint[3] = {200, 200, 255};
            for (int i = 0; i < 3; ++i)
                sum[i] += l2 * 1.3f * tint[i] * light.secondIntensity;
        }
        CpuSkinVertex& o = out[v];
        o.x = op[0], o.y = op[1], o.z = op[2];
        SplitLight(sum, light.alpha, &o.diffuse, &o.specular);
        // Both coordinate sets get the same values, because the skin stage reads its second
        // texture with set 1 while stage 0 uses set 0.
        o.u0 = o.u1 = uv[0] + cellU;
        o.v0 = o.v1 = uv[1] + cellV;
    }
}

// ---- shaders ----

bool D3DModel::LoadSkinShaders() {
    // The CPU path needs no shaders, so having nothing to load counts as success.
    if (renderMode != kRenderModeShader || !device_)
        return true;
    // Lets the method be called again, for example after a change of folder, without leaking the
    // earlier objects; it also guarantees that a shader which fails to load below stays null.
    ReleaseShaders();
    for (int n = 1; n <= 4; ++n) {
        const int w = n - 1;
        // Indexed by the number of stored weights. The first place is a filler, since a
        // one-influence vertex stores none and gets no weight element.
        const uint8_t types[4] = {0, gfx::D3DDECLTYPE_FLOAT1, gfx::D3DDECLTYPE_FLOAT2,
                                  gfx::D3DDECLTYPE_FLOAT3};
        // The four index bytes follow the weights: offset 12 for one influence, 20 for three, 24
        // for four. These offsets must agree with what SkinVerticesCpu reads.
        const uint16_t idxAt = static_cast<uint16_t>(12 + 4 * w);
        std::vector<gfx::D3DVERTEXELEMENT9> pos, full;
        pos.push_back({0, 0, gfx::D3DDECLTYPE_FLOAT3, gfx::D3DDECLMETHOD_DEFAULT,
                       gfx::D3DDECLUSAGE_POSITION, 0});
        if (w > 0)
            pos.push_back(
                {0, 12, types[w], gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_BLENDWEIGHT, 0});
        pos.push_back({0, idxAt, gfx::D3DDECLTYPE_D3DCOLOR, gfx::D3DDECLMETHOD_DEFAULT,
                       gfx::D3DDECLUSAGE_BLENDINDICES, 0});
        // Copied before the end mark goes in, so that the normal and texture coordinate can still
        // be appended. Both declarations describe the same vertex buffer; the short one merely
        // ignores the tail.
        full = pos;
        full.push_back({0, static_cast<uint16_t>(idxAt + 4), gfx::D3DDECLTYPE_FLOAT3,
                        gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_NORMAL, 0});
        full.push_back({0, static_cast<uint16_t>(idxAt + 16), gfx::D3DDECLTYPE_FLOAT2,
                        gfx::D3DDECLMETHOD_DEFAULT, gfx::D3DDECLUSAGE_TEXCOORD, 0});
        pos.push_back(gfx::D3DDECL_END());
        full.push_back(gfx::D3DDECL_END());
        device_->CreateVertexDeclaration(pos.data(), &posDecl_[w]);
        device_->CreateVertexDeclaration(full.data(), &fullDecl_[w]);
        for (int variant = 0; variant < 3; ++variant) {
            char name[40];
            // With wide constants, the second-light variant for three influences is called
            // "WDLskinmesh3.vso"; the plain one without them is "skinmesh3.vso".
            std::snprintf(name, sizeof name, "%s%sskinmesh%d.vso", wideConstants ? "W" : "",
                          kShaderPrefixes[variant], n);
            const std::string path = shaderFolder.empty() ? name : shaderFolder + "/" + name;
            std::vector<uint8_t> bytes;
            bool made = false;
            if (platform::fs::ReadWholeFile(path, bytes) && bytes.size() >= 4) {
                // Shader code is read as 32-bit words, so the length is rounded up with zeros: 10
                // bytes become 12.
                bytes.resize((bytes.size() + 3) / 4 * 4, 0);
                gfx::SetShaderName(name);
                made =
                    device_->CreateVertexShader(reinterpret_cast<const gfx::DWORD*>(bytes.data()),
                                                &shaders_[variant][w]) == gfx::D3D_OK;
            }
            if (!made) {
                shaders_[variant][w] = nullptr;
                // Nothing can be drawn in shader mode without the plain variant, so its failure
                // ends the loading. What was made so far stays until ReleaseShaders.
                if (variant == kShaderPlain) {
                    platform::base::MessageBox("Shader not found", "ERROR");
                    return false;
                }
                // Leaves the variant loop alone and goes on with the next influence count, so
                // without an S shader the DL one of that count is not tried either. DrawEntry
                // draws with the plain shader where DL is null.
                break;  // the S and DL variants are optional
            }
        }
    }
    Const4(device_, 1, 0.0f, 0.5f, -0.5f, 0.0f);
    return true;
}

// Pointers are set to null after release, so a second call does nothing and SkinShader answers
// null until the next load.
void D3DModel::ReleaseShaders() {
    for (auto& row : shaders_)
        for (auto*& s : row)
            if (s) {
                s->Release();
                s = nullptr;
            }
    for (int i = 0; i < 4; ++i) {
        if (fullDecl_[i])
            fullDecl_[i]->Release();
        if (posDecl_[i])
            posDecl_[i]->Release();
        fullDecl_[i] = posDecl_[i] = nullptr;
    }
}

// Null both for a variant or influence count out of range and for a shader that was not loaded.
// DrawEntry relies on this to find out whether the second-light variant exists.
gfx::IDirect3DVertexShader9* D3DModel::SkinShader(int variant, int influences) const {
    if (variant < 0 || variant > 2 || influences < 1 || influences > 4)
        return nullptr;
    return shaders_[variant][influences - 1];
}
gfx::IDirect3DVertexDeclaration9* D3DModel::FullDeclaration(int influences) const {
    return influences >= 1 && influences <= 4 ? fullDecl_[influences - 1] : nullptr;
}
gfx::IDirect3DVertexDeclaration9* D3DModel::PositionDeclaration(int influences) const {
    return influences >= 1 && influences <= 4 ? posDecl_[influences - 1] : nullptr;
}

// ---- queueing ----

void D3DModel::AddOnAtBones(ModelInstance* inst, int32_t ownerIndex, float fade, uint8_t flag) {
    D3DAddOn* addOns = AddOnManager();
    if ((!inst->weaponAddOn && !inst->handProp) || !addOns || !inst->skeletonRoot)
        return;
    OBJECT* owner = ownerIndex == kNoOwner ? nullptr : ObjectAt(ownerIndex);
    auto queue = [&](AddOnMesh* mesh, const BoneNode* bone) {
        // A bone without a matrix is passed over. Otherwise the entry's matrix would point outside
        // boneMatrices.
        if (!bone || bone->index >= inst->boneMatrices.size())
            return;
        AddOnDrawEntry e;
        e.ownerIndex = ownerIndex;
        e.owner = owner;
        e.instance = inst;
        e.mesh = mesh;
        // Points at the instance's matrix instead of copying it, because the queueing methods call
        // PrepareBones after this and the add-on should follow the new pose. The vector therefore
        // must not be resized between PrepareBones and the drawing.
        e.matrix = &inst->boneMatrices[bone->index];
        e.fade = fade;
        e.flag = flag;
        AppendAddOnEntry(e);
    };
    // The hand prop (the West hall's bouquet) stays in the left hand through every motion,
    // whatever the weapon does.
    if (inst->handProp)
        queue(inst->handProp, inst->attachBones[2] ? inst->attachBones[2]
                                                   : inst->skeletonRoot->FindByName("Bip01 L Hand"));
    if (!inst->weaponAddOn)
        return;
    const int32_t hideStart =
        modelfiles::HeaderI32(inst->header.data(), modelfiles::kAniHideStartOffset);
    const int32_t hideEnd =
        modelfiles::HeaderI32(inst->header.data(), modelfiles::kAniHideEndOffset);
    // A start of 0 means that the animation never hides the weapon. Otherwise both ends belong to
    // the span: with 10 and 20 the weapon is away from time 10 up to and including 20.
    const bool hidden = hideStart != 0 && inst->time >= static_cast<float>(hideStart) &&
                        inst->time <= static_cast<float>(hideEnd);
    inst->addOnShown = hidden ? 0 : 1;
    if (hidden)
        return;
    AddOnMesh* weapon = inst->weaponAddOn;
    // A skinned weapon is queued once at the left hand, found by name if no attach bone is set. A
    // rigid one is queued at the first attach bone and again at the second if there is one, so the
    // same mesh can appear twice.
    if (weapon->skinned) {
        queue(weapon, inst->attachBones[2] ? inst->attachBones[2]
                                           : inst->skeletonRoot->FindByName("Bip01 L Hand"));
    } else {
        queue(weapon, inst->attachBones[0]);
        if (inst->attachBones[1])
            queue(weapon, inst->attachBones[1]);
    }
}

namespace {

// Compares bits and not values, so 0 and -0 count as different and a NaN equals itself. At worst
// this costs a needless recalculation.
bool SameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Whether the bone matrices PrepareBones would make now are those it made last: the same tree,
// the same inputs (every local matrix of the walk, the model matrix, the turn, the position and
// the attach step) bit for bit, and the matrices untouched since.
bool PreparedBonesHold(const ModelInstance& inst, bool attach) {
    const ModelInstance::PreparedBones& p = inst.prepared;
    const BoneNode* root = inst.skeletonRoot;
    // The cheap comparisons come first, and most changes already show here before the whole tree
    // is compared.
    if (!p.valid || p.root != root || !root || p.attach != attach || p.turnBone != inst.turnBone ||
        !SameBits(&p.turnAngle, &inst.turnAngle, sizeof p.turnAngle) ||
        !SameBits(&p.parent, &inst.modelMatrix, sizeof p.parent) || p.scale != DrawScale(inst))
        return false;
    // The position matters just when add-ons are in use, because UpdateAttachMatrices then adds it
    // to the attach bones' matrices. Without them the bone matrices do not depend on it.
    if (attach && (!SameBits(p.world, &inst.world._41, sizeof p.world) ||
                   p.attachBones[0] != inst.attachBones[0] || p.attachBones[1] != inst.attachBones[1]))
        return false;
    const std::vector<BoneNode::WalkStep>& walk = root->walk;
    // Both lengths must match before the loops below index one array by the other's size.
    if (p.locals.size() != walk.size() || p.matrices.size() != inst.boneMatrices.size())
        return false;
    for (size_t k = 0; k < walk.size(); ++k)
        if (!SameBits(&p.locals[k], &walk[k].bone->local, sizeof(Matrix)))
            return false;
    // Equal inputs are not enough, since the matrices can be written from elsewhere:
    // RenderInstance, for one, makes them from an identity parent. Comparing the results catches
    // that.
    return p.matrices.empty() ||
           SameBits(p.matrices.data(), inst.boneMatrices.data(), p.matrices.size() * sizeof(Matrix));
}

void RememberPreparedBones(ModelInstance& inst, bool attach) {
    ModelInstance::PreparedBones& p = inst.prepared;
    const BoneNode* root = inst.skeletonRoot;
    // The record compares the locals listed in the root's walk, so it is valid just when the
    // matrices are made from that same tree, the one below the root's child. For another model
    // root it stays invalid and the bones are made each time.
    p.valid = root && !root->walk.empty() && inst.ModelRoot() == root->child.get();
    if (!p.valid)
        return;
    p.attach = attach;
    p.root = root;
    p.turnBone = inst.turnBone;
    p.turnAngle = inst.turnAngle;
    p.parent = inst.modelMatrix;
    p.scale = DrawScale(inst);
    p.world[0] = inst.world._41, p.world[1] = inst.world._42, p.world[2] = inst.world._43;
    p.locals.resize(root->walk.size());
    for (size_t k = 0; k < root->walk.size(); ++k)
        p.locals[k] = root->walk[k].bone->local;
    // Taken after UpdateAttachMatrices has run, so the attach bones' copies already include the
    // world position, as PreparedBonesHold will find them.
    p.matrices = inst.boneMatrices;
    for (int i = 0; i < 2; ++i) {
        const BoneNode* b = inst.attachBones[i];
        p.attachBones[i] = b;
        // Remembers whether a reference was written as well as its value, so that PrepareBones
        // neither follows a null bone nor restores a value that was never taken.
        p.referenceSet[i] = attach && b && b->index < inst.boneMatrices.size();
        if (p.referenceSet[i])
            p.references[i] = b->reference;
    }
}

}  // namespace

// Brings the bone matrices up to date for the coming draw, either by finding that the last ones
// still hold or by making them anew. The queueing methods call it last, after add-on entries have
// taken pointers to the matrices.
void D3DModel::PrepareBones(ModelInstance* inst) {
    BoneNode* root = inst->ModelRoot();
    if (!root)
        return;
    // Cancels the root's movement along z so a looping motion plays on the spot. It has to come
    // before the check below, which compares this local matrix too.
    if (inst->playMode == kPlayLoopInPlace)
        root->local._43 = root->reference._43;
    const bool attach = AddOnManager() != nullptr;
    ModelInstance::PreparedBones& p = inst->prepared;
    if (PreparedBonesHold(*inst, attach)) {
        // The matrices stand as made; the attach bones' references belong to the tree all
        // instances of the skeleton share, so they take this instance's again.
        for (int i = 0; i < 2; ++i)
            if (p.referenceSet[i])
                inst->attachBones[i]->reference = p.references[i];
        p.misses = 0;
        return;
    }
    // The attach step adds the world position onto matrices that must be fresh; run twice on the
    // same ones it would add the position twice.
    UpdateBoneMatrices(inst, root, inst->modelMatrix);
    if (attach)
        UpdateAttachMatrices(inst);
    // A body whose animation plays changes its pose every frame, and copying its tree and
    // matrices for a check that then fails cost more than the check saves: after a few makings
    // in a row it is remembered only every eighth time, which still finds a pose come to rest.
    constexpr uint32_t kMissesRemembered = 2, kMissRememberEvery = 8;
    // Counting from 0, the makings at 0 and 1 are remembered, those at 2 to 7 are not, and the one
    // at 8 is again. A check that succeeds sets the count back to 0.
    if (p.misses < kMissesRemembered || p.misses % kMissRememberEvery == 0)
        RememberPreparedBones(*inst, attach);
    else
        p.valid = false;
    // At 16 the count goes back to 8, which is again a multiple of 8, so the next making is
    // remembered and the count cannot overflow however long the animation plays.
    if (++p.misses == 2 * kMissRememberEvery)
        p.misses = kMissRememberEvery;  // counts on, a remembering every eighth
}

void D3DModel::UpdateAttachMatrices(ModelInstance* inst) {
    if (!inst)
        return;
    for (int i = 0; i < 2; ++i) {
        BoneNode* b = inst->attachBones[i];
        if (!b || b->index >= inst->boneMatrices.size())
            continue;
        Matrix& m = inst->boneMatrices[b->index];
        // The reference keeps the matrix without the world position, so this line has to stay
        // ahead of the additions, which change the same matrix through m.
        b->reference = m;
        m._41 += inst->world._41;
        m._42 += inst->world._42;
        m._43 += inst->world._43;
    }
}

// Appends one opaque entry for each part that has both mesh and texture, then the add-ons, then
// prepares the bones. Nothing is drawn yet: the instance has to stay alive and its pose unchanged
// until RenderDrawLists has run.
void D3DModel::QueueRender(ModelInstance* inst, int32_t ownerIndex, bool withAddOn) {
    if (!inst)
        return;
    OBJECT* owner = ownerIndex == kNoOwner ? nullptr : ObjectAt(ownerIndex);
    for (int slot = 0; slot < inst->partCount && slot < kModelPartSlots; ++slot) {
        // Parts that find the list full are dropped silently for this frame; the bones are still
        // prepared.
        if (!inst->parts[slot] || !inst->textures[slot] ||
            g_lists.opaqueCount >= kOpaqueListCapacity)
            continue;
        ModelDrawEntry& e = g_lists.opaque[g_lists.opaqueCount++];
        e = ModelDrawEntry{
            ownerIndex, owner, inst, inst->parts[slot], 0, 0.0f, static_cast<uint8_t>(slot), 0};
    }
    if (withAddOn)
        AddOnAtBones(inst, ownerIndex, 1.0f, 0);
    PrepareBones(inst);
}

void D3DModel::QueueRenderFade(ModelInstance* inst, int32_t ownerIndex, float fade,
                               int32_t ownerClass, bool withAddOn) {
    if (!inst)
        return;
    OBJECT* owner = ownerIndex == kNoOwner ? nullptr : ObjectAt(ownerIndex);
    for (int slot = 0; slot < inst->partCount && slot < kModelPartSlots; ++slot) {
        // Unlike the opaque list, this one takes parts without a texture; DrawEntry then binds
        // none and draws them with the lighting alone.
        if (!inst->parts[slot] || g_lists.blendedCount >= kBlendedListCapacity)
            continue;
        ModelDrawEntry& e = g_lists.blended[g_lists.blendedCount++];
        // The fade is not limited to 0 to 1: DrawEntry chooses the kind of blending from its
        // range. The owner class is kept because players' faded bodies are drawn in two passes.
        e = ModelDrawEntry{
            ownerIndex, owner, inst, inst->parts[slot], 1, fade, static_cast<uint8_t>(slot),
            ownerClass};
    }
    if (withAddOn)
        AddOnAtBones(inst, ownerIndex, fade, 1);
    PrepareBones(inst);
}

void D3DModel::QueueRenderBlended(ModelInstance* inst, int32_t ownerIndex, float fade,
                                  int32_t ownerClass) {
    QueueRenderFade(inst, ownerIndex, fade, ownerClass, true);
}

// ---- drawing a list ----

void D3DModel::SetFogConstants() {
    // The fog band runs from 85 to 95 percent of the fog distance. For 1000 that is an end of 950
    // and a span of 100, passed as its reciprocal 0.01. A distance of 0 gives 0 instead of a
    // division by zero.
    const float D = WorldFogDistance();
    const float span = 0.95f * D - 0.85f * D;
    Const4(device_, 6, 0.95f * D, 4.0f, span != 0.0f ? 1.0f / span : 0.0f, 8.0f);
}

// The starting state that DrawEntry builds on. Device lighting is off because the vertices arrive
// already lit, from the shader or from SkinVerticesCpu; specular is on because it carries the
// light above full brightness. The alpha test drops fully transparent texels.
void D3DModel::SetCommonListStates() {
    gfx::IDirect3DDevice9* d = device_;
    RS(d, gfx::D3DRS_DITHERENABLE, 1);
    RS(d, gfx::D3DRS_ALPHABLENDENABLE, 0);
    RS(d, gfx::D3DRS_ALPHATESTENABLE, 1);
    RS(d, gfx::D3DRS_ALPHAREF, 0);
    RS(d, gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
    RS(d, gfx::D3DRS_ZENABLE, zEnable);
    RS(d, gfx::D3DRS_SPECULARENABLE, 1);
    RS(d, gfx::D3DRS_NORMALIZENORMALS, 1);
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    RS(d, gfx::D3DRS_LIGHTING, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
    RS(d, gfx::D3DRS_COLORVERTEX, 1);
    TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    TS(d, 0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    TS(d, 1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    RS(d, gfx::D3DRS_ZWRITEENABLE, 1);
}

void D3DModel::RenderDrawLists(ModelDrawEntry* list, int count) {
    if (!list || count <= 0 || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    // Reorders the caller's list in place. Neighbouring entries then share a texture, which lets
    // the cache in DrawEntry skip many device calls.
    SortByTexture(list, count);
    ModelDrawLists& L = g_lists;
    // Grouping by mesh saves buffer changes in the same way. std::less is used because a plain <
    // between unrelated pointers has no guaranteed order.
    std::stable_sort(L.addOns, L.addOns + L.addOnCount,
                     [](const AddOnDrawEntry& a, const AddOnDrawEntry& b) {
                         return std::less<const void*>()(a.mesh, b.mesh);
                     });
    SetCommonListStates();
    const float D = WorldFogDistance();
    // Without shaders the device works out the fog itself, over the same 85 to 95 percent band
    // that SetFogConstants gives the shaders. Render states are integers, so the two float
    // distances are passed by their bits.
    if (renderMode == kRenderModeCpu) {
        RS(d, gfx::D3DRS_FOGENABLE, 1);
        RS(d, gfx::D3DRS_FOGTABLEMODE, gfx::D3DFOG_NONE);
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_NONE);
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        RS(d, gfx::D3DRS_FOGCOLOR, WorldFogColour());
        RS(d, gfx::D3DRS_FOGSTART, FloatBits(0.85f * D));
        RS(d, gfx::D3DRS_FOGEND, FloatBits(0.95f * D));
        RS(d, gfx::D3DRS_SPECULARENABLE, 1);
        RS(d, gfx::D3DRS_LIGHTING, 0);
    } else {
        RS(d, gfx::D3DRS_FOGENABLE, 1);
        RS(d, gfx::D3DRS_FOGTABLEMODE, gfx::D3DFOG_NONE);
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_NONE);
        // Registers for the whole batch: 0 holds general factors, 1 the light direction, 2 to 5
        // the transposed view-projection matrix and 6 the fog. The entries add 7 to 9 and up
        // themselves.
        Const4(d, 0, 1.0f, 4.0f, 0.0f, 765.01f);
        const float* light = WorldLightDirection();
        d->SetVertexShaderConstantF(1, light, 1);
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        SetFogConstants();
    }
    // Other code has used the device since the last batch, so nothing remembered about its state
    // can be relied on.
    cache_ = DrawCache{};
    // Makes all palette entries out of date at once, as the bones may have moved since the last
    // batch.
    ++paletteStamp_;
    const bool prefetch = renderMode == kRenderModeShader;
    for (int i = 0; i < count; ++i) {
        // CPU mode keeps its matrices in a different array, so there is nothing useful to fetch
        // for it.
        if (prefetch && i + 1 < count)
            PrefetchPalette(list[i + 1]);
        DrawEntry(list[i], true);
    }
    // Drawn after the bodies, while the list's render states and frame constants are still in
    // place.
    if (AddOnManager())
        AddOnManager()->DrawList();
    // Emptied even when there is no add-on manager, so entries do not pile up. It also means that
    // the add-ons go with the first list drawn after they were queued. The opaque and blended
    // lists are left to their own Clear functions.
    ClearAddOnList();
    TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    RS(d, gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetVertexShader(nullptr);
}

// Draws one part, combination by combination. cache_ remembers what the device holds so that equal
// settings are not sent twice; any new state change made here has to update or reset the matching
// field, or the next entry draws with the wrong state.
void D3DModel::DrawEntry(const ModelDrawEntry& e, bool listed) {
    gfx::IDirect3DDevice9* d = device_;
    ModelInstance* inst = e.instance;
    ModelPartMesh* part = e.mesh;
    if (!inst || !part)
        return;
    if (listed) {
        // The object may have gone, or its place been taken, since the entry was queued. This
        // comparison must come before OnMessage, which would otherwise be called on an object that
        // no longer exists.
        if (e.ownerIndex != kNoOwner && ObjectAt(e.ownerIndex) != e.owner)
            return;
        if (part->useCount == 0)
            return;
        if (e.owner) {
            // The owner names the instance it uses now: 0 means it has no answer and the entry is
            // drawn, while another instance means that the queued one was replaced.
            const intptr_t answer = e.owner->OnMessage(kInstanceQuery, 0, 0);
            if (answer != 0 && answer != reinterpret_cast<intptr_t>(inst))
                return;
        }
    }
    const bool shader = renderMode == kRenderModeShader;
    const int shift = wideConstants ? kWideShift : 0;
    const int influences = part->maxInfluences;
    // The CPU path reads vertices back and so takes the system copy. Where the main mesh is null
    // the part's mesh for the instance's detail level is used, after checking that the level is
    // within the array.
    SkinMesh* mesh = shader ? part->mesh.get() : part->systemMesh.get();
    if (!mesh && inst->lodLevel >= 0 && inst->lodLevel < kModelLodLevels)
        mesh = part->lod[inst->lodLevel].get();
    if (!mesh || influences < 1 || influences > 4)
        return;

    // b. tint
    if (!e.blended && inst->tint != 0) {
        // Stage 0 gives texture + tint x (1 - texture alpha), so the tint shows where the texture
        // is transparent and leaves opaque texels alone. Stage 1 then applies the lighting, which
        // stage 0 no longer does.
        RS(d, gfx::D3DRS_TEXTUREFACTOR, inst->tint);
        TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_BLENDTEXTUREALPHAPM);
        TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
        TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TFACTOR);
        TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        TS(d, 1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT);
        TS(d, 1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
        cache_.stagesPlain = false;
    } else if (!cache_.stagesPlain) {
        // Undoes the tint, blend or skin stages of an earlier entry; a run of plain entries skips
        // it.
        TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
        TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
        TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
        cache_.stagesPlain = true;
    }

    // c. colours, d. the blend band
    const WorldLightValues& world = WorldLight();
    const float modeScale = world.mode == 1 ? kLightModeScale : 1.0f;
    float c7[4], c8[4];
    for (int i = 0; i < 4; ++i) {
        c7[i] = inst->materialColour[i] * (i < 3 ? modeScale : 1.0f);
        c8[i] = inst->secondColour[i];
    }
    CpuLight cpu;  // the CPU path's lighting; the shaders take the registers instead
    // The CPU path calculates light from 0 to 255 and the shader registers from 0 to 1, hence the
    // factor on the colours here.
    if (!shader) {
        const float* dir = WorldLightDirection();
        for (int i = 0; i < 3; ++i) {
            cpu.direction[i] = dir[i];
            cpu.material[i] = inst->materialColour[i] * 255.0f * modeScale;
            cpu.ambient[i] = inst->secondColour[i] * 255.0f * modeScale;
            cpu.secondDirection[i] = inst->secondLightParams[i];
        }
        cpu.secondIntensity = inst->secondLight;
    }
    // The fade value selects one of three looks: up to 1 an ordinary fade, up to 2.1 a glow added
    // onto the picture, and above that an opaque, brightened body. The world's colours replace the
    // instance's in the shader registers.
    if (e.blended) {
        cache_.stagesPlain = false;
        const float f = e.fade;
        for (int i = 0; i < 3; ++i) {
            c7[i] = world.colourA[i];
            c8[i] = world.colourB[i];
        }
        if (f <= 1.0f) {
            const uint32_t b = Clamp255(f * 255.0f);
            BlendFadedByFactor(d, b);
            c7[3] = c8[3] = 0.1f;
            cpu.alpha = static_cast<uint8_t>(Clamp255(f * 255.0f));
        } else if (f <= 2.1f) {
            // Adds the texture to what is already on screen, weighted by vertex alpha. The alpha
            // is the fade minus 1.1, so 1.6 gives 0.5, or 127 for the CPU path. Fog is off since
            // its colour would be added to the picture as well.
            RS(d, gfx::D3DRS_LIGHTING, 0);
            RS(d, gfx::D3DRS_FOGENABLE, 0);
            RS(d, gfx::D3DRS_ALPHABLENDENABLE, 1);
            RS(d, gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
            RS(d, gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
            TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
            TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
            TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
            TS(d, 0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
            c7[3] = c8[3] = f - 1.1f;
            cpu.alpha = static_cast<uint8_t>(Clamp255((f - 1.1f) * 255.0f));
        } else {
            RS(d, gfx::D3DRS_ALPHABLENDENABLE, 0);
            TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
            TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
            TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
            TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
            // Brightness rises with the fade and stops at 1: 2.4 gives 0.75 and 2.65 reaches the
            // limit. The CPU path expresses the same rise as an amount added to all three colours,
            // 191.25 for 2.4, if the option is on.
            const float v = std::min(1.0f, f - 2.15f + 0.5f);
            c7[0] = c7[1] = c7[2] = v;
            c7[3] = 0.1f;
            c8[3] = 0.1f;
            if (Options().bModelLight)
                cpu.add = std::min(255.0f, (f - 2.15f) * 255.0f + 127.5f);
        }
    }

    // e. the cell of rigid parts
    const int cell = e.slot == 1 ? inst->faceCell : 0;
    const bool secondLight = inst->secondLight != 0.0f;

    if (shader) {
        // Neighbouring parts of one body have the same colours, so the registers are written again
        // on a change alone. coloursSet covers the first entry, when there is nothing to compare
        // with.
        if (!cache_.coloursSet || std::memcmp(c7, cache_.c7, sizeof c7) != 0 ||
            std::memcmp(c8, cache_.c8, sizeof c8) != 0) {
            d->SetVertexShaderConstantF(8, c8, 1);
            d->SetVertexShaderConstantF(7, c7, 1);
            std::memcpy(cache_.c7, c7, sizeof c7);
            std::memcpy(cache_.c8, c8, sizeof c8);
            cache_.coloursSet = true;
        }
        // The cell offset applies to one-influence parts, whose texture holds 4 by 4 cells. Slot 1
        // uses the instance's face cell and the other slots cell 0.
        if (influences == 1) {
            const float u = CellU(cell), v = CellV(cell);
            if (!cache_.cellSet || u != cache_.cell[0] || v != cache_.cell[1]) {
                Const4(d, kRegCell + shift, u, v, 0, 0);
                cache_.cell[0] = u, cache_.cell[1] = v;
                cache_.cellSet = true;
            }
        }
        if (inst != cache_.instance) {
            const Matrix* b0 = inst->skinBones.empty() ? nullptr : inst->skinBones[0];
            // A height of 0 counts as 1 to avoid dividing by zero. A height of 2 gives a factor of
            // 0.25, measured from the world height of the first skin bone.
            const float h = inst->height != 0.0f ? inst->height : 1.0f;
            Const4(d, kRegHeight + shift, inst->world._42 + (b0 ? b0->_42 : 0.0f), 0.5f / h, 0.5f,
                   0.0f);
            cache_.instance = inst;
        }
        // The declaration depends on the influence count, as the index bytes move with the number
        // of weights, so shader and declaration change together.
        if (influences != cache_.influences || !cache_.shaderPlain) {
            d->SetVertexShader(SkinShader(kShaderPlain, influences));
            d->SetVertexDeclaration(FullDeclaration(influences));
            cache_.influences = influences;
            cache_.shaderPlain = true;
        }
        // An optional variant: without it the part keeps the plain shader just bound and the
        // second light has no effect.
        if (secondLight && SkinShader(kShaderSecondLight, influences)) {
            d->SetVertexShader(SkinShader(kShaderSecondLight, influences));
            Const4(d, 0, 1.0f, inst->secondLight, 0.0f, 765.01f);
            d->SetVertexShaderConstantF(static_cast<gfx::UINT>(kRegSecondLight + shift),
                                        inst->secondLightParams, 1);
            SetFogConstants();
            cache_.shaderPlain = false;
        }
        // The cache is updated after both calls succeed, so a failed binding is tried again by the
        // next entry with this mesh.
        if (mesh != cache_.mesh || inst->lodLevel != cache_.lod) {
            if (d->SetStreamSource(0, mesh->VertexBuffer(), 0,
                                   static_cast<gfx::UINT>(mesh->Stride())) != gfx::D3D_OK ||
                d->SetIndices(mesh->IndexBuffer()) != gfx::D3D_OK)
                return;
            cache_.mesh = mesh;
            cache_.lod = inst->lodLevel;
        }
    } else {
        // The CPU path binds its own buffer and vertex format, so the remembered mesh and
        // influence count no longer describe the device.
        d->SetVertexShader(nullptr);
        d->SetFVF(kCpuVertexFvf);
        cache_.mesh = nullptr;
        cache_.influences = -1;
    }
    // Palette matrices already contain the world position; any other world matrix would move the
    // part a second time.
    if (!cache_.worldIdentity) {
        Matrix identity = modelfiles::IdentityMatrix();
        d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
        cache_.worldIdentity = true;
    }

    // A see-through player would show its own far side and inner layers. Two passes per
    // combination prevent that: the first writes depth alone, the second colours just the pixels
    // at that depth.
    const bool twoPassOwner = e.blended && e.ownerClass == kPlayerClass;
    gfx::DWORD savedSrc = 0, savedDest = 0, savedZ = 0;
    if (twoPassOwner) {
        d->GetRenderState(gfx::D3DRS_SRCBLEND, &savedSrc);
        d->GetRenderState(gfx::D3DRS_DESTBLEND, &savedDest);
        d->GetRenderState(gfx::D3DRS_ZFUNC, &savedZ);
    }
    // At a fade of 1 or more one ordinary pass is enough; 0.5 takes two.
    const int passes = twoPassOwner ? (e.fade >= 1.0f ? 1 : 2) : 1;
    Matrix* palette = cpuPalette_;
    float rows[modelfiles::kSkinPaletteSize * 12];
    for (const modelfiles::SkinCombination& c : part->combinations) {
        const int n = BuildPalette(*inst, c, part->paletteSize, paletteStamp_,
                                   shader ? nullptr : palette, shader ? rows : nullptr);
        if (n == 0)
            continue;
        // texture of the combination's slot
        rozu::cTexture* tex = c.attribId < kModelPartSlots ? inst->textures[c.attribId] : nullptr;
        gfx::IDirect3DBaseTexture9* dt = nullptr;
        if (tex) {
            dt = tex->GetD3DTexture();
            if (!dt) {
                LogLine("primitive fail");
                continue;
            }
        }
        // A null texture is always bound again, because null may also be the cache's starting
        // value while the device still holds some other texture.
        if (dt != cache_.texture || !dt) {
            d->SetTexture(0, dt);
            cache_.texture = dt;
        }
        const bool skinStage = inst->skinMode == 1 && e.slot == 2;
        if (skinStage) {
            cache_.stagesPlain = false;
            // Stage 0 adds the skin colour where the part's texture is transparent. Stage 1 lays
            // that result over the skin texture by the latter's alpha: the result shows where it
            // is opaque, the skin texture where it is transparent.
            RS(d, gfx::D3DRS_TEXTUREFACTOR, inst->skinColour);
            TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATEINVALPHA_ADDCOLOR);
            TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
            TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TFACTOR);
            TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
            TS(d, 0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
            d->SetSamplerState(1, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
            d->SetSamplerState(1, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
            rozu::cTexture* skin = GetSkinTexture(inst);
            d->SetTexture(1, skin ? skin->GetD3DTexture() : nullptr);
            TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_BLENDTEXTUREALPHA);
            TS(d, 1, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT);
            TS(d, 1, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TEXTURE);
            gfx::D3DCAPS9 caps{};
            // Multiplying by the light needs a third stage, which is used just on devices that can
            // bind three textures.
            if (d->GetDeviceCaps(&caps) == gfx::D3D_OK && caps.MaxSimultaneousTextures >= 3) {
                TS(d, 2, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
                TS(d, 2, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT);
                TS(d, 2, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
            }
        }
        bool drawable = true;
        if (shader) {
            // Uploads three registers for each bone in use, not the full palette.
            d->SetVertexShaderConstantF(9, rows, static_cast<gfx::UINT>(3 * n));
        } else {
            // i. skin on the CPU into the manager's buffer, at the combination's own vertex
            // numbers so the mesh's indices stay valid.
            gfx::IDirect3DVertexBuffer9* vb = CpuBuffer(0);
            const uint32_t end = c.vertexStart + c.vertexCount;
            // Checks the end of the range against both the destination buffer and the source mesh,
            // because the same vertex numbers are used in each.
            if (!vb || end > static_cast<uint32_t>(kCpuVertexCapacity) ||
                end > static_cast<uint32_t>(mesh->VertexCount())) {
                LogOversize(part, static_cast<int>(end));
                drawable = false;
            } else {
                const auto* src = static_cast<const uint8_t*>(mesh->LockVertices());
                void* dst = nullptr;
                if (src && vb->Lock(0, 0, &dst, 0) == gfx::D3D_OK && dst) {
                    SkinVerticesCpu(src + static_cast<size_t>(c.vertexStart) *
                                              static_cast<size_t>(mesh->Stride()),
                                    influences, static_cast<int>(c.vertexCount), palette, n, cpu,
                                    influences == 1 ? CellU(cell) : 0.0f,
                                    influences == 1 ? CellV(cell) : 0.0f,
                                    static_cast<CpuSkinVertex*>(dst) + c.vertexStart);
                    vb->Unlock();
                } else {
                    drawable = false;
                }
                // The source was locked even if the destination could not be, so it is unlocked in
                // either case.
                if (src)
                    mesh->UnlockVertices();
                // Bound for each combination, as the cache does not track the CPU buffer, and
                // after Unlock, so the device does not draw from a locked buffer.
                if (drawable && (d->SetStreamSource(0, vb, 0, kCpuVertexStride) != gfx::D3D_OK ||
                                 d->SetIndices(mesh->IndexBuffer()) != gfx::D3D_OK))
                    drawable = false;
            }
        }
        for (int pass = 0; drawable && pass < passes; ++pass) {
            if (twoPassOwner) {
                const bool depthOnly = passes == 2 && pass == 0;
                // Zero times the source plus one times the destination leaves the picture
                // unchanged, so the first pass writes nothing but depth.
                RS(d, gfx::D3DRS_SRCBLEND, depthOnly ? gfx::D3DBLEND_ZERO : gfx::D3DBLEND_SRCALPHA);
                RS(d, gfx::D3DRS_DESTBLEND,
                   depthOnly ? gfx::D3DBLEND_ONE : gfx::D3DBLEND_INVSRCALPHA);
                // The equal test works because both passes draw the same vertices with the same
                // transform and so reach identical depths.
                RS(d, gfx::D3DRS_ZFUNC,
                   passes == 2 && pass == 1 ? gfx::D3DCMP_EQUAL : gfx::D3DCMP_LESSEQUAL);
            }
            // Face numbers become index positions by three: a start at face 10 begins at index 30.
            if (d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, c.vertexStart, c.vertexCount,
                                        c.faceStart * 3, c.faceCount) != gfx::D3D_OK)
                LogLine("primitive fail");
        }
        // Puts the stages back before the next combination and unbinds the skin texture, so that
        // it does not stay on stage 1 for later draws.
        if (skinStage) {
            TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
            TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
            TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
            TS(d, 2, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
            d->SetTexture(1, nullptr);
        }
    }
    // The fade branch above chose blend states that belong to the whole entry; the passes replaced
    // them, so they are put back.
    if (twoPassOwner) {
        RS(d, gfx::D3DRS_SRCBLEND, savedSrc);
        RS(d, gfx::D3DRS_DESTBLEND, savedDest);
        RS(d, gfx::D3DRS_ZFUNC, savedZ);
    }
    // The second-light shader must not carry over to the next entry. The declaration needs no
    // change because the influence count is the same.
    if (shader && !cache_.shaderPlain) {
        d->SetVertexShader(SkinShader(kShaderPlain, influences));
        cache_.shaderPlain = true;
    }
    if (e.blended) {
        TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
        TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
        RS(d, gfx::D3DRS_ALPHABLENDENABLE, 0);
        RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    }
}

// ---- direct draws ----

void D3DModel::DrawPart(ModelInstance* inst, int slot) {
    if (!inst || slot < 0 || slot >= kModelPartSlots || !inst->parts[slot])
        return;
    ModelDrawEntry e{
        kNoOwner, nullptr, inst, inst->parts[slot], 0, 0.0f, static_cast<uint8_t>(slot), 0};
    // On its own the part is a batch of one: what the device holds and the bones may have
    // changed since the last batch.
    cache_ = DrawCache{};
    ++paletteStamp_;
    // Passing false skips the owner and use-count checks, as there is no owner. The registers for
    // light, camera and fog are not set here, so in shader mode the caller must have set them
    // before.
    DrawEntry(e, false);
}

void D3DModel::DrawParts(ModelInstance* inst) {
    if (!inst || !device_)
        return;
    cache_ = DrawCache{};
    // The same frame registers as in RenderDrawLists, since these screens draw without going
    // through a list.
    if (renderMode == kRenderModeShader) {
        Const4(device_, 0, 1.0f, 4.0f, 0.0f, 765.01f);
        device_->SetVertexShaderConstantF(1, WorldLightDirection(), 1);
        device_->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        SetFogConstants();
    }
    // One stamp for all slots, so bones shared between the parts are worked out once.
    ++paletteStamp_;
    for (int slot = 0; slot < inst->partCount && slot < kModelPartSlots; ++slot) {
        if (!inst->parts[slot])
            continue;
        ModelDrawEntry e{
            kNoOwner, nullptr, inst, inst->parts[slot], 0, 0.0f, static_cast<uint8_t>(slot), 0};
        DrawEntry(e, false);
    }
    device_->SetVertexShader(nullptr);
}

void D3DModel::RenderInstance(ModelInstance* inst) {
    if (!inst || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    RS(d, gfx::D3DRS_ALPHABLENDENABLE, 0);
    RS(d, gfx::D3DRS_ZENABLE, zEnable);
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    RS(d, gfx::D3DRS_SPECULARENABLE, 1);
    RS(d, gfx::D3DRS_NORMALIZENORMALS, 0);
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    RS(d, gfx::D3DRS_LIGHTING, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    RS(d, gfx::D3DRS_COLORVERTEX, 0);
    const Matrix identity = modelfiles::IdentityMatrix();
    // Uses the identity as parent instead of the instance's model matrix, so the turn or tilt
    // stored there has no effect in this draw.
    if (BoneNode* root = inst->ModelRoot())
        UpdateBoneMatrices(inst, root, identity);
    DrawParts(inst);
    BoneNode* weapon = inst->attachBones[0];
    // Kept in a member even when no weapon is drawn, so the last weapon position can be read after
    // the call.
    if (weapon && weapon->index < inst->boneMatrices.size()) {
        lastWeaponMatrix = inst->boneMatrices[weapon->index];
        if (inst->weaponAddOn && AddOnManager())
            AddOnManager()->Render(inst->weaponAddOn, lastWeaponMatrix);
    }
}

void D3DModel::RenderPreview(ModelInstance* inst) {
    if (!inst || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    RS(d, gfx::D3DRS_ZENABLE, 1);
    SetCommonListStates();
    // Makes the bones directly, without the check and record of PrepareBones, and leaves the
    // attach bones' matrices without the world position.
    if (BoneNode* root = inst->ModelRoot()) {
        if (inst->playMode == kPlayLoopInPlace)
            root->local._43 = root->reference._43;
        UpdateBoneMatrices(inst, root, inst->modelMatrix);
    }
    DrawParts(inst);
    if (inst->weaponAddOn && AddOnManager())
        for (int i = 0; i < 2; ++i) {
            BoneNode* b = inst->attachBones[i];
            if (!b || b->index >= inst->boneMatrices.size())
                continue;
            // Works on a copy, because the world position is meant for this add-on alone; added to
            // the stored matrix it would remain in the instance.
            Matrix m = inst->boneMatrices[b->index];
            m._41 += inst->world._41;
            m._42 += inst->world._42;
            m._43 += inst->world._43;
            AddOnManager()->Render(inst->weaponAddOn, m);
        }
    // Restores the states that other drawing on these screens expects after the list states set
    // above.
    RS(d, gfx::D3DRS_ZENABLE, 1);
    RS(d, gfx::D3DRS_NORMALIZENORMALS, 0);
    RS(d, gfx::D3DRS_SPECULARENABLE, 0);
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    RS(d, gfx::D3DRS_LIGHTING, 1);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, 0);
}

rozu::cTexture* D3DModel::GetSkinTexture(ModelInstance* inst) {
    if (!inst)
        return nullptr;
    // Holds until the instance asks for another number. A failed load leaves no texture, so the
    // next call tries again.
    if (inst->skinTexture && inst->skinTextureCached == inst->skinTextureNumber)
        return inst->skinTexture;
    if (!texturePool_)
        return nullptr;
    char name[32];
    // Padded to three digits: number 7 gives "MS007.d2s".
    std::snprintf(name, sizeof name, "MS%03d.d2s", inst->skinTextureNumber);
    const std::string path = ModelDataPath("texture", name);
    rozu::cTexture* tex = texturePool_->FindResource(path);
    if (!tex) {
        // Not in the pool yet, so it is created and loaded; if loading fails the new resource is
        // released again and null is kept.
        tex = texturePool_->CreateResource(path);
        if (tex && !tex->Load(nullptr)) {
            tex->Release();
            tex = nullptr;
        }
    }
    // The former texture is given up just when it differs from the new one, which must stay
    // usable.
    if (inst->skinTexture && inst->skinTexture != tex)
        inst->skinTexture->Release();
    inst->skinTexture = tex;
    inst->skinTextureCached = inst->skinTextureNumber;
    return tex;
}

// Draws all parts in one flat colour with the bone matrices as they stand; it makes no new ones,
// so the pose has to be prepared before. It binds state without touching cache_, which is harmless
// since each batch starts by resetting it.
void D3DModel::DrawInstanceSilhouette(ModelInstance* inst) {
    if (!inst || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    const bool shader = renderMode == kRenderModeShader;
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    RS(d, gfx::D3DRS_SPECULARENABLE, 0);
    RS(d, gfx::D3DRS_LIGHTING, 0);
    const Matrix identity = modelfiles::IdentityMatrix();
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    if (shader) {
        Const4(d, 0, 1.0f, 10.5f, 0.0f, 765.01f);
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
    }
    Matrix* palette = cpuPalette_;
    float rows[modelfiles::kSkinPaletteSize * 12];
    ++paletteStamp_;
    for (int slot = 0; slot < inst->partCount && slot < kModelPartSlots; ++slot) {
        ModelPartMesh* part = inst->parts[slot];
        if (!part)
            continue;
        const int k = part->maxInfluences;
        SkinMesh* mesh = shader ? part->mesh.get() : part->systemMesh.get();
        if (!mesh || k < 1 || k > 4)
            continue;
        if (shader) {
            // The silhouette shader needs position, weights and indices, so it runs with the short
            // declaration over the same vertex buffer.
            d->SetVertexShader(SkinShader(kShaderSilhouette, k));
            d->SetVertexDeclaration(PositionDeclaration(k));
            d->SetStreamSource(0, mesh->VertexBuffer(), 0, static_cast<gfx::UINT>(mesh->Stride()));
        } else {
            d->SetVertexShader(nullptr);
            d->SetFVF(kCpuVertexFvf);
        }
        d->SetIndices(mesh->IndexBuffer());
        for (const modelfiles::SkinCombination& c : part->combinations) {
            const int n = BuildPalette(*inst, c, part->paletteSize, paletteStamp_,
                                       shader ? nullptr : palette, shader ? rows : nullptr);
            if (n == 0)
                continue;
            if (shader) {
                d->SetVertexShaderConstantF(9, rows, static_cast<gfx::UINT>(3 * n));
            } else {
                gfx::IDirect3DVertexBuffer9* vb = CpuBuffer(0);
                const uint32_t end = c.vertexStart + c.vertexCount;
                if (!vb || end > static_cast<uint32_t>(kCpuVertexCapacity) ||
                    end > static_cast<uint32_t>(mesh->VertexCount())) {
                    LogOversize(part, static_cast<int>(end));
                    continue;
                }
                const auto* src = static_cast<const uint8_t*>(mesh->LockVertices());
                void* dst = nullptr;
                if (!src)
                    continue;
                if (vb->Lock(0, 0, &dst, 0) == gfx::D3D_OK && dst) {
                    // A zero direction makes the normal's share zero, and an ambient of 255
                    // already fills the diffuse colour, so all vertices come out white whatever
                    // way they face.
                    CpuLight white;
                    white.direction[0] = white.direction[1] = white.direction[2] = 0;
                    white.ambient[0] = white.ambient[1] = white.ambient[2] = 255;
                    SkinVerticesCpu(src + static_cast<size_t>(c.vertexStart) *
                                              static_cast<size_t>(mesh->Stride()),
                                    k, static_cast<int>(c.vertexCount), palette, n, white, 0, 0,
                                    static_cast<CpuSkinVertex*>(dst) + c.vertexStart);
                    vb->Unlock();
                }
                mesh->UnlockVertices();
                d->SetStreamSource(0, vb, 0, kCpuVertexStride);
            }
            d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, c.vertexStart, c.vertexCount,
                                    c.faceStart * 3, c.faceCount);
        }
    }
    d->SetVertexShader(nullptr);
}
