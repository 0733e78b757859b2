#pragma once
// A pooled buffer of 16-bit indices; creation flags and locks as for vertex buffers
// (VertexBuffer.h). With a shadow copy, locks work on the copy and writes go on to the device.
#include <cstdint>

#include "core/ResourcePool.h"
#include "core/VertexBuffer.h"
#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DIndexBuffer9;
}

namespace rozu {

class cIndexBuffer : public cResourcePoolItem {
public:
    cIndexBuffer() = default;
    ~cIndexBuffer() override;
    cIndexBuffer(const cIndexBuffer&) = delete;
    cIndexBuffer& operator=(const cIndexBuffer&) = delete;

    bool Create() override;
    bool Destroy() override;
    bool Disable() override;
    bool Restore() override;
    bool EvictIfIdle() override { return true; }
    bool Load(const char*) override { return true; }
    bool Save(const char*) override { return true; }

    bool Create(gfx::D3DPRIMITIVETYPE primitiveType, uint16_t indexCount, uint16_t flags,
                const uint16_t* initialIndices);
    uint16_t* Lock(int mode, uint16_t first, uint16_t count);
    void Unlock();
    gfx::HRESULT Activate();
    // Indices of a grid drawn as one triangle strip, rows joined by degenerate triangles.
    bool CreateStripGrid(uint16_t columns, uint16_t rows, uint16_t columnStep, uint16_t rowWidth,
                         uint16_t rowFactor, uint16_t flags);
    bool CopyFrom(cIndexBuffer& other);

    gfx::D3DPRIMITIVETYPE PrimitiveType() const { return primitiveType_; }
    uint16_t Flags() const { return flags_; }
    uint16_t LockState() const { return lockState_; }
    uint16_t IndexCount() const { return count_; }
    uint32_t Size() const { return size_; }
    uint32_t Usage() const { return usage_; }
    gfx::D3DPOOL Pool() const { return pool_; }
    gfx::IDirect3DIndexBuffer9* Buffer() const { return buffer_; }
    const uint16_t* ShadowCopy() const { return shadow_; }

private:
    bool MakeDeviceBuffer();
    void ReleaseAll();

    gfx::IDirect3DIndexBuffer9* buffer_ = nullptr;
    uint16_t* shadow_ = nullptr;
    gfx::D3DPRIMITIVETYPE primitiveType_ = gfx::D3DPT_TRIANGLELIST;
    uint16_t flags_ = 0;
    uint16_t lockState_ = 0;
    uint16_t count_ = 0;
    uint16_t bytesPerIndex_ = 2;
    uint32_t size_ = 0;
    uint32_t lockOffset_ = 0;
    uint32_t lockSize_ = 0;
    uint32_t usage_ = 0;
    gfx::D3DPOOL pool_ = gfx::D3DPOOL_MANAGED;
};

}  // namespace rozu
