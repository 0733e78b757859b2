#pragma once
// The characters' side of the links the layers below declare: the packet parser's character
// table, the screen fader's camera and state writer, the shadow's character part, the sound
// listener, the animation cache's local-player look and the bow's appearance class.
#include "app/RenderObjectToTexture.h"
#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"

class PinokioCharacterLink : public CharacterLink {
public:
    OBJECT* CreateCharacter(int32_t id) override;
    void LoadCharacter(OBJECT* o, const uint8_t* record276) override;
    void ApplyEquipment(OBJECT* o, const uint8_t* record276, int mode) override;
    void SetName(OBJECT* o, const char* name) override;
    void SetGuild(OBJECT* o, const char* name, uint32_t id, int16_t v36, uint8_t v35,
                  uint16_t v168, uint16_t v170) override;
    void SetSide(OBJECT* o, int side) override;
    void CopyValues(OBJECT* o, const CharacterCopy& c) override;
    void SetCaption(OBJECT* o, int32_t signId, const char* text) override;
    void SetMoveMode(OBJECT* o, int mode) override;
    void SetMoveStyle(OBJECT* o, int style) override;
    void SetRemainSeconds(OBJECT* o, int32_t ms) override;
    void SetNameColor(OBJECT* o, uint32_t argb) override;
    uint32_t GuildIdOf(OBJECT* o) override;
    void SetGuildMark(OBJECT* o, int16_t markId) override;
    void SaveGuildMark(uint32_t guildId, int16_t markId, const uint8_t* data770) override;
    int32_t HeightOf(OBJECT* o) override;
    void SetTitles(OBJECT* o, const uint8_t* threeEntries48) override;
    void Redress(OBJECT* o) override;
    void AddDebuffIcon(OBJECT* o, int32_t id) override;
    void RemoveDebuff(OBJECT* o, int32_t id) override;
    OBJECT* PetOf(OBJECT* o) override;
    void SetPetLink(OBJECT* owner, OBJECT* pet) override;
    // The own death notification's premium rebirth restrictions and count.
    void SetOwnDeath(OBJECT* o, int size, bool restrictA, bool restrictB, uint16_t count) override;
    // Marks and effects.
    void SetPlateMarks(OBJECT* o, bool on) override;
    void SetGradeUpEffect(OBJECT* o, bool on) override;
    void SetEffectSet(OBJECT* o, int set) override;
    void SetEffectSetB(OBJECT* o, bool on) override;
    void SetGradeEffects(OBJECT* o, uint8_t level, int kind, uint8_t grade, uint8_t special,
                         int32_t weapon) override;
    void SetMarkC(OBJECT* o, bool on, int32_t value, uint32_t tick) override;
    void SetItemBuff(OBJECT* o, int buffId, bool add) override;
    void SetSideMark(OBJECT* o, int mark) override;
    void ShowMeditation(OBJECT* o, int pose) override;
    // The own character's selected character.
    int32_t SelectedCharacterId() override;
    void ClearSelectedCharacter() override;
    // The values the packets only copy into the character.
    void SetStatusA(OBJECT* o, int32_t value) override;
    void SetStatusB(OBJECT* o, int32_t value) override;
    void SetOnOffFlag(OBJECT* o, bool on) override;
    void SetStatusByte(OBJECT* o, int16_t value) override;
    void SetCountdownActive(OBJECT* o, bool on) override;
    void SetStripFlag(OBJECT* o) override;
    void ResetSecondMoveFlag(OBJECT* o) override;
    void StartHitTimer(OBJECT* o, int ms) override;
    // True, and the flag cleared, when the own move's echo was awaited.
    bool TakeEchoFlag(OBJECT* o) override;
    // The look, size, riding and action a character's packets set.
    void DressSide(OBJECT* o, uint8_t side, int8_t grade) override;
    void SetModelScale(OBJECT* o, float scale) override;
    void SetRiding(OBJECT* o, int32_t value) override;
    void StartSkillAction(OBJECT* o, int kind) override;
    // The owner rides its pet (the pet's mount sets the flag).
    bool PetCommandActive(OBJECT* o) override;
    void ClearPetCommand(OBJECT* o) override;
};

// What the enter-game and zone code asks of the own character.
class PinokioOwnCharacterLink : public OwnCharacterLink {
public:
    // The own pet's warp flag and state value: the pet layer answers (OwnPetHooks).
    void SetPetWarpFlag(OBJECT* pet, bool on) override;
    int PetStateValue(OBJECT* pet) override;
    void MakeLocalPlayer(OBJECT* character) override;
    OBJECT* CreateCamera() override;
    void SetCameraTarget(OBJECT* camera, OBJECT* target) override;
    void SetHeight(OBJECT* o, int32_t height) override;
    void CopyEntryValues(OBJECT* o, int8_t moveA, int8_t moveB, uint8_t v39,
                         int32_t statusB) override;
    bool StoreEquipmentVersion(OBJECT* o, uint32_t version) override;
    void SetSecondName(OBJECT* o, bool on, const char* name, uint32_t value) override;
    int LookKind(OBJECT* o) override;
    void SetHiddenQuestFlag(OBJECT* o, bool on) override;
    void SetLookKind(OBJECT* o, int kind) override;
    void SetMapFlag(int flag) override;
    float CurrentHeight(OBJECT* o) override;
    int ActionState(OBJECT* o) override;
    void StartMotionNow(OBJECT* o, int motion) override;
    int MapMode() override;
    void SetMapMode(int mode) override;
    void SendMove(OBJECT* o, float x, float y, float z) override;
    void ShowHitNumber(const float* xyz, uint32_t argb, int32_t value) override;
    void ShowMarker(const float* xyz, const char* image, float scale) override;
    void SetViewOption(OBJECT* o, int value) override;
    int MarkLevel(OBJECT* o) override;
    bool MarkNoticeShown(OBJECT* o) override;
    void ShowMarks(OBJECT* o, bool a, bool b) override;
    void SetMark(OBJECT* o, int which, int value) override;
    bool ActionInProgress(OBJECT* o) override;
    void CancelAction(OBJECT* o) override;
    void SetWarpMarker(OBJECT* o, int marker) override;
    void ResetAfterWarp(OBJECT* o) override;
    void SetHoldHeight(OBJECT* o, bool on) override;
    void SetItemMoveStyle(OBJECT* o, int style, int32_t value) override;
    void DropPendingAttack(OBJECT* o) override;
    void SetRushFlag(OBJECT* o) override;
    int SkillActionValue(OBJECT* o) override;
    void StartEmote(OBJECT* o, int state, int code, int motion) override;
    void PreloadMotions(int first, int last) override;
    void AddEffect(OBJECT* o, int effect, OBJECT* target) override;
    void RemovePetEffect(OBJECT* o) override;
    void CreateArrivalEffect(OBJECT* o) override;
    void AddMapAura(OBJECT* o) override;
    void Meditation(OBJECT* o, int kind, float x, float z) override;
};

class CharacterShadowLinks : public ShadowLinks {
public:
    ShadowModel* ModelInstance(OBJECT& character) override;
    platform::gfx::D3DXVECTOR3 CharacterPosition(OBJECT& character) override;
};

// Registers every link above with its caller.
void InstallCharacterLinks();

// The local player's hidden-quest flag as its world entry set it; false for another object or
// without a local player.
bool OwnHiddenQuestFlag();
