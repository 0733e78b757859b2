// The map load's order, its fatal ends and its hand-over to the server and the time of day,
// against recording world readers and recording links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fakes/AppFakes.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace {

namespace pb = platform::base;

// The one journal that the fake parts, the fake links and the old objects append to, so a single
// vector shows the order of steps across them. It is static and outlives a test, which is why
// SetUp clears it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Thrown by the fatal exit handler that SetUp installs, so a fatal load unwinds into the test
// instead of ending the process. The test catches it and checks the code.
struct Exited {
    int code;
};

// Cuts the path after its last backslash, so "a\101.TOM" becomes "101.TOM", the form of the keys
// in FakeParts::files. A path without a backslash comes back whole.
std::string BaseName(const std::string& path) {
    const size_t at = path.find_last_of('\\');
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A world object of the previous map: says when it is destroyed.
class OldObject : public OBJECT {
public:
    explicit OldObject(int32_t cls) : OBJECT(cls, false) {}
    // The entry is written by the destructor itself, so the journal places the moment of deletion
    // among the loader's other steps.
    ~OldObject() override { Calls().push_back("destroy " + std::to_string(int32_t(classId))); }
};

// World readers that parse nothing: a call is journalled and its result comes from the fields
// below, so a test picks the failing step without building a real map file.
class FakeParts : public MapWorldParts {
public:
    // File names present (base names) and the reader that fails.
    std::map<std::string, std::vector<uint8_t>> files;
    // Holds the short name given to Step, such as "terrain", and not the journal text "terrain
    // 101". Left empty, it lets the readers succeed.
    std::string failing;
    bool failingShowsItsBox = false;  // the failing reader shows a box of its own first
    bool skyLoads = true;
    std::vector<std::unique_ptr<OBJECT>> made;

    // The open is journalled before the lookup, so a missing file still leaves its entry. On a
    // miss the result is false and out is not touched.
    bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override {
        const std::string name = BaseName(path);
        Calls().push_back("open " + name);
        auto it = files.find(name);
        if (it == files.end())
            return false;
        out = it->second;
        return true;
    }
    // The number goes into the entry because the files may belong to another map than the one
    // entered: 23500 is read with file map 23002.
    bool ReadTextures(MapFileReader&, int32_t fileMap, platform::gfx::IDirect3DDevice9*) override {
        return Step("textures " + std::to_string(fileMap), "textures");
    }
    bool ReadRenderUnits(MapFileReader&, platform::gfx::IDirect3DDevice9*, int) override {
        return Step("units", "units");
    }
    bool ReadMeshes(MapFileReader&, platform::gfx::IDirect3DDevice9*, int) override {
        return Step("meshes", "meshes");
    }
    bool ReadTerrain(MapFileReader&, int32_t fileMap, platform::gfx::IDirect3DDevice9*,
                     int) override {
        return Step("terrain " + std::to_string(fileMap), "terrain");
    }
    bool ReadWater(MapFileReader&, platform::gfx::IDirect3DDevice9*) override {
        return Step("water", "water");
    }
    void ReadOctree(MapFileReader&) override { Calls().push_back("octree"); }
    // The fake keeps no pointer to the new sky, so deleting it is up to the caller. A failing sky
    // is journalled too, then comes back as null.
    OBJECT* CreateSky(platform::gfx::IDirect3DDevice9*) override {
        Calls().push_back("sky");
        return skyLoads ? new fakes::RecordingObject("sky", ObjectClassId::kSky) : nullptr;
    }
    void CreateFogParticles(platform::gfx::IDirect3DDevice9*) override {
        Calls().push_back("fog particles");
    }
    void LinkObjects(OBJECT*) override { Calls().push_back("link"); }
    // FrameRunning is sampled at the moment of the call, so the entry tells whether drawing was
    // already on when the marks were made.
    void MarkAllVisible() override {
        Calls().push_back(FrameRunning() ? "all visible, drawing" : "all visible");
    }
    void SetMiniMap(OBJECT*) override { Calls().push_back("mini map"); }
    bool ReadPathGraph(MapFileReader&) override { return Step("graph", "graph"); }
    // A null reader stands for a missing file. The call still comes then, and gets an entry of its
    // own so that tests can tell the two apart.
    void ReadRegions(MapFileReader* f) override {
        Calls().push_back(f ? "regions" : "no regions");
    }
    void RunPathGraphSteps() override { Calls().push_back("graph steps"); }
    void ReadEvents(MapFileReader* f) override { Calls().push_back(f ? "events" : "no events"); }
    // Kept as values instead of a journal entry, so this call does not show up in the expected
    // order of the load.
    void SetProjection(float fov, float aspect, float nearPlane, float farPlane) override {
        projection = {fov, aspect, nearPlane, farPlane};
    }
    void ClearWeather() override { Calls().push_back("weather"); }
    OBJECT* CurrentMeshManager() override { return meshes; }
    OBJECT* CurrentTerrain() override { return terrain; }

    std::vector<float> projection;
    OBJECT* meshes = nullptr;
    OBJECT* terrain = nullptr;

private:
    // Journals the step first, so a failing reader is still seen to have run. The optional box is
    // shown before false is returned, which puts it ahead of anything the loader does about the
    // failure.
    bool Step(const std::string& what, const char* name) {
        Calls().push_back(what);
        if (failing == name && failingShowsItsBox)
            pb::MessageBox(std::string("reader: ") + name, "", pb::MB_OK);
        return failing != name;
    }
};

class FakeCharacters : public MapCharacterLink {
public:
    // The result differs by object id so that a test can see what the loader does with it: "macro
    // toggles" follows player 7 and does not follow player 8.
    bool ClearWarMarks(OBJECT* player) override {
        Calls().push_back("war marks " + std::to_string(player->objectId));
        return player->objectId == 7;  // this one had mark C
    }
    void ClearCameraFlag() override { Calls().push_back("camera flag"); }
};

class FakeInterface : public MapInterfaceLink {
public:
    void NotifyGuildWindow(int32_t map) override {
        Calls().push_back("guild " + std::to_string(map));
    }
    void ResetMacroToggles() override { Calls().push_back("macro toggles"); }
    void ResetMiniMapNumber() override { Calls().push_back("mini map -1"); }
    void SetMiniMap(int32_t map) override { Calls().push_back("set mini map " + std::to_string(map)); }
    void CollectBloodBattleEvents() override { Calls().push_back("blood battle"); }
};

class MapLoadTest : public fakes::AppFixture {
protected:
    // The resets come first because the map number, world state, dispatcher and hooks are shared
    // by the whole process. The links must be installed before a load, and the manager is made
    // last since it takes the device of the app created here.
    void SetUp() override {
        Calls().clear();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetDispatcherForTests();
        ResetNetHooksForTests();
        SetMapWorldParts(&parts);
        SetMapCharacterLink(&characters);
        SetMapInterfaceLink(&iface);
        // The handler must not return, or the loader would run on past a fatal failure. Throwing
        // carries the code through LoadMap to the test's catch.
        pb::SetFatalExitHandler([](int code) { throw Exited{code}; });
        ASSERT_EQ(NewApp().Create(), 0);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
        SetGameConnection(&sock);
        // Registers the five kinds of file for four maps by putting the number in place of "%d":
        // "%d_POV.TOM" with 101 gives "101_POV.TOM". A test for another map has to add its files
        // here, or its load fails at the first open.
        for (const char* f : {"%d.TOM", "%d.FOG", "%d_POV.TOM", "%d_REG.TOM", "%d.ENT"})
            for (int map : {101, 23002, 801, 1000001}) {
                char name[64];
                std::snprintf(name, sizeof name, "%d", map);
                std::string n = f;
                n.replace(n.find("%d"), 2, name);
                parts.files[n] = {0xCD, 0xCC, 0xCC, 0x3F};  // version 1.6
            }
        manager = new CMapMng(app->Device());
    }
    void TearDown() override {
        // The manager goes while the parts and links are still installed. These are members of the
        // fixture and die after TearDown, so the global pointers to them have to be cleared here.
        delete manager;
        SetGameConnection(nullptr);
        pb::SetFatalExitHandler(nullptr);
        SetMapWorldParts(nullptr);
        SetMapCharacterLink(nullptr);
        SetMapInterfaceLink(nullptr);
        SetLocalPlayer(nullptr);
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetDispatcherForTests();
    }
    // The packets the client sent, unframed.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        const auto& s = transport.wire().sent;
        // Six bytes are the size of a frame with an empty payload, so a shorter rest ends the loop
        // before its length is read.
        for (size_t at = 0; at + 6 <= s.size();) {
            // The payload length is in bytes 2 and 3, low byte first. The payload starts at byte 4
            // and two more bytes follow it, so kMapReady with its 6 bytes fills a frame of 12 and
            // the next one starts n + 6 further on.
            const size_t n = s[at + 2] | (s[at + 3] << 8);
            out.emplace_back(s.begin() + long(at + 4), s.begin() + long(at + 4 + n));
            at += n + 6;
        }
        return out;
    }
    // The recorded calls from the first that starts with the text.
    std::vector<std::string> CallsFrom(const std::string& first) {
        auto it = std::find_if(Calls().begin(), Calls().end(),
                               [&](const std::string& c) { return c.rfind(first, 0) == 0; });
        return {it, Calls().end()};
    }
    // Compares whole entries: "mini map" is not met by "mini map -1" or "set mini map 101".
    bool Called(const std::string& c) {
        return std::find(Calls().begin(), Calls().end(), c) != Calls().end();
    }

    // Declared ahead of the socket: members are built in order and destroyed in reverse, so the
    // fake transport is in place for the socket's whole life.
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    FakeParts parts;
    FakeCharacters characters;
    FakeInterface iface;
    CMapMng* manager = nullptr;
};

// Two zero bytes, the opcode 143 with its low byte first, and a size of 0 because no body follows.
// It is the header layout of the time packet tested further down.
const std::vector<uint8_t> kMapReady = {0, 0, 143, 0, 0, 0};

TEST_F(MapLoadTest, InGameLoadDestroysTheOldWorldThenReadsTheFilesInOrder) {
    // The previous map's objects, registered out of order, plus a second terrain that stays.
    for (int32_t cls : {83, 59, 60, 5, 77, 8, 54, 5})
        new OldObject(cls);
    // A mini map object has to be registered before the load; without one it ends in the MINIMAP
    // ERROR box.
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    manager->OnMessage(ObjectMessageKind::kLoadMap, 101, 0);

    // Compared as a whole, so an extra, missing or moved step fails. The old objects go in the
    // manager's own order, not in that of their creation, and are gone before the first file is
    // opened.
    const std::vector<std::string> expected = {
        "guild 101", "weather", "mini map -1",
        "destroy 54", "destroy 8", "destroy 77", "destroy 5", "destroy 60", "destroy 59",
        "destroy 83",
        "open 101.TOM", "textures 101", "units", "meshes", "terrain 101", "water", "octree",
        "open 101.FOG", "sky", "fog particles", "link", "mini map", "open 101_POV.TOM", "graph",
        "open 101_REG.TOM", "regions", "graph steps", "open 101.ENT", "events", "camera flag",
        "set mini map 101"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_NE(FindFirstObjectOfClass(ObjectClassId::kTerrain), nullptr) << "only the first goes";
    // The second object of class 5 was made with a bare new, so the test has to free it. Its
    // "destroy 5" entry comes after the comparison and does no harm.
    delete FindFirstObjectOfClass(ObjectClassId::kTerrain);

    EXPECT_EQ(Sent(), std::vector<std::vector<uint8_t>>{kMapReady});
    EXPECT_EQ(manager->LoadedMap(), 101);
    EXPECT_EQ(GetMapNumber(), 101);
    // Read from the four bytes that SetUp puts into the files.
    EXPECT_FLOAT_EQ(MapFileVersion(), 1.6f);
    ASSERT_NE(manager->Sky(), nullptr);
    // The injected time change: 10800 starts the day-to-evening transition, drawing is on.
    EXPECT_EQ(FrameRunning(), 1);
    EXPECT_EQ(TimeOfDay().fromPhase, TimePhase::kDay);
    EXPECT_EQ(TimeOfDay().toPhase, TimePhase::kEvening);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.0f);
    EXPECT_EQ(manager->StepInterval(), kTransitionStepMs);
    EXPECT_EQ(GameTimeValue(), kMapStartTime);
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged |= l.find("Map Loading Success : 101") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(MapLoadTest, SharedMapsReadTheFilesOf23002AndKeepTheirOwnNumber) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    // 23500 lies in 23001..24000, which share one set of files. The current number stays 23500,
    // while LoadedMap, the readers and the mini map get 23002.
    manager->LoadMap(23500);
    EXPECT_EQ(GetMapNumber(), 23500);
    EXPECT_EQ(manager->LoadedMap(), 23002);
    EXPECT_TRUE(Called("open 23002.TOM"));
    EXPECT_TRUE(Called("open 23002_POV.TOM"));
    EXPECT_TRUE(Called("terrain 23002"));
    EXPECT_TRUE(Called("set mini map 23002"));
    // The time of day of 23001..24000 is the transition's start whatever the server says.
    manager->OnMessage(kMsgTimeOfDay, 12600, 0);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.0f);
    EXPECT_EQ(TimeOfDay().toPhase, TimePhase::kEvening);
}

TEST_F(MapLoadTest, LoginBackdropNeedsNoServerSkyMiniMapGraphOrRegions) {
    // No mini map object is registered here, and still the load comes through: this map is exempt
    // from the check that is fatal for 101.
    manager->LoadMap(MapNumber::kLoginBackdrop);
    EXPECT_TRUE(Sent().empty()) << "no 143";
    EXPECT_FALSE(Called("sky"));
    EXPECT_FALSE(Called("mini map"));
    EXPECT_FALSE(Called("open 1000001_POV.TOM"));
    EXPECT_FALSE(Called("open 1000001_REG.TOM"));
    EXPECT_TRUE(Called("all visible, drawing")) << "drawing is on before the octree marks";
    EXPECT_EQ(manager->Sky(), nullptr);
}

TEST_F(MapLoadTest, LeavingAWarMapClearsThePlayersMarksFirst) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    // Makes 801 the current map. The two players are created afterwards, so their marks can first
    // be cleared when the next load leaves it.
    manager->LoadMap(801);
    fakes::RecordingObject a("a", ObjectClassId::kPlayerCharacter), b("b", ObjectClassId::kPlayerCharacter);
    a.objectId = 7;
    b.objectId = 8;
    // Drops the entries of the 801 load, so that the journal starts with the first step of leaving
    // it.
    Calls().clear();
    manager->LoadMap(101);
    // The toggles are reset right after player 7, whose ClearWarMarks returned true, and not after
    // player 8. Both players are done before the new map is announced to the guild window.
    const std::vector<std::string> head(Calls().begin(), Calls().begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"war marks 7", "macro toggles", "war marks 8",
                                              "guild 101"}));
    // Leaving an ordinary map touches no marks.
    Calls().clear();
    // The players still exist, but the current map is now 101, so the journal starts with the
    // guild window at once.
    manager->LoadMap(101);
    EXPECT_EQ(Calls().front(), "guild 101");
}

TEST_F(MapLoadTest, MissingOptionalFilesAndAFailedSkyAreNotFatal) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    parts.files.erase("101.ENT");
    parts.files.erase("101_REG.TOM");
    parts.files.erase("101.FOG");
    parts.skyLoads = false;
    // Spoils the fog record beforehand, as an earlier map with its own FOG file could have left
    // it. With 101.FOG missing the load has to put the defaults back, 0 and 500, not merely leave
    // the record alone.
    CurrentMapFog().fogStart = 1.0f;
    CurrentMapFog().fogFilePresent = 1;
    manager->LoadMap(101);
    EXPECT_TRUE(Called("no events"));
    EXPECT_TRUE(Called("no regions"));
    EXPECT_EQ(manager->Sky(), nullptr);
    EXPECT_EQ(CurrentMapFog().fogFilePresent, 0);
    EXPECT_FLOAT_EQ(CurrentMapFog().fogStart, 500.0f);
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged |= l.find("SKY LOAD FAILED") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(MapLoadTest, DeviceLostDuringTheLoadLeavesTheNoticeToTheMainLoop) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    // The flag is up during the whole call. The load returns normally and yet sends no 143, since
    // the main loop sends it after a reset and the server would otherwise get two.
    app->deviceLost = true;
    manager->LoadMap(101);
    EXPECT_TRUE(Sent().empty());
    app->deviceLost = false;
}

// An empty failing or missing means none; neither may be null, as both are turned into strings. A
// null text means that no box at all is expected.
struct FatalCase {
    const char* failing;   // the reader that fails, or a file that is missing
    const char* missing;
    bool miniMap;
    const char* text;      // the one message box
    bool readerBox = false;  // the failing reader shows its own box (the text above)
};

TEST_F(MapLoadTest, EachFatalFailureShowsItsTextAndEndsWithCode1) {
    const FatalCase cases[] = {
        {"", "101.TOM", true, "MAP LOADING FAILED. (Open ERROR)"},
        // The loader adds no box of its own to the texture, render-unit and mesh readers'.
        {"textures", "", true, nullptr},
        {"units", "", true, nullptr},
        {"meshes", "", true, nullptr},
        {"textures", "", true, "reader: textures", true},
        {"meshes", "", true, "reader: meshes", true},
        {"terrain", "", true, "MAP LOADING FAILED. (TERRAIN ERROR)"},
        {"water", "", true, "MAP LOADING FAILED. (WATER ERROR)"},
        {"", "", false, "MAP LOADING FAILED. (MINIMAP ERROR)"},
        {"", "101_POV.TOM", true, "MAP LOADING FAILED. (POV ERROR)"},
        {"graph", "", true, "MAP LOADING FAILED. (POV ERROR)"},
    };
    // Each case erases from the fixture's map, so the full set is copied first and put back at the
    // start of every turn. Erasing the empty name finds no key and changes nothing.
    const auto files = parts.files;
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + c.missing);
        parts.files = files;
        parts.files.erase(c.missing);
        parts.failing = c.failing;
        parts.failingShowsItsBox = c.readerBox;
        pb::ClearRecordedMessageBoxes();
        // Lives for one turn of the loop, so the MINIMAP case does not find the object of the case
        // before it.
        std::unique_ptr<fakes::RecordingObject> miniMap;
        if (c.miniMap)
            miniMap = std::make_unique<fakes::RecordingObject>("mini map", ObjectClassId::kMiniMap);
        // Stays -1 if LoadMap returns normally, so a load that wrongly succeeds fails the check
        // for 1.
        int code = -1;
        try {
            manager->LoadMap(101);
        } catch (const Exited& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        const auto boxes = pb::RecordedMessageBoxes();
        if (c.text) {
            // An ASSERT, because the next lines index the first box. One box is also the limit
            // where the reader shows its own: the loader must not add a second.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, "");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // The wire is not emptied between cases, so this also covers the ones before.
        EXPECT_TRUE(Sent().empty()) << "a failed load tells the server nothing";
    }
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged |= l.find("Map Open failed on input file") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(MapLoadTest, ProjectionFollowsTheBackBufferAndTheViewDistance) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    // The view distance ends up as the far plane of both projections checked below.
    CurrentViewDistance() = 800.0f;
    manager->LoadMap(101);
    const float aspect = float(unsigned(app->ScreenWidth())) / float(unsigned(app->ScreenHeight()));
    ASSERT_EQ(parts.projection.size(), 4u);
    EXPECT_FLOAT_EQ(parts.projection[0], 0.7853982f);
    EXPECT_FLOAT_EQ(parts.projection[1], aspect);
    EXPECT_FLOAT_EQ(parts.projection[2], 1.0f);
    EXPECT_FLOAT_EQ(parts.projection[3], 800.0f);
    platform::gfx::D3DXMATRIX expected;
    // The app's own matrix has its near plane at 3.25, while the world parts get 1.0; angle,
    // aspect and far plane agree. The comparison is byte for byte, so the expected matrix has to
    // come from the same function with the same floats.
    platform::gfx::D3DXMatrixPerspectiveFovLH(&expected, 0.7853982f, aspect, 3.25f, 800.0f);
    EXPECT_EQ(std::memcmp(&expected, &app->projectionMatrix, sizeof expected), 0);
}

TEST_F(MapLoadTest, PlayerNpcAndPetHearTheTerrainWasReplaced) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    fakes::RecordingObject player("player"), npc("npc", ObjectClassId::kNpc),
        pet("pet", ObjectClassId::kPet);
    fakes::FakeLocalPlayer local(&player);
    SetLocalPlayer(&local);
    manager->LoadMap(101);
    std::vector<int32_t> slots;
    // Empties the queue and skips messages of other kinds, keeping the order of posting: player
    // first, then NPC, then pet.
    while (ObjectMessageEntry* e = PopObjectMessage())
        if (e->kind == kMsgTerrainReplaced)
            slots.push_back(e->targetSlot);
    EXPECT_EQ(slots, (std::vector<int32_t>{player.slotIndex, npc.slotIndex, pet.slotIndex}));
}

TEST_F(MapLoadTest, TheInjectedTimeChangeIsOpcode128OfSize4) {
    uint8_t p[10];
    BuildStartTimePacket(p);
    // Opcode 128 and size 4 are stored low byte first, and so is the body: 0x30, 0x2A, 0, 0 is
    // 0x2A30, or 10800.
    const uint8_t expected[10] = {0, 0, 128, 0, 4, 0, 0x30, 0x2A, 0, 0};
    EXPECT_EQ(std::memcmp(p, expected, sizeof p), 0);
}

TEST_F(MapLoadTest, DeviceLossAndRestoreReachTheWorldObjectsInOrder) {
    std::vector<std::unique_ptr<fakes::RecordingObject>> objects;
    for (int32_t cls : {80, 59, 5, 77, 8, 54})
        objects.push_back(
            std::make_unique<fakes::RecordingObject>(std::to_string(cls), cls));
    // Drops whatever was journalled while the objects were made, so the comparison covers the two
    // messages alone.
    fakes::Journal().clear();
    manager->OnMessage(ObjectMessageKind::kDeviceLost, 0, 0);
    manager->OnMessage(ObjectMessageKind::kDeviceRestored, 5, 0);
    std::vector<std::string> got;
    for (const auto& r : fakes::Journal())
        got.push_back(r.name + " " + std::to_string(r.kind) + " " + std::to_string(r.param));
    // The loss, 1116, reaches the six objects in the manager's order. The restore, 1117, carries
    // the parameter 5 on and leaves out 54 and 77.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "54 1116 0", "8 1116 0", "77 1116 0", "5 1116 0", "59 1116 0",
                       "80 1116 0", "8 1117 5", "5 1117 5", "59 1117 5", "80 1117 5"}));
    EXPECT_TRUE(Sent().empty()) << "the main loop sends the one 143 of a reset";
}

}  // namespace
