#pragma once
// TcPet: a player's pet (a spirit beast) in the world. It follows its owner, fights and buffs
// for it, can be ridden, dies and fades. Only the local player's pet sends requests and picks
// its own targets; every other pet mirrors what the server reports. Its behaviour over time is
// a state machine of the pet states (PetStates.h); the shared movement steps come through the
// PetStateView it implements.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "framework/EntityManager.h"
#include "framework/OBJECT.h"
#include "framework/TcComNpcState.h"
#include "model/ModelParts.h"
#include "npc/TcStateMachine.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct ModelInstance;
struct AniRecord;
struct BoneNode;
class CTextureFont;
class Pinokio;
class TcPet;

constexpr int32_t kPetClass = 47;
constexpr int32_t kPetLayer = 2;
constexpr int32_t kPetFirstId = 40000;
constexpr int32_t kPetNoSlot = 0xFFFF;
constexpr float kPetReach = 125.0f;
constexpr uint32_t kPetRequestWatchMs = 5000;
constexpr int kPetMaxHits = 5;  // an attack report carries at most five damages
constexpr uint32_t kPetSavedNone = 0xFFDDEE;
constexpr int kPetCaptionText = 1855;

namespace PetMsg {
constexpr int kDraw = 2;
constexpr int kUpdate = 8;
constexpr int kPosition = 1002;
constexpr int kMoveReply = 1003;
constexpr int kHighlight = 1011;
constexpr int kModel = 1024;
constexpr int kHit = 1025;
constexpr int kSpeed = 1031;
constexpr int kLooks = 1037;
constexpr int kResetLook = 1038;
constexpr int kDeathQuery = 1039;
constexpr int kLabelPoint = 1040;
constexpr int kAttackOwnersTarget = 1075;
constexpr int kTargeted = 1103;
constexpr int kAttackResult = 1111;
constexpr int kHitList = 1114;
constexpr int kCommand = 2009;
constexpr int kAttackOwnersTargetB = 4010;
constexpr int kAiMode = 1118719;
constexpr int kReplace = 8600001;
}  // namespace PetMsg

// The pet's command word: what it waits for.
namespace PetCmd {
constexpr int32_t kFollow = 0;
constexpr int32_t kTogether = 100;
constexpr int32_t kRidden = 2008;
constexpr int32_t kSkill = 2009;
constexpr int32_t kApproach = 2013;
constexpr int32_t kAttackAsked = 2014;
constexpr int32_t kAttacking = 2015;
constexpr int32_t kCorrecting = 2018;
}  // namespace PetCmd
// The pet's action word: what it should do next.
namespace PetAct {
constexpr int32_t kJoint = 0;
constexpr int32_t kFollow = 1;
constexpr int32_t kRide = 30;
constexpr int32_t kTogether = 100;
constexpr int32_t kAttack = 201;
constexpr int32_t kDead = 203;
constexpr int32_t kBuff = 204;
constexpr int32_t kBackAfter = 2006;
constexpr int32_t kUsingSkill = 2007;
}  // namespace PetAct
// The motion state of the pet's action record.
namespace PetMotionState {
constexpr int32_t kStanding = 1;
constexpr int32_t kWalkToOwner = 3;
constexpr int32_t kRunToOwner = 4;
constexpr int32_t kRidden = 30;
constexpr int32_t kJoint = 100;
constexpr int32_t kAttacking = 201;
constexpr int32_t kDead = 203;
constexpr int32_t kBuffing = 204;
constexpr int32_t kCorrecting = 2005;
constexpr int32_t kMoving = 2006;
constexpr int32_t kRiddenAgain = 2008;
}  // namespace PetMotionState

// The server's attack report as the pet reads it (the payload of the attack result, opcode 10,
// from its target id on).
struct PetAttackReport {
    static constexpr int kSize = 48;
    uint16_t targetId = 0;
    uint16_t word = 0;
    int32_t damage = 0;
    int32_t skillId = 0;
    int32_t attackKind = 0;
    float position[3] = {0, 0, 0};
    uint8_t critical = 0;  // the hit list's critical bits (bit 2 the first hit)
    uint8_t hitCount = 0;
    uint8_t result = 0;    // the attack result's code
    uint8_t lastByte = 0;
    // Reads what lies inside `size` bytes; a short report leaves the rest zero.
    static PetAttackReport Read(const uint8_t* p, int size);
};

struct PetAttackRecord {
    int32_t motion = 0;
    int32_t skillId = 0;
    int16_t damage = 0;
    uint16_t targetSlot = 0;
    uint8_t flag = 0;
    uint16_t word = 0;
    uint8_t lastByte = 0;
};

struct PetHitRecord {
    uint8_t hitKind = 0;
    int32_t damage = 0;
    uint8_t critical = 0;
};

struct PetSkillRequest {
    uint8_t kind = 0;  // 0 a skill use, 1 an attack skill
    int32_t skillId = 0;
    int32_t quickSlot = 0;
};

// The 40-byte body of the move request and of the server's move reply.
struct PetMoveBody {
    static constexpr int kSize = 40;
    uint8_t kind = 0;
    float position[3] = {0, 0, 0};
    float destination[3] = {0, 0, 0};
    float distance = 0;
    uint16_t targetId = 0;
    int32_t avoidId = 0;  // result 204: the 32-bit value at 36
    static PetMoveBody Read(const uint8_t* p);
    void Write(uint8_t* out40) const;
};

// The upper layers' part of a pet: the interface, the network and the own character.
struct PetLinks {
    // Sends a request packet (header included); false without a connection.
    bool (*send)(const uint8_t* packet, int size) = nullptr;
    // The pet quick-slot window's pending value (0xFFFF none).
    int32_t (*quickSlotPending)() = nullptr;
    // The pet windows' reset when the local player's pet has died.
    void (*resetPetWindows)(int32_t petId) = nullptr;
    // The pet quick-slot window forgets its pending values.
    void (*clearQuickSlotValues)() = nullptr;
    // The skill effects (shown only while the options show skill effects): a buff's on the
    // pet, a skill attack's from the pet at its target.
    void (*buffEffect)(int32_t petSlot, int32_t skill) = nullptr;
    void (*attackEffect)(int32_t petSlot, int32_t targetSlot, int32_t skill) = nullptr;
    // The party window hides a member's pet gauge.
    void (*hidePetGauge)(int32_t petId) = nullptr;
    // The owner's terrain attribute word (a mount needs the pet on the same kind of ground).
    int32_t (*ownerAttribute)(OBJECT* owner) = nullptr;
};
PetLinks& ThePetLinks();

class TcPet : public TcBaseFsm, public OBJECT, public PetStateView {
public:
    explicit TcPet(int32_t entityId);
    ~TcPet() override;

    // TcBaseFsm.
    void Update() override;
    bool HandleMessage(const Telegram& telegram) override;
    // OBJECT.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Set-up: 1 made, 0 not (no owner, a body kind outside 4..7 or a variant outside 0..2, no
    // model, or a ridden appear kind on a pet that cannot be ridden).
    int Create(int32_t ownerSlot, int bodyKind, const int32_t* appearKind, const char* name,
               const uint8_t* extra, int variant, bool faceCamera);
    void SetOwnerName(const char* ownerName);
    void SetLoyalty(float value);

    // Queries.
    OBJECT* GetTargetObject(int32_t slot, int mode) override;
    bool IsOwnedByLocalPlayer() override;
    bool IsAttackable(int32_t slot);
    bool IsWithinReach(int32_t slot);
    bool IsInAttackRange();
    bool IsTargetWithin(float d);
    float DistanceToOwner();
    bool CanStrikeTarget();
    int PlayMotionNumber(int motion, int playMode);
    void StartTurn(const float* origin, const float* aim);
    bool FindPathTo(const float* start, float* goal);
    bool PopWaypoint(float* out);
    platform::gfx::D3DXVECTOR3 Position() const;
    void SetPosition(float x, float y, float z);

    // PetStateView (the shared helpers' names, forwarded to the pet's own).
    PetStateValues& Values() override { return values; }
    void PlayMotion(int motion, int playMode) override { PlayMotionNumber(motion, playMode); }
    int FaceTowards(const float* from, const float* to) override {
        StartTurn(from, to);
        return 1;
    }
    bool FindPath(const float* from, const float* to) override;
    bool IsTargetInRange() override { return IsInAttackRange(); }
    bool IsAttackableNpc(int32_t slot) override { return IsAttackable(slot); }
    void MoveTo(const float* position) override { SendMoveRequest(position); }
    void ChangeState(PetStateKind state) override;
    void ClearPathAndTargets() override;
    // The chase step's path list is the queue of confirmed attacks (its target list the hits).
    bool PathEmpty() override { return attackQueue.empty(); }
    void AppendWaypoint(const float* position) override;
    void MarkOwnerRiding(OBJECT* owner) override;
    void SetLocalRidingSpeed(float factor) override;
    bool OwnerForward(OBJECT* owner, float* forward3) override;

    // Requests (the local player's pet only).
    void SendMoveRequest(const float* destination);
    void SendAttackRequest(bool quickSlot);
    bool SendSkillRequest(int32_t skillId, bool quickSlot);
    void SendPetCommand(uint8_t command);

    // Server results and commands.
    void OnMoveReply(const PetMoveBody& body);
    void OnMoveResult(const PetMoveBody& body);
    bool OnAttackResult(const PetAttackReport& report);
    int QueueAttack(const PetAttackReport& report, int32_t targetSlot);
    void QueueHits(PetAttackReport& report);
    void OnStatusResult(int32_t code);
    // The server corrects the pet's position: it walks there quickly (attacking: it attacks on).
    void Correct(const float* position, bool attacking);
    intptr_t OnCommand(intptr_t value, int subCommand);
    void ReturnToOwner();
    void AutoAcquireTarget();
    int32_t FindNearestMonster();
    int32_t PickAssistTarget();
    bool AcquireTarget(int kind);
    void DropRider();
    // Places the pet beside its owner again (mode 1 after the owner's warp, 0 the re-placement).
    void Appear(int mode);
    void EmptyQueues() {
        attackQueue.clear();
        hitQueue.clear();
    }
    void SetAiMode(int32_t mode);
    // Queued skills: the first one is asked for or walked to.
    void ProcessQueuedSkill();
    // The server's answer to a skill request: {skill id, result, flag}.
    void OnSkillReply(int32_t skill, uint8_t result, uint8_t flag);
    // The own character was struck: a defending pet goes for the attacker.
    void DefendOwner(int32_t attackerSlot);
    // The pet windows' re-placement tick (at most every 3,000 ms for all pets).
    void OnReplaceTick();
    // Equipment looks: one record (extra 0) or both item numbers (extra set); and a reset.
    void OnLooks(const uint8_t* data, intptr_t both);
    void ResetLook(intptr_t which);
    // Drops every queued attack skill and the pet quick-slot values.
    void DropAttackSkills();
    // Under the mouse: the pet offers itself to the cursor.
    void OfferToCursor();
    // A hit reached the pet (message 1025): the attacker's record and the hit source.
    void OnHit(const void* attackerRecord, const void* hitSource);
    // The confirmed attack's hits on the target: the queued hit records, or the attack's whole
    // damage as one hit when none was queued. The damage is split exactly among the hits.
    void DeliverHits(OBJECT* target);

    // Frame upkeep and drawing.
    void FrameUpdate();
    void Draw();
    void UpdateVisibility();
    void UpdateFade();
    void UpdateTurn();
    // The terrain's light under the pet (at most every 100 ms) and its blend.
    void RefreshTerrainLight();
    void TakeTerrainColour(const float* colour);
    void BlendLight();
    const float* LabelPoint();
    void DrawNameLabel();  // through the label font
    void DrawNameLabelWith(CTextureFont* font);

    TcStateMachine<TcPet>* Machine() const { return stateMachine.get(); }
    static uint32_t Now();

    std::unique_ptr<TcStateMachine<TcPet>> stateMachine;
    PetStateValues values;  // position, facing, owner and target slots, command and action
    float fadeDir = 1.0f;
    float alpha = 0;
    uint32_t visible = 1;
    uint32_t near_ = 0;
    float pulseScale = 0;
    float pulseDir = -1.0f;
    uint32_t mouseOver = 0;
    uint32_t targeted = 0;
    char name[20] = {};
    char caption[25] = {};
    float loyalty = 0;
    uint8_t loyaltyApplied = 0;
    int32_t lastAttackerSlot = kPetNoSlot;
    std::deque<PetAttackRecord> attackQueue;
    std::deque<PetHitRecord> hitQueue;
    std::deque<PetSkillRequest> skillQueue;
    std::vector<platform::gfx::D3DXVECTOR3> waypoints;
    std::map<int, AniRecord*> animationCache;
    ModelInstance* model = nullptr;
    AniRecord* animation = nullptr;
    ModelPartDesc look{};
    int32_t cellAttribute = 0;
    float attackRange = 14.0f;
    int32_t motionState = 0;
    int32_t loopMotion = 0;
    int32_t skillId = 0;
    int32_t damage = 0;
    int32_t hitFlags = 0;
    uint8_t hitKind = 0;
    int32_t flinch = 0;
    int32_t engage = 0;
    int32_t deathState = 0;
    float deathFade = 0;
    uint32_t moveRequestTick = 0;
    uint32_t attackRequestTick = 0;
    uint32_t stateTick = 0;
    uint32_t idleTick = 0;
    uint32_t ownerStillTick = 0;
    uint32_t lastSearchTick = 0;
    int32_t savedTargetSlot = kPetNoSlot;
    int32_t excludedTargetId = 0xEEEEEE;
    int32_t rideGoalSlot = kPetNoSlot;
    int32_t lastStateCode = 0;
    int32_t savedCommand = 0;
    int32_t aiMode = 0;
    int32_t rideMoveMark = 0;
    float rideGoal[3] = {0, 0, 0};
    float revisionTarget[3] = {0, 0, 0};  // the server's position correction
    bool replyDriven = false;
    bool warpPending = false;  // the owner warped: the pet is placed beside it again
    int32_t lastHitMarkKind = 0;  // the kind of the last hit mark asked for (2 normal, 3 critical)
    float lastSpeedFactor = 1.0f;  // the last mirrored move's pace  // the server's move reply started this move: no request again  // the ride move's 30, kept per pet
    uint8_t lightRefresh = 0;
    uint32_t lightTick = 0;
    uint8_t lightState = 0;  // 0 no colour taken yet, 1 steady, 2 blending
    float lightBlend = 0;
    float lightFrom[4] = {0, 0, 0, 0};
    float lightTo[4] = {0, 0, 0, 0};
    uint8_t hitFramesDone[kPetMaxHits] = {};
    uint8_t motionSoundsPlayed[6] = {};
    uint32_t animationResult = 0;
    int32_t turning = 0;
    float turnT = 0;
    platform::gfx::D3DXQUATERNION turnFrom{0, 0, 0, 1}, turnTo{0, 0, 0, 1};
    platform::gfx::D3DXMATRIX targetRotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint64_t ownerSerial = 0;          // the object last found in the owner's slot
    Pinokio* ownerCharacter = nullptr;  // ... and the character it is (null: none)
    BoneNode* headBone = nullptr;
    bool headLooked = false;
    // The last label drawn (for the tests and the log): its flags and whether one was drawn.
    uint32_t lastLabelFlags = 0;
    bool labelDrawn = false;
};

// Ride motion set r of a look: 0..3, -1 for a kind that cannot be ridden.
int PetRideSet(const ModelPartDesc& look);
int PetRideFirstMotion(int set);
// The joint motion the owner plays with the pet.
int PetJointMotion(const ModelPartDesc& look);
// The part number of a look item number: its digits from the ninth on (0 for fewer than nine).
int PetLookPartNumber(int32_t itemNumber);
// The process-wide saved command of the exit and options windows.
int32_t& PetWindowSavedCommand();
// The process-wide time of the last re-placement (0 none).
uint32_t& PetReplaceTick();
