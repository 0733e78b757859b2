// Ribbons of light behind the hands, the feet and the weapon. Each frame two world points per
// trail are sampled from the model's bones, a short history of them is kept, and segments
// interpolated along a Catmull-Rom curve through the newest points go to the effect manager's
// trail emitter, which builds, ages and draws the ribbon.
#include <cmath>

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;

namespace {

// The distance, in world units, that the second point must move between two samples before the
// curve is divided more finely.
constexpr float kFastMove = 0.35f;

// The curve runs between p1 and p2.
gfx::D3DXVECTOR3 CatmullRom(const gfx::D3DXVECTOR3& p0, const gfx::D3DXVECTOR3& p1,
                            const gfx::D3DXVECTOR3& p2, const gfx::D3DXVECTOR3& p3, float s) {
    // At s = 0 the terms reduce to p1 and at s = 1 to p2; the outer points p0 and p3 only bend the
    // curve. Consecutive spans therefore join without a gap.
    const float s2 = s * s, s3 = s2 * s;
    auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (-a + c) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                       (-a + 3.0f * b - 3.0f * c + d) * s3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y),
            axis(p0.z, p1.z, p2.z, p3.z)};
}

// The newest point is at the end of the array. A reset fills every place with the new point, so a
// ribbon starts from there and does not stretch back to where the last one ended.
void Push(gfx::D3DXVECTOR3 (&h)[kTrailHistory], const gfx::D3DXVECTOR3& p, bool reset) {
    if (reset) {
        for (auto& q : h)
            q = p;
        return;
    }
    for (int i = 0; i + 1 < kTrailHistory; ++i)
        h[i] = h[i + 1];
    h[kTrailHistory - 1] = p;
}

// The world position of a named bone: its matrix's translation plus the character's.
bool BonePoint(ModelInstance* inst, const char* name, gfx::D3DXVECTOR3& out) {
    // The index is checked against the matrix array because a bone can be found by name and still
    // have no matrix there. On false, out is left unwritten.
    BoneNode* b = inst->skeletonRoot ? inst->skeletonRoot->FindByName(name) : nullptr;
    if (!b || b->index >= inst->boneMatrices.size())
        return false;
    const gfx::D3DXMATRIX& m = inst->boneMatrices[b->index];
    out = {m._41 + inst->world._41, m._42 + inst->world._42, m._43 + inst->world._43};
    return true;
}

// Both ends count as inside. Outside the range the callers return before they clear their reset
// flag, so a pending reset waits for the next usable frame.
bool AnimationTimeInRange(const ModelInstance* inst) {
    return inst->time >= 0 && inst->time <= static_cast<float>(inst->endTime);
}

}  // namespace

// Adds one point to each of the two histories, then sends segments along the curve through the
// newest four. As the curve runs between the middle two of those, the ribbon trails the bones by
// one sample. The history must hold at least four points. Returns how many segments were sent.
int SampleTrail(TrailHistory& history, bool reset, const gfx::D3DXVECTOR3& first,
                const gfx::D3DXVECTOR3& second, TrailEmitter& emitter, TrailRecord& record,
                float frameSeconds) {
    Push(history.first, first, reset);
    Push(history.second, second, reset);
    record.active = 1;
    // Only the second point's movement is measured, and it decides the density for both edges of
    // the ribbon.
    const gfx::D3DXVECTOR3& a = history.second[kTrailHistory - 1];
    const gfx::D3DXVECTOR3& b = history.second[kTrailHistory - 2];
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Counted steps rather than a float running sum: 0.3 added up must not skip 0.9.
    const int samples = moved >= kFastMove ? 4 : 2;
    // Fast movement is sampled at 0, 0.3, 0.6 and 0.9, slow movement at 0 and 1, the two ends of
    // the span.
    const float step = moved >= kFastMove ? 0.3f : 1.0f;
    const gfx::D3DXVECTOR3* f = history.first + kTrailHistory - 4;
    const gfx::D3DXVECTOR3* g = history.second + kTrailHistory - 4;
    for (int i = 0; i < samples; ++i) {
        const float s = step * static_cast<float>(i);
        emitter.AddSegment(frameSeconds, record, CatmullRom(f[0], f[1], f[2], f[3], s),
                           CatmullRom(g[0], g[1], g[2], g[3], s));
    }
    return samples;
}

// The row in kEnds is also the index into m_trailHistory and m_trails, so reordering the rows
// would attach a limb to another limb's history.
void Pinokio::UpdateLimbTrails() {
    static const char* const kEnds[4][2] = {{"Bip01 L Finger0", "Bip01 L Forearm"},
                                            {"Bip01 L Foot", "Bip01 L Toe0"},
                                            {"Bip01 R Finger0", "Bip01 R Forearm"},
                                            {"Bip01 R Foot", "Bip01 R Toe0"}};
    if (!m_instance || !m_limbTrailEmitter || !LocalPlayer())
        return;
    // Without a weapon model the limbs leave trails only in a move state above 2.
    if (!m_instance->weaponAddOn && m_moveState <= 2)
        return;
    if (!AnimationTimeInRange(m_instance))
        return;
    const float dt = GetFrameClock().deltaSeconds;
    for (int i = 0; i < 4; ++i) {
        gfx::D3DXVECTOR3 a, b;
        // A skeleton without one of these bones loses only that limb's trail; the others are still
        // sampled.
        if (!BonePoint(m_instance, kEnds[i][0], a) || !BonePoint(m_instance, kEnds[i][1], b))
            continue;
        SampleTrail(m_trailHistory[i], m_trailReset != 0, a, b, *m_limbTrailEmitter, m_trails[i],
                    dt);
    }
    // One flag serves all four limbs, so it is cleared after the loop; clearing it inside would
    // reset the first limb only.
    m_trailReset = 0;
}

void Pinokio::UpdateWeaponTrail() {
    if (!m_instance || !m_weaponTrailEmitter)
        return;
    const AddOnMesh* weapon = m_instance->weaponAddOn;
    if (!weapon || weapon->header.kind == 1)  // a left-hand weapon leaves no trail
        return;
    if (!AnimationTimeInRange(m_instance))
        return;
    const gfx::D3DXMATRIX* bone = nullptr;
    if (BoneNode* b = m_instance->skeletonRoot
                          ? m_instance->skeletonRoot->FindByName("dummy_weapon")
                          : nullptr;
        b && b->index < m_instance->boneMatrices.size())
        bone = &m_instance->boneMatrices[b->index];
    if (!bone)
        return;
    // The blade's two ends: the add-on's bounds along its length.
    const gfx::D3DXVECTOR3 lo(weapon->header.boundsMin[0], weapon->header.boundsMin[1],
                              weapon->header.boundsMin[2]);
    const gfx::D3DXVECTOR3 hi(weapon->header.boundsMax[0], weapon->header.boundsMax[1],
                              weapon->header.boundsMax[2]);
    gfx::D3DXVECTOR3 a, b;
    gfx::D3DXVec3TransformCoord(&a, &lo, bone);
    gfx::D3DXVec3TransformCoord(&b, &hi, bone);
    SampleTrail(m_trailHistory[kWeaponTrail], m_weaponTrailReset != 0, a, b, *m_weaponTrailEmitter,
                m_trails[kWeaponTrail], GetFrameClock().deltaSeconds);
    // Cleared only once a sample has been taken, so a reset asked for while the weapon or the bone
    // is missing stays pending.
    m_weaponTrailReset = 0;
}

// Movement 13 starts the weapon trail and the listed movements end it together with the meditation
// effect. Any other movement leaves both as they are.
void Pinokio::SwitchTrailsForMovement(int movement) {
    if (movement == 13) {
        const AddOnMesh* weapon = m_instance ? m_instance->weaponAddOn : nullptr;
        if (weapon && m_showWeapon && weapon->header.kind != 1) {
            m_trails[kWeaponTrail].active = 1;
            // The next sample then fills the whole history with the current blade position, so the
            // new swing is not joined to the last one.
            m_weaponTrailReset = 1;
        }
        return;
    }
    switch (movement) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 11:
        case 30:
        case 36:
            m_trails[kWeaponTrail].active = 0;
            RemoveMeditationEffect();
            return;
        default:
            return;
    }
}
