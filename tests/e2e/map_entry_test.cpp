// Entering the world loads the demo map: the client as the shipped program wires it (every
// layer's install), its game connection to the development server in this process, and the demo
// install's map 101 written by the data tool. The test stands in for the character select
// screen (it sends opcode 5 and calls the game entry itself) and for the mini map (a class-43
// object), the two owners not built yet. The map loads, the server logs the map-loaded notice
// 143, and the server's time change after loading turns the world's drawing on. Built a second
// time for the display: a frame of the loaded map shows the terrain and a mesh over the
// fog-coloured clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClientInstall.h"
#include "DemoMap101.h"
#include "TerrainSections.h"
#include "app/CDirectX.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/Window.h"
#include "tools/devserver/Road.h"
#include "world/map/CMapMng.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMeshMng.h"
#include "world/octree/COctree.h"
#include "world/terrain/CTerrain.h"
#ifdef MAP_ENTRY_GL
#include "fakes/GlReadBack.h"
#include "platform/gfx/image/ImageCodec.h"
#endif

namespace {

namespace gfx = platform::gfx;
namespace win = platform::window;
using devserver_test::Harness;

struct Exited {
    int code;
};

#ifndef MAP_ENTRY_GL
gfx::IDirect3D9* HeadlessDirect3D() {
    return gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
}
#endif

// The camera the octree culls for: it answers the position query with its eye.
class Camera : public OBJECT {
public:
    Camera() : OBJECT(ObjectClassId::kCamera, false) { SetGameCamera(this); }
    ~Camera() override { SetGameCamera(nullptr); }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param)
            std::memcpy(reinterpret_cast<float*>(param), eye, sizeof eye);
        return 1;
    }
    float eye[3] = {0, 260, -420};
};

class MapEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef MAP_ENTRY_GL
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
#endif
        fakes::ResetFrameworkState();
        ResetDispatcherForTests();
        const std::string root = log.Dir().string() + "/install";
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoTerrainFiles(root, &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoMap101(root, &error)) << error;
        platform::fs::InvalidateCache();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s\\",
                      platform::fs::ToGamePath(root).c_str());
        platform::base::SetFatalExitHandler([](int code) { throw Exited{code}; });

        InstallClientLayers();
#ifdef MAP_ENTRY_GL
        SetDirect3DFactory(&gfx::CreateGlDirect3D);
#else
        win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
        SetDirect3DFactory(&HeadlessDirect3D);
#endif
        app = std::make_unique<CDirectX>();
        ASSERT_EQ(app->Create(), 0);
        ASSERT_NE(app->Device(), nullptr);

        // Every packet the client receives, as the interface objects see it.
        screen = std::make_unique<fakes::RecordingObject>("screen", ObjectClassId::kInterface);
        screen->onMessage = [this](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kServerPacket) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                opcodes.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
            }
            return 1;
        };
        // The select screen's stand-in: the chosen character is on the demo map.
        SceneLinks().slotMapNumber = [](int) { return 101; };
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& line : h.log())
                std::printf("server: %s\n", line.c_str());
        if (HasFailure())
            for (const std::string& box : Boxes())
                std::printf("%s\n", box.c_str());
        SceneLinks().slotMapNumber = nullptr;
        if (sock) {
            sock->Close();
            SetGameConnection(nullptr);
            sock.reset();
        }
        screen.reset();
        // The world goes before the device.
        for (int32_t cls : {76, 54, 8, 77, 5, 59, 60, 83})
            while (OBJECT* o = FindFirstObjectOfClass(cls))
                delete o;
        if (app)
            app->DestroyDevice();
        app.reset();
        SetDirect3DFactory(nullptr);
        win::SetMainWindow(nullptr);
        platform::base::SetFatalExitHandler(nullptr);
        ResetDispatcherForTests();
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
    bool ServerLogged(const std::string& text) {
        return h.Pump(
            [&] {
                sock->PollNetworkEvents();
                for (const std::string& line : h.log())
                    if (line.find(text) != std::string::npos)
                        return true;
                return false;
            },
            3000);
    }

    // The boxes the client's message-box handler wrote to the log.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const std::string& line : log.Lines())
            if (line.rfind("Message box : ", 0) == 0)
                boxes.push_back(line);
        return boxes;
    }

    // Logs in, creates a character and asks to enter the world with it.
    void EnterWorld() {
        ASSERT_NO_FATAL_FAILURE(AskToEnter());
        try {
            SceneControl().EnterGame();
        } catch (const Exited& e) {
            FAIL() << "the map load ended the process with " << e.code;
        }
    }
    void AskToEnter() {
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
        Send(5, {0, 0, 0, 0});
        ASSERT_TRUE(Await(6)) << "the game start result";
    }

    fakes::LogCapture log;
    Harness h{"", 0};
    std::unique_ptr<CDirectX> app;
    std::unique_ptr<CLSock> sock;
    std::unique_ptr<fakes::RecordingObject> screen;
    std::vector<uint16_t> opcodes;
    size_t seen = 0;
};

// A world entry naming a map the install does not have ends the client with code 1, and the box
// saying so has reached the message-box handler the layers installed (the log, and stderr where
// nobody can answer a dialog) when the exit comes.
TEST_F(MapEntryTest, AMapTheInstallLacksShowsItsBoxThroughTheInstalledHandlerBeforeTheExit) {
    SceneLinks().slotMapNumber = [](int) { return 4242; };
    ASSERT_NO_FATAL_FAILURE(AskToEnter());
    std::vector<std::string> boxesAtExit;
    platform::base::SetFatalExitHandler([&](int code) {
        boxesAtExit = Boxes();
        throw Exited{code};
    });
    testing::internal::CaptureStderr();
    int code = -1;
    try {
        SceneControl().EnterGame();
    } catch (const Exited& e) {
        code = e.code;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(std::find(boxesAtExit.begin(), boxesAtExit.end(),
                        "Message box :  : MAP LOADING FAILED. (Open ERROR)"),
              boxesAtExit.end());
    EXPECT_NE(err.find("message box: MAP LOADING FAILED. (Open ERROR)\n"), std::string::npos)
        << err;
}

TEST_F(MapEntryTest, EnteringTheWorldLoadsTheDemoMapAndTheServersTimeTurnsDrawingOn) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    ASSERT_NO_FATAL_FAILURE(EnterWorld());

    EXPECT_EQ(SceneControl().sceneState, SceneState::kInGame);
    OBJECT* manager = FindFirstObjectOfClass(ObjectClassId::kMapManager);
    ASSERT_NE(manager, nullptr) << "the game entry made the map manager";
    EXPECT_EQ(static_cast<CMapMng*>(manager)->LoadedMap(), 101);
    CTerrain* terrain = CurrentTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->CellRows(), 16);
    EXPECT_EQ(terrain->miniMap, &miniMap);
    ASSERT_NE(FindMeshManager(), nullptr);
    EXPECT_EQ(FindMeshManager()->MeshCount(), 7);  // with the four banners
    EXPECT_EQ(CurrentMapFog().fogFilePresent, 1);
    // (The interface manager reports the data tables this scratch install has none of.)
    // The client's own handler (installed with the layers) writes every box to the log.
    for (const std::string& box : Boxes())
        EXPECT_EQ(box.find("MAP"), std::string::npos) << box;

    EXPECT_TRUE(ServerLogged("MAP_LOADED")) << "the map-loaded notice reached the server";

    // The server's time change after the loading notice turns the world's drawing on.
    FrameRunning() = 0;
    Send(32, {});
    ASSERT_TRUE(Await(128));
    EXPECT_EQ(FrameRunning(), 1);
    EXPECT_EQ(GameTimeValue(), 10800);
    EXPECT_EQ(TimeOfDay().fromPhase, TimePhase::kDay);
    EXPECT_FLOAT_EQ(TimeOfDay().blend, 0.0f);

#ifdef MAP_ENTRY_GL
    // A frame looking down on the map from the south.
    Camera camera;
    gfx::D3DXVECTOR3 eye(camera.eye[0], camera.eye[1], camera.eye[2]), at(0, 0, 0), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&app->viewMatrix, &eye, &at, &up);
    app->Device()->SetTransform(gfx::D3DTS_VIEW,
                                reinterpret_cast<const gfx::D3DMATRIX*>(&app->viewMatrix));
    ASSERT_NE(FindOctree(), nullptr);
    FindOctree()->OnMessage(OctreeMessage::kViewChanged, 0, 0);
    EXPECT_GT(FindOctree()->VisibleCellCount(), 0);
    EXPECT_GT(FindMeshManager()->DrawCount(MeshDrawList::kOpaque), 0);
    // The player's arrival gives the meshes around it their colour buffers (no player here).
    terrain->RefreshMeshesAround(8, 8);
    app->active = true;
    app->ready = 1;
    GlobalRenderSwitch() = 1;
    app->RunFrame();
    const int w = app->ScreenWidth(), hgt = app->ScreenHeight();
    const fakes::BackBuffer shot = fakes::ReadBackBuffer(app->Device(), w, hgt);
    ASSERT_TRUE(shot.ok);
    if (const char* dump = std::getenv("MAP_ENTRY_SHOT")) {
        platform::gfx::image::Image pic = platform::gfx::image::Image::Create(
            platform::gfx::image::Format::A8R8G8B8, uint32_t(w), uint32_t(hgt));
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x)
                pic.SetPixel32(uint32_t(x), uint32_t(y), 0xFF000000u | shot.At(x, y));
        platform::gfx::image::SaveToFile(dump, pic, platform::gfx::image::FileFormat::Png);
    }
    const uint32_t fog = CurrentFogColour() & 0xFFFFFF;
    int fogPixels = 0, groundPixels = 0;
    for (int y = 0; y < hgt; y += 8)
        for (int x = 0; x < w; x += 8) {
            if (fakes::NearRgb(shot.At(x, y), fog, 3))
                ++fogPixels;
            else
                ++groundPixels;
        }
    EXPECT_GT(fogPixels, 0) << "the clear shows the fog colour above the horizon";
    EXPECT_GT(groundPixels, 0) << "the terrain covers the rest";
    EXPECT_TRUE(fakes::NearRgb(shot.At(w / 2, 4), fog, 3)) << std::hex << shot.At(w / 2, 4);
    EXPECT_FALSE(fakes::NearRgb(shot.At(w / 2, hgt - 4), fog, 3)) << "ground below the camera";

    // The same frame without the meshes: the pixels that change are the meshes'.
    FindMeshManager()->ClearDrawLists();
    app->RunFrame();
    const fakes::BackBuffer bare = fakes::ReadBackBuffer(app->Device(), w, hgt);
    ASSERT_TRUE(bare.ok);
    int meshPixels = 0;
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
            meshPixels += !fakes::NearRgb(shot.At(x, y), bare.At(x, y), 2);
    EXPECT_GT(meshPixels, 100) << "the house stands on the map";
#endif
}

}  // namespace
