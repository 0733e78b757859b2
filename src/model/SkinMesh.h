#pragma once
// A skinned body-part mesh: one vertex buffer of a skin vertex format, one 16-bit index buffer,
// made in the pools the D3DX mesh options name. It stands where the original code kept a D3DX
// mesh; only what the model code asks of one is here (create, lock, clone, pool query).
#include <cstdint>
#include <memory>

#include "platform/gfx/Device.h"

// Mesh options, with the D3DX values: which pool and usage each buffer gets.
namespace SkinMeshOption {
constexpr uint32_t kVbSystemMem = 0x010;
constexpr uint32_t kVbManaged = 0x020;
constexpr uint32_t kVbDynamic = 0x080;
constexpr uint32_t kIbSystemMem = 0x100;
constexpr uint32_t kIbManaged = 0x200;
constexpr uint32_t kIbDynamic = 0x800;
constexpr uint32_t kSystemMem = kVbSystemMem | kIbSystemMem;  // 0x110
constexpr uint32_t kManaged = kVbManaged | kIbManaged;        // 0x220
constexpr uint32_t kDynamic = kVbDynamic | kIbDynamic;        // 0x880
constexpr uint32_t kDeviceSkin = kManaged;                    // the device form of a skin
constexpr uint32_t kSystemSkin = kVbSystemMem | kIbManaged;   // the CPU-skinning form, 0x210
}  // namespace SkinMeshOption

class SkinMesh {
public:
    // Null when either buffer cannot be made (or a count is not positive).
    static std::unique_ptr<SkinMesh> Create(platform::gfx::IDirect3DDevice9* device, int faces,
                                            int vertices, uint32_t options, uint32_t fvf);
    ~SkinMesh();
    SkinMesh(const SkinMesh&) = delete;
    SkinMesh& operator=(const SkinMesh&) = delete;

    // A copy of both buffers in the pools of the new options; null on failure.
    std::unique_ptr<SkinMesh> Clone(uint32_t options) const;

    void* LockVertices();  // whole buffer; null on failure
    void UnlockVertices();
    void* LockIndices();
    void UnlockIndices();

    uint32_t Fvf() const { return fvf_; }
    uint32_t Options() const { return options_; }
    int VertexCount() const { return vertices_; }
    int FaceCount() const { return faces_; }
    int Stride() const { return stride_; }
    platform::gfx::D3DPOOL VertexPool() const;
    platform::gfx::IDirect3DVertexBuffer9* VertexBuffer() const { return vb_; }
    platform::gfx::IDirect3DIndexBuffer9* IndexBuffer() const { return ib_; }

private:
    SkinMesh() = default;

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::gfx::IDirect3DVertexBuffer9* vb_ = nullptr;
    platform::gfx::IDirect3DIndexBuffer9* ib_ = nullptr;
    uint32_t fvf_ = 0, options_ = 0;
    int vertices_ = 0, faces_ = 0, stride_ = 0;
};
