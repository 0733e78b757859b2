#include "npc/FlyingOBJ.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "character/Camera.h"
#include "character/HitNumber.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kFlightSpeed = 60.0f * 2.7f;  // units per second
constexpr float kMaxProgressRate = 6.0f;       // never faster than a sixth of a second
constexpr float kMarkLift = 5.0f, kMarkScale = 1.3f;
constexpr int32_t kHiddenArrowSkill = 430101;  // flies and hits, never drawn
constexpr float kHandLift = 10.0f;             // the start without a hand bone

OBJECT* SlotObject(int32_t slot) {
    return slot >= 0 && slot < kObjectListSize ? ObjectAt(slot) : nullptr;
}

bool ArrowTargetClass(const OBJECT& o) {
    const int32_t c = o.classId;
    return c == ObjectClassId::kNpc || c == ObjectClassId::kDoor ||
           c == ObjectClassId::kPlayerCharacter;
}

float RandomStep(int steps, float step) {
    return static_cast<float>(std::rand() % steps - steps / 2) * step;
}

// The size factor of each mark kind, drawn once per process run.
float MarkSize(int result) {
    static float size[2] = {-1, -1};
    float& s = size[result == 1 ? 0 : 1];
    if (s < 0)
        s = static_cast<float>(std::rand() % 10 + 5) / 10.0f;
    return s;
}

// Rows side, forward and up of a matrix whose local y axis runs from p to q (the translation
// row is kept); the identity, translation included, when the two points coincide.
void Orient(gfx::D3DXMATRIX& m, const gfx::D3DXVECTOR3& p, const gfx::D3DXVECTOR3& q) {
    gfx::D3DXVECTOR3 f(q.x - p.x, q.y - p.y, q.z - p.z);
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (!(length > 0.0f)) {
        m = gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        return;
    }
    f = {f.x / length, f.y / length, f.z / length};
    const gfx::D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXVECTOR3 side(f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z,
                          f.x * up.y - f.y * up.x);
    float sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (!(sl > 0.0f))
        side = {1, 0, 0}, sl = 1;  // a flight straight up or down
    side = {side.x / sl, side.y / sl, side.z / sl};
    const gfx::D3DXVECTOR3 third(side.y * f.z - side.z * f.y, side.z * f.x - side.x * f.z,
                                 side.x * f.y - side.y * f.x);
    m._11 = side.x, m._12 = side.y, m._13 = side.z;
    m._21 = f.x, m._22 = f.y, m._23 = f.z;
    m._31 = third.x, m._32 = third.y, m._33 = third.z;
}

float Distance(const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

FlyingOBJ::FlyingOBJ(const gfx::D3DXVECTOR3& from, const TechniqueHitRecord& h,
                     const LaunchRecord& l, int32_t source_, AddOnMesh* mesh, int32_t r)
    : OBJECT(kFlyingObjClass, false), hit(h), launch(l), result(r), arrow(mesh) {
    layer = kFlyingObjLayer;
    targetSlot = h.targetSlot;
    sourceSlot = source_;
    target = SlotObject(targetSlot);
    source = SlotObject(sourceSlot);
    start = position = targetPosition = from;
    heightOffset = RandomStep(16, 0.25f) + 6.0f;
    // Plain shots and the special kinds curve; skills fly straight.
    if (h.technique == 0 || h.kind > 400 || (h.technique == kSelfSkill && h.kind == 371))
        arc = RandomStep(16, 0.125f) + 4.5f;
    RefreshTarget();
    Orient(world, start, targetPosition);
    world._41 = start.x, world._42 = start.y, world._43 = start.z;
    const float d = Distance(start, targetPosition);
    speed = d > 0.0f ? std::min(kFlightSpeed / d, kMaxProgressRate) : kMaxProgressRate;
}

bool FlyingOBJ::RefreshTarget() {
    if (!target || !ArrowTargetClass(*target))
        return false;
    float p[3] = {0, 0, 0};
    if (!target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return false;
    targetPosition = {p[0], p[1] + heightOffset, p[2]};
    return true;
}

gfx::D3DXVECTOR3 FlyingOBJ::PathPoint(float t) const {
    const gfx::D3DXVECTOR3 d(targetPosition.x - start.x, targetPosition.y - start.y,
                             targetPosition.z - start.z);
    if (arc == 0.0f)
        return {start.x + t * d.x, start.y + t * d.y, start.z + t * d.z};
    // The upward normal of the flight line in its vertical plane: d x (up x d).
    const gfx::D3DXVECTOR3 c1(d.z, 0.0f, -d.x);  // up x d
    gfx::D3DXVECTOR3 n(d.y * c1.z - d.z * c1.y, d.z * c1.x - d.x * c1.z, d.x * c1.y - d.y * c1.x);
    const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (nl > 0.0f)
        n = {n.x / nl, n.y / nl, n.z / nl};
    else
        n = {0, 1, 0};
    const float lift = dl / arc;
    const gfx::D3DXVECTOR3 c(start.x + d.x * 2.0f / 3.0f + n.x * lift,
                             start.y + d.y * 2.0f / 3.0f + n.y * lift,
                             start.z + d.z * 2.0f / 3.0f + n.z * lift);
    const float u = 1.0f - t;
    return {u * u * start.x + 2 * t * u * c.x + t * t * targetPosition.x,
            u * u * start.y + 2 * t * u * c.y + t * t * targetPosition.y,
            u * u * start.z + 2 * t * u * c.z + t * t * targetPosition.z};
}

void FlyingOBJ::End() {
    if (ended)
        return;
    ended = true;
    PostObjectMessage(this, ObjectMessageKind::kDumpOrDestroy, 0, 0);
}

void FlyingOBJ::Advance(float dt) {
    if (ended)
        return;
    const bool targetGone = targetSlot != 0xFFFF && SlotObject(targetSlot) != target;
    const bool sourceGone = sourceSlot != 0xFFFF && SlotObject(sourceSlot) != source;
    if (Distance(start, targetPosition) > kFlyingObjMaxReach || targetGone || sourceGone ||
        !target) {
        End();
        return;
    }
    RefreshTarget();
    if (Distance(start, targetPosition) > kFlyingObjMaxReach) {
        End();
        return;
    }
    progress = std::min(1.0f, progress + speed * dt);
    const gfx::D3DXVECTOR3 previous = position;
    position = PathPoint(progress);
    Orient(world, previous, position);
    world._41 = position.x, world._42 = position.y, world._43 = position.z;
    if (progress >= 1.0f)
        Arrive();
}

void FlyingOBJ::Arrive() {
    if (!source || !target || sourceSlot == 0xFFFF || targetSlot == 0xFFFF) {
        End();
        return;
    }
    LaunchRecord detail;
    detail.one = 1;
    detail.userSlot = sourceSlot;
    detail.flag = launch.flag;
    detail.launchPoint = source->OnMessage(PinokioMessage::kInstanceQuery, 0, 0);
    // The own heavy shots shake the camera as they land.
    if ((hit.kind == 134 || hit.kind > 400 || hit.technique > 1000) &&
        source->objectId == OwnObjectId())
        if (CAM* camera = TheCamera())
            camera->OnMessage(CameraMessage::kShake, 0, 0);
    if (result == 1 || result == 2) {
        const bool player = target->classId == ObjectClassId::kPlayerCharacter;
        const char* picture = !player ? "%s\\datas\\interface\\data\\miss_attack_npc.bmp"
                              : result == 1 ? "%s\\datas\\interface\\data\\miss_attack_pc.bmp"
                                            : "%s\\datas\\interface\\data\\no_attack.bmp";
        float p[3] = {0, 0, 0};
        target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0);
        HitNumber::HitNumberAt(p[0], p[1] + kMarkLift, p[2], picture, 0xFFFFFFFFu, 1, 1.0f, 1.0f,
                               kMarkScale * MarkSize(result));
    } else {
        // The hit lands as the target's hit message, the damage behind the launch record.
        HitDetail withDamage;
        static_cast<LaunchRecord&>(withDamage) = detail;
        withDamage.damage = hit.value;
        TechniqueHitRecord h = hit;
        target->OnMessage(1025, reinterpret_cast<intptr_t>(&h),
                          reinterpret_cast<intptr_t>(&withDamage));
    }
    End();
}

intptr_t FlyingOBJ::OnMessage(int kind, intptr_t, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kUpdate:
            Advance(GetFrameClock().deltaSeconds);
            return 1;
        case ObjectMessageKind::kDraw:
            if (!ended && arrow && hit.technique != kHiddenArrowSkill)
                if (D3DAddOn* addOns = AddOnManager())
                    addOns->QueueDraw(arrow, &world);
            return 1;
        case ObjectMessageKind::kDumpOrDestroy:
            if (extra != kDestroyExtra)
                delete this;
            return 1;
        default:
            return 1;
    }
}

void InstallProjectiles() {
    PinokioFight().launchProjectile = [](Pinokio& shooter, const TechniqueHitRecord& hit,
                                         const HitDetail& detail, int32_t result) {
        AddOnMesh* mesh = nullptr;
        if (D3DAddOn* addOns = AddOnManager())
            mesh = addOns->Load(kArrowModel);
        // From the left hand (the bow hand) when the skeleton has it, else over the feet.
        gfx::D3DXVECTOR3 from(shooter.m_position.x, shooter.m_position.y + kHandLift,
                              shooter.m_position.z);
        if (const ModelInstance* inst = shooter.m_instance) {
            const BoneNode* hand = inst->attachBones[2] ? inst->attachBones[2] : inst->attachBones[0];
            if (hand && hand->index < inst->boneMatrices.size()) {
                const gfx::D3DXMATRIX& m = inst->boneMatrices[hand->index];
                from = {m._41 + inst->world._41, m._42 + inst->world._42,
                        m._43 + inst->world._43};
            }
        }
        new FlyingOBJ(from, hit, detail, shooter.slotIndex, mesh, result);
    };
}
