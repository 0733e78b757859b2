/*
 * Turns a written scene state into a live scene window and carries out the step into the game.
 * Process compares sceneState with g_lastBuilt, so a state is built once however many frames it
 * lasts. EnterGame writes the in-game state itself after dropping its window pointer, and the next
 * Process then finds nothing to delete or build. Both reach the layers above through g_links: Call
 * where an answer is needed, Run where none is.
 */
#include "app/ProcControl.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/ShellHooks.h"
#include "app/TRfont.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/NetHooks.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {

SceneLinkSet g_links;
// Starts at a value that no SceneState constant has, so the first real state counts as a change.
int32_t g_lastBuilt = kNoSceneBuilt;
// The overlay lives in the object table, where a world teardown's destroy broadcast may delete
// it: its destructor says so (ForgetInstanceDungeon), so a deleted one is never used again.
OBJECT* g_instanceDungeon = nullptr;
// The main font's GDI face: the text renderer keeps only a pointer to it.
std::unique_ptr<platform::font::Font> g_mainGdiFont;

// Two entries are filled; the others are zeroed, and LookupScriptCommand stops at the first of
// those.
constexpr int kScriptCommandCount = 50;
constexpr int kScriptCommandSize = 20;
constexpr int kNoScriptCommand = 255;
constexpr int kTraceChannel = 0;
constexpr int kTraceEffectManager = 5;
constexpr int kTraceInterfaceManager = 6;
constexpr int kTraceMapLoad = 7;

// A link's answer, or the given one while the link is empty.
template <typename F, typename R, typename... A>
R Call(const F& f, R otherwise, A... args) {
    return f ? R(f(args...)) : otherwise;
}

using linktables::Run;

double SecondsSince(uint32_t startMs) {
    // Subtracting before converting works on whole milliseconds: a start at 1000 read at 3500
    // gives 2.5.
    return double(platform::base::timeGetTime() - startMs) / 1000.0;
}

// Shared by both select states. The weather goes before the window is made, and a missing factory
// gives null.
OBJECT* MakeSelectWindow() {
    Run(g_links.deleteWeather);
    return Call(g_links.createSelectWindow, static_cast<OBJECT*>(nullptr));
}

}  // namespace

SceneLinkSet& SceneLinks() {
    return g_links;
}

OBJECT* InstanceDungeonObject() {
    return g_instanceDungeon;
}

// Compares addresses without dereferencing, so an overlay may call it while being destroyed.
// Another overlay's end leaves the kept pointer alone.
void ForgetInstanceDungeon(const OBJECT* overlay) {
    if (overlay == g_instanceDungeon)
        g_instanceDungeon = nullptr;
}

// Null both when no overlay exists and when the object does not implement InstanceDungeonLink, so
// callers need one test.
InstanceDungeonLink* DungeonOverlayLink() {
    return dynamic_cast<InstanceDungeonLink*>(InstanceDungeonObject());
}

ProcControl::ProcControl() {
    MainTextTable().SetFileName("trmsg.cfg");
    InterfaceTextTable().SetFileName("Intermsg.cfg");
}

ProcControl::~ProcControl() {
    // fclose must not be given null, hence the test; delete accepts null and needs none.
    if (scriptFile)
        std::fclose(scriptFile);
    scriptFile = nullptr;
    delete sceneObject;
    sceneObject = nullptr;
    // The two text tables go with the scene controller that made them.
    ResetTextTables();
}

// Made on the first call and destroyed at normal process exit, when its destructor deletes a scene
// window still held.
ProcControl& SceneControl() {
    static ProcControl control;
    return control;
}

// Returned by reference: writing kNoSceneBuilt makes the next Process delete the current window
// and build the set state again.
int32_t& LastBuiltSceneState() {
    return g_lastBuilt;
}

void ResetSceneControlForTests() {
    ProcControl& c = SceneControl();
    delete c.sceneObject;
    c.sceneObject = nullptr;
    c.sceneState = SceneState::kNone;
    c.stateParameter = 0;
    c.subState = 0;
    c.reconnect[0] = c.reconnect[1] = 0;
    g_lastBuilt = kNoSceneBuilt;
    g_links = SceneLinkSet{};
    delete g_instanceDungeon;
    g_instanceDungeon = nullptr;
    // Init makes the face and the renderer together, so the face stands for both here.
    if (g_mainGdiFont)
        DeleteMainTextFont();
}

void DeleteMainTextFont() {
    TRfont* font = MainTextFont();
    // The global pointer is cleared first so nobody can fetch a dying renderer. The renderer then
    // goes before the face it points to.
    SetMainTextFont(nullptr);
    delete font;
    g_mainGdiFont.reset();
}

void ProcControl::Init(uintptr_t instance) {
    ResetKeyHandlers();

    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[128];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 202403.
    std::snprintf(stamp, sizeof stamp, "start time:%02d%02d%02d_%02d%02d_%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    LogLine("%s", stamp);

    CDirectX* app = DirectX();
    // Without an application object the window and device are passed as null, and Init carries on.
    DirectInputDevices().Create(instance, app ? app->MainWindow() : nullptr);
    LogLine("다이렉트인풋생성 성공");

    g_mainGdiFont = CreateMainGdiFont();
    auto* font = new TRfont;
    // The renderer takes its size from the face; the size of 12 the call once carried is unused.
    font->Create(g_mainGdiFont.get(), app ? app->Device() : nullptr);
    SetMainTextFont(font);
    LogLine("폰트생성 성공(메인) ");

    new IME(TheImeView(), app ? app->MainWindow() : nullptr);
    LogLine("IME 생성성공 ");

    auto* cursor = new Cursor;
    // One cursor object answers both buttons, so it is registered under each key code.
    AddKeyHandler(kMouseLeftKey, cursor);
    AddKeyHandler(kMouseRightKey, cursor);
    LogLine("IME 커서생성 성공 ");

    Run(g_links.createWindowManager);
    LogLine("윈도메니져생성 성공 ");

    // While the links are empty the test answers false and the creation does nothing, but the log
    // line is still written.
    if (!Call(g_links.modelManagerExists, false)) {
        Run(g_links.createModelManager);
        LogLine("d3dmodel 성공 ");
    }
}

void ProcControl::Process() {
    // Setting kNone leaves the present window standing; it does not close it.
    if (sceneState == SceneState::kNone || sceneState == g_lastBuilt)
        return;
    // Recorded before building, so a factory that answers null is not tried again every frame, and
    // a state written during the build is seen next frame.
    g_lastBuilt = sceneState;
    // The old window goes before its successor is made, so the two do not overlap.
    delete sceneObject;
    sceneObject = nullptr;

    OBJECT* built = nullptr;
    switch (sceneState) {
        case SceneState::kLogin:
            built = Call(g_links.createLoginWindow, static_cast<OBJECT*>(nullptr));
            Run(g_links.setLoginWindow, built);
            LogLine("Login Interface 성공 ");
            break;
        case SceneState::kSelect:
            LogLine("interselect create");
            built = MakeSelectWindow();
            // A change of server passes straight through this screen: the window is made, the game
            // start is posted and the window is deleted, leaving sceneObject null.
            if (subState == kSubStateChangeServer) {
                const int slot = Call(g_links.selectedCharacterSlot, 0);
                LogLine("SelectChar_1: %d", slot);
                Run(g_links.setSelectedCharacterIndex, slot);
                // EnterGame reads this slot's map number back, so it is set before the game start
                // is posted. Slot 2, for example, gets map 101.
                Run(g_links.setSlotMapNumber, slot, int(kChangeServerMap));
                PostObjectMessage(CharParserObject(), kMsgGameStart, 0, 0);
                Run(g_links.clearInterfaceEntryFlag);
                Run(g_links.releaseInterScene);
                delete built;
                built = nullptr;
                // Cleared so that the next ordinary visit to character select keeps its window.
                subState = 0;
            } else {
                LogLine("Select Interface 성공 ");
                if (built)
                    AddKeyHandler(kMouseLeftKey, built);
            }
            break;
        case SceneState::kCreate:
            built = Call(g_links.createCreateWindow, static_cast<OBJECT*>(nullptr));
            break;
        // The same screen as kSelect, but subState is neither read nor cleared.
        case SceneState::kSelectAfterCreate:
            built = MakeSelectWindow();
            if (built)
                AddKeyHandler(kMouseLeftKey, built);
            break;
        case SceneState::kServerMerge:
            built = Call(g_links.createServerMergeWindow, static_cast<OBJECT*>(nullptr));
            break;
        // kInGame ends here with built still null.
        default:
            break;
    }
    sceneObject = built;
}

void ProcControl::EnterGame() {
    sceneObject = nullptr;  // the game start takes the scene window over

    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr;
    if (!Call(g_links.effectManagerExists, false)) {
        const uint32_t start = platform::base::timeGetTime();
        Run(g_links.createEffectManager);
        TracePrint(kTraceChannel, kTraceEffectManager, {SecondsSince(start)});
    }
    LogLine("create EffectManager");

    if (!Call(g_links.interfaceManagerExists, false)) {
        const uint32_t start = platform::base::timeGetTime();
        Run(g_links.createInterfaceManager);
        TracePrint(kTraceChannel, kTraceInterfaceManager, {SecondsSince(start)});
        // Runs only when the interface manager was just made, so a later entry with the same
        // manager skips it.
        Run(g_links.resetQuestSteps);
    }

    {
        const uint32_t start = platform::base::timeGetTime();
        // Asked for on every entry, with no existence test, unlike the two managers above.
        OBJECT* maps = Call(g_links.createMapManager, static_cast<OBJECT*>(nullptr));
        const int slot = Call(g_links.selectedCharacterSlot, 0);
        // The 0 is the answer while the link is empty; slot is the link's argument.
        const int map = Call(g_links.slotMapNumber, 0, slot);
        Run(g_links.setMapNumber, map);
        if (maps)
            maps->OnMessage(kMsgLoadMap, map, 0);
        TracePrint(kTraceChannel, kTraceMapLoad, {SecondsSince(start)});
    }

    Hooks().ApplyViewDistance();

    // A second entry keeps the overlay unless its destructor has cleared the pointer meanwhile.
    if (!g_instanceDungeon)
        g_instanceDungeon = Call(g_links.createInstanceDungeon, static_cast<OBJECT*>(nullptr));

    if (device) {
        gfx::D3DLIGHT9 light{};
        light.Type = gfx::D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Specular = {1, 1, 1, 0};
        light.Ambient = {0.25f, 0.25f, 0.25f, 0};
        // Normalising divides by the length, about 1.58, which gives roughly (0, -0.95, -0.32):
        // light falling steeply down.
        gfx::D3DXVECTOR3 dir(0.0f, -1.5f, -0.5f);
        gfx::D3DXVec3Normalize(&dir, &dir);
        light.Direction = {dir.x, dir.y, dir.z};
        device->SetLight(0, &light);
        device->LightEnable(0, 1);
    }

    // Looked up after the map message, so a terrain made by that load is found; null is passed on
    // when there is none.
    Run(g_links.setCurrentTerrain, FindFirstObjectOfClass(ObjectClassId::kTerrain));
    sceneState = SceneState::kInGame;
}

// Answers 0 at the end of the file with nothing read, or for bad arguments. An empty line still
// answers 1, with an empty string.
int ProcControl::ReadScriptLine(std::FILE* file, char* out, int size) {
    if (!file || !out || size <= 0)
        return 0;
    int n = 0;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\r') {
        // Drops the line feed left over from a CR LF pair; bytes of 128 and above pass, as fgetc
        // returns them as positive numbers.
        if (c < 32)
            continue;
        // A long line is read to its end but cut: with size 4, ABCDE is stored as ABC.
        if (n < size - 1)
            out[n++] = char(c);
    }
    out[n] = 0;
    return c == EOF && n == 0 ? 0 : 1;
}

int ProcControl::LookupScriptCommand(const char* word) {
    static const char kCommands[kScriptCommandCount][kScriptCommandSize] = {"LoadInterface",
                                                                            "StartGame"};
    if (!word)
        return kNoScriptCommand;
    // StartGame answers 1, while an unknown word stops at the first empty entry and answers 2.
    // Only a null word gets 255.
    for (int i = 0; i < kScriptCommandCount; ++i) {
        // An empty entry takes any word, so every other word answers the first empty one.
        if (kCommands[i][0] == 0 || std::strncmp(kCommands[i], word, kScriptCommandSize) == 0)
            return i;
    }
    return kNoScriptCommand;
}

// The window is only returned: sceneObject and the last built state stay as they were, and the
// weather is not deleted.
OBJECT* ProcControl::BuildSceneFromWord(const char* word) {
    if (!word)
        return nullptr;
    if (std::strcmp(word, "로그인") == 0)
        return Call(g_links.createLoginWindow, static_cast<OBJECT*>(nullptr));
    if (std::strcmp(word, "캐릭선택") == 0)
        return Call(g_links.createSelectWindow, static_cast<OBJECT*>(nullptr));
    if (std::strcmp(word, "캐릭생성") == 0)
        return Call(g_links.createCreateWindow, static_cast<OBJECT*>(nullptr));
    return nullptr;
}

// Names every member of SceneLinkSet; a new member has to be added here too.
CLIENT_LINK_TABLE(SceneLinkSet, SceneLinks(), setLoginWindow, showLoginNotice, releaseInterScene,
                  selectedCharacterSlot, selectedCharacterName, setSelectedCharacterIndex,
                  slotMapNumber, setSlotMapNumber, clearInterfaceEntryFlag, createWindowManager,
                  modelManagerExists, createModelManager, deleteWeather, createMapManager,
                  setMapNumber, setCurrentTerrain, effectManagerExists, createEffectManager,
                  interfaceManagerExists, createInterfaceManager, resetQuestSteps,
                  createInstanceDungeon, createLoginWindow, createSelectWindow, createCreateWindow,
                  createServerMergeWindow);
