/*
 * Implements the device's surfaces, textures, buffers, declarations and shaders on top of copies
 * in CPU memory, together with their reference counts, the memory totals and the vertex layouts. A
 * texture owns one surface per face and level, and those surfaces pass their reference counting on
 * to it. When the counts reach zero Destroy runs, which a texture still bound to the device puts
 * off. Locking hands out a pointer into the CPU copy, and unlocking raises version unless the lock
 * was read-only, so a user of the copy can tell that it changed. Locks and counts run under the
 * device mutex; the block allocator and the totals have their own.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gfx/Core.h"
#include "platform/gfx/DeviceImpl.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/gfx/PixelFormat.h"

namespace platform::gfx {

using Guard = DeviceGuard;

namespace {

// Fixed blocks of two cache lines, each texture object in one (the fields a bind reads share
// its first line), handed out from chunks in address order so that textures made one after
// another lie one after another. Blocks are reused, never given back: a client's textures
// come and go around a peak. Under AddressSanitizer the ordinary heap is kept, so that a
// texture used after its release is still caught.
class TextureBlocks {
public:
    static constexpr size_t kBlock = 128;
    // 256 blocks of 128 bytes make a chunk of 32 KiB.
    static constexpr size_t kPerChunk = 256;

    // Takes the head of the free list, refilling it when it is empty. The block is not cleared, so
    // its first bytes may still hold the old link.
    void* Allocate() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_)
            Refill();
        Block* b = free_;
        free_ = b->next;
        return b;
    }
    // The link is written into the released block itself, so the object there must already be
    // destroyed. The block freed last is the next one handed out.
    void Free(void* p) {
        std::lock_guard<std::mutex> lock(mutex_);
        Block* b = static_cast<Block*>(p);
        b->next = free_;
        free_ = b;
    }

private:
    struct alignas(kBlock) Block {
        Block* next;
    };
    static_assert(sizeof(Block) == kBlock);
    // Runs with mutex_ already held by Allocate. Linking from the last block back to the first
    // leaves chunk[0] at the head, which gives the address order; counting upwards would reverse
    // it.
    void Refill() {
        chunks_.push_back(std::make_unique<Block[]>(kPerChunk));
        Block* chunk = chunks_.back().get();
        for (size_t i = kPerChunk; i-- > 0;) {
            chunk[i].next = free_;
            free_ = &chunk[i];
        }
    }
    std::mutex mutex_;
    Block* free_ = nullptr;
    // Growing this vector moves only the owning pointers, so blocks already handed out stay where
    // they are.
    std::vector<std::unique_ptr<Block[]>> chunks_;
};

// GCC names AddressSanitizer with a macro; Clang before 15 only answers __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CLIENT_TEXTURES_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIENT_TEXTURES_ON_HEAP 1
#endif
#endif
#if defined(CLIENT_TEXTURES_ON_HEAP)
constexpr bool kOwnBlocks = false;
#else
constexpr bool kOwnBlocks = true;
#endif

TextureBlocks& Blocks() {
    // Never destroyed: a texture may be released during exit, after the statics are gone.
    static TextureBlocks* blocks = new TextureBlocks;
    return *blocks;
}

}  // namespace

// Allocate takes no size, so this check is what keeps an object from running past its block. A
// class that grows beyond 128 bytes needs a larger kBlock.
static_assert(sizeof(TextureImpl) <= TextureBlocks::kBlock &&
                  sizeof(CubeTextureImpl) <= TextureBlocks::kBlock,
              "a texture object fits its block");

// The size matters only on the heap path. Memory from here has to go back through
// DeleteTextureBlock, which makes the same choice from kOwnBlocks.
void* NewTextureBlock(size_t size) {
    if (!kOwnBlocks)
        return ::operator new(size);
    return Blocks().Allocate();
}

// Null is accepted, as with an ordinary delete; Free itself would write through it.
void DeleteTextureBlock(void* p) {
    if (!kOwnBlocks)
        ::operator delete(p);
    else if (p)
        Blocks().Free(p);
}

RefCounted::RefCounted(std::shared_ptr<DeviceCore> core) : core_(std::move(core)) {}
RefCounted::~RefCounted() = default;

uint32_t RefCounted::AddExternal() {
    Guard g(core_->mutex);
    return ++external_;
}

// Drops one reference and destroys the object when neither count holds it and it is not implicit.
// The result is kept in a local because the members may be gone after Destroy.
uint32_t RefCounted::ReleaseExternal() {
    // Destroy may delete this object and its core_ with it. The local copy keeps the mutex alive
    // until the guard, which is declared later and so destroyed first, has released it.
    std::shared_ptr<DeviceCore> keep = core_;
    Guard g(keep->mutex);
    if (external_ == 0)
        return 0;  // a release too many is ignored rather than freeing twice
    uint32_t left = --external_;
    if (left == 0 && internal_ == 0 && !implicit)
        Destroy();
    return left;
}

// Ends the protection that implicit gives in ReleaseExternal. With no references left the object
// goes at once, otherwise its last release destroys it, so a caller without a reference must not
// touch it afterwards. No lock is taken here.
void RefCounted::Orphan() {
    implicit = false;
    if (internal_ == 0 && external_ == 0)
        Destroy();
}

// Counts default-pool resources with a size of their own as video memory and lists them in the
// core. A texture's level surfaces pass 0 bytes, since the texture has already counted the whole
// chain. The destructor repeats the same test, so pool and videoBytes must not change in between.
ResourceImpl::ResourceImpl(std::shared_ptr<DeviceCore> core, D3DPOOL pool_, DWORD usage_,
                           size_t bytes)
    : RefCounted(std::move(core)), pool(pool_), usage(usage_), videoBytes(bytes) {
    if (pool == D3DPOOL_DEFAULT && videoBytes > 0) {
        core_->videoUsed += videoBytes;
        core_->defaultPool.push_back(this);
    }
}

ResourceImpl::~ResourceImpl() {
    gpu.reset();
    if (pool == D3DPOOL_DEFAULT && videoBytes > 0) {
        // Clamped, because an unsigned total would wrap round to a huge value.
        core_->videoUsed -= std::min<uint64_t>(core_->videoUsed, videoBytes);
        auto& list = core_->defaultPool;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

namespace {

// Widened before the product, so that a large surface does not overflow 32 bits where size_t is
// wider.
size_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    return size_t(FormatPitch(format, width)) * FormatRows(format, height);
}

// Hands out the device with a reference added, which the caller has to release. If the core has no
// device any more, the caller's pointer is set to null and the call fails.
HRESULT ReturnDevice(DeviceCore& core, IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = core.device;
    if (!core.device)
        return D3DERR_INVALIDCALL;
    core.device->AddRef();
    return D3D_OK;
}

// Null once the core has no device; callers then skip the transfer and work on the CPU copy alone.
Backend* BackendOf(DeviceCore& core) {
    return core.device ? core.device->backend() : nullptr;
}

}  // namespace

// ---- Memory totals ------------------------------------------------------------------------

namespace {
// Slot 0 of the buffer arrays is for vertex buffers and slot 1 for index buffers, so the bool
// given to CountBufferBytes serves as the index. The map keeps its formats sorted, which gives the
// snapshot its order.
struct Totals {
    std::mutex mutex;
    std::map<D3DFORMAT, std::pair<uint64_t, uint64_t>> surfaces;  // bytes, surfaces
    uint64_t bufferBytes[2] = {}, buffers[2] = {};
    uint64_t driverBytes = 0, driverObjects = 0;
};
Totals& TheTotals() {
    static Totals* totals = new Totals;  // objects may die during static destruction
    return *totals;
}
}  // namespace

// The sign decides: a negative size takes one surface away, a positive one adds one. Two surfaces
// of 4096 bytes stand as 8192 and 2, and a call with -4096 leaves 4096 and 1.
void CountSurfaceBytes(D3DFORMAT format, int64_t bytes) {
    Totals& t = TheTotals();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& [held, count] = t.surfaces[format];
    if (bytes >= 0) {
        held += uint64_t(bytes);
        ++count;
    } else {
        held -= std::min<uint64_t>(held, uint64_t(-bytes));
        // The comparison yields 1 or 0, so the count stops at zero instead of wrapping.
        count -= count > 0;
    }
    // Removes formats that hold nothing from the snapshot. It has to come last, since held and
    // count refer into the erased entry.
    if (count == 0)
        t.surfaces.erase(format);
}

void CountBufferBytes(bool index, int64_t bytes) {
    Totals& t = TheTotals();
    std::lock_guard<std::mutex> lock(t.mutex);
    uint64_t& held = t.bufferBytes[index];
    if (bytes >= 0) {
        held += uint64_t(bytes);
        ++t.buffers[index];
    } else {
        held -= std::min<uint64_t>(held, uint64_t(-bytes));
        t.buffers[index] -= t.buffers[index] > 0;
    }
}

// Bytes and objects move separately, so storage can grow or shrink with 0 objects while their
// number stays the same.
void CountDriverBytes(int64_t bytes, int objects) {
    Totals& t = TheTotals();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (bytes >= 0)
        t.driverBytes += uint64_t(bytes);
    else
        t.driverBytes -= std::min<uint64_t>(t.driverBytes, uint64_t(-bytes));
    if (objects >= 0)
        t.driverObjects += uint64_t(objects);
    else
        t.driverObjects -= std::min<uint64_t>(t.driverObjects, uint64_t(-objects));
}

// Copies everything under one lock, so the figures belong to the same moment.
MemoryTotals CurrentMemoryTotals() {
    Totals& t = TheTotals();
    std::lock_guard<std::mutex> lock(t.mutex);
    MemoryTotals out;
    for (const auto& [format, held] : t.surfaces)
        out.surfaces.push_back({format, held.first, held.second});
    out.vertexBufferBytes = t.bufferBytes[0];
    out.vertexBuffers = t.buffers[0];
    out.indexBufferBytes = t.bufferBytes[1];
    out.indexBuffers = t.buffers[1];
    out.driverBytes = t.driverBytes;
    out.driverObjects = t.driverObjects;
    return out;
}

// ---- Surfaces -----------------------------------------------------------------------------

SurfaceImpl::SurfaceImpl(std::shared_ptr<DeviceCore> core, UINT w, UINT h, D3DFORMAT f, D3DPOOL p,
                         DWORD u, BaseTextureImpl* c, UINT fa, UINT l)
    : ResourceImpl(std::move(core), p, u, c ? 0 : SurfaceBytes(f, w, h)),
      width(w),
      height(h),
      format(f),
      container(c),
      face(fa),
      level(l) {}

// A texture's surface has no count of its own in use: a reference to it is a reference to the
// texture, which therefore outlives any level still held.
uint32_t SurfaceImpl::AddRef() {
    if (container)
        return container->Interface()->AddRef();
    return AddExternal();
}

uint32_t SurfaceImpl::Release() {
    if (container)
        return container->Interface()->Release();
    return ReleaseExternal();
}

HRESULT SurfaceImpl::GetDevice(IDirect3DDevice9** device) {
    Guard g(Core().mutex);
    return ReturnDevice(Core(), device);
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    return D3D_OK;
}

// The mirror of the count made in Bits; a surface whose pixels were never asked for was never
// counted.
SurfaceImpl::~SurfaceImpl() {
    if (!bits.empty())
        CountSurfaceBytes(format, -int64_t(bits.size()));
}

// Allocates the pixels, zeroed, on first use and writes out a fill that was put off. Code that
// needs the pixels has to come through here, as bits alone may be empty or out of date.
uint8_t* SurfaceImpl::Bits() {
    if (bits.empty()) {
        bits.assign(SurfaceBytes(format, width, height), 0);
        CountSurfaceBytes(format, int64_t(bits.size()));
    }
    if (fillPending) {
        // Cleared before the fill, because FillSurfaceRect calls Bits again and would otherwise
        // recurse without end.
        fillPending = false;
        FillSurfaceRect(*this, RECT{0, 0, int32_t(width), int32_t(height)}, pendingColour);
    }
    return bits.data();
}

// Fills the part of the rectangle that lies on the surface; compressed formats are left alone. It
// touches neither version nor changed, so the caller has to record the change, as the null backend
// does.
void FillSurfaceRect(SurfaceImpl& s, RECT r, D3DCOLOR color) {
    const UINT bpp = FormatBits(s.format) / 8;
    if (bpp == 0 || IsCompressedFormat(s.format))
        return;
    // Clips to the surface: columns -5 to 20 on a surface 16 wide become 0 to 16.
    r.right = std::min<int32_t>(r.right, int32_t(s.width));
    r.bottom = std::min<int32_t>(r.bottom, int32_t(s.height));
    const int32_t left = std::max(0, r.left);
    const int32_t top = std::max(0, r.top);
    if (left >= r.right || top >= r.bottom)
        return;
    // This also writes a pending whole-surface fill, so the rectangle lands on top of it.
    uint8_t* bits = s.Bits();
    // Wide enough for the widest format (128 bits): EncodePixel writes at most the low four
    // bytes, the rest of a wider pixel is zero rather than whatever the stack held.
    uint8_t px[16] = {};
    EncodePixel(s.format, color, px);
    const size_t rowBytes = size_t(r.right - left) * bpp;
    // The first row by doubling copies of the pixel, every other row a copy of it.
    uint8_t* first = bits + size_t(top) * s.Pitch() + size_t(left) * bpp;
    const size_t pixelBytes = std::min<size_t>(bpp, sizeof px);  // bpp is at most 16
    std::memcpy(first, px, pixelBytes);
    // A row of ten 4-byte pixels grows from 4 to 8, 16, 32 and then 40 bytes. The copied part is
    // never longer than what is already there, so source and target do not overlap, and it starts
    // on a pixel boundary.
    for (size_t done = pixelBytes; done < rowBytes;) {
        const size_t n = std::min(done, rowBytes - done);
        std::memcpy(first + done, first, n);
        done += n;
    }
    for (int32_t y = top + 1; y < r.bottom; ++y)
        std::memcpy(bits + size_t(y) * s.Pitch() + size_t(left) * bpp, first, rowBytes);
}

// Allows one lock at a time and hands out a pointer straight into the CPU copy, at the rectangle's
// first pixel. The rectangle and flags are kept for UnlockRect, which works out from them what
// changed.
HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    Guard g(Core().mutex);
    if (!out || locked)
        return D3DERR_INVALIDCALL;
    bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    bool gpuOwned = IsRenderTarget() || IsDepth();
    // In the default pool a surface can be locked if it is dynamic, or if it is a render target or
    // depth surface marked lockable. Other pools are not restricted here.
    if (pool == D3DPOOL_DEFAULT && !dynamic && (!gpuOwned || !lockable)) {
        return D3DERR_INVALIDCALL;
    }
    RECT r = rect ? *rect : RECT{0, 0, int32_t(width), int32_t(height)};
    // A rectangle that is empty or reaches over an edge is refused, not clipped, so the offset
    // computed below stays within the surface.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        r.right > int32_t(width) || r.bottom > int32_t(height)) {
        return D3DERR_INVALIDCALL;
    }
    if (Core().logging) {
        char line[128];
        std::snprintf(line, sizeof line, "LockRect %s %ux%u level=%u flags=0x%X",
                      FormatName(format), width, height, level, flags);
        Core().Log(line);
    }
    uint8_t* base = Bits();
    // Counted even for read-only locks. The null backend compares this number to tell whether a
    // surface was locked since its last clear.
    ++locks;
    // The CPU copy may be behind what was drawn, so it is brought up to date before the caller
    // sees it; a discarding lock does without the old contents. base was taken earlier, so
    // ReadBack must not move the pixels.
    if (gpuOwned && !(flags & D3DLOCK_DISCARD)) {
        if (Backend* b = BackendOf(Core()))
            b->ReadBack(*this);
    }
    UINT pitch = Pitch();
    size_t offset;
    if (IsCompressedFormat(format)) {
        // Compressed data is stored in 4x4 blocks of 8 bytes for DXT1 and 16 otherwise. Left 8,
        // top 4 in DXT1 is one pitch plus 2 * 8 bytes.
        offset = size_t(r.top / 4) * pitch + size_t(r.left / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    } else {
        offset = size_t(r.top) * pitch + size_t(r.left) * (FormatBits(format) / 8);
    }
    out->Pitch = int32_t(pitch);
    out->pBits = base + offset;
    locked = true;
    lockFlags = flags;
    lockedRect = r;
    return D3D_OK;
}

HRESULT SurfaceImpl::UnlockRect() {
    Guard g(Core().mutex);
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // A read-only lock leaves version and changed alone, so it causes no new upload.
    if (!(lockFlags & D3DLOCK_READONLY)) {
        ++version;
        // An empty box is replaced rather than merged, or its stale corner would stretch the
        // result. Otherwise the box grows to cover both: 0,0..8,8 and 16,4..32,12 become
        // 0,0..32,12.
        if (changed.right <= changed.left || changed.bottom <= changed.top) {
            changed = lockedRect;
        } else {
            changed = {std::min(changed.left, lockedRect.left), std::min(changed.top, lockedRect.top),
                       std::max(changed.right, lockedRect.right),
                       std::max(changed.bottom, lockedRect.bottom)};
        }
        // A render target is drawn on by the backend, so the edited pixels go back to it at once.
        if (IsRenderTarget()) {
            if (Backend* b = BackendOf(Core()))
                b->WriteBack(*this);
        }
    }
    return D3D_OK;
}

// ---- Textures -----------------------------------------------------------------------------

namespace {

// Counts levels down to 1x1, a side that has reached 1 staying there: 256x64 has 9 levels and 5x3
// has 3 (5x3, 2x1, 1x1).
UINT FullChain(UINT w, UINT h) {
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

// Adds up the levels of one face. An unpadded 32-bit 4x4 chain comes to 64 + 16 + 4 = 84 bytes.
size_t ChainBytes(D3DFORMAT f, UINT w, UINT h, UINT levels) {
    size_t total = 0;
    for (UINT i = 0; i < levels; ++i) {
        total += SurfaceBytes(f, w, h);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return total;
}

// Stores the surfaces face by face, with the levels of a face next to each other: with 3 levels,
// level 1 of face 2 is at index 7. Size, format, faces and levels of the texture have to be set
// before the call.
void MakeLevels(BaseTextureImpl& t, const std::shared_ptr<DeviceCore>& core) {
    for (UINT face = 0; face < t.faces; ++face) {
        UINT w = t.width, h = t.height;
        for (UINT l = 0; l < t.levels; ++l) {
            t.surfaces.push_back(
                std::make_unique<SurfaceImpl>(core, w, h, t.format, t.pool, t.usage, &t, face, l));
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
}

// Zero asks for the full chain, and a request beyond it is cut back: at 64x64, 0 and 10 both give
// 7 while 3 stays 3.
UINT LevelsFor(UINT w, UINT h, UINT levels) {
    UINT full = FullChain(w, h);
    return (levels == 0 || levels > full) ? full : levels;
}

// Face 0 answers for a cube map as well, since its faces share the same sizes.
HRESULT LevelDesc(BaseTextureImpl& t, UINT level, D3DSURFACE_DESC* desc) {
    Guard g(t.Core().mutex);
    if (!desc || level >= t.levels)
        return D3DERR_INVALIDCALL;
    return t.Level(0, level)->GetDesc(desc);
}

}  // namespace

// Deletes the texture, or only marks it while the device still has it bound. The mark keeps
// repeated calls from counting it as pending twice; a later call, once it is unbound, takes the
// count back and deletes.
void BaseTextureImpl::Destroy() {
    DeviceImpl* device = core_->device;
    if (device && device->TextureBound(this)) {
        if (!pendingDestroy) {
            pendingDestroy = true;
            core_->AddPendingTexture();
        }
        return;
    }
    if (pendingDestroy)
        core_->DropPendingTexture();
    if (core_->collectTextures) {
        // The list holds plain pointers, so the entry has to go before the object does.
        std::erase_if(core_->newTextures, [this](TextureImpl* t) {
            return static_cast<BaseTextureImpl*>(t) == this;
        });
    }
    delete this;
}

// The level count is worked out in the base initialiser because the levels member is not set yet.
// core is copied to the base rather than moved, as MakeLevels still needs it.
TextureImpl::TextureImpl(std::shared_ptr<DeviceCore> core, UINT w, UINT h, UINT l, DWORD u,
                         D3DFORMAT f, D3DPOOL p, UINT faceCount)
    : BaseTextureImpl(core, p, u, ChainBytes(f, w, h, LevelsFor(w, h, l)) * faceCount) {
    width = w;
    height = h;
    levels = LevelsFor(w, h, l);
    format = f;
    faces = 1;
    // System memory and scratch textures are never sampled by the device, so they are also kept
    // off newTextures below.
    sampledPool = p != D3DPOOL_SYSTEMMEM && p != D3DPOOL_SCRATCH;
    MakeLevels(*this, core);
    if (core_->collectTextures && sampledPool)
        core_->newTextures.push_back(this);
}

uint32_t TextureImpl::AddRef() {
    return AddExternal();
}
uint32_t TextureImpl::Release() {
    return ReleaseExternal();
}

HRESULT TextureImpl::GetDevice(IDirect3DDevice9** device) {
    Guard g(Core().mutex);
    return ReturnDevice(Core(), device);
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return LevelDesc(*this, level, desc);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    Guard g(Core().mutex);
    if (!surface || level >= levels)
        return D3DERR_INVALIDCALL;
    *surface = Level(0, level);
    // The reference goes to the texture, matching SurfaceImpl::Release, which gives it back there.
    AddExternal();
    return D3D_OK;
}

// The surface takes the device guard again while it is held here, so the guard has to allow
// nesting on one thread.
HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    Guard g(Core().mutex);
    if (level >= levels)
        return D3DERR_INVALIDCALL;
    return Level(0, level)->LockRect(locked, rect, flags);
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    Guard g(Core().mutex);
    if (level >= levels)
        return D3DERR_INVALIDCALL;
    return Level(0, level)->UnlockRect();
}

// One edge length serves for both sides, and the video memory counted is six full chains.
CubeTextureImpl::CubeTextureImpl(std::shared_ptr<DeviceCore> core, UINT edge, UINT l, DWORD u,
                                 D3DFORMAT f, D3DPOOL p)
    : BaseTextureImpl(core, p, u, ChainBytes(f, edge, edge, LevelsFor(edge, edge, l)) * 6) {
    width = height = edge;
    levels = LevelsFor(edge, edge, l);
    format = f;
    faces = 6;
    MakeLevels(*this, core);
}

uint32_t CubeTextureImpl::AddRef() {
    return AddExternal();
}
uint32_t CubeTextureImpl::Release() {
    return ReleaseExternal();
}

HRESULT CubeTextureImpl::GetDevice(IDirect3DDevice9** device) {
    Guard g(Core().mutex);
    return ReturnDevice(Core(), device);
}

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return LevelDesc(*this, level, desc);
}

HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                                           IDirect3DSurface9** surface) {
    Guard g(Core().mutex);
    // Faces are numbered 0 to 5; a larger value would index past the last surface.
    if (!surface || face > 5 || level >= levels)
        return D3DERR_INVALIDCALL;
    *surface = Level(face, level);
    AddExternal();
    return D3D_OK;
}

HRESULT CubeTextureImpl::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                                  const RECT* rect, DWORD flags) {
    Guard g(Core().mutex);
    if (face > 5 || level >= levels)
        return D3DERR_INVALIDCALL;
    return Level(face, level)->LockRect(locked, rect, flags);
}

HRESULT CubeTextureImpl::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    Guard g(Core().mutex);
    if (face > 5 || level >= levels)
        return D3DERR_INVALIDCALL;
    return Level(face, level)->UnlockRect();
}

// ---- Buffers ------------------------------------------------------------------------------

BufferImpl::BufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD u, D3DPOOL p)
    : ResourceImpl(std::move(core), p, u, length), bytes(length, 0) {}

// Gives a pointer into the one CPU copy, whatever the flags, and allows one lock at a time. A size
// of 0 means up to the end: in a 100-byte buffer offset 40 gives 60 bytes, while asking for 61 is
// refused.
HRESULT BufferImpl::LockBytes(UINT offset, UINT size, void** data, DWORD flags) {
    Guard g(Core().mutex);
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (locked)
        return D3DERR_INVALIDCALL;
    if (offset > bytes.size())
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = UINT(bytes.size()) - offset;
    // Compared with what is left after offset, because offset + size could wrap round. The earlier
    // check on offset keeps this subtraction from going below zero.
    if (size > bytes.size() - offset)
        return D3DERR_INVALIDCALL;
    if (Core().logging) {
        char line[96];
        std::snprintf(line, sizeof line, "Lock %s offset=%u size=%u flags=0x%X",
                      dynamic_cast<IDirect3DIndexBuffer9*>(this) ? "IB" : "VB", offset, size,
                      flags);
        Core().Log(line);
    }
    *data = bytes.data() + offset;
    locked = true;
    lockFlags = flags;
    return D3D_OK;
}

HRESULT BufferImpl::UnlockBytes() {
    Guard g(Core().mutex);
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked = false;
    // The whole buffer counts as changed, whatever range was locked; a read-only lock changes
    // nothing.
    if (!(lockFlags & D3DLOCK_READONLY))
        ++version;
    return D3D_OK;
}

VertexBufferImpl::VertexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD u, DWORD f,
                                   D3DPOOL p)
    : BufferImpl(std::move(core), length, u, p), fvf(f) {
    CountBufferBytes(false, int64_t(bytes.size()));
}

VertexBufferImpl::~VertexBufferImpl() {
    CountBufferBytes(false, -int64_t(bytes.size()));
}

HRESULT VertexBufferImpl::GetDevice(IDirect3DDevice9** device) {
    Guard g(Core().mutex);
    return ReturnDevice(Core(), device);
}
HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return LockBytes(offset, size, data, flags);
}
HRESULT VertexBufferImpl::Unlock() {
    return UnlockBytes();
}
HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvf};
    return D3D_OK;
}

IndexBufferImpl::IndexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD u,
                                 D3DFORMAT f, D3DPOOL p)
    : BufferImpl(std::move(core), length, u, p), format(f) {
    CountBufferBytes(true, int64_t(bytes.size()));
}

IndexBufferImpl::~IndexBufferImpl() {
    CountBufferBytes(true, -int64_t(bytes.size()));
}

HRESULT IndexBufferImpl::GetDevice(IDirect3DDevice9** device) {
    Guard g(Core().mutex);
    return ReturnDevice(Core(), device);
}
HRESULT IndexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return LockBytes(offset, size, data, flags);
}
HRESULT IndexBufferImpl::Unlock() {
    return UnlockBytes();
}
HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(bytes.size())};
    return D3D_OK;
}

// ---- Declarations and programs --------------------------------------------------------------

VertexDeclarationImpl::VertexDeclarationImpl(std::shared_ptr<DeviceCore> core,
                                             std::vector<D3DVERTEXELEMENT9> e)
    : RefCounted(std::move(core)), elements(std::move(e)) {}

// With a null out it only reports the room needed, which includes the end marker: 3 elements give
// 4. A count that is too small fails before anything is written.
HRESULT VertexDeclarationImpl::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
    if (!count)
        return D3DERR_INVALIDCALL;
    if (out) {
        if (*count < elements.size() + 1)
            return D3DERR_INVALIDCALL;
        std::copy(elements.begin(), elements.end(), out);
        out[elements.size()] = D3DDECL_END();
    }
    *count = UINT(elements.size() + 1);
    return D3D_OK;
}

ShaderImpl::ShaderImpl(std::shared_ptr<DeviceCore> core, bool p, std::vector<DWORD> t,
                       std::string n)
    : RefCounted(std::move(core)), pixel(p), tokens(std::move(t)), name(std::move(n)) {}

// Works in bytes, not tokens. Call it first with null data to learn the size, then with a buffer
// at least that large.
HRESULT ShaderImpl::GetFunction(void* data, UINT* size) {
    if (!size)
        return D3DERR_INVALIDCALL;
    UINT bytes = UINT(tokens.size() * sizeof(DWORD));
    if (data) {
        if (*size < bytes)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, tokens.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

// ---- Vertex layouts -----------------------------------------------------------------------

VertexLayout LayoutFromFvf(DWORD fvf) {
    VertexLayout l;
    UINT at = 0;
    // Places an attribute at the running offset in stream 0 and moves on by its size, so the calls
    // below must follow the order in which the format lays out its fields. Position, normal,
    // diffuse and one two-float set land at 0, 12, 24 and 28, with a stride of 36.
    auto put = [&](VertexAttribute& a, uint8_t type, UINT size) {
        a = {0, at, type};
        at += size;
    };
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == D3DFVF_XYZRHW) {
        put(l.position, D3DDECLTYPE_FLOAT4, 16);
        l.transformed = true;
    } else if (pos == D3DFVF_XYZW) {
        put(l.position, D3DDECLTYPE_FLOAT4, 16);
    } else if (pos >= D3DFVF_XYZ && pos <= D3DFVF_XYZB5) {
        put(l.position, D3DDECLTYPE_FLOAT3, 12);
        UINT betas = (pos - D3DFVF_XYZ) / 2;
        if (betas > 0) {
            bool lastIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
            UINT weights = lastIndices ? betas - 1 : betas;
            if (weights > 0)
                put(l.blendWeight, uint8_t(D3DDECLTYPE_FLOAT1 + weights - 1), 4 * weights);
            if (lastIndices)
                put(l.blendIndices, D3DDECLTYPE_UBYTE4, 4);
        }
    } else {
        // An unknown position type gives an empty layout, as no later offset could be worked out.
        return l;
    }
    if (fvf & D3DFVF_NORMAL)
        put(l.normal, D3DDECLTYPE_FLOAT3, 12);
    if (fvf & D3DFVF_PSIZE)
        put(l.pointSize, D3DDECLTYPE_FLOAT1, 4);
    if (fvf & D3DFVF_DIFFUSE)
        put(l.diffuse, D3DDECLTYPE_D3DCOLOR, 4);
    if (fvf & D3DFVF_SPECULAR)
        put(l.specular, D3DDECLTYPE_D3DCOLOR, 4);
    // The two format bits of each coordinate set give its type and size (indexed by the bits).
    struct TexFormat {
        uint8_t type;
        UINT size;
    };
    static constexpr TexFormat kTexFormats[4] = {
        {D3DDECLTYPE_FLOAT2, 8},   // D3DFVF_TEXTUREFORMAT2
        {D3DDECLTYPE_FLOAT3, 12},  // D3DFVF_TEXTUREFORMAT3
        {D3DDECLTYPE_FLOAT4, 16},  // D3DFVF_TEXTUREFORMAT4
        {D3DDECLTYPE_FLOAT1, 4},   // D3DFVF_TEXTUREFORMAT1
    };
    static_assert(D3DFVF_TEXTUREFORMAT2 == 0 && D3DFVF_TEXTUREFORMAT3 == 1 &&
                  D3DFVF_TEXTUREFORMAT4 == 2 && D3DFVF_TEXTUREFORMAT1 == 3);
    const UINT count = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Bounded by the array itself (a count field may say up to 15) so the optimiser sees it too.
    UINT i = 0;
    // Set i has its two bits at 16 + 2 * i. Bits of 1 for set 0 mean three floats, so the next set
    // starts 12 bytes further on.
    for (VertexAttribute& texcoord : l.texcoord) {
        if (i >= count)
            break;
        const TexFormat& f = kTexFormats[(fvf >> (16 + 2 * i)) & 3];
        put(texcoord, f.type, f.size);
        ++i;
    }
    l.fvfStride = at;
    return l;
}

// Takes stream, offset and type as the elements give them, so their order does not matter unless
// two name the same slot, where the later one wins. Usages and indices without a slot are skipped.
VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
    VertexLayout l;
    for (const auto& e : elements) {
        VertexAttribute a{int(e.Stream), e.Offset, e.Type};
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION:
                // Position 0 is the vertex itself; positions 1 to 3 fill morph slots 0 to 2.
                if (e.UsageIndex == 0)
                    l.position = a;
                else if (e.UsageIndex <= 3)
                    l.morph[e.UsageIndex - 1] = a;
                break;
            case D3DDECLUSAGE_POSITIONT:
                l.position = a;
                l.transformed = true;
                break;
            case D3DDECLUSAGE_BLENDWEIGHT:
                l.blendWeight = a;
                break;
            case D3DDECLUSAGE_BLENDINDICES:
                l.blendIndices = a;
                break;
            case D3DDECLUSAGE_NORMAL:
                if (e.UsageIndex == 0)
                    l.normal = a;
                break;
            case D3DDECLUSAGE_PSIZE:
                l.pointSize = a;
                break;
            case D3DDECLUSAGE_COLOR:
                if (e.UsageIndex == 0)
                    l.diffuse = a;
                if (e.UsageIndex == 1)
                    l.specular = a;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (e.UsageIndex < 8)
                    l.texcoord[e.UsageIndex] = a;
                break;
            default:
                break;
        }
    }
    return l;
}

// Turns a primitive count into the vertices it uses: 4 triangles need 12 as a list and 6 as a
// strip or fan. Zero is answered first, since a strip would otherwise ask for 2.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT n) {
    if (n == 0)
        return 0;
    switch (type) {
        case D3DPT_POINTLIST:
            return n;
        case D3DPT_LINELIST:
            return n * 2;
        case D3DPT_LINESTRIP:
            return n + 1;
        case D3DPT_TRIANGLELIST:
            return n * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return n + 2;
    }
    return 0;
}

// Uses up one planned failure for this point, the earliest in the list, and returns its result;
// D3D_OK means none is due. An entry with a count of 2 fails two calls and is then removed.
HRESULT DeviceCore::TakeFailure(FailPoint point) {
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (it->point == point && it->count > 0) {
            // Copied out first, because the erase below destroys the entry. Returning straight
            // after it also keeps the invalid iterator from being used.
            HRESULT hr = it->result;
            if (--it->count == 0)
                failures.erase(it);
            return hr;
        }
    }
    return D3D_OK;
}

// Drops the line when logging is off; the lock methods test the flag themselves as well, to save
// formatting the text.
void DeviceCore::Log(std::string line) {
    if (logging)
        log.push_back(std::move(line));
}

}  // namespace platform::gfx
