#pragma once
// The effects that play on one object oriented towards a second one: the hit marks on a struck
// character, the skill hits on a struck object, the skill swing of a character towards its enemy
// and the skill model that travels to the enemy. They share the base CAloneDirEffect with the
// two objects' world matrices and the direction between them. Also here: the small queries
// every effect of this layer asks of the objects it follows.
#include <cstdint>

#include "effect/CObjectInterface.h"

class CASEModel;
class CFXManager;
class CParticleEffect;
struct CPART_DATA;
struct ModelInstance;

// What the effects ask of the objects in the table.
namespace EffectActors {
constexpr int32_t kMaxSlot = 9999;
// The object in a slot of 0..9999, else none.
OBJECT* InSlot(int32_t slot);
// Characters, NPCs and pets: the objects hit and skill effects follow.
bool IsCreature(const OBJECT* o);
// The object's world matrix (message 1002 with 0), or the identity.
platform::gfx::D3DXMATRIX WorldOf(int32_t slot);
// Its second matrix (message 1002 with 1), or the identity.
platform::gfx::D3DXMATRIX SecondOf(int32_t slot);
// The model instance (message 1024), or none.
ModelInstance* InstanceOf(OBJECT* o);
// A bone's placement in the world: its matrix with the instance's position added; false when
// the skeleton has no bone of that name.
bool BoneMatrix(const ModelInstance* instance, const char* bone, platform::gfx::D3DXMATRIX& out);
inline platform::gfx::D3DXVECTOR3 Position(const platform::gfx::D3DXMATRIX& m) {
    return {m._41, m._42, m._43};
}
extern const platform::gfx::D3DXMATRIX kIdentity;
}  // namespace EffectActors

// The turn from the second object towards the first: rows side, up, forward and no
// translation; the identity when the two stand on one spot.
platform::gfx::D3DXMATRIX DirectionMatrix(const platform::gfx::D3DXMATRIX& first,
                                          const platform::gfx::D3DXMATRIX& second);

// The admission of a skill effect of the object in slot: the own character, a character of the
// own guild or party is exempt, any other object is judged at its position. Null: refused.
EffectAdmission* AdmitSkillEffect(int32_t slot);

// The skill id a skill swing of an NPC uses on the arena map 8001 (unchanged elsewhere).
int32_t ArenaEffectId(int32_t effectId);

class CAloneDirEffect : public CObjectInterface {
public:
    CAloneDirEffect();
    ~CAloneDirEffect() override;

    // The direction from the two stored world matrices.
    void RebuildDirection() { direction = DirectionMatrix(firstWorld, secondWorld); }
    // Advances a model played once (rate 30); the playing flag falls at its end.
    void AdvanceOnce(CASEModel* model);

    EffectAdmission* admission = nullptr;  // owned, or none
    CBILLBOARD_DATA billboard;
    CPART_DATA* particles = nullptr;  // owned by the classes that make one
    int32_t secondIndex = kAloneUnbound;
    platform::gfx::D3DXMATRIX reference, firstWorld, secondWorld, direction;
};

// The mark on a struck object: kind 1 the critical model, 2 the monster model, else the plain.
class CHitMark final : public CAloneDirEffect {
public:
    CHitMark(int32_t struck, int32_t attacker, int32_t kind);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;               // shared
    CParticleEffect* particleDef = nullptr;  // shared
};

// The weapon-letter mark of a player's blow on a non-player.
class CYohwaHitMark final : public CAloneDirEffect {
public:
    CYohwaHitMark(int32_t struck, int32_t attacker);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared, or none
};
// The model of the rule: weapon kind 1..6 gives the letter of "KSBAED", the hit-mark kind 1..4
// the form; none on map 8001, without the attacker's weapon or on a struck player.
CASEModel* YohwaModel(int weaponKind, int hitMarkKind, int32_t map, bool attackerHasWeapon,
                      bool struckIsPlayer);
// The hit-mark kind of an attacking character (no record carries it yet: 0 unless a test or a
// later owner gives the query).
using HitMarkKindQuery = int (*)(OBJECT* attacker);
void SetHitMarkKindQuery(HitMarkKindQuery query);

// A skill's hit on a struck object.
class CMugongHit final : public CAloneDirEffect {
public:
    CMugongHit(int32_t slot, int32_t effectId);
    ~CMugongHit() override;
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared
    CFXManager* fx = nullptr;    // owned clone
};

// The hit pattern of an NPC's attack on its target.
class CMugongHitNPCPattern final : public CAloneDirEffect {
public:
    CMugongHitNPCPattern(int32_t slot, int32_t npcNumber);
    ~CMugongHitNPCPattern() override;
    void Update() override;
    void Render() override;

    CFXManager* fx = nullptr;  // owned
};

// A skill swing of a caster towards its enemy.
class CMugongDirToEnemyOnPino final : public CAloneDirEffect {
public:
    CMugongDirToEnemyOnPino(int32_t caster, int32_t enemy, int32_t effectId);
    ~CMugongDirToEnemyOnPino() override;
    void Update() override;
    void Render() override;

    int32_t effectId = 0;
    CASEModel* model = nullptr;            // shared
    CParticleEffect* trail = nullptr;     // shared, or none
    CFXManager* fx = nullptr;             // owned clone
};

// A skill model that travels from the caster to where the enemy stood.
class CMugongDirMoveToEnemyOnPino final : public CAloneDirEffect {
public:
    CMugongDirMoveToEnemyOnPino(int32_t caster, int32_t enemy, int32_t effectId);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared
    // Units per 1/60 s of frame time: 1.5 a frame at 60 frames a second, whatever the rate.
    float speed = 1.5f;
    platform::gfx::D3DXMATRIX moving;
    platform::gfx::D3DXVECTOR3 goal{0, 0, 0};
};
