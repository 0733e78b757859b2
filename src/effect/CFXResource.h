#pragma once
// The one registry of effect resources the client shares: the three vertex buffers every
// scripted effect draws through, the effect textures registered with the engine's texture pool,
// and the two built-in scale curves of the ground decals.
//
// Several owners need it at once (the character-select window, the effect manager of the game
// scene, the web-shop preview), and they open and close in either order: the registry counts
// them. InitializeResource fills an empty registry and counts a holder (or only counts one);
// ReleaseResources drops a holder and empties the registry when the last one goes, so one
// owner closing never leaves another with an empty registry. The client's shutdown empties it
// while the device still exists (ShutdownResources), never the singleton's destructor.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/FXEvent.h"

namespace platform::gfx {
class IDirect3DDevice9;
}
class CASEModel;
class CFXManager;
class CParticleEffect;
class CStripEffect;
namespace rozu {
class cTexture;
class cVertexBuffer;
template <class T>
class cResourcePool;
}  // namespace rozu

namespace FX {

struct FxIndexTables;

// The seven sections of the index whose entries name an effect model or a composite file.
enum class FxTable {
    kMugongAsePc,
    kMugongAseOtherPc,
    kMugongAseEnemy,
    kGigongAsePc,
    kGigongAseEnemy,
    kUpgradeAndItemAse,
    kAdditionalEffect,
};
constexpr int kFxTableCount = 7;
// The two particle sections.
enum class FxParticleTable { kPcHands, kSword };

// Effect vertices: position, ARGB diffuse colour, one set of texture coordinates.
constexpr uint32_t kEffectVertexFvf = 0x142;
constexpr uint32_t kEffectVertexStride = 24;
constexpr int kParticleVertices = 200;
constexpr int kModelVertices = 60;
constexpr int kSpriteVertices = 6;

struct EffectVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(EffectVertex) == kEffectVertexStride);

// The unit quad of the sprite buffer: two triangles in the x-y plane, opaque white.
extern const EffectVertex kSpriteQuad[kSpriteVertices];

// Where the registry takes its device and pools; by default the application object's device,
// its first texture pool and its vertex-buffer pool.
struct FXResourceSource {
    platform::gfx::IDirect3DDevice9* device = nullptr;
    rozu::cResourcePool<rozu::cTexture>* textures = nullptr;
    rozu::cResourcePool<rozu::cVertexBuffer>* buffers = nullptr;
};
using FXResourceSourceFunction = std::function<FXResourceSource()>;
void SetFXResourceSource(FXResourceSourceFunction source);  // empty: the application's

class CFXResource {
public:
    static CFXResource& GetInstance();

    // Fills the registry when it is empty (or a buffer is missing) and counts one holder.
    void InitializeResource();
    // Drops one holder; the last one empties the registry. Without holders it does nothing.
    void ReleaseResources();
    // The client's shutdown, before the device goes: empties the registry whoever still holds it.
    void ShutdownResources();

    int HolderCount() const { return holders_; }
    bool IsFilled() const { return filled_; }

    // A registered effect texture by its full (install-root) path with a reference for the
    // caller, its image made resident; null when no texture of that name is registered.
    rozu::cTexture* GetTexture(const std::string& fullPath);

    platform::gfx::IDirect3DDevice9* GetDevice() const { return device_; }
    // Null until the first fill, after the last release, and while their creation fails.
    rozu::cVertexBuffer* GetModelVB() const { return modelVB_; }
    rozu::cVertexBuffer* GetParticleVB() const { return particleVB_; }
    rozu::cVertexBuffer* GetSpriteVB() const { return spriteVB_; }

    // The built-in scale curves: 1 -> 2 -> 1, and 1 -> 0.4 -> (1, 1, 10), at 0, 0.5 and 1.
    FXEventSequence& DefaultScaleEventsA() { return scaleEventsA_; }
    FXEventSequence& DefaultScaleEventsB() { return scaleEventsB_; }

    const std::string& FxFolder() const { return fxFolder_; }
    const std::string& EffectFolder() const { return effectFolder_; }
    const std::string& ModelFolder() const { return modelFolder_; }

    // Effects by number, from the index the fill reads ("fxIndex.txt" in the effect folder).
    // Models stay the registry's (null after the registry empties); composites come as clones
    // the caller releases and deletes. Models and guides are shared-owned: a clone kept after
    // the registry empties still draws what it was made with.
    CASEModel* FindModel(FxTable table, int32_t number);
    CFXManager* CreateEffect(FxTable table, int32_t number);
    // Item numbers that differ only in their fifth digit share one entry; part 0..3 is
    // "CLOTHES", "HOLEFT", "HORIGHT", "SHOES".
    CFXManager* CreateItemPartsEffect(int64_t itemId, int part);
    // State 0..16 of the NPC effect states ("ALL" .. "HIT").
    CFXManager* CreateNpcEffect(int32_t npcNumber, int state);
    CParticleEffect* FindParticle(FxParticleTable table, int32_t number);
    CStripEffect* FindTrail(int32_t number);
    // Reads an index file into the tables (the fill does this with the install's).
    void ReadIndex(const std::string& path);
    const FxIndexTables& IndexTables() const { return *index_; }
    // The texture pool effects take their textures from.
    static rozu::cResourcePool<rozu::cTexture>* TexturePool();

    // Empty again with no holders, forgetting (not releasing) what it held: for tests that
    // throw their pools away.
    void ResetForTests();

private:
    CFXResource();
    ~CFXResource();
    CFXResource(const CFXResource&) = delete;
    CFXResource& operator=(const CFXResource&) = delete;

    void Fill();
    void Empty();
    void RegisterTextures(const std::string& folder, const char* extension);
    void CreateBuffers();
    CFXManager* CloneComposite(const std::string& path, bool npc);
    void EmptyIndex();

    int holders_ = 0;
    bool filled_ = false;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cResourcePool<rozu::cVertexBuffer>* bufferPool_ = nullptr;
    rozu::cVertexBuffer* modelVB_ = nullptr;
    rozu::cVertexBuffer* particleVB_ = nullptr;
    rozu::cVertexBuffer* spriteVB_ = nullptr;
    std::vector<rozu::cTexture*> textures_;  // one reference each, dropped when emptied
    std::set<std::string> missingLogged_;
    FXEventSequence scaleEventsA_, scaleEventsB_;
    std::string fxFolder_ = "..\\datas\\fx\\";
    std::string effectFolder_ = "..\\datas\\effect\\";
    std::string modelFolder_ = "..\\datas\\effect\\amd\\";
    std::unique_ptr<FxIndexTables> index_;
};

}  // namespace FX

// Result codes of LoadEffectTexture.
constexpr int kEffectTextureOk = 0;
constexpr int kEffectTextureNoTexture = -1;
constexpr int kEffectTextureNoDevice = static_cast<int>(0x80004005u);  // E_FAIL

// The pool name of an effect texture: the install root followed by the data path without its
// leading "..", lower-cased, at most 255 characters. Empty for a path that does not start with
// ".." and a separator, or that climbs out again or names a drive: script and index data must
// not point the texture pool outside the install.
std::string EffectTextureName(const std::string& relativePath);

// Registers one effect texture with the registry's texture pool, or finds it registered; the
// texture (with a reference for the caller) goes to out. The image is loaded when first used:
// in the 16-bit format with one-bit alpha unless fullQuality, then in the file's own format.
int LoadEffectTexture(platform::gfx::IDirect3DDevice9* device, const std::string& relativePath,
                      rozu::cTexture** out, bool fullQuality);
