#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/gfx/DeviceImpl.h"

namespace platform::gfx {

using Guard = DeviceGuard;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the lock word is slept on as a plain 32-bit futex word");

namespace {

// Whether the kernel runs a memory barrier on all of the process's threads on request. Asked
// (and registered for) once; without it the lock favours no thread.
bool ProcessBarrierAvailable() {
    static const bool available = [] {
        const long commands = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
            return false;
        return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
}

// Sleeps while the word still reads the value; a wake, a changed word or the millisecond ends
// the sleep.
void SleepWhile(std::atomic<uint32_t>& word, uint32_t value) {
    timespec limit{0, 1000000};
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, &limit,
              nullptr, 0);
}

void WakeOne(std::atomic<uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
              nullptr, 0);
}

}  // namespace

void PrepareDeviceLock() {
    (void)ProcessBarrierAvailable();
}

void DeviceLock::StepBack() {
    busy_.store(0, std::memory_order_release);
    WakeClaimer();
}

void DeviceLock::LockSlow(const void* self) {
    // The first thread to lock becomes the favoured one; it takes this first entry through the
    // word like any other thread.
    const void* none = nullptr;
    if (favoured_.load(std::memory_order_relaxed) == nullptr && ProcessBarrierAvailable())
        favoured_.compare_exchange_strong(none, self, std::memory_order_relaxed);
    uint32_t expected = 0;
    if (!word_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        LockContended();
    }
    // The word keeps out every thread but the favoured one; unless this is it, the claim and
    // the barrier keep that one out too.
    const void* favoured = favoured_.load(std::memory_order_relaxed);
    claimed_ = favoured != nullptr && favoured != self;
    if (claimed_) {
        claim_.store(1, std::memory_order_relaxed);
        ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        // The mark counts the favoured thread's depth: sleep on the value seen.
        for (uint32_t held; (held = busy_.load(std::memory_order_acquire)) != 0;)
            SleepWhile(busy_, held);
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void DeviceLock::UnlockSlow() {
    // The claim goes before the word: the word's next holder may claim anew.
    if (claimed_) {
        claimed_ = false;
        claim_.store(0, std::memory_order_release);
    }
    word_.store(0, std::memory_order_release);
    if (waiters_.load(std::memory_order_relaxed) != 0)
        WakeWaiter();
}

void DeviceLock::LockContended() {
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        uint32_t expected = 0;
        if (word_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            break;
        }
        SleepWhile(word_, 1);
    }
    waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void DeviceLock::WakeWaiter() {
    WakeOne(word_);
}

void DeviceLock::WakeClaimer() {
    WakeOne(busy_);
}

namespace {

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

bool IsFloatState(DWORD s) {
    switch (s) {
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_POINTSIZE:
        case D3DRS_POINTSIZE_MIN:
        case D3DRS_POINTSIZE_MAX:
        case D3DRS_POINTSCALE_A:
        case D3DRS_POINTSCALE_B:
        case D3DRS_POINTSCALE_C:
        case D3DRS_TWEENFACTOR:
        case D3DRS_SLOPESCALEDEPTHBIAS:
        case D3DRS_DEPTHBIAS:
            return true;
        default:
            return false;
    }
}

bool IsColorState(DWORD s) {
    return s == D3DRS_FOGCOLOR || s == D3DRS_TEXTUREFACTOR || s == D3DRS_AMBIENT ||
           s == D3DRS_BLENDFACTOR || s == D3DRS_STENCILMASK || s == D3DRS_STENCILWRITEMASK;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

template <class T>
void Bind(T*& slot, T* value) {
    if (slot == value)
        return;
    if (value)
        value->AddInternal();
    T* old = slot;
    slot = value;
    if (old)
        old->ReleaseInternal();
}

template <class Impl, class Iface>
Impl* As(Iface* p) {
    return p ? dynamic_cast<Impl*>(p) : nullptr;
}

// The project's texture behind an interface pointer. Both implementations are final, so an
// exact type test does what a dynamic_cast did at a fraction of its cost (SetTexture runs for
// every string and sprite of a frame).
BaseTextureImpl* TextureBehind(IDirect3DBaseTexture9* p) {
    if (!p)
        return nullptr;
    const std::type_info& type = typeid(*p);
    if (type == typeid(TextureImpl))
        return static_cast<TextureImpl*>(static_cast<IDirect3DTexture9*>(p));
    if (type == typeid(CubeTextureImpl))
        return static_cast<CubeTextureImpl*>(static_cast<IDirect3DCubeTexture9*>(p));
    return nullptr;
}

// A line of the call log, formatted only when the log is on: with it off (the benchmarks, a
// long-running client) formatting would be most of what a state change costs.
#define DEVICE_LOG(...)              \
    do {                             \
        if (core_->logging)          \
            core_->Log(__VA_ARGS__); \
    } while (0)

std::atomic<size_t> g_linesFormatted{0};

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...) {
    g_linesFormatted.fetch_add(1, std::memory_order_relaxed);
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

const char* TransformName(DWORD t) {
    switch (t) {
        case D3DTS_VIEW:
            return "VIEW";
        case D3DTS_PROJECTION:
            return "PROJECTION";
        case D3DTS_WORLD:
            return "WORLD";
        default:
            return (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) ? "TEXTURE" : "?";
    }
}

}  // namespace

DeviceImpl::DeviceImpl(IDirect3D9* system, const AdapterDesc& adapter, UINT adapterIndex,
                       D3DDEVTYPE type, std::unique_ptr<Backend> backend, bool logging,
                       std::vector<ScriptedFailure> failures)
    : core_(std::make_shared<DeviceCore>()),
      system_(system),
      adapter_(adapter),
      adapterIndex_(adapterIndex),
      type_(type),
      backend_(std::move(backend)) {
    system_->AddRef();
    core_->device = this;
    core_->SetLogging(logging);
    core_->videoMemory = adapter.videoMemory;
    core_->failures = std::move(failures);
}

DeviceImpl::~DeviceImpl() {
    {
        Guard g(core_->mutex);
        UnbindAll();
        DropImplicitSurfaces();
        backend_.reset();
        core_->device = nullptr;
    }
    system_->Release();
}

namespace {
std::atomic<bool> g_windowFrameDrawing{true};
}  // namespace

void SetWindowFrameDrawing(bool draw) {
    g_windowFrameDrawing.store(draw, std::memory_order_relaxed);
}
bool WindowFrameDrawing() {
    return g_windowFrameDrawing.load(std::memory_order_relaxed);
}

bool DeviceImpl::DropsWindowDraw() const {
    return state_.renderTargets[0] == backBuffer_ && backBuffer_ && !WindowFrameDrawing();
}

HRESULT DeviceImpl::Start(D3DPRESENT_PARAMETERS* params) {
    Guard g(core_->mutex);
    params_ = *params;
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        UINT w = 0, h = 0;
        backend_->WindowSize(params_.hDeviceWindow, &w, &h);
        if (params_.BackBufferWidth == 0)
            params_.BackBufferWidth = w ? w : 640;
        if (params_.BackBufferHeight == 0)
            params_.BackBufferHeight = h ? h : 480;
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN)
        params_.BackBufferFormat = adapter_.desktop.Format;
    if (params_.BackBufferCount == 0)
        params_.BackBufferCount = 1;
    HRESULT hr = MakeImplicitSurfaces();
    if (Failed(hr))
        return hr;
    hr = backend_->Start(*this, params_);
    if (Failed(hr))
        return hr;
    ResetState();
    *params = params_;
    return D3D_OK;
}

HRESULT DeviceImpl::MakeImplicitSurfaces() {
    size_t bytes = size_t(params_.BackBufferWidth) * params_.BackBufferHeight *
                   std::max(2u, FormatBits(params_.BackBufferFormat) / 8);
    if (bytes > core_->videoMemory)
        return D3DERR_OUTOFVIDEOMEMORY;
    backBuffer_ = new SurfaceImpl(core_, params_.BackBufferWidth, params_.BackBufferHeight,
                                  params_.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                  nullptr, 0, 0);
    backBuffer_->implicit = true;
    backBuffer_->ClearExternal();
    backBuffer_->lockable = (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    if (params_.EnableAutoDepthStencil) {
        autoDepth_ = new SurfaceImpl(core_, params_.BackBufferWidth, params_.BackBufferHeight,
                                     params_.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                                     D3DUSAGE_DEPTHSTENCIL, nullptr, 0, 0);
        autoDepth_->implicit = true;
        autoDepth_->ClearExternal();
        autoDepth_->lockable = params_.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE;
    }
    return D3D_OK;
}

void DeviceImpl::DropImplicitSurfaces() {
    if (backBuffer_)
        backBuffer_->Orphan();
    if (autoDepth_)
        autoDepth_->Orphan();
    backBuffer_ = autoDepth_ = nullptr;
}

void DeviceImpl::Unbound(BaseTextureImpl* t) {
    if (t->pendingDestroy && !TextureBound(t))
        t->DestroyIfUnreferenced();
}

void DeviceImpl::UnbindAll() {
    for (DWORD stage = 0; stage < kMaxSamplers; ++stage)
        BindTexture(stage, nullptr);
    for (auto& s : state_.streams) {
        Bind(s.buffer, static_cast<VertexBufferImpl*>(nullptr));
        s.offset = s.stride = 0;
    }
    Bind(state_.indices, static_cast<IndexBufferImpl*>(nullptr));
    Bind(state_.declaration, static_cast<VertexDeclarationImpl*>(nullptr));
    Bind(state_.vertexShader, static_cast<ShaderImpl*>(nullptr));
    Bind(state_.pixelShader, static_cast<ShaderImpl*>(nullptr));
    for (auto& r : state_.renderTargets)
        Bind(r, static_cast<SurfaceImpl*>(nullptr));
    Bind(state_.depthStencil, static_cast<SurfaceImpl*>(nullptr));
}

// Direct3D's documented initial values of every state.
void DeviceImpl::ResetState() {
    UnbindAll();
    DWORD* rs = state_.render;
    std::fill(rs, rs + kRenderStateCount, 0u);
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] =
        D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (DWORD s = 0; s < kMaxTextureStages; ++s) {
        DWORD* t = state_.stage[s];
        std::fill(t, t + kTextureStageStateCount, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        state_.textureMatrix[s] = Identity();
    }
    for (DWORD s = 0; s < kMaxSamplers; ++s) {
        DWORD* p = state_.sampler[s];
        std::fill(p, p + kSamplerStateCount, 0u);
        p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        p[D3DSAMP_MAXANISOTROPY] = 1;
    }
    state_.world = state_.view = state_.projection = Identity();
    state_.viewport = {0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    state_.material = {};
    for (auto& l : state_.lights)
        l = {};
    state_.fvf = 0;
    state_.fvfStride = 0;
    std::memset(state_.vsConstants, 0, sizeof state_.vsConstants);
    std::memset(state_.psConstants, 0, sizeof state_.psConstants);
    Bind(state_.renderTargets[0], backBuffer_);
    Bind(state_.depthStencil, autoDepth_);
    inScene_ = false;
    Changed();
}

uint32_t DeviceImpl::AddRef() {
    Guard g(core_->mutex);
    return ++refs_;
}

uint32_t DeviceImpl::Release() {
    uint32_t left;
    {
        Guard g(core_->mutex);
        if (refs_ == 0)
            return 0;
        left = --refs_;
    }
    if (left == 0)
        delete this;
    return left;
}

HRESULT DeviceImpl::TestCooperativeLevel() {
    Guard g(core_->mutex);
    switch (health_) {
        case Health::Ok:
            return D3D_OK;
        case Health::Lost:
            return D3DERR_DEVICELOST;
        case Health::NotReset:
            return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

UINT DeviceImpl::GetAvailableTextureMem() {
    Guard g(core_->mutex);
    uint64_t free =
        core_->videoMemory > core_->videoUsed ? core_->videoMemory - core_->videoUsed : 0;
    return UINT(std::min<uint64_t>(free, 0xFFFFFFFFu));
}

HRESULT DeviceImpl::GetDirect3D(IDirect3D9** d3d) {
    if (!d3d)
        return D3DERR_INVALIDCALL;
    system_->AddRef();
    *d3d = system_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = adapter_.caps;
    caps->DeviceType = type_;
    caps->AdapterOrdinal = adapterIndex_;
    return D3D_OK;
}

HRESULT DeviceImpl::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    if (!mode)
        return D3DERR_INVALIDCALL;
    Guard g(core_->mutex);
    if (params_.Windowed) {
        *mode = adapter_.desktop;
    } else {
        *mode = {params_.BackBufferWidth, params_.BackBufferHeight,
                 params_.FullScreen_RefreshRateInHz, params_.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT DeviceImpl::Reset(D3DPRESENT_PARAMETERS* params) {
    Guard g(core_->mutex);
    if (!params)
        return D3DERR_INVALIDCALL;
    DEVICE_LOG(Printf("Reset %ux%u %s", params->BackBufferWidth, params->BackBufferHeight,
                      FormatName(params->BackBufferFormat)));
    if (health_ == Health::Lost)
        return D3DERR_DEVICELOST;
    // Every default-pool resource the game still holds must be gone first, as on Windows.
    for (ResourceImpl* r : core_->defaultPool) {
        if (r->ExternalCount() > 0) {
            DEVICE_LOG("Reset refused: default-pool resource still held");
            health_ = Health::NotReset;
            return D3DERR_INVALIDCALL;
        }
    }
    HRESULT hr = core_->TakeFailure(FailPoint::Reset);
    if (Failed(hr)) {
        health_ = Health::NotReset;
        return hr;
    }
    UnbindAll();
    DropImplicitSurfaces();
    D3DPRESENT_PARAMETERS next = *params;
    if (next.BackBufferWidth == 0 || next.BackBufferHeight == 0) {
        UINT w = 0, h = 0;
        backend_->WindowSize(next.hDeviceWindow ? next.hDeviceWindow : params_.hDeviceWindow, &w,
                             &h);
        if (next.BackBufferWidth == 0)
            next.BackBufferWidth = w ? w : params_.BackBufferWidth;
        if (next.BackBufferHeight == 0)
            next.BackBufferHeight = h ? h : params_.BackBufferHeight;
    }
    if (next.BackBufferFormat == D3DFMT_UNKNOWN)
        next.BackBufferFormat = adapter_.desktop.Format;
    if (next.BackBufferCount == 0)
        next.BackBufferCount = 1;
    if (!next.hDeviceWindow)
        next.hDeviceWindow = params_.hDeviceWindow;
    params_ = next;
    hr = MakeImplicitSurfaces();
    if (Succeeded(hr))
        hr = backend_->Reset(params_);
    if (Failed(hr)) {
        health_ = Health::NotReset;
        return hr;
    }
    ResetState();
    *params = params_;
    health_ = Health::Ok;
    return D3D_OK;
}

HRESULT DeviceImpl::Present(const RECT* source, const RECT* dest, WindowHandle, const void*) {
    Guard g(core_->mutex);
    if (source) {
        DEVICE_LOG(Printf("Present %d,%d-%d,%d", source->left, source->top, source->right,
                          source->bottom));
    } else {
        DEVICE_LOG("Present");
    }
    if (health_ != Health::Ok)
        return D3DERR_DEVICELOST;
    HRESULT hr = core_->TakeFailure(FailPoint::Present);
    if (hr == D3DERR_DEVICELOST)
        health_ = Health::Lost;
    if (Failed(hr))
        return hr;
    if (!WindowFrameDrawing())
        return D3D_OK;
    return backend_->Present(source, dest);
}

HRESULT DeviceImpl::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE,
                                  IDirect3DSurface9** surface) {
    Guard g(core_->mutex);
    if (!surface || index > 0 || !backBuffer_)
        return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT DeviceImpl::EvictManagedResources() {
    return D3D_OK;
}

bool DeviceImpl::FormatAllowed(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE) const {
    const std::vector<D3DFORMAT>* list = &adapter_.textureFormats;
    if (usage & D3DUSAGE_RENDERTARGET)
        list = &adapter_.renderTargetFormats;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        list = &adapter_.depthFormats;
    return std::find(list->begin(), list->end(), format) != list->end();
}

HRESULT DeviceImpl::ChargeCheck(D3DPOOL pool, size_t bytes, FailPoint point) {
    HRESULT hr = core_->TakeFailure(point);
    if (Failed(hr))
        return hr;
    if (pool == D3DPOOL_DEFAULT && core_->videoUsed + bytes > core_->videoMemory) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

namespace {

size_t TextureBytes(D3DFORMAT f, UINT w, UINT h, UINT levels) {
    size_t total = 0;
    UINT n = 0;
    do {
        total += size_t(FormatPitch(f, w)) * FormatRows(f, h);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    } while ((levels == 0 || n < levels) && (w > 1 || h > 1 || n < levels));
    return total;
}

bool UsagePoolValid(DWORD usage, D3DPOOL pool) {
    if (pool > D3DPOOL_SCRATCH)
        return false;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) {
        return false;
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return false;
    return true;
}

constexpr UINT kMaxTextureSize = 8192;

}  // namespace

HRESULT DeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  void*) {
    Guard g(core_->mutex);
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
        !UsagePoolValid(usage, pool) || FormatBits(format) == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_SCRATCH && !FormatAllowed(format, usage, D3DRTYPE_TEXTURE)) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & D3DUSAGE_RENDERTARGET)
        levels = 1;
    HRESULT hr =
        ChargeCheck(pool, TextureBytes(format, width, height, levels), FailPoint::CreateTexture);
    if (Failed(hr))
        return hr;
    auto* t = new TextureImpl(core_, width, height, levels, usage, format, pool, 1);
    DEVICE_LOG(Printf("CreateTexture %ux%u levels=%u usage=0x%X %s pool=%u", width, height,
                      t->levels, usage, FormatName(format), pool));
    *texture = t;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture, void*) {
    Guard g(core_->mutex);
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (edge == 0 || edge > kMaxTextureSize || !UsagePoolValid(usage, pool) ||
        FormatBits(format) == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_SCRATCH && !FormatAllowed(format, usage, D3DRTYPE_CUBETEXTURE)) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & D3DUSAGE_RENDERTARGET)
        levels = 1;
    HRESULT hr =
        ChargeCheck(pool, TextureBytes(format, edge, edge, levels) * 6, FailPoint::CreateTexture);
    if (Failed(hr))
        return hr;
    *texture = new CubeTextureImpl(core_, edge, levels, usage, format, pool);
    DEVICE_LOG(Printf("CreateCubeTexture %u usage=0x%X %s pool=%u", edge, usage, FormatName(format),
                      pool));
    return D3D_OK;
}

HRESULT DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void*) {
    Guard g(core_->mutex);
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || !UsagePoolValid(usage, pool) || (usage & D3DUSAGE_RENDERTARGET)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ChargeCheck(pool, length, FailPoint::CreateVertexBuffer);
    if (Failed(hr))
        return hr;
    *buffer = new VertexBufferImpl(core_, length, usage, fvf, pool);
    DEVICE_LOG(
        Printf("CreateVertexBuffer %u usage=0x%X fvf=0x%X pool=%u", length, usage, fvf, pool));
    return D3D_OK;
}

HRESULT DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, void*) {
    Guard g(core_->mutex);
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || !UsagePoolValid(usage, pool) || (usage & D3DUSAGE_RENDERTARGET) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ChargeCheck(pool, length, FailPoint::CreateIndexBuffer);
    if (Failed(hr))
        return hr;
    *buffer = new IndexBufferImpl(core_, length, usage, format, pool);
    DEVICE_LOG(Printf("CreateIndexBuffer %u usage=0x%X %s pool=%u", length, usage,
                      FormatName(format), pool));
    return D3D_OK;
}

HRESULT DeviceImpl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE, DWORD, BOOL lockable,
                                       IDirect3DSurface9** surface, void*) {
    Guard g(core_->mutex);
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
        !FormatAllowed(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ChargeCheck(D3DPOOL_DEFAULT, size_t(FormatPitch(format, width)) * height,
                             FailPoint::CreateSurface);
    if (Failed(hr))
        return hr;
    auto* s = new SurfaceImpl(core_, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                              nullptr, 0, 0);
    s->lockable = lockable != 0;
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                              IDirect3DSurface9** surface, void*) {
    Guard g(core_->mutex);
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
        !IsDepthFormat(format) || !FormatAllowed(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE)) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ChargeCheck(D3DPOOL_DEFAULT, size_t(FormatPitch(format, width)) * height,
                             FailPoint::CreateSurface);
    if (Failed(hr))
        return hr;
    auto* s = new SurfaceImpl(core_, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                              nullptr, 0, 0);
    s->lockable = format == D3DFMT_D16_LOCKABLE;
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** surface, void*) {
    Guard g(core_->mutex);
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize ||
        FormatBits(format) == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ChargeCheck(pool, size_t(FormatPitch(format, width)) * FormatRows(format, height),
                             FailPoint::CreateSurface);
    if (Failed(hr))
        return hr;
    auto* s = new SurfaceImpl(core_, width, height, format, pool, 0, nullptr, 0, 0);
    // Plain default-pool surfaces are lockable on Windows as well.
    if (pool == D3DPOOL_DEFAULT)
        s->usage |= D3DUSAGE_DYNAMIC;
    *surface = s;
    return D3D_OK;
}

HRESULT DeviceImpl::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                                IDirect3DSurface9* dest, const RECT* destRect,
                                D3DTEXTUREFILTERTYPE) {
    Guard g(core_->mutex);
    auto* src = As<SurfaceImpl>(source);
    auto* dst = As<SurfaceImpl>(dest);
    if (!src || !dst || src->format != dst->format || IsCompressedFormat(src->format) ||
        src->IsDepth() || dst->IsDepth()) {
        return D3DERR_INVALIDCALL;
    }
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, int32_t(src->width), int32_t(src->height)};
    RECT d = destRect ? *destRect : RECT{0, 0, int32_t(dst->width), int32_t(dst->height)};
    auto inside = [](const RECT& r, const SurfaceImpl& sf) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= int32_t(sf.width) && r.bottom <= int32_t(sf.height);
    };
    if (!inside(s, *src) || !inside(d, *dst))
        return D3DERR_INVALIDCALL;
    if (src->IsRenderTarget())
        backend_->ReadBack(*src);
    if (dst->IsRenderTarget())
        backend_->ReadBack(*dst);
    UINT bpp = FormatBits(src->format) / 8;
    const uint8_t* sb = src->Bits();
    uint8_t* db = dst->Bits();
    int sw = s.right - s.left, sh = s.bottom - s.top;
    int dw = d.right - d.left, dh = d.bottom - d.top;
    for (int y = 0; y < dh; ++y) {
        int sy = s.top + int((int64_t(y) * sh) / dh);
        for (int x = 0; x < dw; ++x) {
            int sx = s.left + int((int64_t(x) * sw) / dw);
            std::memcpy(db + size_t(d.top + y) * dst->Pitch() + size_t(d.left + x) * bpp,
                        sb + size_t(sy) * src->Pitch() + size_t(sx) * bpp, bpp);
        }
    }
    ++dst->version;
    dst->changedAll = true;
    if (dst->IsRenderTarget())
        backend_->WriteBack(*dst);
    DEVICE_LOG("StretchRect");
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) {
    Guard g(core_->mutex);
    auto* src = As<SurfaceImpl>(target);
    auto* dst = As<SurfaceImpl>(dest);
    if (!src || !dst || !src->IsRenderTarget() || dst->pool != D3DPOOL_SYSTEMMEM ||
        src->width != dst->width || src->height != dst->height || src->format != dst->format) {
        return D3DERR_INVALIDCALL;
    }
    backend_->ReadBack(*src);
    uint8_t* to = dst->Bits();
    std::memcpy(to, src->Bits(), dst->bits.size());
    ++dst->version;
    dst->changedAll = true;
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Guard g(core_->mutex);
    auto* s = As<SurfaceImpl>(surface);
    if (index >= 4 || (index == 0 && !s) || (s && !s->IsRenderTarget())) {
        return D3DERR_INVALIDCALL;
    }
    Bind(state_.renderTargets[index], s);
    if (index == 0)
        state_.viewport = {0, 0, s->width, s->height, 0.0f, 1.0f};
    DEVICE_LOG(Printf("SetRenderTarget %u %s", index,
                      s == backBuffer_ ? "backbuffer" : (s ? "surface" : "null")));
    Changed(kDirtyTargets | kDirtyViewport | kDirtyTransforms);
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    Guard g(core_->mutex);
    if (!surface || index >= 4)
        return D3DERR_INVALIDCALL;
    *surface = state_.renderTargets[index];
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    Guard g(core_->mutex);
    auto* s = As<SurfaceImpl>(surface);
    if (s && !s->IsDepth())
        return D3DERR_INVALIDCALL;
    Bind(state_.depthStencil, s);
    DEVICE_LOG(
        Printf("SetDepthStencilSurface %s", s == autoDepth_ ? "auto" : (s ? "surface" : "null")));
    Changed(kDirtyTargets);
    return D3D_OK;
}

HRESULT DeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    Guard g(core_->mutex);
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = state_.depthStencil;
    if (!*surface)
        return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
    Guard g(core_->mutex);
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    DEVICE_LOG("BeginScene");
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    Guard g(core_->mutex);
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    DEVICE_LOG("EndScene");
    return D3D_OK;
}

HRESULT DeviceImpl::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
    Guard g(core_->mutex);
    if ((count > 0 && !rects) || flags == 0)
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !state_.depthStencil) {
        return D3DERR_INVALIDCALL;
    }
    DEVICE_LOG(Printf("Clear rects=%u flags=0x%X color=0x%08X z=%g stencil=%u", count, flags, color,
                      z, stencil));
    if (health_ != Health::Ok || DropsWindowDraw())
        return D3D_OK;
    backend_->Clear(state_, count, rects, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE t, const D3DMATRIX* m) {
    Guard g(core_->mutex);
    if (!m)
        return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = nullptr;
    if (t == D3DTS_VIEW)
        slot = &state_.view;
    else if (t == D3DTS_PROJECTION)
        slot = &state_.projection;
    else if (t == D3DTS_WORLD)
        slot = &state_.world;
    else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        slot = &state_.textureMatrix[t - D3DTS_TEXTURE0];
    if (!slot)
        return D3D_OK;  // further world matrices are only for vertex blending
    *slot = *m;
    if (core_->logging) {
        std::string line = Printf("SetTransform %s", TransformName(t));
        if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
            line += Printf("%u", t - D3DTS_TEXTURE0);
        for (int i = 0; i < 16; ++i)
            line += Printf(" %g", m->m[i / 4][i % 4]);
        DEVICE_LOG(line);
    }
    Changed(kDirtyTransforms | kDirtyLights);
    return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE t, D3DMATRIX* m) {
    Guard g(core_->mutex);
    if (!m)
        return D3DERR_INVALIDCALL;
    if (t == D3DTS_VIEW)
        *m = state_.view;
    else if (t == D3DTS_PROJECTION)
        *m = state_.projection;
    else if (t == D3DTS_WORLD)
        *m = state_.world;
    else if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        *m = state_.textureMatrix[t - D3DTS_TEXTURE0];
    else
        *m = Identity();
    return D3D_OK;
}

HRESULT DeviceImpl::SetViewport(const D3DVIEWPORT9* v) {
    Guard g(core_->mutex);
    if (!v)
        return D3DERR_INVALIDCALL;
    SurfaceImpl* rt = state_.renderTargets[0];
    if (rt && (uint64_t(v->X) + v->Width > rt->width || uint64_t(v->Y) + v->Height > rt->height ||
               v->Width == 0 || v->Height == 0)) {
        return D3DERR_INVALIDCALL;
    }
    state_.viewport = *v;
    DEVICE_LOG(Printf("SetViewport %u,%u %ux%u z=%g..%g", v->X, v->Y, v->Width, v->Height, v->MinZ,
                      v->MaxZ));
    Changed(kDirtyViewport | kDirtyTransforms);
    return D3D_OK;
}

HRESULT DeviceImpl::GetViewport(D3DVIEWPORT9* v) {
    Guard g(core_->mutex);
    if (!v)
        return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
}

HRESULT DeviceImpl::SetMaterial(const D3DMATERIAL9* m) {
    Guard g(core_->mutex);
    if (!m)
        return D3DERR_INVALIDCALL;
    state_.material = *m;
    DEVICE_LOG(Printf("SetMaterial diffuse=%g,%g,%g,%g", m->Diffuse.r, m->Diffuse.g, m->Diffuse.b,
                      m->Diffuse.a));
    Changed(kDirtyLights);
    return D3D_OK;
}

HRESULT DeviceImpl::GetMaterial(D3DMATERIAL9* m) {
    Guard g(core_->mutex);
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = state_.material;
    return D3D_OK;
}

HRESULT DeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
    Guard g(core_->mutex);
    if (!light || index >= kMaxLights || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    if (HRESULT hr = core_->TakeFailure(FailPoint::SetLight); Failed(hr))
        return hr;
    state_.lights[index].light = *light;
    DEVICE_LOG(Printf("SetLight %u type=%u", index, light->Type));
    Changed(kDirtyLights);
    return D3D_OK;
}

HRESULT DeviceImpl::GetLight(DWORD index, D3DLIGHT9* light) {
    Guard g(core_->mutex);
    if (!light || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    *light = state_.lights[index].light;
    return D3D_OK;
}

HRESULT DeviceImpl::LightEnable(DWORD index, BOOL enable) {
    Guard g(core_->mutex);
    if (index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    LightSlot& slot = state_.lights[index];
    if (slot.light.Type == 0) {
        // A light enabled before it was set is Direct3D's default white directional light.
        slot.light = {};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
    }
    slot.enabled = enable != 0;
    DEVICE_LOG(Printf("LightEnable %u %d", index, enable ? 1 : 0));
    Changed(kDirtyLights);
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightEnable(DWORD index, BOOL* enable) {
    Guard g(core_->mutex);
    if (!enable || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    *enable = state_.lights[index].enabled ? 1 : 0;
    return D3D_OK;
}

void DeviceImpl::LogRenderState(D3DRENDERSTATETYPE s, DWORD value) {
    if (IsFloatState(s)) {
        DEVICE_LOG(Printf("SetRenderState %s %g", RenderStateName(s), BitsFloat(value)));
    } else if (IsColorState(s)) {
        DEVICE_LOG(Printf("SetRenderState %s 0x%08X", RenderStateName(s), value));
    } else {
        DEVICE_LOG(Printf("SetRenderState %s %u", RenderStateName(s), value));
    }
}

void DeviceImpl::LogTexture(DWORD stage, const BaseTextureImpl* t) {
    DEVICE_LOG(Printf(
        "SetTexture %u %s", stage,
        t ? Printf("%ux%u %s", t->width, t->height, FormatName(t->format)).c_str() : "null"));
}

void DeviceImpl::LogVertexShader(const ShaderImpl* s) {
    DEVICE_LOG("SetVertexShader " +
               (s ? (s->name.empty() ? std::string("unnamed") : s->name) : std::string("null")));
}

void DeviceImpl::CaptureStates(StateBlock& block) {
    Guard g(core_->mutex);
    for (auto& r : block.render) {
        if (r.type < kRenderStateCount)
            r.value = state_.render[r.type];
    }
    for (auto& t : block.stages) {
        if (t.stage < kMaxTextureStages && t.type < kTextureStageStateCount)
            t.value = state_.stage[t.stage][t.type];
    }
    for (auto& p : block.samplers) {
        if (p.sampler < kMaxSamplers && p.type < kSamplerStateCount)
            p.value = state_.sampler[p.sampler][p.type];
    }
    if (block.input) {
        block.fvf = state_.fvf;
        Bind(block.declaration, state_.declaration);
        Bind(block.vertexShader, state_.vertexShader);
    }
    if (block.texture0)
        Bind(block.texture, state_.textures[0]);
}

// A block's vertex input and first texture, set where they differ (applied, pushed or popped);
// the dirty bits they make. The caller holds the device lock.
uint32_t DeviceImpl::ApplyBlockInput(const StateBlock& block, bool logging) {
    uint32_t changed = 0;
    if (block.input) {
        if (state_.fvf != block.fvf || state_.declaration != block.declaration) {
            state_.fvf = block.fvf;
            state_.fvfStride = FvfStride(block.fvf);
            Bind(state_.declaration, block.declaration);
            changed |= kDirtyShaders;
            if (block.declaration) {
                DEVICE_LOG("SetVertexDeclaration");
            } else {
                DEVICE_LOG(Printf("SetFVF 0x%X", block.fvf));
            }
        }
        if (state_.vertexShader != block.vertexShader) {
            Bind(state_.vertexShader, block.vertexShader);
            changed |= kDirtyShaders;
            if (logging)
                LogVertexShader(block.vertexShader);
        }
    }
    if (block.texture0 && state_.textures[0] != block.texture) {
        BindTexture(0, block.texture);
        changed |= kDirtyTextures | kDirtySamplers | kDirtyStages;
        if (logging)
            LogTexture(0, block.texture);
    }
    return changed;
}

void DeviceImpl::ApplyStates(const StateBlock& block) {
    Guard g(core_->mutex);
    const bool logging = core_->logging;
    uint32_t changed = 0;
    for (const auto& r : block.render) {
        if (r.type >= kRenderStateCount)
            continue;
        if (state_.render[r.type] != r.value) {
            state_.render[r.type] = r.value;
            changed |= kDirtyRender | kDirtyLights | kDirtyStages;
            if (logging)
                LogRenderState(r.type, r.value);
        }
    }
    for (const auto& t : block.stages) {
        if (t.stage >= kMaxTextureStages || t.type >= kTextureStageStateCount)
            continue;
        DWORD& slot = state_.stage[t.stage][t.type];
        if (slot != t.value) {
            slot = t.value;
            changed |= kDirtyStages | kDirtyTransforms;
            DEVICE_LOG(Printf("SetTextureStageState %u %s %u", t.stage,
                              TextureStageStateName(t.type), t.value));
        }
    }
    for (const auto& p : block.samplers) {
        if (p.sampler >= kMaxSamplers || p.type >= kSamplerStateCount)
            continue;
        DWORD& slot = state_.sampler[p.sampler][p.type];
        if (slot != p.value) {
            slot = p.value;
            changed |= kDirtySamplers;
            DEVICE_LOG(Printf("SetSamplerState %u %s %u", p.sampler, SamplerStateName(p.type),
                              p.value));
        }
    }
    changed |= ApplyBlockInput(block, logging);
    Changed(changed);
}

void DeviceImpl::DropStates(StateBlock& block) {
    Guard g(core_->mutex);
    Bind(block.declaration, static_cast<VertexDeclarationImpl*>(nullptr));
    Bind(block.vertexShader, static_cast<ShaderImpl*>(nullptr));
    Bind(block.texture, static_cast<BaseTextureImpl*>(nullptr));
}

bool SameStateLayout(const StateBlock& own, const StateBlock& saved) {
    if (own.render.size() != saved.render.size() || own.stages.size() != saved.stages.size() ||
        own.samplers.size() != saved.samplers.size() ||
        own.render.size() + own.stages.size() + own.samplers.size() > 64 ||
        own.input != saved.input)
        return false;
    for (size_t i = 0; i < own.render.size(); ++i)
        if (own.render[i].type != saved.render[i].type)
            return false;
    for (size_t i = 0; i < own.stages.size(); ++i)
        if (own.stages[i].stage != saved.stages[i].stage ||
            own.stages[i].type != saved.stages[i].type)
            return false;
    for (size_t i = 0; i < own.samplers.size(); ++i)
        if (own.samplers[i].sampler != saved.samplers[i].sampler ||
            own.samplers[i].type != saved.samplers[i].type)
            return false;
    return true;
}

uint64_t DeviceImpl::PushStates(const StateBlock& own, StateBlock& saved) {
    Guard g(core_->mutex);
    const bool logging = core_->logging;
    uint32_t changed = 0;
    uint64_t differ = 0, bit = 1;
    for (size_t i = 0; i < own.render.size(); ++i, bit <<= 1) {
        const auto& r = own.render[i];
        if (r.type >= kRenderStateCount)
            continue;
        DWORD& slot = state_.render[r.type];
        saved.render[i].value = slot;
        if (slot != r.value) {
            slot = r.value;
            differ |= bit;
            changed |= kDirtyRender | kDirtyLights | kDirtyStages;
            if (logging)
                LogRenderState(r.type, r.value);
        }
    }
    for (size_t i = 0; i < own.stages.size(); ++i, bit <<= 1) {
        const auto& t = own.stages[i];
        if (t.stage >= kMaxTextureStages || t.type >= kTextureStageStateCount)
            continue;
        DWORD& slot = state_.stage[t.stage][t.type];
        saved.stages[i].value = slot;
        if (slot != t.value) {
            slot = t.value;
            differ |= bit;
            changed |= kDirtyStages | kDirtyTransforms;
            DEVICE_LOG(Printf("SetTextureStageState %u %s %u", t.stage,
                              TextureStageStateName(t.type), t.value));
        }
    }
    for (size_t i = 0; i < own.samplers.size(); ++i, bit <<= 1) {
        const auto& p = own.samplers[i];
        if (p.sampler >= kMaxSamplers || p.type >= kSamplerStateCount)
            continue;
        DWORD& slot = state_.sampler[p.sampler][p.type];
        saved.samplers[i].value = slot;
        if (slot != p.value) {
            slot = p.value;
            differ |= bit;
            changed |= kDirtySamplers;
            DEVICE_LOG(Printf("SetSamplerState %u %s %u", p.sampler, SamplerStateName(p.type),
                              p.value));
        }
    }
    if (saved.input) {
        saved.fvf = state_.fvf;
        Bind(saved.declaration, state_.declaration);
        Bind(saved.vertexShader, state_.vertexShader);
    }
    if (saved.texture0)
        Bind(saved.texture, state_.textures[0]);
    changed |= ApplyBlockInput(own, logging);
    Changed(changed);
    return differ;
}

void DeviceImpl::PopStates(StateBlock& saved, uint64_t differ) {
    Guard g(core_->mutex);
    const bool logging = core_->logging;
    uint32_t changed = 0;
    const size_t stagesAt = saved.render.size(), samplersAt = stagesAt + saved.stages.size();
    // Only the states the push changed differ from saved: the lists are walked bit by bit.
    for (uint64_t rest = differ; rest != 0; rest &= rest - 1) {
        const size_t i = static_cast<size_t>(std::countr_zero(rest));
        if (i < stagesAt) {
            const auto& r = saved.render[i];
            if (state_.render[r.type] != r.value) {
                state_.render[r.type] = r.value;
                changed |= kDirtyRender | kDirtyLights | kDirtyStages;
                if (logging)
                    LogRenderState(r.type, r.value);
            }
        } else if (i < samplersAt) {
            const auto& t = saved.stages[i - stagesAt];
            DWORD& slot = state_.stage[t.stage][t.type];
            if (slot != t.value) {
                slot = t.value;
                changed |= kDirtyStages | kDirtyTransforms;
                DEVICE_LOG(Printf("SetTextureStageState %u %s %u", t.stage,
                                  TextureStageStateName(t.type), t.value));
            }
        } else if (i - samplersAt < saved.samplers.size()) {
            const auto& p = saved.samplers[i - samplersAt];
            DWORD& slot = state_.sampler[p.sampler][p.type];
            if (slot != p.value) {
                slot = p.value;
                changed |= kDirtySamplers;
                DEVICE_LOG(Printf("SetSamplerState %u %s %u", p.sampler,
                                  SamplerStateName(p.type), p.value));
            }
        }
    }
    changed |= ApplyBlockInput(saved, logging);
    Changed(changed);
    Bind(saved.declaration, static_cast<VertexDeclarationImpl*>(nullptr));
    Bind(saved.vertexShader, static_cast<ShaderImpl*>(nullptr));
    Bind(saved.texture, static_cast<BaseTextureImpl*>(nullptr));
}

namespace {

// The device is final: an exact type test does what a dynamic_cast would, for less (the sprite
// asks three times per flush).
DeviceImpl* DeviceBehind(IDirect3DDevice9* device) {
    return device && typeid(*device) == typeid(DeviceImpl) ? static_cast<DeviceImpl*>(device)
                                                            : nullptr;
}

}  // namespace

bool CaptureStates(IDirect3DDevice9* device, StateBlock& block) {
    DeviceImpl* d = DeviceBehind(device);
    if (d == nullptr)
        return false;
    d->CaptureStates(block);
    return true;
}

void ApplyStates(IDirect3DDevice9* device, const StateBlock& block) {
    if (DeviceImpl* d = DeviceBehind(device))
        d->ApplyStates(block);
}

void DropStates(IDirect3DDevice9* device, StateBlock& block) {
    if (DeviceImpl* d = DeviceBehind(device))
        d->DropStates(block);
}

uint64_t PushStates(IDirect3DDevice9* device, const StateBlock& own, StateBlock& saved) {
    DeviceImpl* d = DeviceBehind(device);
    return d == nullptr ? 0 : d->PushStates(own, saved);
}

void SetDeferredDraw(IDirect3DDevice9* device, void (*run)(void*), void* arg) {
    DeviceImpl* d = DeviceBehind(device);
    if (d == nullptr)
        return;
    DeviceLock& lock = d->core().mutex;
    if (run != nullptr && !lock.DeferredIs(run, arg))
        lock.RunDeferredIfAny();  // another owner's draw comes before this one's
    lock.SetDeferred(run, arg);
}

bool DeferredDrawIs(IDirect3DDevice9* device, void (*run)(void*), const void* arg) {
    DeviceImpl* d = DeviceBehind(device);
    return d != nullptr && d->core().mutex.DeferredIs(run, arg);
}

void PopStates(IDirect3DDevice9* device, StateBlock& saved, uint64_t differ) {
    if (DeviceImpl* d = DeviceBehind(device))
        d->PopStates(saved, differ);
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE s, DWORD value) {
    Guard g(core_->mutex);
    if (s >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    state_.render[s] = value;
    if (core_->logging)
        LogRenderState(s, value);
    Changed(kDirtyRender | kDirtyLights | kDirtyStages);
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value) {
    Guard g(core_->mutex);
    if (!value || s >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.render[s];
    return D3D_OK;
}

namespace {

// Wakes the thread that claimed the lock while a fast entry held it, then answers as the call
// would have (a tail call, so that the fast path itself calls nothing).
[[gnu::noinline]] HRESULT OkAfterWakingClaimer(DeviceLock& lock) {
    lock.WakeClaimer();
    return D3D_OK;
}

}  // namespace

// A frame binds a texture per string and sprite, so the common case (the frame's thread, a
// texture of this project's 2D kind, the log off, no texture waiting for its last unbind) is
// done here without calling anything: no register to save, no lock call. Every other case
// takes SetTextureHeld, which applies all the rules.
HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // The core by reference: the lock's fence would otherwise have it read again.
    DeviceCore& core = *core_;
    DeviceLock& lock = core.mutex;
    if (!lock.TryEnterFast()) [[unlikely]]
        return SetTextureLocking(stage, texture);
    // The same type_info object is the same type; any doubt (another kind of texture, a
    // pointer of someone else's) goes the full way.
    if (stage >= kMaxSamplers || !texture || core.slowBinds != 0 ||
        &typeid(*texture) != &typeid(TextureImpl)) [[unlikely]] {
        return SetTextureHeld(stage, texture);
    }
    auto* t = static_cast<TextureImpl*>(static_cast<IDirect3DTexture9*>(texture));
    if (!t->sampledPool || t->core_.get() != &core) [[unlikely]]
        return SetTextureHeld(stage, texture);
    BaseTextureImpl*& slot = state_.textures[stage];
    if (slot != t) {
        Changed(kDirtyTextures | kDirtySamplers | kDirtyStages);
        slot = t;  // nothing pending, so the texture it replaces needs no look
    }
    if (!lock.LeaveFast()) [[unlikely]]
        return OkAfterWakingClaimer(lock);
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureLocking(DWORD stage, IDirect3DBaseTexture9* texture) {
    core_->mutex.lock();
    core_->mutex.RunDeferredIfAny();
    return SetTextureHeld(stage, texture);
}

HRESULT DeviceImpl::SetTextureHeld(DWORD stage, IDirect3DBaseTexture9* texture) {
    struct Leave {
        DeviceLock& lock;
        ~Leave() { lock.unlock(); }
    } leave{core_->mutex};
    if (stage >= kMaxSamplers)
        return D3DERR_INVALIDCALL;
    BaseTextureImpl* t = TextureBehind(texture);
    if (texture) {
        if (!t)
            return D3DERR_INVALIDCALL;
        if (t->pool == D3DPOOL_SYSTEMMEM || t->pool == D3DPOOL_SCRATCH)
            return D3DERR_INVALIDCALL;
        // A stage holds no reference, and a released texture looks only at its own device's
        // stages before it goes: another device's texture would be freed while bound here.
        if (t->core_ != core_)
            return D3DERR_INVALIDCALL;
    }
    if (state_.textures[stage] != t) {
        Changed(kDirtyTextures | kDirtySamplers | kDirtyStages);
        BindTexture(stage, t);
    }
    if (core_->logging)
        LogTexture(stage, t);
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    Guard g(core_->mutex);
    if (!texture || stage >= kMaxSamplers)
        return D3DERR_INVALIDCALL;
    BaseTextureImpl* t = state_.textures[stage];
    *texture = t ? t->Interface() : nullptr;
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Guard g(core_->mutex);
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    state_.stage[stage][type] = value;
    DEVICE_LOG(Printf("SetTextureStageState %u %s %u", stage, TextureStageStateName(type), value));
    Changed(kDirtyStages | kDirtyTransforms);
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    Guard g(core_->mutex);
    if (!value || stage >= kMaxTextureStages || type >= kTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stage[stage][type];
    return D3D_OK;
}

HRESULT DeviceImpl::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    Guard g(core_->mutex);
    if (sampler >= kMaxSamplers || type >= kSamplerStateCount)
        return D3DERR_INVALIDCALL;
    state_.sampler[sampler][type] = value;
    DEVICE_LOG(Printf("SetSamplerState %u %s %u", sampler, SamplerStateName(type), value));
    Changed(kDirtySamplers);
    return D3D_OK;
}

HRESULT DeviceImpl::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    Guard g(core_->mutex);
    if (!value || sampler >= kMaxSamplers || type >= kSamplerStateCount) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.sampler[sampler][type];
    return D3D_OK;
}

HRESULT DeviceImpl::Submit(const DrawCall& call, const char* what) {
    if (core_->logging) {
        std::string line =
            Printf("%s %s count=%u", what, PrimitiveTypeName(call.type), call.primitiveCount);
        if (state_.declaration) {
            line += " decl";
        } else {
            line += Printf(" fvf=0x%X", state_.fvf);
        }
        if (state_.vertexShader)
            line += " vs=" + state_.vertexShader->name;
        DEVICE_LOG(line);
    }
    if (health_ != Health::Ok)
        return D3D_OK;
    if (!state_.declaration && !state_.vertexShader && state_.fvfStride == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (DropsWindowDraw())
        return D3D_OK;
    backend_->Draw(state_, call);
    return D3D_OK;
}

namespace {

bool ValidType(D3DPRIMITIVETYPE t) {
    return t >= D3DPT_POINTLIST && t <= D3DPT_TRIANGLEFAN;
}

}  // namespace

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
    Guard g(core_->mutex);
    if (!inScene_ || !ValidType(type) || count == 0)
        return D3DERR_INVALIDCALL;
    const StreamBinding& s = state_.streams[0];
    if (!s.buffer || s.stride == 0)
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.vertexCount = VerticesFor(type, count);
    call.baseVertex = int32_t(startVertex);
    uint64_t end = s.offset + (uint64_t(startVertex) + call.vertexCount) * s.stride;
    if (end > s.buffer->bytes.size())
        return D3DERR_INVALIDCALL;
    return Submit(call, "DrawPrimitive");
}

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minIndex,
                                         UINT numVertices, UINT startIndex, UINT count) {
    Guard g(core_->mutex);
    if (!inScene_ || !ValidType(type) || count == 0 || !state_.indices)
        return D3DERR_INVALIDCALL;
    if (!state_.streams[0].buffer || state_.streams[0].stride == 0)
        return D3DERR_INVALIDCALL;
    IndexBufferImpl* ib = state_.indices;
    UINT isize = ib->format == D3DFMT_INDEX32 ? 4 : 2;
    UINT n = VerticesFor(type, count);
    if ((uint64_t(startIndex) + n) * isize > ib->bytes.size())
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.vertexCount = n;
    call.baseVertex = baseVertex;
    call.indices = ib->bytes.data() + size_t(startIndex) * isize;
    call.indexFormat = ib->format;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    return Submit(call, "DrawIndexedPrimitive");
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices,
                                    UINT stride) {
    Guard g(core_->mutex);
    if (!inScene_ || !ValidType(type) || count == 0 || !vertices || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.vertexCount = VerticesFor(type, count);
    call.userVertices = static_cast<const uint8_t*>(vertices);
    call.userStride = stride;
    // Direct3D unbinds stream 0 and the indices after a UP draw.
    HRESULT hr = Submit(call, "DrawPrimitiveUP");
    Bind(state_.streams[0].buffer, static_cast<VertexBufferImpl*>(nullptr));
    state_.streams[0].offset = state_.streams[0].stride = 0;
    return hr;
}

HRESULT DeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                           UINT count, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) {
    Guard g(core_->mutex);
    if (!inScene_ || !ValidType(type) || count == 0 || !vertices || !indices || stride == 0 ||
        numVertices == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.vertexCount = VerticesFor(type, count);
    call.userVertices = static_cast<const uint8_t*>(vertices);
    call.userStride = stride;
    call.indices = indices;
    call.indexFormat = indexFormat;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    HRESULT hr = Submit(call, "DrawIndexedPrimitiveUP");
    Bind(state_.streams[0].buffer, static_cast<VertexBufferImpl*>(nullptr));
    state_.streams[0].offset = state_.streams[0].stride = 0;
    Bind(state_.indices, static_cast<IndexBufferImpl*>(nullptr));
    return hr;
}

HRESULT DeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** decl) {
    Guard g(core_->mutex);
    if (!elements || !decl)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (UINT i = 0;; ++i) {
        if (i >= kMaxVertexElements)
            return D3DERR_INVALIDCALL;  // no end marker
        if (elements[i].Stream == 0xFF)
            break;
        if (elements[i].Type >= D3DDECLTYPE_UNUSED || elements[i].Stream >= 16) {
            return D3DERR_INVALIDCALL;
        }
        list.push_back(elements[i]);
    }
    *decl = new VertexDeclarationImpl(core_, std::move(list));
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    Guard g(core_->mutex);
    Bind(state_.declaration, As<VertexDeclarationImpl>(decl));
    DEVICE_LOG(decl ? "SetVertexDeclaration" : "SetVertexDeclaration null");
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
    Guard g(core_->mutex);
    if (!decl)
        return D3DERR_INVALIDCALL;
    *decl = state_.declaration;
    if (*decl)
        (*decl)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetFVF(DWORD fvf) {
    Guard g(core_->mutex);
    state_.fvf = fvf;
    state_.fvfStride = FvfStride(fvf);
    // Setting an FVF replaces the declaration, as on Windows.
    Bind(state_.declaration, static_cast<VertexDeclarationImpl*>(nullptr));
    DEVICE_LOG(Printf("SetFVF 0x%X", fvf));
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetFVF(DWORD* fvf) {
    Guard g(core_->mutex);
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = state_.declaration ? 0 : state_.fvf;
    return D3D_OK;
}

namespace {

thread_local std::string tShaderName;

// A shader token stream ends with 0x0000FFFF; it is bounded so a broken stream stops.
std::vector<DWORD> CopyTokens(const DWORD* f) {
    std::vector<DWORD> t;
    constexpr size_t kMaxTokens = 1 << 16;
    for (size_t i = 0; i < kMaxTokens; ++i) {
        t.push_back(f[i]);
        if (f[i] == 0x0000FFFFu)
            return t;
    }
    return {};
}

// The name the D3DX assembler records in a comment token ("NAME" then the file name), used
// when no name was given on the thread.
std::string NameFromTokens(const std::vector<DWORD>& t) {
    for (size_t i = 1; i < t.size(); ++i) {
        if ((t[i] & 0xFFFFu) != 0xFFFEu)
            break;
        size_t n = (t[i] >> 16) & 0x7FFFu;
        if (n >= 1 && i + n < t.size() && t[i + 1] == 0x454D414Eu) {
            const char* text = reinterpret_cast<const char*>(&t[i + 2]);
            size_t bytes = (n - 1) * 4, len = 0;
            while (len < bytes && text[len])
                ++len;
            return std::string(text, len);
        }
        i += n;
    }
    return {};
}

}  // namespace

void SetShaderName(const char* fileName) {
    tShaderName = fileName ? fileName : "";
}

void DeviceImpl::SetEffectPass(const EffectPass* pass) {
    Guard g(core_->mutex);
    state_.effectPass = pass;
    Changed(kDirtyShaders);
}

void SetEffectPass(IDirect3DDevice9* device, const EffectPass* pass) {
    if (auto* d = device ? dynamic_cast<DeviceImpl*>(device) : nullptr)
        d->SetEffectPass(pass);
}

namespace {

// A program's name: the one its tokens carry (assembled text), else the one set on the thread
// (compiled files read whole). The thread's name is used up by the creation either way.
std::string TakeShaderName(const std::vector<DWORD>& tokens) {
    std::string name = NameFromTokens(tokens);
    if (name.empty())
        name = tShaderName;
    tShaderName.clear();
    return name;
}

}  // namespace

HRESULT DeviceImpl::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    Guard g(core_->mutex);
    if (!function || !shader)
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> tokens = CopyTokens(function);
    if (tokens.empty() || (tokens[0] & 0xFFFF0000u) != 0xFFFE0000u) {
        tShaderName.clear();
        return D3DERR_INVALIDCALL;
    }
    std::string name = TakeShaderName(tokens);
    // A backend without a program for this file fails the creation, so the caller takes its
    // path for a device without shaders.
    if (!backend_->AcceptsShader(name, false))
        return D3DERR_INVALIDCALL;
    *shader = new ShaderImpl(core_, false, std::move(tokens), std::move(name));
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShader(IDirect3DVertexShader9* shader) {
    Guard g(core_->mutex);
    auto* s = shader ? static_cast<ShaderImpl*>(shader) : nullptr;
    Bind(state_.vertexShader, s);
    if (core_->logging)
        LogVertexShader(s);
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShader(IDirect3DVertexShader9** shader) {
    Guard g(core_->mutex);
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = state_.vertexShader;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    Guard g(core_->mutex);
    if (!data || uint64_t(start) + count > kMaxVertexShaderConstants)
        return D3DERR_INVALIDCALL;
    std::memcpy(state_.vsConstants[start], data, size_t(count) * 16);
    DEVICE_LOG(Printf("SetVertexShaderConstantF c%u x%u", start, count));
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetVertexShaderConstantF(UINT start, float* data, UINT count) {
    Guard g(core_->mutex);
    if (!data || uint64_t(start) + count > kMaxVertexShaderConstants)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, state_.vsConstants[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT DeviceImpl::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    Guard g(core_->mutex);
    if (!function || !shader)
        return D3DERR_INVALIDCALL;
    std::vector<DWORD> tokens = CopyTokens(function);
    if (tokens.empty() || (tokens[0] & 0xFFFF0000u) != 0xFFFF0000u) {
        tShaderName.clear();
        return D3DERR_INVALIDCALL;
    }
    std::string name = TakeShaderName(tokens);
    // A backend without a program for this file fails the creation, so the caller takes its
    // path for a device without shaders.
    if (!backend_->AcceptsShader(name, true))
        return D3DERR_INVALIDCALL;
    *shader = new ShaderImpl(core_, true, std::move(tokens), std::move(name));
    return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShader(IDirect3DPixelShader9* shader) {
    Guard g(core_->mutex);
    auto* s = shader ? static_cast<ShaderImpl*>(shader) : nullptr;
    Bind(state_.pixelShader, s);
    DEVICE_LOG(s ? "SetPixelShader" : "SetPixelShader null");
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetPixelShader(IDirect3DPixelShader9** shader) {
    Guard g(core_->mutex);
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = state_.pixelShader;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    Guard g(core_->mutex);
    if (!data || uint64_t(start) + count > kMaxPixelShaderConstants)
        return D3DERR_INVALIDCALL;
    std::memcpy(state_.psConstants[start], data, size_t(count) * 16);
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetPixelShaderConstantF(UINT start, float* data, UINT count) {
    Guard g(core_->mutex);
    if (!data || uint64_t(start) + count > kMaxPixelShaderConstants)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, state_.psConstants[start], size_t(count) * 16);
    return D3D_OK;
}

HRESULT DeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) {
    Guard g(core_->mutex);
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    StreamBinding& s = state_.streams[stream];
    Bind(s.buffer, As<VertexBufferImpl>(buffer));
    s.offset = buffer ? offset : 0;
    s.stride = buffer ? stride : 0;
    DEVICE_LOG(Printf("SetStreamSource %u %s offset=%u stride=%u", stream,
                      buffer ? "buffer" : "null", offset, stride));
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                    UINT* stride) {
    Guard g(core_->mutex);
    if (stream >= 16 || !buffer || !offset || !stride)
        return D3DERR_INVALIDCALL;
    const StreamBinding& s = state_.streams[stream];
    *buffer = s.buffer;
    if (*buffer)
        (*buffer)->AddRef();
    *offset = s.offset;
    *stride = s.stride;
    return D3D_OK;
}

HRESULT DeviceImpl::SetIndices(IDirect3DIndexBuffer9* buffer) {
    Guard g(core_->mutex);
    Bind(state_.indices, As<IndexBufferImpl>(buffer));
    DEVICE_LOG(buffer ? "SetIndices buffer" : "SetIndices null");
    Changed(kDirtyShaders);
    return D3D_OK;
}

HRESULT DeviceImpl::GetIndices(IDirect3DIndexBuffer9** buffer) {
    Guard g(core_->mutex);
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = state_.indices;
    if (*buffer)
        (*buffer)->AddRef();
    return D3D_OK;
}

// ---- Test controls ------------------------------------------------------------------------

namespace {
DeviceImpl* Impl(IDirect3DDevice9* d) {
    return d ? dynamic_cast<DeviceImpl*>(d) : nullptr;
}
}  // namespace

std::vector<std::string> DeviceLog(IDirect3DDevice9* device) {
    DeviceImpl* d = Impl(device);
    if (!d)
        return {};
    Guard g(d->core().mutex);
    return d->core().log;
}

void ClearDeviceLog(IDirect3DDevice9* device) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->core().log.clear();
    }
}

void NoteDeviceLog(IDirect3DDevice9* device, const std::string& line) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->core().Log(line);
    }
}

size_t DeviceLogTextsFormatted() {
    return g_linesFormatted.load(std::memory_order_relaxed);
}

void SetDeviceLogging(IDirect3DDevice9* device, bool on) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->core().SetLogging(on);
    }
}

void LoseDevice(IDirect3DDevice9* device) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->SetHealth(DeviceImpl::Health::Lost);
    }
}

void AllowDeviceReset(IDirect3DDevice9* device) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        if (d->health() == DeviceImpl::Health::Lost)
            d->SetHealth(DeviceImpl::Health::NotReset);
    }
}

void FailNext(IDirect3DDevice9* device, FailPoint point, HRESULT result, int count) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->core().failures.push_back({point, result, count});
    }
}

void SetVideoMemory(IDirect3DDevice9* device, uint64_t bytes) {
    if (DeviceImpl* d = Impl(device)) {
        Guard g(d->core().mutex);
        d->core().videoMemory = bytes;
    }
}

}  // namespace platform::gfx
