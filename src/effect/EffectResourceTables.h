#pragma once
// The resources the effect classes share, one copy per process: the animated billboards and
// particle definitions of the ranged attacks, the hit-mark models, the weapon flash models, the
// firework drop, the body-effect models and the deathblow picture model. The effect manager's
// Init loads them in six steps and its destructor releases them; the classes read them here.
#include <functional>
#include <string>
#include <vector>

namespace platform::gfx {
class IDirect3DDevice9;
}
class CASEModel;
class CAniBillboard;
class CAniSequence;
class CParticleEffect;
namespace rozu {
class cTexture;
template <class T>
class cResourcePool;
}  // namespace rozu

using EffectTexturePool = rozu::cResourcePool<rozu::cTexture>;

constexpr int kRangedBillboardRows = 37;
constexpr int kHitWeaponLetters = 6;  // K, S, B, A, E, D
constexpr int kFlashModels = 7;
constexpr int kBodyEffectEntries = 35;

struct BodyEffectEntry {
    CASEModel* model = nullptr;
    CParticleEffect* particle = nullptr;
    rozu::cTexture* texture = nullptr;  // a reference
    bool Loaded() const { return model || particle || texture; }
};

struct EffectResourceTableSet {
    // Table 1: row i's billboard and its sequence (owned together).
    CAniBillboard* billboards[kRangedBillboardRows] = {};
    CAniSequence* sequences[kRangedBillboardRows] = {};
    // Table 2.
    CParticleEffect* chargeParticle = nullptr;   // Ilsuchunjul_part.fx
    CParticleEffect* healParticle = nullptr;     // GunGi_heal_part.FX
    CParticleEffect* hanChonParticle = nullptr;  // Doc_Han_Chon_Part.fx
    CParticleEffect* docHitParticle = nullptr;   // Doc_hit_norm.fx
    // Table 3.
    CASEModel* normalHit = nullptr;
    CASEModel* normalMonsterHit = nullptr;
    CParticleEffect* normalHitParticle = nullptr;
    CASEModel* criticalHit = nullptr;
    CASEModel* yohwa[kHitWeaponLetters] = {};
    CASEModel* yohwaF[kHitWeaponLetters] = {};
    CASEModel* yohwaS[kHitWeaponLetters] = {};
    CASEModel* weaponCraft[kHitWeaponLetters] = {};
    CParticleEffect* trailChang = nullptr;
    CParticleEffect* trailGum = nullptr;
    CParticleEffect* trailDo = nullptr;
    // Table 4.
    CASEModel* flashK[kFlashModels] = {};
    CASEModel* flashS[kFlashModels] = {};
    CASEModel* flashB[kFlashModels] = {};
    // Table 5.
    CASEModel* fireworkDrop = nullptr;
    // Table 6, in load order.
    BodyEffectEntry body[kBodyEffectEntries];
    // Table 7.
    CASEModel* deathblow = nullptr;
};
EffectResourceTableSet& EffectTables();

// The loading steps, in the order the manager's Init calls them.
void LoadRangedAttackResources(platform::gfx::IDirect3DDevice9* device, EffectTexturePool* pool);
void LoadHitResources(platform::gfx::IDirect3DDevice9* device, EffectTexturePool* pool);
void LoadWeaponFlashModels(EffectTexturePool* pool);
void LoadFireworkDropModel(platform::gfx::IDirect3DDevice9* device, EffectTexturePool* pool);
void LoadBodyEffectResources(platform::gfx::IDirect3DDevice9* device, EffectTexturePool* pool);
void LoadDeathblowModel(EffectTexturePool* pool);
// Deletes everything the steps loaded and sets every reference to null.
void ReleaseEffectResourceTables();

// The files the effect loads open, in order (tests follow a load through it); empty: none.
using EffectLoadTrace = std::function<void(const std::string& path)>;
void SetEffectLoadTrace(EffectLoadTrace trace);
void TraceEffectLoad(const std::string& path);

// A model of the registry's device and vertex buffer with the pool's textures, loaded from the
// file; a file that does not load leaves it empty.
CASEModel* LoadEffectModel(platform::gfx::IDirect3DDevice9* device, EffectTexturePool* pool,
                           const std::string& path);
void DeleteEffectModel(CASEModel*& model);
// A particle definition of the registry's device and buffer read from its script.
CParticleEffect* LoadEffectParticle(platform::gfx::IDirect3DDevice9* device,
                                    const std::string& path);
