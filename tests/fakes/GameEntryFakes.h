/*
 * Lets a test steer the code that enters the game and then see what that code did. Queries return
 * a public field or a constant and leave no journal line, so a test sets the fields before it runs
 * the code. Commands mostly write one line each and change nothing, which means a query keeps its
 * answer even after the command that would seem to affect it. The exceptions write back to a
 * field: SetMapMode, SetStoredMode, ClearSceneSubState and Create. Key handler registrations go to
 * two lists instead of the journal.
 */
#pragma once
// A recording stand-in for every table of GameEntryLinks.h: each call is noted in the recording
// world's journal (so the order against the parser's own calls shows), the camera is a world
// object of class 6 and the own character becomes the world's local player. Installed for its
// lifetime.
#include <map>
#include <string>
#include <vector>

#include "CharParserFakes.h"
#include "net/GameEntryLinks.h"

namespace fakes {

// One object implements all eight interfaces, so calls made through different links share the same
// fields and land in one journal in the order they happen. Because the constructor installs the
// object and the destructor resets the links, two of them should not have overlapping lifetimes:
// the end of one resets the links for both.
class RecordingEntry : public GameShellLink,
                       public EnterLoadingLink,
                       public LoginValuesLink,
                       public OwnCharacterLink,
                       public EntryMapLink,
                       public EntryInterfaceLink,
                       public MusicPlayerLink,
                       public CombatNpcLink {
public:
    explicit RecordingEntry(RecordingWorld& world);
    ~RecordingEntry() override;

    // Held by reference and not owned: the world must outlive this object, since each note and
    // MakeLocalPlayer go through it.
    RecordingWorld& world;
    void Note(const std::string& s) { world.Note(s); }

    // Answers the tests set.
    bool cpuVertices = false;
    int sceneState = 5;
    // ClearSceneSubState overwrites this with 0, so a test that needs another value after that
    // call must set it again.
    int sceneSubState = 0;
    int slot = 2;
    int musicOption = 0;
    int viewOption = 1;
    bool loginWindow = false;
    std::string account = "TEST";
    int serverType = 1;
    int markLevel = 0;
    bool markNotice = false;
    // Both an answer and a result: MapMode() returns it and SetMapMode() replaces it, so after a
    // run it holds the last mode set.
    int mapMode = 0;
    int petState = 0;
    bool actionInProgress = false;
    // CurrentHeight() gives this one value for whichever object is asked about.
    float currentHeight = 33.0f;
    int actionState = 0;
    int skillAction = 0;
    int destinationMap = 0;
    bool autoPlay = false;
    int modeValue = 0;
    // SetStoredMode() changes this without a journal line, so reading the field is the way to
    // check that call.
    int storedMode = 0;
    int jobGrade = 0;
    int32_t warValue = 0;
    // Exists() returns this. Create() turns it on and no method here turns it off again; set it to
    // true beforehand to start with a player already there.
    bool musicPlayer = false;
    // Empty at the start, so FindChosic() returns false for each id until a test adds an entry.
    std::map<int32_t, std::pair<int, int>> chosic;  // id -> range, kind word
    int npcActionState = 0;
    // SetCurrentHitPoints() does not write here. A test that needs HitPoints() to follow a change
    // must set the field itself.
    int32_t npcHitPoints = 100;
    bool npcModel = true;
    // Registrations in call order, with duplicates kept. The object pointers are not owned and say
    // nothing about whether the object still exists.
    std::vector<std::pair<int, OBJECT*>> priorityKeys, keys;

    // GameShellLink.
    void DestroyPooledResources() override { Note("DestroyPooledResources"); }
    void InitTextureFont() override { Note("InitTextureFont"); }
    void ResetAndStopAppClock() override { Note("ResetAndStopAppClock"); }
    void StartAppClock() override { Note("StartAppClock"); }
    // Leaves no trace, so a test cannot tell from the journal whether or when this was called.
    void LogMemoryBudget() override {}
    void SetUpGlow() override { Note("SetUpGlow"); }
    bool CpuVertexProcessing() override { return cpuVertices; }
    void EnterGame() override { Note("EnterGame"); }
    int SceneState() override { return sceneState; }
    int SceneSubState() override { return sceneSubState; }
    // The field is cleared as well as noted, so a later SceneSubState() in the same run returns 0.
    void ClearSceneSubState() override {
        sceneSubState = 0;
        Note("ClearSceneSubState");
    }
    int SelectedCharacterSlot() override { return slot; }
    void PreloadMapTextures() override { Note("PreloadMapTextures"); }
    void ReleaseMapTextures() override { Note("ReleaseMapTextures"); }
    // Kept apart from the plain handlers, so a test can tell which of the two kinds a key was
    // registered as. Neither kind shows in the journal, so their order against other calls is not
    // recorded.
    void AddPriorityKeyHandler(int key, OBJECT* o) override { priorityKeys.push_back({key, o}); }
    void AddKeyHandler(int key, OBJECT* o) override { keys.push_back({key, o}); }
    void StopMusic() override { Note("StopMusic"); }
    int MusicOption() override { return musicOption; }
    int ViewOption() override { return viewOption; }
    bool LoginWindowExists() override { return loginWindow; }
    void ShowLoginMessage(int kind, int value) override {
        Note("ShowLoginMessage " + std::to_string(kind) + " " + std::to_string(value));
    }
    void StopLoadingScreen() override { Note("StopLoadingScreen"); }
    // The trailing backslash lets a relative path be appended directly.
    const char* InstallRoot() override { return "C:\\game\\"; }

    // EnterLoadingLink and LoginValuesLink.
    void StartEnterGameLoading() override { Note("StartEnterGameLoading"); }
    void FinishEnterGameLoading() override { Note("FinishEnterGameLoading"); }
    // Points into the account string, so the pointer holds only until that field is changed or
    // this object is destroyed.
    const char* Account() override { return account.c_str(); }
    int ServerType() override { return serverType; }
    // Fixed at 1, as is the channel below; of the server values only the type can be set by a
    // test.
    uint32_t ServerId() override { return 1; }
    uint32_t ChannelId() override { return 1; }

    // OwnCharacterLink.
    void MakeLocalPlayer(OBJECT* o) override;
    OBJECT* CreateCamera() override;
    void SetCameraTarget(OBJECT* cam, OBJECT* target) override;
    // The object is ignored here and in the other queries of this group, so own character, pet and
    // others cannot be given different answers.
    int MarkLevel(OBJECT*) override { return markLevel; }
    bool MarkNoticeShown(OBJECT*) override { return markNotice; }
    void ShowMarks(OBJECT* o, bool a, bool b) override;
    int MapMode() override { return mapMode; }
    void SetMapMode(int mode) override;
    void SetMapFlag(int flag) override { Note("SetMapFlag " + std::to_string(flag)); }
    // The line does not name the object, so a test sees the flag's value but not whose flag it
    // was.
    void SetHiddenQuestFlag(OBJECT*, bool on) override {
        Note(std::string("SetHiddenQuestFlag ") + (on ? "1" : "0"));
    }
    void SetPetWarpFlag(OBJECT* pet, bool on) override;
    int PetStateValue(OBJECT*) override { return petState; }
    bool ActionInProgress(OBJECT*) override { return actionInProgress; }
    // The object goes straight to Name, without the step to "none" that N in the source file adds
    // for null. Only a line is written: ActionInProgress() still returns the field, so code that
    // asks again after cancelling gets the same answer.
    void CancelAction(OBJECT* o) override { Note(RecordingWorld::Name(o) + " CancelAction"); }
    void SetWarpMarker(OBJECT* o, int m) override;
    void ResetAfterWarp(OBJECT* o) override;
    void SetHoldHeight(OBJECT* o, bool on) override;
    float CurrentHeight(OBJECT*) override { return currentHeight; }
    void AddMapAura(OBJECT* o) override { Note(RecordingWorld::Name(o) + " AddMapAura"); }
    void SendMove(OBJECT* o, float x, float y, float z) override;
    void RemovePetEffect(OBJECT* o) override { Note(RecordingWorld::Name(o) + " RemovePetEffect"); }
    void CreateArrivalEffect(OBJECT* o) override {
        Note(RecordingWorld::Name(o) + " ArrivalEffect");
    }
    void AddEffect(OBJECT* o, int effect, OBJECT* target) override;
    void SetMark(OBJECT* o, int which, int value) override;
    void DropPendingAttack(OBJECT* o) override {
        Note(RecordingWorld::Name(o) + " DropPendingAttack");
    }
    void SetRushFlag(OBJECT* o) override { Note(RecordingWorld::Name(o) + " SetRushFlag"); }
    int SkillActionValue(OBJECT*) override { return skillAction; }
    int ActionState(OBJECT*) override { return actionState; }
    void StartEmote(OBJECT* o, int state, int code, int motion) override;
    void StartMotionNow(OBJECT* o, int motion) override;
    void PreloadMotions(int a, int b) override;
    void ShowHitNumber(const float* xyz, uint32_t argb, int32_t value) override;
    void ShowMarker(const float* xyz, const char* image, float scale) override;
    void SetItemMoveStyle(OBJECT* o, int style, int32_t value) override;
    void Meditation(OBJECT* o, int kind, float x, float z) override;

    // EntryMapLink.
    void RequestMapLoad(OBJECT* terrain, int map) override;
    void SetMapNumber(int map) override { Note("SetMapNumber " + std::to_string(map)); }

    // EntryInterfaceLink.
    void ClearRequestPending() override { Note("ClearRequestPending"); }
    void DeletePendingDialog() override { Note("DeletePendingDialog"); }
    void SendGameOptions() override { Note("SendGameOptions"); }
    void SetHudDisplayState() override { Note("SetHudDisplayState"); }
    void SetBaseLookValue(int v) override { Note("SetBaseLookValue " + std::to_string(v)); }
    void SetWarWindowState(int s) override { Note("SetWarWindowState " + std::to_string(s)); }
    void CloseWindowsOnWarp() override { Note("CloseWindowsOnWarp"); }
    void CloseTownWindows() override { Note("CloseTownWindows"); }
    void ResetWar() override { Note("ResetWar"); }
    int RequestedDestinationMap() override { return destinationMap; }
    // destinationMap stays as it is, so RequestedDestinationMap() returns the same map after the
    // request is cleared.
    void ClearWarpRequest() override { Note("ClearWarpRequest"); }
    void ClearCharmFlags() override { Note("ClearCharmFlags"); }
    void HideWarPanels() override { Note("HideWarPanels"); }
    void TakePendingMove() override { Note("TakePendingMove"); }
    void HidePetGauge() override { Note("HidePetGauge"); }
    void SetInCombat() override { Note("SetInCombat"); }
    void StartSkillCoolTime(int32_t skill, uint32_t code) override;
    void RemoveMarkedIcon(int list) override { Note("RemoveMarkedIcon " + std::to_string(list)); }
    bool FindChosic(int32_t id, int* range, int* kind) override;
    bool AutoPlayWindowExists() override { return autoPlay; }
    // Gives 1 for the single skill in ownJobSkill and 0 for the rest. With ownJobSkill = 40, skill
    // 40 gives 1 and skill 41 gives 0.
    int OwnJobSkillIndex(int32_t skill) override { return skill == ownJobSkill ? 1 : 0; }
    // With the default of -1, skill numbers from 0 up all give index 0.
    int32_t ownJobSkill = -1;
    void SetAutoPlayNoHit() override { Note("SetAutoPlayNoHit"); }
    void PlayInterfaceSound(int kind, int number, int32_t id) override;
    int ModeValue() override { return modeValue; }
    int StoredMode() override { return storedMode; }
    void SetStoredMode(int m) override { storedMode = m; }
    // Neither modeValue nor storedMode follows the button; only the line shows which one was
    // selected.
    void SelectModeButton(int m) override { Note("SelectModeButton " + std::to_string(m)); }
    int OwnJobGrade() override { return jobGrade; }
    int32_t OwnWarValue() override { return warValue; }
    void AddSysMessageNumber(int text, int32_t value, int channel) override;
    void StartItemCoolDown(int64_t item, int ms) override;
    void WarArea(int op, int32_t a, int32_t b, const int16_t* bounds, int own) override;

    // MusicPlayerLink.
    bool Exists() override { return musicPlayer; }
    void Create(int map, int option) override;
    // The musicPlayer field is left alone, so Exists() answers the same before and after this
    // call.
    void SetMapMusicAndClose(int map) override {
        Note("MusicSetMapMusicAndClose " + std::to_string(map));
    }
    void ClearPlaylist() override { Note("MusicClearPlaylist"); }
    void Click(int a, int b) override {
        Note("MusicClick " + std::to_string(a) + " " + std::to_string(b));
    }

    // CombatNpcLink.
    bool HasModel(OBJECT*) override { return npcModel; }
    void StartMotion(OBJECT* o, int motion, int mode) override;
    int NpcActionState(OBJECT*) override { return npcActionState; }
    int32_t HitPoints(OBJECT*) override { return npcHitPoints; }
    void SetCurrentHitPoints(OBJECT* o, int32_t hp) override;
};

}  // namespace fakes
