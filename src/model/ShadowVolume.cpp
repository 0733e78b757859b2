// Stencil shadow volumes of the characters near the camera: the body's skinned volume and a
// weapon's rigid one. The caller sets the stencil passes; each routine draws one pass.
#include <cmath>
#include <cstring>

#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "world/WorldLight.h"

namespace gfx = platform::gfx;
using modelfiles::Matrix;

namespace {

void Const4(gfx::IDirect3DDevice9* d, int reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    d->SetVertexShaderConstantF(static_cast<gfx::UINT>(reg), v, 1);
}
// Transposed, because matrices here take row vectors: each register then holds one column, ready
// for a dot product with the position. Three registers are enough, as the fourth column of an
// affine matrix is 0, 0, 0, 1.
void Rows3(gfx::IDirect3DDevice9* d, int reg, const Matrix& m) {
    Matrix t;
    gfx::D3DXMatrixTranspose(&t, &m);
    d->SetVertexShaderConstantF(static_cast<gfx::UINT>(reg), &t._11, 3);
}
void Point(const float p[3], const Matrix& m, float out[3]) {
    out[0] = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
    out[1] = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
    out[2] = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
}
// Upper 3 x 3 only, since a direction must not pick up the translation. The result is not unit
// length when m scales, so the callers normalise it.
void Normal(const float n[3], const Matrix& m, float out[3]) {
    out[0] = n[0] * m._11 + n[1] * m._21 + n[2] * m._31;
    out[1] = n[0] * m._12 + n[1] * m._22 + n[2] * m._32;
    out[2] = n[0] * m._13 + n[1] * m._23 + n[2] * m._33;
}

// Offset matrix of skin bone id times the instance's skin-bone matrix.
Matrix skeletonOffset(const ModelInstance* inst, uint32_t id) {
    const BoneNode* root = inst->skeletonRoot;
    // A bone id past the offset table, or an instance without a skeleton, falls back to the
    // identity.
    Matrix m = root && id < root->offsets.size() ? root->offsets[id] : modelfiles::IdentityMatrix();
    const Matrix* bone = id < inst->skinBones.size() ? inst->skinBones[id] : nullptr;
    if (!bone)
        return m;
    Matrix out;
    // Offset first, then bone: with row vectors the left matrix acts first, so swapping the two
    // would turn the vertex about a different origin.
    gfx::D3DXMatrixMultiply(&out, &m, bone);
    return out;
}

bool TooLarge(ShadowMesh& mesh) {
    if (mesh.vertexCount <= static_cast<uint32_t>(kCpuVertexCapacity))
        return false;
    if (!mesh.oversizeLogged) {
        mesh.oversizeLogged = true;
        LogLine("Shadow mesh too large for the CPU buffer (%u vertices), not drawn",
                mesh.vertexCount);
    }
    return true;
}

}  // namespace

// Pushes a vertex along light when its normal points against light, else leaves it where it is.
// With normal (0, 1, 0) and light (0, -1, 0), d is 1 and y drops by kShadowExtrusion; with d at 0,
// for an edge-on or zero normal, the vertex stays.
void ExtrudeShadowVertex(const float position[3], const float normal[3], const float light[3],
                         float out[3]) {
    const float d = -(normal[0] * light[0] + normal[1] * light[1] + normal[2] * light[2]);
    for (int i = 0; i < 3; ++i)
        out[i] = d > 0 ? position[i] + kShadowExtrusion * light[i] : position[i];
}

// Shader mode hands the bone matrices to the GPU; otherwise the vertices are skinned and extruded
// here into CPU buffer 1 and drawn by the fixed pipeline. reuseVertices skips that refill for a
// later pass, so it may be true only while the buffer still holds this same body in its present
// pose.
void D3DModel::DrawShadowVolume(ModelInstance* inst, bool reuseVertices) {
    if (!inst || !device_ || !inst->bodyShadow)
        return;
    ShadowMesh& mesh = *inst->bodyShadow;
    if (mesh.boneCount == 0 || !mesh.vertices || !mesh.indices)
        return;
    gfx::IDirect3DDevice9* d = device_;
    const float* light = WorldLightDirection();
    const uint32_t bones = mesh.boneCount < 256 ? mesh.boneCount : 256;
    if (renderMode == kRenderModeShader) {
        d->SetStreamSource(0, mesh.vertices, 0, kShadowSkinnedStride);
        d->SetIndices(mesh.indices);
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        Const4(d, 8, 100.0f, 10.0f, 350.0f, 0.5f);
        // Each bone takes three registers from 9 up, and the loop stops before register 256: k =
        // 81 fills 252 to 254, while k = 82 would need 255 to 257.
        for (uint32_t k = 0; k < bones && 9 + 3 * k + 3 <= 256; ++k) {
            const uint32_t id = mesh.bones[k];
            Matrix m = skeletonOffset(inst, id);
            // Added after the bone product, so the position lands in the translation row
            // unrotated. The fixed path instead leaves the world matrix to the device.
            m._41 += inst->world._41, m._42 += inst->world._42, m._43 += inst->world._43;
            Rows3(d, static_cast<int>(9 + 3 * k), m);
        }
        Const4(d, 0, 1.0f, 10.0f, 0.0f, 765.01f);
        // One constant register is four floats, so light must point at four readable floats, not
        // three.
        d->SetVertexShaderConstantF(1, light, 1);
        d->SetTexture(0, nullptr);
        d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0,
                                mesh.triangleCount);
        return;
    }
    gfx::IDirect3DVertexBuffer9* out = CpuBuffer(1);
    if (!out || TooLarge(mesh))
        return;
    if (!reuseVertices) {
        std::vector<Matrix> palette(bones);
        for (uint32_t k = 0; k < bones; ++k)
            palette[k] = skeletonOffset(inst, mesh.bones[k]);
        void* srcv = nullptr;
        void* dstv = nullptr;
        if (mesh.vertices->Lock(0, 0, &srcv, 0) != gfx::D3D_OK || !srcv)
            return;
        // The mesh is already locked here, so this exit has to unlock it.
        if (out->Lock(0, 0, &dstv, 0) != gfx::D3D_OK || !dstv) {
            mesh.vertices->Unlock();
            return;
        }
        const auto* src = static_cast<const uint8_t*>(srcv);
        auto* dst = static_cast<float*>(dstv);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const uint8_t* p = src + static_cast<size_t>(v) * kShadowSkinnedStride;
            float pos[3], w, nrm[3];
            // Skinned vertex layout: position at byte 0, first weight at 12, two bone indices at
            // 16 and 17, normal at 20.
            std::memcpy(pos, p, 12);
            std::memcpy(&w, p + 12, 4);
            const uint8_t i0 = p[16], i1 = p[17];
            std::memcpy(nrm, p + 20, 12);
            // An index past the palette uses bone 0, which exists because a boneCount of 0
            // returned at the top.
            const Matrix& a = palette[i0 < bones ? i0 : 0];
            const Matrix& b = palette[i1 < bones ? i1 : 0];
            float tp[3], tn[3];
            if (w == 1.0f) {
                Point(pos, a, tp);
                Normal(nrm, a, tn);
            } else {
                float pa[3], pb[3], na[3], nb[3];
                Point(pos, a, pa), Point(pos, b, pb);
                Normal(nrm, a, na), Normal(nrm, b, nb);
                for (int i = 0; i < 3; ++i) {
                    // The second weight is not stored but is the rest up to 1: w = 0.75 gives bone
                    // a three quarters and bone b one quarter.
                    tp[i] = w * pa[i] + (1 - w) * pb[i];
                    tn[i] = w * na[i] + (1 - w) * nb[i];
                }
            }
            // Blending two unit normals can shorten them, hence the renormalising; a zero normal
            // is left alone to avoid a division by zero and is then not extruded.
            const float len = std::sqrt(tn[0] * tn[0] + tn[1] * tn[1] + tn[2] * tn[2]);
            if (len > 0)
                tn[0] /= len, tn[1] /= len, tn[2] /= len;
            ExtrudeShadowVertex(tp, tn, light, dst + 3 * v);
        }
        out->Unlock();
        mesh.vertices->Unlock();
    }
    d->SetTexture(0, nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(gfx::D3DFVF_XYZ);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&inst->world));
    d->SetStreamSource(0, out, 0, 12);
    d->SetIndices(mesh.indices);
    d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0, mesh.triangleCount);
}

// One bone moves the whole mesh, so there is no palette or blending. reuseVertices has the same
// condition as for the body, here for CPU buffer 2: its last fill must have been this mesh in this
// pose.
void D3DModel::DrawPartShadowVolume(ModelInstance* inst, ShadowMesh* mesh, const BoneNode* bone,
                                    bool reuseVertices) {
    if (!inst || !mesh || !inst->skeletonRoot || !bone || !device_ || !mesh->vertices ||
        !mesh->indices)
        return;
    gfx::IDirect3DDevice9* d = device_;
    const float* light = WorldLightDirection();
    if (renderMode == kRenderModeShader) {
        if (bone->index >= inst->boneMatrices.size())
            return;
        d->SetStreamSource(0, mesh->vertices, 0, kShadowRigidStride);
        d->SetIndices(mesh->indices);
        d->SetVertexShaderConstantF(2, &FrameViewProjT()._11, 4);
        Const4(d, 8, 100.0f, 10.0f, 350.0f, 0.5f);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
        Rows3(d, 9, inst->boneMatrices[bone->index]);
        Const4(d, 0, 1.0f, 10.0f, 0.0f, 765.01f);
        d->SetTexture(0, nullptr);
        d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, mesh->vertexCount, 0,
                                mesh->triangleCount);
        return;
    }
    gfx::IDirect3DVertexBuffer9* out = CpuBuffer(2);
    if (!out || TooLarge(*mesh))
        return;
    if (!reuseVertices) {
        // Here the world position goes into the matrix, so the buffer holds world-space vertices
        // and the draw below sets an identity world transform. Using inst->world there would add
        // the position twice.
        Matrix m = bone->reference;
        m._41 += inst->world._41, m._42 += inst->world._42, m._43 += inst->world._43;
        void* srcv = nullptr;
        void* dstv = nullptr;
        if (mesh->vertices->Lock(0, 0, &srcv, 0) != gfx::D3D_OK || !srcv)
            return;
        if (out->Lock(0, 0, &dstv, 0) != gfx::D3D_OK || !dstv) {
            mesh->vertices->Unlock();
            return;
        }
        const auto* src = static_cast<const uint8_t*>(srcv);
        auto* dst = static_cast<float*>(dstv);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            const uint8_t* p = src + static_cast<size_t>(v) * kShadowRigidStride;
            float pos[3], nrm[3], tp[3], tn[3];
            std::memcpy(pos, p, 12);
            // Rigid vertices carry no weight or bone bytes: the normal follows the position at
            // byte 12.
            std::memcpy(nrm, p + 12, 12);
            Point(pos, m, tp);
            Normal(nrm, m, tn);
            const float len = std::sqrt(tn[0] * tn[0] + tn[1] * tn[1] + tn[2] * tn[2]);
            if (len > 0)
                tn[0] /= len, tn[1] /= len, tn[2] /= len;
            ExtrudeShadowVertex(tp, tn, light, dst + 3 * v);
        }
        out->Unlock();
        mesh->vertices->Unlock();
    }
    const Matrix identity = modelfiles::IdentityMatrix();
    d->SetTexture(0, nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(gfx::D3DFVF_XYZ);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    d->SetStreamSource(0, out, 0, 12);
    d->SetIndices(mesh->indices);
    d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, mesh->vertexCount, 0,
                            mesh->triangleCount);
}
