#pragma once
// The ranged attack from its charge to its strike: the charge glows of a skill shot and of a
// plain shot, the fire ball that flies to its target and delivers the hit, and the explosion on
// the struck object. They share CFarAttackEffect with the step of a moving effect.
#include <cstdint>

#include "effect/CAloneDirEffect.h"

class CAniBillboard;

class CFarAttackEffect : public CObjectInterface {
public:
    CFarAttackEffect();

    // One step from current towards aim; true when it arrived (closer than 1.5, or past the aim
    // on a horizontal axis it moves along). The step length grows by the increment at every
    // call. frames is the frame time in 1/60 s: the step length is a speed per 1/60 s that grows
    // by increment x frames and moves the point by its length x frames, so that a flight takes
    // the same time at any frame rate (at 60 frames a second, frames = 1: one step a frame).
    bool StepTowards(const platform::gfx::D3DXVECTOR3& current,
                     const platform::gfx::D3DXVECTOR3& aim, platform::gfx::D3DXVECTOR3& out,
                     float& distance, float increment, float frames = 1.0f);

    int32_t xSign = 0, zSign = 0;
    uint8_t captureSigns = 1;
    float stepLength = 0;
};

// The charge glow at the weapon and the finger of a character preparing a skill shot.
class CPrepSpFarAttack final : public CFarAttackEffect {
public:
    explicit CPrepSpFarAttack(int32_t source);
    ~CPrepSpFarAttack() override;
    void Update() override;
    void Render() override;

    CPART_DATA* weaponPoint = nullptr;  // owned
    CPART_DATA* fingerPoint = nullptr;  // owned
    platform::gfx::D3DXMATRIX sourceWorld;
    CParticleEffect* definition = nullptr;  // shared
    int32_t chargedSkill = 0;
};
// The definition a skill's charge shows.
CParticleEffect* ChargeParticleFor(int32_t skill);

// The charge glow of a plain ranged attack: about 1.14 s at the weapon.
class CDocPrepFarAttack final : public CFarAttackEffect {
public:
    explicit CDocPrepFarAttack(int32_t source);
    ~CDocPrepFarAttack() override;
    void Update() override;
    void Render() override;

    CPART_DATA* point = nullptr;  // owned
    platform::gfx::D3DXMATRIX sourceWorld;
    float counter = 0;  // ticks, 4800 a second; the glow ends at 5450
};

// The explosion on a struck object: skill 1 the plain hit's, the skill shots their own frames,
// any other skill the model or composite of the other players' skill section.
class CSpAtkDamage final : public CFarAttackEffect {
public:
    CSpAtkDamage(int32_t struck, int32_t skill);
    ~CSpAtkDamage() override;
    void Update() override;
    void Render() override;

    platform::gfx::D3DXMATRIX world, second, identity;
    CASEModel* model = nullptr;           // shared
    CFXManager* fx = nullptr;             // owned clone
    CAniBillboard* billboard = nullptr;   // shared by every explosion of its kind
    CParticleEffect* particleDef = nullptr;  // shared
    CPART_DATA* particles = nullptr;      // owned
    // The explosion's own clock over the shared frames, in seconds.
    float frameClock = 0;
    float size = 1.0f;
};
// The billboard row of an explosion or a fire ball's skill (-1 none).
int ExplosionRow(int32_t skill);
int ProjectileRow(int32_t skill);

// The flying projectile of a skill shot; it delivers the attack record its caster sends it.
class CEffectFireBall final : public CFarAttackEffect {
public:
    CEffectFireBall(int32_t source, int32_t target, int32_t npcSkill);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Update() override;
    void Render() override;

    int32_t skill = 0;
    int32_t targetIndex = kAloneUnbound;
    platform::gfx::D3DXMATRIX sourceWorld, sourceSecond, targetWorld;
    CAniBillboard* billboard = nullptr;  // shared
    platform::gfx::D3DXVECTOR3 aim{0, 0, 0};
    float frameClock = 0;

private:
    void Deliver();
};
