#pragma once
// What a character asks of the effect layer: composite effects it clones from the effect
// manager's template slots and attaches to its model, the effect objects it constructs (they
// register themselves and age on their own), the shared overhead markers, the sprite templates of
// its body effect sets and the two trail emitters. The effect layer sits above the characters, so
// the characters declare what they call here and the effect layer installs its manager at
// start-up. Without a manager every effect of a character is simply absent.
//
// Also here: the fixed choices the characters make (which template, which sound, which banner),
// as plain functions the character code and its tests share.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecyclingArray.h"
#include "model/AniStop.h"
#include "model/EffectFilePath.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct ModelInstance;
namespace rozu {
class cTexture;
}

// The characters' view of a composite effect (the effect layer's composite implements it): the
// effect manager holds the templates, characters own their clones.
class FxComposite {
public:
    virtual ~FxComposite() = default;
    // An independent copy that plays from the start, owned by the caller; null when it fails.
    virtual FxComposite* Clone() = 0;
    // Follows the instance's bones (null: plays at its own position).
    virtual void AttachToModel(ModelInstance* instance) = 0;
    virtual void SetLoop(int flag) = 0;
    virtual void Update(float frameSeconds) = 0;
    virtual int Render() = 0;
    virtual bool IsFinished() const = 0;
    // Reads an effect file into this empty composite; false when it does not load.
    virtual bool LoadFile(const std::string& path) = 0;
    // Frees the children; called before the composite is deleted.
    virtual void Release() = 0;
};

// Release and delete: how a character lets go of a clone.
struct FxRelease {
    void operator()(FxComposite* fx) const {
        if (fx) {
            fx->Release();
            delete fx;
        }
    }
};
using FxClone = std::unique_ptr<FxComposite, FxRelease>;

// The per-instance record of an effect that one owner shows at one place: its matrix, its
// on/off flags and, for sprite and trail effects, its live segments. The definition it is drawn
// with is shared; the record belongs to the owner (a character, an NPC, an effect object).
struct CEFFECT_DATA {
    CEFFECT_DATA() = default;
    virtual ~CEFFECT_DATA() = default;
    CEFFECT_DATA(const CEFFECT_DATA&) = delete;
    CEFFECT_DATA& operator=(const CEFFECT_DATA&) = delete;

    uint8_t visible = 1;
    uint8_t enabled = 1;
    float time = 0;  // the instance clock
    uint8_t emitting = 0;
    platform::gfx::D3DXMATRIX matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    platform::gfx::D3DXVECTOR3 previousPosition{0, 0, 0};  // the emitter at the last emission
};

// One live sprite or trail segment.
struct TRAIL {
    TRAIL();
    TRAIL(const TRAIL&) = default;
    TRAIL& operator=(const TRAIL&) = default;
    ~TRAIL();

    float age = 0;
    platform::gfx::D3DXVECTOR3 scale{1, 1, 1};  // offset of the definition's scale track
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 velocity{0, 0, 0};  // per second
    platform::gfx::D3DXMATRIX rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float color[4] = {0, 0, 0, 0};
    platform::gfx::D3DXMATRIX second{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float lifetime = 0;
    float frameSpeed = 0;
    float ticksPerFrame = 0;
    rozu::cTexture* texture = nullptr;  // pooled, not owned
};

constexpr int kTrailPoolSize = 70;
using TrailPool = CRecyclingArray<TRAIL, kTrailPoolSize>;

// The record of sprite and trail effects: it owns its pool of 70 segments for its whole life,
// so nothing is allocated per frame. A record whose pool could not be allocated keeps none.
struct CBILLBOARD_DATA : CEFFECT_DATA {
    CBILLBOARD_DATA();
    ~CBILLBOARD_DATA() override;

    void SetMatrix(const platform::gfx::D3DXMATRIX& m) { matrix = m; }
    void Show() { visible = 1; }
    void StartEmitting() { emitting = 1; }
    void Play() { playing = 1; }
    void Stop() {
        visible = 0;
        emitting = 0;
    }

    TrailPool* trails = nullptr;  // owned
    int32_t playing = 0;  // a sprite record: the velocity follows the emitter's movement
    uint8_t paused = 0;   // a sprite record: no emission (the live sprites still age and move)
};
// The segments that exist, in pools or elsewhere: a record's pool comes and goes with it.
int LiveTrailSegments();

class SpriteTemplate {
public:
    virtual ~SpriteTemplate() = default;
    // Advances the record placed at matrix; true when the effect reports its end.
    virtual bool Update(CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX& matrix,
                        float frameSeconds) = 0;
    virtual void Render(const CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX& world) = 0;
};

// One cross-section of a ribbon: its two points, its age and the colour of that age.
struct StripPoint {
    platform::gfx::D3DXVECTOR3 first{0, 0, 0}, second{0, 0, 0};
    float age = 0;
    float color[4] = {0, 0, 0, 0};
    float speedFactor = 30.0f;
    float tickFactor = 30.0f;
    float life = 0;
};

// One ribbon of a trail, kept by its owner: the emitter builds, ages and draws its
// cross-sections (oldest first); the owner switches it on and off.
struct StripInstance {
    uint8_t finished = 0;  // set by the emitter when it was asked to grow an inactive ribbon
    platform::gfx::D3DXVECTOR3 lastFirst{0, 0, 0}, lastSecond{0, 0, 0};
    uint8_t active = 0;
    std::vector<StripPoint> points;
};
using TrailRecord = StripInstance;

class TrailEmitter {
public:
    virtual ~TrailEmitter() = default;
    virtual void AddSegment(float frameSeconds, TrailRecord& record,
                            const platform::gfx::D3DXVECTOR3& a,
                            const platform::gfx::D3DXVECTOR3& b) = 0;
    virtual void Draw(TrailRecord& record) = 0;
    virtual void Empty(TrailRecord& record) = 0;
};

// A shared overhead marker (the plasma aura, the fortune auras, the captain tags): the state
// value is the character's own, the marker advances it.
class MarkerEffect {
public:
    virtual ~MarkerEffect() = default;
    virtual void Animate(float& state, int32_t a, int32_t b) = 0;
    virtual void Draw(int32_t slot, int32_t kind, float height) = 0;
};

// An effect object a character constructs. The effect layer owns it: it registers itself, ages
// and ends on its own unless the character keeps it, and is deleted through the manager.
class EffectObject {
public:
    virtual ~EffectObject() = default;
    virtual bool ConstructionFailed() const { return false; }
    virtual void SetOwnerCheck(int /*check*/) {}
    virtual void SetKind(int /*kind*/) {}
    virtual void SetShown(bool /*shown*/) {}
    virtual void SetPosition(const platform::gfx::D3DXVECTOR3& /*p*/) {}
    virtual void SetValue(int32_t /*value*/) {}
    virtual intptr_t Message(int /*kind*/, intptr_t /*param*/) { return 0; }
    virtual int32_t Slot() const { return -1; }
};

// The effect objects a character constructs.
enum class EffectKind {
    kGradeUp,  // owner slot, id, variant
    kCutin,
    kManufacture,  // owner slot
    kFigure,
    kDirToEnemy,        // owner (source), target, id (skill)
    kDirMoveToEnemy,    // owner (source), target, id (skill)
    kMugongHit,         // owner, id
    kFireBall,          // owner, target
    kPrepSpFarAttack,   // owner
    kDocPrepFarAttack,  // owner
    kSpAtkDamage,       // owner, id
    kYohwaHitMark,      // owner, target
    kHitMark,           // owner, target, id (kind)
    kBantanGiGong,      // owner, id (kind)
    kHoSinGangGi,       // owner, id (kind)
    kInitiation,        // owner (slot), id (kind), variant (value)
    kMeditation,        // owner
    kPetEffect,         // owner, id (pet kind)
    kArrow,             // position
    kMapZone,           // owner
    kSpecialZone,       // owner
    kFirework,          // id (template 0..4), variant (counter), position, facing
};
const char* EffectKindName(EffectKind kind);

struct EffectCreation {
    EffectKind kind = EffectKind::kGradeUp;
    int32_t owner = -1, target = -1, id = 0, variant = 0;
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    float facing = 0;
    const void* record = nullptr;
    bool follow = true;  // a grade effect that takes its owner's place once keeps false
};

// The parts of the arena map's aura set.
constexpr int kMapAuraParts = 5;

// The template slots of the effect manager a character chooses by number.
enum class FxSlot {
    kSideMarker,    // 1, 2
    kMark,          // 1
    kZoneMarker,    // 1..5
    kWarp,          // 1
    kOutfit,        // 1..3
    kCrafting,      // 1..3
    kStatusAura,    // 1..3
    kKindAura,      // 1..5
    kWeapon,        // 1..14
    kLightBody,     // 1
    kGradeType,     // row, attribute kind
    kGradeLevel,    // row, level
    kGradeSpecial,  // row, 1..2
    kMapAura,       // 1..5: the arena map's aura set, in its load order
};
const char* FxSlotName(FxSlot slot);

enum class SpriteSet { kSet0, kMusician1, kMusician2, kMusician3, kSetB, kLightBody };
enum class MarkerKind { kPlasma, kFortune1, kFortune2, kCaptain };

class CharacterEffectLink {
public:
    virtual ~CharacterEffectLink() = default;
    // A template (owned by the manager) or null when the slot holds none.
    virtual FxComposite* Template(FxSlot slot, int index, int sub = 0) = 0;
    virtual SpriteTemplate* Sprite(SpriteSet set, int index) = 0;
    virtual MarkerEffect* Marker(MarkerKind kind) = 0;
    virtual TrailEmitter* LimbTrailEmitter() = 0;
    virtual TrailEmitter* WeaponTrailEmitter() = 0;
    virtual bool IsMissingEffect(int32_t id) = 0;
    // The glow of an item part (caller owns) or null when the item has none.
    virtual FxComposite* CreateItemPartsEffect(int64_t itemId, int part) = 0;
    // An empty composite to load a file into (caller owns).
    virtual FxComposite* NewComposite() = 0;
    // The set-item step effect for a wearer's equipment records (88 bytes each) and faction, or
    // null (caller owns).
    virtual FxComposite* CreateSetItemEffect(const uint8_t* /*equipment*/, size_t /*size*/,
                                             int /*faction*/) {
        return nullptr;
    }
    // Constructs an effect object; null when it cannot be made.
    virtual EffectObject* Create(const EffectCreation& creation) = 0;
    // Ends an object made by Create early; nothing for one that has already ended.
    virtual void Destroy(EffectObject* object) = 0;
    // The play clock an animation hold sets of an object made by Create, or null (none, or the
    // object has ended).
    virtual AniStopListener* TimeListenerOf(EffectObject* /*object*/) { return nullptr; }
};

// The effect manager of the current stay in the world (the effect layer installs it while one
// exists); null outside the world.
CharacterEffectLink* CharacterEffectManager();
// An effect of the kind on the owner from the installed manager; null without one.
EffectObject* MakeCharacterEffect(EffectKind kind, int32_t owner, int32_t target = -1,
                                  int32_t id = 0, int32_t variant = 0);
void SetCharacterEffectManager(CharacterEffectLink* manager);  // not owned

// A clone of a template slot, or null without a manager or template.
FxClone CloneTemplate(FxSlot slot, int index, int sub = 0);

// Sounds of the characters: "%s\datas\sound\" + file, played at a world matrix (null: heard at
// full level) with the effects volume. The default plays a CSoundSample; tests listen instead.
using CharacterSoundSink =
    std::function<void(const std::string& path, const platform::gfx::D3DXMATRIX* at)>;
void PlayCharacterSound(const char* file, const platform::gfx::D3DXMATRIX* at);
void SetCharacterSoundSink(CharacterSoundSink sink);  // empty: back to the real player

// The options read here: the effect switch and the grade-effect setting (0 none, 1 the local
// player's only, 2 everyone's).
bool EffectsSwitchedOn();
int GradeEffectSetting();

// The choices.
int ZoneMarkerTemplate(int kind);          // 11..55 -> 1..5, else 0
int CraftingExtraTemplate(int movement);   // 24..26 -> 1..3, else 0
int ManufactureKind(int movement);         // 18..34 -> 0..16, else -1
int ManufactureDisplayByte(int movement);  // 24..33; 0 for the rest (left unchanged)
int StatusAuraTemplate(int kind);          // 6..8 -> 1..3
int KindAuraTemplate(int kind);            // 6..10 -> 1..5

// The weapon glow of an item id: the template 1..14 and whether it replaces an existing glow.
struct WeaponFxChoice {
    int templateIndex = 0;  // 0: none
    bool alwaysReplaced = false;
    bool conditional = false;  // the bands' "+16/+33" style entries
};
WeaponFxChoice ChooseWeaponFx(int64_t itemId);
constexpr int64_t kLastWeaponFxItem = 26920588;

// The grade row of a class (1..8) and weapon; -1 for no row.
int GradeRow(int classIndex, int64_t weaponItem);

// Sound files of skills ("" none).
const char* SkillStartSound(int32_t skill);
std::string SkillHitSound(int32_t skill);  // the class-5 target's sound; "" none
bool ShowsHitAtStart(int32_t skill);
bool IsFireBallSkill(int32_t skill);
bool IsTravellingSkill(int32_t skill);
// The banner picture of a hit kind ("..\datas\interface\data\..."), "" none.
std::string HitBannerPicture(int kind);
// The shared banner height offset: 8, 6, 4, 10, 8, ... in turn.
float NextHitBannerOffset();
void ResetHitBannerOffset();
// The fireworks counter shared by all characters.
int32_t NextFireworkCounter();

// What a player character carries of effects: attached clones, the objects it keeps, its markers
// and their animation states, its effect sets, glows and trails. All empty at construction.
constexpr int kSpecialZoneEffects = 30;
constexpr int kEffectSetBones = 7;
constexpr int kTrailCount = 5;  // left hand, left foot, right hand, right foot, weapon
constexpr int kTrailHistory = 5;
constexpr int kWeaponTrail = 4;
constexpr int kLightBodyRecord = 2 * kEffectSetBones;

struct TrailHistory {
    platform::gfx::D3DXVECTOR3 first[kTrailHistory], second[kTrailHistory];
};

// One frame of a trail: the history takes the two current points (all five of each end after a
// reset) and the segment pairs between the newest points go to the emitter: two samples (0 and 1)
// while the second end moved less than 0.35 since the last frame, else four (0, 0.3, 0.6, 0.9).
// Returns the number of pairs handed on.
int SampleTrail(TrailHistory& history, bool reset, const platform::gfx::D3DXVECTOR3& first,
                const platform::gfx::D3DXVECTOR3& second, TrailEmitter& emitter,
                TrailRecord& record, float frameSeconds);

struct PinokioEffectState {
    // Attached single effects.
    FxClone m_sideMarkEffect, m_markEffect, m_zoneMarkEffect, m_warpEffect, m_outfitEffect,
        m_craftingExtraEffect;
    EffectObject* m_gradeUpEffect = nullptr;
    EffectObject* m_manufactureEffect = nullptr;
    uint8_t m_craftingFlag = 0;
    // Markers.
    EffectObject* m_specialZoneEffects[kSpecialZoneEffects] = {};
    EffectObject* m_extraZoneEffect = nullptr;
    EffectObject* m_mapZoneEffect = nullptr;
    float m_fortuneAState = 0, m_fortuneBState = 0;
    uint8_t m_fortuneA = 0, m_fortuneB = 0;
    FxClone m_statusAura;
    EffectObject* m_initiationEffect = nullptr;
    int32_t m_captainLine = 0, m_plasmaMark = 0;
    float m_plasmaState = 0;
    int32_t m_captainTag = 0, m_timedTag = 0;
    float m_captainTagState = 0, m_timedTagState = 0;
    int32_t m_timedTagDuration = 0;
    uint32_t m_timedTagStart = 0;
    EffectObject* m_destinationArrow = nullptr;
    EffectObject* m_petEffect = nullptr;
    EffectObject* m_meditationEffect = nullptr;
    EffectObject* m_figureEffects[2] = {};  // one per figure kind
    FxClone m_setItemEffect;
    EffectObject* m_heldEffect = nullptr;  // its play time follows the animation hold
    // Effect sets, glows and grade effects.
    SpriteTemplate* m_effectSetSlots[kEffectSetBones] = {};
    int32_t m_effectSetKind = 0;
    CBILLBOARD_DATA m_effectData[20];
    SpriteTemplate* m_effectSetBSlots[kEffectSetBones] = {};
    SpriteTemplate* m_lightBodyTemplate = nullptr;
    FxClone m_lightBodyFx;
    uint8_t m_lightBodyActive = 0;
    int32_t m_oneShotPending = 0;
    FxClone m_weaponFx, m_kindAura;
    FxClone m_itemPartEffects[4];
    // The arena map's aura: a copy of every part of the manager's aura set, drawn only there.
    FxClone m_mapAura[kMapAuraParts];
    int32_t m_gradeEffectsActive = 0;
    FxClone m_gradeTypeEffect, m_gradeLevelEffect, m_gradeSpecialEffect;
    int32_t m_gradeType = 0;
    uint8_t m_effectSuppressed = 0;  // the record's effect-suppression value
    uint8_t m_skipSizeGlow = 0;      // no light body for a large model
    // Trails.
    TrailHistory m_trailHistory[kTrailCount];
    TrailRecord m_trails[kTrailCount];
    int32_t m_trailReset = 0;
    uint8_t m_weaponTrailReset = 0;
    TrailEmitter* m_limbTrailEmitter = nullptr;
    TrailEmitter* m_weaponTrailEmitter = nullptr;
    int32_t m_limbTrailsOn = 0;
    // Skill effects.
    int32_t m_fireBallSlot = -1;
    // The model the clones were last attached to: a rebuilt model gets them again.
    ModelInstance* m_fxInstance = nullptr;
};

// The chance of the effects (fireworks): the platform's rand unless a test gives its own.
int EffectRandom();
void SetEffectRandom(int (*random)());  // null: back to the platform's rand

// The characters' own links to these effects (a skill's start effect); called by the
// characters' install.
void InstallCharacterEffectLinks();
