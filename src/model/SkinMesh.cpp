/*
 * Makes, copies and locks the pair of Direct3D 9 buffers behind one skinned mesh. Create is the
 * single way to get an object and sets its counts and stride once; Clone goes through Create with
 * other options and then copies the bytes, and the destructor releases the buffers. Each
 * successful lock must be paired with its unlock before the mesh is drawn.
 */
#include "model/SkinMesh.h"

#include <cstring>

namespace gfx = platform::gfx;

namespace {

// The system bit wins when both are set, and neither gives the default pool. kSystemSkin, 0x210,
// puts vertices in system memory and indices in the managed pool.
gfx::D3DPOOL PoolOf(uint32_t options, uint32_t systemBit, uint32_t managedBit) {
    if (options & systemBit)
        return gfx::D3DPOOL_SYSTEMMEM;
    if (options & managedBit)
        return gfx::D3DPOOL_MANAGED;
    return gfx::D3DPOOL_DEFAULT;
}

}  // namespace

std::unique_ptr<SkinMesh> SkinMesh::Create(gfx::IDirect3DDevice9* device, int faces, int vertices,
                                           uint32_t options, uint32_t fvf) {
    const int stride = static_cast<int>(gfx::FvfStride(fvf));
    if (!device || faces <= 0 || vertices <= 0 || stride <= 0)
        return nullptr;
    std::unique_ptr<SkinMesh> m(new SkinMesh);
    // Kept without AddRef, and Clone uses it later, so the device must outlive the mesh.
    m->device_ = device;
    m->fvf_ = fvf;
    m->options_ = options;
    m->vertices_ = vertices;
    m->faces_ = faces;
    m->stride_ = stride;
    const gfx::DWORD vbUsage = (options & SkinMeshOption::kVbDynamic) ? gfx::D3DUSAGE_DYNAMIC : 0;
    const gfx::DWORD ibUsage = (options & SkinMeshOption::kIbDynamic) ? gfx::D3DUSAGE_DYNAMIC : 0;
    if (device->CreateVertexBuffer(
            static_cast<gfx::UINT>(vertices * stride), vbUsage, fvf,
            PoolOf(options, SkinMeshOption::kVbSystemMem, SkinMeshOption::kVbManaged), &m->vb_,
            nullptr) != gfx::D3D_OK)
        return nullptr;
    // Six bytes per face, three 16-bit indices: 100 faces take 600. On failure m is destroyed on
    // return, which releases the vertex buffer.
    if (device->CreateIndexBuffer(
            static_cast<gfx::UINT>(faces * 6), ibUsage, gfx::D3DFMT_INDEX16,
            PoolOf(options, SkinMeshOption::kIbSystemMem, SkinMeshOption::kIbManaged), &m->ib_,
            nullptr) != gfx::D3D_OK)
        return nullptr;
    return m;
}

SkinMesh::~SkinMesh() {
    if (vb_)
        vb_->Release();
    if (ib_)
        ib_->Release();
}

std::unique_ptr<SkinMesh> SkinMesh::Clone(uint32_t options) const {
    std::unique_ptr<SkinMesh> copy = Create(device_, faces_, vertices_, options, fvf_);
    if (!copy)
        return nullptr;
    void* from = nullptr;
    void* to = nullptr;
    if (vb_->Lock(0, 0, &from, 0) == gfx::D3D_OK) {
        if (copy->vb_->Lock(0, 0, &to, 0) == gfx::D3D_OK) {
            // The copy has the same counts and stride, so the byte sizes match.
            std::memcpy(to, from, static_cast<size_t>(vertices_ * stride_));
            copy->vb_->Unlock();
        }
        vb_->Unlock();
    }
    if (ib_->Lock(0, 0, &from, 0) == gfx::D3D_OK) {
        if (copy->ib_->Lock(0, 0, &to, 0) == gfx::D3D_OK) {
            std::memcpy(to, from, static_cast<size_t>(faces_ * 6));
            copy->ib_->Unlock();
        }
        ib_->Unlock();
    }
    return copy;
}

void* SkinMesh::LockVertices() {
    void* p = nullptr;
    return vb_->Lock(0, 0, &p, 0) == gfx::D3D_OK ? p : nullptr;
}

void SkinMesh::UnlockVertices() {
    vb_->Unlock();
}

void* SkinMesh::LockIndices() {
    void* p = nullptr;
    return ib_->Lock(0, 0, &p, 0) == gfx::D3D_OK ? p : nullptr;
}

void SkinMesh::UnlockIndices() {
    ib_->Unlock();
}

gfx::D3DPOOL SkinMesh::VertexPool() const {
    gfx::D3DVERTEXBUFFER_DESC d{};
    vb_->GetDesc(&d);
    return d.Pool;
}
