#pragma once
// What the character packet parser needs of the subsystems above it: the characters (Pinokio),
// the NPC family (NPC1, CDoor, CCloneNPC), pets (TcPet), ground items (ItemObject), effects, the
// terrain and the windows. Each owner installs its table at start-up; the factories return the
// new OBJECT (already in the object table) or null, the operations act on an object the parser
// found by id and class. Until an owner is built its table is the do-nothing default below.
#include <cstdint>

class OBJECT;

// The values SpawnCharacter copies from a record into the character object.
struct CharacterCopy {
    uint8_t riding = 0;      // record 184
    uint8_t statusByte = 0;  // 240
    uint8_t value268 = 0;
    uint8_t value39 = 0;
    uint8_t side = 0;  // from flags 0x0010 / 0x0040
    int32_t statusA = 0;
    int32_t height = 0;
    int8_t value156 = 0;
    uint8_t value273 = 0;
    int8_t moveA = 0;  // 48
    int8_t moveB = 0;  // 49
};

// owner: subsystem 7, characters (the player character's owner installs the real table)
class CharacterLink {
public:
    virtual ~CharacterLink() = default;
    // A Pinokio (layer 2, class 49); the parser sets its object id.
    virtual OBJECT* CreateCharacter(int32_t /*id*/) { return nullptr; }
    virtual void LoadCharacter(OBJECT*, const uint8_t* /*record276*/) {}
    virtual void ApplyEquipment(OBJECT*, const uint8_t* /*record276*/, int /*mode*/) {}
    virtual void SetName(OBJECT*, const char* /*name*/) {}
    virtual void SetGuild(OBJECT*, const char* /*name*/, uint32_t /*id*/, int16_t /*v36*/,
                          uint8_t /*v35*/, uint16_t /*v168*/, uint16_t /*v170*/) {}
    // Flag 0x0100: marks A and B by the object's mark level; off hides both.
    virtual void SetPlateMarks(OBJECT*, bool /*on*/) {}
    virtual void SetSide(OBJECT*, int /*side*/) {}
    virtual void CopyValues(OBJECT*, const CharacterCopy&) {}
    virtual void SetTitles(OBJECT*, const uint8_t* /*threeEntries48*/) {}
    virtual void SetItemBuff(OBJECT*, int /*buffId*/, bool /*add*/) {}
    virtual void SetGradeUpEffect(OBJECT*, bool /*on*/) {}
    virtual void SetCaption(OBJECT*, int32_t /*signId*/, const char* /*text*/) {}
    // -1 no effect set, else 0 to 3.
    virtual void SetEffectSet(OBJECT*, int /*set*/) {}
    virtual void SetEffectSetB(OBJECT*, bool /*on*/) {}
    virtual void SetStripFlag(OBJECT*) {}
    virtual void SetGradeEffects(OBJECT*, uint8_t /*a*/, int /*b*/, uint8_t /*c*/, uint8_t /*d*/,
                                 int32_t /*e*/) {}
    virtual void ResetSecondMoveFlag(OBJECT*) {}
    virtual void StartSkillAction(OBJECT*, int /*kind*/) {}
    virtual void SetMoveMode(OBJECT*, int /*mode*/) {}
    // The Pinokio call: 0 walks, 1 runs (the inverse of the packet's move-style flag).
    virtual void SetMoveStyle(OBJECT*, int /*style*/) {}
    virtual void ShowMeditation(OBJECT*, int /*pose*/) {}
    virtual void SetRemainSeconds(OBJECT*, int32_t /*ms*/) {}
    virtual void SetCountdownActive(OBJECT*, bool /*on*/) {}
    virtual void SetSideMark(OBJECT*, int /*mark*/) {}
    // The own character's move echo flag (opcodes 101 and 61).
    virtual bool TakeEchoFlag(OBJECT*) { return false; }
    // Opcode 134's dress with the side, then the final re-dress of 126 and 134.
    virtual void DressSide(OBJECT*, uint8_t /*side*/, int8_t /*grade*/) {}
    virtual void Redress(OBJECT*) {}
    virtual void SetModelScale(OBJECT*, float /*scale*/) {}
    virtual void SetRiding(OBJECT*, int32_t /*value*/) {}
    virtual void SetStatusA(OBJECT*, int32_t) {}
    virtual void SetStatusB(OBJECT*, int32_t) {}
    virtual void SetOnOffFlag(OBJECT*, bool) {}
    virtual void SetStatusByte(OBJECT*, int16_t) {}
    virtual void SetNameColor(OBJECT*, uint32_t /*argb*/) {}
    virtual void SetMarkC(OBJECT*, bool /*on*/, int32_t /*value*/, uint32_t /*tick*/) {}
    virtual uint32_t GuildIdOf(OBJECT*) { return 0; }
    virtual void SetGuildMark(OBJECT*, int16_t /*markId*/) {}
    virtual void SaveGuildMark(uint32_t /*guildId*/, int16_t /*markId*/,
                               const uint8_t* /*data770*/) {}
    virtual void AddDebuffIcon(OBJECT*, int32_t /*id*/) {}
    virtual void RemoveDebuff(OBJECT*, int32_t /*id*/) {}
    // The owner's link to its pet object (null none); null clears it.
    virtual OBJECT* PetOf(OBJECT*) { return nullptr; }
    virtual void SetPetLink(OBJECT* /*owner*/, OBJECT* /*pet*/) {}
    virtual bool PetCommandActive(OBJECT*) { return false; }
    virtual void ClearPetCommand(OBJECT*) {}
    virtual int32_t HeightOf(OBJECT*) { return 0; }
    // Opcode 136 of the own character: the payload size, two death flags and the value at 14.
    virtual void SetOwnDeath(OBJECT*, int /*size*/, bool, bool, uint16_t) {}
    virtual void StartHitTimer(OBJECT*, int /*ms*/) {}
    // 0 or 10 lets the visibility scan run.
    virtual int CameraMode() { return 0; }
    virtual int32_t SelectedCharacterId() { return -1; }
    virtual void ClearSelectedCharacter() {}
};

// What the parser asks of a ground item's object.
struct GroundItemData {
    int32_t key1 = 0, key2 = 0;
    uint16_t dropper = 0;
    int32_t a = 0, b = 0, c = 0;
};

// owner: subsystem 9, NPCs, pets and their state machines
class NpcLink {
public:
    virtual ~NpcLink() = default;
    // kindClass 0 NPC1 (class 46), 1 door, 2 dungeon door (CDoor, class 48); layer 2.
    virtual OBJECT* CreateNpc(int /*kindClass*/, int32_t /*entityId*/) { return nullptr; }
    virtual OBJECT* CreateClone(int32_t /*kind*/, int32_t /*entityId*/) { return nullptr; }
    virtual OBJECT* CreatePet(int32_t /*petId*/) { return nullptr; }  // TcPet, class 47
    virtual OBJECT* CreateGroundItem() { return nullptr; }            // ItemObject, class 51
    virtual void RegisterEntity(OBJECT*) {}
    virtual void LoadModel(OBJECT*, int32_t /*kind*/) {}
    virtual void InitStateMachine(OBJECT*) {}
    // Hit points and facing of the 68-byte record.
    virtual void ApplyStatus(OBJECT*, const uint8_t* /*record68*/) {}
    virtual void SetStateMask(OBJECT*, int32_t) {}
    virtual void SetStone(OBJECT*, bool) {}
    virtual int32_t KindOf(OBJECT*) { return 0; }
    virtual void SetHitPoints(OBJECT*, int32_t /*hp*/, int32_t /*max*/) {}
    virtual void SetStun(OBJECT*, int, int) {}
    virtual void StartCasting(OBJECT*, const uint8_t* /*record10*/) {}
    virtual void CancelCasting(OBJECT*) {}
    virtual void AddWarMapMarker(OBJECT*) {}
    virtual void SetAura(OBJECT*, bool) {}
    virtual void SetAreaTargets(OBJECT*, int /*n*/, const uint16_t* /*ids*/, const int32_t* /*a*/,
                                const int32_t* /*b*/) {}
    virtual void BindToCharacter(OBJECT* /*npc*/, OBJECT* /*character*/, int /*rings*/) {}
    virtual void AttachTeamEffect(OBJECT* /*npc*/, int /*side*/) {}
    // A door (class 48) of the door list faces (x, 0, z) and keeps the current gate state.
    virtual void PlaceDoor(OBJECT* /*door*/, float /*x*/, float /*z*/) {}
    // Pets.
    virtual bool PetCreate(OBJECT*, int32_t /*ownerSlot*/, int /*kind*/, int32_t /*petState*/,
                           const char* /*name*/, uint16_t /*value20*/, uint16_t /*model*/) {
        return false;
    }
    virtual void SetPetOwnerName(OBJECT*, const char*) {}
    virtual void SetPetLoyalty(OBJECT*, int) {}
    // Ground items.
    virtual void SetupGroundItem(OBJECT*, float /*x*/, float /*h*/, float /*z*/,
                                 const GroundItemData&) {}
    virtual bool GroundItemKeys(OBJECT*, int32_t& /*key1*/, int32_t& /*key2*/) { return false; }
    virtual void ClearPickupRequest(OBJECT*) {}
    // The clone schedule of a map: the maximum count (-1 when the map has no row), a spawn point
    // for a record index and the clone kind.
    virtual int CloneMaxCount(int /*map*/) { return -1; }
    virtual bool CloneSpawnPoint(int /*map*/, int /*index*/, float& /*x*/, float& /*z*/) {
        return false;
    }
    virtual int32_t CloneKind(int /*map*/) { return 0; }
};

// owner: subsystem 10, effects
class ParserEffectLink {
public:
    virtual ~ParserEffectLink() = default;
    virtual bool ManagerExists() { return false; }
    // Message 1006 to the effect manager: kind 114, 115 or 122 and eight 32-bit words.
    virtual void NotifyGroundItem(int /*kind*/, const int32_t* /*words8*/) {}
    virtual void AttachObjectEffect(int32_t /*slot*/) {}
    virtual void CreateSimpleEffect(const float* /*xyz*/, int /*number*/) {}
    virtual void CreateGradeUp(OBJECT* /*npc*/) {}
    virtual void CreateHitPattern(OBJECT* /*target*/, OBJECT* /*npc*/) {}
};

// owner: subsystem 5, world
class ParserWorldLink {
public:
    virtual ~ParserWorldLink() = default;
    // The terrain's top height at (x, z) below the given height.
    virtual float TopHeight(OBJECT* /*terrain*/, float /*x*/, float /*z*/, float below) {
        return below;
    }
    virtual int TestPovSet(float /*x*/, float /*z*/, float /*radius*/) { return 0; }
    virtual bool IsMapSet21001(int /*map*/) { return false; }
};

// owner: subsystems 12, 15 and 16, the interface manager, guild and war windows
class ParserWindowsLink {
public:
    virtual ~ParserWindowsLink() = default;
    virtual void AddSysMessage(int /*text*/, int /*channel*/) {}
    // Text `text` formatted with the text numbered `argText`.
    virtual void AddSysMessageWith(int /*text*/, int /*argText*/, int /*channel*/) {}
    virtual void ClearOwnPetFlag() {}
    virtual bool HitPatternOption() { return false; }
    virtual void StoreOwnJobGrade(int8_t) {}
    // The second-stage war HUD of map 4001: the flag point's owner (0 without the HUD or an
    // owner) for the guards' flag effect, the side holding the last guard taken over, and the
    // players carrying the sides' markers (which 0 side 1, 1 side 2; -1 none).
    // The second-stage war HUD of map 4001 is open.
    virtual bool WarOverlayExists() { return false; }
    virtual int WarOverlaySide() { return 0; }
    virtual int WarOverlayTeam() { return 0; }
    virtual int32_t SideBearer(int /*which*/) { return -1; }
    virtual bool GuildWarWindowExists() { return false; }
    virtual void RemoveWarEffectEntry(int32_t /*npcId*/) {}
    virtual void PlayNpcEvent(int32_t /*kind*/, int /*dead*/) {}
    virtual int DungeonNpcKind(int32_t /*kind*/) { return 0; }
    virtual void BroadcastGuildMarkNotice(int /*text*/, int /*code*/) {}
};

struct CharParserLinks {
    CharacterLink* character;
    NpcLink* npc;
    ParserEffectLink* effect;
    ParserWorldLink* world;
    ParserWindowsLink* windows;
};

// The installed tables, the defaults where nothing is installed.
CharParserLinks& ParserLinks();
void SetCharacterLink(CharacterLink* link);  // null: back to the default
void SetNpcLink(NpcLink* link);
void SetParserEffectLink(ParserEffectLink* link);
void SetParserWorldLink(ParserWorldLink* link);
void SetParserWindowsLink(ParserWindowsLink* link);
void ResetParserLinksForTests();

// The distance within which characters, NPCs, pets and effects are shown, and the larger one at
// which the parser hides them again; both 100,000 on maps 9001, 9101 and 9201.
float GetViewDistance();
float GetViewDistanceWide();
bool IsWideViewMap(int map);
