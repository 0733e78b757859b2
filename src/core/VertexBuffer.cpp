/*
 * Implements a vertex buffer whose device object can be dropped and made again while its size,
 * stride and flags stay. Create normalises the flags, then makes and fills the device buffer; Lock
 * and Unlock open its memory, and Activate binds it to a stream. Around a device reset, Disable
 * saves the contents if the flags ask for it and releases the buffer, and Restore makes it again
 * and copies the saved bytes back. The dynamic bit of the lock state, set in Create, decides
 * whether that pair touches the buffer.
 */
#include "core/VertexBuffer.h"

#include <cstring>

#include "core/DebugServices.h"
#include "core/EngineContext.h"
#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

// Without CPU processing, 0x0 stays 0x0 and is write-only, while 0x4 for a vertex buffer grows to
// 0xE, dynamic and write-only. With it, 0x0 becomes 0x17, dynamic but not write-only. Normalising
// the result again changes nothing, so CopyFrom can pass on flags already treated.
void NormaliseBufferFlags(uint16_t& flags, uint32_t& usage, bool cpuProcessing, bool indexBuffer) {
    usage = 0;
    if (cpuProcessing)
        flags |= kBufferCpuProcessing;
    if (flags & kBufferDynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (flags & kBufferCpuProcessing) {
        flags &= static_cast<uint16_t>(~kBufferShadowed);
        flags |= kBufferReadable | kBufferDynamicShadowed | kBufferDynamic;
    } else if (flags & (kBufferDynamicShadowed | kBufferReadable | kBufferShadowed)) {
        flags |= kBufferShadowed | kBufferReadable | kBufferDynamicShadowed;
        if (indexBuffer)
            flags |= kBufferDynamic;
    }
    if (flags & kBufferDynamicShadowed)
        usage |= D3DUSAGE_DYNAMIC;
    if ((flags & kBufferShadowed) || !(flags & kBufferReadable))
        usage |= D3DUSAGE_WRITEONLY;
    if (flags & kBufferShadowed)
        flags |= kBufferReadable;
}

bool BufferLockNeedsSceneBreak() {
    return Engine().oldDriver && Engine().inScene;
}

cVertexBuffer::~cVertexBuffer() {
    ReleaseAll();
}

// Only marks the pool element as created; the overload with a vertex count makes the device
// buffer.
bool cVertexBuffer::Create() {
    stateFlags |= kResourceCreated;
    return true;
}

// Leaves the size, stride and flags alone; Destroy clears those itself.
void cVertexBuffer::ReleaseAll() {
    ReleaseDeviceInterface(buffer_);
    ReleaseDeviceInterface(declaration_);
    if (shadow_) {
        DebugFree(shadow_);
        shadow_ = nullptr;
    }
}

bool cVertexBuffer::Destroy() {
    ReleaseAll();
    // The pool hands a destroyed element to its next resource: it keeps no size of its own, so
    // that the next user's "not made yet" check (a vertex count of 0) holds and it is made anew
    // instead of drawing through a buffer of the last user's size that has no device buffer.
    count_ = 0;
    stride_ = 0;
    size_ = 0;
    flags_ = 0;
    lockState_ = 0;
    elementCount_ = 0;
    stateFlags &= ~kResourceBit1;
    stateFlags &= ~kResourceCreated;
    return true;
}

bool cVertexBuffer::MakeDeviceBuffer() {
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr || size_ == 0)
        return false;
    D3DPOOL pool = (flags_ & kBufferCpuProcessing) ? D3DPOOL_SYSTEMMEM
                   : (usage_ & D3DUSAGE_DYNAMIC)   ? D3DPOOL_DEFAULT
                                                   : D3DPOOL_MANAGED;
    // The dynamic bit only picks the pool above. Direct3D 9 does not accept it for managed
    // buffers, so leaving it out lets the retry below use the same usage.
    DWORD usage = usage_ & D3DUSAGE_WRITEONLY;
    if (Succeeded(device->CreateVertexBuffer(size_, usage, fvf_, pool, &buffer_, nullptr)))
        return true;
    return Succeeded(
        device->CreateVertexBuffer(size_, usage, fvf_, D3DPOOL_MANAGED, &buffer_, nullptr));
}

bool cVertexBuffer::Create(uint16_t vertexCount, uint32_t stride, uint16_t flags, uint32_t fvf,
                           const void* initialData) {
    count_ = vertexCount;
    stride_ = stride;
    flags_ = flags;
    fvf_ = fvf;
    lockState_ = 0;
    size_ = static_cast<uint32_t>(vertexCount) * stride;
    NormaliseBufferFlags(flags_, usage_, Engine().cpuVertexProcessing);
    // Goes by the normalised usage, so the bit stays set even if the buffer falls back to the
    // managed pool.
    if (usage_ & D3DUSAGE_DYNAMIC)
        lockState_ |= kLockDynamic;
    ReleaseDeviceInterface(buffer_);
    if (!MakeDeviceBuffer()) {
        ReleaseAll();
        return false;
    }
    if (initialData) {
        void* p = Lock(kLockModeWrite, 0, 0);
        if (p == nullptr)
            return false;
        // initialData must hold size_ bytes: 100 vertices of stride 32 need 3200.
        std::memcpy(p, initialData, size_);
        Unlock();
    }
    return true;
}

void* cVertexBuffer::Lock(int mode, uint16_t first, uint16_t count) {
    if (first == 0 && count == 0)
        count = count_;
    if (mode != kLockModeWrite && !(flags_ & kBufferReadable))
        return nullptr;
    // Stay inside the buffer whatever range the caller asks for.
    if (first > count_ || count > count_ - first)
        return nullptr;
    // The device lock below covers the whole buffer and the range only moves the returned pointer:
    // first = 10 with stride 32 returns an address 320 bytes in.
    lockOffset_ = static_cast<uint32_t>(first) * stride_;
    lockSize_ = static_cast<uint32_t>(count) * stride_;
    if (buffer_ == nullptr && !MakeDeviceBuffer())
        return nullptr;
    // Unlock begins the scene again, so each successful Lock needs its Unlock.
    if (BufferLockNeedsSceneBreak())
        EngineDevice()->EndScene();
    void* data = nullptr;
    if (Failed(buffer_->Lock(0, 0, &data, 0)) || data == nullptr)
        return nullptr;
    if (mode != kLockModeWrite)
        lockState_ |= kLockRead;
    if (mode != kLockModeRead)
        lockState_ |= kLockWrite;
    return static_cast<uint8_t*>(data) + lockOffset_;
}

void cVertexBuffer::Unlock() {
    if (buffer_)
        buffer_->Unlock();
    if (BufferLockNeedsSceneBreak())
        EngineDevice()->BeginScene();
    if (lockState_ & kLockWrite)
        stateFlags &= ~(kResourceBit1 | kResourceBit3);
    // The dynamic bit must survive, since Disable and Restore go by it.
    lockState_ &= static_cast<uint16_t>(~(kLockRead | kLockWrite));
}

HRESULT cVertexBuffer::Activate(uint32_t stream, uint16_t firstVertex, bool setDeclaration) {
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    if (buffer_ == nullptr && !MakeDeviceBuffer())
        return D3DERR_INVALIDCALL;
    HRESULT hr = device->SetStreamSource(stream, buffer_, firstVertex * stride_, stride_);
    // One declaration describes all streams, so it is set with stream 0 alone.
    if (stream == 0 && setDeclaration && declaration_)
        device->SetVertexDeclaration(declaration_);
    return hr;
}

bool cVertexBuffer::SetDeclaration(int elementCount, const D3DVERTEXELEMENT9* elements) {
    if (elementCount <= 0 || elementCount > kMaxDeclarationElements || elements == nullptr)
        return false;
    // Creating the declaration takes no count, so the elements passed in must include the end
    // marker.
    std::memcpy(elements_, elements, sizeof(D3DVERTEXELEMENT9) * elementCount);
    elementCount_ = elementCount;
    ReleaseDeviceInterface(declaration_);
    IDirect3DDevice9* device = EngineDevice();
    return device && Succeeded(device->CreateVertexDeclaration(elements_, &declaration_));
}

bool cVertexBuffer::CopyFrom(cVertexBuffer& other) {
    ReleaseAll();
    const void* src = other.Lock(kLockModeRead, 0, 0);
    if (src == nullptr)
        return false;
    bool ok = Create(other.count_, other.stride_, other.flags_, fvf_, src);
    // Unlocked only after Create, which reads from the locked memory through src.
    other.Unlock();
    return ok;
}

bool cVertexBuffer::Disable() {
    stateFlags |= kResourceDisabled;
    // Direct3D 9 brings managed buffers back by itself after a reset.
    if (!(lockState_ & kLockDynamic))
        return true;
    if (BufferKeepsContents(flags_) && buffer_ != nullptr) {
        if (shadow_ == nullptr)
            shadow_ = static_cast<uint8_t*>(DebugAlignedAlloc(size_, 16, __FILE__, __LINE__));
        // Copied at every reset: writes since the last one went to the device buffer.
        const void* p = shadow_ ? Lock(kLockModeRead, 0, 0) : nullptr;
        if (p) {
            std::memcpy(shadow_, p, size_);
            Unlock();
        }
    }
    // A device reset fails while buffers in the default pool are still held.
    ReleaseDeviceInterface(buffer_);
    return true;
}

bool cVertexBuffer::Restore() {
    stateFlags &= ~kResourceDisabled;
    if (!(lockState_ & kLockDynamic) || buffer_ != nullptr)
        return true;
    if (!MakeDeviceBuffer())
        return false;
    // Without a shadow copy the new buffer has undefined contents and must be filled again by its
    // user.
    if (shadow_) {
        void* p = Lock(kLockModeWrite, 0, 0);
        if (p == nullptr)
            return false;
        std::memcpy(p, shadow_, size_);
        Unlock();
    }
    return true;
}

}  // namespace rozu
