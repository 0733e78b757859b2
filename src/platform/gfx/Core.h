// Internals shared by the backends: the resource objects with their CPU memory, the device's
// state record, the draw-call record and the backend seam. Game code includes Device.h only.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace platform::gfx {

class DeviceImpl;
struct DeviceCore;

// What a backend keeps for one resource (a GL texture name, a renderbuffer...).
struct GpuObject {
    virtual ~GpuObject() = default;
};

// Reference counting shared by every object: the external count is the one AddRef and Release
// report; bindings of the device hold internal references so that an object released by the
// game while still bound stays valid until it is unbound. Texture stages are the exception:
// they hold none, and a texture released while bound waits for its unbind instead
// (BaseTextureImpl::Destroy).
class RefCounted {
public:
    explicit RefCounted(std::shared_ptr<DeviceCore> core);
    virtual ~RefCounted();
    uint32_t AddExternal();
    uint32_t ReleaseExternal();
    void AddInternal() { ++internal_; }
    void ReleaseInternal() {
        if (internal_ > 0)
            --internal_;
        if (internal_ == 0 && external_ == 0 && !implicit)
            Destroy();
    }
    uint32_t ExternalCount() const { return external_; }
    // The device gives up an implicit object: freed now, or at its last release.
    void Orphan();
    // Implicit objects start without external references.
    void ClearExternal() { external_ = 0; }
    DeviceCore& Core() const { return *core_; }
    // Destroys the object if nothing holds it any more (a binding that held it without a
    // reference let it go).
    void DestroyIfUnreferenced() {
        if (internal_ == 0 && external_ == 0 && !implicit)
            Destroy();
    }
    std::shared_ptr<DeviceCore> core_;
    // Set on resources that the device itself owns (back buffer, automatic depth surface).
    bool implicit = false;

protected:
    virtual void Destroy() { delete this; }

private:
    uint32_t external_ = 1;
    uint32_t internal_ = 0;
};

class BaseTextureImpl;
class TextureImpl;

class ResourceImpl : public RefCounted {
public:
    ResourceImpl(std::shared_ptr<DeviceCore> core, D3DPOOL pool, DWORD usage, size_t bytes);
    ~ResourceImpl() override;
    D3DPOOL pool;
    DWORD usage;
    // Set for a texture whose pool a stage may sample, when it is made: SetTexture reads this
    // byte beside the object's first fields (in what was padding, on the same cache line)
    // instead of comparing the pool.
    bool sampledPool = false;
    size_t videoBytes;  // charged to video memory while alive (default pool)
    std::unique_ptr<GpuObject> gpu;
};

class SurfaceImpl final : public IDirect3DSurface9, public ResourceImpl {
public:
    SurfaceImpl(std::shared_ptr<DeviceCore> core, UINT width, UINT height, D3DFORMAT format,
                D3DPOOL pool, DWORD usage, BaseTextureImpl* container, UINT face, UINT level);
    ~SurfaceImpl() override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // The CPU copy, made on first use.
    uint8_t* Bits();
    bool HasBits() const { return !bits.empty(); }
    UINT Pitch() const { return FormatPitch(format, width); }
    bool IsRenderTarget() const { return (usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool IsDepth() const { return (usage & D3DUSAGE_DEPTHSTENCIL) != 0; }

    UINT width, height;
    D3DFORMAT format;
    BaseTextureImpl* container;  // not owned; the surface lives inside it
    UINT face, level;
    bool lockable = true;
    bool locked = false;
    DWORD lockFlags = 0;
    uint32_t version = 1;  // changes when the CPU copy changes
    // What the CPU copy changed since the copy on the GPU was last brought up to date: a
    // rectangle, or everything (so a page with one new string sends only that string).
    RECT lockedRect{};
    RECT changed{};
    bool changedAll = true;
    // Counts every lock, a read-only one too: a fill remembered below holds only while neither
    // this nor the version moved.
    uint32_t locks = 0;
    // The colour a clear last filled the whole CPU copy with, and the version and lock count
    // that fill left (a headless clear of an unchanged surface to the same colour is a no-op).
    struct Filled {
        uint32_t version = 0, locks = 0;
        D3DCOLOR colour = 0;
    } filled;
    // A clear of the whole surface on the headless device is kept as its colour and written
    // into the CPU copy only when the copy is next used (Bits()): a frame clears the back
    // buffer more than once and nothing reads it in between.
    bool fillPending = false;
    D3DCOLOR pendingColour = 0;
    std::vector<uint8_t> bits;
};

// Writes the colour into the rectangle of the surface's CPU copy (clipped to the surface; a
// format without whole pixels is left alone). Version and change marks are the caller's.
void FillSurfaceRect(SurfaceImpl& s, RECT r, D3DCOLOR color);

class BaseTextureImpl : public ResourceImpl {
public:
    using ResourceImpl::ResourceImpl;
    virtual IDirect3DBaseTexture9* Interface() = 0;
    virtual D3DRESOURCETYPE Kind() const = 0;
    SurfaceImpl* Level(UINT face, UINT level) { return surfaces[face * levels + level].get(); }
    UINT width = 0, height = 0, levels = 0, faces = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::unique_ptr<SurfaceImpl>> surfaces;  // face-major
    // Set while the texture has no reference left but a texture stage still binds it (counted
    // in the core's pendingTextures): it goes when its last stage lets it go.
    bool pendingDestroy = false;

protected:
    // A texture bound to a stage stays until unbound. The stages hold no reference of their
    // own: taking and dropping one wrote to the texture object on every SetTexture.
    void Destroy() override;
};

// Texture objects lie side by side in blocks of their own (TextureBlocks) instead of among
// their pixels: a frame that binds a texture per string reads one texture object per
// SetTexture, and from the ordinary heap each of those was on a page of its own between the
// pixel buffers, a cache and TLB miss every time.
void* NewTextureBlock(size_t size);
void DeleteTextureBlock(void* p);

class TextureImpl final : public IDirect3DTexture9, public BaseTextureImpl {
public:
    TextureImpl(std::shared_ptr<DeviceCore> core, UINT width, UINT height, UINT levels, DWORD usage,
                D3DFORMAT format, D3DPOOL pool, UINT faces);
    static void* operator new(size_t size) { return NewTextureBlock(size); }
    static void operator delete(void* p) { DeleteTextureBlock(p); }
    IDirect3DBaseTexture9* Interface() override { return this; }
    D3DRESOURCETYPE Kind() const override { return D3DRTYPE_TEXTURE; }
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

class CubeTextureImpl final : public IDirect3DCubeTexture9, public BaseTextureImpl {
public:
    CubeTextureImpl(std::shared_ptr<DeviceCore> core, UINT edge, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool);
    static void* operator new(size_t size) { return NewTextureBlock(size); }
    static void operator delete(void* p) { DeleteTextureBlock(p); }
    IDirect3DBaseTexture9* Interface() override { return this; }
    D3DRESOURCETYPE Kind() const override { return D3DRTYPE_CUBETEXTURE; }
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level,
                              IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
};

// Vertex and index buffers share their memory and lock rules.
class BufferImpl : public ResourceImpl {
public:
    BufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, D3DPOOL pool);
    HRESULT LockBytes(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBytes();
    std::vector<uint8_t> bytes;
    bool locked = false;
    DWORD lockFlags = 0;
    uint32_t version = 1;
};

class VertexBufferImpl final : public IDirect3DVertexBuffer9, public BufferImpl {
public:
    VertexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, DWORD fvf,
                     D3DPOOL pool);
    ~VertexBufferImpl() override;
    uint32_t AddRef() override { return AddExternal(); }
    uint32_t Release() override { return ReleaseExternal(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    DWORD fvf;
};

class IndexBufferImpl final : public IDirect3DIndexBuffer9, public BufferImpl {
public:
    IndexBufferImpl(std::shared_ptr<DeviceCore> core, UINT length, DWORD usage, D3DFORMAT format,
                    D3DPOOL pool);
    ~IndexBufferImpl() override;
    uint32_t AddRef() override { return AddExternal(); }
    uint32_t Release() override { return ReleaseExternal(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format;
};

class VertexDeclarationImpl final : public IDirect3DVertexDeclaration9, public RefCounted {
public:
    VertexDeclarationImpl(std::shared_ptr<DeviceCore> core,
                          std::vector<D3DVERTEXELEMENT9> elements);
    uint32_t AddRef() override { return AddExternal(); }
    uint32_t Release() override { return ReleaseExternal(); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
};

class ShaderImpl final : public IDirect3DVertexShader9,
                         public IDirect3DPixelShader9,
                         public RefCounted {
public:
    ShaderImpl(std::shared_ptr<DeviceCore> core, bool pixel, std::vector<DWORD> tokens,
               std::string name);
    uint32_t AddRef() override { return AddExternal(); }
    uint32_t Release() override { return ReleaseExternal(); }
    HRESULT GetFunction(void* data, UINT* size) override;
    bool pixel;
    std::vector<DWORD> tokens;
    std::string name;
    std::unique_ptr<GpuObject> gpu;
};

// Where one vertex attribute sits, worked out from an FVF or a declaration.
struct VertexAttribute {
    int stream = -1;  // -1: absent
    UINT offset = 0;
    uint8_t type = D3DDECLTYPE_UNUSED;
};
struct VertexLayout {
    VertexAttribute position;  // FLOAT3 or FLOAT4 (pre-transformed when transformed is set)
    bool transformed = false;
    VertexAttribute blendWeight, blendIndices, normal, diffuse, specular, pointSize;
    VertexAttribute texcoord[8];
    VertexAttribute morph[3];  // POSITION 1 to 3 of a declaration (morph frames)
    UINT fvfStride = 0;
};
VertexLayout LayoutFromFvf(DWORD fvf);
VertexLayout LayoutFromDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements);

struct LightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
};

struct StreamBinding {
    VertexBufferImpl* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

constexpr uint32_t kMaxVertexShaderConstants = 256;
constexpr uint32_t kMaxPixelShaderConstants = 32;
constexpr uint32_t kMaxLights = 8;

// The programs of an effect pass being drawn (set by the effect between BeginPass and
// EndPass). The effect owns it and keeps the values current; the backend reads them at
// every draw.
struct EffectPass {
    std::string vertexFunction;  // empty: no vertex program
    std::string pixelFunction;   // empty: the fixed-function texture stages
    struct Sampler {
        std::string name;
        DWORD unit;
    };
    std::vector<Sampler> samplers;
    struct Value {
        std::string name;
        const float* value;  // four floats owned by the effect
    };
    std::vector<Value> floats;
};
// Called by the effect; null ends the pass's programs.
void SetEffectPass(IDirect3DDevice9* device, const EffectPass* pass);

struct DeviceState {
    DWORD render[kRenderStateCount] = {};
    DWORD stage[kMaxTextureStages][kTextureStageStateCount] = {};
    DWORD sampler[kMaxSamplers][kSamplerStateCount] = {};
    D3DMATRIX world{}, view{}, projection{};
    D3DMATRIX textureMatrix[kMaxTextureStages]{};
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};
    LightSlot lights[kMaxLights];
    BaseTextureImpl* textures[kMaxSamplers] = {};
    StreamBinding streams[16];
    IndexBufferImpl* indices = nullptr;
    VertexDeclarationImpl* declaration = nullptr;
    DWORD fvf = 0;
    UINT fvfStride = 0;
    ShaderImpl* vertexShader = nullptr;
    ShaderImpl* pixelShader = nullptr;
    const EffectPass* effectPass = nullptr;
    float vsConstants[kMaxVertexShaderConstants][4] = {};
    float psConstants[kMaxPixelShaderConstants][4] = {};
    SurfaceImpl* renderTargets[4] = {};
    SurfaceImpl* depthStencil = nullptr;
    // What changed since a backend last applied it (kDirty* bits); backends clear bits.
    mutable uint32_t dirty = ~0u;
};

// A list of device states with their values, read or set in one locked call each: the sprite
// saves the caller's states, sets its own and puts the caller's back on every flush, and one
// call per state made that flush cost many times its draw. Setting a block changes (and marks
// for the backend) only the states whose values differ.
struct StateBlock {
    struct Render {
        D3DRENDERSTATETYPE type;
        DWORD value;
    };
    struct Stage {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    struct Sampler {
        DWORD sampler;
        D3DSAMPLERSTATETYPE type;
        DWORD value;
    };
    std::vector<Render> render;
    std::vector<Stage> stages;
    std::vector<Sampler> samplers;
    // The vertex input (FVF, declaration and vertex shader), when the block includes it.
    bool input = false;
    DWORD fvf = 0;
    VertexDeclarationImpl* declaration = nullptr;
    ShaderImpl* vertexShader = nullptr;
    // The texture of stage 0, when the block includes it.
    bool texture0 = false;
    BaseTextureImpl* texture = nullptr;
};
// Reads the device's values of the block's states into it; the objects read (declaration,
// shader, texture) are held by the block until DropStates. False (the block untouched) for a
// device that is not this project's own.
bool CaptureStates(IDirect3DDevice9* device, StateBlock& block);
void ApplyStates(IDirect3DDevice9* device, const StateBlock& block);
void DropStates(IDirect3DDevice9* device, StateBlock& block);
// What CaptureStates(saved), ApplyStates(own), and later ApplyStates(saved) and
// DropStates(saved) do, in two locked calls instead of four, for blocks of the same layout
// (SameStateLayout: saved lists own's states in own's order, at most 64, and may add the texture
// of stage 0). The push reads each state's value into saved as it sets own's, and answers which
// of them it changed (bit i: the i-th of own's render, stage and sampler states in turn); the
// pop puts back only those, and the input and texture, and lets go of what saved holds.
bool SameStateLayout(const StateBlock& own, const StateBlock& saved);
uint64_t PushStates(IDirect3DDevice9* device, const StateBlock& own, StateBlock& saved);
void PopStates(IDirect3DDevice9* device, StateBlock& saved, uint64_t differ);
// A draw held back until the device's next call from this thread (DeviceLock::SetDeferred);
// null run clears it. A different one still waiting runs first, so draws keep their order.
void SetDeferredDraw(IDirect3DDevice9* device, void (*run)(void*), void* arg);
// Whether this thread's held-back draw is still that one (nothing has called the device since).
bool DeferredDrawIs(IDirect3DDevice9* device, void (*run)(void*), const void* arg);

constexpr uint32_t kDirtyRender = 1u << 0;
constexpr uint32_t kDirtyStages = 1u << 1;
constexpr uint32_t kDirtySamplers = 1u << 2;
constexpr uint32_t kDirtyTextures = 1u << 3;
constexpr uint32_t kDirtyTransforms = 1u << 4;
constexpr uint32_t kDirtyLights = 1u << 5;
constexpr uint32_t kDirtyViewport = 1u << 6;
constexpr uint32_t kDirtyTargets = 1u << 7;
constexpr uint32_t kDirtyShaders = 1u << 8;
constexpr uint32_t kDirtyAll = ~0u;

// One draw: the vertices come from the bound streams unless userVertices is set.
struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0;  // vertices the primitives use
    const uint8_t* userVertices = nullptr;
    UINT userStride = 0;
    int32_t baseVertex = 0;         // added to every index, or the first vertex without indices
    const void* indices = nullptr;  // null: not indexed
    D3DFORMAT indexFormat = D3DFMT_INDEX16;
    UINT minIndex = 0, numVertices = 0;
};
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives);

class Backend {
public:
    virtual ~Backend() = default;
    // Size of the window's client area, for present parameters that leave it at 0.
    virtual void WindowSize(WindowHandle window, UINT* width, UINT* height) = 0;
    // Called with the new back buffer and depth surface made by the device.
    virtual HRESULT Start(DeviceImpl& device, const D3DPRESENT_PARAMETERS& params) = 0;
    virtual HRESULT Reset(const D3DPRESENT_PARAMETERS& params) = 0;
    virtual void Clear(const DeviceState& state, DWORD count, const RECT* rects, DWORD flags,
                       D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual void Draw(const DeviceState& state, const DrawCall& call) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest) = 0;
    // Brings the CPU copy of a surface up to date with what was rendered into it.
    virtual void ReadBack(SurfaceImpl& surface) = 0;
    // The CPU copy of a surface was changed outside a lock (StretchRect, GetRenderTargetData
    // into a render target...): make the rendered contents follow.
    virtual void WriteBack(SurfaceImpl& surface) = 0;
    virtual bool LosesStateOnReset() const { return true; }
    // Whether a program created from the named shader file can run here.
    virtual bool AcceptsShader(const std::string& name, bool pixel) const {
        (void)name;
        (void)pixel;
        return true;
    }
};

// The device's lock: re-entrant (a call may release a resource, whose release takes it again),
// and nearly free for the thread that uses the device most, as the frame's thread does.
//
// That thread (the first one to take the lock) is favoured: it enters by marking itself busy
// (the mark counts its depth: one store per entry and one per exit) and reading that no other
// thread has claimed the lock, with no atomic read-modify-write and no hardware fence (every
// device call takes the lock, and one such operation cost as much as the rest of a state
// setter). Any other thread takes the lock word (one compare-and-swap,
// sleeping on the word when it is held), claims the lock, then has the kernel run a memory
// barrier on every thread of the process (membarrier) before it reads the busy mark and waits
// for the favoured thread to leave. That barrier stands in for the fence the favoured thread
// leaves out, so of the favoured thread's "busy, then read the claim" and the other thread's
// "claim, then read busy" at least one sees the other's write: never both enter. A favoured
// thread that finds the lock claimed steps back and queues on the word like the others.
// Where the kernel offers no such barrier nobody is favoured and every thread takes the word.
//
// Sleepers (on the word, or on the busy mark) also wake by themselves after a millisecond and
// look again, so a wake the other side missed costs the waiter at most that, never the lock.
class DeviceLock {
public:
    [[gnu::always_inline]] void lock() {
        const void* self = Self();
        if (favoured_.load(std::memory_order_relaxed) == self) [[likely]] {
            // The favoured thread's hold is one count, its depth: inside already, it only
            // counts up (every device call takes the lock, a release inside a call again).
            const uint32_t held = busy_.load(std::memory_order_relaxed);
            if (held != 0) [[unlikely]] {
                busy_.store(held + 1, std::memory_order_relaxed);
                return;
            }
            if (owner_.load(std::memory_order_relaxed) == self) [[unlikely]] {
                ++depth_;  // it queued on the word once and holds it
                return;
            }
            busy_.store(1, std::memory_order_relaxed);
            // Keeps the compiler from reading the claim before the mark is written; the
            // claiming thread's process-wide barrier does the same for the processor.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (claim_.load(std::memory_order_acquire) == 0) [[likely]]
                return;
            StepBack();
        } else if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        LockSlow(self);
    }
    [[gnu::always_inline]] void unlock() {
        if (favoured_.load(std::memory_order_relaxed) == Self()) [[likely]] {
            // The favoured thread holds through the mark unless it queued on the word.
            const uint32_t held = busy_.load(std::memory_order_relaxed);
            if (held != 0) [[likely]] {
                busy_.store(held - 1, std::memory_order_release);
                if (claim_.load(std::memory_order_relaxed) != 0 && held == 1) [[unlikely]]
                    WakeClaimer();
                return;
            }
        }
        if (--depth_ > 0)
            return;
        owner_.store(nullptr, std::memory_order_relaxed);
        UnlockSlow();
    }

    // The favoured thread's outermost entry with no call on the way, for a call whose common
    // case must not need saved registers. True: the caller holds the lock and leaves with
    // LeaveFast. False: nothing is held (a claim found is stepped back from) and the caller
    // takes the lock the ordinary way, which wakes a claimer.
    [[gnu::always_inline]] bool TryEnterFast() {
        const void* self = Self();
        if (favoured_.load(std::memory_order_relaxed) != self ||
            busy_.load(std::memory_order_relaxed) != 0 ||
            owner_.load(std::memory_order_relaxed) == self ||
            deferred_.load(std::memory_order_relaxed) != nullptr) [[unlikely]] {
            return false;
        }
        busy_.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (claim_.load(std::memory_order_acquire) == 0) [[likely]]
            return true;
        busy_.store(0, std::memory_order_release);
        return false;
    }
    // Leaves an entry of TryEnterFast; false when a claimer waits and must be woken (WakeClaimer).
    [[gnu::always_inline]] bool LeaveFast() {
        busy_.store(0, std::memory_order_release);
        return claim_.load(std::memory_order_relaxed) == 0;
    }
    [[gnu::noinline]] void WakeClaimer();

    // A draw its owner holds back (a run of interface strings that share one batch): it runs,
    // once, at the start of the next device call of the thread that set it, so that whatever
    // that call does (a draw, a state, a present) comes after it. Only that thread sets, clears
    // and runs it; other threads' calls (resources made while loading) leave it waiting. Set and
    // cleared by its owner without the lock, which only its own thread reads for running.
    using DeferredRun = void (*)(void*);
    void SetDeferred(DeferredRun run, void* arg) {
        deferredArg_ = arg;
        deferredThread_.store(run ? Self() : nullptr, std::memory_order_relaxed);
        deferred_.store(run, std::memory_order_relaxed);
    }
    bool DeferredIs(DeferredRun run, const void* arg) const {
        return deferred_.load(std::memory_order_relaxed) == run && deferredArg_ == arg &&
               deferredThread_.load(std::memory_order_relaxed) == Self();
    }
    // Every entry calls this once it holds the lock.
    [[gnu::always_inline]] void RunDeferredIfAny() {
        if (deferred_.load(std::memory_order_relaxed) != nullptr) [[unlikely]]
            RunDeferred();
    }
    [[gnu::noinline]] void RunDeferred() {
        if (deferredThread_.load(std::memory_order_relaxed) != Self())
            return;
        const DeferredRun run = deferred_.load(std::memory_order_relaxed);
        void* arg = deferredArg_;
        SetDeferred(nullptr, nullptr);  // its own device calls come first and run nothing
        if (run)
            run(arg);
    }

private:
    // A per-thread address stands for the thread. Only the holder writes its own address, and
    // clears it before letting go, so a thread finds its own address only while it holds the lock.
    static const void* Self() {
        static thread_local const char tag = 0;
        return &tag;
    }
    // The favoured thread found the lock claimed: it takes its mark back and wakes the claimer.
    [[gnu::noinline]] void StepBack();
    [[gnu::noinline]] void LockSlow(const void* self);
    [[gnu::noinline]] void UnlockSlow();
    void LockContended();
    void WakeWaiter();
    std::atomic<uint32_t> word_{0};  // 1 while held by a thread that came through the word
    std::atomic<uint32_t> waiters_{0};
    // The favoured thread's depth while it holds the lock unclaimed (0: it does not); only it
    // writes the mark.
    std::atomic<uint32_t> busy_{0};
    std::atomic<uint32_t> claim_{0};  // 1 while the word's holder keeps the favoured thread out
    std::atomic<const void*> favoured_{nullptr};  // set once, by the first thread to lock
    std::atomic<const void*> owner_{nullptr};     // the holder through the word
    uint32_t depth_ = 0;    // of the holder through the word; only it touches it
    bool claimed_ = false;  // the owner holds the word and the claim
    std::atomic<DeferredRun> deferred_{nullptr};
    std::atomic<const void*> deferredThread_{nullptr};
    void* deferredArg_ = nullptr;  // only the setting thread reads it
};

// Holds the device lock for a scope; kept inline in every call (a guard made out of line cost
// a call and a return on each state setter).
class DeviceGuard {
public:
    [[gnu::always_inline]] explicit DeviceGuard(DeviceLock& lock) : lock_(lock) {
        lock_.lock();
        lock_.RunDeferredIfAny();
    }
    [[gnu::always_inline]] ~DeviceGuard() { lock_.unlock(); }
    DeviceGuard(const DeviceGuard&) = delete;
    DeviceGuard& operator=(const DeviceGuard&) = delete;

private:
    DeviceLock& lock_;
};

// State shared by the device and everything it created; resources keep it alive so that a
// resource released after its device is still safe.
struct DeviceCore {
    DeviceLock mutex;
    DeviceImpl* device = nullptr;  // null once the device is gone
    bool logging = false;
    // Textures without references, kept only because a stage still binds them.
    uint32_t pendingTextures = 0;
    // Nonzero while SetTexture must take its full way: the log is on, or a texture is pending.
    // One word for both, so that the common bind reads one; changed only through the three
    // calls below.
    uint32_t slowBinds = 0;
    void SetLogging(bool on) {
        if (on != logging)
            on ? ++slowBinds : --slowBinds;
        logging = on;
    }
    void AddPendingTexture() {
        ++pendingTextures;
        ++slowBinds;
    }
    void DropPendingTexture() {
        --pendingTextures;
        --slowBinds;
    }
    std::vector<std::string> log;
    uint64_t videoMemory = 0;
    uint64_t videoUsed = 0;
    std::vector<ScriptedFailure> failures;
    std::vector<ResourceImpl*> defaultPool;  // live default-pool resources
    // While a backend asks for them (collectTextures), the 2D textures made since, live: the
    // GL backend uploads them while its start's replay still holds the device's context.
    bool collectTextures = false;
    std::vector<TextureImpl*> newTextures;
    HRESULT TakeFailure(FailPoint point);
    void Log(std::string line);
};

using AdapterDesc = AdapterConfig;

using BackendFactory = std::unique_ptr<Backend> (*)(void* context);
// keepAlive is held until the system object is released (the GL backend's video reference).
IDirect3D9* MakeSystemObject(std::vector<AdapterDesc> adapters, BackendFactory factory,
                             void* context, bool logging, std::vector<ScriptedFailure> failures,
                             std::shared_ptr<void> keepAlive = {});

D3DCAPS9 DefaultCaps();
std::vector<D3DFORMAT> DefaultTextureFormats();

}  // namespace platform::gfx
