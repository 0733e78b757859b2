#pragma once
// The owner of the effect resources every character in the world shares: the sprite and strip
// definitions characters point their effect slots at, the composite effects they clone (wings,
// auras, flags, weapon-grade glows), the resident plasma renderer, the firework definitions and
// the effect numbers found to have no resource. One manager per stay in the world: made and
// loaded on entering it, deleted by the object table's destroy sweep on leaving it. It holds the
// effect registry for its whole life and gives it back only after that sweep, when no clone of
// a shared model is left.
#include <cstdint>
#include <set>
#include <string>

#include "character/CharacterEffects.h"
#include "effect/CSpriteEffect.h"
#include "effect/CStripEffect.h"
#include "effect/ManagerParticleLists.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"

class CASEModel;
namespace platform::gfx {
class IDirect3DDevice9;
}
class CFXManager;
class CParticleEffect;
class CPlasmaEffect;
class CObjectInterface;
class CUnseEffect;
class CCaptainEffect;
class PlasmaMarker;
class CObjectEffectMng;
class BaseEffectObject;

constexpr int kManagerSprites = 55;
constexpr int kManagerStrips = 5;
constexpr int kNamedFx = 46;
constexpr int kGradeGroups = 9;
constexpr int kGradeEntries = 11;
constexpr int kFireworkLaunchers = 5;

// An effect object the manager made and keeps a reference to; the object table may delete it
// first, so every use checks that its slot still holds the same object.
template <class T>
class ResidentHandle {
public:
    void Set(T* object);
    T* Get() const;
    void Clear() { object_ = nullptr; }

private:
    T* object_ = nullptr;
    int32_t slot_ = -1;
    uint64_t serial_ = 0;
};

class CEffectManager final : public OBJECT, public CharacterEffectLink, public EffectManagerLink {
public:
    CEffectManager();
    ~CEffectManager() override;

    // Loads everything (each file that fails leaves its member empty); always 0.
    int Init(platform::gfx::IDirect3DDevice9* device);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool IsMissingEffect(int32_t id) override { return missing_.count(id) != 0; }
    void AddMissingEffect(int32_t id) { missing_.insert(id); }
    CFXManager* CloneLeafEffect();
    // One soul orb of a dying monster (the NPC owns the clone); null without the composite.
    CFXManager* CloneSoulOrbEffect();
    CFXManager* ClonePockDokEffect(int kind);
    // The mark over a war NPC of side 1 or 2 (the caller owns the clone); null otherwise.
    CFXManager* CloneWarNpcMark(int side);
    // NPC state effect 1 or 2 ("MOB15371_Z.fxm", "MOB15371_X.fxm"; the caller owns the clone).
    CFXManager* CloneNpcStateEffect(int n);
    // The war window's shared trap marker ("trap.fxm"), a master owned by the manager.
    CFXManager* SharedTrapEffect() const { return Named(kSharedTrapOrder); }

    // The characters' calls.
    FxComposite* Template(FxSlot slot, int index, int sub = 0) override;
    SpriteTemplate* Sprite(SpriteSet set, int index) override;
    MarkerEffect* Marker(MarkerKind kind) override;
    TrailEmitter* LimbTrailEmitter() override { return &strips[0]; }
    TrailEmitter* WeaponTrailEmitter() override { return currentSwordTrail; }
    FxComposite* CreateItemPartsEffect(int64_t itemId, int part) override;
    FxComposite* NewComposite() override;
    FxComposite* CreateSetItemEffect(const uint8_t* equipment, size_t size, int faction) override;
    EffectObject* Create(const EffectCreation& creation) override;
    void Destroy(EffectObject* object) override;
    AniStopListener* TimeListenerOf(EffectObject* object) override;

    // The framework's call as an NPC that owns a particle effect is deleted: its particle goes.
    void RemoveObjectEffect(int32_t slot) override;
    FireworkLauncher& Launcher(int i) { return launchers_[i]; }
    // The bone-attached effects: forwarded to the resident host (null without it).
    BaseEffectObject* AttachObjectEffect(int32_t slot, const std::string& name, int32_t loop,
                                         float speed, int attachKind);
    BaseEffectObject* RemoveObjectEffect(BaseEffectObject* object);
    CObjectEffectMng* ObjectEffectHost() const { return objectEffects_.Get(); }

    CPlasmaEffect* Plasma() const { return plasma_.Get(); }
    CUnseEffect* FortuneMark(int mark) const {
        return mark == 1 || mark == 2 ? fortune_[mark - 1].Get() : nullptr;
    }
    CCaptainEffect* CaptainMark() const { return captain_.Get(); }
    int RegistryHolds() const { return registryHolds_; }

    // The tables other code reads directly.
    CASEModel* projectileModel = nullptr;
    CASEModel* npcPlasmaModel = nullptr;
    CSpriteEffect sprites[kManagerSprites];
    CStripEffect strips[kManagerStrips];
    CStripEffect* currentSwordTrail = nullptr;
    CSpriteEffect dustCloud;
    CFXManager* namedFx[kNamedFx] = {};
    CFXManager* gradeFx[kGradeGroups][kGradeEntries] = {};
    CFXManager* luxuryFx[2][kGradeGroups] = {};
    CParticleEffect* fireworkShots[kFireworkLaunchers] = {};
    CParticleEffect* fireworkBursts[kFireworkLaunchers] = {};

private:
    static constexpr int kSharedTrapOrder = 33;
    CFXManager* LoadNamed(const char* path, bool mesh);
    CFXManager* Named(int order) const { return order >= 1 && order <= kNamedFx ? namedFx[order - 1] : nullptr; }

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    ResidentHandle<CPlasmaEffect> plasma_;
    ResidentHandle<CUnseEffect> fortune_[2];
    ResidentHandle<CCaptainEffect> captain_;
    ResidentHandle<CObjectEffectMng> objectEffects_;
    PlasmaMarker* plasmaMarker_ = nullptr;
    // Launchers 0..4 run; the sixth is made with the manager and never used.
    FireworkLauncher launchers_[kFireworkLaunchers + 1];
    std::set<int32_t> missing_;
    std::set<int> kindsTold_;
    int registryHolds_ = 0;
    bool holderTold_ = false;
};

// The manager of the current stay in the world, null outside it.
CEffectManager* TheEffectManager();
// Makes the manager and loads it, unless one exists (the world entry's step).
void CreateEffectManager();
// The registry holds of managers already deleted, given back once their sweep is over (the
// return to an earlier screen and the shutdown call it).
void ReturnEffectRegistryHolds();
int PendingEffectRegistryHolds();
