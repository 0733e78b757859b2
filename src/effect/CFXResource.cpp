/*
 * Keeps the shared effect buffers, textures, scale curves and index alive for as long as some
 * owner holds them. The first InitializeResource runs Fill, which takes device and pools from the
 * current source, registers textures, creates buffers, builds the curves and reads the index; the
 * last ReleaseResources, or ShutdownResources, runs Empty. Textures are registered by name only,
 * and GetTexture loads the image on demand. The free functions at the end turn data paths into the
 * pool names under which textures are registered and found.
 */
#include "effect/CFXResource.h"

#include <cstring>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/DebugServices.h"
#include "core/ResourcePool.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/FxIndex.h"
#include "framework/Log.h"
#include "framework/UniCharProcess.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"
#include "ui/InterfaceTexture.h"

namespace gfx = platform::gfx;

namespace FX {

// Six vertices form a plain triangle list, so two corners appear twice. The quad is centred on the
// origin, so scaling keeps its centre in place, and v runs against y: the top edge at y 0.5 has v
// 0.
const EffectVertex kSpriteQuad[kSpriteVertices] = {
    {-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 0},  {0.5f, 0.5f, 0, 0xFFFFFFFFu, 1, 0},
    {0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 1},  {-0.5f, 0.5f, 0, 0xFFFFFFFFu, 0, 0},
    {0.5f, -0.5f, 0, 0xFFFFFFFFu, 1, 1},  {-0.5f, -0.5f, 0, 0xFFFFFFFFu, 0, 1},
};

namespace {

// A function-local static is built on first use, so a source can be set even during the start-up
// of other statics.
FXResourceSourceFunction& SourceFunction() {
    static FXResourceSourceFunction source;
    return source;
}

// The source is asked again on each call. Without a set function or an application object all
// three pointers stay null, and the callers test for that.
FXResourceSource CurrentSource() {
    if (SourceFunction())
        return SourceFunction()();
    FXResourceSource s;
    if (CDirectX* app = DirectX()) {
        s.device = app->Device();
        s.textures = &app->videoPools.texturePool1;
        s.buffers = &app->videoPools.vertexBufferPool;
    }
    return s;
}

// The particle and model buffers are rewritten by every effect that draws through them; the
// sprite buffer is written once, so a shadow copy brings its quad back after a device reset.
constexpr uint16_t kRewrittenBufferFlags = rozu::kBufferDynamic;
constexpr uint16_t kSpriteBufferFlags = rozu::kBufferDynamic | rozu::kBufferShadowed;

// Clears the caller's own pointer, even when others still hold the buffer. A model from
// LoadFxModel that outlives the registry, for instance, keeps its reference on the model buffer,
// so the count is then above zero and the warning is printed.
void ReleaseBuffer(rozu::cVertexBuffer*& buffer) {
    if (buffer == nullptr)
        return;
    const int left = buffer->Release();
    if (left != 0)
        rozu::DebugMessagePrintf(rozu::DebugChannels(),
                                 "WARNING: non-zero reference count on release (%i)\n", left);
    buffer = nullptr;
}

bool WriteQuad(rozu::cVertexBuffer& buffer) {
    void* p = buffer.Lock(rozu::kLockModeWrite, 0, 0);
    if (p == nullptr)
        return false;
    std::memcpy(p, kSpriteQuad, sizeof kSpriteQuad);
    buffer.Unlock();
    return true;
}

}  // namespace

// A filled registry keeps the device and buffer pool it took earlier; the texture pool is looked
// up anew each time, so a new source affects it at once.
void SetFXResourceSource(FXResourceSourceFunction source) {
    SourceFunction() = std::move(source);
}

CFXResource& CFXResource::GetInstance() {
    static CFXResource instance;
    return instance;
}

// The tables exist before any fill, so IndexTables can dereference them at any time.
CFXResource::CFXResource() : index_(std::make_unique<FxIndexTables>()) {}

// At process exit the device and the pools are gone: the buffers and textures are only
// forgotten here (the shutdown released them); the events are plain memory.
CFXResource::~CFXResource() {
    DestroyEventSequence(scaleEventsA_);
    DestroyEventSequence(scaleEventsB_);
}

// A holder is counted even if buffers could not be made, so each call needs one matching
// ReleaseResources.
void CFXResource::InitializeResource() {
    if (!filled_) {
        Fill();
    } else {
        if (device_ == nullptr) {  // filled before the device existed
            const FXResourceSource source = CurrentSource();
            device_ = source.device;
            bufferPool_ = source.buffers;
        }
        if (!particleVB_ || !modelVB_ || !spriteVB_)
            CreateBuffers();  // a creation that failed last time is tried again
    }
    ++holders_;
}

// With two owners the count goes from 2 to 1 and everything stays; the next release takes it to 0
// and empties the registry. The zero test keeps a surplus release from driving the count negative.
void CFXResource::ReleaseResources() {
    if (holders_ == 0)
        return;
    if (--holders_ == 0)
        Empty();
}

// With the count at zero first, owners that call ReleaseResources after the shutdown return at
// once.
void CFXResource::ShutdownResources() {
    holders_ = 0;
    Empty();
}

// Device and buffer pool must be stored first, since RegisterTextures and CreateBuffers read the
// members rather than the source.
void CFXResource::Fill() {
    const FXResourceSource source = CurrentSource();
    device_ = source.device;
    bufferPool_ = source.buffers;
    // 1. The effect textures: the effect folder's .dxt files, then the model folder's .dxt and
    // .bmp files.
    RegisterTextures(effectFolder_, "dxt");
    RegisterTextures(modelFolder_, "dxt");
    RegisterTextures(modelFolder_, "bmp");
    // 2. The shared buffers.
    CreateBuffers();
    // 3. and 5. The built-in scale curves, sorted and chained.
    DestroyEventSequence(scaleEventsA_);
    DestroyEventSequence(scaleEventsB_);
    // The events are allocated here and owned by the registry, hence the destruction of any
    // earlier ones just above.
    scaleEventsA_ = {new CFXScaleEvent(0.0f, {1, 1, 1}), new CFXScaleEvent(0.5f, {2, 2, 2}),
                     new CFXScaleEvent(1.0f, {1, 1, 1})};
    scaleEventsB_ = {new CFXScaleEvent(0.0f, {1, 1, 1}),
                     new CFXScaleEvent(0.5f, {0.4f, 0.4f, 0.4f}),
                     new CFXScaleEvent(1.0f, {1, 1, 10})};
    PrepareEventSequence(scaleEventsA_);
    PrepareEventSequence(scaleEventsB_);
    // 4. The effect index: the scripts it names are loaded now, models and composites when
    // first asked for.
    ReadIndex(effectFolder_ + "fxIndex.txt");
    // Set even when a step above failed; missing buffers are retried by a later
    // InitializeResource, not by a second Fill.
    filled_ = true;
}

void CFXResource::RegisterTextures(const std::string& folder, const char* extension) {
    const bool fullQuality = InterfaceTextureQuality() != 0;
    for (const platform::fs::DirEntry& e : platform::fs::List(folder + "*." + extension)) {
        if (e.isDirectory)
            continue;
        rozu::cTexture* texture = nullptr;
        // The result code is not needed, because a failure leaves the pointer null and the file is
        // skipped. A name already in the pool yields another reference, which gets its own entry
        // in textures_ and its own release in Empty.
        LoadEffectTexture(device_, folder + CUniCharProcess::ToLowerString(e.name), &texture,
                          fullQuality);
        if (texture)
            textures_.push_back(texture);
    }
}

void CFXResource::CreateBuffers() {
    if (device_ == nullptr || bufferPool_ == nullptr)
        return;
    // The first field is a reference to the member, so storing into w.buffer fills particleVB_,
    // modelVB_ or spriteVB_ itself.
    struct Wanted {
        rozu::cVertexBuffer*& buffer;
        const char* name;
        int vertices;
        uint16_t flags;
        const char* failure;
    } wanted[] = {
        {particleVB_, "PARTVB", kParticleVertices, kRewrittenBufferFlags,
         "Effect:PartVB Creation Failed\n"},
        {modelVB_, "ASEVB", kModelVertices, kRewrittenBufferFlags,
         "Effect:ASEVB Creation Failed\n"},
        {spriteVB_, "SPRITEVB", kSpriteVertices, kSpriteBufferFlags,
         "Effect:SpriteVB Creation Failed\n"},
    };
    for (Wanted& w : wanted) {
        // Buffers that already exist are passed over, which makes the function fit for repeated
        // calls.
        if (w.buffer)
            continue;
        rozu::cVertexBuffer* vb = bufferPool_->FindResource(w.name);
        if (vb == nullptr)
            vb = bufferPool_->CreateResource(w.name);
        // A buffer found in the pool with vertices was created earlier and is reused as it is.
        // Otherwise it is sized from count and stride: the sprite buffer takes 6 * 24 = 144 bytes,
        // the particle buffer 200 * 24 = 4800.
        const bool made = vb && (vb->VertexCount() != 0 ||
                                 vb->Create(static_cast<uint16_t>(w.vertices), kEffectVertexStride,
                                            w.flags, kEffectVertexFvf, nullptr));
        if (!made) {
            // Left empty, so that the next fill tries again instead of drawing through a
            // buffer that is not there.
            platform::base::OutputDebugStringA(w.failure);
            if (vb)
                vb->Release();
            continue;
        }
        w.buffer = vb;
    }
    // Written on each pass, so a buffer reused from the pool also ends up with the quad.
    if (spriteVB_)
        WriteQuad(*spriteVB_);
}

void CFXResource::Empty() {
    // Remembered before the flag is cleared, so emptying a registry that was never filled logs
    // nothing.
    const bool wasFilled = filled_;
    // The index goes before the buffers because models made by LoadFxModel hold references on the
    // model buffer.
    EmptyIndex();
    ReleaseBuffer(spriteVB_);
    ReleaseBuffer(modelVB_);
    ReleaseBuffer(particleVB_);
    for (rozu::cTexture* t : textures_)
        t->Release();
    textures_.clear();
    // After a refill, a texture that still cannot be loaded is logged once more.
    missingLogged_.clear();
    DestroyEventSequence(scaleEventsA_);
    DestroyEventSequence(scaleEventsB_);
    filled_ = false;
    device_ = nullptr;
    bufferPool_ = nullptr;
    if (wasFilled)
        LogLine("FX::CFXResource::GetInstance().ReleaseResources();");
}

// Buffers and textures are dropped without Release, since their pools may already be gone; the
// curve events belong to the registry itself and are still deleted.
void CFXResource::ResetForTests() {
    index_ = std::make_unique<FxIndexTables>();
    spriteVB_ = modelVB_ = particleVB_ = nullptr;
    textures_.clear();
    missingLogged_.clear();
    DestroyEventSequence(scaleEventsA_);
    DestroyEventSequence(scaleEventsB_);
    holders_ = 0;
    filled_ = false;
    device_ = nullptr;
    bufferPool_ = nullptr;
}

rozu::cResourcePool<rozu::cTexture>* CFXResource::TexturePool() {
    return CurrentSource().textures;
}

// The name is only lower-cased here, so the caller passes a full path such as EffectTextureName
// returns, not one starting with "..".
rozu::cTexture* CFXResource::GetTexture(const std::string& fullPath) {
    rozu::cResourcePool<rozu::cTexture>* pool = CurrentSource().textures;
    if (pool == nullptr)
        return nullptr;
    const std::string name = CUniCharProcess::ToLowerString(fullPath);
    rozu::cTexture* texture = pool->FindResource(name);
    if (texture == nullptr)
        return nullptr;
    // Never loaded yet, or given back by the pool after a time without use.
    if (texture->GetD3DTexture() == nullptr) {
        texture->Load(nullptr);
        // The set insertion succeeds only the first time, so a missing image is logged once per
        // name. The texture is still returned, without an image, and the next call tries the load
        // again.
        if (texture->GetD3DTexture() == nullptr && missingLogged_.insert(name).second)
            LogLine("Effect texture not loaded : %s", name.c_str());
    }
    return texture;
}

}  // namespace FX

std::string EffectTextureName(const std::string& relativePath) {
    const std::string& p = relativePath;
    if (p.size() < 3 || p[0] != '.' || p[1] != '.' || (p[2] != '\\' && p[2] != '/'))
        return {};
    if (p.find(':') != std::string::npos)
        return {};
    // No component of the rest may climb.
    size_t start = 3;
    // Walks the components between separators of either kind and compares each one whole:
    // "..\a\..\b" is refused, while a file called "..b" passes. A trailing separator gives an
    // empty last component, which is harmless.
    while (start <= p.size()) {
        size_t end = p.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = p.size();
        if (p.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    // Dropping two characters keeps the separator, so "..\datas\A.dxt" becomes the install root
    // plus "\datas\a.dxt". The length limit below counts the root too.
    std::string name = CUniCharProcess::ToLowerString(std::string(InstallRoot()) + p.substr(2));
    if (name.size() > 255)
        name.resize(255);
    return name;
}

int LoadEffectTexture(gfx::IDirect3DDevice9* device, const std::string& relativePath,
                      rozu::cTexture** out, bool fullQuality) {
    // Cleared before any test, so each failure leaves the caller with null.
    if (out)
        *out = nullptr;
    if (device == nullptr)
        return kEffectTextureNoDevice;
    const std::string name = EffectTextureName(relativePath);
    rozu::cResourcePool<rozu::cTexture>* pool = FX::CurrentSource().textures;
    // A null out is turned away before the pool is touched, as nobody could release the reference.
    if (name.empty() || pool == nullptr || out == nullptr) {
        if (name.empty())
            LogLine("Effect texture refused : %s", relativePath.c_str());
        return kEffectTextureNoTexture;
    }
    // A registered texture keeps the load parameters of its first registration; asking later with
    // another fullQuality does not change its format.
    if (rozu::cTexture* found = pool->FindResource(name)) {
        *out = found;
        return kEffectTextureOk;
    }
    rozu::cTexture* texture = pool->CreateResource(name);
    if (texture == nullptr)
        return kEffectTextureNoTexture;
    texture->SetLoadParams(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0,
                           fullQuality ? gfx::D3DFMT_UNKNOWN : gfx::D3DFMT_A1R5G5B5, 1, 1, 1,
                           gfx::D3DPOOL_DEFAULT);
    *out = texture;
    return kEffectTextureOk;
}
