#pragma once
// Pinokio: every player character in the world, the local player's own and each other player the
// server reports. It owns the character's skinned model (dressed from the server's look record,
// armed with its weapon add-on, animated by motion number), carries its name, guild, store sign
// and counters, and answers the object messages that place, update and draw it. The packet
// parser makes it (through the character link the characters' layer installs) and feeds it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "character/Byulho.h"
#include "character/CharacterEffects.h"
#include "character/MotionNames.h"
#include "character/PinoShowName.h"
#include "character/PinokioAround.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "model/AniStop.h"
#include "model/ModelParts.h"
#include "net/CharParser.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct ModelInstance;
struct AniRecord;
struct AddOnMesh;
namespace rozu {
class cTexture;
}

constexpr int32_t kPinokioLayer = 2;
constexpr int kPinokioNameSize = 80;
constexpr int kStoreTitleSize = 32;
constexpr int kGuildNameSize = 15;
constexpr int32_t kFirstMarkedGuildId = 10000;
constexpr int kHitBatchCount = 16;
constexpr float kPlateHeadHeight = 20.0f;  // the plate anchor over the feet
constexpr int kGuildMarkPixels = 256;         // 16 x 16
constexpr int kGuildMarkRgbBytes = 3 * kGuildMarkPixels;
constexpr uint16_t kGuildMarkRequestOpcode = 234;
constexpr int kGuildMarkRequestSize = 14;
// The special war maps 2301, 2311, ... 2361: the mark states read 2 there.
bool IsSpecialWarMap(int32_t map);

// Object messages a Pinokio answers (the rest are the action code's).
namespace PinokioMessage {
constexpr int kDropTarget = 0;     // extra: the slot of a character going away
constexpr int kWalkTo = 1007;      // param: a MoveOrder
constexpr int kPlace = 1008;       // param: three floats
constexpr int kInstanceQuery = 1024;  // the model instance's address (the draw lists check it)
constexpr int kCameraFraming = 1028;
constexpr int kFadeFocus = 1106;
constexpr int kStep = 1003;        // param 2: forward along the walk; 0 / 1: turn
constexpr int kFaceWalkTarget = 1010;  // param: three floats
constexpr int kPlateAnchor = 1040;     // param: three floats, screen x, y and depth
constexpr int kRestore = 1009;        // param: a record with x, y, z at its second to fourth words
constexpr int kAnimationSpeed = 1031;  // param: a float, the speed factor
constexpr int kIsDead = 1039;
constexpr int kSpotClaim = 1066;      // param: attacker slot, extra: 0 claim / 1 release
constexpr int kViewCell = 1107;
constexpr int kCellAttribute = 1100;  // the terrain's attribute word of the character's cell
constexpr int kDeath = 1110;
constexpr int kRegionMaskQuery = 1121;
constexpr int kOrientationA = 1125, kOrientationB = 1126;
constexpr int kHitIndexQuery = 1131;
constexpr int kRide = 2009;           // param: the riding motion, 0 off, 1 carried
constexpr int kDestinationQuery = 1231654;
constexpr int kTakePendingHitBy = 2323211;  // the slot that hit last, then 0xFFFF
constexpr int kHover = 1022;
constexpr int kTypeQuery = 1056;
constexpr int kHighlight = 1103;
constexpr int kSelectById = 1075;     // param: the selected object's id
constexpr int kArrivedToFight = 1014;  // the walk reached a target to attack
}  // namespace PinokioMessage

// The emote-timeout report (18 bytes: header and three words).
constexpr uint16_t kEmoteTimeoutOpcode = 5971;
constexpr int kEmoteTimeoutSize = 18;
constexpr uint32_t kEmoteTimeoutMs = 2500;
constexpr uint32_t kDeathNoticeMs = 10000;
constexpr float kNameDistance = 100.0f;
// The zone request (opcode 72, 30 bytes) and the field request (opcode 4117, 8 bytes).
constexpr uint16_t kZoneRequestOpcode = 72;
constexpr int kZoneRequestSize = 30;
constexpr uint16_t kFieldRequestOpcode = 4117;
constexpr int kFieldRequestSize = 8;

// The state every character shares: the input block and tick of the local player's death, the
// map mode, the field-request flag and the spot a claim (1066) answered.
struct PinokioSharedState {
    uint8_t inputBlocked = 0;
    uint32_t deathTick = 0;
    int32_t mapMode = 0;
    uint8_t fieldRequestSent = 0;
    int32_t attackStateWord = 0;
    int32_t warStateWord = 0;
    int32_t lastPickedPlayer = -1;
    float claimedSpot[3] = {0, 0, 0};
    uint8_t ctrlHeld = 0;  // left Control is down: clicks go to the ground
    uint8_t directionPickPending = 0;  // the next left click names a direction (opcode 72)
};
PinokioSharedState& PinokioShared();
// Set while a window holds the player's movement (the marriage application, the ceremony
// view): the own character takes no walk orders from the ground.
extern uint8_t MovementLock;

class Pinokio;
// What a character asks of the windows above it. Each default does nothing (or answers no);
// the windows' install fills those whose owner exists.
struct PinokioWindowLinks {
    std::function<void(int button)> mainHudButton;   // message 1012 to the main heads-up window
    std::function<void(int button)> autoPlayButton;  // message 1012 to the auto-play window
    std::function<bool()> autoRebirthRunning;
    std::function<void()> showDeathWindow;
    // The premium rebirth choice in place of the death window (1: the second rebirth offered).
    std::function<void(int secondAllowed)> showPremiumRebirth;
    std::function<bool()> weddingFlag;
    // The wedding ceremony: a character (by name) now walking in it; one of its two partners.
    std::function<bool(const char* name)> ceremonyActor;
    std::function<bool(const char* name)> ceremonyPartner;
    std::function<void(bool on)> setWarFilter;
    std::function<void()> resetWarFilter;
    std::function<void()> closeStoreWindows;
    // A click on another character's open shop sign (the shop's id); true when the shop took it.
    std::function<bool(int32_t shopId)> visitShop;
    std::function<void()> resendGameOptions;
    std::function<void(const char* text)> setChatInputText;  // the chat edit box's text
    std::function<void(float x, float z)> miniMapPosition;
    std::function<void(int text, int channel)> systemLine;
    // The own character's crafting motions ended: a result motion (30..33) continues the make
    // queue, the cancel motion (34) closes or cancels the manufacture window.
    std::function<void()> craftQueueContinue;
    std::function<void()> craftCloseOrCancel;
    // Auto-play, which fills these: whether a dropped item passes its pick-up filter; whether a
    // point lies within its second radius of its home point; and, while its walk home is being
    // clicked, that home point (false: no walk home, the click is the player's).
    std::function<bool(uint64_t item)> autoPlayPassesPickFilter;
    std::function<bool(float x, float z)> autoPlayIsHomeInRadius;
    std::function<bool(float (&home)[3])> autoPlayHomeWalk;
    // Each step of the per-frame update as it runs (step numbers 1..26); null in the client.
    std::function<void(const Pinokio& who, int step)> updateTrace;
};
PinokioWindowLinks& PinokioWindows();

// Move and stop requests of the local character.
constexpr uint16_t kMoveRequestOpcode = 7;
constexpr uint16_t kStopRequestOpcode = 29;
constexpr int kMoveRequestSize = 46;
constexpr uint8_t kMoveStyleStop = 255;
constexpr uint8_t kMoveStyleResend = 2;
constexpr int kAttackerSpots = 16;
constexpr int kLocalWalkKey = 120;  // the left mouse button
constexpr int kLeftControlKey = 29;
constexpr int kRightMouseKey = 121;   // selects another player
constexpr int kMiddleMouseKey = 130;  // with Page Up: the nearest target
constexpr int kPageUpKey = 201;

// What a player character is doing: the current, queued and saved action of a Pinokio.
struct ActionRecord {
    float x = 0, y = 0, z = 0;
    int32_t damage = 0, critical = 0;
    uint32_t target = 0xFFFF;
    uint32_t state = 0;
    uint8_t active = 0;
    uint32_t step = 0;
    int32_t stepTick = 0, repathTick = 0;
    float range = 0;
    uint32_t skill = 0, attackKind = 0;
    float targetX = 0, targetZ = 0;  // the target's position when the approach was computed
    uint8_t hitStyle = 0;            // 44: show no hit effect
    uint8_t hitIndex = 0;
    uint16_t ammo = 0;
    int32_t orderByte = 0;
    int32_t hitResult[5] = {};  // per hit point: 1 missed, 2 blocked, else hit
};

// The last move request sent and the resend bookkeeping, one for all characters.
struct MoveReportState {
    platform::gfx::D3DXVECTOR3 lastSent{0, 1000.0f, 0};
    uint8_t pendingResend = 0, arrivalResend = 0;
    uint32_t resendTick = 0;
};
MoveReportState& SharedMoveReport();

// A rotation whose third row is the horizontal unit vector from - to; the identity when the two
// points coincide (x and z).
platform::gfx::D3DXMATRIX MakeFacingMatrix(const platform::gfx::D3DXVECTOR3& from,
                                           const platform::gfx::D3DXVECTOR3& to);

// The look a character is built from: the part of the parser's 276-byte record that names its
// body, hair, outfit and equipment. Offsets within the record.
struct CharacterLookRecord {
    static constexpr int kName = 0, kGuildId = 16, kGuildName = 20, kSide = 38, kLevel = 39,
                         kGrade = 40, kClass = 41, kOutfit = 42, kHairColour = 44, kStyle = 46,
                         kPartOne = 47, kSpecialWeapon = 48, kSex = 49, kWeapon = 68, kBody = 76,
                         kArmourA = 84, kArmourB = 92, kArmourC = 100, kCostume = 108,
                         kFlags = 128, kRank = 172, kKarma = 176, kSecondNameFlag = 248,
                         kSecondName = 249, kSecondNameValue = 264;
    static constexpr int kSize = 276;

    std::string name;
    uint8_t grade = 0, classByte = 0, outfit = 0, style = 0, partOne = 0, sex = 0;
    uint8_t specialWeapon = 0;
    uint16_t hairColour = 0;
    uint32_t flags = 0;
    int32_t karma = 0;
    uint32_t rank = 0;
    int64_t weapon = 0, body = 0, armourA = 0, armourB = 0, armourC = 0, costume = 0;
    uint8_t hasSecondName = 0;
    std::string secondName;
    int32_t secondNameValue = 0;

    // Reads a record of kSize bytes; a shorter or missing one gives an empty look.
    static CharacterLookRecord Read(const uint8_t* record, int size);
};

// ARGB of the 16-bit hair value: bit 15 a 5-5-5 colour, else the six-entry palette.
uint32_t HairColourArgb(uint16_t value);
// ARGB of a 5-5-5 colour, each part shifted left by 3.
uint32_t Expand555(uint16_t value);
// The name's colour by karma; below -30000 white again.
uint32_t KarmaNameColour(int32_t karma);
// The weapon model of an item id for a character class: "WC%c%03lld.mdl" (kind letter) with
// "G_" or "S_" for variant digits 1 and 2; empty when the kind has no class letter.
std::string WeaponModelName(int64_t itemId);

bool IsMarkedMapId(int32_t mapId);
bool IsNoWeaponMap(int32_t mapId);  // 9001, 9101, 9201
bool IsPlayerKindAt(int32_t slot);
bool IsSpecialNpcNumber(int32_t number);

// The guild-mark picture of a guild and version: "..\datas\interface\guild\%d_%d.d2s".
std::string GuildMarkFileName(int32_t guildId, int32_t version);
bool GuildMarkFileExists(int32_t guildId, int32_t version);
// Writes a received mark: 256 RGB triples read from the end, (0, FF, FF) transparent, as a
// 16 x 16 DXT3 DDS. pixels must hold kGuildMarkRgbBytes; false (logged) when not or when the
// file cannot be written.
bool SaveGuildMark(int32_t guildId, int32_t version, const uint8_t* pixels, int size);

class Pinokio : public OBJECT,
                public LocalPlayerLink,
                public NamePlateOwner,
                public PinokioEffectState {
public:
    Pinokio(int32_t layer = kPinokioLayer, int32_t classId = ObjectClassId::kPlayerCharacter);
    ~Pinokio() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // LocalPlayerLink.
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return m_selectedTarget; }
    int32_t SelectedCharacterId() const { return m_selectedCharacterId; }
    void SetSelectedTargetSlot(int32_t slot) override { m_selectedTarget = slot; }

    bool IsLocal() const;

    // Small setters and queries.
    void SetName(const char* text);
    void SetPosition(const platform::gfx::D3DXVECTOR3& p);
    void SetStoreSign(int32_t id, const char* title);
    void SetRemainSeconds(int32_t ms);
    bool HasRemainSeconds() const { return m_remainSeconds > 0; }
    int SetMoveStyle(int flag);
    uint16_t GetTargetServerId() const;
    int GetMarkStateA() const;
    int GetMarkStateB() const;

    // Look (PinokioLook.cpp).
    int LoadCharacter(const CharacterLookRecord& info);
    void ReloadLook(const CharacterLookRecord& info);
    void SetOutfit(int outfit);
    void SetGuild(const char* name, int32_t guildId, int32_t markVersion, int32_t guildGrade,
                  int16_t markKind, uint16_t markColour);
    void SetGuildMarkStyle(int16_t kind, uint16_t colour);
    void ClearGuildMark();
    void RequestGuildMark(int32_t guildId, int32_t version);
    bool LoadGuildMarkTexture(int32_t guildId, int32_t version);

    // Equipment (PinokioEquipment.cpp).
    void ApplyEquipment(const CharacterLookRecord& info, bool playStance);
    // The transformed form: the full-body mesh (part 35) on slots 0 and 2 and the other four
    // part textures emptied, dressed from a copy so the look record stays the everyday one.
    void DressTransformed();
    void ChangeWeapon(int64_t itemId);
    void DressItemPart(int64_t itemId);
    void SetPartSlotMode(int mode);
    bool HasHandWeapon() const;
    // The wedding's hand prop: the add-on "WC<class letter>043.mdl" in the model's hand-prop
    // slot, held still at the middle of its bounds; the prop flag says one is attached.
    // Attaching again while one is held changes nothing; false when no model or file.
    bool AttachHandProp();
    void ClearHandProp();

    // Motions (PinokioMotion.cpp).
    int SetMotion(int requested, ModelInstance* model, int mode);
    void PlayMotionState(int motion, int movement, int state, int step);
    int PlayTableMotion(int row, bool first);
    void PlayIdleMotion();
    void PlayStanceMotion();
    // Motion 101 for a man, else 823 (flag) or 820; bound only when its name differs from the
    // current animation's.
    void PlayRestMotion(bool flag);
    // 823 for a man, else 825 with a partner and 822 without; the action becomes state 7.
    void PlayCoupleMotion(const void* partner);
    // Motion 829 held on its last frame; the action becomes state 14.
    void PlayWarMotion();
    // Drops the weapon add-on and binds the motion itself.
    void PlayMotionNumber(int motion);
    // Re-dresses the face with the first part and then the head with code (variant 0 while
    // dressing); only while appearance codes are allowed or the hair is kept.
    void SetAppearanceCode(int32_t code);
    void SetAppearanceCodes(int32_t code, int32_t second);
    // The plate over the head, when names are shown, for the local player, a target-marked
    // or pointed-at character and while a balloon shows.
    void DrawNamePlate();
    bool WantsNamePlate() const;

    // NamePlateOwner.
    const NamePlateFields& PlateFields() override;
    bool PlateAnchor(float out[3]) override;
    void RequestPlateGuildMark(int32_t guildId, int32_t markId) override {
        RequestGuildMark(guildId, markId);
    }
    void SetCaptionRect(const platform::gfx::RECT& r) override { m_captionRect = r; }
    // Loads and binds a file: the record, or null when it does not load.
    AniRecord* BindMotionFile(const std::string& file, int mode);

    // Movement and move requests (PinokioMove.cpp).
    // Sends a move (opcode 7) or, with style 255, a stop (opcode 29) to the server.
    bool SendMove(float x, float y, float z, int style);
    // The local character's resends of m_lastServerDest; runs every frame of a walk.
    void ResendMove();
    // Takes the first path point into out; false with an empty path.
    bool PopWaypoint(platform::gfx::D3DXVECTOR3& out, ActionRecord& action, int mode);
    // Starts the 1/8-second turn from the current orientation to face from -> to.
    void SetPoseMatrix(const platform::gfx::D3DXVECTOR3& from,
                       const platform::gfx::D3DXVECTOR3& to,
                       const platform::gfx::D3DXMATRIX& current);
    void UpdatePoseBlend(float dt);
    // Mode 0 claims the free spot next to this character nearest the attacker, mode 1 releases
    // the attacker's spots; (1000, 1000, 1000) when all 16 are taken on a release.
    platform::gfx::D3DXVECTOR3 ClaimAttackerSpot(int32_t attackerSlot, int mode);
    void ResetAttackerSpots();
    // False (logged) when the way from the position to the destination crosses a region set
    // the wrong way.
    bool CheckPovSide(const platform::gfx::D3DXVECTOR3& destination);
    // The zone answer arrived: the character is free to act again.
    void ResetAfterWarp();
    // What the server's entry, zone and combat messages ask of a character
    // (PinokioServerState.cpp). An action is in progress while it is active in a state other
    // than idle; cancelling it drops the action and its target (the old target is told, message
    // 1103) and stands the character.
    bool ActionInProgress() const;
    void CancelAction();
    // The server's riding switch: above 0 mounts (the step takes the riding speed, the model's
    // clock runs at 1.5), 0 or less dismounts; the riding byte keeps the value's low byte.
    void SetRiding(int32_t value);
    // The server's size for the model (1.0 normal), applied when the model is drawn.
    void SetModelScale(float scale);
    // The character's side dressed into its look: the side's part in slot 0, then its face.
    void DressSide(uint8_t side, int8_t jobGrade);
    // An action by kind alone (the server says the character is in one): a skill-use record
    // that names only the kind.
    int32_t StartActionKind(int32_t kind);
    // The own attack that waits for its answer is forgotten.
    void DropPendingAttack();
    // An emote or performance starts: the action takes the state, the emote code and the
    // performance program (the step), and the update sees the change.
    void StartEmote(int state, int code, int program);
    // The motions of one range are read into the animation cache ahead of their use.
    void PreloadMotions(int first, int last);
    // The look from a 2,640-byte equipment record (30 slots of 88 bytes, the item id at +8):
    // slot 3 the weapon, 0 the body, 1 or else 2 and 4 the armour, 11 or 13 the costume by the
    // view option. A shorter record changes nothing.
    void ApplyEquipmentRecord(const uint8_t* record, size_t size);
    // Whether the region under the character lets it act; when not, system line 3892.
    bool CanActHere();
    // Walks the action to a point beside the object (range 5 for type-3 objects, 3 for items).
    void MoveTowardObject(ActionRecord& action, OBJECT* object);
    // The path from the position to a point (straight when the map has no path graph).
    void BuildPath(const platform::gfx::D3DXVECTOR3& to);

    // Messages that move a character (PinokioMessages.cpp).
    intptr_t OnStep(int param);
    intptr_t OnMoveOrder(const MoveOrder* order, intptr_t cause);
    intptr_t OnFaceWalkTarget(const float* point, intptr_t extra);
    intptr_t OnPlacement(const float* position, intptr_t cause);
    // The local player's mouse: a left click on the terrain walks there.
    intptr_t OnKeyPressed(int key);
    // The left click on a pickable object under the cursor; false when there is none.
    bool ClickOnObject();
    // The click lands on another character's open shop sign: its visit is asked for.
    bool ClickOnShopSign();
    bool IgnoresWalkClick(const platform::gfx::D3DXVECTOR3& to) const;
    // The right click on another player selects it; the middle button and Page Up take the
    // nearest monster (else item) and walk to it.
    void SelectPlayerUnderCursor();
    // Message 1075: the character with that id becomes the selected target.
    void SelectById(int32_t id);
    void WarnAttackOnPlayer(const Pinokio& target) const;
    intptr_t OnKeyReleased(int key);
    // The nearest living monster within 100, else the nearest item within 100: its slot, or
    // 0xFFFF for none.
    uint32_t FindNearestMonsterOrItem() const;
    // Auto-play's pick-up: the nearest dropped item within the distance that passes auto-play's
    // pick-up filter and lies within its second radius of its home point; the character walks
    // there and picks it up. Its slot, kNoSlot when none.
    uint32_t PickUpNearest(float distance);
    // Walk to the object (a dropped item: pick it up on arrival).
    void WalkToObject(uint32_t slot);
    // With a map mode: the nearest living player (and, with monstersToo, monster) within 300
    // other than this character and the current selection; 0xFFFF for none.
    uint32_t FindNearestOpponent(bool monstersToo) const;
    intptr_t PickDirection();
    void SetIdle();

    // The action update (PinokioWalk.cpp): non-zero while the action still runs.
    uint8_t UpdateAction(ActionRecord* action, int endCode);
    // Whether the saved action holds a performance; then the hidden weapon returns and the
    // current record is kept in its place.
    void PerformanceCheck(const ActionRecord& action, bool restStates);
    // Kinds 3 and 4 dash the distance along the facing.
    void DashAlongFacing(int kind, float distance);
    void ArriveAtTarget(ActionRecord& action);
    void PlayNumberedMotion(int motion, int mode);

    // The per-frame state messages (PinokioUpdate.cpp).
    intptr_t OnStateMessage(int kind, intptr_t param, intptr_t extra);
    // Attack orders, hits and hit results, and the key input of the fight: nothing yet.
    intptr_t OnCombatMessage(int kind, intptr_t param, intptr_t extra);
    void OnDeath();
    void OnRide(int motion);
    // The blend a draw uses: 1 drawn normally, 0..1 blended, below 0 not drawn.
    float DrawBlend(float cameraDistance) const;
    void UpdateView();
    void UpdateFade(float dt);
    void SendPetTelegram(int message, float delay);

    // Attack and character requests, target rules (PinokioAttack.cpp).
    bool SendAttack(ActionRecord& action);
    void IssueAttackOrder(int kind, ActionRecord& action);
    bool NextHitBatch();
    // The skill repeat: with the option on, the first of the quick slots F1..F10 that holds the
    // skill and is not cooling down is pressed. Skill 0 and the odd thousand-groups (but 501203)
    // are never repeated. True when a slot was pressed.
    bool TriggerQuickSlotSkill(int32_t skill);
    bool IsWithinRange(OBJECT* object, float range) const;
    bool IsTargetable(uint32_t slot) const;
    int GetTargetRelation(uint32_t slot) const;
    float GetAttackRange(const ActionRecord& action, bool isSkill) const;
    bool IsValidSkillTarget(uint32_t slot);
    bool IsDirectHit(const ActionRecord& action) const;
    bool FindTechniqueCached(int32_t skill);
    void UpdateStealthVisibility();
    uint16_t SelectedTargetId() const;
    bool SendSkillUse(int32_t skill, uint16_t targetId, float x, float y, float z);
    bool RequestSkillOnTarget(int32_t skill, float x, float y, float z);
    bool SendTargetedRequest(int32_t value, uint16_t targetId, float x, float y, float z);
    bool RequestDropItem(int32_t value);
    bool RequestDropItemAt(int32_t value, float x, float y, float z);
    bool SendMugongRequest(int32_t martialArt, int32_t value);
    bool SendSkillTargetRequest(int32_t kind, int32_t skill, int32_t targetId);
    bool RequestSkillTarget(int32_t kind, int32_t skill);

    // Starters (PinokioStart.cpp). UseSkillFromSlot answers 0 started, 1 refused or queued,
    // 2 level too low; StartSkillAction reads a skill-use packet of length bytes.
    bool StartAttackOnTarget();
    bool PrepareSkillAction(ActionRecord& action, uint32_t targetSlot);
    bool StartCombo(int32_t skill, uint32_t targetSlot, bool queued);
    // The end of a combo whose follow-ups are used up: the next follow-up's quick slot, else the
    // plain attack request.
    void EndCombo();
    uint8_t UpdateQueuedSkill(ActionRecord& action);
    int UseSkillFromSlot(int32_t* skillId, int32_t useKind, int16_t slot);
    int32_t StartSkillAction(const uint8_t* record, int length);
    int32_t RunSkillStart(const uint8_t* record, int length);
    // Action state 9, the charge: non-zero while it runs (later steps answer step - 1).
    uint8_t ChargeStep(ActionRecord& action, int endCode);

    // Combat messages and the rings (PinokioCombat.cpp). The payload forms take the length of
    // the server record; the message forms pass the record's full size (the parser guarantees it).
    intptr_t OnHitResult(uint32_t targetSlot, const uint8_t* payload, int length);
    intptr_t OnMultiHitResult(const uint8_t* payload, int length);
    intptr_t OnDamageList(const uint8_t* payload, int length);
    intptr_t OnPendingHit(const uint8_t* payload, int length);
    intptr_t OnShortAttackOrder(uint32_t targetSlot, const uint8_t* payload, int length);
    intptr_t OnAttackOrder(uint32_t targetSlot, const CombatPayload::HitResult& order);
    intptr_t OnHit(const HitInfo* info, const HitDetail* detail);
    void ResetRings();
    // The music of a performance stops (the music player's stop button with it).
    void StopPerformanceMusic();
    // The push of a hit: the direction away from the attacker, and the model drawn off its
    // position by what is left of it (every frame).
    void StoreKnockDirection(uint32_t attackerSlot);
    void ApplyKnockBack();
    void PlayHurtSound();
    // A walk reached the target it attacks: the request goes out and the record waits.
    void ArriveToFight(ActionRecord& action);
    bool HasRangedWeapon() const;
    bool IsOwnJobSkill(int32_t skill) const;
    // The hit points of the running attack (PinokioCombat.cpp).
    void ApplyHitPoint(ActionRecord& action, int index, int hitCount);
    uint8_t UpdateAttackState(ActionRecord& action, int endCode);
    void ChaseTarget(ActionRecord& action, OBJECT* target);

    // Beside the model (PinokioOverlays.cpp): the speech text, debuff and item-buff icons,
    // debuff timers, region banner and area music, motion sounds and the combat log.
    void SetSpeech(const char* text, int32_t kind);
    void AddDebuffIcon(int32_t index);
    void RemoveDebuff(int32_t index);
    ItemBuffEntry* FindOrAddItemBuff(int32_t kind);
    void RemoveItemBuff(int32_t kind);
    void ClearItemBuffs();
    int GetItemBuffCount() const { return static_cast<int>(m_itemBuffs.size()); }
    // record: the 32-byte detail of a debuff record.
    void SetDebuffTimer(const uint8_t* record, int32_t index);
    void ClearDebuffTimers();
    void UpdateDebuffTimers();
    // Offers this character to the cursor when the mouse ray meets its box; the answer is
    // m_nameHover.
    void OfferToCursor();
    void ShowDebuffText(int32_t kind);
    void UpdateRegion();
    void UpdateCombatLog();
    void PlayMotionSounds();
    void PlayIdleVoice();
    // The server reset the character's debuff state.
    void ResetDebuffState();
    void DrawDebuffIcons(float x, float y, float z);
    void DrawItemBuffIcons(float x, float y, float z);
    void DrawDebuffRow(float x, float y, float depth) override { DrawDebuffIcons(x, y, depth); }
    void DrawItemBuffRow(float x, float y, float depth) override {
        DrawItemBuffIcons(x, y, depth);
    }
    // Action state 7: emotes and performances (PinokioEmotes.cpp); non-zero while it runs.
    uint8_t UpdateEmote(ActionRecord& action, int endCode);

    // Zone and field requests (PinokioZone.cpp).
    bool SendWarpRequest();
    bool SendWarpRequest100();
    bool SendWarpRequest102();
    bool SendWarpRequest105();
    bool SendFieldRequest(int value);
    void CheckFieldExit();

    // Attached effects (PinokioEffects.cpp): single clones switched by kind, the grade-up aura,
    // the cut-in and the crafting effect.
    void SetSideMarkEffect(int kind);
    void SetMarkEffect(int on);
    void SetZoneMarkEffect(int kind);
    void ShowWarpEffect();
    void SetOutfitEffect(int outfit);
    EffectObject* AddEffect(int32_t effectId, OBJECT* target);
    void EndGradeUpAura();
    void ShowCutinEffect();
    void SetManufactureEffect(int on, int movement);
    // The end of a crafting motion's loop: the start motions go on as their working motions,
    // the own result motions continue the queue and the cancel motion closes the window.
    void EndCraftingMotion();
    // Effects of what a character wears and does; the per-frame effect step.
    EffectObject* CreateEffect(int32_t effectId, OBJECT* object, int32_t slot);
    void SetEffectSet0();
    void SetEffectSet1();
    void SetEffectSet2();
    void SetEffectSet3();
    void ClearEffectSet();
    void SetEffectSetB();
    void ClearEffectSetB();
    // The four part items (equipment slots 0, 1, 2 and 4) and the two side costumes.
    void SetItemPartEffects(const int64_t parts[4], int64_t side1Costume, int64_t side2Costume);
    // From the parser's 276-byte record: slots 0, 1, 2 and 4 at 68, 76, 84, 92; slot 11 at 120.
    void SetItemPartEffectsFromRecord(const uint8_t* record276);
    void UpdateItemPartEffects();
    void SetWeaponFx(int64_t itemId);
    void SetGradeEffects(int level, int attributeKind, int attributeGrade, int specialKind,
                         int32_t weaponItem);
    void ClearGradeEffects();
    void SetKindAura(int kind);
    void StartSpecialSkillEffect(int32_t skill, int subMode);
    void UpdateAttachedEffects(bool weaponParts);
    void ResetWeaponTrailEmitter();
    void ReleaseAttachedEffects();
    // Marks and overhead markers (PinokioMarks.cpp).
    void ShowMarkA() { m_captainLine = 1; }
    void HideMarkA() { m_captainLine = 0; }
    void ShowMarkB() { m_plasmaMark = 1; }
    void HideMarkB() { m_plasmaMark = 0, m_plasmaState = 0; }
    void ShowMarkC() { m_captainTag = 1; }
    void HideMarkC() { m_captainTag = 0; }
    void SetMarkD() { m_timedTag = 1; }
    void ClearMarkD() { m_timedTag = 0; }
    void SetTimedMarkD(int32_t milliseconds);
    void SetMarkAB(uint8_t kind, uint8_t on);
    void SetStatusAura(int32_t kind);
    EffectObject* ShowInitiationEffect(int32_t kind, int32_t slot, int32_t value);
    // An initiation that ends abnormally deletes its effect.
    void RemoveInitiationEffect();
    void RemoveMeditationEffect();
    void CreatePetEffect(int32_t petKind);
    void RemovePetEffect();
    // The figure effect of a performance: kind 0 for gender 1, else 1; made anew or dropped.
    void SetFigureEffect(int gender, bool on);
    // The glow of the arrival after a warp: it stays where the character arrived.
    void CreateArrivalEffect();
    // The arena map's aura: a fresh copy of the manager's aura set on the model, drawn while the
    // loaded map is the arena's (in place of the item-part effects).
    void AddMapAura();
    // The server's meditation state (kind 0 at a point, 1, 2 and 3, 4 the end): the meditation
    // and initiation effects and the pose motion; other kinds change nothing.
    void SetMeditationState(int kind, float x, float z);
    // Turns the character from its position toward a point.
    void SetPoseAtPosition(const platform::gfx::D3DXVECTOR3& to);
    // The set-item step effect for the worn items (equipment records of 88 bytes) of a faction
    // (1 or 2; -1: the character's record's side); the clone held before goes first.
    void UpdateSetItemEffect(const uint8_t* equipment, size_t size, int faction = -1);
    void CreateZoneEffects();
    void ReleaseMarkerEffects();
    void ShowDestinationArrow();
    void HideDestinationArrow();
    void DrawOverheadMarkers();
    // Trails (PinokioTrails.cpp).
    void UpdateLimbTrails();
    void UpdateWeaponTrail();
    void SetLimbTrails(bool on, bool reset);
    // A motion start: movement 13 with a shown right-hand weapon starts the weapon trail;
    // movements 0..4, 11, 30 and 36 stop it and end the meditation effect.
    void SwitchTrailsForMovement(int movement);
    // Skill effects and hit banners (PinokioSkillEffects.cpp).
    void PlaySkillStartEffect(int32_t skill, int32_t motion);
    void PlaySkillHitEffect(int32_t skill, int32_t otherSlot);
    // targets: the current action step's target slots (count 0: the action's target only).
    void LaunchFarAttackEffect(int32_t& skill, const void* record, int targetCount = 0,
                               const int32_t* targets = nullptr);
    void PrepareFarAttackEffect(int32_t skill);
    void ShowSpecialAttackDamage(int32_t value);
    void ShowHitBanner(int kind, const ActionRecord* target);
    bool IsOrderedAttackSkill(const ActionRecord& action) const;

    // The fight's rings and counters.
    DamageEntry m_damageRing[kRingSize];
    uint32_t m_damageRead = 0, m_damageWrite = 0;
    HitBatch m_hitBatches[kRingSize];
    uint32_t m_hitBatchRead = 0, m_hitBatchWrite = 0;
    uint8_t m_multiTarget = 0;
    uint8_t m_knockShown = 0;  // the model was drawn pushed off its position last frame
    int32_t m_pendingHitValue = 0xFFFF, m_pendingHitKind = 0;
    uint32_t m_pendingHitBy = 0xFFFF;
    uint32_t m_hitFlashTick = 0;
    int32_t m_comboLeft = 0, m_comboIndex = 0;  // follow-ups left and the combo step
    int32_t m_nextComboActive = 0, m_nextComboLeft = 0;  // the queued action's combo
    int32_t m_targetReached = 0;
    uint8_t m_restFlag = 0;
    int32_t m_prevWalkStyle = 0;
    int32_t m_stanceSkill = 0;
    // The value of the last position request (opcode 60): the inventory sends it again when the
    // stack slot's item is renewed while the request still waits for its answer.
    int32_t m_dropValue = 0;
    uint8_t m_alwaysAttackable = 0;
    TechniqueRecord m_skillRecord;
    int32_t m_skillRecordFor = 0;  // the skill m_skillRecord was found for
    struct CombatLog {
        uint32_t windowStart = 0;
        int32_t attacks = 0, hits = 0, attackMin = 0, attackMax = 0, attackSum = 0, takenMin = 0,
                takenMax = 0, takenSum = 0, innerPower = 0, rage = 0;
    } m_combatLog;

    // Beside the model.
    uint32_t m_speechTick = 0;
    std::vector<DebuffIconEntry> m_debuffIcons;  // newest first
    std::vector<ItemBuffEntry> m_itemBuffs;
    DebuffTimer m_debuffTimers[kDebuffKinds];
    uint32_t m_debuffClock[2] = {0, 0};
    int32_t m_debuffTextHeight = 0;
    int32_t m_regionId = 0;
    uint8_t m_regionBannerShown = 0;
    InterWindow* m_regionBanner = nullptr;
    uint8_t m_soundCueDone[1 + kSoundCueCount] = {};
    uint8_t m_voicePlayed = 0;
    // Performances: the step-105 repeat count, the costume dance's last step, motion counter
    // and end-cancel flag, and the dance the local player asked for.
    int32_t m_repeatCount = 0;
    int32_t m_danceLastStep = 0, m_danceCounter = 0;
    uint8_t m_danceEndCancel = 0;
    int32_t m_requestedDance = 0;
    uint8_t m_expression = 0;
    // The hold of the freezing debuffs (kinds 8 and 24).
    AniStop m_debuffHold;

    // Members other parts of the character code read and write.
    ActionRecord m_action, m_nextAction, m_savedAction;
    uint32_t m_emoteTick = 0;
    uint32_t m_counterATick = 0, m_counterBTick = 0;
    int16_t m_knockState = 0;
    uint32_t m_knockTick = 0;
    uint32_t m_idleTick = 0;
    int32_t m_hitIndex = 0;
    int32_t m_hitsPending = 0;
    int32_t m_hoverState = 0, m_nameHover = 0;
    int32_t m_petEntity = -1;  // the pet's state-machine entity id
    // Set while the character rides its pet (the pet's mount sets it, the dismount clears it):
    // a pet taken away under its rider is told to let it down first.
    uint8_t m_petCommand = 0;
    float m_alpha = 1.0f;
    uint8_t m_sendBlock = 0;  // while set no zone request goes out
    uint8_t m_attackInFlight = 0;
    int32_t m_comboActive = 0;
    uint8_t m_hitDone[5] = {};
    uint8_t m_warMotionHold = 0;  // the war window holds the war motion
    float m_speedFactor = 1.0f;
    // The step's speed (a factor of the walk's travel): the walking speed, the riding one
    // while the character rides (the ride skills of a pet set the local player's), and the
    // walking speed kept aside while riding.
    float m_walkingSpeed = 1.0f, m_ridingSpeed = 1.0f, m_keptWalkingSpeed = 1.0f;
    platform::gfx::D3DXVECTOR3 m_petDestination{0, 0, 0};
    platform::gfx::D3DXVECTOR3 m_lastServerDest{0, 0, 0};
    int32_t m_cell[2] = {0, 0};
    int32_t m_arrivedA = 0, m_arrivedB = 0;
    int16_t m_attackerSlots[kAttackerSpots] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_pendingKnock = 0;
    uint8_t m_floorPlacement = 0;
    uint8_t m_awaitingWarp = 0;
    uint8_t m_forceSend = 0;     // 1: resend every 100 units walked
    uint8_t m_moveReportDue = 0; // the move-report kind: 1 a report is due
    platform::gfx::D3DXVECTOR3 m_forceSendFrom{0, 0, 0};
    uint8_t m_forceSendStarted = 0;
    float m_poseBlend = 0;
    int32_t m_poseBlendActive = 0;
    platform::gfx::D3DXQUATERNION m_poseFrom{0, 0, 0, 1}, m_poseTo{0, 0, 0, 1};
    platform::gfx::D3DXMATRIX m_targetFacing = platform::gfx::D3DXMATRIX(
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    int32_t m_animEndCode = 0;
    float m_rootTravel = 0;       // this frame's root-motion travel of the model
    int32_t m_mapSeen = 0;        // the map of the last placement
    char m_name[kPinokioNameSize] = {};
    uint8_t m_grade = 0;
    // The dan state (6: the dan marks count) and the musician kind (0..3) of the character's
    // job, and the combo acquisitions counted on it.
    uint8_t m_danState = 0;
    int32_t m_musicianKind = 0;
    int32_t m_comboAcquisitions = 0;
    rozu::cTexture* m_targetGaugeTexture = nullptr;
    rozu::cTexture* m_targetBoxTexture = nullptr;
    int32_t m_targetHp = 1, m_targetHpMax = 1;
    int32_t m_targetBoxWidth = 0, m_targetBoxHeight = 0;
    int32_t m_motionPrefix = 0;
    AniRecord* m_extraMotions[4] = {};
    int32_t m_selectedTarget = kNoSlot;
    // The id of the character last selected by id or picked in the world (-1: none); what the
    // party rows and the status boxes select is read back by it.
    int32_t m_selectedCharacterId = -1;
    uint8_t m_nextActionActive = 0;  // 255 at construction: no next action
    platform::gfx::D3DXVECTOR3 m_position{0, 0, 0};
    int64_t m_costumeCode = 0;
    int32_t m_costumeApplied = 0;
    // Set by the look when the worn costume is one of the wedding's four ceremony costumes.
    bool m_ceremonyCostumeLook = false;
    // Set when the server confirms a transform item's use, cleared when its buff ends.
    uint8_t m_transformed = 0;
    bool m_propFlag = false;
    int16_t m_guildMarkKind = 0;
    uint16_t m_guildMarkColour = 0;
    char m_guildName[kGuildNameSize] = {};
    int32_t m_guildId = 0;
    int32_t m_guildMarkVersion = 0;
    int32_t m_guildGrade = 0;
    rozu::cTexture* m_guildMarkTexture = nullptr;
    // The mark as the model draws it: kind, expanded colour and the war-side robe flag.
    int16_t m_modelMarkKind = 0;
    uint32_t m_modelMarkColour = 0;
    int32_t m_modelSideFlag = 0;
    uint8_t m_guildMarkRequested = 0;
    int32_t m_petSlot = kNoSlot;
    int32_t m_petId = -1;
    int32_t m_rideMotion = 0;
    int32_t m_storeId = -1;
    char m_storeTitle[kStoreTitleSize] = {};
    int32_t m_level = 0;
    int32_t m_regionMask = 15;
    uint8_t m_hidden = 0, m_translucent = 0;
    float m_fade = 0, m_fadeDir = 1.0f;
    int32_t m_nameVisible = 0;
    AniRecord* m_currentAni = nullptr;
    AniRecord* m_baseMotions[4] = {};
    int32_t m_moveState = 0, m_savedMoveState = 0;
    int32_t m_weaponFlag = 0, m_currentSkill = 0;
    int32_t m_voiceFolders[2] = {};
    int32_t m_walkStyle = 0;
    int32_t m_inView = 0;
    MotionState m_motionState;
    MotionState m_lastStart;  // the selectors as of the last motion start
    int32_t m_lastMotion = 0xFFFF;
    ModelPartDesc m_look;
    int32_t m_deathState = 0;
    // The current action as far as the motions read it (the action code owns the rest).
    int32_t m_actionState = 0, m_actionStep = 0, m_actionActive = 0, m_actionKindWord = 0;
    // Why the last special job skill went without its cut-in: 3004 the monster was not ready
    // for it, 3003 its level was beyond the skill's rank.
    int32_t m_skillResultCode = 0;
    // The tick at which the last soul orbs of a dying monster reached this character.
    uint32_t m_absorbTick = 0;
    // Written when the model is built: the stance and move motions PlayStanceMotion requests.
    uint8_t m_stanceTable[4] = {8, 16, 16, 28};
    uint8_t m_moveTable[4] = {10, 11, 10, 31};
    AniRecord* m_animationCache[kMotionCacheSize] = {};
    AniRecord* m_attackAnimationCache[kAttackMotionCacheSize] = {};
    AniRecord* m_skillAnimationCache[2][10] = {};
    AniRecord* m_movementSlots[2] = {};  // movements 15 and 35
    ModelInstance* m_instance = nullptr;
    int32_t m_styleAbove10 = 0, m_keepHair = 0, m_styleNumber = 0, m_partOneNumber = 0;
    uint8_t m_warSide = 0;
    int32_t m_remainSeconds = 0;
    uint32_t m_nameColour = 0xFFFFFFFF;
    uint8_t m_hasSecondName = 0;
    std::string m_secondName;
    int32_t m_secondNameValue = 0;
    uint8_t m_showWeapon = 1;
    int16_t m_buffMark = 0;
    int32_t m_counterA = 0, m_counterB = 0;
    int32_t m_infoWord = 0;
    uint8_t m_specialWeapon = 0;
    uint32_t m_rankValue = 0;
    uint32_t m_equipmentVersion = 0;  // the own record's equipment version
    // What the server's messages set beside the look: the costume view option, the mark notice
    // shown once, the height kept through a placement, the warp marker, the rush of a catch-up,
    // the value the last skill start left, the item move's style and value, the emote change,
    // the user state value and the rebirth offer.
    int32_t m_viewOption = 0;
    uint8_t m_markNoticeShown = 0;
    uint8_t m_holdHeight = 0;
    int32_t m_warpMarker = 0;
    uint8_t m_rushFlag = 0;
    int32_t m_skillActionValue = 0;
    int32_t m_itemMoveStyle = 0, m_itemMoveValue = 0;
    uint8_t m_actionChanged = 0;
    uint32_t m_stateValue = 0;
    uint8_t m_rebirthOffer = 0;
    // The rest of the own character's premium rebirth state beside the offer flag: the two
    // restrictions (either one takes the second premium rebirth away), the player's premium
    // choice and the count. ClearRebirthState zeroes all of it.
    uint8_t m_rebirthRestrictA = 0, m_rebirthRestrictB = 0;
    uint8_t premiumRebirthChosen = 0;
    uint16_t m_rebirthCount = 0;
    // What the server's character packets and records copy into the character beside its look
    // (the record's riding state, status byte and its values at 156, 268 and 273, the status
    // values A and B, the on/off status flag, the countdown-active flag, the arena-strip flag,
    // the second movement flag, the move-echo flag and the hit timer), for the character code
    // that reads them.
    struct ServerCopies {
        uint8_t riding = 0;
        int16_t statusByte = 0;
        int8_t value156 = 0;
        uint8_t value268 = 0, value273 = 0;
        int32_t statusA = 0, statusB = 0;
        uint8_t onOff = 0;
        uint8_t countdownActive = 0;
        uint8_t stripFlag = 0;
        uint8_t secondMoveFlag = 0;
        uint8_t moveEcho = 0;  // the own move the server echoes back once
        uint32_t hitTimerStart = 0;
        int32_t hitTimerMs = 0;
    } m_serverCopies;
    void ClearRebirthState() {
        m_rebirthOffer = m_rebirthRestrictA = m_rebirthRestrictB = premiumRebirthChosen = 0;
        m_rebirthCount = 0;
    }
    // The stored weapon add-on (put back after a motion that drops it).
    AddOnMesh* m_storedWeapon = nullptr;
    // The state byte the screen fader writes while this character is its focus.
    uint8_t m_fadeState = 0;
    std::vector<platform::gfx::D3DXVECTOR3> m_path;
    std::unique_ptr<PinoShowName> m_nameplate;
    Byulho m_titles[3];
    // What the plate shows beyond the name, guild and sign (set by their owners' messages).
    NamePlateFields m_plateFields;
    int32_t m_observer = 0;        // the local player watches (auto-play marks, hidden names)
    int32_t m_score = 0;
    uint8_t m_namePrefix = 0;
    uint8_t m_targetMarker = 0, m_mouseOver = 0;
    int32_t m_reservedLine = 0;
    uint8_t m_autoPlayKind = 0;
    uint8_t m_rankTitle = 0;
    char m_rankTitleText[64] = {};
    uint8_t m_couple = 0;
    std::string m_partnerName;
    int32_t m_coupleKind = 0;
    uint8_t m_balloon = 0;
    int32_t m_balloonChatKind = 0;
    char m_balloonText[256] = {};
    platform::gfx::RECT m_captionRect{0, 0, 0, 0};

private:
    // The full-body mesh of a transformed (sex byte 3 or 4) character into the look given.
    void DressFullBody(ModelPartDesc& look);
    void DropModel();
    void ReleaseWeapon();
    void AttachWeapon(int64_t itemId);
    void DressOutfit(int outfit);
    void Update();
    void Draw(int pass);
};

// Every Pinokio's shared shadow light direction.
const float* SharedShadowLightDirection();  // four floats
// A character model's two light colours from the world's diffuse and ambient colours, as every
// character takes them when its model is made (and again where no terrain light lies under it).
void GiveSharedLight(ModelInstance* inst);
void SetSharedShadowLightDirection();

// Whether the interface lets appearance codes re-dress a head (the interface manager's switch;
// off until it is set).
bool& AppearanceCodesAllowed();
