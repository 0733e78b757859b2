// Drawing the add-on meshes: the frame's add-on list, single direct draws and silhouettes, with
// the add-on shader or transformed and lit on the CPU.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "model/DrawHelpers.h"
#include "model/ModelDraw.h"
#include "world/WorldLight.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

// Applied to the ambient term while world.mode is 1. DrawCpu uses it for the colour taken from an
// instance, and the shader path uses it for list draws.
constexpr float kLightModeScale = 0.7692308f;
constexpr int kBowClassIndex = 4;

using modeldraw::RS;
using modeldraw::TS;
using modeldraw::FloatBits;
using modeldraw::Const4;
using modeldraw::PaletteRows3;
using modeldraw::Rows3;
using modeldraw::BlendFadedByFactor;
using modeldraw::Mul;
using modeldraw::Point;
using modeldraw::Normal;

}  // namespace

// The local player's skill query and the owners' appearance query live in AddOn.cpp.
int QueryOwnJobSkill();
// DrawEntry compares this result with kBowClassIndex for owners of class kPlayerClass, and skips
// the bow when they differ.
int QueryAppearanceClass(void* owner);

// Bends the bow by an angle derived from how far the hand is from the bow's centre, then fills the
// skinning palette and the three string points. M is changed in place: the instance's world
// translation is added to it, so callers pass their own copy and use the moved M afterwards. On
// false the outputs aren't complete and nothing may be drawn from them. The palette array must
// have room for kBowPaletteKept matrices.
bool D3DAddOn::PoseBow(AddOnMesh& mesh, ModelInstance& inst, Matrix& M, Matrix* palette,
                       int* paletteCount, float string[3][3], int* stringMode,
                       bool firstWindowOnly) {
    mesh.AttachBone(inst);
    M._41 += inst.world._41;
    M._42 += inst.world._42;
    M._43 += inst.world._43;
    BoneNode* hand = inst.attachBones[0];
    // The bone index is checked against the matrices this instance holds now, since the read below
    // has no check of its own.
    if (!hand || hand->index >= inst.boneMatrices.size())
        return false;
    const Matrix& hm = inst.boneMatrices[hand->index];
    const float P[3] = {hm._41, hm._42, hm._43};
    float C[3];
    Point(mesh.centre, M, C);
    const float dx = P[0] - C[0], dy = P[1] - C[1], dz = P[2] - C[2];
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    float a = 0;
    *stringMode = 2;
    // With firstWindowOnly set, neither the skill query nor BowBendAngle is used. Without it, a
    // non-zero skill result leaves the angle at 0, so the bow stays straight.
    if (firstWindowOnly || QueryOwnJobSkill() == 0) {
        if (firstWindowOnly) {
            const int32_t s =
                modelfiles::HeaderI32(inst.header.data(), modelfiles::kAniHitTimesOffset);
            const int32_t e =
                modelfiles::HeaderI32(inst.header.data(), modelfiles::kAniMarkTimesOffset);
            // Inside the time window the angle grows linearly with the hand's distance: a distance
            // of 0.5 on a length of 1.0 gives 0.5 * 0.5 * 0.8 = 0.2 radians. The length test
            // prevents a division by zero.
            if (static_cast<float>(s) <= inst.time && inst.time <= static_cast<float>(e) &&
                mesh.length > 0)
                a = dist / mesh.length * 0.5f * 0.8f;
        } else {
            a = BowBendAngle(inst.header.data(), inst.time, dist, mesh.length);
        }
        // Mode 3 is a drawn string with the hand as its middle point. Mode 2 is one straight line
        // between the limb tips.
        if (a != 0.0f)
            *stringMode = 3;
    }
    Matrix rz, rzn, ry, ryn;
    gfx::D3DXMatrixRotationZ(&rz, a);
    gfx::D3DXMatrixRotationZ(&rzn, -a);
    gfx::D3DXMatrixRotationY(&ry, a);
    gfx::D3DXMatrixRotationY(&ryn, -a);
    // The limbs form two chains, 0-1-2 and 3-4-5, and each matrix is multiplied by its already
    // posed parent, so the order of these lines matters. The second chain gets the opposite
    // angles, which bends the two halves against each other.
    mesh.posed[0] = Mul(mesh.limbs[0], rz);
    mesh.posed[1] = Mul(Mul(mesh.limbs[1], ryn), mesh.posed[0]);
    mesh.posed[2] = Mul(mesh.limbs[2], mesh.posed[1]);
    mesh.posed[3] = Mul(mesh.limbs[3], rzn);
    mesh.posed[4] = Mul(Mul(mesh.limbs[4], ry), mesh.posed[3]);
    mesh.posed[5] = Mul(mesh.limbs[5], mesh.posed[4]);
    const float t2[3] = {mesh.posed[2]._41, mesh.posed[2]._42, mesh.posed[2]._43};
    const float t5[3] = {mesh.posed[5]._41, mesh.posed[5]._42, mesh.posed[5]._43};
    // The two modes leave the points in different spaces. Mode 3 transforms the tips by M here,
    // and DrawString draws them with an identity world matrix. Mode 2 keeps the tips in bow space,
    // and DrawString sets M as the world matrix. Changing one side alone would apply M twice or
    // not at all.
    if (*stringMode == 3) {
        Point(t2, M, string[0]);
        std::memcpy(string[1], P, 12);
        Point(t5, M, string[2]);
    } else {
        std::memcpy(string[0], t2, 12);
        std::memcpy(string[1], t5, 12);
        // One line needs two points; the third is filled only to keep the array defined.
        std::memcpy(string[2], t5, 12);
    }
    int n = 0;
    // Entry k of the mesh palette names the bow bone behind vertex index k, and -1 ends the list
    // early. A bone number outside 0 to kBowBones - 1 gets the identity, which keeps the later
    // entries at their places.
    for (int k = 0; k < kBowPaletteKept && k < static_cast<int>(mesh.palette.size()); ++k) {
        const int32_t b = mesh.palette[static_cast<size_t>(k)];
        if (b == -1)
            break;
        palette[k] = b >= 0 && b < kBowBones ? Mul(Mul(mesh.offsets[b], mesh.posed[b]), M)
                                             : modelfiles::IdentityMatrix();
        n = k + 1;
    }
    *paletteCount = n;
    return true;
}

// Transforms and lights the mesh into the shared cpuBuffer_, then binds that buffer, the mesh's
// indices and an identity world matrix. It doesn't draw: the caller issues the draw call, and must
// do so before another DrawCpu overwrites the buffer. False means that nothing was bound.
bool D3DAddOn::DrawCpu(AddOnMesh& mesh, const Matrix& M, const Matrix* palette, int paletteCount,
                       const ModelInstance* inst, bool direct) {
    gfx::IDirect3DDevice9* d = device_;
    SkinMesh* sm = mesh.mesh.get();
    if (!sm || !cpuBuffer_)
        return false;
    const int nv = sm->VertexCount();
    if (nv > kAddOnCpuVertices) {
        // The flag limits the message to one per mesh, as the same mesh may come back every frame.
        if (!mesh.oversizeLogged) {
            mesh.oversizeLogged = true;
            LogLine("Add-on too large for the CPU buffer :%s (%d vertices), not drawn",
                    mesh.name.c_str(), nv);
        }
        return false;
    }
    const WorldLightValues& world = WorldLight();
    float amb[3], dif[3];
    const float modeScale = world.mode == 1 ? kLightModeScale : 1.0f;
    for (int i = 0; i < 3; ++i) {
        // Colours are held on a 0 to 255 scale from here on. An instance brings its own two
        // colours; without one the world light is used.
        amb[i] = inst ? inst->materialColour[i] * 255.0f * modeScale : world.ambient[i] * 255.0f;
        dif[i] = inst ? inst->secondColour[i] * 255.0f : world.diffuse[i] * 255.0f;
    }
    const bool lit = Options().bModelLight != 0;
    uint32_t flat = 0;
    // One colour for the whole mesh, used when model lighting is off: white for direct draws,
    // otherwise the instance's ambient plus a third of its diffuse, clamped. Ambient 100 and
    // diffuse 90 give 130 in a channel. With lighting on, each vertex replaces it below.
    if (direct && !lit) {
        flat = 0xFFFFFFFFu;
    } else if (inst) {
        uint32_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, amb[i] + dif[i] / 3)));
        flat = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
    }
    const float* L = WorldLightDirection();
    const auto* src = static_cast<const uint8_t*>(sm->LockVertices());
    void* dstv = nullptr;
    if (!src)
        return false;
    if (cpuBuffer_->Lock(0, 0, &dstv, 0) != gfx::D3D_OK || !dstv) {
        // The source vertices are already locked at this point, so each early exit from here on
        // has to release what it holds.
        sm->UnlockVertices();
        return false;
    }
    auto* dst = static_cast<uint8_t*>(dstv);
    const int stride = sm->Stride();
    const int k = mesh.skinned ? mesh.format : 0;
    // For a skinned mesh the format is the number of bones per vertex, and it sizes the weight
    // array of four. The palette must hold at least one matrix, because entry 0 is the fallback
    // for an index out of range.
    if (mesh.skinned && (k < 1 || k > 4 || paletteCount <= 0)) {
        cpuBuffer_->Unlock();
        sm->UnlockVertices();
        return false;
    }
    for (int v = 0; v < nv; ++v) {
        const uint8_t* p = src + static_cast<size_t>(v) * static_cast<size_t>(stride);
        float pos[3], nrm[3], uv[2], op[3] = {0, 0, 0}, on[3] = {0, 0, 0};
        std::memcpy(pos, p, 12);
        if (!mesh.skinned) {
            std::memcpy(nrm, p + 12, 12);
            std::memcpy(uv, p + 24, 8);
            Point(pos, M, op);
            Normal(nrm, M, on);
        } else {
            // A skinned vertex stores k - 1 weights, and the last is what remains of 1: stored
            // weights 0.5 and 0.3 leave 0.2. With k = 1 nothing is stored and the single bone gets
            // the full weight.
            float w[4] = {1, 0, 0, 0}, rest = 1;
            for (int i = 0; i < k - 1; ++i) {
                std::memcpy(&w[i], p + 12 + 4 * i, 4);
                rest -= w[i];
            }
            w[k - 1] = rest;
            // Four index bytes follow the weights, then the normal and the texture coordinates.
            // With k = 3 the indices start at byte 20, the normal at 24 and the coordinates at 36.
            const uint8_t* idx = p + 12 + 4 * (k - 1);
            std::memcpy(nrm, idx + 4, 12);
            std::memcpy(uv, idx + 16, 8);
            for (int i = 0; i < k; ++i) {
                const Matrix& m = palette[idx[i] < paletteCount ? idx[i] : 0];
                float a[3], b[3];
                Point(pos, m, a);
                Normal(nrm, m, b);
                for (int j = 0; j < 3; ++j)
                    op[j] += w[i] * a[j], on[j] += w[i] * b[j];
            }
        }
        uint32_t diffuse = flat, specular = 0;
        if (lit) {
            const float len = std::sqrt(on[0] * on[0] + on[1] * on[1] + on[2] * on[2]);
            // A normal of length zero is left as it is, which avoids dividing by zero; such a
            // vertex gets only the ambient part.
            if (len > 0)
                on[0] /= len, on[1] /= len, on[2] /= len;
            const float l = std::max(0.0f, on[0] * L[0] + on[1] * L[1] + on[2] * L[2]);
            float sum[3];
            for (int i = 0; i < 3; ++i)
                sum[i] = l * dif[i] + amb[i];
            // The sum goes in unclamped and may exceed 255. SplitLight fills both colours, and the
            // specular one counts because DrawList and Render enable D3DRS_SPECULARENABLE.
            SplitLight(sum, 0, &diffuse, &specular);
        }
        // The output order is position, diffuse, specular, then texture coordinates, 28 bytes in
        // all. It has to agree with kAddOnCpuFvf and kAddOnCpuStride.
        uint8_t* o = dst + static_cast<size_t>(v) * kAddOnCpuStride;
        std::memcpy(o, op, 12);
        std::memcpy(o + 12, &diffuse, 4);
        std::memcpy(o + 16, &specular, 4);
        std::memcpy(o + 20, uv, 8);
    }
    cpuBuffer_->Unlock();
    sm->UnlockVertices();
    d->SetStreamSource(0, cpuBuffer_, 0, kAddOnCpuStride);
    d->SetIndices(sm->IndexBuffer());
    // The positions already went through M or the palette, so a further world transform would move
    // them twice.
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity_));
    return true;
}

// Draws the bow string as untextured white lines through the fixed pipeline, reading the points in
// the space that PoseBow chose for the mode. It changes the shader, the vertex format and texture
// 0; the first two are put back at the end, and DrawEntry binds the texture again for the next
// mesh that has one.
void D3DAddOn::DrawString(const float string[3][3], int mode, const Matrix& M) {
    gfx::IDirect3DDevice9* d = device_;
    struct V {
        float x, y, z;
        uint32_t c;
    } v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = {string[i][0], string[i][1], string[i][2], 0xFFFFFFFFu};
    d->SetVertexShader(nullptr);
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    RS(d, gfx::D3DRS_COLORVERTEX, 1);
    // This format is a position followed by a diffuse colour, matching struct V.
    d->SetFVF(0x42);
    d->SetTexture(0, nullptr);
    if (mode == 2) {
        d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&M));
        d->DrawPrimitiveUP(gfx::D3DPT_LINELIST, 1, v, sizeof(V));
    } else {
        d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity_));
        // Two strip segments use all three points: tip to hand, then hand to the other tip.
        d->DrawPrimitiveUP(gfx::D3DPT_LINESTRIP, 2, v, sizeof(V));
    }
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    if (shader_) {
        d->SetVertexShader(shader_);
        d->SetFVF(kAddOnPlainFvf);
    } else {
        d->SetFVF(kAddOnCpuFvf);
    }
}

// Draws one entry, either from the list or built by Render. True means the caller may go on, even
// if this entry was skipped; false means a mesh or buffer could not be bound, and DrawList then
// stops. The device state that both callers set up is assumed to be in place.
bool D3DAddOn::DrawEntry(const AddOnDrawEntry& e, const AddOnMesh*& previous, bool direct) {
    gfx::IDirect3DDevice9* d = device_;
    // The owner's slot may hold another object by now. Comparing pointers first drops such an
    // entry before e.owner is dereferenced below.
    if (e.ownerIndex != kNoOwner && ObjectAt(e.ownerIndex) != e.owner)
        return true;
    const Matrix* at = e.withoutOwner ? &e.kept : e.matrix;
    if (!e.mesh || !at)
        return true;
    AddOnMesh& mesh = *e.mesh;
    // Worked on as a copy, because PoseBow adds the owner's world translation to M; through the
    // pointer, the shift would pile up in the source matrix.
    Matrix M = *at;
    const bool faded = e.flag == 1 && e.fade < 1.0f;
    if (faded) {
        TS(d, 0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
        TS(d, 0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
        TS(d, 0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
        TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
        // The fade becomes a byte for the blend factor: 0.5 gives 127, and negative values give 0.
        const uint32_t b = static_cast<uint32_t>(std::max(0.0f, e.fade) * 255.0f) & 0xFF;
        BlendFadedByFactor(d, b);
    }
    // A bow needs its owner's model instance; one queued without an owner is drawn rigid.
    const bool bow = mesh.skinned && !e.withoutOwner;
    ModelInstance* inst = e.withoutOwner ? nullptr : e.instance;
    Matrix palette[kBowPaletteKept];
    int paletteCount = 0;
    float string[3][3] = {};
    int stringMode = 2;
    if (mesh.skinned && !bow) {
        // Without an owner the bow is drawn rigid at its matrix, unbent.
        for (int k = 0; k < kBowPaletteKept; ++k)
            palette[k] = M;
        // With M in every slot, weights that sum to 1 blend back to M itself, so DrawCpu needs no
        // separate case for this.
        paletteCount = kBowPaletteKept;
    }
    if (bow) {
        if (e.owner && e.owner->classId == kPlayerClass &&
            QueryAppearanceClass(e.owner) != kBowClassIndex)
            return true;
        if (!inst || !PoseBow(mesh, *inst, M, palette, &paletteCount, string, &stringMode, false))
            return true;
    }
    SkinMesh* sm = mesh.mesh.get();
    if (shader_) {
        if (!sm)
            return false;
        // Consecutive entries with the same mesh share the bound buffers. A skinned mesh is bound
        // again each time, because DrawPrimitiveUP in DrawString clears stream 0.
        const bool rebind = &mesh != previous || mesh.skinned;
        if (rebind && (d->SetStreamSource(0, sm->VertexBuffer(), 0,
                                          static_cast<gfx::UINT>(sm->Stride())) != gfx::D3D_OK ||
                       d->SetIndices(sm->IndexBuffer()) != gfx::D3D_OK))
            return false;
        const WorldLightValues& world = WorldLight();
        float c7[4], c8[4];
        for (int i = 0; i < 4; ++i) {
            if (direct) {
                c8[i] = world.ambient[i];
                c7[i] = world.diffuse[i];
            } else if (world.mode == 1) {
                c7[i] = (inst ? inst->materialColour[i] : world.ambient[i]) * kLightModeScale;
                c8[i] = inst ? inst->secondColour[i] : world.diffuse[i];
            } else {
                c7[i] = world.ambient[i];
                c8[i] = world.diffuse[i];
            }
        }
        d->SetVertexShaderConstantF(7, c7, 1);
        d->SetVertexShaderConstantF(8, c8, 1);
        // For a bow, M already includes the owner's world translation here, so the height passed
        // is the one after PoseBow. This call therefore has to stay below it.
        Const4(d, 95, M._42, direct ? 0.1f : 0.02f, 0.5f, 0.0f);
        if (bow) {
            D3DModel* models = ModelManager();
            d->SetFVF(0);
            d->SetVertexShader(models ? models->SkinShader(0, mesh.format) : nullptr);
            d->SetVertexDeclaration(models ? models->FullDeclaration(mesh.format) : nullptr);
            // Bone matrices start at register 9, the same place where the plain shader below reads
            // its single matrix. The two uses overwrite each other, so the matrix is uploaded for
            // each entry.
            PaletteRows3(d, 9, palette, paletteCount);
        } else {
            d->SetVertexShader(shader_);
            d->SetFVF(kAddOnPlainFvf);
            Rows3(d, 9, M);
        }
    } else if (!DrawCpu(mesh, M, palette, paletteCount, inst, direct)) {
        return true;  // nothing written, nothing to draw
    }
    if ((&mesh != previous || mesh.skinned || direct) && mesh.texture)
        d->SetTexture(0, mesh.texture->GetD3DTexture());
    if (sm)
        d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0,
                                static_cast<gfx::UINT>(sm->VertexCount()), 0,
                                static_cast<gfx::UINT>(sm->FaceCount()));
    // Set only after a completed draw, so a skipped entry never counts as the one whose buffers
    // are bound.
    previous = &mesh;
    if (bow)
        DrawString(string, stringMode, M);
    // Turns the fade's blending off again, so that the next opaque entry isn't drawn translucent.
    if (faded) {
        RS(d, gfx::D3DRS_ALPHABLENDENABLE, 0);
        RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
        TS(d, 0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
        TS(d, 0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_CURRENT);
    }
    return true;
}

// Sets the state shared by all entries once, then draws them in queue order. Without a shader the
// fixed pipeline takes the vertices that DrawCpu has lit, which is why D3D lighting is off.
void D3DAddOn::DrawList() {
    ModelDrawLists& L = DrawLists();
    if (L.addOnCount <= 0 || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    RS(d, gfx::D3DRS_ZENABLE, zEnable);
    RS(d, gfx::D3DRS_SPECULARENABLE, 1);
    RS(d, gfx::D3DRS_LIGHTING, 0);
    d->SetTexture(1, nullptr);
    TS(d, 1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    TS(d, 1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    const float D = WorldFogDistance();
    if (!shader_) {
        RS(d, gfx::D3DRS_FOGENABLE, 0);
        d->SetVertexShader(nullptr);
        d->SetFVF(kAddOnCpuFvf);
        RS(d, gfx::D3DRS_FOGCOLOR, WorldFogColour());
        RS(d, gfx::D3DRS_FOGSTART, FloatBits(0.85f * D));
        RS(d, gfx::D3DRS_FOGEND, FloatBits(0.95f * D));
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
    } else {
        d->SetVertexShader(shader_);
        d->SetFVF(kAddOnPlainFvf);
        Const4(d, 0, 1.0f, 10.5f, 0.0f, 765.01f);
        if (d->SetVertexShaderConstantF(1, WorldLightDirection(), 1) != gfx::D3D_OK)
            return;
        // Four registers, 2 to 5, hold the matrix, between the light direction in 1 and the
        // constant in 6.
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        Const4(d, 6, 100.0f, 1500.0f, 1400.0f, 0.5f);
        RS(d, gfx::D3DRS_FOGENABLE, 0);
        RS(d, gfx::D3DRS_FOGTABLEMODE, gfx::D3DFOG_NONE);
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_NONE);
    }
    // Starting from null makes the first entry bind its buffers and texture, whatever was drawn
    // before.
    const AddOnMesh* previous = nullptr;
    for (int i = 0; i < L.addOnCount; ++i)
        if (!DrawEntry(L.addOns[i], previous, false))
            break;
    d->SetVertexShader(nullptr);
}

// Draws one mesh at once, outside the list, so it sets up the full state itself. Unlike DrawList
// it turns fog on.
void D3DAddOn::Render(AddOnMesh* mesh, const Matrix& matrix) {
    if (!mesh || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    const float D = WorldFogDistance();
    if (shader_) {
        d->SetVertexShader(shader_);
        d->SetFVF(kAddOnPlainFvf);
        Const4(d, 0, 1.0f, 10.5f, 0.0f, 765.01f);
        d->SetVertexShaderConstantF(1, WorldLightDirection(), 1);
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        Const4(d, 6, 100.0f, 1500.0f, 1400.0f, 0.5f);
        RS(d, gfx::D3DRS_FOGENABLE, 1);
        RS(d, gfx::D3DRS_FOGTABLEMODE, gfx::D3DFOG_NONE);
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_NONE);
    } else {
        RS(d, gfx::D3DRS_LIGHTING, 0);
        RS(d, gfx::D3DRS_FOGENABLE, 1);
        RS(d, gfx::D3DRS_FOGCOLOR, WorldFogColour());
        // Render states take integers, so the float's bits are passed unchanged. With a fog
        // distance of 1000, fog runs from 850 to 950.
        RS(d, gfx::D3DRS_FOGSTART, FloatBits(0.85f * D));
        RS(d, gfx::D3DRS_FOGEND, FloatBits(0.95f * D));
        RS(d, gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        d->SetVertexShader(nullptr);
        d->SetFVF(kAddOnCpuFvf);
    }
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    RS(d, gfx::D3DRS_ZENABLE, zEnable);
    RS(d, gfx::D3DRS_SPECULARENABLE, 1);
    RS(d, gfx::D3DRS_LIGHTING, 0);
    AddOnDrawEntry e;
    e.mesh = mesh;
    e.kept = matrix;
    // Makes DrawEntry read the matrix from kept and ignore any instance, so a skinned mesh is
    // drawn unbent and lit by the world light.
    e.withoutOwner = 1;
    const AddOnMesh* previous = nullptr;
    DrawEntry(e, previous, true);
    d->SetVertexShader(nullptr);
}

// Draws the bare shape of an unskinned mesh: no texture, light, fog or depth test. Only the world
// matrix is set here, so view and projection must already be on the device.
void D3DAddOn::DrawSilhouette(AddOnMesh* mesh, const Matrix& matrix) {
    if (!mesh || !mesh->mesh || !device_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    d->SetVertexShader(nullptr);
    d->SetFVF(kAddOnPlainFvf);
    d->SetStreamSource(0, mesh->mesh->VertexBuffer(), 0,
                       static_cast<gfx::UINT>(mesh->mesh->Stride()));
    d->SetIndices(mesh->mesh->IndexBuffer());
    RS(d, gfx::D3DRS_FOGENABLE, 0);
    RS(d, gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    RS(d, gfx::D3DRS_ZENABLE, 0);
    RS(d, gfx::D3DRS_SPECULARENABLE, 0);
    RS(d, gfx::D3DRS_LIGHTING, 0);
    d->SetTexture(0, nullptr);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&matrix));
    d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0,
                            static_cast<gfx::UINT>(mesh->mesh->VertexCount()), 0,
                            static_cast<gfx::UINT>(mesh->mesh->FaceCount()));
}

// Poses the instance's own bow and draws its shape without the string. The matrix comes from the
// bone the bow is attached to, as there is no list entry to supply one.
void D3DAddOn::DrawBowSilhouette(ModelInstance* inst) {
    if (!inst || !inst->weaponAddOn || !inst->weaponAddOn->skinned || !device_)
        return;
    AddOnMesh& mesh = *inst->weaponAddOn;
    BoneNode* attach = mesh.AttachBone(*inst);
    if (!attach || attach->index >= inst->boneMatrices.size() || !mesh.mesh)
        return;
    Matrix M = inst->boneMatrices[attach->index];
    Matrix palette[kBowPaletteKept];
    int n = 0, mode = 2;
    float string[3][3];
    // The string points are required outputs but aren't used here.
    if (!PoseBow(mesh, *inst, M, palette, &n, string, &mode, true))
        return;
    gfx::IDirect3DDevice9* d = device_;
    D3DModel* models = ModelManager();
    if (shader_ && models && models->SkinShader(1, mesh.format)) {
        d->SetVertexShader(models->SkinShader(1, mesh.format));
        d->SetVertexDeclaration(models->PositionDeclaration(mesh.format));
        Const4(d, 0, 1.0f, 0.5f, 0.0f, 765.01f);
        // Each matrix takes three registers, and the bound leaves room for eight: k = 7 fills
        // registers 30 to 32, and k = 8 would start at 33.
        for (int k = 0; k < n && 9 + 3 * k < 33; ++k)
            Rows3(d, 9 + 3 * k, palette[k]);
        d->SetStreamSource(0, mesh.mesh->VertexBuffer(), 0,
                           static_cast<gfx::UINT>(mesh.mesh->Stride()));
        d->SetIndices(mesh.mesh->IndexBuffer());
    } else {
        // DrawCpu binds its own stream and indices, so this branch only adds the vertex format.
        if (!DrawCpu(mesh, M, palette, n, inst, true))
            return;
        d->SetFVF(kAddOnCpuFvf);
    }
    d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0,
                            static_cast<gfx::UINT>(mesh.mesh->VertexCount()), 0,
                            static_cast<gfx::UINT>(mesh.mesh->FaceCount()));
    d->SetVertexShader(nullptr);
}
