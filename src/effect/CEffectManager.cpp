/*
 * Loads the effect resources once for the process's single manager and serves them to the rest of
 * the program. Init fills tables of composites, sprites, strips and models; later calls either
 * clone a composite for the caller or hand out a pointer to the shared template. Create turns a
 * request into a new effect object, while fireworks go to launchers that the manager updates and
 * draws itself on its messages. Resident effects live in the object table, which may delete them
 * first, so they are reached through checked handles. The registry holds taken by Init outlive the
 * manager and are given back by a separate call after its deletion.
 */
#include "effect/CEffectManager.h"

#include <cstdio>
#include <string>

#include "app/CDirectX.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CAloneEffect.h"
#include "effect/CFarAttackEffect.h"
#include "effect/CFXManager.h"
#include "effect/CharacterMarks.h"
#include "effect/CharacterStateEffects.h"
#include "effect/SetItemEffects.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/CPlasmaEffect.h"
#include "effect/EffectResourceTables.h"
#include "effect/ManagerParticleLists.h"
#include "effect/MapEffects.h"
#include "effect/PortalEffect.h"
#include "effect/MartialArtAuras.h"
#include "effect/ObjectEffects.h"
#include "effect/ZoneEffects.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"

namespace gfx = platform::gfx;

namespace {

// Set before Init runs and cleared by the destructor of the manager it points to; null before and
// after.
CEffectManager* g_manager = nullptr;
// The set every character's worn items are matched against.
constexpr int32_t kWornSetKey = 100;
// Registry holds left behind by deleted managers, waiting for ReturnEffectRegistryHolds.
int g_pendingHolds = 0;

// The position here is the group index used in gradeFx and luxuryFx, and the text is the start of
// the file name: group 0 reads K_INTENSE_6.fxm.
const char* const kGroupPrefixes[kGradeGroups] = {"K", "S", "B", "A", "E1", "E2", "E3", "D", "M"};

// The named composites in member order (1-based in the comments of their users); a mesh entry
// is one effect model.
struct NamedEntry {
    const char* path;
    // Chooses CFXManager::LoadMesh over LoadFile, so it has to match the kind of file in path.
    bool mesh;
};
// Order n sits at index n - 1. The orders are written as plain numbers in the step tables,
// Template and the clone methods, so inserting or moving an entry shifts what all of those pick.
const NamedEntry kNamed[kNamedFx] = {
    {"..\\datas\\FX\\angelwing.fxm", false},
    {"..\\datas\\FX\\bubble.fxm", false},
    {"..\\datas\\FX\\beewing_g.fxm", false},
    {"..\\datas\\FX\\beewing_y.fxm", false},
    {"..\\datas\\FX\\beewing_t.fxm", false},
    {"..\\datas\\FX\\batwing.fxm", false},
    {"..\\datas\\FX\\16900361.fxm", false},
    {"..\\datas\\FX\\26900345.fxm", false},
    {"..\\datas\\FX\\16900364_1.fxm", false},
    {"..\\datas\\FX\\26900350_1.fxm", false},
    {"..\\datas\\FX\\vampire.fxm", false},
    {"..\\datas\\FX\\valentine.fxm", false},
    {"..\\datas\\FX\\phoenix.fxm", false},
    {"..\\datas\\FX\\00605.fxm", false},
    {"..\\datas\\FX\\leaf.fxm", false},
    {"..\\datas\\FX\\soulstone.fxm", false},
    {"..\\datas\\FX\\ASCN.fxm", false},
    {"..\\datas\\FX\\ASCN2.fxm", false},
    {"..\\datas\\FX\\ASCN3.fxm", false},
    {"..\\datas\\FX\\SPockDok01.fxm", false},
    {"..\\datas\\FX\\SPockDok02.fxm", false},
    {"..\\datas\\FX\\SPockDok03.fxm", false},
    {"..\\datas\\FX\\SPockDok04.fxm", false},
    {"..\\datas\\FX\\SPockDok05.fxm", false},
    {"..\\datas\\FX\\WCM0840.fxm", false},
    {"..\\datas\\FX\\WCM0850.fxm", false},
    {"..\\datas\\FX\\WCM0870.fxm", false},
    {"..\\datas\\FX\\MOB15371_Z.fxm", false},
    {"..\\datas\\FX\\MOB15371_X.fxm", false},
    {"..\\datas\\FX\\Char_FlagOrder.fxm", false},
    {"..\\datas\\FX\\Char_FlagChaos.fxm", false},
    {"..\\datas\\Effect\\AMD\\MagicTrap_loop.amd", true},
    {"..\\datas\\fx\\trap.fxm", false},
    {"..\\datas\\Effect\\AMD\\slz2_xj_e.Amd", true},
    {"..\\datas\\Effect\\AMD\\Attribute_Fire_Attacked.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz2_xj_d.Amd", true},
    {"..\\datas\\Effect\\AMD\\Attribute_Poison_Attacked.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz2_xj_a.Amd", true},
    {"..\\datas\\Effect\\AMD\\ice3.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz2_xj_b.Amd", true},
    {"..\\datas\\Effect\\AMD\\Attribute_Wind_Attacked.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz2_xj_c.Amd", true},
    {"..\\datas\\Effect\\AMD\\Skill_Armor_Penalty.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz_bhz_a.Amd", true},
    {"..\\datas\\Effect\\AMD\\slz_bhz_s_a.Amd", true},
    {"..\\datas\\Effect\\AMD\\1502829.AMD", true},
};
// The member order of each load step's entries.
constexpr int kLeafOrder = 15;
constexpr int kSoulOrbOrder = 16;
// The marks over a war NPC of sides 1 and 2, one after the other.
constexpr int kWarNpcMarkOrder = 44;
// Order 15 is absent because step 9 has already loaded it; naming it here would release and load
// it a second time.
constexpr int kStep13[] = {1, 3, 4, 5, 6, 7, 8, 2, 9, 10, 11, 12, 13, 14, 16};
constexpr int kStep15[] = {17, 18, 19};
constexpr int kStep18[] = {20, 21, 22, 23, 24, 25, 26, 27};
// Together with step 9 and the three tables above, this covers orders 1 to 46 once each. A new
// named entry needs a place in one of the step tables, or its slot is never filled.
constexpr int kStep21[] = {28, 29, 30, 31, 32, 33, 38, 40, 42, 36, 34,
                           35, 37, 39, 41, 43, 44, 45, 46};
// The grade files of a group: the element entries load FIRE, WATER, WIND, POISON, SOUL, BODY
// but are kept FIRE, WATER, POISON, WIND, SOUL, BODY.
struct ElementFile {
    const char* name;
    int entry;
};
// Entries 5 to 10 of a group; entries 0 to 4 hold the INTENSE levels.
constexpr ElementFile kElements[6] = {{"FIRE", 5},   {"WATER", 6}, {"WIND", 8},
                                      {"POISON", 7}, {"SOUL", 9},  {"BODY", 10}};
// The entry of an element code (0 FIRE, 1 WATER, 2 WIND, 3 SOUL, 4 BODY, 5 POISON).
constexpr int kElementEntry[6] = {5, 6, 8, 9, 10, 7};
// The arena map's aura set: the five meshes no other effect takes (orders 38, 40, 42, 36, 34,
// "slz2_xj_a" to "slz2_xj_e"), loaded together between the trap and the attribute marks.
constexpr int kMapAuraOrder[kMapAuraParts] = {38, 40, 42, 36, 34};
// Zone marker templates 1..5 (codes 11, 22, 33, 44, 55): ice, wind, armour penalty, poison, fire.
constexpr int kZoneMarkerOrder[5] = {39, 41, 43, 37, 35};

// Each file fills seven consecutive sprites, starting at sprite 1: the first file gives 1 to 7,
// the last 36 to 42.
const char* const kSpriteFiles[] = {
    "..\\datas\\effect\\Guang_sprite.fx",           "..\\datas\\effect\\Guang_sprite_Musician_1.fx",
    "..\\datas\\effect\\Guang_sprite_Musician_2.fx", "..\\datas\\effect\\Guang_sprite_Musician_3.fx",
    "..\\datas\\effect\\Guang_sprite_boss.fx",       "..\\datas\\effect\\lyu.fx",
};
// The weapon and second colours, in load order, with their index.
struct ColourSprite {
    int index;
    const char* file;
};
// The index, not the row, decides where a sprite is kept: WG is loaded second but goes to 45, and
// WB third but goes to 44.
const ColourSprite kColourSprites[12] = {
    {43, "WR"}, {45, "WG"}, {44, "WB"}, {46, "WY"}, {47, "WP"}, {48, "WO"},
    {49, "SR"}, {51, "SG"}, {50, "SB"}, {52, "SY"}, {53, "SP"}, {54, "SO"},
};
const char* const kStripFiles[4] = {
    "..\\datas\\Effect\\StripSecondRun.fx", "..\\datas\\Effect\\StripSwordTrail_common.fx",
    "..\\datas\\Effect\\StripSwordTrail_do.fx", "..\\datas\\Effect\\StripSwordTrail_gum.fx"};

// Takes the pointer by reference and nulls it, so a slot can be released again or reloaded without
// a double delete. An empty slot is left alone.
void ReleaseFx(CFXManager*& fx) {
    if (fx) {
        fx->Release();
        delete fx;
        fx = nullptr;
    }
}

// A template that failed to load is null, and its clone is then null as well, so callers have to
// test the result.
CFXManager* CloneOf(CFXManager* fx) {
    return fx ? fx->Clone() : nullptr;
}

}  // namespace

template <class T>
void ResidentHandle<T>::Set(T* object) {
    // The slot and serial are copied now because Get must be able to judge the object later
    // without touching memory that may be freed. A null object stores slot -1 and serial 0.
    object_ = object;
    slot_ = object ? object->slotIndex : -1;
    serial_ = object ? object->Serial() : 0;
}

template <class T>
T* ResidentHandle<T>::Get() const {
    // The slot is read before the object is: only an object still in the table is touched.
    if (!object_ || ObjectAt(slot_) != object_)
        return nullptr;
    // A new object may be allocated at the same address and land in the same slot, which the
    // pointer test would accept; the serial tells the two apart.
    return object_->Serial() == serial_ ? object_ : nullptr;
}

// The member definitions are in this source file, so each type used with the handle needs an
// instantiation here, or other sources that use it fail to link.
template class ResidentHandle<CPlasmaEffect>;
template class ResidentHandle<CUnseEffect>;
template class ResidentHandle<CCaptainEffect>;
template class ResidentHandle<CObjectEffectMng>;

CEffectManager::CEffectManager() : OBJECT(ObjectClassId::kEffectInterface, false) {
    // The marker gets a function that looks the renderer up through g_manager, not a pointer to
    // it, so a renderer replaced by a later Init is found and a deleted one gives null.
    plasmaMarker_ = new PlasmaMarker([]() -> CPlasmaEffect* {
        return g_manager ? g_manager->Plasma() : nullptr;
    });
}

// The launchers are cleared and lose their definitions before those definitions are deleted
// further down. Residents are deleted through their handles, which give null for one the object
// table has already removed, and deleting null does nothing.
CEffectManager::~CEffectManager() {
    LogLine("EffectManager released");
    ClearMapEffects();
    DeleteResidentPortal();
    DeleteGroundSparkles();
    DeleteNpcParticles();
    for (FireworkLauncher& l : launchers_) {
        l.Clear();
        l.SetDefinitions(nullptr, nullptr);
    }
    ReleaseEffectResourceTables();
    DeleteEffectModel(projectileModel);
    DeleteEffectModel(npcPlasmaModel);
    for (CFXManager*& fx : namedFx)
        ReleaseFx(fx);
    for (auto& group : gradeFx)
        for (CFXManager*& fx : group)
            ReleaseFx(fx);
    for (auto& row : luxuryFx)
        for (CFXManager*& fx : row)
            ReleaseFx(fx);
    for (int i = 0; i < kFireworkLaunchers; ++i) {
        delete fireworkShots[i];
        delete fireworkBursts[i];
        fireworkShots[i] = fireworkBursts[i] = nullptr;
    }
    missing_.clear();
    // The resident renderer goes with its manager (the table may have deleted it first).
    if (CPlasmaEffect* p = plasma_.Get())
        delete p;
    plasma_.Clear();
    for (ResidentHandle<CUnseEffect>& f : fortune_) {
        delete f.Get();
        f.Clear();
    }
    delete captain_.Get();
    captain_.Clear();
    delete objectEffects_.Get();
    objectEffects_.Clear();
    delete plasmaMarker_;
    // Only the registered manager withdraws itself; deleting another instance leaves the global
    // pointers as they are.
    if (g_manager == this) {
        g_manager = nullptr;
        SetCharacterEffectManager(nullptr);
        SetEffectManager(nullptr);
    }
    // The registry is given back after the sweep that deletes this manager has also deleted the
    // characters' clones of its models.
    g_pendingHolds += registryHolds_;
    registryHolds_ = 0;
}

// Returns a loaded composite that the caller owns, or null after a failed load, in which case the
// half-made object has been released and deleted.
CFXManager* CEffectManager::LoadNamed(const char* path, bool mesh) {
    TraceEffectLoad(path);
    auto* fx = new CFXManager;
    const int ok = mesh ? fx->LoadMesh(path) : fx->LoadFile(path);
    if (!ok) {
        ReleaseFx(fx);
        return nullptr;
    }
    return fx;
}

// Can be run again on the same manager: the composites, models and particle definitions kept here
// are released before being replaced, and residents are created only if their handle is empty.
// Failed composites leave a null slot and do not stop the sequence; the result is 0 in either
// case. The device may be null, as CreateEffectManager passes null when there is no application
// object.
int CEffectManager::Init(gfx::IDirect3DDevice9* device) {
    // 1. and 2.
    layer = kEffectLayer;
    device_ = device;
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    registry.InitializeResource();
    // Counted per call, so two runs of Init on one manager leave two holds to be returned.
    ++registryHolds_;
    LogLine("FX::CFXResource::GetInstance().InitializeResource();");
    EffectTexturePool* pool = FX::CFXResource::TexturePool();
    rozu::cVertexBuffer* spriteVB = registry.GetSpriteVB();
    rozu::cVertexBuffer* modelVB = registry.GetModelVB();
    // 3.
    LoadRangedAttackResources(device, pool);
    LoadHitResources(device, pool);
    LoadWeaponFlashModels(pool);
    LoadFireworkDropModel(device, pool);
    // 4.
    DeleteEffectModel(projectileModel);
    projectileModel =
        LoadEffectModel(device, pool, "..\\datas\\effect\\amd\\Gigong_Dokabalhyun.AMD");
    // 5. The plasma renderer and the two fortune marks.
    if (!plasma_.Get()) {
        auto* plasma = new CPlasmaEffect;
        plasma_.Set(plasma);
    }
    plasma_.Get()->Init(device);
    // Index 0 gets kind 1 and index 1 gets kind 2, in step with the marker numbers 1 and 2 that
    // Marker asks for.
    for (int i = 0; i < 2; ++i) {
        if (!fortune_[i].Get())
            fortune_[i].Set(new CUnseEffect(static_cast<uint8_t>(i + 1)));
        fortune_[i].Get()->Init(device);
    }
    // 6.
    LoadBodyEffectResources(device, pool);
    // 7. The captain marker, the bone-attached host and the portal markers.
    if (!captain_.Get())
        captain_.Set(new CCaptainEffect);
    captain_.Get()->Init(device);
    if (!objectEffects_.Get())
        objectEffects_.Set(new CObjectEffectMng);
    objectEffects_.Get()->SetDevice(device);
    CreateResidentPortal(device);
    CreateGroundSparkles(device);
    CreateNpcParticles(device);
    // 8.
    auto loadSprite = [&](CSpriteEffect& s, const char* path) {
        TraceEffectLoad(path);
        s.ReleaseTextures();
        s.SetDevice(device, spriteVB);
        s.LoadScript(path);
    };
    loadSprite(dustCloud, "..\\datas\\effect\\dustcloud_sprite.fx");
    // 9.
    ReleaseFx(namedFx[kLeafOrder - 1]);
    // Loaded on its own, before the other named composites, and the only one here whose failure
    // gets its own log line.
    namedFx[kLeafOrder - 1] = LoadNamed(kNamed[kLeafOrder - 1].path, false);
    if (!namedFx[kLeafOrder - 1])
        LogLine("// \xEC\xB4\x88\xEC\x83\x81\xEB\xB9\x84 \xEC\x9D\xB4\xED\x8E\x99\xED\x8A\xB8 "
                "\xEB\xA1\x9C\xEB\x93\x9C \xEC\x8B\xA4\xED\x8C\xA8");
    // 10.
    for (int i = 1; i <= 42; ++i)
        loadSprite(sprites[i], kSpriteFiles[(i - 1) / 7]);
    for (const ColourSprite& c : kColourSprites) {
        char path[64];
        std::snprintf(path, sizeof path, "..\\datas\\effect\\%s_sprite.fx", c.file);
        loadSprite(sprites[c.index], path);
    }
    // 11.
    for (int i = 0; i < 4; ++i) {
        TraceEffectLoad(kStripFiles[i]);
        strips[i].ReleaseTexture();
        strips[i].SetDevice(device, modelVB);
        strips[i].LoadScript(kStripFiles[i]);
    }
    // Points into the strips array at the one loaded from StripSwordTrail_common.fx. A repeated
    // Init sets the choice back to this default.
    currentSwordTrail = &strips[1];
    // 12. The ground-item and NPC particle lists come with the manager's particle lists.
    auto named = [&](int order) {
        ReleaseFx(namedFx[order - 1]);
        namedFx[order - 1] = LoadNamed(kNamed[order - 1].path, kNamed[order - 1].mesh);
    };
    // 13.
    for (int order : kStep13)
        named(order);
    // 14.
    LoadDeathblowModel(pool);
    // 15.
    for (int order : kStep15)
        named(order);
    // 16.
    for (int g = 0; g < kGradeGroups; ++g) {
        // Builds the file name from the group's prefix and a tail: group 4 with tail FIRE gives
        // E1_FIRE.fxm, kept in entry 5 of that group.
        auto grade = [&](int entry, const char* tail) {
            char path[96];
            std::snprintf(path, sizeof path, "..\\datas\\FX\\%s_%s.fxm", kGroupPrefixes[g], tail);
            ReleaseFx(gradeFx[g][entry]);
            gradeFx[g][entry] = LoadNamed(path, false);
        };
        // Levels 6 to 10 go to entries 0 to 4, so level 8 is entry 2. Template uses the same
        // offset of 6 when it reads them back.
        for (int level = 6; level <= 10; ++level) {
            char tail[16];
            std::snprintf(tail, sizeof tail, "INTENSE_%d", level);
            grade(level - 6, tail);
        }
        for (const ElementFile& e : kElements)
            grade(e.entry, e.name);
    }
    // 17.
    for (int kind = 0; kind < 2; ++kind)
        for (int g = 0; g < kGradeGroups; ++g) {
            char path[96];
            std::snprintf(path, sizeof path, "..\\datas\\FX\\%s_LUXURY%d.fxm", kGroupPrefixes[g],
                          kind + 1);
            ReleaseFx(luxuryFx[kind][g]);
            luxuryFx[kind][g] = LoadNamed(path, false);
        }
    // 18.
    for (int order : kStep18)
        named(order);
    // 19. The launchers' definitions (the launchers themselves run with the particle lists).
    for (int i = 0; i < kFireworkLaunchers; ++i) {
        char shot[64], burst[64];
        std::snprintf(shot, sizeof shot, "..\\datas\\effect\\PocSho%d_part.fx", i);
        std::snprintf(burst, sizeof burst, "..\\datas\\effect\\PocBom%d_part.fx", i);
        // From here until SetDefinitions the launcher's earlier definitions are gone, so nothing
        // may run it in between.
        delete fireworkShots[i];
        delete fireworkBursts[i];
        fireworkShots[i] = LoadEffectParticle(device, shot);
        fireworkBursts[i] = LoadEffectParticle(device, burst);
        launchers_[i].SetDefinitions(fireworkShots[i], fireworkBursts[i]);
    }
    // 20.
    loadSprite(sprites[0], "..\\datas\\effect\\PartBreath_HG.fx");
    // 21.
    for (int order : kStep21)
        named(order);
    // 22.
    DeleteEffectModel(npcPlasmaModel);
    // Replaced the same way as the projectile model: the old one is deleted first.
    npcPlasmaModel = LoadEffectModel(device, pool, "..\\datas\\effect\\amd\\MNK15422.AMD");
    // 23. The set-item step table: made by the first manager and kept for the process.
    MakeSetItemTable();
    return 0;
}

// Other kinds of message change nothing, and the result is 0 for all of them. The particle lists
// are fetched anew for each message and may be null, while the launchers are members and need no
// test.
intptr_t CEffectManager::OnMessage(int kind, intptr_t, intptr_t) {
    // Logged at the first update only; the flag keeps it from repeating every frame.
    if (kind == ObjectMessageKind::kUpdate && !holderTold_) {
        holderTold_ = true;
        LogLine("EffectManager holds the FX registry : %d holder(s)",
                FX::CFXResource::GetInstance().HolderCount());
    }
    // The particle lists: the ground-item sparkles, the NPC particles, then launchers 0 to 4.
    GroundItemParticleList* sparkles = GroundSparkles();
    NpcParticleList* npcs = NpcParticles();
    if (kind == ObjectMessageKind::kUpdate) {
        // One delta is read for the whole pass, so the lists and launchers advance by the same
        // time.
        const float dt = GetFrameClock().deltaSeconds;
        if (sparkles)
            sparkles->Update(dt);
        if (npcs)
            npcs->Update(dt);
        for (int i = 0; i < kFireworkLaunchers; ++i)
            launchers_[i].Update(dt);
    } else if (kind == ObjectMessageKind::kDraw) {
        if (sparkles)
            sparkles->Draw();
        if (npcs)
            npcs->Draw();
        for (int i = 0; i < kFireworkLaunchers; ++i)
            launchers_[i].Draw();
    }
    return 0;
}

// Gives null when the host has been deleted by the object table, the same as when nothing could be
// attached, as far as a caller can use the result.
BaseEffectObject* CEffectManager::AttachObjectEffect(int32_t slot, const std::string& name,
                                                     int32_t loop, float speed, int attachKind) {
    CObjectEffectMng* host = objectEffects_.Get();
    return host ? host->AttachEffect(slot, name, loop, speed, attachKind) : nullptr;
}

// Without a host nothing is removed and the same pointer comes back, so a caller that stores the
// result keeps its pointer.
BaseEffectObject* CEffectManager::RemoveObjectEffect(BaseEffectObject* object) {
    CObjectEffectMng* host = objectEffects_.Get();
    return host ? host->RemoveEffect(object) : object;
}

// Unlike the overload above, this one works on the NPC particle list by slot and does not go
// through the host of attached effects.
void CEffectManager::RemoveObjectEffect(int32_t slot) {
    if (NpcParticleList* npcs = NpcParticles())
        npcs->Remove(slot);
}

// The caller gets a copy of its own, so changing or deleting it leaves the template intact.
CFXManager* CEffectManager::CloneLeafEffect() {
    return CloneOf(Named(kLeafOrder));
}

CFXManager* CEffectManager::CloneSoulOrbEffect() {
    return CloneOf(Named(kSoulOrbOrder));
}

// Side 1 gives order 44 and side 2 gives 45; another side has no mark and gives null.
CFXManager* CEffectManager::CloneWarNpcMark(int side) {
    return side == 1 || side == 2 ? CloneOf(Named(kWarNpcMarkOrder + side - 1)) : nullptr;
}

CFXManager* CEffectManager::CloneNpcStateEffect(int n) {
    // 1 gives order 28 and 2 gives 29, the two MOB15371 files.
    return n == 1 || n == 2 ? CloneOf(Named(27 + n)) : nullptr;
}

CFXManager* CEffectManager::ClonePockDokEffect(int kind) {
    if (kind < 6 || kind > 10)
        return nullptr;
    // Kinds 6 to 10 map to orders 20 to 24, so kind 8 gives 20 + 8 - 6 = 22.
    return CloneOf(Named(20 + kind - 6));
}

// Returns the shared template itself, not a clone, so the caller must not delete it. An index
// outside the slot's range gives null, as does a template that failed to load. The index counts
// from 1, except in the three grade slots, where it is the group and counts from 0.
FxComposite* CEffectManager::Template(FxSlot slot, int index, int sub) {
    // Both bounds are included.
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    switch (slot) {
        case FxSlot::kSideMarker:
            // 1 gives order 30 and 2 gives 31, the two Char_Flag files.
            return in(index, 1, 2) ? Named(29 + index) : nullptr;
        case FxSlot::kMark:
            return index == 1 ? Named(32) : nullptr;
        case FxSlot::kZoneMarker:
            return in(index, 1, 5) ? Named(kZoneMarkerOrder[index - 1]) : nullptr;
        case FxSlot::kWarp:
            return index == 1 ? Named(46) : nullptr;
        case FxSlot::kOutfit:
        case FxSlot::kStatusAura:
            // Both slots share orders 17 to 19, so a change to one of these templates shows in
            // outfits and status auras alike.
            return in(index, 1, 3) ? Named(16 + index) : nullptr;
        case FxSlot::kCrafting:
            return in(index, 1, 3) ? Named(24 + index) : nullptr;
        case FxSlot::kKindAura:
            // Orders 20 to 24, the same composites that ClonePockDokEffect copies for kinds 6 to
            // 10.
            return in(index, 1, 5) ? Named(19 + index) : nullptr;
        case FxSlot::kWeapon:
            // Stops at 14 because order 15 is served by the light-body slot.
            return in(index, 1, 14) ? Named(index) : nullptr;
        case FxSlot::kLightBody:
            return index == 1 ? Named(kLeafOrder) : nullptr;
        case FxSlot::kGradeType:
            // Here sub is an element code and not an entry: code 3 is looked up as entry 9, SOUL.
            // Using the code directly would pick an INTENSE level.
            return in(index, 0, kGradeGroups - 1) && in(sub, 0, 5)
                       ? gradeFx[index][kElementEntry[sub]]
                       : nullptr;
        case FxSlot::kGradeLevel:
            return in(index, 0, kGradeGroups - 1) && in(sub, 6, 10) ? gradeFx[index][sub - 6]
                                                                    : nullptr;
        case FxSlot::kGradeSpecial:
            // The 1-based sub becomes the kind, which is luxuryFx's first index: group 2 with sub
            // 1 reads luxuryFx[0][2].
            return in(index, 0, kGradeGroups - 1) && in(sub, 1, 2) ? luxuryFx[sub - 1][index]
                                                                   : nullptr;
        case FxSlot::kMapAura:
            return in(index, 1, kMapAuraParts) ? Named(kMapAuraOrder[index - 1]) : nullptr;
    }
    return nullptr;
}

// Returns a pointer into the manager's own sprites, valid while the manager lives. The light-body
// set holds a single sprite, at index 0; the others take 0 to 6, matching the seven sprites loaded
// per file.
SpriteTemplate* CEffectManager::Sprite(SpriteSet set, int index) {
    if (set == SpriteSet::kLightBody)
        return index == 0 ? &dustCloud : nullptr;
    if (index < 0 || index > 6)
        return nullptr;
    switch (set) {
        case SpriteSet::kSet0:
            return &sprites[1 + index];
        case SpriteSet::kMusician1:
            return &sprites[8 + index];
        case SpriteSet::kMusician2:
            return &sprites[15 + index];
        case SpriteSet::kMusician3:
            return &sprites[22 + index];
        case SpriteSet::kSetB:
            // The last block of seven, from lyu.fx: index 6 gives sprite 42. Sprites 29 to 35,
            // from Guang_sprite_boss.fx, are not handed out by this method.
            return &sprites[36 + index];
        default:
            return nullptr;
    }
}

MarkerEffect* CEffectManager::Marker(MarkerKind kind) {
    switch (kind) {
        case MarkerKind::kPlasma:
            // The marker object lives as long as the manager, but is handed out only while there
            // is a renderer behind it.
            return plasma_.Get() ? plasmaMarker_ : nullptr;
        case MarkerKind::kFortune1:
            return FortuneMarker(1);
        case MarkerKind::kFortune2:
            return FortuneMarker(2);
        case MarkerKind::kCaptain:
            return CaptainMarker();
    }
    return nullptr;
}

FxComposite* CEffectManager::CreateItemPartsEffect(int64_t itemId, int part) {
    return FX::CFXResource::GetInstance().CreateItemPartsEffect(itemId, part);
}

// The manager keeps no pointer to the new composite, so disposing of it falls to the caller.
FxComposite* CEffectManager::NewComposite() {
    return new CFXManager;
}

FxComposite* CEffectManager::CreateSetItemEffect(const uint8_t* equipment, size_t size,
                                                 int faction) {
    const SetItemStepTable* table = TheSetItemTable();
    // The set key is fixed at 100, whatever the equipment; without a table the result is null.
    return table ? table->CreateSetItemEffect(kWornSetKey, equipment, size, faction) : nullptr;
}

// Null does not always mean failure: a launched firework also returns it, because no object is
// created for one.
EffectObject* CEffectManager::Create(const EffectCreation& c) {
    // An id found to have no resource is not tried again: it plays nothing.
    const bool byId = c.kind == EffectKind::kDirToEnemy || c.kind == EffectKind::kMugongHit ||
                      c.kind == EffectKind::kSpAtkDamage;
    if (byId && IsMissingEffect(c.id))
        return nullptr;
    switch (c.kind) {
        case EffectKind::kArrow:
            return new CArrow(c.position);
        case EffectKind::kDirToEnemy:
            return new CMugongDirToEnemyOnPino(c.owner, c.target, c.id);
        case EffectKind::kDirMoveToEnemy:
            return new CMugongDirMoveToEnemyOnPino(c.owner, c.target, c.id);
        case EffectKind::kMugongHit:
            return new CMugongHit(c.owner, c.id);
        case EffectKind::kFireBall:
            return new CEffectFireBall(c.owner, c.target, c.id);
        case EffectKind::kPrepSpFarAttack:
            return new CPrepSpFarAttack(c.owner);
        case EffectKind::kDocPrepFarAttack:
            return new CDocPrepFarAttack(c.owner);
        case EffectKind::kSpAtkDamage:
            return new CSpAtkDamage(c.owner, c.id);
        case EffectKind::kYohwaHitMark:
            return new CYohwaHitMark(c.owner, c.target);
        case EffectKind::kHitMark:
            return new CHitMark(c.owner, c.target, c.id);
        case EffectKind::kBantanGiGong:
            return new CBantanGiGong(c.owner, c.target, c.id);
        case EffectKind::kHoSinGangGi:
            return new CHoSinGangGi(c.owner, c.target, c.id);
        case EffectKind::kMeditation:
            return new CWoonGiJoSik(c.owner);
        case EffectKind::kGradeUp:
            return new CGradeUp(c.owner, c.id, c.variant, c.follow);
        case EffectKind::kCutin:
            return new CCutinEffect(false);
        case EffectKind::kManufacture:
            return new CEffectManufactrue(c.owner);
        case EffectKind::kFigure:
            return new CFigureEffect(c.owner, c.id);
        case EffectKind::kInitiation:
            return new CEffectInitiation(c.owner, c.id, c.variant);
        case EffectKind::kPetEffect: {
            auto* pet = new CPetEffect(c.owner);
            // Set after construction, so the constructor runs before the kind is known.
            pet->kind = c.id;
            return pet;
        }
        case EffectKind::kFirework: {
            // Not an object: the launcher runs it; the counter is its key.
            if (c.id < 0 || c.id >= kFireworkLaunchers)
                return nullptr;
            gfx::D3DXMATRIX facing;
            // The facing is an angle in radians about the vertical axis.
            gfx::D3DXMatrixRotationY(&facing, c.facing);
            launchers_[c.id].Launch(static_cast<uint32_t>(c.variant), c.position, facing);
            return nullptr;
        }
        case EffectKind::kMapZone:
            return new CMapZoneEff;
        case EffectKind::kSpecialZone:
            return new CSpecialZoneEff(c.id);
        default:
            // The insert succeeds only the first time a kind is seen, so repeated requests for it
            // log one line in total.
            if (kindsTold_.insert(static_cast<int>(c.kind)).second)
                LogLine("Effect kind %s is not built yet: nothing is shown",
                        EffectKindName(c.kind));
            return nullptr;
    }
}

void CEffectManager::Destroy(EffectObject* object) {
    // Tested before the cast, because a dynamic_cast on an object that is already deleted would
    // read freed memory.
    if (!IsLiveEffect(object))
        return;  // ended on its own, or deleted by the table
    // An effect that is not a CObjectInterface casts to null, and the delete then does nothing.
    delete dynamic_cast<CObjectInterface*>(object);
}

AniStopListener* CEffectManager::TimeListenerOf(EffectObject* object) {
    if (!IsLiveEffect(object))
        return nullptr;
    // The play clock belongs to CAloneEffect, so an effect derived straight from CObjectInterface,
    // such as CFireWatermelonEffect, gives null and cannot be held.
    return dynamic_cast<CAloneEffect*>(object);
}

CEffectManager* TheEffectManager() {
    return g_manager;
}

void CreateEffectManager() {
    if (g_manager)
        return;
    auto* m = new CEffectManager;
    // Published before Init, so code reached from Init can already find the manager through
    // TheEffectManager. A second call returns early and keeps the first manager.
    g_manager = m;
    SetCharacterEffectManager(m);
    SetEffectManager(m);
    CDirectX* app = DirectX();
    m->Init(app ? app->Device() : nullptr);
}

// Meant to be called once the objects holding clones of the registry's models are gone, since this
// is what lets go of the holds. With none pending it returns without touching the registry or the
// log.
void ReturnEffectRegistryHolds() {
    if (g_pendingHolds == 0)
        return;
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    while (g_pendingHolds > 0) {
        // One release per hold: two runs of Init on a deleted manager give two rounds here, and
        // the count ends at 0.
        --g_pendingHolds;
        registry.ReleaseResources();
    }
    LogLine("FX registry returned by the effect manager : %d holder(s) left",
            registry.HolderCount());
}

// Above zero from the deletion of a manager that was initialised until ReturnEffectRegistryHolds
// has run.
int PendingEffectRegistryHolds() {
    return g_pendingHolds;
}
