/*
 * Holds 16-bit indices in a device buffer and carries them over a device reset. The sized Create
 * fixes size, usage and pool, and Lock and Unlock then bracket each access, with the range and
 * mode remembered in between. Dynamic buffers sit in the default pool, which must be empty before
 * a reset: Disable releases them, first saving the contents to a shadow copy where the flags ask
 * for it, and Restore makes them again. Managed buffers stay, as the runtime restores them itself.
 */
#include "core/IndexBuffer.h"

#include <cstring>
#include <vector>

#include "core/DebugServices.h"
#include "core/EngineContext.h"
#include "framework/Log.h"
#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

cIndexBuffer::~cIndexBuffer() {
    ReleaseAll();
}

bool cIndexBuffer::Create() {
    // Only marks the item as created; the device buffer comes from the sized Create.
    stateFlags |= kResourceCreated;
    return true;
}

void cIndexBuffer::ReleaseAll() {
    ReleaseDeviceInterface(buffer_);
    if (shadow_) {
        // The shadow comes from DebugAlignedAlloc, so it goes back through the matching debug
        // heap.
        DebugFree(shadow_);
        shadow_ = nullptr;
    }
}

bool cIndexBuffer::Destroy() {
    ReleaseAll();
    flags_ = 0;
    lockState_ = 0;
    stateFlags &= ~kResourceBit1;
    stateFlags &= ~kResourceCreated;
    return true;
}

bool cIndexBuffer::MakeDeviceBuffer() {
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr || size_ == 0)
        return false;
    return Succeeded(
        device->CreateIndexBuffer(size_, usage_, D3DFMT_INDEX16, pool_, &buffer_, nullptr));
}

bool cIndexBuffer::Create(D3DPRIMITIVETYPE primitiveType, uint16_t indexCount, uint16_t flags,
                          const uint16_t* initialIndices) {
    count_ = indexCount;
    bytesPerIndex_ = 2;
    flags_ = flags;
    primitiveType_ = primitiveType;
    lockState_ = 0;
    // In bytes: 6 indices take 12. No indices means size 0, which ends below as a failed creation.
    size_ = static_cast<uint32_t>(indexCount) * bytesPerIndex_;
    // Has to run before usage_ is read, since the dynamic bit there decides both the lock state
    // and the pool.
    NormaliseBufferFlags(flags_, usage_, Engine().cpuVertexProcessing, /*indexBuffer=*/true);
    // This bit outlives every Unlock, and Disable and Restore go by it to tell whether the buffer
    // is theirs to release and remake.
    if (usage_ & D3DUSAGE_DYNAMIC)
        lockState_ |= kLockDynamic;
    pool_ = (usage_ & D3DUSAGE_DYNAMIC) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    ReleaseDeviceInterface(buffer_);
    IDirect3DDevice9* device = EngineDevice();
    HRESULT hr = D3DERR_INVALIDCALL;
    if (device && size_ != 0)
        hr = device->CreateIndexBuffer(size_, usage_, D3DFMT_INDEX16, pool_, &buffer_, nullptr);
    if (Failed(hr)) {
        ReleaseAll();
        LogLine("CreateIndexBuffer FAILED. : %d ", hr);
        return false;
    }
    if (initialIndices) {
        // A write lock is granted even without kBufferReadable, so initial data can go into any
        // buffer.
        uint16_t* p = Lock(kLockModeWrite, 0, 0);
        if (p == nullptr)
            return false;
        std::memcpy(p, initialIndices, size_);
        Unlock();
    }
    return true;
}

uint16_t* cIndexBuffer::Lock(int mode, uint16_t first, uint16_t count) {
    // Only 0, 0 stands for the whole buffer. A count of 0 with another first is an empty range,
    // for which Unlock copies nothing from the shadow.
    if (first == 0 && count == 0)
        count = count_;
    if (mode != kLockModeWrite && !(flags_ & kBufferReadable))
        return nullptr;
    // With 100 indices, first 90 allows a count of up to 10.
    if (first > count_ || count > count_ - first)
        return nullptr;
    lockOffset_ = static_cast<uint32_t>(first) * bytesPerIndex_;
    lockSize_ = static_cast<uint32_t>(count) * bytesPerIndex_;
    uint16_t* result;
    if (shadow_) {
        result = shadow_ + first;
    } else {
        if (buffer_ == nullptr && !MakeDeviceBuffer())
            return nullptr;
        // Unlock begins the scene again under the same condition, so each successful Lock needs
        // its Unlock before drawing goes on.
        if (BufferLockNeedsSceneBreak())
            EngineDevice()->EndScene();
        void* data = nullptr;
        // The whole buffer is locked, and the caller's start is added to the pointer afterwards.
        if (Failed(buffer_->Lock(0, 0, &data, 0)) || data == nullptr)
            return nullptr;
        result = static_cast<uint16_t*>(data) + first;
    }
    // Each test excludes the opposite mode, so a mode that is neither pure read nor pure write
    // sets both bits.
    if (mode != kLockModeWrite)
        lockState_ |= kLockRead;
    if (mode != kLockModeRead)
        lockState_ |= kLockWrite;
    return result;
}

void cIndexBuffer::Unlock() {
    if (shadow_) {
        // While the device is reset there is no device buffer; Restore copies the whole shadow.
        void* data = nullptr;
        // Only the locked range is copied, and only after a write; the flagless device lock leaves
        // the other indices as they were.
        if ((lockState_ & kLockWrite) && buffer_ && Succeeded(buffer_->Lock(0, 0, &data, 0)) &&
            data) {
            std::memcpy(static_cast<uint8_t*>(data) + lockOffset_,
                        reinterpret_cast<uint8_t*>(shadow_) + lockOffset_, lockSize_);
            buffer_->Unlock();
        }
    } else {
        if (buffer_)
            buffer_->Unlock();
        if (BufferLockNeedsSceneBreak())
            EngineDevice()->BeginScene();
    }
    if (lockState_ & kLockWrite)
        stateFlags &= ~(kResourceBit1 | kResourceBit3);
    // Clears the access bits alone, so that kLockDynamic stays.
    lockState_ &= static_cast<uint16_t>(~(kLockRead | kLockWrite));
}

HRESULT cIndexBuffer::Activate() {
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    // The buffer may have been released by Disable, so it is made on demand here as in Lock.
    if (buffer_ == nullptr && !MakeDeviceBuffer())
        return D3DERR_INVALIDCALL;
    return device->SetIndices(buffer_);
}

bool cIndexBuffer::CreateStripGrid(uint16_t columns, uint16_t rows, uint16_t columnStep,
                                   uint16_t rowWidth, uint16_t rowFactor, uint16_t flags) {
    if (columns == 0 || rows < 2)
        return false;
    uint16_t pitch = static_cast<uint16_t>(rowWidth * rowFactor);
    // Each of the rows - 1 bands takes two indices a column, plus two to join it to the next,
    // which the last band lacks. For 3 columns and 3 rows that is 8 * 2 - 2 = 14.
    uint32_t count = (2u * columns + 2u) * (rows - 1u) - 2u;
    if (count > 0xFFFFu)
        return false;
    std::vector<uint16_t> indices;
    indices.reserve(count);
    for (uint32_t i = 0; i + 1 < rows; ++i) {
        uint32_t base = i * pitch;
        for (uint32_t j = 0; j < columns; ++j) {
            indices.push_back(static_cast<uint16_t>(base + j * columnStep));
            indices.push_back(static_cast<uint16_t>(base + j * columnStep + pitch));
        }
        // Repeats the band's last index and the next band's first. With 3 columns, step 1 and
        // pitch 3 the strip runs 0 3 1 4 2 5, then 5 3, then 3 6 4 7 5 8. Each band and its join
        // have an even number of indices, so the winding stays the same in every band.
        if (i + 2 < rows) {
            indices.push_back(static_cast<uint16_t>(base + (columns - 1u) * columnStep + pitch));
            indices.push_back(static_cast<uint16_t>((i + 1) * pitch));
        }
    }
    return Create(D3DPT_TRIANGLESTRIP, static_cast<uint16_t>(count), flags, indices.data());
}

bool cIndexBuffer::CopyFrom(cIndexBuffer& other) {
    ReleaseAll();
    const uint16_t* src = other.Lock(kLockModeRead, 0, 0);
    // The source must have been created with kBufferReadable; otherwise the copy fails, and this
    // buffer has already been emptied.
    if (src == nullptr)
        return false;
    // The temporary copy lets the source be unlocked before this buffer is created and locked.
    std::vector<uint16_t> copy(src, src + other.count_);
    other.Unlock();
    return Create(other.primitiveType_, other.count_, other.flags_, copy.data());
}

bool cIndexBuffer::Disable() {
    stateFlags |= kResourceDisabled;
    if (!(lockState_ & kLockDynamic))
        return true;
    if (BufferKeepsContents(flags_) && buffer_ != nullptr) {
        if (shadow_ == nullptr) {
            // The copy has to be taken while the device buffer still exists, hence before the
            // release below.
            auto* s = static_cast<uint16_t*>(DebugAlignedAlloc(size_, 16, __FILE__, __LINE__));
            void* data = nullptr;
            if (s && Succeeded(buffer_->Lock(0, 0, &data, 0)) && data) {
                std::memcpy(s, data, size_);
                buffer_->Unlock();
            }
            shadow_ = s;
        }
        // Once a shadow exists every write goes through it, so it is already current.
    }
    ReleaseDeviceInterface(buffer_);
    return true;
}

bool cIndexBuffer::Restore() {
    stateFlags &= ~kResourceDisabled;
    // Managed buffers and those that already have a device buffer need nothing.
    if (!(lockState_ & kLockDynamic) || buffer_ != nullptr)
        return true;
    if (!MakeDeviceBuffer())
        return false;
    if (shadow_) {
        void* data = nullptr;
        if (Failed(buffer_->Lock(0, 0, &data, 0)) || data == nullptr)
            return false;
        // The shadow is kept afterwards, so later locks go on working on it. Without a shadow the
        // new buffer's contents are undefined until someone writes them.
        std::memcpy(data, shadow_, size_);
        buffer_->Unlock();
    }
    return true;
}

}  // namespace rozu
