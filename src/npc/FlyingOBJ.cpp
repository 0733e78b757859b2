/*
 * Moves an arrow from the shooter's weapon to its target and delivers the hit on arrival. The
 * installed launch callback creates the object, Begin takes the two slots' objects and a first
 * speed, and the update message then drives Advance, which follows the shooter's bones until
 * release and afterwards steps along PathPoint. The draw message ages and draws the streak before
 * it queues the mesh. An arrow ends through End, which posts the deletion instead of deleting at
 * once, so code still running on the object stays valid. The stored pointers must be compared with
 * their slots before they are used.
 */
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
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "app/CDirectX.h"
#include "model/ASEModel.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

// This is 162 units per second. Divided by the distance it gives progress per second: over 81
// units the rate is 2, a flight of half a second.
constexpr float kFlightSpeed = 60.0f * 2.7f;  // units per second
// The cap takes hold below 27 units, where 162 / distance would exceed 6.
constexpr float kMaxProgressRate = 6.0f;       // never faster than a sixth of a second
constexpr float kMarkLift = 5.0f, kMarkScale = 1.3f;
constexpr int32_t kHiddenArrowSkill = 430101;  // flies and hits, never drawn
constexpr float kHandLift = 10.0f;             // the start without a hand bone

bool ArrowTargetClass(const OBJECT& o) {
    const int32_t c = o.classId;
    return c == ObjectClassId::kNpc || c == ObjectClassId::kDoor ||
           c == ObjectClassId::kPlayerCharacter;
}

// Gives whole steps from -steps/2 to steps/2 - 1. With 16 and 0.25 the result runs from -2.0 to
// 1.75, so the upper end is one step short of the lower.
float RandomStep(int steps, float step) {
    return static_cast<float>(std::rand() % steps - steps / 2) * step;
}

// The static sits inside the function so that it is built on first use, whatever the order in
// which other static objects are set up.
std::function<CASEModel*()>& EffectModelSource() {
    static std::function<CASEModel*()> source;
    return source;
}

// The size factor of each mark kind, drawn once per process run and family.
float MarkSize(int result, int family) {
    // A negative entry means not drawn yet. Drawn values lie between 0.5 and 1.4, so they can't be
    // mistaken for the marker.
    static float size[2][2] = {{-1, -1}, {-1, -1}};
    float& s = size[family == kFireBallMarks ? 1 : 0][result == 1 ? 0 : 1];
    if (s < 0)
        s = static_cast<float>(std::rand() % 10 + 5) / 10.0f;
    return s;
}

// Rows side, forward and up of a matrix whose local y axis runs from p to q (the translation
// row is kept); the identity, translation included, when the two points coincide.
void Orient(gfx::D3DXMATRIX& m, const gfx::D3DXVECTOR3& p, const gfx::D3DXVECTOR3& q) {
    // The side is direction x up and the third row side x direction, which keeps the rows at right
    // angles and unmirrored. A flight along +z gives side (-1, 0, 0), forward (0, 0, 1) and third
    // row (0, 1, 0).
    gfx::D3DXVECTOR3 f(q.x - p.x, q.y - p.y, q.z - p.z);
    const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // Written as a negated test so that a NaN length also ends here. Because this branch clears
    // the translation, callers write _41 to _43 after the call, not before it.
    if (!(length > 0.0f)) {
        m = gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        return;
    }
    f = {f.x / length, f.y / length, f.z / length};
    const gfx::D3DXVECTOR3 up(0, 1, 0);
    gfx::D3DXVECTOR3 side(f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z,
                          f.x * up.y - f.y * up.x);
    float sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    // A vertical direction is parallel to up and makes the cross product zero. The x axis is at
    // right angles to it and avoids a division by zero.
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

// The message's return value is itself the instance pointer and is cast without a check, so the
// object asked must be one that answers this query with an instance or zero.
ModelInstance* InstanceOf(OBJECT* o) {
    return o ? reinterpret_cast<ModelInstance*>(o->OnMessage(PinokioMessage::kInstanceQuery, 0, 0))
             : nullptr;
}

// A bone's placement in the world (its matrix with the instance's position added); false when
// the skeleton has no such bone.
bool BoneAt(const ModelInstance* inst, const char* name, gfx::D3DXMATRIX& out) {
    const auto* m = FindBoneMatrix(inst, name);
    if (!m)
        return false;
    out = *m;
    out._41 += inst->world._41, out._42 += inst->world._42, out._43 += inst->world._43;
    return true;
}

// The draw and release times of an attack (the header's hit and mark times of the index).
float AttackKey(const ModelInstance& inst, int attackIndex, bool release) {
    // The header holds five consecutive 32-bit times per table. The clamp keeps the read inside
    // them: index 7 reads entry 4, at offset + 16.
    const int k = std::clamp(attackIndex, 0, 4);
    const int offset = release ? modelfiles::kAniMarkTimesOffset : modelfiles::kAniHitTimesOffset;
    return static_cast<float>(modelfiles::HeaderI32(inst.header.data(), offset + 4 * k));
}

}  // namespace

void ShowShotMark(OBJECT& target, int result, int family) {
    const bool player = target.classId == ObjectClassId::kPlayerCharacter;
    const char* picture = !player ? "%s\\datas\\interface\\data\\miss_attack_npc.bmp"
                          : result == 1 ? "%s\\datas\\interface\\data\\miss_attack_pc.bmp"
                                        : "%s\\datas\\interface\\data\\no_attack.bmp";
    // The position stays at the origin if the target doesn't fill it in. The mark is placed at the
    // feet plus the model height plus 5, so a height of 12 puts it 17 above the feet.
    float p[3] = {0, 0, 0};
    target.OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0);
    const ModelInstance* inst = InstanceOf(&target);
    const float radius = inst ? inst->height : 0.0f;
    HitNumber::HitNumberAt(p[0], p[1] + radius + kMarkLift, p[2], picture, 0xFFFFFFFFu, 1, 1.0f,
                           1.0f, kMarkScale * MarkSize(result, family));
}

// The source is asked once per arrow, in Begin, so a change here doesn't affect arrows already
// created. An empty function means no model is carried.
void SetArrowEffectModelSource(std::function<CASEModel*()> source) {
    EffectModelSource() = std::move(source);
}

// The slots, start point, hit and heightOffset must be set before Begin runs, because Begin looks
// up the objects, aims at the target and chooses the effect model from them.
FlyingOBJ::FlyingOBJ(const gfx::D3DXVECTOR3& from, const TechniqueHitRecord& h,
                     const LaunchRecord& l, int32_t source_, AddOnMesh* mesh, int32_t r)
    : OBJECT(kFlyingObjClass, false), hit(h), launch(l), result(r), arrow(mesh) {
    targetSlot = h.targetSlot;
    sourceSlot = source_;
    // The target position starts at the launch point, so if the first RefreshTarget fails the
    // distance is zero and Begin uses the capped rate instead of dividing by zero.
    start = position = targetPosition = from;
    // Plain shots and the special kinds curve; skills fly straight.
    heightOffset = RandomStep(16, 0.25f) + 6.0f;
    // The arc falls between 3.5 and 5.375. It can't become 0, which matters because PathPoint
    // takes 0 to mean a straight flight.
    if (h.technique == 0 || h.attackNumber > 400 || h.kind > 400 ||
        (h.technique == kSelfSkill && (h.attackNumber == 371 || h.kind == 371)))
        arc = RandomStep(16, 0.125f) + 4.5f;
    Begin();
}

// A nonzero shot number also marks the arrow as an NPC's: FollowTheDraw then uses the left hand
// bone and Arrive sends npcRecord instead of building a record from launch.
FlyingOBJ::FlyingOBJ(const gfx::D3DXVECTOR3& from, int32_t source_, int32_t target_,
                     AddOnMesh* mesh, const HitDetail& record, int32_t shot)
    : OBJECT(kFlyingObjClass, false), npcRecord(record), npcShot(shot), arrow(mesh) {
    targetSlot = target_;
    sourceSlot = source_;
    // Only the target and value of the hit are filled in here. Its other fields, such as the
    // attackIndex that picks the draw and release times, are not set by this constructor.
    hit.targetSlot = target_;
    hit.value = record.flag;
    result = record.resultKind;
    start = position = targetPosition = from;
    heightOffset = RandomStep(16, 0.25f) + 6.0f;
    if (shot == 1)
        arc = RandomStep(16, 0.125f) + 4.5f;
    Begin();
}

// The streak's points go with the pool.
FlyingOBJ::~FlyingOBJ() = default;

void FlyingOBJ::Begin() {
    layer = kFlyingObjLayer;
    // The pointers are kept beside the slot numbers so that Advance can tell when a slot has been
    // emptied or given to another object.
    target = ObjectAt(targetSlot);
    source = ObjectAt(sourceSlot);
    trailOrder.reserve(kTrailPoolSize);
    RefreshTarget();
    Orient(world, start, targetPosition);
    world._41 = start.x, world._42 = start.y, world._43 = start.z;
    // This speed serves an arrow that flies at once. One that follows the draw gets a new start
    // and speed at release, since shooter and target may have moved by then.
    const float d = Distance(start, targetPosition);
    speed = d > 0.0f ? std::min(kFlightSpeed / d, kMaxProgressRate) : kMaxProgressRate;
    if (hit.effectKind == kCarriedModelEffect && EffectModelSource())
        effectModel = EffectModelSource()();
    // Without the shooter's weapon bone there is no draw to follow: the arrow flies at once
    // from the given start.
    gfx::D3DXMATRIX bone;
    if (!BoneAt(InstanceOf(source), "dummy_weapon", bone))
        phase = 2;
}

// On failure the last target position stays in force. The target is dereferenced here, so after
// Begin the caller must first have checked that its slot still holds it, as Advance does.
bool FlyingOBJ::RefreshTarget() {
    if (!target || !ArrowTargetClass(*target))
        return false;
    float p[3] = {0, 0, 0};
    if (!target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return false;
    targetPosition = {p[0], p[1] + heightOffset, p[2]};
    return true;
}

// The path is worked out afresh from the current target position on each call, which is what makes
// the arrow home in. Progress 0 gives the start and 1 gives exactly the target position, on the
// straight and the curved path alike.
gfx::D3DXVECTOR3 FlyingOBJ::PathPoint(float t) const {
    const gfx::D3DXVECTOR3 d(targetPosition.x - start.x, targetPosition.y - start.y,
                             targetPosition.z - start.z);
    if (arc == 0.0f)
        return {start.x + t * d.x, start.y + t * d.y, start.z + t * d.z};
    // The upward normal of the flight line in its vertical plane: d x (up x d).
    const gfx::D3DXVECTOR3 c1(d.z, 0.0f, -d.x);  // up x d
    // For d = (0, 0, 10) the helper is (10, 0, 0) and this product (0, 100, 0), so the normal
    // points up. It is zero for a vertical flight, where the fallback (0, 1, 0) keeps the curve on
    // the vertical line.
    gfx::D3DXVECTOR3 n(d.y * c1.z - d.z * c1.y, d.z * c1.x - d.x * c1.z, d.x * c1.y - d.y * c1.x);
    const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float dl = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (nl > 0.0f)
        n = {n.x / nl, n.y / nl, n.z / nl};
    else
        n = {0, 1, 0};
    // A larger arc gives a flatter curve. Over 45 units with arc 4.5 the control point sits 30
    // units along and 10 above the line, and the curve rises at most half of that, 5 units, at t =
    // 0.5.
    const float lift = dl / arc;
    const gfx::D3DXVECTOR3 c(start.x + d.x * 2.0f / 3.0f + n.x * lift,
                             start.y + d.y * 2.0f / 3.0f + n.y * lift,
                             start.z + d.z * 2.0f / 3.0f + n.z * lift);
    // The quadratic Bezier weights u², 2tu and t² add up to 1.
    const float u = 1.0f - t;
    return {u * u * start.x + 2 * t * u * c.x + t * t * targetPosition.x,
            u * u * start.y + 2 * t * u * c.y + t * t * targetPosition.y,
            u * u * start.z + 2 * t * u * c.z + t * t * targetPosition.z};
}

// The flag keeps a second call from posting a second deletion. Until the message is delivered the
// object still exists, so Advance and the draw branch test the flag too.
void FlyingOBJ::End() {
    if (ended)
        return;
    ended = true;
    PostObjectMessage(this, ObjectMessageKind::kDumpOrDestroy, 0, 0);
}

void FlyingOBJ::FollowTheDraw() {
    // The slot is compared before the source is used, because the pointer may refer to an object
    // that is gone.
    const bool sourceThere = source && ObjectAt(sourceSlot) == source;
    ModelInstance* inst = sourceThere ? InstanceOf(source) : nullptr;
    gfx::D3DXMATRIX weapon;
    // When the bone is lost the arrow flies with the start and speed it already has from Begin, as
    // the release step below is skipped.
    if (!inst || !BoneAt(inst, "dummy_weapon", weapon)) {
        phase = 2;
        return;
    }
    // A motion that starts again before the release (another motion took over) lets the
    // arrow go rather than keep it on the weapon for good.
    const bool restarted = lastClock_ >= 0 && inst->time < lastClock_;
    // The clock starts at -1, so the first step can't count as a restart. Later a drop, say from
    // 900 to 40, does.
    lastClock_ = inst->time;
    const gfx::D3DXVECTOR3 at(weapon._41, weapon._42, weapon._43);
    // The arrow takes over the weapon bone's whole matrix here, rotation included. Reaching the
    // draw time, or a restart, moves it on to phase 1, which takes effect with the next update.
    if (phase == 0) {
        world = weapon;
        position = at;
        if (inst->time >= AttackKey(*inst, hit.attackIndex, false) || restarted)
            phase = 1;
        return;
    }
    gfx::D3DXMATRIX hand;
    // An NPC draws to its left hand, a player to the bone its weapon hangs on.
    const std::string handBone = !npcShot && inst->weaponAddOn ? inst->weaponAddOn->attachBoneName
                                                                : std::string("Bip01 L Hand");
    // With the weapon bone standing in for the hand both ends coincide, and Orient answers with
    // the identity rotation.
    if (!BoneAt(inst, handBone.c_str(), hand))
        hand = weapon;
    Orient(world, at, {hand._41, hand._42, hand._43});
    world._41 = at.x, world._42 = at.y, world._43 = at.z;
    position = at;
    if (inst->time >= AttackKey(*inst, hit.attackIndex, true) || restarted) {
        phase = 2;
        // The flight begins where the weapon is now, and the rate is derived from this distance.
        // Progress is still 0, so the path starts at this point.
        start = at;
        const float d = Distance(start, targetPosition);
        speed = d > 0.0f ? std::min(kFlightSpeed / d, kMaxProgressRate) : kMaxProgressRate;
    }
}

void FlyingOBJ::Advance(float dt) {
    if (ended)
        return;
    // These tests compare pointers without following them, and they come before the target's class
    // is read below. That order keeps a target that has vanished from being dereferenced.
    const bool targetGone = targetSlot != 0xFFFF && ObjectAt(targetSlot) != target;
    const bool sourceGone = sourceSlot != 0xFFFF && ObjectAt(sourceSlot) != source;
    // A target that is no character, NPC or door has no place to fly to: the arrow ends.
    if (Distance(start, targetPosition) > kFlyingObjMaxReach || targetGone || sourceGone ||
        !target || !ArrowTargetClass(*target)) {
        End();
        return;
    }
    RefreshTarget();
    // The reach is tested again because the refresh may have moved the target, for instance by a
    // teleport, beyond 200 units from the start.
    if (Distance(start, targetPosition) > kFlyingObjMaxReach) {
        End();
        return;
    }
    // If the arrow is released during this call the code falls through, so its first flight step
    // happens in the same update.
    if (phase < 2) {
        FollowTheDraw();
        if (phase < 2)
            return;
    }
    // The first arrow of the run that leaves its bow is logged: scripted runs take its picture
    // in flight by it.
    static bool flightLogged = false;
    // Progress is 0 just before the first flight step, so the line is written as an arrow leaves.
    // The static flag limits it to one per process.
    if (!flightLogged && progress == 0.0f) {
        flightLogged = true;
        LogLine("arrow in flight : from slot %d to slot %d", sourceSlot, targetSlot);
    }
    // The clamp makes the last step land exactly on the target. At rate 2 and 0.016 seconds a step
    // adds 0.032.
    progress = std::min(1.0f, progress + speed * dt);
    const gfx::D3DXVECTOR3 previous = position;
    position = PathPoint(progress);
    // The arrow points along the step it has just made, so its tilt follows the curve and the
    // target's movement. Orient must come before the translation is written.
    Orient(world, previous, position);
    world._41 = position.x, world._42 = position.y, world._43 = position.z;
    // The model is shared, so the play time and playing flag are kept in the arrow and passed in.
    if (effectModel) {
        float elapsed = dt, restart = 0, rate = 30;
        bool loop = true;
        effectModel->AdvanceTime(elapsed, effectTime, effectPlaying, loop, restart, rate);
    }
    if (progress >= 1.0f)
        Arrive();
}

void FlyingOBJ::Arrive() {
    if (!source || !target || sourceSlot == 0xFFFF || targetSlot == 0xFFFF) {
        End();
        return;
    }
    // This record is used for a player's hit only. Its launch point is the address of the
    // shooter's world matrix, so it is valid no longer than that instance.
    LaunchRecord detail;
    detail.one = 1;
    detail.userSlot = sourceSlot;
    detail.flag = npcShot ? npcRecord.flag : launch.flag;
    if (const ModelInstance* inst = InstanceOf(source))
        detail.launchPoint = reinterpret_cast<intptr_t>(&inst->world);
    // The own heavy shots shake the camera as they land.
    if ((hit.kind == 134 || hit.kind > 400 || hit.technique > 1000) &&
        source->objectId == OwnObjectId())
        if (CAM* camera = TheCamera())
            camera->OnMessage(CameraMessage::kShake, 0, 0);
    // The camera shake comes before this choice, so a heavy shot that misses or is blocked shakes
    // the camera as well. Such a shot leaves a mark and sends the target no hit message.
    if (result == 1 || result == 2) {
        ShowShotMark(*target, result, kArrowMarks);
    } else if (npcShot) {
        // An NPC's arrow hands its own record on unchanged.
        HitDetail record = npcRecord;
        // The first argument is 0 because an NPC's arrow has no technique record to pass. The
        // record is a local copy that lives only for the duration of the call.
        target->OnMessage(CombatMessage::kRangedHit, 0, reinterpret_cast<intptr_t>(&record));
    } else {
        // The hit lands as the target's hit message, the damage behind the launch record.
        HitDetail withDamage;
        // The cast assigns just the LaunchRecord part of the larger record; the damage is then
        // added from the hit's value.
        static_cast<LaunchRecord&>(withDamage) = detail;
        withDamage.damage = hit.value;
        TechniqueHitRecord h = hit;
        target->OnMessage(CombatMessage::kRangedHit, reinterpret_cast<intptr_t>(&h),
                          reinterpret_cast<intptr_t>(&withDamage));
    }
    End();
}

void FlyingOBJ::BuildTrail(float dt, const gfx::D3DXVECTOR3& view, std::vector<TrailVertex>& strip) {
    strip.clear();
    // The timer is set to a millisecond and not accumulated, so one call adds at most one point
    // however long the frame was. If the pool returns none, that point is skipped.
    trailTimer -= dt;
    if (trailTimer <= 0.0f && phase == 2 && trail.trails) {
        if (TRAIL* t = trail.trails->New()) {
            t->position = position;
            t->lifetime = kTrailLife;
            trailOrder.push_back(t);
        }
        trailTimer = 0.001f;
    }
    if (trailOrder.size() < 2)
        return;
    // Across the view and the flight's horizontal direction.
    const float dx = targetPosition.x - start.x, dz = targetPosition.z - start.z;
    // This is view x (dx, 0, dz). If the two are parallel the side stays zero and the quads have
    // no width.
    gfx::D3DXVECTOR3 side(view.y * dz, view.z * dx - view.x * dz, -view.y * dx);
    const float sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    const float half = hit.effectKind == kRedTrailEffect ? 0.6f : 0.3f;
    if (sl > 0.0f)
        side = {side.x / sl * half, side.y / sl * half, side.z / sl * half};
    const uint32_t colour = hit.effectKind == kRedTrailEffect ? 0x30FF0000u : 0x30FFFFFFu;
    const TRAIL* previous = nullptr;
    float previousScale = 0;
    size_t kept = 0;
    // Points are aged and compacted in one pass: expired ones go back to the pool, live ones move
    // down to index kept, and their order from oldest to newest is preserved.
    for (size_t i = 0; i < trailOrder.size(); ++i) {
        TRAIL* t = trailOrder[i];
        t->lifetime -= dt;
        if (t->lifetime <= 0.0f) {
            trail.trails->Delete(t);
            continue;
        }
        trailOrder[kept++] = t;
        // The width shrinks with the remaining life: with 0.1 of 0.2 seconds left the factor is
        // 0.5, so a white streak reaches 0.15 to either side there.
        const float s = t->lifetime / kTrailLife;
        // A quad joins two neighbouring live points, so four points give three quads and twelve
        // vertices. The oldest point has scale 0, which brings the tail to a tip.
        if (previous) {
            const gfx::D3DXVECTOR3& a = previous->position;
            const gfx::D3DXVECTOR3& b = t->position;
            strip.push_back({a.x - side.x * previousScale, a.y - side.y * previousScale,
                             a.z - side.z * previousScale, colour});
            strip.push_back({a.x + side.x * previousScale, a.y + side.y * previousScale,
                             a.z + side.z * previousScale, colour});
            strip.push_back({b.x - side.x * s, b.y - side.y * s, b.z - side.z * s, colour});
            strip.push_back({b.x + side.x * s, b.y + side.y * s, b.z + side.z * s, colour});
            previousScale = s;
        } else {
            previousScale = 0;
        }
        previous = t;
    }
    // Cuts off the leftover entries, which would otherwise still refer to points already returned
    // to the pool.
    trailOrder.resize(kept);
}

void DrawArrowTrail(gfx::IDirect3DDevice9* d, const std::vector<TrailVertex>& strip) {
    if (!d || strip.empty())
        return;
    static const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    d->SetTexture(0, nullptr);
    // The vertices are already in world space, so the world transform has to be the identity.
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&kIdentity));
    d->SetVertexShader(nullptr);
    d->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    // The colour is scaled by its alpha and added to the frame. Alpha 0x30 is 48 of 255, so about
    // a fifth of the colour is added where one quad covers a pixel.
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    // The quads are separate strips of two triangles, hence one call per four vertices. The bound
    // ignores an incomplete group at the end.
    for (size_t i = 0; i + 4 <= strip.size(); i += 4)
        d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, &strip[i], sizeof(TrailVertex));
    // These states go to fixed values and not to what they were before the call. Fog, alpha test,
    // the blend factors, the vertex format and the world transform stay as set above.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 1);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
}

namespace {

// Falls back to +z without a camera, or when eye and look-at point coincide, so BuildTrail gets a
// unit vector in these cases too.
gfx::D3DXVECTOR3 ViewDirection() {
    if (CAM* camera = TheCamera()) {
        const gfx::D3DXVECTOR3 d(camera->lookAt.x - camera->eye.x, camera->lookAt.y - camera->eye.y,
                                 camera->lookAt.z - camera->eye.z);
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (l > 0.0f)
            return {d.x / l, d.y / l, d.z / l};
    }
    return {0, 0, 1};
}

}  // namespace

intptr_t FlyingOBJ::OnMessage(int kind, intptr_t, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kUpdate:
            Advance(GetFrameClock().deltaSeconds);
            return 1;
        case ObjectMessageKind::kDraw:
            // Without a mesh, or for the hidden skill, the streak and the effect model are left
            // out as well. Flight and hit don't depend on this branch.
            if (!ended && arrow && hit.technique != kHiddenArrowSkill) {
                static std::vector<TrailVertex> strip;  // one draw at a time: kept, not remade
                // The streak ages here and not in the update, by a whole frame's time per draw
                // message, so a second draw message in one frame would age it twice.
                BuildTrail(GetFrameClock().deltaSeconds, ViewDirection(), strip);
                CDirectX* app = DirectX();
                DrawArrowTrail(app ? app->Device() : nullptr, strip);
                if (D3DAddOn* addOns = AddOnManager())
                    addOns->QueueDraw(arrow, &world);
                if (effectModel) {
                    gfx::D3DXMATRIX w = world, a, b, c;
                    gfx::D3DXMatrixIdentity(&a);
                    b = c = a;
                    effectModel->Render(effectTime, w, a, b, c, effectPlaying);
                }
            }
            return 1;
        case ObjectMessageKind::kDumpOrDestroy:
            // The object must have been created with new. After the delete no member may be
            // touched, and the constant return respects that.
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
        // The mesh may stay null; the arrow then flies and hits without being drawn.
        AddOnMesh* mesh = nullptr;
        if (D3DAddOn* addOns = AddOnManager())
            mesh = addOns->Load(kArrowModel);
        // From the left hand (the bow hand) when the skeleton has it, else over the feet; the
        // weapon phases take over from the weapon bone when there is one.
        gfx::D3DXVECTOR3 from(shooter.m_position.x, shooter.m_position.y + kHandLift,
                              shooter.m_position.z);
        if (const ModelInstance* inst = shooter.m_instance) {
            // Entry 2 is preferred and entry 0 used in its absence. The index is checked against
            // the matrix list before it is read.
            const BoneNode* hand = inst->attachBones[2] ? inst->attachBones[2] : inst->attachBones[0];
            if (hand && hand->index < inst->boneMatrices.size()) {
                const gfx::D3DXMATRIX& m = inst->boneMatrices[hand->index];
                from = {m._41 + inst->world._41, m._42 + inst->world._42,
                        m._43 + inst->world._43};
            }
        }
        // No pointer is kept here, because the arrow deletes itself. Only the LaunchRecord part of
        // the detail is stored; the damage delivered on arrival comes from the hit's value.
        new FlyingOBJ(from, hit, detail, shooter.slotIndex, mesh, result);
    };
}
