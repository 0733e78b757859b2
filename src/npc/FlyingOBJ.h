#pragma once
// FlyingOBJ: the arrow of a ranged attack. It rests on the shooter's weapon while the bow is
// drawn (phase 0), follows the draw to the hand (phase 1) until the release key of the attack,
// then flies (phase 2) along a curved or straight path that homes in on the moving target,
// leaving a fading streak behind it, and on arrival hands the target the hit (message 1025) or,
// for a missed or blocked shot, leaves the miss mark over it. It registers itself, runs on the
// update and draw passes and deletes itself when it arrives or when its shooter or target
// vanishes.
#include <cstdint>
#include <functional>
#include <vector>

#include "character/CharacterEffects.h"
#include "framework/OBJECT.h"
#include "net/CombatMessages.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct AddOnMesh;
struct ModelInstance;
class CASEModel;

constexpr int32_t kFlyingObjClass = 1;
constexpr int32_t kFlyingObjLayer = 2;
constexpr float kFlyingObjMaxReach = 200.0f;  // a target farther from the start drops the arrow
constexpr const char* kArrowModel = "ACA3000.mdl";
constexpr float kTrailLife = 0.2f;            // seconds a streak point lasts
constexpr int32_t kRedTrailEffect = 100;      // the effect kind of the red, wider streak
constexpr int32_t kCarriedModelEffect = 120;  // the effect kind that carries the effect model

// One vertex of the streak: position and colour.
struct TrailVertex {
    float x, y, z;
    uint32_t colour;
};

class FlyingOBJ : public OBJECT {
public:
    // A player's arrow: the start point (where it flies from when the shooter's skeleton has no
    // weapon bone), the hit it carries (target slot inside), the shooter's launch record, the
    // shooter's slot, the arrow mesh (not owned; may be null: then nothing is drawn) and the hit
    // point's result (0 hit, 1 missed, 2 blocked).
    FlyingOBJ(const platform::gfx::D3DXVECTOR3& start, const TechniqueHitRecord& hit,
              const LaunchRecord& launch, int32_t sourceSlot, AddOnMesh* arrow, int32_t result);
    // An NPC's arrow: the NPC's six-field record goes to the target unchanged (its third field
    // is the hit value, its sixth the result); npcShot is the NPC's attack step + 1 (1 curves).
    FlyingOBJ(const platform::gfx::D3DXVECTOR3& start, int32_t sourceSlot, int32_t targetSlot,
              AddOnMesh* arrow, const HitDetail& npcRecord, int32_t npcShot);
    ~FlyingOBJ() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Advances the flight by dt seconds (the update pass's step).
    void Advance(float dt);
    // The point of the path at progress t (0..1) toward the current target position.
    platform::gfx::D3DXVECTOR3 PathPoint(float t) const;
    // The draw pass's streak: adds a point while flying, ages the points by dt and builds the
    // strip (four vertices per quad) across the view direction. A single point draws nothing
    // and does not age.
    void BuildTrail(float dt, const platform::gfx::D3DXVECTOR3& viewDirection,
                    std::vector<TrailVertex>& strip);
    int TrailPoints() const { return static_cast<int>(trailOrder.size()); }

    TechniqueHitRecord hit;
    LaunchRecord launch;
    HitDetail npcRecord;
    int32_t npcShot = 0;  // 0 a player's arrow
    int32_t result = 0;
    int32_t targetSlot = 0xFFFF, sourceSlot = 0xFFFF;
    OBJECT* target = nullptr;  // what the slots held at the shot
    OBJECT* source = nullptr;
    AddOnMesh* arrow = nullptr;
    CASEModel* effectModel = nullptr;  // shared, or none
    float effectTime = 0;
    bool effectPlaying = true;
    platform::gfx::D3DXVECTOR3 start{0, 0, 0}, targetPosition{0, 0, 0}, position{0, 0, 0};
    platform::gfx::D3DXMATRIX world =
        platform::gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    int phase = 0;  // 0 on the weapon, 1 drawn, 2 flying
    float progress = 0;
    float speed = 0;         // progress per second
    float heightOffset = 6;  // over the target's feet
    float arc = 0;           // 0: a straight flight
    float trailTimer = 0.001f;
    CBILLBOARD_DATA trail;  // its pool holds the streak's points
    std::vector<TRAIL*> trailOrder;  // the pool's points, oldest first
    bool ended = false;      // arrived or dropped; its deletion is posted

private:
    void Begin();
    bool RefreshTarget();
    // The weapon phases; false once the arrow flies.
    void FollowTheDraw();
    void Arrive();
    void End();
    float lastClock_ = -1;
};

// Draws a streak strip (untextured, added over the frame: source alpha onto one) on the device.
namespace platform::gfx {
class IDirect3DDevice9;
}
void DrawArrowTrail(platform::gfx::IDirect3DDevice9* device, const std::vector<TrailVertex>& strip);

// The mark over a target of a missed (1) or blocked (2) shot: a player shows one picture each,
// an NPC one for both. The arrows and the fire balls (family 0 and 1) each draw their sizes once
// per run.
constexpr int kArrowMarks = 0, kFireBallMarks = 1;
void ShowShotMark(OBJECT& target, int result, int family);

// The model an arrow of effect kind 120 carries (the effect layer gives it; none without).
void SetArrowEffectModelSource(std::function<CASEModel*()> source);

// Hands the characters' ranged hit points to arrows (the composition root calls it).
void InstallProjectiles();
