#pragma once
// The scene controller: which top-level screen exists (login, character select, character
// creation, server merge or the game). Other code only writes the wanted scene state; once a
// frame Process notices a change, deletes the current scene window and builds the new one.
// Entering the game is its own step (EnterGame), called by the character parser's game start.
//
// The scene windows, the window manager, the world, the model, effect and interface managers and
// the instance-dungeon overlay live in layers above the shell: they fill in SceneLinks() at
// start-up with the factories and services the controller calls. A link left empty does nothing
// (a factory answers null), so the controller runs before those layers exist.
#include <cstdint>
#include <cstdio>
#include <functional>

class OBJECT;

namespace SceneState {
constexpr int32_t kNone = 0;
constexpr int32_t kLogin = 1;
constexpr int32_t kSelect = 2;
constexpr int32_t kCreate = 3;
constexpr int32_t kSelectAfterCreate = 4;
constexpr int32_t kInGame = 5;
constexpr int32_t kServerMerge = 7;
}  // namespace SceneState

// Sub-state of a change of server started from the exit dialog: the login screen reconnects to
// the remembered server and character select enters the game at once.
constexpr int32_t kSubStateChangeServer = 4;
constexpr int32_t kNoSceneBuilt = 65535;
constexpr int32_t kChangeServerMap = 101;
constexpr int kMsgGameStart = 1000;  // to the character parser
constexpr int kMsgLoadMap = 1105;    // to the map manager
constexpr int kMouseLeftKey = 120;
constexpr int kMouseRightKey = 121;

// What the controller makes and asks of the layers above it. The interface framework fills
// createWindowManager; every other member waits for its owner (seams: pre-game screens, model
// manager, world, effects, interface manager, instance dungeons), as the composition-root test
// lists them.
struct SceneLinkSet {
    // The scene windows of the pre-game screens; each is deleted at the next change.
    std::function<OBJECT*()> createLoginWindow, createSelectWindow, createCreateWindow,
        createServerMergeWindow;
    std::function<void(OBJECT*)> setLoginWindow;  // the global login-window pointer
    std::function<void(int kind, int value)> showLoginNotice;
    std::function<void()> releaseInterScene;  // the pre-game screens' 3D scene
    // The character list of the pre-game screens.
    std::function<int()> selectedCharacterSlot;
    // The name the chosen slot's summary carries: known before the world's own record arrives,
    // so the per-character files opened as the world is entered are that character's.
    std::function<const char*()> selectedCharacterName;
    std::function<void(int)> setSelectedCharacterIndex;
    std::function<int(int slot)> slotMapNumber;
    std::function<void(int slot, int map)> setSlotMapNumber;
    std::function<void()> clearInterfaceEntryFlag;  // the interface's one-byte entry flag
    // Start-up's shared managers.
    std::function<OBJECT*()> createWindowManager;
    std::function<bool()> modelManagerExists;
    std::function<void()> createModelManager;  // and loads its skinning shaders
    // The world.
    std::function<void()> deleteWeather;  // deletes the weather controller, clears the flag
    std::function<OBJECT*()> createMapManager;
    std::function<void(int map)> setMapNumber;
    std::function<void(OBJECT* terrain)> setCurrentTerrain;
    // The managers the game entry creates once per process.
    std::function<bool()> effectManagerExists;
    std::function<void()> createEffectManager;  // and loads its shared resources
    std::function<bool()> interfaceManagerExists;
    std::function<void()> createInterfaceManager;
    std::function<void()> resetQuestSteps;
    std::function<OBJECT*()> createInstanceDungeon;
};
SceneLinkSet& SceneLinks();

// What the rest of the game asks of the instance-dungeon overlay.
class InstanceDungeonLink {
public:
    // 15209, 15210 or 0 for an NPC id.
    virtual int GetDungeonNpcKind(int npcId) = 0;
    // After a map load: the time the load took joins a running elapsed clock.
    virtual void CatchUpClock() {}
    // The dungeon's door NPCs: one is made (its object id), one dies and opens (its door kind).
    virtual void AddDoorNpc(int /*npcId*/) {}
    virtual void OnDoorOpened(int /*kind*/) {}

protected:
    ~InstanceDungeonLink() = default;
};
// The overlay object the game entry made once (null before); its link when it offers one.
OBJECT* InstanceDungeonObject();
InstanceDungeonLink* DungeonOverlayLink();
// Called by the overlay's destructor: a world teardown deletes it with the other objects of the
// table, and the next entry makes a new one.
void ForgetInstanceDungeon(const OBJECT* overlay);

class ProcControl {
public:
    ProcControl();
    virtual ~ProcControl();
    ProcControl(const ProcControl&) = delete;
    ProcControl& operator=(const ProcControl&) = delete;

    // Once at start-up: input devices, the main font, IME, cursor, window and model managers.
    void Init(uintptr_t instance);
    // Once a frame: builds the scene window of a changed scene state.
    void Process();
    // The game start: creates what the game needs and sets the state to 5.
    void EnterGame();

    void SetState(int32_t state, int32_t parameter = 0) {
        sceneState = state;
        stateParameter = parameter;
    }

    std::FILE* scriptFile = nullptr;  // only the dormant script reader would open it
    int32_t sceneState = SceneState::kNone;
    OBJECT* sceneObject = nullptr;  // owned
    int32_t stateParameter = 0;
    int32_t subState = 0;
    uint8_t reconnect[2] = {0, 0};  // server-group and server index of a change of server

    // The dormant script reader: a line up to a carriage return without control characters,
    // the command number of a word, and the screen built from a word. The client calls none.
    static int ReadScriptLine(std::FILE* file, char* out, int size);
    static int LookupScriptCommand(const char* word);
    OBJECT* BuildSceneFromWord(const char* word);
};

// Deletes the main text renderer and its GDI face (after the device is gone).
void DeleteMainTextFont();

// The controller of the process.
ProcControl& SceneControl();
int32_t& LastBuiltSceneState();
// Deletes the scene object and forgets every link, the overlay and the last built state.
void ResetSceneControlForTests();
