#pragma once
// The base of every effect object: an OBJECT of the object table that turns the update and draw
// messages into Update and Render, keeps the action record of the character that caused it and
// the slot of the object it follows, and removes itself on its first call when its constructor
// could not get what it needs. Also here: the class numbers of the effect classes, the owner
// tests the effects run against the objects they follow, and the admission token that keeps the
// number of standalone effects around the player small.
#include <cstdint>
#include <vector>

#include "character/CharacterEffects.h"
#include "framework/OBJECT.h"
#include "net/CombatMessages.h"
#include "platform/gfx/d3dx/D3DXMath.h"

// The character's action record handed to an effect with message 0 and to a struck object with
// the hit message 1025; the extra of that message.
using EffectInitRecord = TechniqueHitRecord;
using HitSourceRecord = HitDetail;

// The play state of an effect's model, embedded in every effect object: the model's playing
// flag and play time, and the arrival and positions of a moving effect.
struct AttackResult {
    AttackResult() = default;
    ~AttackResult() { delete list; }
    AttackResult(const AttackResult&) = delete;
    AttackResult& operator=(const AttackResult&) = delete;

    // What the effects sharing one model reset when they start.
    void ResetPlay() {
        playTime = 0;
        playing = true;
        arrived = 0;
        next = {0, 0, 0};
    }

    uint8_t flag = 0;
    float values[6] = {0, 0, 0, 0, 0, 0};
    uint8_t arrived = 0;
    platform::gfx::D3DXVECTOR3 current{0, 0, 0};
    platform::gfx::D3DXVECTOR3 next{0, 0, 0};
    uint32_t marker = 0x10000000u;
    bool loop = false;
    bool playing = false;
    float playTime = 0;  // in model frames
    std::vector<int32_t>* list = nullptr;  // never made; freed when present
};

namespace EffectClass {
constexpr int32_t kInterface = 50;
constexpr int32_t kBodyASE = 93;
constexpr int32_t kInitiation = 94;
constexpr int32_t kGradeUp = 95;
constexpr int32_t kGradeUp2 = 96;
constexpr int32_t kGradeUp3 = 97;
constexpr int32_t kSimple = 98;
constexpr int32_t kWoonGiJoSik = 99;
constexpr int32_t kPet = 100;
constexpr int32_t kManufacture = 101;
constexpr int32_t kFigure = 103;
constexpr int32_t kArrow = 104;
constexpr int32_t kArea = 105;
constexpr int32_t kMapZone = 106;
constexpr int32_t kSpecialZone = 107;
constexpr int32_t kPrepSpFarAttack = 108;
constexpr int32_t kSpAtkDamage = 109;
constexpr int32_t kDocPrepFarAttack = 110;
constexpr int32_t kFireBallBuilding = 111;
constexpr int32_t kFireBall = 75;
constexpr int32_t kFireWatermelon = 113;
constexpr int32_t kPlasma = 114;
constexpr int32_t kUnse = 115;
constexpr int32_t kCaptain = 116;
constexpr int32_t kMapEffect = 117;
constexpr int32_t kPortal = 118;
constexpr int32_t kCutin = 119;
constexpr int32_t kHitMark = 120;
constexpr int32_t kYohwaHitMark = 121;
constexpr int32_t kBantanGiGong = 122;
constexpr int32_t kHoSinGangGi = 123;
constexpr int32_t kDirToEnemy = 124;
constexpr int32_t kDirMoveToEnemy = 125;
constexpr int32_t kMugongHit = 126;
constexpr int32_t kMugongHitNpcPattern = 127;
constexpr int32_t kObjectEffectHost = 128;
}  // namespace EffectClass

constexpr int32_t kEffectLayer = 12;
constexpr int32_t kUnboundSlot = -1;
constexpr int32_t kAloneUnbound = 0xFFFF;

// Writes a developer line to the debugger output only (cut at 255 characters).
void EffectDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line an effect whose constructor failed writes as it removes itself.
extern const char* const kEffectConstructorFailedText;

class CObjectInterface : public OBJECT, public EffectObject {
public:
    CObjectInterface();
    ~CObjectInterface() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    virtual void Update() {}
    virtual void Render() {}

    // True when the effect draws for its bound object: unbound (an index outside 0..9999, -1
    // and 0xFFFF among them) or an empty slot, else the visibility of a character, NPC, pet or
    // ground item; any other class hides it.
    bool IsBoundObjectShown() const;

    // The constructor-failure rule: when the flag is still set, prints the fixed line, deletes
    // the object and answers true; the caller then returns at once without touching a member.
    bool DeleteIfConstructionFailed();
    void DeleteSelf();

    // The characters' view.
    bool ConstructionFailed() const override { return constructionFailed_ != 0; }
    int32_t Slot() const override { return slotIndex; }
    intptr_t Message(int kind, intptr_t param) override { return OnMessage(kind, param, 0); }

    uint8_t constructionFailed_ = 1;
    EffectInitRecord init{};
    AttackResult play;
    int32_t boundIndex = kUnboundSlot;
};

// The visibility of the objects effects follow, by class (46, 47, 49, 51); the owner of each
// class installs its own. A class without one counts as shown.
using BoundVisibilityQuery = bool (*)(OBJECT* object);
void SetBoundVisibilityQuery(int32_t classId, BoundVisibilityQuery query);

// True when the object at index no longer holds what a character effect follows: outside
// 0..9999, an empty slot, a non-zero answer to message 1039, or a class other than 46, 47, 49.
bool IsEffectOwnerGone(int32_t index);
// The same with doors (class 48) counted as present; the ranged effects use it.
bool IsEffectActorGone(int32_t index);

// The live effect objects: whether a pointer still names one (the owners that keep a pointer
// ask before they delete it, in case the table deleted it first).
bool IsLiveEffect(const EffectObject* object);
int LiveEffectObjects();

// The admission of standalone and directed effects. The token holds its exempt flag (the
// effect sits at the player's own position and was not counted).
class EffectAdmission {
public:
    explicit EffectAdmission(uint8_t exempt);
    // Gives the count back for a counted token, once; the count never goes below 0.
    void Release();
    bool Exempt() const { return exempt_ != 0; }

private:
    uint8_t exempt_;
    bool released_ = false;
};
// 1 distance limit, 2 count limit, 3 both (the default); any other value admits everything.
int EffectAdmissionMode();
void SetEffectAdmissionMode(int mode);
int LiveAdmittedEffects();
void ResetEffectAdmissionForTests();
// A token for an effect at (x, y, z), or null when it is refused (the caller makes no effect).
EffectAdmission* AdmitEffectAt(float x, float y, float z);

// The camera-facing turn of flat effect models: the horizontal part of the camera's matrix,
// inverted, with the steep-view correction.
platform::gfx::D3DXMATRIX CameraFacingTurn(const platform::gfx::D3DXMATRIX& camera);
// The game camera's matrix (its answer to message 1002), identity without one.
platform::gfx::D3DXMATRIX GameCameraMatrix();
