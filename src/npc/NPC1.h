#pragma once
// NPC1: the world object of every monster and non-player character. The server decides what it
// does; the character parser turns the server's messages into this object's messages (place,
// move, attack, hit, die, cast, stun), which hand their records over and change the state of
// its state machine (NpcStates.h). The states animate, move the model by the animation's own
// root travel, land the hits at the hit frames and fade the dead.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character/BalloonState.h"
#include "character/CharacterEffects.h"
#include "framework/EntityManager.h"
#include "framework/OBJECT.h"
#include "framework/TcComNpcState.h"
#include "model/ModelParts.h"
#include "npc/TcStateMachine.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace rozu {
class cTexture;
}

struct ModelInstance;
struct AniRecord;

constexpr int32_t kNpcClass = 46;
constexpr int32_t kNpcLayer = 2;
constexpr int32_t kNpcFirstId = 10000;  // NPC object ids start here
constexpr int kNpcMotionSlots = 512;
constexpr int kNpcMaxTargets = 20;
constexpr int kNpcBuffSlots = 26;
constexpr int kNpcHitFrames = 8;
constexpr int32_t kSpecialModelNpc = 15422;  // the NPC with a model effect of its own
constexpr int32_t kPonytailNpc = 15137;      // the NPC with a hair strip
constexpr int kPonytailMotion = 29;

// The action word the states and overlays read.
namespace NpcAction {
constexpr int32_t kIdle = 0;
constexpr int32_t kMoving = 4;
constexpr int32_t kAttacking = 5;
constexpr int32_t kDead = 6;
constexpr int32_t kHit = 7;
constexpr int32_t kCastStart = 8;
constexpr int32_t kCastLoop = 9;
constexpr int32_t kCastEnd = 10;
constexpr int32_t kStunStart = 11;
constexpr int32_t kStunLoop = 12;
constexpr int32_t kStunEnd = 13;
constexpr int32_t kPose = 21;
}  // namespace NpcAction

// fadeStep values: the death and revive sequence.
namespace NpcFade {
constexpr int32_t kNormal = 0;
constexpr int32_t kGroggy = 1;
constexpr int32_t kDying = 2;
constexpr int32_t kFadingOut = 3;
constexpr int32_t kHidden = 4;
constexpr int32_t kFadingIn = 5;
}  // namespace NpcFade

namespace NpcMessage {
constexpr int kPlace = 1008;
constexpr int kMove = 1010;
constexpr int kHighlight = 1011;
constexpr int kAttack = 1014;
constexpr int kModel = 1024;
constexpr int kHit = 1025;
constexpr int kSpeed = 1031;
constexpr int kRevive = 1035;
constexpr int kGone = 1039;
constexpr int kTypeQuery = 1056;
constexpr int kReplaceModel = 1104;
constexpr int kDie = 1110;
constexpr int kOverlayAnchor = 1040;
constexpr int kDeviceRestored = 1117;
constexpr int kCast = 1146;
constexpr int kStun = 1147;
constexpr int kMouseOver = 1022;
constexpr int kTargeted = 1103;
constexpr int kDeviceLost = 1116;
}  // namespace NpcMessage
// The element request a newly targeted NPC of unknown element sends: its object id.
constexpr uint16_t kNpcElementRequest = 4232;

// The NPC table's record as the object reads it (7,860 bytes each).
namespace NpcDataField {
constexpr size_t kNumber = 0;
constexpr size_t kName = 4;
constexpr size_t kNameSize = 80;
constexpr size_t kFaction = 68;
constexpr size_t kAttackKind = 69;
constexpr size_t kLevel = 70;
constexpr size_t kFunctionKinds = 1100;
}  // namespace NpcDataField

// The move record of message 1010 (the 116 payload from its target).
// The largest animation speed factor an NPC takes (the parser's catch-ups ask for 2.5).
constexpr float kMaxNpcSpeedFactor = 100.0f;

struct NpcMoveRecord {
    float x = 0, z = 0, height = 0;
    int32_t targetSlot = 0xFFFF;
    int32_t mode = 1;  // 1 walk, 2 run
    float distance = 0;
};

// One buff slot: start, current time and duration in seconds, damage per tick, the interval.
struct NpcBuffRecord {
    int32_t start = 0, current = 0, duration = 0, damagePerTick = 0;
    int32_t a = 0, b = 0, intervalMs = 0, c = 0;
};

// The casting record of the casting-start message (10 bytes).
struct NpcCastingRecord {
    uint16_t skill = 0, word = 0, kind = 0, seconds = 0;
    uint8_t cancelMask = 0, gauge = 0;
    static NpcCastingRecord Read(const uint8_t* p);
};

struct NpcIcon {
    int32_t id = 0;
    int textureIndex = -1;  // the interface's preloaded icon 0..25, or -1 for a file icon
};

struct AddOnMesh;
class NPC1 : public TcBaseFsm, public OBJECT, public NpcMotionView {
public:
    NPC1(int32_t entityId, int32_t layer, int32_t classId);
    ~NPC1() override;

    // TcBaseFsm.
    void Update() override;
    bool HandleMessage(const Telegram& telegram) override;
    // OBJECT.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // NpcMotionView (the shared motion helper).
    uint32_t AdvanceAnimation() override;
    void ClearMotionWords() override;  // attacking and moving
    void ClearAction() override;       // the motion sounds already played
    void ClearBusy() override;         // the first hit frame's mark
    int PlayMode() override;
    void ZeroRootMotion() override;

    // Set-up.
    void LoadModel(int32_t npcNumber);
    int InitStateMachine();
    void ReleaseStateMachine();
    void ApplyStatus(const uint8_t* record68);
    bool PlayMotion(int motion, int playMode);
    void SetStunState(int pending, int kind) {
        stunPending = pending;
        stunKind = kind;
    }
    int TypeQuery() const;
    // Message 1104: the new model replaces the old one, which is released.
    void ReplaceModel(ModelInstance* model);

    // Movement and facing.
    void Place(const float* xyz);
    void FaceTowards(const platform::gfx::D3DXVECTOR3& to);
    void StepTurn(float dt);
    platform::gfx::D3DXVECTOR3 Position() const;
    void SetPosition(float x, float y, float z);

    // Hits, buffs and casting.
    void OnHit(const void* attackerRecord, const void* hitRecord);
    void PlaySkillHitEffects(int32_t skill);
    void SetEffect(int n);
    void ClearEffect();
    // The war mark of NPC 218 on map 4001 (side 1 or 2; any other side only clears the attached
    // effect): a copy of the manager's mark for that side, standing 20 below the model.
    void AttachTeamEffect(int side);
    // A trap NPC's marker on the faction-war window's map (its record type is 55).
    void AddWarMapMarker() const;
    static int32_t WarMarkerCode(int32_t npcNumber);
    // The targets of an attack on several at once, as the server listed them (at most 20).
    void SetAreaTargets(int n, const uint16_t* ids, const int32_t* damages,
                        const int32_t* results);
    void ReleaseArea();
    void SetBuffSlot(const NpcBuffRecord& record, int slot);
    void TickDamageOverTime(uint32_t now);
    void AddDebuffIcon(int32_t id);
    void RemoveDebuffIcon(int32_t id);
    void SetCastingInfo(const NpcCastingRecord& record);
    void CancelCasting();
    bool Casting() const {
        return action == NpcAction::kCastStart || action == NpcAction::kCastLoop ||
               action == NpcAction::kCastEnd;
    }
    // The hit record of the attack's target n on a hit frame.
    void LandHit(int n, bool firstFrame);

    // Overlays over the head (NpcOverlays.cpp): the screen point above the head (message 1040),
    // the second draw pass's plates, boxes, icons, balloons and gauges.
    bool OverlayAnchor(float out[3], int param) const;
    // The top of the model over the NPC's feet (10 without a model); the plates and the hit
    // numbers stand above it.
    float ModelHeight() const;
    void DrawOverlays();
    void DrawNamePlate(float x, float y, float z);
    void DrawTargetBox(float x, float y, float z);
    void DrawDebuffIcons(float x, float y, float z);
    void DrawBalloonText(float x, float y, float z);
    void DrawBalloonImage();
    bool ImageBalloonInReach() const;  // a local player within 100 on the ground plane
    void DrawQuestMarkModel(int index);
    // Takes the four quest-mark add-ons from the add-on manager, or gives them back.
    void LoadQuestMarkAddOns();
    void ReleaseQuestMarkAddOns();
    void StepCastingGauge();
    void DrawCastingGauge(float x, float y, float z);
    void DrawCancelIcons(float x, float y, float z);
    void SetBalloonText(const char* text, int colourIndex);
    void SetBalloonImage(int32_t offsetX, int32_t offsetY, int32_t seconds, rozu::cTexture* texture);
    // The speech balloon the balloons' manager drew for this NPC: shown as the image balloon
    // (half its width left, its height up, for its display value in seconds); the NPC owns the
    // texture from here on and frees it when the balloon goes. False without a texture.
    bool TakeSpeechBalloon(const BalloonTexture& balloon);
    void RestoreBalloon();
    void StepBalloons(uint32_t now);
    int GetNameColourKind() const;
    uint32_t GetNameColour(uint8_t alphaByte) const;
    void FormatName(const char* text, char* out, size_t outSize) const;
    bool WantsNamePlate() const;
    bool WantsTargetBox() const;
    int32_t Grade() const { return functionKinds[0]; }

    // Soul orbs (NpcAttachments.cpp): from a dying monster into the player who absorbs them.
    void SetOrbCount(int n);
    void ScatterOrbs();
    void StepOrb(int index);
    void ReleaseOrbs();
    // The captain-war arrow over the two captain NPCs (15121 side 2, 15122 side 1).
    void ShowCaptainMarker() { captainOn = 1; }
    void HideCaptainMarker() { captainOn = 0; }
    void DrawCaptainMarker();
    // Stone: the body takes the stone texture and stands still; restored, its own texture.
    void SetStone(bool on);
    // The glowing trails on seven limbs (the server's switch): each follows its bone and is
    // drawn with the NPC's world matrix; a bone the model lacks has no trail. The effects are
    // the manager's, asked for each frame (a new manager after a map change has its own).
    void EnableLimbTrails();
    void DisableLimbTrails();
    void DrawLimbTrails();
    // The player-clone monsters carry a player-class weapon: its add-on replaces the model's
    // weapon when the mesh folder holds it.
    void AttachWeaponTrailModel(int32_t number);
    // The orbs of a monster bound to the absorbing character (opcode 6361).
    void BindOrbsTo(OBJECT* character, int count);

    TcStateMachine<NPC1>* Machine() const { return stateMachine.get(); }
    // Offers the NPC to the cursor as the object under the mouse (the update does every frame;
    // a press rebuilds the hover with it).
    void OfferToCursor();

    // Hand-over of the last move, attack or hit message.
    intptr_t msgParam = 0;
    intptr_t msgExtra = 0;
    std::unique_ptr<TcStateMachine<NPC1>> stateMachine;
    int32_t action = 1;
    int32_t petrified = 0;
    int32_t captainSide = 0;
    float captainValue = 0;  // the arrow's play time
    float specialEffectTime = 0;  // NPC 15422's model effect clock
    int32_t captainOn = 0;
    int32_t limbTrailsOn = 0;
    std::unique_ptr<std::array<CBILLBOARD_DATA, 7>> limbTrailRecords;  // made when first on
    // NPC 15137's hair strip, on while its motion 29 plays.
    int32_t ponytailOn = 0;
    AniRecord* ponytailMotion = nullptr;  // the motion that switched it on
    std::unique_ptr<CBILLBOARD_DATA> ponytailRecord;  // made when first on
    void EnablePonytail();
    void DisablePonytail();
    // Follows the motion (on with 29, off when it ends) and draws the strip while on.
    void UpdatePonytail();
    void DrawPonytail();
    int32_t targetCount = 0;
    int32_t targetIds[kNpcMaxTargets] = {};
    int32_t targetDamage[kNpcMaxTargets] = {};
    int32_t targetResult[kNpcMaxTargets] = {};
    int32_t markFlags = 0;
    int32_t groundHeight = 15;
    int32_t attackKindStep = 0;  // the attack step passed in hit records (0..3)
    float alpha = 0;
    float fadeDir = 1.0f;
    uint8_t motionSoundsPlayed[6] = {};
    int32_t targeted = 0;
    float distance = 0;
    char name[80] = {};
    int32_t npcNumber = 0;
    int32_t attackTarget = 0xFFFF;
    int32_t shown = 0;
    int32_t fadeStep = 0;
    int32_t dead = 0;
    int32_t lastTarget = 0xFFFF;
    int32_t hp = 0, level = 0, maxHp = 0;
    // Non-zero while the own job's special skills may strike this monster (its cut-in plays and
    // the mark is spent).
    int16_t specialSkillMark = 0;
    uint8_t attackKind = 0;  // the NPC table's: 4 arrow, 5 fire ball, other melee
    AniRecord* currentAnim = nullptr;
    int32_t turning = 0;
    float turnT = 0;
    platform::gfx::D3DXQUATERNION turnFrom{0, 0, 0, 1}, turnTo{0, 0, 0, 1};
    platform::gfx::D3DXMATRIX targetOrientation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ModelPartDesc partDesc{};
    int32_t hitResult = 0;
    int32_t hitDamage = 0xFFFF;
    int32_t functionKinds[8] = {};
    std::array<AniRecord*, kNpcMotionSlots> motionAnims{};
    uint8_t hitFramesDone[kNpcHitFrames] = {};
    float fadeValue = 1.0f;
    float material[4] = {1, 1, 1, 1};  // diffuse colour with the fade in alpha
    int32_t attacking = 0, moveStarted = 0, arrivedZ = 0, arrivedX = 0, moving = 0;
    float moveTarget[3] = {0, 0, 0};
    float moveStart[3] = {0, 0, 0};
    float signZ = 0, signX = 0;
    float rootTravel[3] = {0, 0, 0};
    ModelInstance* model = nullptr;
    // Buffs.
    int32_t liveBuffs = 0;
    uint32_t buffClockNow = 0, buffClockLast = 0;
    int32_t slotElapsed[kNpcBuffSlots] = {};
    int32_t slotTicks[kNpcBuffSlots] = {};
    NpcBuffRecord buffs[kNpcBuffSlots];
    int32_t element = 0;
    int32_t boxStyle = 0;
    std::vector<NpcIcon> icons;
    void* attachedEffect = nullptr;
    int32_t attachedPlaced = 0;  // the attached effect stands where it was put, off the model
    void* area = nullptr;  // the buff-area circle on the buff-area map (the effects' object)
    // Casting.
    uint8_t attackAfterCast = 0;
    uint32_t castCancelTick = 0;
    uint8_t cancellable = 0, gaugeShown = 0;
    uint32_t castStart = 0;
    uint16_t castSkill = 0, castSeconds = 0, castWord = 0;
    int16_t castKind = -1;
    uint8_t cancelBy[7] = {};
    int32_t stunPending = 0, stunKind = 0;
    int32_t specialState = 0, poseKind = 0;
    int32_t holdFade = 0;
    // The state machines' per-NPC closing words (each NPC closes its own cast and stun).
    int32_t castClosingStarted = 0;
    int32_t stunClosingStarted = 0;
    // Whether the model failed to load: the NPC is not drawn but still takes its messages.
    bool modelMissing = false;
    int32_t mouseOver = 0;
    // Set by the server's encrypted message: the check flag and when it came (a tick count).
    int32_t checkFlag = 0;
    uint32_t checkTick = 0;
    // Overlays.
    int32_t nameColourKind = 0;
    int32_t questMark = 0;          // bit 0, 1, 2: the quest-mark models 1, 0, 2
    // The four quest-mark add-ons of an NPC that gives quests, held from the add-on manager.
    AddOnMesh* questMarkAddOns[4] = {};
    float questMarkAngle = 0;
    uint32_t questMarkTick = 0;
    int32_t boxBlink = 0;
    uint32_t boxBlinkTick = 0;
    int32_t gaugeFill = 0;
    int32_t balloonOn = 0;
    uint32_t balloonTick = 0;
    int32_t balloonColour = 0;
    char balloonText[256] = {};
    int32_t imageBalloonOn = 0;
    uint32_t imageBalloonTick = 0;
    uint32_t imageBalloonMs = 0;
    int32_t imageBalloonX = 0, imageBalloonY = 0;
    rozu::cTexture* imageBalloon = nullptr;
    // The image balloon's timing holder: its show time is the image's duration, its end state
    // takes the image down.
    BalloonState balloonHolder;
    rozu::cTexture* elementIcon = nullptr;
    // Orbs.
    struct OrbPath {
        float points[3][3] = {};
        float speeds[3] = {};
    };
    void* orbs[10] = {};
    int32_t orbCount = 0;
    int32_t orbsActive = 0;
    int32_t orbSegment = 0;
    float orbProgress = 0;
    int32_t orbTargetSlot = 0xFFFF, orbTargetId = 0xFFFF;
    OrbPath orbPaths[10];
    int32_t elementIconOf = 0;

private:
    // The image balloon goes off; a speech balloon's texture is freed with it.
    void DropImageBalloon();
    std::unique_ptr<rozu::cTexture> speechBalloon_;
    void Draw(int pass);
    // The 10-byte element request (4232) on the game connection.
    void AskElement() const;
    void FrameUpdate();
    void UpdateVisibility();
    void StepFade(float dt);
    bool LoadMotionSlot(int motion);
};

// The NPC table's record of a number, or null.
const uint8_t* FindNpcData(int32_t npcNumber);
// Plays a motion on every NPC object of a number (the wedding's officiants); the count played.
int PlayMotionOnNpcs(int32_t npcNumber, int motion, int playMode);

// The monsters made in the look of a player class (15298, 15300 to 15348, 15471 to 15490, 15560
// to 15569): they carry a weapon of that class.
bool IsPlayerCloneNpc(int32_t number);
// The weapon add-on "WC<class letter><number>.mdl" of a player-clone monster: the class and the
// number by the monster's number, a number outside the table class X with 35 or 36 drawn from
// the attachments' own generator.
std::string CloneWeaponFile(int32_t number);
