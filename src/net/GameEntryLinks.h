#pragma once
// What entering and leaving the world, the zone moves and the combat messages need of the
// subsystems above the server connections, one table per owner. Each owner installs its table
// at start-up (the shell's in InstallApp); a table nobody installed is the do-nothing default
// below, and every member of a default is a seam named after the owner it waits for.
#include <cstdint>

class OBJECT;

// The application shell: the scene controller, the renderer's pools and glow, the application
// clock, the key-handler registry, sound. The shell installs it (InstallGameEntryShell, from
// InstallApp); before that (tests of this layer alone) a table that does nothing stands in.
class GameShellLink {
public:
    virtual ~GameShellLink() = default;
    // DestroyPooledResources of the video pools; the texture font's device objects again.
    virtual void DestroyPooledResources() = 0;
    virtual void InitTextureFont() = 0;
    virtual void ResetAndStopAppClock() = 0;
    virtual void StartAppClock() = 0;
    // The world is entered: the log gets what the memory pools hold and the resident set.
    virtual void LogMemoryBudget() = 0;
    // The options' glow value turned into the glow targets, mode and tint; without glow support
    // the option becomes 0.
    virtual void SetUpGlow() = 0;
    virtual bool CpuVertexProcessing() = 0;
    virtual void EnterGame() = 0;  // ProcControl::EnterGame
    virtual int SceneState() = 0;
    virtual int SceneSubState() = 0;
    // The leave's login scene starts plain: no change of server is under way any more.
    virtual void ClearSceneSubState() = 0;
    virtual int SelectedCharacterSlot() = 0;
    // The four numbered map textures, kept from the entry to the leave.
    virtual void PreloadMapTextures() = 0;
    virtual void ReleaseMapTextures() = 0;
    virtual void AddPriorityKeyHandler(int /*key*/, OBJECT* /*receiver*/) = 0;
    virtual void AddKeyHandler(int /*key*/, OBJECT* /*receiver*/) = 0;
    virtual void StopMusic() = 0;
    // The options' music value (0 to 100) and view option.
    virtual int MusicOption() = 0;
    virtual int ViewOption() = 0;
    virtual bool LoginWindowExists() = 0;
    virtual void ShowLoginMessage(int /*kind*/, int /*value*/) = 0;
    virtual void StopLoadingScreen() = 0;
    // The install root, with its trailing separator ("%s\\datas\\..." names start from it).
    virtual const char* InstallRoot() = 0;
};

// The pre-game screens' enter-game loading pictures.
class EnterLoadingLink {
public:
    virtual ~EnterLoadingLink() = default;
    // owner: pre-game screens (enter-game loading)
    virtual void StartEnterGameLoading() {}
    // owner: pre-game screens (enter-game loading)
    virtual void FinishEnterGameLoading() {}
};

// The values the login road kept: the login id (the account of the zone login, at most 19
// characters are used), the chosen server's type (3 and 4 matter), its server and channel ids.
// The login window's values install it (InstallGameEntryValues).
class LoginValuesLink {
public:
    virtual ~LoginValuesLink() = default;
    virtual const char* Account() = 0;
    virtual int ServerType() = 0;
    virtual uint32_t ServerId() = 0;
    virtual uint32_t ChannelId() = 0;
};

// The characters: the own Pinokio, the camera and what the entry, the zone moves and the
// combat messages ask of a character object.
class OwnCharacterLink {
public:
    virtual ~OwnCharacterLink() = default;
    // Makes the object the own character (LocalPlayer) or, with null, clears it.
    // owner: characters
    virtual void MakeLocalPlayer(OBJECT* /*character*/) {}
    // The CAM object (class 6), made the camera by the caller.
    // owner: characters
    virtual OBJECT* CreateCamera() { return nullptr; }
    // owner: characters
    virtual void SetCameraTarget(OBJECT* /*camera*/, OBJECT* /*target*/) {}
    // owner: characters
    virtual void SetHeight(OBJECT*, int32_t /*height*/) {}
    // Record values 48, 49 and 39, status B (148) and the view option.
    // owner: characters
    virtual void CopyEntryValues(OBJECT*, int8_t /*moveA*/, int8_t /*moveB*/, uint8_t /*v39*/,
                                 int32_t /*statusB*/) {}
    // owner: characters
    virtual void SetViewOption(OBJECT*, int /*value*/) {}
    // The own character sees the hidden quests (the entry record's flag value 4), or not.
    // owner: characters
    virtual void SetHiddenQuestFlag(OBJECT*, bool /*on*/) {}
    // Stores the record's equipment version; true when it differed (the equipment is re-applied).
    // owner: characters
    virtual bool StoreEquipmentVersion(OBJECT*, uint32_t /*version*/) { return false; }
    // owner: characters
    virtual void SetSecondName(OBJECT*, bool /*on*/, const char* /*name*/, uint32_t /*value*/) {}
    // The look kind (1 becomes 2 once movement value B is below 3).
    // owner: characters
    virtual int LookKind(OBJECT*) { return 0; }
    // owner: characters
    virtual void SetLookKind(OBJECT*, int /*kind*/) {}
    // Name-plate marks A and B by the mark level (the own refresh adds text 2529 itself).
    // owner: characters
    virtual int MarkLevel(OBJECT*) { return 0; }
    // owner: characters
    virtual bool MarkNoticeShown(OBJECT*) { return false; }
    // owner: characters
    virtual void ShowMarks(OBJECT*, bool /*a*/, bool /*b*/) {}
    // owner: characters
    virtual int MapMode() { return 0; }
    // owner: characters
    virtual void SetMapMode(int /*mode*/) {}
    // The own character's map flag (0 on the town maps 9001, 9101, 9201).
    // owner: characters
    virtual void SetMapFlag(int /*flag*/) {}
    // The own pet's warp flag; the pet's state value (non-zero: the pet goes at a reset).
    // owner: characters
    virtual void SetPetWarpFlag(OBJECT* /*pet*/, bool /*on*/) {}
    // owner: characters
    virtual int PetStateValue(OBJECT* /*pet*/) { return 0; }
    // owner: characters
    virtual bool ActionInProgress(OBJECT*) { return false; }
    // owner: characters
    virtual void CancelAction(OBJECT*) {}
    // owner: characters
    virtual void SetWarpMarker(OBJECT*, int /*marker*/) {}
    // owner: characters (the own character's state back to standing after the map entry reply)
    virtual void ResetAfterWarp(OBJECT*) {}
    // owner: characters
    virtual void SetHoldHeight(OBJECT*, bool /*on*/) {}
    // owner: characters
    virtual float CurrentHeight(OBJECT*) { return 0; }
    // owner: characters
    virtual void AddMapAura(OBJECT*) {}  // the aura of map 25900
    // owner: characters
    virtual void SendMove(OBJECT*, float /*x*/, float /*y*/, float /*z*/) {}  // opcode 7, 255
    // owner: characters
    virtual void RemovePetEffect(OBJECT*) {}
    // owner: characters
    virtual void CreateArrivalEffect(OBJECT*) {}  // CGradeUp with effect id 801407
    // Pinokio::AddEffect (effect number, target or null).
    // owner: characters
    virtual void AddEffect(OBJECT*, int /*effect*/, OBJECT* /*target*/) {}
    // owner: characters
    virtual void SetMark(OBJECT*, int /*which*/, int /*value*/) {}  // SetMarkAB
    // owner: characters
    virtual void DropPendingAttack(OBJECT*) {}
    // owner: characters
    virtual void SetRushFlag(OBJECT*) {}
    // The skill-action value of the own character (StartSkillAction writes it).
    // owner: characters
    virtual int SkillActionValue(OBJECT*) { return 0; }
    // Emotes: the action state, then the start (state, emote code, motion).
    // owner: characters
    virtual int ActionState(OBJECT*) { return 0; }
    // owner: characters
    virtual void StartEmote(OBJECT*, int /*state*/, int /*code*/, int /*motion*/) {}
    // owner: characters
    virtual void StartMotionNow(OBJECT*, int /*motion*/) {}
    // owner: characters
    virtual void PreloadMotions(int /*first*/, int /*last*/) {}
    // A hit number (colour, value) or a marker image above a world point.
    // owner: characters
    virtual void ShowHitNumber(const float* /*xyz*/, uint32_t /*argb*/, int32_t /*value*/) {}
    // owner: characters
    virtual void ShowMarker(const float* /*xyz*/, const char* /*image*/, float /*scale*/) {}
    // The move style of an item move (1 or 2) and the own character's item-move value.
    // owner: characters
    virtual void SetItemMoveStyle(OBJECT*, int /*style*/, int32_t /*value*/) {}
    // Meditation (opcode 5664).
    // owner: characters
    virtual void Meditation(OBJECT*, int /*kind*/, float /*x*/, float /*z*/) {}
};

// What the combat messages ask of NPC objects beyond the parser's NPC table.
class CombatNpcLink {
public:
    virtual ~CombatNpcLink() = default;
    // owner: NPCs
    virtual bool HasModel(OBJECT*) { return false; }
    // The motion loader of the NPC classes (motion 24, mode 2 for a self-targeted attack).
    // owner: NPCs
    virtual void StartMotion(OBJECT*, int /*motion*/, int /*mode*/) {}
    // owner: NPCs
    virtual int NpcActionState(OBJECT*) { return 0; }
    // owner: NPCs
    virtual int32_t HitPoints(OBJECT*) { return 0; }
    // owner: NPCs
    virtual void SetCurrentHitPoints(OBJECT*, int32_t /*hp*/) {}
};

// The world: the map manager behind the terrain and the loaded map number.
class EntryMapLink {
public:
    virtual ~EntryMapLink() = default;
    // Message 1105 (load map) to the map manager the terrain points to.
    // Filled by the world (InstallEntryMap).
    virtual void RequestMapLoad(OBJECT* /*terrain*/, int /*map*/) {}
    // SetMapNumber of the world; a change of map loads the new one.
    // Filled by the world (InstallEntryMap).
    virtual void SetMapNumber(int /*map*/) {}
};

// What a war-area message (5653) does to the current terrain's gates: close the gates of a map
// (by the last two keys), open them (the first two, with the side match), set the gate model of
// the own war's side and state, or clear it.
enum WarAreaOp { kWarAreaRemove = 0, kWarAreaAdd = 1, kWarAreaMarkOwn = 2, kWarAreaClearOwn = 3 };

// The interface manager, the HUD and the feature windows the entry and the combat packets reach.
class EntryInterfaceLink {
public:
    virtual ~EntryInterfaceLink() = default;
    // owner: interface manager
    virtual void ClearRequestPending() {}
    // owner: interface manager
    virtual void DeletePendingDialog() {}
    // owner: interface manager
    virtual void SendGameOptions() {}
    // owner: main HUD
    virtual void SetHudDisplayState() {}
    // owner: main HUD
    virtual void ResetGaugeTarget() {}
    // InterStatus::SetRankGrade (rank points, character id).
    virtual void SetRankGrade(int32_t /*points*/, int32_t /*id*/) {}
    // owner: main HUD
    virtual void ClearSelectionValue() {}
    // owner: main HUD
    virtual void SetBaseLookValue(int /*value*/) {}
    // owner: main HUD
    virtual void ClearMinimapTarget() {}
    // Filled by the interface manager (InstallGameEntryInterface).
    virtual void SetMiniMap(int /*map*/) {}
    // owner: interface manager
    virtual void SetWarWindowState(int /*state*/) {}
    // Filled by the interface manager (InstallGameEntryInterface).
    virtual void CloseWindowsOnWarp() {}
    // The windows that close on the town maps 9001, 9101 and 9201.
    virtual void CloseTownWindows() {}
    // owner: interface manager
    virtual void ResetWar() {}  // the war flag and the war reset, the guild-war board
    // owner: interface manager
    virtual int RequestedDestinationMap() { return 0; }
    // owner: interface manager
    virtual void ClearWarpRequest() {}
    // owner: interface manager
    virtual void HideWarPanels() {}
    // The charm windows forget the saved, death and warp destinations (a completed zone move).
    virtual void ClearCharmFlags() {}
    // owner: interface manager
    virtual void TakePendingMove() {}
    // owner: interface manager
    virtual void HidePetGauge() {}
    // Combat.
    // owner: main HUD
    virtual void SetInCombat() {}
    virtual void StartSkillCoolTime(int32_t /*skill*/, uint32_t /*code*/) {}
    // The first marked icon of the HUD's technique list (47) or buff list (3.170 step 13).
    // owner: main HUD
    virtual void RemoveMarkedIcon(int /*list*/) {}
    // The martial-art table: whether the technique exists, its range and kind word.
    virtual bool FindChosic(int32_t /*id*/, int* /*range*/, int* /*kindWord*/) { return false; }
    virtual int OwnJobSkillIndex(int32_t /*skill*/) { return 0; }
    // owner: interface manager
    virtual bool AutoPlayWindowExists() { return false; }
    // owner: interface manager
    virtual void SetAutoPlayNoHit() {}
    // Auto-play: the own character acted in a fight (an attack or skill result names it the
    // actor); the own character's warp (a revival ends with one).
    // owner: interface manager
    virtual void SetAutoPlayCombat() {}
    // owner: interface manager
    virtual void AutoPlayRevived() {}
    // owner: interface manager
    virtual void PlayInterfaceSound(int /*kind*/, int /*number*/, int32_t /*id*/) {}
    // owner: interface manager
    virtual int ModeValue() { return 0; }
    // The stored mode of opcode 6434 and the HUD's four-button selector.
    // owner: main HUD
    virtual int StoredMode() { return 0; }
    // owner: main HUD
    virtual void SetStoredMode(int /*mode*/) {}
    // owner: main HUD
    virtual void SelectModeButton(int /*mode*/) {}
    // The own character's job grade and war value (opcode 5653).
    // owner: interface manager
    virtual int OwnJobGrade() { return 0; }
    // owner: interface manager
    virtual int32_t OwnWarValue() { return 0; }
    // A system line formatted with a number (scratch text 1023).
    virtual void AddSysMessageNumber(int /*text*/, int32_t /*value*/, int /*channel*/) {}
    // Item cool-downs of a failed item use (5646 kind 14).
    virtual void StartItemCoolDown(int64_t /*item*/, int /*ms*/) {}
    // The current terrain's war areas (5653): the gates of its regions (`WarAreaOp`).
    virtual void WarArea(int /*op*/, int32_t /*a*/, int32_t /*b*/, const int16_t* /*bounds*/,
                         int /*own*/) {}
};

// The music player window (TRjukebox).
class MusicPlayerLink {
public:
    virtual ~MusicPlayerLink() = default;
    // owner: music player
    virtual bool Exists() { return false; }
    // Creates the window; with the music option above 49 it opens (reading its saved state) and
    // closes again, else it takes the map's music and closes.
    // owner: music player
    virtual void Create(int /*map*/, int /*musicOption*/) {}
    // owner: music player
    virtual void SetMapMusicAndClose(int /*map*/) {}
    // owner: music player
    virtual void ClearPlaylist() {}
    // owner: music player
    virtual void Click(int /*button*/, int /*value*/) {}  // message 1012
};

struct GameEntryLinkSet {
    GameShellLink* shell;
    EnterLoadingLink* loading;
    LoginValuesLink* login;
    OwnCharacterLink* character;
    EntryMapLink* map;
    EntryInterfaceLink* windows;
    MusicPlayerLink* music;
    CombatNpcLink* npc;
};

// The installed tables, the defaults where nothing is installed.
GameEntryLinkSet& GameEntryLinks();
void SetGameShellLink(GameShellLink* link);  // null: back to the default
void SetEnterLoadingLink(EnterLoadingLink* link);
void SetLoginValuesLink(LoginValuesLink* link);
void SetOwnCharacterLink(OwnCharacterLink* link);
void SetEntryMapLink(EntryMapLink* link);
void SetEntryInterfaceLink(EntryInterfaceLink* link);
void SetMusicPlayerLink(MusicPlayerLink* link);
void SetCombatNpcLink(CombatNpcLink* link);
// Whether the shell has installed its table (the composition-root test asks).
bool GameShellLinkInstalled();
bool LoginValuesLinkInstalled();
void ResetGameEntryLinksForTests();
