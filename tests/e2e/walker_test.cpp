// Another player walking on the demo map: the client as the shipped program wires it, its game
// connection to the development server (in this process, with --walker and a clock the test
// moves) and the demo install's map and character models. The own character's placement puts it
// on the terrain; the server's record of the walker makes a character of it through the packet
// parser, and each of the walker's moves walks it with the walk motion over the terrain, along
// the terrain's move test, to stand on the corner it was sent to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClientInstall.h"
#include "DemoCharacters.h"
#include "DemoMap101.h"
#include "DemoModels.h"
#include "TerrainSections.h"
#include "app/CDirectX.h"
#include "app/MotionTables.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "character/Camera.h"
#include "character/Pinokio.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/GameEntry.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/Window.h"
#include "tools/devserver/Road.h"
#include "devserver/Walker.h"
#include "world/map/CMapMng.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/terrain/CTerrain.h"
#ifdef WALKER_GL
#include "fakes/GlReadBack.h"
#endif

namespace {

namespace gfx = platform::gfx;
namespace win = platform::window;
using devserver_test::Harness;

constexpr int kStepMs = 4000;

struct Exited {
    int code;
};

#ifndef WALKER_GL
gfx::IDirect3D9* HeadlessDirect3D() {
    return gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
}
#endif

void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = kStepMs;
}

class WalkerRoad : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef WALKER_GL
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
#endif
        fakes::ResetFrameworkState();
        ResetDispatcherForTests();
        ResetGameEntryForTests();
        const std::string root = log.Dir().string() + "/install";
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoTerrainFiles(root, &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoMap101(root, &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoModels(root, &error)) << error;
        ASSERT_TRUE(datatool::WriteCharacterDemo(root, &error)) << error;
        platform::fs::InvalidateCache();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s\\",
                      platform::fs::ToGamePath(root).c_str());
        platform::base::SetFatalExitHandler([](int code) { throw Exited{code}; });

        InstallClientLayers();
        FillMotionTables();  // the start-up's step that this test stands in for
#ifdef WALKER_GL
        SetDirect3DFactory(&gfx::CreateGlDirect3D);
#else
        win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
        SetDirect3DFactory(&HeadlessDirect3D);
#endif
        app = std::make_unique<CDirectX>();
        ASSERT_EQ(app->Create(), 0);
        screen = std::make_unique<fakes::RecordingObject>("screen", ObjectClassId::kInterface);
        screen->onMessage = [this](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kServerPacket) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                opcodes.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
            }
            return 1;
        };
        SceneLinks().slotMapNumber = [](int) { return 101; };
    }
    void TearDown() override {
        if (HasFailure()) {
            for (const std::string& line : h.log())
                std::printf("server: %s\n", line.c_str());
            for (const std::string& line : log.Lines())
                std::printf("client: %s\n", line.c_str());
        }
        SceneLinks().slotMapNumber = nullptr;
        if (sock) {
            sock->Close();
            SetGameConnection(nullptr);
            sock.reset();
        }
        screen.reset();
        // The chat's lines too: the table is emptied before the chat box goes, and the box frees
        // only the lines it still finds there.
        // The character-state effects the entry's messages made (classes 93..103) end with it.
        for (int32_t cls : {ObjectClassId::kPlayerCharacter, 76, 54, 8, 77, 5, 59, 60, 83,
                            ObjectClassId::kMessageUnit, 93, 94, 95, 98, 100, 101, 103})
            while (OBJECT* o = FindFirstObjectOfClass(cls))
                delete o;
        delete TheCamera();  // the entry's game camera lives outside the object table
        if (app)
            app->DestroyDevice();
        app.reset();
        SetDirect3DFactory(nullptr);
        win::SetMainWindow(nullptr);
        platform::base::SetFatalExitHandler(nullptr);
        ResetDispatcherForTests();
        GetFrameClock().deltaSeconds = 0;
    }

    bool Await(uint16_t opcode) {
        const size_t before = seen;
        return h.Pump(
            [&] {
                sock->PollNetworkEvents();
                for (size_t i = before; i < opcodes.size(); ++i)
                    if (opcodes[i] == opcode) {
                        seen = i + 1;
                        return true;
                    }
                return false;
            },
            3000);
    }
    void Send(uint16_t opcode, const std::vector<uint8_t>& payload) {
        GamePacket p;
        p.SetHeader(0, opcode, static_cast<uint16_t>(payload.size()));
        if (!payload.empty())
            std::memcpy(p.bytes + kPacketHeaderSize, payload.data(), payload.size());
        ASSERT_TRUE(sock->SendPacket(p.bytes, p.Length()));
    }
    void EnterWorld() {
        devserver_test::TestClient login(h.server().login_port());
        h.Watch(login);
        ASSERT_EQ(devserver_test::LoginRoad(h, login, "TEST"), h.server().game_port());
        h.Unwatch(login);
        sock = std::make_unique<CLSock>();
        SetGameConnection(sock.get());
        ASSERT_TRUE(sock->Connect("127.0.0.1", static_cast<uint16_t>(h.server().game_port())));
        Send(GameOpcode::kLogin, devserver_test::GameLoginPayload("TEST"));
        ASSERT_TRUE(Await(2));
        Send(20, devserver_test::CreatePayload("Alpha"));
        ASSERT_TRUE(Await(21));
        // The select screen's start: the parser enters the game (the map load) and asks the
        // server to enter the world; the entry's records make the own character. (The parser
        // lives for the process, and an earlier test's reset took it off the object list.)
        try {
            SetCharParserObject(&TheCharParser());
            TheCharParser().OnMessage(ObjectMessageKind::kLoadingStart, 0, 0);
        } catch (const Exited& e) {
            FAIL() << "the map load ended the process with " << e.code;
        }
        ASSERT_TRUE(Await(6)) << "the game start result";
    }
    static Pinokio* CharacterWithId(int32_t id) {
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (auto* p = dynamic_cast<Pinokio*>(ObjectAt(slot)))
                if (p->objectId == id)
                    return p;
        return nullptr;
    }
    // The top surface at (x, z), as a character standing there is placed.
    static float GroundAt(float x, float, float z, int32_t mask) {
        gfx::D3DXVECTOR3 at(x, 1000, z);
        CurrentTerrain()->GetTopHeight(at, mask);
        return at.y;
    }
    // One client frame of the characters: the clock's step, then the update of each.
    static void Frame(float seconds) {
        GetFrameClock().deltaSeconds = seconds;
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (auto* p = dynamic_cast<Pinokio*>(ObjectAt(slot)))
                p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }

    fakes::LogCapture log;
    Harness h{"", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker)};
    std::unique_ptr<CDirectX> app;
    std::unique_ptr<CLSock> sock;
    std::unique_ptr<fakes::RecordingObject> screen;
    std::vector<uint16_t> opcodes;
    size_t seen = 0;
};

TEST_F(WalkerRoad, TheWalkerWalksItsSquareOverTheDemoTerrainAndStandsAtEachCorner) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    ASSERT_NE(CurrentTerrain(), nullptr);

    // The own character's placement stands it on the terrain.
    LocalPlayerLink* lp = LocalPlayer();
    ASSERT_NE(lp, nullptr);
    auto* own = dynamic_cast<Pinokio*>(lp->PlayerObject());
    ASSERT_NE(own, nullptr);
    EXPECT_NEAR(own->m_position.y,
                GroundAt(own->m_position.x, own->m_position.y, own->m_position.z,
                         own->m_regionMask),
                1e-3f);
    EXPECT_LT(own->m_position.y, 20.0f) << "not the record's y: the surface below it";
    EXPECT_EQ(own->m_regionMask, 15);

    // The walker's record (the 100 after the entry) is stored; the parser's visibility scan
    // (at most a second apart) makes a character of it.
    ASSERT_TRUE(h.Pump(
        [&] {
            sock->PollNetworkEvents();
            CharParserFrameTick();
            return CharacterWithId(devserver::kWalkerId) != nullptr;
        },
        3000));
    Pinokio* walker = CharacterWithId(devserver::kWalkerId);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(walker->m_instance, nullptr);
    EXPECT_FLOAT_EQ(walker->m_position.x, devserver::kWalkerCorners[0][0]);
    EXPECT_FLOAT_EQ(walker->m_position.z, devserver::kWalkerCorners[0][1]);

    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const float* from = devserver::kWalkerCorners[(step - 1) % 4];
        const float* to = devserver::kWalkerCorners[step % 4];
        h.Advance(kStepMs);
        ASSERT_TRUE(Await(101));
        ASSERT_EQ(walker->m_action.state, 1u);
        ASSERT_EQ(walker->m_action.active, 1);
        AniRecord* standing = walker->m_currentAni;
        bool walkMotion = false;
        float lastLeft = std::hypot(to[0] - from[0], to[1] - from[1]) + 1e-3f;
        for (int i = 0; i < 400 && walker->m_action.active; ++i) {
            const gfx::D3DXVECTOR3 before = walker->m_position;
            const TerrainCellPos beforeCell{walker->m_cell[0], walker->m_cell[1]};
            Frame(0.05f);
            if (!walker->m_action.active)
                break;
            // The step is the terrain's move test from where it stood.
            gfx::D3DXVECTOR3 from = before,
                             stepTo(walker->m_position.x, before.y, walker->m_position.z);
            TerrainCellPos cell = beforeCell;
            int32_t mask = walker->m_regionMask;
            CurrentTerrain()->TestMove(from, stepTo, &cell, &mask, 0);
            EXPECT_NEAR(walker->m_position.y, stepTo.y, 1e-3f);
            // Walking: the walk motion of its style is bound, and it keeps to the terrain.
            const int walkMovement = walker->m_moveState ? walker->m_moveState + 2
                                                         : walker->m_walkStyle + 1;
            walkMotion = walkMotion || (walker->m_actionState == 1 &&
                                        walker->m_motionState.movement == walkMovement &&
                                        walker->m_currentAni && walker->m_currentAni != standing);
            const float left = std::hypot(to[0] - walker->m_position.x,
                                          to[1] - walker->m_position.z);
            EXPECT_LE(left, lastLeft);
            lastLeft = left;
        }
        EXPECT_TRUE(walkMotion) << "the walk motion played on the way";
        EXPECT_EQ(walker->m_action.active, 0) << "it arrived";
        EXPECT_FLOAT_EQ(walker->m_position.x, to[0]);
        EXPECT_FLOAT_EQ(walker->m_position.z, to[1]);
        EXPECT_NEAR(walker->m_position.y,
                    GroundAt(to[0], walker->m_position.y, to[1], walker->m_regionMask), 1e-3f);
        EXPECT_NE(walker->m_currentAni, nullptr);
        EXPECT_EQ(walker->m_actionState, 0) << "standing";
        EXPECT_EQ(walker->m_motionState.movement, 0);
    }
}

// The world entry through the layers as the client installs them: the own character is a real
// character on the entered map, seen by a real camera, and the scans tell the server once that
// the client is ready.
TEST_F(WalkerRoad, TheEntryThroughTheInstalledLayersMakesARealOwnCharacter) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    LocalPlayerLink* lp = LocalPlayer();
    ASSERT_NE(lp, nullptr);
    auto* own = dynamic_cast<Pinokio*>(lp->PlayerObject());
    ASSERT_NE(own, nullptr) << "a character of the characters' layer, not a stand-in";
    EXPECT_EQ(own->classId, ObjectClassId::kPlayerCharacter);
    EXPECT_NE(own->m_instance, nullptr) << "with its model";
    ASSERT_NE(GameCamera(), nullptr);
    EXPECT_NE(GameCamera(), own);
    auto* maps = static_cast<CMapMng*>(FindFirstObjectOfClass(ObjectClassId::kMapManager));
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->LoadedMap(), 101);
    const auto readies = [&] {
        int n = 0;
        for (const std::string& l : h.log())
            n += l.find("client ready on the map") != std::string::npos;
        return n;
    };
    // The parser's scans, a second apart on a clock the test moves.
    platform::base::ManualClock clock(1000);
    platform::base::ScopedClock scoped(clock);
    const auto scan = [&] {
        sock->PollNetworkEvents();
        clock.Advance(1001);
        CharParserFrameTick();
    };
    ASSERT_TRUE(h.Pump(
        [&] {
            scan();
            return readies() > 0;
        },
        3000));
    h.Pump(
        [&] {
            scan();
            return false;
        },
        50);
    EXPECT_EQ(readies(), 1);
}

// A device reset while the own character stands on the map: the loss releases the meshes'
// colour buffers, and the restore rebuilds the terrain's meshes around the character's cell.
TEST_F(WalkerRoad, ADeviceResetRebuildsTheTerrainAroundTheOwnCharacter) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    CTerrain* terrain = CurrentTerrain();
    ASSERT_NE(terrain, nullptr);
    LocalPlayerLink* lp = LocalPlayer();
    ASSERT_NE(lp, nullptr);
    auto* own = dynamic_cast<Pinokio*>(lp->PlayerObject());
    ASSERT_NE(own, nullptr);
    CMeshMng* meshes = FindMeshManager();
    ASSERT_NE(meshes, nullptr);
    const auto coloured = [&] {
        int n = 0;
        for (int32_t i = 0; i < meshes->MeshCount(); ++i)
            n += meshes->MeshAt(i) && meshes->MeshAt(i)->ColourBuffer() ? 1 : 0;
        return n;
    };
    // The character's arrival gave the meshes around it their colour buffers.
    terrain->RefreshMeshesAround(own->m_cell[0], own->m_cell[1]);
    const int before = coloured();
    ASSERT_GT(before, 0);
    // The meshes kept are the ones the time of day recolours.
    EXPECT_EQ(meshes->RecolourCount(), before);
    TerrainCellPos cell;
    ASSERT_TRUE(terrain->PositionToCell(own->m_position, cell));

    // The loss notices alone leave no colour buffer; the reset's refresh brings them back.
    terrain->lastRefresh = CTerrain::CellRange{-1, -1, -1, -1};
    BroadcastObjectMessage(ObjectMessageKind::kDeviceLost, 0, 0);
    EXPECT_EQ(coloured(), 0) << "the loss releases them";

    app->deviceLost = true;
    gfx::LoseDevice(app->Device());
    gfx::AllowDeviceReset(app->Device());
    app->RunFrame();
    EXPECT_EQ(app->Device()->TestCooperativeLevel(), gfx::D3D_OK) << "the device was reset";
    EXPECT_EQ(coloured(), before) << "rebuilt around the character";
    EXPECT_EQ(terrain->lastRefresh.column0, std::max(cell.column - 31, 0));
    EXPECT_EQ(terrain->lastRefresh.row0, std::max(cell.row - 31, 0));
    EXPECT_EQ(terrain->lastRefresh.column1, std::min(cell.column + 31, terrain->CellColumns() - 1));
    EXPECT_EQ(terrain->lastRefresh.row1, std::min(cell.row + 31, terrain->CellRows() - 1));
    char line[64];
    std::snprintf(line, sizeof line, "terrain refreshed around cell %d %d", cell.column, cell.row);
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged = logged || l.find(line) != std::string::npos;
    EXPECT_TRUE(logged) << line;
    EXPECT_TRUE(h.Pump(
        [&] {
            sock->PollNetworkEvents();
            for (const std::string& l : h.log())
                if (l.find("(143)") != std::string::npos)
                    return true;
            return false;
        },
        3000))
        << "the server hears of the restored device";
}

}  // namespace
