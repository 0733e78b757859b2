/*
 * Drives the process-wide scene controller through scene changes, game entry and start-up, and
 * checks what it makes, deletes and announces. The fixture replaces the controller's links with
 * lambdas that append short texts to one shared event list, so an expected list of strings fixes
 * the order of calls as well as their number. Because the controller, its links and the key list
 * are shared state, the fixture resets around its tests. The last two tests need no fixture: one
 * follows the text tables through the life of a local controller, the other calls the static
 * script helpers.
 */
#include "app/ProcControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/CDirectInput.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/ShellHooks.h"
#include "app/TRfont.h"
#include "fakes/AppFakes.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/NetHooks.h"

using fakes::Journal;
using fakes::MessageRecord;
using fakes::RecordingObject;

namespace {

// A scene or manager object that notes its own deletion in the shared list.
class SceneObject : public RecordingObject {
public:
    // The list is kept by reference and written again on deletion, so it has to outlive the
    // object.
    SceneObject(std::string n, std::vector<std::string>& events, int32_t cls = 14)
        : RecordingObject(std::move(n), cls), events_(events) {
        events_.push_back("make " + name);
    }
    ~SceneObject() override { events_.push_back("delete " + name); }

private:
    std::vector<std::string>& events_;
};

// An overlay object that also answers the overlay's NPC query.
class FakeInstanceDungeon : public OBJECT, public InstanceDungeonLink {
public:
    // Passes itself along, so the controller can drop its link when its own overlay goes and
    // ignore the end of another one.
    ~FakeInstanceDungeon() override { ForgetInstanceDungeon(this); }
    // Only id 7 gets a nonzero answer, so reading 15209 through the link proves that the query
    // arrived here.
    int GetDungeonNpcKind(int npcId) override { return npcId == 7 ? 15209 : 0; }
};

// Keys registered for an object in the general list.
std::set<int> KeysOf(const OBJECT* object) {
    // A set makes the comparison independent of registration order, and a key registered twice for
    // the object counts once.
    std::set<int> keys;
    for (int i = 0; i < kKeyListSize; ++i)
        if (KeyHandlerEntry* e = GeneralKeyList().GetAt(i); e && e->receiver == object)
            keys.insert(e->key);
    return keys;
}

class SceneControlTest : public fakes::AppFixture {
protected:
    SceneControlTest() {
        ResetSceneControlForTests();
        ResetKeyHandlersForTests();
        Journal().clear();
        SceneLinkSet& l = SceneLinks();
        // These lambdas capture the fixture, so none of them may be called once it is gone.
        l.createLoginWindow = [this] { return Make("login"); };
        l.createSelectWindow = [this] { return Make("select"); };
        l.createCreateWindow = [this] { return Make("create"); };
        l.createServerMergeWindow = [this] { return Make("merge"); };
        l.setLoginWindow = [this](OBJECT* o) {
            events.push_back(o ? "login pointer" : "no login");
        };
        l.deleteWeather = [this] { events.push_back("weather deleted"); };
        l.selectedCharacterSlot = [] { return 2; };
        l.setSelectedCharacterIndex = [this](int i) {
            events.push_back("index " + std::to_string(i));
        };
        // Only slot 2, the selected one, has a map; reading and writing go through the same field,
        // so a map stored by one step is seen by the next.
        l.slotMapNumber = [this](int slot) { return slot == 2 ? slotMap : 0; };
        l.setSlotMapNumber = [this](int slot, int map) {
            events.push_back("slot " + std::to_string(slot) + " map " + std::to_string(map));
            if (slot == 2)
                slotMap = map;
        };
        l.clearInterfaceEntryFlag = [this] { events.push_back("entry flag cleared"); };
        l.releaseInterScene = [this] { events.push_back("inter scene released"); };
    }
    ~SceneControlTest() override {
        ResetSceneControlForTests();
        ResetKeyHandlersForTests();
        // A test may register a parser from its own stack, which is already gone here, so the
        // pointer must not stay behind.
        SetCharParserObject(nullptr);
    }
    // The controller deletes the window on a later scene change; last merely remembers the newest
    // one for comparison and may dangle after that.
    OBJECT* Make(const std::string& name) {
        last = new SceneObject(name, events);
        return last;
    }
    // SetState names the wanted scene and a single Process step has to carry out the whole change.
    void Build(int state) {
        SceneControl().SetState(state);
        SceneControl().Process();
    }

    std::vector<std::string> events;
    OBJECT* last = nullptr;
    int slotMap = 305;
};

TEST_F(SceneControlTest, EachStateBuildsItsWindowAndDeletesThePreviousOne) {
    struct Case {
        int state;
        std::vector<std::string> events;
        std::set<int> keys;  // registrations of the new window
        bool hasWindow;
    };
    // The rows run in order on one controller, so the deletes in a row name the window of the row
    // before. After kInGame no window is left, which is why state 6 and the second login delete
    // nothing. State 6 makes nothing either, yet it is still recorded as the last state built.
    const Case cases[] = {
        {SceneState::kLogin, {"make login", "login pointer"}, {}, true},
        {SceneState::kSelect,
         {"delete login", "weather deleted", "make select"},
         {kMouseLeftKey},
         true},
        {SceneState::kCreate, {"delete select", "make create"}, {}, true},
        {SceneState::kSelectAfterCreate,
         {"delete create", "weather deleted", "make select"},
         {kMouseLeftKey},
         true},
        {SceneState::kServerMerge, {"delete select", "make merge"}, {}, true},
        {SceneState::kInGame, {"delete merge"}, {}, false},
        {6, {}, {}, false},
        {SceneState::kLogin, {"make login", "login pointer"}, {}, true},
    };
    // The first row expects no deletion, which holds only if no scene was built before.
    ASSERT_EQ(LastBuiltSceneState(), kNoSceneBuilt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        events.clear();
        last = nullptr;
        Build(c.state);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(LastBuiltSceneState(), c.state);
        EXPECT_EQ(SceneControl().sceneObject, c.hasWindow ? last : nullptr);
        if (c.hasWindow) {
            EXPECT_EQ(KeysOf(last), c.keys);
        }
    }
}

TEST_F(SceneControlTest, TheSameStateAgainDoesNothingButTwoAfterFourRebuilds) {
    // Both select states make the same kind of window but count as different states, so moving
    // from one to the other rebuilds it, while repeating one does not.
    Build(SceneState::kSelectAfterCreate);
    OBJECT* first = SceneControl().sceneObject;
    events.clear();
    Build(SceneState::kSelectAfterCreate);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(SceneControl().sceneObject, first);

    Build(SceneState::kSelect);
    EXPECT_EQ(events,
              (std::vector<std::string>{"delete select", "weather deleted", "make select"}));
    EXPECT_NE(SceneControl().sceneObject, nullptr);

    // State 0 means "none wanted": nothing is torn down.
    events.clear();
    Build(SceneState::kNone);
    EXPECT_TRUE(events.empty());
}

TEST_F(SceneControlTest, AChangeOfServerEntersTheGameFromSelectWithoutAWindow) {
    RecordingObject parser("parser", ObjectClassId::kCharParser);
    SetCharParserObject(&parser);
    // This has to be set before the select scene is processed, since that same step decides to go
    // on into the game.
    SceneControl().subState = kSubStateChangeServer;
    Build(SceneState::kSelect);

    // One Process step makes the select window, uses it and deletes it again. The map of slot 2 is
    // changed to 101 before the scene goes, because the game entry reads it from there.
    EXPECT_EQ(events, (std::vector<std::string>{"weather deleted", "make select", "index 2",
                                                "slot 2 map 101", "entry flag cleared",
                                                "inter scene released", "delete select"}));
    EXPECT_EQ(SceneControl().sceneObject, nullptr);
    EXPECT_EQ(SceneControl().subState, 0);
    EXPECT_TRUE(parser.received.empty());  // queued, not sent
    // The start message waits in the queue addressed by slot index, so the test takes it out and
    // compares the slot with the parser's.
    ObjectMessageEntry* queued = PopObjectMessage();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->targetSlot, parser.slotIndex);
    EXPECT_EQ(queued->kind, kMsgGameStart);

    // The game entry that follows loads map 101.
    std::vector<int> loaded;
    SceneLinks().createMapManager = [&]() -> OBJECT* {
        auto* m = new RecordingObject("maps", ObjectClassId::kMapManager);
        m->onMessage = [&](RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == kMsgLoadMap)
                loaded.push_back(int(param));
            return 1;
        };
        return m;
    };
    SceneControl().EnterGame();
    // The slot started with map 305; 101 arrives here only because the server change stored it
    // through setSlotMapNumber.
    EXPECT_EQ(loaded, std::vector<int>{kChangeServerMap});
    // The controller leaves the map manager alive, so the test finds it by class and deletes it.
    delete FindFirstObjectOfClass(ObjectClassId::kMapManager);
}

TEST_F(SceneControlTest, EnterGameMakesTheManagersOnceAndAMapManagerEveryTime) {
    // Entering the game sets a light on the device, so the app has to be created first.
    ASSERT_EQ(NewApp().Create(), 0);
    // The exists links report these flags and the create links set them, so a second entry finds
    // both managers present.
    bool effects = false, interface = false;
    SceneLinkSet& l = SceneLinks();
    l.effectManagerExists = [&] { return effects; };
    l.createEffectManager = [&] {
        effects = true;
        events.push_back("effect manager");
    };
    l.interfaceManagerExists = [&] { return interface; };
    l.createInterfaceManager = [&] {
        interface = true;
        events.push_back("interface manager");
    };
    l.resetQuestSteps = [&] { events.push_back("quest steps"); };
    std::vector<RecordingObject*> maps;
    l.createMapManager = [&]() -> OBJECT* {
        maps.push_back(new RecordingObject("maps", ObjectClassId::kMapManager));
        return maps.back();
    };
    l.setMapNumber = [&](int map) { events.push_back("map number " + std::to_string(map)); };
    int dungeons = 0;
    l.createInstanceDungeon = [&]() -> OBJECT* {
        ++dungeons;
        return new FakeInstanceDungeon;
    };
    // The test never passes this object to the controller, which has to find it by its class.
    RecordingObject terrain("terrain", ObjectClassId::kTerrain);
    OBJECT* terrainSeen = nullptr;
    l.setCurrentTerrain = [&](OBJECT* t) { terrainSeen = t; };

    Build(SceneState::kSelect);
    // Entering the game drops the controller's pointer without deleting the window, so the test
    // keeps its own to delete it at the end.
    OBJECT* select = SceneControl().sceneObject;
    fakes::AppTrace().clear();
    events.clear();
    SceneControl().EnterGame();

    EXPECT_EQ(events, (std::vector<std::string>{"effect manager", "interface manager",
                                                "quest steps", "map number 305"}));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->received, (std::vector<MessageRecord>{{"maps", kMsgLoadMap, 305, 0}}));
    EXPECT_EQ(fakes::AppTrace(), std::vector<std::string>{"view distance"});
    EXPECT_EQ(SceneControl().sceneState, SceneState::kInGame);
    EXPECT_EQ(SceneControl().sceneObject, nullptr);  // forgotten, not deleted
    EXPECT_EQ(terrainSeen, &terrain);
    ASSERT_NE(DungeonOverlayLink(), nullptr);
    EXPECT_EQ(DungeonOverlayLink()->GetDungeonNpcKind(7), 15209);
    const auto lights = DeviceLines();
    // Type 3 is Direct3D's directional light.
    EXPECT_NE(std::find(lights.begin(), lights.end(), "SetLight 0 type=3"), lights.end());

    events.clear();
    SceneControl().EnterGame();
    // On the second entry the managers exist, so neither they nor the quest steps appear again;
    // only the map part repeats, with a second map manager and still one overlay.
    EXPECT_EQ(events, std::vector<std::string>{"map number 305"});
    EXPECT_EQ(maps.size(), 2u);
    EXPECT_EQ(dungeons, 1);
    // A world teardown deleted the overlay (it is in the object table): it is not used again,
    // and the next entry makes a new one.
    delete InstanceDungeonObject();
    EXPECT_EQ(InstanceDungeonObject(), nullptr);
    EXPECT_EQ(DungeonOverlayLink(), nullptr);
    SceneControl().EnterGame();
    EXPECT_EQ(dungeons, 2);
    EXPECT_NE(DungeonOverlayLink(), nullptr);
    // Another overlay going does not make the controller forget its own.
    delete new FakeInstanceDungeon;
    EXPECT_NE(DungeonOverlayLink(), nullptr);
    delete select;
    for (RecordingObject* m : maps)
        delete m;
}

TEST_F(SceneControlTest, InitMakesTheSharedInputAndInterfaceObjects) {
    ASSERT_EQ(NewApp().Create(), 0);
    int windowManagers = 0, models = 0;
    bool modelExists = false;
    SceneLinkSet& l = SceneLinks();
    l.createWindowManager = [&]() -> OBJECT* {
        ++windowManagers;
        return nullptr;
    };
    l.modelManagerExists = [&] { return modelExists; };
    l.createModelManager = [&] {
        ++models;
        modelExists = true;
    };
    SceneControl().Init(0);

    ASSERT_NE(TheCursor(), nullptr);
    EXPECT_EQ(KeysOf(TheCursor()), (std::set<int>{kMouseLeftKey, kMouseRightKey}));
    EXPECT_NE(TheIme(), nullptr);
    ASSERT_NE(MainTextFont(), nullptr);
    EXPECT_NE(MainTextFont()->Sprite(), nullptr);
    EXPECT_EQ(windowManagers, 1);
    EXPECT_EQ(models, 1);
    const auto lines = log.Lines();
    auto has = [&](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& s) { return s.find(text) != s.npos; });
    };
    // The text stops after the century, so the check holds for any year from 2000 to 2099.
    EXPECT_TRUE(has("start time:20"));
    EXPECT_TRUE(has("d3dmodel"));

    delete TheCursor();
    delete TheIme();
    DirectInputDevices().Release();  // its devices listen to this test's window
}

TEST(SceneControlTables, AControllerNamesBothTextTablesAndDeletesThemWhenItGoes) {
    // Names the constructor does not use, so the expected ones can only come from the controller
    // made below.
    MainTextTable().SetFileName("before.cfg");
    InterfaceTextTable().SetFileName("before2.cfg");
    {
        ProcControl control;
        EXPECT_STREQ(MainTextTable().FileName(), "trmsg.cfg");
        EXPECT_STREQ(InterfaceTextTable().FileName(), "Intermsg.cfg");
        // Were the tables to survive the controller, these names would still be there after the
        // block.
        MainTextTable().SetFileName("elsewhere.cfg");
        InterfaceTextTable().SetFileName("elsewhere2.cfg");
    }
    // Deleted with the controller: the tables asked for afterwards are new ones.
    EXPECT_STREQ(MainTextTable().FileName(), "trmsg.cfg");
    EXPECT_STREQ(InterfaceTextTable().FileName(), "Intermsg.cfg");
    ResetTextTables();
}

TEST(SceneScriptReader, CommandsAndLines) {
    EXPECT_EQ(ProcControl::LookupScriptCommand("LoadInterface"), 0);
    EXPECT_EQ(ProcControl::LookupScriptCommand("StartGame"), 1);
    EXPECT_EQ(ProcControl::LookupScriptCommand("Anything"), 2);
    EXPECT_EQ(ProcControl::LookupScriptCommand(nullptr), 255);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("Start\tGame\r\nnext", f);
    std::rewind(f);
    // Eight bytes hold seven characters and the terminator. Without the tab the first line is
    // StartGame, cut to StartGa; the next read gives next, so the rest of a long line is thrown
    // away.
    char line[8];
    EXPECT_EQ(ProcControl::ReadScriptLine(f, line, sizeof line), 1);
    EXPECT_STREQ(line, "StartGa");  // control characters dropped, cut to the buffer
    EXPECT_EQ(ProcControl::ReadScriptLine(f, line, sizeof line), 1);
    EXPECT_STREQ(line, "next");
    // The last line had no line break and still counted as a line; only the read after it reports
    // the end with 0.
    EXPECT_EQ(ProcControl::ReadScriptLine(f, line, sizeof line), 0);
    std::fclose(f);
}

}  // namespace
