/*
 * Supplies what the effect objects share: the message entry that leads to Update and Render,
 * self-removal, and the tests on the object an effect follows. Constructors and destructors keep a
 * set of live addresses, so a kept pointer can be checked without reading through it. Visibility
 * is answered through one installable function per class. A separate counter, filled by admission
 * tokens, limits the standalone effects near the player. All of this state is global to the
 * program and takes no lock.
 */
#include "effect/CObjectInterface.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/base/DebugOutput.h"

namespace gfx = platform::gfx;

const char* const kEffectConstructorFailedText =
    "\xEC\x83\x9D\xEC\x84\xB1\xEC\x9E\x90\xEC\x97\x90\xEC\x84\x9C \xEC\x97\x90\xEB\x9F\xAC\xEA\xB0"
    "\x80 \xEB\x82\x98\xEC\x84\x9C \xEC\x9D\xB4\xED\x8E\x99\xED\x8A\xB8 \xEC\x9E\x90\xEB\x8F\x99 "
    "\xEC\x82\xAD\xEC\xA0\x9C\xEB\x90\xA8.";

namespace {

constexpr int32_t kMaxBoundSlot = 9999;
constexpr float kAdmitDistance = 50.0f;
constexpr int kAdmitCount = 10;

// A static inside a function is built at first use, so the set exists even for an effect
// constructed during program start.
std::unordered_set<const EffectObject*>& Live() {
    static std::unordered_set<const EffectObject*> live;
    return live;
}

BoundVisibilityQuery g_visibility[4] = {};  // 46, 47, 49, 51

// Returns the entry itself, so that installing and asking use the same mapping from class to
// function.
BoundVisibilityQuery* VisibilitySlot(int32_t cls) {
    switch (cls) {
        case ObjectClassId::kNpc:
            return &g_visibility[0];
        case ObjectClassId::kPet:
            return &g_visibility[1];
        case ObjectClassId::kPlayerCharacter:
            return &g_visibility[2];
        case ObjectClassId::kGroundItem:
            return &g_visibility[3];
        default:
            return nullptr;
    }
}

int g_admissionMode = 3;
int g_admitted = 0;

// The range is tested before the table is read: 9999 is looked up, while -1 and 0xFFFF are gone at
// once.
bool OwnerGone(int32_t index, bool doorsCount) {
    if (index < 0 || index > kMaxBoundSlot)
        return true;
    OBJECT* o = ObjectAt(index);
    if (!o)
        return true;
    if (o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) != 0)
        return true;
    const int32_t cls = o->classId;
    if (cls == ObjectClassId::kNpc || cls == ObjectClassId::kPet ||
        cls == ObjectClassId::kPlayerCharacter)
        return false;
    return !(doorsCount && cls == ObjectClassId::kDoor);
}

}  // namespace

void EffectDebugPrint(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    platform::base::OutputDebugStringA(line);
}

CObjectInterface::CObjectInterface() : OBJECT(EffectClass::kInterface, false) {
    layer = kEffectLayer;
    // Stored as the EffectObject base, the same type IsLiveEffect looks up; the address of the
    // OBJECT base can differ.
    Live().insert(this);
}

CObjectInterface::~CObjectInterface() {
    Live().erase(this);
}

intptr_t CObjectInterface::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case ObjectMessageKind::kInit:
            if (param) {
                // Copied by value, so the sender's record may end after the call. Setting received
                // is what tells a derived effect that it has a record to deliver.
                init = *reinterpret_cast<const EffectInitRecord*>(param);
                init.received = 1;
            }
            return 0;
        case ObjectMessageKind::kDraw: {
            // Held outside the object: a draw may delete it. The model draws of the kinds set
            // states of their own too, so the whole draw is covered, not only the effect parts.
            FX::SavedDrawStates saved(FX::CFXResource::GetInstance().GetDevice());
            Render();
            return 0;
        }
        case ObjectMessageKind::kUpdate:
            // Update may delete the object, so nothing here touches a member afterwards.
            Update();
            return 0;
        default:
            return 0;
    }
}

// An empty slot counts as shown here but as gone in OwnerGone; an effect that must end with its
// object needs both tests.
bool CObjectInterface::IsBoundObjectShown() const {
    if (boundIndex < 0 || boundIndex > kMaxBoundSlot)
        return true;
    OBJECT* o = ObjectAt(boundIndex);
    if (!o)
        return true;
    BoundVisibilityQuery* q = VisibilitySlot(o->classId);
    if (!q)
        return false;
    return *q ? (*q)(o) : true;
}

// The flag starts at 1 and a constructor clears it on success, so an early return there is enough
// to mark failure. Because of delete this, effects must be created with new.
bool CObjectInterface::DeleteIfConstructionFailed() {
    if (!constructionFailed_)
        return false;
    EffectDebugPrint("%s", kEffectConstructorFailedText);
    delete this;
    return true;
}

void CObjectInterface::DeleteSelf() {
    delete this;
}

// A null query makes the class count as shown again; a class without an entry is ignored.
void SetBoundVisibilityQuery(int32_t classId, BoundVisibilityQuery query) {
    if (BoundVisibilityQuery* q = VisibilitySlot(classId))
        *q = query;
}

bool IsEffectOwnerGone(int32_t index) {
    return OwnerGone(index, false);
}

bool IsEffectActorGone(int32_t index) {
    return OwnerGone(index, true);
}

bool IsLiveEffect(const EffectObject* object) {
    return object && Live().count(object) != 0;
}

int LiveEffectObjects() {
    return static_cast<int>(Live().size());
}

// The class has no destructor that gives the place back, so the holder must call Release before it
// deletes a counted token.
EffectAdmission::EffectAdmission(uint8_t exempt) : exempt_(exempt) {
    if (exempt_ == 0)
        ++g_admitted;
}

void EffectAdmission::Release() {
    // Only a counted token gives a place back, and only once: an exempt token never took one.
    if (exempt_ != 0 || released_)
        return;
    released_ = true;
    // A reset while tokens are still out would otherwise take the count to -1 at the next Release
    // and admit one effect too many.
    if (--g_admitted < 0)
        g_admitted = 0;
}

int EffectAdmissionMode() {
    return g_admissionMode;
}
void SetEffectAdmissionMode(int mode) {
    g_admissionMode = mode;
}
int LiveAdmittedEffects() {
    return g_admitted;
}
void ResetEffectAdmissionForTests() {
    g_admissionMode = 3;
    g_admitted = 0;
}

EffectAdmission* AdmitEffectAt(float x, float y, float z) {
    float own[3] = {0, 0, 0};
    if (LocalPlayerLink* lp = LocalPlayer())
        if (OBJECT* p = lp->PlayerObject())
            p->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
    // An exact comparison: only a position equal to the player's own is exempt, and it is admitted
    // in any mode. Without a local player the reference point stays at the origin.
    if (x == own[0] && y == own[1] && z == own[2])
        return new EffectAdmission(1);
    const float dx = x - own[0], dy = y - own[1], dz = z - own[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Both limits are checked before counting: a distance of exactly 50 passes, and with 9
    // admitted the tenth effect still gets in while the eleventh is refused.
    const bool far = d > kAdmitDistance;
    const bool full = g_admitted >= kAdmitCount;
    switch (g_admissionMode) {
        case 1:
            if (far)
                return nullptr;
            break;
        case 2:
            if (full)
                return nullptr;
            break;
        case 3:
            if (far || full)
                return nullptr;
            break;
        default:
            break;
    }
    return new EffectAdmission(0);
}

gfx::D3DXMATRIX CameraFacingTurn(const gfx::D3DXMATRIX& camera) {
    gfx::D3DXMATRIX turn(camera._11, 0, camera._13, 0, 0, 1, 0, 0, camera._31, 0, camera._33, 0, 0,
                         0, 0, 1);
    gfx::D3DXMATRIX inverse;
    // The turn has no inverse when the camera's horizontal part is degenerate; identity then
    // leaves the model unturned.
    if (!gfx::D3DXMatrixInverse(&inverse, nullptr, &turn))
        gfx::D3DXMatrixIdentity(&inverse);
    // Entries of at least 0.1 in size become 0.2 with their sign kept: -0.9 turns into -0.2, while
    // 0.05 stays.
    if (-camera._23 > 0.7f) {
        // Looking steeply down, a flat model tilts towards the viewer.
        for (float* v : {&inverse._31, &inverse._33})
            if (std::fabs(*v) >= 0.1f)
                *v = *v < 0 ? -0.2f : 0.2f;
    }
    return inverse;
}

gfx::D3DXMATRIX GameCameraMatrix() {
    return FX::EffectViewMatrix();
}
