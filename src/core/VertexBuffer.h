#pragma once
// Pooled vertex and index buffers: filled through Lock and Unlock, bound with Activate, and
// kept across device resets with a system-memory shadow copy where their flags ask for it.
#include <cstdint>

#include "core/ResourcePool.h"
#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;
}  // namespace platform::gfx

namespace rozu {

namespace gfx = platform::gfx;

// Creation flags of vertex and index buffers.
constexpr uint16_t kBufferDynamic = 0x1;          // dynamic usage, default pool
constexpr uint16_t kBufferDynamicShadowed = 0x2;  // dynamic usage with a shadow copy
constexpr uint16_t kBufferReadable = 0x4;         // Lock for reading allowed
constexpr uint16_t kBufferShadowed = 0x8;         // a shadow copy keeps the contents on reset
constexpr uint16_t kBufferCpuProcessing = 0x10;   // feeds vertex processing done by the CPU

// Shadow copies are kept for buffers the reset takes away: those the flags ask to shadow and,
// so that their contents are not lost either, those fed to CPU vertex processing.
inline bool BufferKeepsContents(uint16_t flags) {
    return (flags & (kBufferShadowed | kBufferCpuProcessing)) != 0;
}
// Ends the device's scene around a lock on drivers that cannot lock inside one.
bool BufferLockNeedsSceneBreak();

// Lock state bits.
constexpr uint16_t kLockRead = 0x1;
constexpr uint16_t kLockWrite = 0x2;
constexpr uint16_t kLockDynamic = 0x8;  // the buffer is released on Disable, re-made on Restore

// Lock modes.
constexpr int kLockModeRead = 0;
constexpr int kLockModeWrite = 1;
constexpr int kLockModeReadWrite = 2;

constexpr int kMaxDeclarationElements = 16;

// Normalises a caller's creation flags and works out the usage bits (the vertex and index
// buffers share the rule; index buffers also take the dynamic flag with the shadow flags).
// cpuProcessing: the device does vertex processing on the CPU.
void NormaliseBufferFlags(uint16_t& flags, uint32_t& usage, bool cpuProcessing,
                          bool indexBuffer = false);

class cVertexBuffer : public cResourcePoolItem {
public:
    cVertexBuffer() = default;
    ~cVertexBuffer() override;
    cVertexBuffer(const cVertexBuffer&) = delete;
    cVertexBuffer& operator=(const cVertexBuffer&) = delete;

    bool Create() override;
    bool Destroy() override;
    bool Disable() override;
    bool Restore() override;
    bool EvictIfIdle() override { return true; }
    bool Load(const char*) override { return false; }
    bool Save(const char*) override { return false; }

    bool Create(uint16_t vertexCount, uint32_t stride, uint16_t flags, uint32_t fvf,
                const void* initialData);
    void* Lock(int mode, uint16_t first, uint16_t count);
    void Unlock();
    gfx::HRESULT Activate(uint32_t stream, uint16_t firstVertex, bool setDeclaration);
    bool SetDeclaration(int elementCount, const gfx::D3DVERTEXELEMENT9* elements);
    bool CopyFrom(cVertexBuffer& other);

    uint16_t Flags() const { return flags_; }
    uint16_t LockState() const { return lockState_; }
    uint16_t VertexCount() const { return count_; }
    uint32_t Stride() const { return stride_; }
    uint32_t Size() const { return size_; }
    uint32_t Usage() const { return usage_; }
    uint32_t Fvf() const { return fvf_; }
    gfx::IDirect3DVertexBuffer9* Buffer() const { return buffer_; }
    const uint8_t* ShadowCopy() const { return shadow_; }
    gfx::IDirect3DVertexDeclaration9* Declaration() const { return declaration_; }

private:
    bool MakeDeviceBuffer();
    void ReleaseAll();

    gfx::IDirect3DVertexBuffer9* buffer_ = nullptr;
    uint8_t* shadow_ = nullptr;
    uint16_t flags_ = 0;
    uint16_t lockState_ = 0;
    uint16_t count_ = 0;
    uint32_t stride_ = 0;
    uint32_t size_ = 0;
    uint32_t lockOffset_ = 0;
    uint32_t lockSize_ = 0;
    uint32_t usage_ = 0;
    uint32_t fvf_ = 0;
    int32_t elementCount_ = 0;
    gfx::D3DVERTEXELEMENT9 elements_[kMaxDeclarationElements] = {};
    gfx::IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

}  // namespace rozu
