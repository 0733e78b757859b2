/*
 * Builds a pet beside its owner, answers questions of range and ownership, encodes the pet's
 * requests, and does the frame's timed work and drawing. Create comes first: it makes the model
 * and the state machine, and Update and HandleMessage do nothing until that machine exists. A
 * request goes from a Send method through SendRequest to the hook in PetLinks, and FrameUpdate
 * repeats or gives up move and attack requests whose tick has stood too long. The methods share
 * the values record: comparing its target slot with its owner slot tells following from fighting,
 * and its command word hides the label of a ridden pet.
 */
#include "npc/TcPet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "character/ScreenPoint.h"
#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "character/HitNumber.h"
#include "character/MotionNames.h"
#include "character/Pinokio.h"
#include "core/EngineContext.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/Telegram.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "net/CharParserLinks.h"
#include "net/PacketFields.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/ObjectPositions.h"
#include "npc/PetGround.h"
#include "npc/PetStates.h"
#include "platform/base/Clock.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kFadeRate = 2.0f;
// Turn progress per second: a turn runs from 0 to 1 in about 0.125 seconds.
constexpr float kTurnRate = 8.0f;
// The pulse covers its span of 0.2 to 0.5 in 0.6 seconds each way.
constexpr float kPulseRate = 0.5f;
constexpr float kLabelNoHead = 13.0f;
constexpr float kCaptionRise = 15.0f;
constexpr uint32_t kLabelColour = 0xC8FFFFFF;
constexpr uint32_t kCaptionColour = 0xC8FFFF00;
constexpr uint32_t kLabelOutlined = 0x8000;
constexpr uint32_t kLabelArrow = 0x0800;

using namespace packet_fields;

// The number logged is the little-endian word at bytes 2 and 3, so 0x54 0x10 shows as 4180. The
// result is false while no send hook is set.
bool SendRequest(const uint8_t* p, int size) {
    LogLine("pet request %d (%d bytes)", static_cast<int>(p[2] | (p[3] << 8)), size);
    return ThePetLinks().send && ThePetLinks().send(p, size);
}

// The class id is tested first, so the costlier cast runs just for objects marked as player
// characters. Null goes in and comes out as null.
Pinokio* AsCharacter(OBJECT* o) {
    return o && o->classId == ObjectClassId::kPlayerCharacter ? dynamic_cast<Pinokio*>(o) : nullptr;
}

}  // namespace

// Created at the first call, with its hooks null until they are filled in, which is why users here
// test a hook before calling it.
PetLinks& ThePetLinks() {
    static PetLinks links;
    return links;
}

int32_t PetOwnerAttribute(OBJECT* owner) {
    const auto& f = ThePetLinks().ownerAttribute;
    return owner && f ? f(owner) : 0;
}

// Handed out by reference: callers read and overwrite the one value, which starts as
// kPetSavedNone.
int32_t& PetWindowSavedCommand() {
    static int32_t saved = static_cast<int32_t>(kPetSavedNone);
    return saved;
}

// Class index 9 takes the first pair of sets, other indices the second. Body kind 7 with class
// index 9 gives 1, with class index 10 it gives 3.
int PetRideSet(const ModelPartDesc& look) {
    if (look.bodyKind == 6)
        return look.classIndex == 9 ? 0 : 2;
    if (look.bodyKind == 7)
        return look.classIndex == 9 ? 1 : 3;
    return -1;
}

// A set outside 0 to 3 falls back to motion 601. The -1 of PetRideSet would therefore pass as a
// real motion, so test for it before calling, as Create does.
int PetRideFirstMotion(int set) {
    static constexpr int kFirst[4] = {601, 604, 607, 609};
    return kFirst[set < 0 || set > 3 ? 0 : set];
}

// The row is the body kind less 4 and the column the class index less 9: kind 6 with class index
// 10 reads row 2, column 1 and gives 615. A look outside the table gives 0.
int PetJointMotion(const ModelPartDesc& look) {
    static constexpr int kJoint[4][3] = {
        {611, 611, 611}, {612, 612, 612}, {613, 615, 615}, {614, 614, 614}};
    const int k = look.bodyKind - 4, w = look.classIndex - 9;
    if (k < 0 || k > 3 || w < 0 || w > 2)
        return 0;
    return kJoint[k][w];
}

// Works on the decimal text, so 123456789 gives 9 and 1234567012 gives 12. A 32-bit number has at
// most ten digits, which leaves one or two digits of part number for positive items.
int PetLookPartNumber(int32_t itemNumber) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", itemNumber);
    if (std::strlen(digits) < 9)
        return 0;
    return std::atoi(digits + 8);
}

PetAttackReport PetAttackReport::Read(const uint8_t* p, int size) {
    PetAttackReport r;
    if (!p || size <= 0)
        return r;
    // The zeroed copy lets the fixed offsets below be read whatever the size: a report of 30 bytes
    // still yields its damage and skill id, while its position, hit count and result read as zero.
    // Bytes past 48 are ignored.
    uint8_t buf[kSize] = {};
    std::memcpy(buf, p, static_cast<size_t>(size < kSize ? size : kSize));
    std::memcpy(&r.targetId, buf, 2);
    std::memcpy(&r.word, buf + 2, 2);
    r.damage = S32(buf, 4);
    r.skillId = S32(buf, 24);
    r.attackKind = S32(buf, 28);
    for (int i = 0; i < 3; ++i)
        r.position[i] = F32(buf, 32 + 4 * i);
    r.critical = buf[44];
    r.hitCount = buf[45];
    r.result = buf[46];
    r.lastByte = buf[47];
    return r;
}

// Takes no size, so the caller must supply the full 40 bytes. Null gives a body of zeros.
PetMoveBody PetMoveBody::Read(const uint8_t* p) {
    PetMoveBody b;
    if (!p)
        return b;
    b.kind = p[0];
    for (int i = 0; i < 3; ++i) {
        b.position[i] = F32(p, 4 + 4 * i);
        b.destination[i] = F32(p, 16 + 4 * i);
    }
    b.distance = F32(p, 32);
    // The two fields overlap: the target id takes 16 bits at offset 36 and avoidId 32 bits from
    // the same place. Which one has meaning depends on the result the body came with.
    std::memcpy(&b.targetId, p + 36, 2);
    b.avoidId = S32(p, 36);
    return b;
}

// The buffer needs room for 40 bytes. avoidId is not written.
void PetMoveBody::Write(uint8_t* out) const {
    // Clears the gaps at bytes 1 to 3, 28 to 31 and 38 to 39, which no field below fills, so no
    // leftover memory goes out with the packet.
    std::memset(out, 0, kSize);
    out[0] = kind;
    for (int i = 0; i < 3; ++i) {
        PutF32(out, 4 + 4 * i, position[i]);
        PutF32(out, 16 + 4 * i, destination[i]);
    }
    PutF32(out, 32, distance);
    Put16(out, 36, targetId);
}

// The frame's time, as every timed unit of the frame reads it (one clock read a frame, not one
// per pet and step).
uint32_t TcPet::Now() {
    return GetFrameClock().now;
}

TcPet::TcPet(int32_t entityId) : TcBaseFsm(entityId), OBJECT(kPetClass, false) {
    layer = kPetLayer;
    values.objectId = entityId;
    values.targetSlot = kPetNoSlot;
}

// The pet leaves the entity manager while it is still whole, and only then loses its machine and
// model. The states themselves belong to the process and outlive it.
TcPet::~TcPet() {
    EntityManager::GetInstance().RemoveEntity(this);
    stateMachine.reset();
    if (model)
        if (D3DModel* m = ModelManager())
            m->DeleteInstance(model);
    model = nullptr;
}

void TcPet::Update() {
    if (stateMachine)
        stateMachine->Update();
}

bool TcPet::HandleMessage(const Telegram& telegram) {
    return stateMachine && stateMachine->HandleMessage(telegram);
}

gfx::D3DXVECTOR3 TcPet::Position() const {
    return {values.position[0], values.position[1], values.position[2]};
}

// Keeps the logical position and the translation row of the model's world matrix in step. Writing
// values.position directly would leave the model standing at the old place.
void TcPet::SetPosition(float x, float y, float z) {
    values.position[0] = x, values.position[1] = y, values.position[2] = z;
    if (model) {
        model->world._41 = x, model->world._42 = y, model->world._43 = z;
    }
}

// Checks owner and kind before changing the pet, then sets up look, model, light, place, turn and
// state machine in that order. A late 0, for a ridden appear kind on a pet without a ride set,
// leaves the model and machine in place until the destructor releases them.
int TcPet::Create(int32_t ownerSlot, int bodyKind, const int32_t* appearKind, const char* petName,
                  const uint8_t*, int variant, bool faceCamera) {
    OBJECT* owner = ObjectAt(ownerSlot);
    if (!owner)
        return 0;
    // The letter and motion tables know body kinds 4 to 7 and variants 0 to 2 only: anything
    // else would name no file and read past them.
    const int kind = bodyKind + 3;
    if (kind < 4 || kind > 7 || variant < 0 || variant > 2) {
        // Shared by all pets, so a pair that keeps arriving is not logged over and over.
        static std::set<int> logged;
        if (logged.insert(kind * 8 + variant).second)
            LogLine("pet of an unknown kind : %d %d", bodyKind, variant);
        return 0;
    }
    std::snprintf(name, sizeof name, "%.19s", petName ? petName : "");
    values.ownerSlot = ownerSlot;
    // The owner as target means following: SendMoveRequest then sends kind 100 and CanStrikeTarget
    // answers false.
    values.targetSlot = ownerSlot;
    // The pet walks and mounts on the ground layer its owner stands on.
    cellAttribute = PetOwnerAttribute(owner);
    Pinokio* ownerCharacter = AsCharacter(owner);
    SetOwnerName(ownerCharacter ? ownerCharacter->m_name : "");
    look = ModelPartDesc{};
    look.bodyKind = kind;
    look.classIndex = variant + 9;
    look.number = 1;
    values.sizeClass = kind;
    // The model is built from a copy, so look keeps the values set above; motion file names and
    // ride sets are chosen from it later.
    ModelPartDesc build = look;
    model = CreateCharacterModel(build);
    if (!model)
        return 0;
    // Reads slotIndex, so the pet must hold its object slot before Create is called.
    model->ownerIndex = slotIndex;
    GiveSharedLight(model);  // the world's object colours: lit like the characters about it
    attackRange = 14.0f;
    RefreshTerrainLight();
    lightTick = Now();
    lightRefresh = 1;
    float at[3];
    PositionOf(owner, at);
    SetPosition(at[0], at[1], at[2]);
    // A preview pet faces the camera; a pet in the world faces where it stands (no turn).
    float aim[3] = {at[0], at[1], at[2]};
    const float from[3] = {at[0], at[1], at[2]};
    if (faceCamera)
        if (CDirectX* app = DirectX()) {
            gfx::D3DXMATRIX inv;
            // The translation row of the inverse view matrix is the camera's place in the world.
            // If the matrix has no inverse, aim stays at the pet's own position and StartTurn
            // leaves the rotation alone.
            if (gfx::D3DXMatrixInverse(&inv, nullptr, &app->viewMatrix))
                aim[0] = inv._41, aim[1] = inv._42, aim[2] = inv._43;
        }
    StartTurn(from, aim);
    PlayMotionNumber(1, 1);
    stateTick = idleTick = Now();
    stateMachine = std::make_unique<TcStateMachine<TcPet>>(this);
    stateMachine->SetGlobalState(&TcPetGlobal::Instance());
    // Without an appear kind the pet is placed as for 0.
    const int32_t appear = appearKind ? *appearKind : 0;
    if (appear == 0 || appear == 2 || appear == 255) {
        // This default stays in use when OwnerForward fails, because that method leaves its output
        // untouched then.
        float f[3] = {0, 0, 1};
        OwnerForward(owner, f);
        // The pet stands 2.5 forward vectors ahead of the owner and 4 units to the side, at right
        // angles on the ground. With the owner at x 100, z 200 and forward (0, 0, 1), it lands at
        // x 104, z 202.5.
        float x = at[0] + 2.5f * f[0], z = at[2] + 2.5f * f[2];
        const float len = std::sqrt(f[0] * f[0] + f[2] * f[2]);
        if (len > 0) {
            x += 4.0f * (f[2] / len);
            z += 4.0f * (-f[0] / len);
        }
        SetPosition(x, at[1], z);
        stateMachine->SetCurrentState(&TcPetStand::Instance());
    } else if (appear == 1) {
        stateMachine->SetCurrentState(&TcPetStand::Instance());
    } else if (appear == 3 || (appear >= 700401 && appear <= 700403)) {
        values.command = PetCmd::kRidden;
        motionState = PetMotionState::kRidden;
        values.motion = 4;
        loopMotion = 0;
        stateMachine->SetCurrentState(&TcPetRide::Instance());
        const int set = PetRideSet(look);
        if (set < 0)
            return 0;  // a kind that is never ridden
        // The owner is told which motion to play as rider: a look of kind 7 with class index 10
        // has set 3, so it receives 609.
        owner->OnMessage(PetMsg::kCommand, PetRideFirstMotion(set), 0);
    } else {
        stateMachine->SetCurrentState(&TcPetStand::Instance());
        LogLine("NEW PET %d, %d", static_cast<int>(entityId), static_cast<int>(appear));
    }
    return 1;
}

void TcPet::SetOwnerName(const char* ownerName) {
    const char* text = MainTextTable().GetText(kPetCaptionText);
    // The caption holds 24 characters and its terminator. The owner's name may use 21 of them, so
    // the longest name leaves three for the text behind it.
    std::snprintf(caption, sizeof caption, "%.21s%s", ownerName ? ownerName : "", text ? text : "");
}

void TcPet::SetLoyalty(float value) {
    loyalty = value;
    loyaltyApplied = value > 0 ? 1 : 0;
}

// Mode 0 accepts player characters and NPCs, mode 1 the owner alone, and other modes return
// whatever object is in the slot.
OBJECT* TcPet::GetTargetObject(int32_t slot, int mode) {
    OBJECT* o = ObjectAt(slot);
    if (!o)
        return nullptr;
    if (mode == 0)
        return o->classId == ObjectClassId::kPlayerCharacter || o->classId == ObjectClassId::kNpc
                   ? o
                   : nullptr;
    if (mode == 1) {
        // Only the pet's own owner: a character whose pet slot is this pet's. The character
        // found in the slot is kept by the object's serial (asked every frame, the cast is not).
        if (o->Serial() != ownerSerial) {
            ownerSerial = o->Serial();
            ownerCharacter = AsCharacter(o);
        }
        // The pet slot is compared on each call, since it can change while the same character
        // stays in the slot; just the cast is remembered.
        return ownerCharacter && ownerCharacter->m_petSlot == slotIndex ? o : nullptr;
    }
    return o;
}

bool TcPet::IsOwnedByLocalPlayer() {
    OBJECT* o = ObjectAt(values.ownerSlot);
    return o && o->objectId == OwnObjectId();
}

// Needs a target that answers 0 to the death query, has the NPC class and answers 2 to the type
// query.
bool TcPet::IsAttackable(int32_t slot) {
    OBJECT* o = ObjectAt(slot);
    return o && o->OnMessage(PetMsg::kDeathQuery, 0, 0) == 0 && o->classId == ObjectClassId::kNpc &&
           o->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == 2;
}

// Measured on the ground plane from the pet, with the bound itself excluded; IsTargetWithin
// includes its bound.
bool TcPet::IsWithinReach(int32_t slot) {
    float p[3];
    return PositionOf(ObjectAt(slot), p) && PlanarDistance(p, values.position) < kPetReach;
}

bool TcPet::IsTargetWithin(float d) {
    float p[3];
    return PositionOf(ObjectAt(values.targetSlot), p) && PlanarDistance(p, values.position) <= d;
}

bool TcPet::IsInAttackRange() {
    return IsTargetWithin(attackRange);
}

// 0 also stands for an owner whose position could not be found.
float TcPet::DistanceToOwner() {
    float p[3];
    return PositionOf(ObjectAt(values.ownerSlot), p) ? PlanarDistance(p, values.position) : 0.0f;
}

bool TcPet::CanStrikeTarget() {
    return values.targetSlot != values.ownerSlot && IsAttackable(values.targetSlot);
}

// Returns 1 only when a different animation was started; 0 covers both a motion that is already
// running and one that could not be loaded.
int TcPet::PlayMotionNumber(int motion, int playMode) {
    D3DModel* m = ModelManager();
    if (!m || !model || !model->Skeleton())
        return 0;
    AniRecord* rec = nullptr;
    // Records are kept by motion number alone, although the file name also depends on look, so the
    // cache is valid for one look. A failed load is not stored and is tried again at the next
    // call.
    if (auto it = animationCache.find(motion); it != animationCache.end()) {
        rec = it->second;
    } else {
        const std::string file = MakePrefixedMotionFileName(look, motion, 0);
        if (file.empty())
            return 0;
        rec = Animations().LoadAni(file, model->Skeleton(), false);
        if (!rec)
            return 0;
        animationCache[motion] = rec;
    }
    // A repeated request must not rewind the running motion, so just the speed is put back to
    // normal. States may thus ask for the same motion frame after frame.
    if (rec == animation) {
        model->ticksPerSecond = kNormalAnimationSpeed;
        return 0;
    }
    m->SetAnimation(model, rec, static_cast<uint8_t>(playMode));
    animation = rec;
    // The new motion starts at its beginning instead of at the time the previous one had reached.
    model->time = 0;
    model->wrapped = 0;
    model->ticksPerSecond = kNormalAnimationSpeed;
    return 1;
}

// Prepares the turn that UpdateTurn plays over the next frames. values.facing takes the new
// direction at once, as a unit vector on the ground: an offset of 3 in x and 4 in z gives (0.6,
// 0.8).
void TcPet::StartTurn(const float* origin, const float* aim) {
    const float dx = aim[0] - origin[0], dz = aim[2] - origin[2];
    const float len = std::sqrt(dx * dx + dz * dz);
    if (!model || !(len > 1e-6f))
        return;  // no direction to face: the pet keeps its rotation
    gfx::D3DXQuaternionRotationMatrix(&turnFrom, &model->modelMatrix);
    // The aim is taken at the origin's height, so the pet turns about the vertical and does not
    // tilt towards a higher or lower target.
    targetRotation = MakeFacingMatrix(gfx::D3DXVECTOR3(origin[0], origin[1], origin[2]),
                                      gfx::D3DXVECTOR3(aim[0], origin[1], aim[2]));
    gfx::D3DXQuaternionRotationMatrix(&turnTo, &targetRotation);
    turnT = 0;
    turning = 1;
    values.facing[0] = dx / len, values.facing[1] = dz / len;
}

bool TcPet::FindPath(const float* from, const float* to) {
    // A copy, because FindPathTo overwrites its goal with the first waypoint and the caller's
    // point is const.
    float goal[3] = {to[0], to[1], to[2]};
    return FindPathTo(from, goal);
}

// The open-field path: the goal itself is the one waypoint (the terrain's path finder is not
// reached from the npc layer yet).
bool TcPet::FindPathTo(const float* start, float* goal) {
    waypoints.clear();
    waypoints.emplace_back(goal[0], goal[1], goal[2]);
    float first[3];
    if (!PopWaypoint(first))
        return false;
    // A goal nearer than 1.0 on the ground counts as reached. The waypoint was already popped, so
    // the list is empty whether this returns false or true.
    if (PlanarDistance(start, first) < 1.0f)
        return false;
    goal[0] = first[0], goal[1] = first[1], goal[2] = first[2];
    return true;
}

// On an empty list the output keeps its old contents, so test the result before using it.
bool TcPet::PopWaypoint(float* out) {
    if (waypoints.empty())
        return false;
    out[0] = waypoints.front().x, out[1] = waypoints.front().y, out[2] = waypoints.front().z;
    waypoints.erase(waypoints.begin());
    return true;
}

// Knows two targets: kAttack leads to the attack state and other kinds lead to the buff state.
void TcPet::ChangeState(PetStateKind state) {
    if (!stateMachine)
        return;
    if (state == PetStateKind::kAttack)
        stateMachine->ChangeState(&TcPetAttack::Instance());
    else
        stateMachine->ChangeState(&TcPetBuff::Instance());
}

void TcPet::ClearPathAndTargets() {
    waypoints.clear();
    EmptyQueues();
}

void TcPet::AppendWaypoint(const float* p) {
    waypoints.emplace_back(p[0], p[1], p[2]);
}

void TcPet::MarkOwnerRiding(OBJECT* owner) {
    loyaltyApplied = 1;
    if (auto* rider = dynamic_cast<Pinokio*>(owner))
        rider->m_petCommand = 1;
}

void TcPet::SetLocalRidingSpeed(float factor) {
    loyalty = factor;
    // The ride skill's factor is also the local player's riding speed.
    LocalPlayerLink* local = LocalPlayer();
    if (auto* me = local ? dynamic_cast<Pinokio*>(local->PlayerObject()) : nullptr)
        me->m_ridingSpeed = factor;
}

// The position query with parameter 1 returns the address of the owner's matrix as an integer. Its
// third row is the forward axis, copied here without normalising it.
bool TcPet::OwnerForward(OBJECT* owner, float* f) {
    if (!owner)
        return false;
    const intptr_t r = owner->OnMessage(ObjectMessageKind::kPositionQuery, 1, 0);
    if (!r)
        return false;
    const auto* m = reinterpret_cast<const gfx::D3DXMATRIX*>(r);
    f[0] = m->_31, f[1] = m->_32, f[2] = m->_33;
    return true;
}

// ---- requests ----
void TcPet::SendMoveRequest(const float* destination) {
    // Stands before the ownership test, so a pet of another player drops its queued attacks and
    // hits here too, although it sends nothing.
    EmptyQueues();
    if (!IsOwnedByLocalPlayer())
        return;
    PetMoveBody b;
    // 100 for a walk to the owner, 101 for a walk to another target.
    b.kind = values.targetSlot == values.ownerSlot ? 100 : 101;
    for (int i = 0; i < 3; ++i) {
        b.position[i] = values.position[i];
        b.destination[i] = destination[i];
    }
    const float dx = values.position[0] - destination[0], dy = -destination[1],
                dz = values.position[2] - destination[2];
    b.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    OBJECT* t = ObjectAt(values.targetSlot);
    b.targetId = t ? static_cast<uint16_t>(t->objectId) : 0;
    // Six header bytes and the 40 of the body, 46 in all.
    uint8_t p[6 + PetMoveBody::kSize];
    PutRequestHeader(p, static_cast<uint16_t>(objectId), 7, PetMoveBody::kSize);
    b.Write(p + 6);
    values.moveTarget[0] = destination[0], values.moveTarget[1] = destination[1],
    values.moveTarget[2] = destination[2];
    SendRequest(p, sizeof p);
    // The tick doubles as the mark of a pending request, with 0 for none. A clock that reads
    // exactly 0 is stored as 1, otherwise the watch in FrameUpdate would miss this request.
    moveRequestTick = Now();
    if (!moveRequestTick)
        moveRequestTick = 1;
}

// Sends a plain attack or, with skillId set, a skill attack at the current target. A refused call
// leaves skillId and the request tick as they were.
void TcPet::SendAttackRequest(bool quickSlot) {
    OBJECT* t = ObjectAt(values.targetSlot);
    if (!IsOwnedByLocalPlayer() || !t || t->classId == 51 || values.targetSlot >= 10000)
        return;
    attackRequestTick = Now();
    if (!attackRequestTick)
        attackRequestTick = 1;
    if (skillId)
        EmptyQueues();
    const int32_t pending = ThePetLinks().quickSlotPending ? ThePetLinks().quickSlotPending() : 0xFFFF;
    // The quick-slot form needs both the caller's wish and a pending value. It uses opcode 196 and
    // appends that value at byte 26, for 28 bytes; the common form is opcode 9 with 26 bytes.
    const bool fromSlot = quickSlot && pending != 0xFFFF;
    uint8_t p[28] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), fromSlot ? 196 : 9, fromSlot ? 22 : 20);
    Put16(p, 6, static_cast<uint16_t>(t->objectId));
    Put32(p, 10, skillId);
    for (int i = 0; i < 3; ++i)
        PutF32(p, 14 + 4 * i, values.position[i]);
    if (fromSlot)
        Put16(p, 26, static_cast<uint16_t>(pending));
    SendRequest(p, fromSlot ? 28 : 26);
    // The skill is spent with this request, so the next one is a plain attack unless skillId is
    // set again.
    skillId = 0;
}

// True means the request was built and handed on, not that the connection took it: the result of
// SendRequest is not passed back.
bool TcPet::SendSkillRequest(int32_t skill, bool quickSlot) {
    static constexpr int32_t kSkills[12] = {700101, 700102, 700103, 700201, 700202, 700203,
                                            700301, 700302, 700303, 700401, 700402, 700403};
    bool known = false;
    for (int32_t s : kSkills)
        known = known || s == skill;
    if (!known || !IsOwnedByLocalPlayer())
        return false;
    // The last three skills are for riding, and body kinds 6 and 7 are the ones for which
    // PetRideSet has a set.
    if (skill >= 700401 && look.bodyKind != 6 && look.bodyKind != 7)
        return false;
    const int32_t pending = ThePetLinks().quickSlotPending ? ThePetLinks().quickSlotPending() : 0xFFFF;
    // As with attacks, a pending quick slot changes the opcode, here from 60 to 197, and adds two
    // bytes, from 30 to 32. Bytes 10 to 17 stay zero in both forms.
    const bool fromSlot = quickSlot && pending != 0xFFFF;
    uint8_t p[32] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), fromSlot ? 197 : 60, fromSlot ? 26 : 24);
    Put32(p, 6, skill);
    for (int i = 0; i < 3; ++i)
        PutF32(p, 18 + 4 * i, values.position[i]);
    if (fromSlot)
        Put16(p, 30, static_cast<uint16_t>(pending));
    SendRequest(p, fromSlot ? 32 : 30);
    return true;
}

void TcPet::SendPetCommand(uint8_t command) {
    if (!IsOwnedByLocalPlayer())
        return;
    uint8_t p[7];
    PutRequestHeader(p, static_cast<uint16_t>(objectId), 4180, 1);
    p[6] = command;
    SendRequest(p, sizeof p);
}

// ---- frame ----
void TcPet::UpdateFade() {
    if (StepFade(&alpha, &fadeDir, GetFrameClock().deltaSeconds * kFadeRate))
        visible = 0;
}

// Blends from the rotation at the start of the turn to the target. At 60 frames a second progress
// grows by about 0.133 a call, so the eighth call passes 1 and ends the turn.
void TcPet::UpdateTurn() {
    if (!model)
        return;
    gfx::D3DXQUATERNION q;
    gfx::D3DXQuaternionSlerp(&q, &turnFrom, &turnTo, turnT);
    gfx::D3DXMatrixRotationQuaternion(&model->modelMatrix, &q);
    turnT += GetFrameClock().deltaSeconds * kTurnRate;
    if (turnT > 1.0f) {
        turnT = 0;
        turning = 0;
        // Sets the exact matrix, as the last blend was made with a progress short of 1.
        model->modelMatrix = targetRotation;
    }
}

void TcPet::UpdateVisibility() {
    // Stays 1 when there is no local character to measure from.
    near_ = 1;
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* own = lp ? lp->PlayerObject() : nullptr;
    float me[3];
    if (!own || !PositionOf(own, me))
        return;
    const float d = PlanarDistance(me, values.position);
    const uint32_t now = GetViewDistance() >= d ? 1 : 0;
    // visible stays 1 during a fade-out so that Draw keeps drawing the pet. A pet that comes back
    // into range meanwhile matches visible, so the fade-out runs on, and the fade-in begins once
    // visible has been cleared.
    if (now != visible) {
        if (now) {
            visible = 1;
            fadeDir = 1.0f;
        } else if (fadeDir >= 0.0f) {
            fadeDir = -1.0f;  // fades out; the fade clears visible at its end
        }
    }
    near_ = d <= 100.0f ? 1 : 0;
}

// Handles the owner's warp first, then overdue requests, and after them the light, fade, pulse,
// visibility, turn and animation.
void TcPet::FrameUpdate() {
    const uint32_t now = Now();
    if (warpPending) {
        warpPending = false;
        Appear(1);
    }
    const float dt = GetFrameClock().deltaSeconds;
    // The unsigned difference stays right when the millisecond clock wraps past its end.
    if (moveRequestTick && now - moveRequestTick > kPetRequestWatchMs) {
        // Cleared before the branch, because SendMoveRequest sets a fresh tick that must survive.
        moveRequestTick = 0;
        // Mode 1 finds just the owner, so a move towards a monster that got no answer ends in
        // ReturnToOwner.
        OBJECT* owner = GetTargetObject(values.targetSlot, 1);
        float at[3];
        if (owner && IsWithinReach(values.targetSlot) && PositionOf(owner, at))
            SendMoveRequest(at);
        else
            ReturnToOwner();
    }
    // An overdue attack has three ways on: a target lost or 125 units away brings the pet back,
    // one beyond attack range is walked to, and one in range is struck again. The last two restart
    // the 5000 ms watch.
    if (attackRequestTick && now - attackRequestTick > kPetRequestWatchMs) {
        float at[3];
        if (!IsAttackable(values.targetSlot) || !IsWithinReach(values.targetSlot)) {
            ReturnToOwner();
            attackRequestTick = 0;
        } else if (!IsInAttackRange() && PositionOf(ObjectAt(values.targetSlot), at)) {
            SendMoveRequest(at);
            values.action = PetAct::kAttack;
            values.command = PetCmd::kApproach;
            motionState = PetMotionState::kStanding;
            stateMachine->ChangeState(&TcPetStand::Instance());
            attackRequestTick = now;
        } else if (CanStrikeTarget()) {
            // The repeat goes out as a plain attack, which also spares the queues that
            // SendAttackRequest empties for a skill.
            skillId = 0;
            SendAttackRequest(false);
            values.action = PetAct::kAttack;
            values.command = PetCmd::kAttackAsked;
            motionState = PetMotionState::kStanding;
            stateMachine->ChangeState(&TcPetStand::Instance());
            attackRequestTick = now;
        } else {
            ReturnToOwner();
            attackRequestTick = 0;
        }
    }
    if (lightState == 2)
        BlendLight();
    if (fadeDir != 0.0f)
        UpdateFade();
    // Both differences are unsigned. With lightTick 1000 and now 1200 they are 200 and 4294967096,
    // so the light is refreshed. A tick up to 100 ms ahead of now fails the second test and waits.
    if (lightRefresh && (now - lightTick > 100 && lightTick - now > 100)) {
        lightTick = now;
        RefreshTerrainLight();
    }
    // The value swings between 0.2 and 0.5. It is set back to the bound before the direction
    // flips, so the next step starts inside the span. From its initial 0 it jumps to 0.2 and
    // starts to rise.
    if (mouseOver) {
        pulseScale += pulseDir * dt * kPulseRate;
        if (pulseScale > 0.5f) {
            pulseScale = 0.5f;
            pulseDir = -pulseDir;
        } else if (pulseScale < 0.2f) {
            pulseScale = 0.2f;
            pulseDir = -pulseDir;
        }
    }
    UpdateVisibility();
    if (turning)
        UpdateTurn();
    if (model && animation)
        if (D3DModel* m = ModelManager()) {
            animationResult = static_cast<uint32_t>(m->AdvanceAnimation(model));
            if (animationResult == 0xFFFC || animationResult == 0xFFFF)
                std::memset(motionSoundsPlayed, 0, sizeof motionSoundsPlayed);
        }
    if (visible && deathState == 0)
        OfferToCursor();
}

// Returns one static buffer shared by all pets: use the point before the next call. On success x
// and y are screen coordinates, and a negative z tells the caller to draw nothing.
const float* TcPet::LabelPoint() {
    static float point[3];
    float y = values.position[1] + kLabelNoHead;
    if (model && model->skeletonRoot && !headLooked) {
        // Set even when the bone is not found, so a skeleton without a head is searched once and
        // keeps the fixed height of 13.
        headLooked = true;  // looked up once: the skeleton stays with the model
        headBone = model->skeletonRoot->FindByName("Bip01 Head");
    }
    // The head's height in the model: the y of its bone matrix (the pose's, made by the draw).
    if (headBone && headBone->index < model->boneMatrices.size())
        y = values.position[1] + model->boneMatrices[headBone->index]._42 + 6.0f;
    point[0] = values.position[0], point[1] = y, point[2] = values.position[2];
    // On the screen through the device's view, projection and viewport (the frame's).
    gfx::IDirect3DDevice9* d = rozu::Engine().device;
    if (!d)
        if (CTextureFont* font = LabelFont())
            d = font->Device();
    float screen[3];
    bool behind = false;
    if (ProjectToScreen(d, point, screen, &behind)) {
        point[0] = screen[0] + 0.5f;
        point[1] = screen[1];
        point[2] = screen[2];
    } else if (behind) {
        point[2] = -1.0f;  // behind the eye: no label
    }
    return point;
}

void TcPet::DrawNameLabel() {
    DrawNameLabelWith(LabelFont());
}

void TcPet::DrawNameLabelWith(CTextureFont* font) {
    const float* p = LabelPoint();
    // Flags and mark are recorded before the font and depth tests, so they show that a label was
    // asked for even when no text appears.
    lastLabelFlags = targeted ? (kLabelOutlined | kLabelArrow) : kLabelOutlined;
    labelDrawn = true;
    if (font && p[2] >= 0.0f) {
        font->DrawLabel(p[0], p[1], p[2], kLabelColour, name, lastLabelFlags);
        // Screen y grows downwards, so subtracting 15 puts the caption above the name. The arrow
        // flag goes to the name alone.
        font->DrawLabel(p[0], p[1] - kCaptionRise, p[2], kCaptionColour, caption, kLabelOutlined);
    }
}

void TcPet::Draw() {
    labelDrawn = false;
    D3DModel* m = ModelManager();
    if (!m || !model || !animation)
        return;
    // Runs before the visibility test, so the pose keeps moving while the pet is out of sight, and
    // LabelPoint finds this frame's head height.
    m->AnimateWithRootMotion(model, animation, visible != 0);
    if (!visible || deathState == 3)
        return;
    if (deathState == 2) {
        m->QueueRenderBlended(model, slotIndex, deathFade + 1.1f, classId);
        return;
    }
    // A running fade takes precedence over the mouse pulse. The pulse of 0.2 to 0.5 is passed on
    // as 2.35 to 2.65.
    if (fadeDir != 0.0f)
        m->QueueRenderBlended(model, slotIndex, alpha, classId);
    else if (mouseOver)
        m->QueueRenderBlended(model, slotIndex, pulseScale + 2.15f, classId);
    else
        m->QueueRender(model, slotIndex, true);
    if (values.command != PetCmd::kRidden)
        DrawNameLabel();
}

CLIENT_LINK_TABLE(PetLinks, ThePetLinks(), send, quickSlotPending, resetPetWindows,
                  clearQuickSlotValues, buffEffect, attackEffect, hidePetGauge, ownerAttribute);
