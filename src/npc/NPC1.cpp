/*
 * Runs one non-player character on the client, from loading its model to drawing it. Control
 * enters through OnMessage: update messages go to FrameUpdate, draw messages to Draw, and messages
 * such as move, attack, cast and death set the action and message words and then switch the state
 * machine, whose states read them. The world matrix holds the position and modelMatrix the facing,
 * so a replaced model must be placed and turned again. Much of the code does nothing without a
 * model and a current animation, so both must exist before a status record is applied. Effects and
 * interface are reached through tables of function links that may be unset.
 */
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "model/BinContainer.h"
#include "world/terrain/CTerrain.h"
#include "npc/NPC1.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <set>

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "core/Texture.h"
#include "character/Pinokio.h"
#include "framework/CResourceMgr.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "npc/NpcLinks.h"
#include "npc/NpcOverlays.h"
#include "npc/NpcStates.h"
#include "npc/ObjectPositions.h"
#include "character/MotionNames.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

// The function kind of an NPC that gives quests.
constexpr int32_t kQuestFunctionKind = 2;

// The buff-area map and its two area-buff function kinds.
constexpr int32_t kBuffAreaMap = 801;
constexpr int32_t kAreaBuffJ = 163, kAreaBuffS = 164;

constexpr int kMonsterBodyKind = 3;
// The NPC record's type word (55: a faction-war NPC) and the word whose low byte is its side.
constexpr int kNpcRecordTypeAt = 60, kNpcRecordSideAt = 64;
constexpr int32_t kWarNpcRecordType = 55;
// Turn progress per second, not an angle: a full turn takes 1/8 of a second however far the NPC
// has to rotate.
constexpr float kTurnRate = 8.0f;
constexpr uint32_t kRandomTurnDegrees = 360;

// Copies the bytes instead of casting the pointer, because a field in a packed record need not be
// aligned. The caller must pass a non-null record with at least four bytes from the given offset.
int32_t RecordI32(const uint8_t* r, int at) {
    int32_t v;
    std::memcpy(&v, r + at, 4);
    return v;
}
float RecordF32(const uint8_t* r, int at) {
    float v;
    std::memcpy(&v, r + at, 4);
    return v;
}

// The model goes back to the model manager, its weapon to the add-on manager (the instance
// does not hold the add-on's use).
void ReleaseNpcModel(ModelInstance*& model) {
    // The pointer comes in by reference and is null afterwards, so a second call on the same
    // member does nothing.
    if (!model)
        return;
    // The weapon has to go first: its pointer is stored in the instance and could not be read once
    // the instance is deleted.
    if (model->weaponAddOn)
        if (D3DAddOn* a = AddOnManager())
            a->Release(model->weaponAddOn);
    model->weaponAddOn = nullptr;
    if (D3DModel* m = ModelManager())
        m->DeleteInstance(model);
    model = nullptr;
}

}  // namespace

// The table is a function-local static, built on first use, so code that runs during static
// initialisation can already fill it. Callers in this file test a link for null before calling it.
NpcEffectLinks& NpcEffects() {
    static NpcEffectLinks links;
    return links;
}
NpcInterfaceLinks& NpcInterface() {
    static NpcInterfaceLinks links;
    return links;
}

// Searches the table from the front and returns the first match. Number 0 finds nothing, even if a
// record holds a zero number. The result points into the table itself, so it must not be freed or
// kept past a reload of the table.
const uint8_t* FindNpcData(int32_t npcNumber) {
    for (const Table7860Record& r : GameData().table7860)
        if (r.I32(NpcDataField::kNumber) == npcNumber && npcNumber != 0)
            return r.bytes;
    return nullptr;
}

// Returns how many NPCs really changed animation. One that is already playing the motion is not
// counted, because PlayMotion answers false for it.
int PlayMotionOnNpcs(int32_t npcNumber, int motion, int playMode) {
    int played = 0;
    ForEachObjectOfClass(kNpcClass, [&](OBJECT* o) {
        auto* n = dynamic_cast<NPC1*>(o);
        if (n && n->npcNumber == npcNumber && n->PlayMotion(motion, playMode))
            ++played;
    });
    return played;
}

// Takes ten bytes: four 16-bit words at 0, 2, 4 and 6, then single bytes at 8 and 9. A null
// pointer gives the record's default values; the length is the caller's to guarantee.
NpcCastingRecord NpcCastingRecord::Read(const uint8_t* p) {
    NpcCastingRecord r;
    if (!p)
        return r;
    std::memcpy(&r.skill, p, 2);
    std::memcpy(&r.word, p + 2, 2);
    std::memcpy(&r.kind, p + 4, 2);
    std::memcpy(&r.seconds, p + 6, 2);
    r.cancelMask = p[8];
    r.gauge = p[9];
    return r;
}

NPC1::NPC1(int32_t entityId, int32_t layerIn, int32_t classIdIn)
    : TcBaseFsm(entityId), OBJECT(classIdIn, false) {
    layer = layerIn;
    const uint32_t now = platform::base::timeGetTime();
    // Both clocks start at the same moment, so the first difference taken between them does not
    // count time from before the NPC existed.
    buffClockNow = buffClockLast = now;
}

// Leaves the entity manager before anything is released, so a lookup by id cannot reach a
// half-dismantled NPC. The model, quest marks, orbs and ground circle are then given back through
// their own release methods.
NPC1::~NPC1() {
    EntityManager::GetInstance().RemoveEntity(this);
    HideCaptainMarker();
    ReleaseNpcModel(model);
    ReleaseQuestMarkAddOns();
    ReleaseOrbs();
    // The local player forgets this slot (a target or a remembered attacker).
    if (LocalPlayerLink* p = LocalPlayer())
        if (OBJECT* own = p->PlayerObject())
            own->OnMessage(0, 0, slotIndex);
    action = 1;
    msgParam = msgExtra = 0;
    ReleaseStateMachine();
    ClearEffect();
    ReleaseArea();
}

// The pointer is cleared even when no release link is set, so calling this again is harmless.
// LoadModel relies on that when it swaps one circle for another.
void NPC1::ReleaseArea() {
    if (area && NpcEffects().releaseArea)
        NpcEffects().releaseArea(area);
    area = nullptr;
}

void NPC1::Update() {
    if (stateMachine)
        stateMachine->Update();
}

bool NPC1::HandleMessage(const Telegram& telegram) {
    // Without a state machine the telegram is reported as not handled.
    return stateMachine && stateMachine->HandleMessage(telegram);
}

// ---- the shared motion helper's view ----
uint32_t NPC1::AdvanceAnimation() {
    D3DModel* m = ModelManager();
    if (!m || !model || !currentAnim)
        return 0;
    return static_cast<uint32_t>(m->AdvanceAnimation(model));
}
void NPC1::ClearMotionWords() {
    attacking = 0;
    moving = 0;
}
void NPC1::ClearAction() {
    std::memset(motionSoundsPlayed, 0, sizeof motionSoundsPlayed);
}
void NPC1::ClearBusy() {
    hitFramesDone[0] = 0;
}
int NPC1::PlayMode() {
    return model ? model->playMode : 0;
}
void NPC1::ZeroRootMotion() {
    // PlayMotion calls this so that travel left from the previous motion is not applied to the new
    // one; Draw fills the values again in pass 0.
    rootTravel[0] = rootTravel[1] = rootTravel[2] = 0;
}

// ---- set-up ----
void NPC1::LoadModel(int32_t number) {
    dead = 0;
    hp = 100;
    partDesc = ModelPartDesc{};
    partDesc.classIndex = 1;
    partDesc.bodyKind = kMonsterBodyKind;
    partDesc.number = number;
    npcNumber = number;
    if (number == 15121 || number == 15122)
        captainSide = number == 15121 ? 2 : 1;
    // The animations were loaded for the old model's skeleton, so the table has to be emptied
    // whenever the model changes; ReplaceModel does the same.
    motionAnims.fill(nullptr);
    ReleaseNpcModel(model);
    // Builds from a copy, so partDesc keeps the values set above for MakeMotionFileName, which
    // reads it each time a motion is loaded.
    ModelPartDesc build = partDesc;
    model = CreateCharacterModel(build);
    modelMissing = model == nullptr;
    // One set shared by all NPCs: a missing model is logged once per number, not once per spawned
    // NPC.
    static std::set<int32_t> loggedMissing;
    if (modelMissing && loggedMissing.insert(number).second)
        LogLine("npc model missing : %d", number);
    if (model && model->skeletonRoot) {
        model->ownerIndex = slotIndex;
        // Sets the current animation directly, since ApplyStatus, Draw and several messages refuse
        // to work while it is null.
        if (LoadMotionSlot(22))
            currentAnim = motionAnims[22];
        char weapon[32];
        // The number is padded to five digits: 218 looks for WCS00218.mdl. The file test below
        // lets a number without such a file simply go without a weapon.
        std::snprintf(weapon, sizeof weapon, "WCS%05d.mdl", number);
        if (D3DAddOn* a = AddOnManager())
            if (platform::fs::IsRegularFile(ModelDataPath("mesh", weapon)))
                model->weaponAddOn = a->Load(weapon);
        if (IsPlayerCloneNpc(number))
            AttachWeaponTrailModel(number);
    }
    if (const uint8_t* rec = FindNpcData(number)) {
        std::memcpy(name, rec + NpcDataField::kName, sizeof name);
        // The field is copied at full width and may arrive without a terminator, so the last byte
        // is forced to zero.
        name[sizeof name - 1] = 0;
        attackKind = rec[NpcDataField::kAttackKind];
        int16_t lv;
        std::memcpy(&lv, rec + NpcDataField::kLevel, 2);
        level = lv;
        for (int i = 0; i < 8; ++i)
            functionKinds[i] = RecordI32(rec, static_cast<int>(NpcDataField::kFunctionKinds) + 4 * i);
    }
    if (functionKinds[0] == 11)
        SetEffect(0);
    // The buff-area map: kinds 163 and 164 lay a circle under the NPC (the last one stays).
    if (GetMapNumber() == kBuffAreaMap && NpcEffects().createArea)
        for (int32_t kind : functionKinds)
            if (kind == kAreaBuffJ || kind == kAreaBuffS) {
                // If both kinds are present the loop comes here twice; releasing first keeps the
                // earlier circle from being left behind without an owner.
                ReleaseArea();
                area = NpcEffects().createArea(kind == kAreaBuffJ ? 0 : 1);
            }
    if (const auto& mark = NpcInterface().questMark)
        questMark = mark(number);
    // An NPC that gives quests wears one of the four marks above its head.
    ReleaseQuestMarkAddOns();
    // TypeQuery works from npcNumber, and the search from functionKinds, so this test has to stay
    // after both are filled in above.
    if (TypeQuery() == 1 && std::find(std::begin(functionKinds), std::end(functionKinds),
                                      kQuestFunctionKind) != std::end(functionKinds))
        LoadQuestMarkAddOns();
    specialState = poseKind = 0;
}

void NPC1::LoadQuestMarkAddOns() {
    // The files are not in number order: index 1 is ACS795 and index 2 is ACS798. Sorting the list
    // would change which mark an index shows.
    static const char* const kFiles[4] = {"ACS796.mdl", "ACS795.mdl", "ACS798.mdl", "ACS797.mdl"};
    D3DAddOn* a = AddOnManager();
    if (!a)
        return;
    // Only empty slots are loaded, so a repeated call does not take a second use of a mark already
    // held. A missing file leaves its slot null.
    for (int i = 0; i < 4; ++i)
        if (!questMarkAddOns[i] && platform::fs::IsRegularFile(ModelDataPath("mesh", kFiles[i])))
            questMarkAddOns[i] = a->Load(kFiles[i]);
}

void NPC1::ReleaseQuestMarkAddOns() {
    D3DAddOn* a = AddOnManager();
    for (AddOnMesh*& mesh : questMarkAddOns) {
        if (mesh && a)
            a->Release(mesh);
        mesh = nullptr;
    }
}

int NPC1::InitStateMachine() {
    // The machine is created once and kept; a later call just puts the stand and global states
    // back. The states are shared instances, so whatever differs between NPCs has to be kept in
    // the NPC.
    if (!stateMachine)
        stateMachine = std::make_unique<TcStateMachine<NPC1>>(this);
    stateMachine->SetCurrentState(&TcNpcStand::Instance());
    stateMachine->SetGlobalState(&TcNpcGlobal::Instance());
    return 1;
}

void NPC1::ReleaseStateMachine() {
    stateMachine.reset();
}

void NPC1::ApplyStatus(const uint8_t* r) {
    if (!r)
        return;
    // An NPC that cannot be animated is given hp 0, which the hp query of message kGone then
    // reports as dead.
    if (!model || !currentAnim) {
        hp = 0;
        return;
    }
    // Once hp is 0 it stays 0 here, so a late status record does not bring a dead NPC back to
    // life.
    if (hp != 0)
        hp = RecordI32(r, 8);
    maxHp = RecordI32(r, 12);
    if (hp < 0)
        hp = 0;
    // Keeps hp within 0 and maxHp: 120 of 100 becomes 100. With a maxHp of -5, an hp of 0 counts
    // as above the maximum, and the inner test makes the result 0 instead of -5.
    if (hp > maxHp)
        hp = maxHp < 0 ? 0 : maxHp;
    const float dx = RecordF32(r, 32), dz = RecordF32(r, 36);
    // A zero direction gives no heading to build a matrix from, so the NPC gets a random one in
    // whole degrees from 0 to 359; 90, for example, becomes about 1.571 radians.
    if (dx == 0.0f && dz == 0.0f) {
        const float angle = static_cast<float>(std::rand() % kRandomTurnDegrees) * 3.141592f / 180.0f;
        gfx::D3DXMatrixRotationY(&model->modelMatrix, angle);
    } else {
        const gfx::D3DXVECTOR3 at = Position();
        model->modelMatrix = MakeFacingMatrix(at, gfx::D3DXVECTOR3(at.x + dx, at.y, at.z + dz));
    }
    // Keeps the turn's goal in step with the new facing: StepTurn copies this matrix when a turn
    // ends, and an old goal would swing the NPC back.
    targetOrientation = model->modelMatrix;
}

bool NPC1::LoadMotionSlot(int motion) {
    if (motion < 0 || motion >= kNpcMotionSlots || !model || !model->Skeleton())
        return false;
    // True means the slot holds an animation, whether loaded now or earlier; nothing starts
    // playing here. A failed load leaves the slot null, so the next call tries again.
    if (motionAnims[static_cast<size_t>(motion)])
        return true;
    const std::string file = MakeMotionFileName(partDesc, motion);
    if (file.empty())
        return false;
    motionAnims[static_cast<size_t>(motion)] = Animations().LoadAni(file, model->Skeleton(), false);
    return motionAnims[static_cast<size_t>(motion)] != nullptr;
}

bool NPC1::PlayMotion(int motion, int playMode) {
    // Motion numbers come from the server's records: anything outside the table is refused.
    if (motion < 0 || motion >= kNpcMotionSlots)
        return false;
    D3DModel* m = ModelManager();
    if (!m || !model || !model->skeletonRoot)
        return false;
    auto& slots = motionAnims;
    // Fills one slot from another motion's file, and only while that slot is empty. The fallbacks
    // below can therefore be tried in order, the first that loads winning.
    auto loadFrom = [&](int into, int from) {
        if (slots[static_cast<size_t>(into)])
            return;
        const std::string file = MakeMotionFileName(partDesc, from);
        if (!file.empty())
            slots[static_cast<size_t>(into)] = Animations().LoadAni(file, model->Skeleton(), false);
    };
    LoadMotionSlot(motion);
    if (motion == 21)
        loadFrom(21, 11);
    // Motion 22 tries its own file, then those of 13 and 23, and last the record already in slot
    // 23, which may itself have come from file 14.
    if (motion == 22) {
        loadFrom(22, 13);
        loadFrom(22, 23);
        if (!slots[22])
            slots[22] = slots[23];
    }
    if (motion == 23)
        loadFrom(23, 14);
    if (!slots[22] && slots[23])
        slots[22] = slots[23];
    AniRecord* rec = slots[static_cast<size_t>(motion)];
    if (!rec)
        return false;
    // Compares records, not motion numbers. If slot 22 was filled from slot 23, asking for 22
    // while 23 plays returns false and the animation runs on without a restart.
    if (rec == currentAnim)
        return false;
    m->SetAnimation(model, rec, static_cast<uint8_t>(playMode));
    currentAnim = rec;
    // Starts the new animation from its beginning and clears the wrap mark, which would otherwise
    // still describe the previous one.
    model->time = 0;
    model->wrapped = 0;
    ZeroRootMotion();
    model->ticksPerSecond = rec->TicksPerSecond();
    return true;
}

// The tests run in order. Numbers 0 to 9999 are type 1 without looking at the server record, and
// two number ranges are type 3. The rest depends on the record's type word, and an NPC with no
// record ends as type 2.
int NPC1::TypeQuery() const {
    if (npcNumber >= 0 && npcNumber <= 9999)
        return 1;
    if ((npcNumber >= 15269 && npcNumber <= 15271) || (npcNumber >= 15278 && npcNumber <= 15292))
        return 3;
    int32_t recordType = 0;
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId))
        recordType = RecordI32(e->record, kNpcRecordTypeAt);
    // The faction guardians: with no war going on they are hostile.
    if (recordType == 56 || recordType == 57)
        return 2;
    // Type word 55 counts as type 1 on map 4001 alone; on any other map it falls through to 2.
    if (GetMapNumber() == 4001 && recordType == kWarNpcRecordType)
        return 1;
    return 2;
}

int32_t NPC1::WarMarkerCode(int32_t number) {
    // Five numbers map to repeated digits: 15457 gives 11, 15458 gives 22, and so on to 15461,
    // which gives 55. Anything else gives 255.
    return number >= 15457 && number <= 15461 ? 11 * (number - 15456) : 255;
}

void NPC1::AddWarMapMarker() const {
    if (!model || !NpcInterface().addWarMarker)
        return;
    NpcWarMarker m;
    // The marker is filed under the object id; the kDie message removes it by the same id.
    m.id = static_cast<int32_t>(objectId);
    const gfx::D3DXVECTOR3 at = Position();
    m.x = at.x;
    m.y = at.y + 1.0f;
    m.z = at.z;
    m.code = WarMarkerCode(npcNumber);
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId))
        m.side = RecordI32(e->record, kNpcRecordSideAt) & 0xFF;
    NpcInterface().addWarMarker(m);
}

void NPC1::ReplaceModel(ModelInstance* next) {
    // The same pointer must be let through untouched, because the release below would delete the
    // very model that is to be kept.
    if (next == model)
        return;
    ReleaseNpcModel(model);
    // The NPC now owns the new model. Null is accepted: the old model is still released, and the
    // NPC stays without one.
    model = next;
    modelMissing = model == nullptr;
    motionAnims.fill(nullptr);
    currentAnim = nullptr;
    if (!model)
        return;
    model->ownerIndex = slotIndex;
    LoadMotionSlot(22);
    // Motion must come before the status below: ApplyStatus sets hp to 0 when there is no current
    // animation, and this method has just cleared it.
    PlayMotion(21, kPlayLoop);
    if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId)) {
        const float p[3] = {RecordF32(e->record, 16), RecordF32(e->record, 20),
                            RecordF32(e->record, 24)};
        // Place comes before ApplyStatus because the facing matrix is built from the position, and
        // the new model does not have the old one's.
        Place(p);
        ApplyStatus(e->record);
    }
}

// ---- placement and facing ----
gfx::D3DXVECTOR3 NPC1::Position() const {
    // Without a model the answer is the world origin, which a caller cannot tell from a real
    // position there.
    if (!model)
        return {0, 0, 0};
    return {model->world._41, model->world._42, model->world._43};
}

void NPC1::SetPosition(float x, float y, float z) {
    if (!model)
        return;
    model->world._41 = x;
    model->world._42 = y;
    model->world._43 = z;
}

void NPC1::Place(const float* p) {
    // A point off the world is no place: it would become the ground height's integer, the
    // terrain's cell and the camera's target.
    if (!model || !p || !IsWorldPoint(p[0], p[1], p[2]))
        return;
    // Placing hides the NPC at zero opacity, so the next UpdateVisibility within view distance
    // starts a fade-in instead of letting it pop up.
    shown = 0;
    alpha = 0;
    fadeDir = 0;
    // Keeps the whole part of the height that was passed in, so 12.9 becomes 12. This is what
    // message 1121 answers, not the terrain height found below.
    groundHeight = static_cast<int32_t>(p[1]);
    float y = p[1];
    if (CTerrain* t = CurrentTerrain()) {
        gfx::D3DXVECTOR3 at(p[0], p[1], p[2]);
        TerrainCellPos cell;
        if (t->GetTopHeight(at, &cell))
            y = at.y;
    }
    SetPosition(p[0], y, p[2]);
    if (model->skeletonRoot) {
        AniRecord* keep = currentAnim;
        // PlayMotion refuses the animation that is already current, so it is cleared to force a
        // restart. If motion 21 cannot be played, the old animation is put back, since a null one
        // would stop drawing.
        currentAnim = nullptr;
        if (!PlayMotion(21, kPlayLoop))
            currentAnim = keep;
    }
    if (TypeQuery() == kTypeOwnsEffect && NpcEffects().followParticle)
        NpcEffects().followParticle(slotIndex);
}

void NPC1::FaceTowards(const gfx::D3DXVECTOR3& to) {
    if (!model)
        return;
    turning = 1;
    turnT = 0;
    // The turn starts from the facing of this moment, so a call in the middle of a turn continues
    // smoothly from the half-turned pose.
    gfx::D3DXQuaternionRotationMatrix(&turnFrom, &model->modelMatrix);
    targetOrientation = MakeFacingMatrix(Position(), to);
    gfx::D3DXQuaternionRotationMatrix(&turnTo, &targetOrientation);
}

void NPC1::StepTurn(float dt) {
    if (!model || !turning)
        return;
    // Progress runs from 0 to 1. With frames of 0.05 seconds each step adds 0.4: 0.4, 0.8, then
    // 1.2, which ends the turn on the third frame.
    turnT += dt * kTurnRate;
    if (turnT >= 1.0f) {
        turning = 0;
        turnT = 0;
        // The last step copies the goal matrix itself, so no interpolation error is left in the
        // final facing.
        model->modelMatrix = targetOrientation;
        return;
    }
    gfx::D3DXQUATERNION q;
    gfx::D3DXQuaternionSlerp(&q, &turnFrom, &turnTo, turnT);
    gfx::D3DXMatrixRotationQuaternion(&model->modelMatrix, &q);
}

// ---- the frame ----
void NPC1::UpdateVisibility() {
    LocalPlayerLink* p = LocalPlayer();
    OBJECT* own = p ? p->PlayerObject() : nullptr;
    if (!own) {
        // With no own character there is nothing to measure distance from, so the NPC is shown at
        // full opacity at once.
        shown = 1;
        alpha = 1;
        return;
    }
    float at[3] = {0, 0, 0};
    if (!own->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(at), 0))
        return;
    const gfx::D3DXVECTOR3 me = Position();
    // Distance is measured on the ground plane; a difference in height does not count. Message 0
    // hands out the address of this value.
    distance = std::hypot(at[0] - me.x, at[2] - me.z);
    const bool visible = distance <= GetViewDistance();
    if (visible && fadeStep == NpcFade::kHidden && !dead)
        fadeStep = NpcFade::kNormal;
    if (visible && !shown) {
        shown = 1;
        fadeDir = 1.0f;
    } else if (!visible && shown) {
        // Shown stays set while the NPC fades out, so it is still drawn; StepFade clears it later.
        fadeDir = -1.0f;
    }
}

void NPC1::StepFade(float dt) {
    // The leading colons pick the free helper; without them the name would find this method. The
    // helper gets twice the elapsed seconds, and its true result ends the NPC's visible time.
    if (::StepFade(&alpha, &fadeDir, dt * 2.0f))
        shown = 0;
}

void NPC1::FrameUpdate() {
    if (!model)
        return;
    const float dt = GetFrameClock().deltaSeconds;
    // The fade moves before UpdateVisibility runs, so a fade begun in this frame takes its first
    // step in the next one.
    if (fadeDir != 0.0f)
        StepFade(dt);
    // The shake fades by 3 per second and stops at 0; a shake of 1 is gone after a third of a
    // second.
    model->hitShake = std::max(0.0f, model->hitShake - 3.0f * dt);
    UpdateVisibility();
    if (turning)
        StepTurn(dt);
    Update();
    if (fadeStep == NpcFade::kNormal && !petrified)
        OfferToCursor();
    TickDamageOverTime(platform::base::timeGetTime());
    // The cast and the balloons run out here, whether or not the NPC is drawn this frame.
    StepCastingGauge();
    StepBalloons(NpcOverlayNow());
}

// Under the mouse the NPC becomes the cursor's hovered object when it is the nearest one
// offered this frame (by view depth), so that a click selects, attacks or talks to it.
void NPC1::OfferToCursor() {
    if (!shown || !model || !model->parts[0])
        return;
    Cursor* cursor = TheCursor();
    if (!cursor)
        return;
    CursorPickRecord pick;
    // The bounds are three minimums followed by three maximums, relative to the NPC. Adding the
    // position gives a world box that does not rotate with the NPC's facing.
    const float* b = model->parts[0]->bounds;
    const gfx::D3DXVECTOR3 at = Position();
    const float p[3] = {at.x, at.y, at.z};
    for (int i = 0; i < 3; ++i) {
        pick.boxMin[i] = p[i] + b[i];
        pick.boxMax[i] = p[i] + b[3 + i];
    }
    const InputPoint mouse = MousePosition();
    pick.screenX = mouse.x;
    pick.screenY = mouse.y;
    if (CDirectX* app = DirectX()) {
        const auto& v = app->viewMatrix.m;
        // The z of the position in view space, taken from the third column of the view matrix:
        // depth along the camera's direction, not straight-line distance.
        pick.distance = p[0] * v[0][2] + p[1] * v[1][2] + p[2] * v[2][2] + v[3][2];
    }
    // The cursor's hover notice (1011) sets mouseOver during an accepted offer: the log line
    // compares with the state before it.
    const int32_t was = mouseOver;
    const int32_t over = cursor->OnMessage(kCursorMsgWorldOffer, reinterpret_cast<intptr_t>(&pick),
                                           slotIndex) != 0
                             ? 1
                             : 0;
    if (over && !was)
        LogLine("npc under the mouse : %d", static_cast<int>(objectId));
    mouseOver = over;
}

void NPC1::Draw(int pass) {
    // Pass 0 animates the model and queues it, pass 1 draws the overlays and captain marker. The
    // animation must not be stepped in both, or it would run at double speed.
    D3DModel* m = ModelManager();
    if (!m || !model || !currentAnim || !model->skeletonRoot)
        return;
    const float dt = GetFrameClock().deltaSeconds;
    if (pass == 0) {
        // Runs for an NPC out of view too, before the hidden test below, so the root travel is
        // fresh in every pass 0.
        const gfx::D3DXVECTOR3 travel = m->AnimateWithRootMotion(model, currentAnim, shown != 0);
        rootTravel[0] = travel.x;
        rootTravel[1] = travel.y;
        rootTravel[2] = travel.z;
        // The travel moves the NPC itself: the root bone is drawn where the NPC stands.
        if (BoneNode* root = model->ModelRoot())
            root->local._43 = 0;
        // Placed before the return for hidden NPCs, so the circle still gets its position and is
        // told when the fade step is no longer 0.
        if (area && NpcEffects().placeArea) {
            const gfx::D3DXVECTOR3 p = Position();
            const float at[3] = {p.x, p.y, p.z};
            NpcEffects().placeArea(area, at, fadeStep == 0);
        }
        if (!shown || fadeStep == NpcFade::kHidden)
            return;
        // Past the dying step the model is blended by fadeValue. NPCs with holdFade set, numbers
        // 15410 to 15412 at death, keep the ordinary drawing.
        if (fadeStep > NpcFade::kDying && !holdFade)
            m->QueueRenderBlended(model, slotIndex, fadeValue, classId);
        else
            m->QueueRender(model, slotIndex, true);
        DrawLimbTrails();
    }
    if (pass == 1) {
        // The overlays are drawn by the overlay pass once the road's hover stage agrees with
        // them (see NpcOverlaysDrawn).
        if (NpcOverlaysDrawn())
            DrawOverlays();
        // orbsActive is tested on every round, so a StepOrb that clears it ends the loop at once.
        for (int i = 0; orbsActive && i < orbCount; ++i)
            StepOrb(i);
        DrawCaptainMarker();
        if (npcNumber == kPonytailNpc)
            UpdatePonytail();
        if (npcNumber == kSpecialModelNpc && NpcEffects().specialModel)
            NpcEffects().specialModel(this, specialEffectTime);
    }
    // The effect is drawn in both passes but gets the elapsed time in pass 0 only, so it advances
    // once per frame. An unset effectsOn link counts as effects being on.
    if (attachedEffect && NpcEffects().drawAttached &&
        (!NpcEffects().effectsOn || NpcEffects().effectsOn()))
        NpcEffects().drawAttached(attachedEffect, this, pass == 0 ? dt : 0.0f, !attachedPlaced);
}

void NPC1::AskElement() const {
    CLSock* sock = GameConnection();
    if (!sock)
        return;
    GamePacket p;
    p.SetHeader(static_cast<uint16_t>(OwnObjectId()), kNpcElementRequest, 4);
    // The copy fixes the payload at four bytes, matching the length given to the header; it goes
    // in directly after the six header bytes.
    const int32_t id = objectId;
    std::memcpy(p.bytes + 6, &id, 4);
    sock->SendPacket(p.bytes, p.Length());
}

// ---- messages ----
intptr_t NPC1::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // What param and extra mean depends on the kind: a number, a flag or a pointer cast to an
    // integer. Kinds not listed answer 1.
    switch (kind) {
        case 0:
            return reinterpret_cast<intptr_t>(&distance);
        case ObjectMessageKind::kDraw:
            Draw(static_cast<int>(param));
            return 1;
        case ObjectMessageKind::kUpdate:
            FrameUpdate();
            return 1;
        case ObjectMessageKind::kPositionQuery:
            // 0 and 1 are selectors for the world and facing matrices; any other value is taken as
            // the address of three floats to fill.
            if (param == 0)
                return model ? reinterpret_cast<intptr_t>(&model->world) : 0;
            if (param == 1)
                return model ? reinterpret_cast<intptr_t>(&model->modelMatrix) : 0;
            if (!model)
                return 0;
            {
                float* out = reinterpret_cast<float*>(param);
                const gfx::D3DXVECTOR3 p = Position();
                out[0] = p.x, out[1] = p.y, out[2] = p.z;
            }
            return 1;
        case NpcMessage::kPlace:
            Place(reinterpret_cast<const float*>(param));
            return 1;
        case NpcMessage::kMove: {
            // Cleared before the checks, so even a move that is then refused wipes the earlier
            // arrival marks.
            arrivedZ = arrivedX = 0;
            if (!model || !currentAnim || dead || !param)
                return 1;
            NpcMoveRecord move;
            std::memcpy(&move, reinterpret_cast<const void*>(param), sizeof move);
            // A move to a point off the world, or with a height off it, is not made.
            if (!IsWorldPoint(move.x, move.height, move.z))
                return 1;
            // A moving NPC cannot stay in a fade step, so an accepted move returns it to step 0 at
            // full fade value.
            if (fadeStep != 0) {
                fadeStep = 0;
                fadeValue = 1.0f;
            }
            // One record shared by all NPCs, so that msgParam outlives the sender's buffer. It
            // holds good only until the next accepted move of any NPC, so its contents must be
            // read before then.
            static NpcMoveRecord last;
            last = move;
            msgParam = reinterpret_cast<intptr_t>(&last);
            action = NpcAction::kMoving;
            if (stateMachine)
                stateMachine->ChangeState(&TcNpcMove::Instance());
            return 1;
        }
        case NpcMessage::kAttack:
            // An attack during a cast sets a flag that lets it past the busy test below; without
            // it, an NPC that is attacking or moving ignores the message.
            if (Casting())
                attackAfterCast = 1;
            if (!model || !currentAnim || dead || ((attacking || moving) && !attackAfterCast))
                return 1;
            msgParam = param;
            msgExtra = extra;
            action = NpcAction::kAttacking;
            if (stateMachine)
                stateMachine->ChangeState(&TcNpcAttack::Instance());
            return 1;
        case NpcMessage::kModel:
            return reinterpret_cast<intptr_t>(model);
        case NpcMessage::kHit:
            if (!model || !currentAnim)
                return 1;
            if (stunKind == 1 && (action == NpcAction::kStunStart ||
                                  action == NpcAction::kStunLoop || action == NpcAction::kStunEnd))
                return 1;
            // While casting, and for number 218, the action word stays as it is, but OnHit below
            // still handles the hit.
            if (!Casting() && npcNumber != 218)
                action = NpcAction::kHit;
            msgParam = param;
            msgExtra = extra;
            OnHit(reinterpret_cast<const void*>(param), reinterpret_cast<const void*>(extra));
            return 1;
        case NpcMessage::kSpeed: {
            const float* factor = reinterpret_cast<const float*>(param);
            // A factor of 1 is normal speed and 2 is double. A factor that fails the range test
            // leaves the present speed unchanged.
            if (model && factor && FloatWithin(*factor, kMaxNpcSpeedFactor))
                model->ticksPerSecond = *factor * kNormalAnimationSpeed;
            return 1;
        }
        case NpcMessage::kRevive:
            fadeStep = NpcFade::kFadingIn;
            action = NpcAction::kDead;
            return 1;
        case NpcMessage::kGone:
            // Two questions share this message: with extra 255 it asks whether hp is used up,
            // otherwise it returns the fade step.
            if (extra == 255)
                return hp < 1 ? 1 : 0;
            return fadeStep;
        case NpcMessage::kTypeQuery:
            return TypeQuery();
        case NpcMessage::kReplaceModel: {
            // The background loader's heap record; the receiver frees it.
            auto* built = reinterpret_cast<ModelBuildResult*>(param);
            if (!built)
                return 1;
            // The model passes to the NPC here; the record that carried it is freed separately on
            // the next line.
            ReplaceModel(static_cast<ModelInstance*>(built->model));
            delete built;
            return 1;
        }
        case 1121:
            return groundHeight;
        case NpcMessage::kOverlayAnchor: {
            // One buffer for all NPCs: the caller has to read the anchor before asking any NPC for
            // the next one.
            static float anchor[3];
            return OverlayAnchor(anchor, static_cast<int>(param)) ? reinterpret_cast<intptr_t>(anchor)
                                                                  : 0;
        }
        case NpcMessage::kDeviceRestored:
            RestoreBalloon();
            return 1;
        case NpcMessage::kHighlight:
            // The cursor's hover notice; the light and cursor changes are the picking's.
            mouseOver = param == 1 ? 1 : 0;
            return 1;
        case NpcMessage::kMouseOver:
            mouseOver = 1;
            return 1;
        case NpcMessage::kTargeted:
            // The own character's selection: the target box shows while it lasts, and an NPC
            // whose element is not known yet asks the server for it.
            if (param == 1 && !targeted)
                LogLine("npc targeted : %d", static_cast<int>(objectId));
            targeted = static_cast<int32_t>(param);
            // Sent on deselection as well, and again at each such message for as long as the
            // element is still 0.
            if (element == 0)
                AskElement();
            return 1;
        case NpcMessage::kDeviceLost:
            DropImageBalloon();
            LogLine("BALLOON - NPC1::OM_INVALIDATE");
            return 1;
        case NpcMessage::kDie:
            if (npcNumber >= 15410 && npcNumber <= 15412)
                holdFade = 1;
            // 0xFFFF means no target. This stands before the dead test, so a repeated death
            // message notifies the target again.
            if (lastTarget != 0xFFFF)
                if (OBJECT* o = ObjectAt(lastTarget))
                    o->OnMessage(1066, 1, slotIndex);
            // From here on a second death message changes nothing, so the dying state is not
            // entered afresh.
            if (dead)
                return 1;
            action = NpcAction::kDead;
            if (NpcInterface().removeWarMarker)
                if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId);
                    e && RecordI32(e->record, kNpcRecordTypeAt) == kWarNpcRecordType)
                    NpcInterface().removeWarMarker(static_cast<int32_t>(objectId));
            if (stateMachine)
                stateMachine->ChangeState(&TcNpcDead::Instance());
            return 1;
        case NpcMessage::kCast:
            // The start time and action are set before the state change, so the casting state
            // finds them ready.
            castStart = platform::base::timeGetTime();
            action = NpcAction::kCastStart;
            if (stateMachine)
                stateMachine->ChangeState(&TcNpcCasting::Instance());
            return 1;
        case NpcMessage::kStun:
            // With a stun pending the stun state is entered; otherwise the action word alone is
            // set to the end phase and the current state stays in place.
            if (stunPending) {
                action = NpcAction::kStunStart;
                if (stateMachine)
                    stateMachine->ChangeState(&TcNpcStun::Instance());
            } else {
                action = NpcAction::kStunEnd;
            }
            return 1;
        case 1149:
            // The low byte of param picks the field to set. The value is a signed byte, so 200 in
            // extra is stored as -56.
            if ((param & 0xFF) == 1)
                poseKind = static_cast<int8_t>(extra & 0xFF);
            else if ((param & 0xFF) == 2) {
                specialState = static_cast<int8_t>(extra & 0xFF);
                action = NpcAction::kPose;
                PlayMotion(NpcMotion::kDeath, kPlayOnce);
                // The pose's own look: state effect 1 or 2 in place of the attached effect.
                if (specialState == 1 || specialState == 2) {
                    // The old effect is released before the pointer is overwritten. If no
                    // stateEffect link is set, the NPC is left without an attached effect.
                    ClearEffect();
                    if (NpcEffects().stateEffect)
                        attachedEffect = NpcEffects().stateEffect(specialState);
                }
            }
            return 1;
        case 1150:
            // Answers the record's type word, the same one TypeQuery reads, or 0 when the parser
            // holds no record for this NPC.
            if (NpcRecordEntry* e = TheCharParser().NpcEntry(objectId))
                return RecordI32(e->record, 60);
            return 0;
        default:
            return 1;
    }
}

CLIENT_LINK_TABLE(NpcEffectLinks, NpcEffects(), effectsOn, fireBall, hitMark, skillHit,
                  createAttached, drawAttached, teamMark, stateEffect, releaseAttached, cloneOrb,
                  drawOrb, releaseOrb, orbsAbsorbed, orbRandom, limbTrail, hairStrip, createArea,
                  placeArea, releaseArea, followParticle, captainMark, specialModel);
CLIENT_LINK_TABLE(NpcInterfaceLinks, NpcInterface(), managerMessage, addSysMessage, warNotice,
                  startTimer, stopTimer, questMark, addWarMarker, removeWarMarker, balloonEvent);
