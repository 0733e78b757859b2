#pragma once
// FlyingOBJ: the arrow of a ranged attack. It leaves the shooter's hand, flies along a curved or
// straight path that homes in on the moving target, and on arrival hands the target the hit
// (message 1025) or, for a missed or blocked shot, leaves the miss mark over it. It registers
// itself, runs on the update and draw passes and deletes itself when it arrives or when its
// shooter or target vanishes.
#include <cstdint>

#include "framework/OBJECT.h"
#include "net/CombatMessages.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct AddOnMesh;

constexpr int32_t kFlyingObjClass = 1;
constexpr int32_t kFlyingObjLayer = 2;
constexpr float kFlyingObjMaxReach = 200.0f;  // a target farther from the start drops the arrow
constexpr const char* kArrowModel = "ACA3000.mdl";

class FlyingOBJ : public OBJECT {
public:
    // A player's arrow: the start point, the hit it carries (target slot inside), the shooter's
    // launch record, the shooter's slot, the arrow mesh (not owned; may be null: then nothing is
    // drawn) and the hit point's result (0 hit, 1 missed, 2 blocked).
    FlyingOBJ(const platform::gfx::D3DXVECTOR3& start, const TechniqueHitRecord& hit,
              const LaunchRecord& launch, int32_t sourceSlot, AddOnMesh* arrow, int32_t result);
    ~FlyingOBJ() override = default;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Advances the flight by dt seconds (the update pass's step).
    void Advance(float dt);
    // The point of the path at progress t (0..1) toward the current target position.
    platform::gfx::D3DXVECTOR3 PathPoint(float t) const;

    TechniqueHitRecord hit;
    LaunchRecord launch;
    int32_t result = 0;
    int32_t targetSlot = 0xFFFF, sourceSlot = 0xFFFF;
    OBJECT* target = nullptr;  // what the slots held at the shot
    OBJECT* source = nullptr;
    AddOnMesh* arrow = nullptr;
    platform::gfx::D3DXVECTOR3 start{0, 0, 0}, targetPosition{0, 0, 0}, position{0, 0, 0};
    platform::gfx::D3DXMATRIX world =
        platform::gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    float progress = 0;
    float speed = 0;         // progress per second
    float heightOffset = 6;  // over the target's feet
    float arc = 0;           // 0: a straight flight
    bool ended = false;      // arrived or dropped; its deletion is posted

private:
    bool RefreshTarget();
    void Arrive();
    void End();
};

// Hands the characters' ranged hit points to arrows (the composition root calls it).
void InstallProjectiles();
