// Entering the world of the development server as the character select will: message 1000 is
// posted to the character packet parser, which asks for the character (opcode 5); the map
// entry reply, the records and the game start result come back through the client's own game
// connection and dispatcher; the own character is made through the characters' link (a
// recording stand-in here, as are the other upper layers), and the scan shows the server's NPCs
// and says ready once. With a scripted zone move the connection moves to the second game
// server and enters the world there. Leaving goes back to the login scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/CharParserFakes.h"
#include "fakes/GameEntryFakes.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/RecordingObject.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/GameEntry.h"
#include "net/PacketDispatcher.h"
#include "net/ZoneMove.h"
#include "platform/base/Clock.h"
#include "tools/devserver/Road.h"

namespace {

using devserver_test::Harness;

class EntryRoad : public ::testing::Test {
protected:
    explicit EntryRoad(const std::string& scenario = "") : h(scenario, 5) {}

    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        ResetGameEntryForTests();
        ResetZoneMoveForTests();
        SetNetSocketFactory(nullptr);
        SetNetHooks(&hooks);
        parser = std::make_unique<CharParser>();
        SetCharParserObject(parser.get());
        entry.slot = 0;
        entry.account = "TEST";
        screen = std::make_unique<fakes::RecordingObject>("screen", ObjectClassId::kInterface);
        screen->destroyedFlag = &screenGone;  // the leave's destroy broadcast takes it
        screen->onMessage = [this](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kServerPacket) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                opcodes.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
                if (opcodes.back() == 2)
                    ownId = static_cast<uint16_t>(p[0] | p[1] << 8);
            }
            return 1;
        };
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& line : h.log())
                std::printf("server: %s\n", line.c_str());
        sock.Close();
        SetGameConnection(nullptr);
        parser.reset();
        if (screenGone)
            (void)screen.release();
        ResetNetHooksForTests();
    }

    int Count(uint16_t opcode) const {
        return static_cast<int>(std::count(opcodes.begin(), opcodes.end(), opcode));
    }
    bool Await(uint16_t opcode, int times = 1) {
        return h.Pump(
            [&] {
                sock.PollNetworkEvents();
                return Count(opcode) >= times;
            },
            3000);
    }
    void Send(uint16_t opcode, const std::vector<uint8_t>& payload) {
        GamePacket p;
        p.SetHeader(0, opcode, static_cast<uint16_t>(payload.size()));
        std::memcpy(p.bytes + kPacketHeaderSize, payload.data(), payload.size());
        ASSERT_TRUE(sock.SendPacket(p.bytes, p.Length()));
    }
    int ServerLogCount(const std::string& text) const {
        int n = 0;
        for (const std::string& line : h.log())
            n += line.find(text) != std::string::npos;
        return n;
    }
    // Logs in, creates a character and enters the world with it the way character select does.
    void EnterTheWorld() {
        devserver_test::TestClient login(h.server().login_port());
        h.Watch(login);
        ASSERT_EQ(devserver_test::LoginRoad(h, login, "TEST"), h.server().game_port());
        h.Unwatch(login);
        SetGameConnection(&sock);
        ASSERT_TRUE(sock.Connect("127.0.0.1", static_cast<uint16_t>(h.server().game_port())));
        Send(GameOpcode::kLogin, devserver_test::GameLoginPayload("TEST"));
        ASSERT_TRUE(Await(2));
        Send(20, devserver_test::CreatePayload("Alpha"));
        ASSERT_TRUE(Await(21));
        world.MakeTerrain();

        PostObjectMessage(parser.get(), ObjectMessageKind::kLoadingStart, 0, 0);
        RunUpdatePass();
        ASSERT_TRUE(Await(6));
    }
    void Tick(uint32_t ms) {
        clock.Advance(ms);
        parser->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }

    platform::base::ManualClock clock{50000};
    platform::base::ScopedClock scopedClock{clock};
    fakes::LogCapture log;
    fakes::NetFakeHooks hooks;
    Harness h;
    CLSock sock;
    fakes::RecordingWorld world;
    fakes::RecordingEntry entry{world};
    std::unique_ptr<CharParser> parser;
    std::unique_ptr<fakes::RecordingObject> screen;
    bool screenGone = false;
    std::vector<uint16_t> opcodes;
    uint16_t ownId = 0;
};

TEST_F(EntryRoad, TheSelectedCharacterEntersTheWorldAndTheScanSaysReadyOnce) {
    EnterTheWorld();
    ASSERT_NE(ownId, 0);
    // 214 before the records, the game start result after them.
    const auto at = [&](uint16_t op) {
        return std::find(opcodes.begin(), opcodes.end(), op) - opcodes.begin();
    };
    EXPECT_LT(at(214), at(100));
    EXPECT_LT(at(100), at(6));
    EXPECT_EQ(OwnObjectId(), ownId);
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 1);
    ASSERT_NE(LocalPlayer(), nullptr);
    EXPECT_EQ(LocalPlayer()->PlayerObject()->objectId, ownId);
    EXPECT_NE(GameCamera(), nullptr);
    EXPECT_TRUE(world.Has("EnterGame"));
    // The world the terrain shows is not the entry's map: the map manager is asked for it.
    EXPECT_EQ(world.CountPrefix("RequestMapLoad terrain "), 1);

    // The map-ready requests of the entry reply and the own character's creation each send one
    // 32; nothing else does.
    ASSERT_TRUE(Await(128));
    h.Pump([&] { return ServerLogCount("recv LOADING_FINISHED") >= 2; }, 3000);
    EXPECT_EQ(ServerLogCount("recv LOADING_FINISHED"), 2);
    EXPECT_EQ(ServerLogCount("recv MAP_READY"), 1);

    ASSERT_TRUE(Await(103));
    clock.Advance(1001);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(world.CountPrefix("CreateNpc"), 4);  // the shopkeeper stands out of view
    clock.Advance(1001);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    h.Pump([&] { return ServerLogCount("client ready on the map") > 0; }, 3000);
    h.Pump([] { return false; }, 20);
    EXPECT_EQ(ServerLogCount("client ready on the map"), 1);

    // Leaving goes back to the login scene.
    parser->OnMessage(ObjectMessageKind::kLoadingStart, 1, 0);
    EXPECT_TRUE(hooks.Has("SetSceneState 1 0"));
    EXPECT_EQ(LocalPlayer(), nullptr);
}

class ZoneRoad : public EntryRoad {
protected:
    ZoneRoad() : EntryRoad("on 5 once\n  reply\n  zone-move\n") {}
};

TEST_F(ZoneRoad, AZoneMoveLogsInToTheSecondServerOnceASecondAndEntersThere) {
    EnterTheWorld();
    ASSERT_TRUE(Await(210));
    EXPECT_EQ(ZoneState().warpPending, 1);
    ASSERT_NE(h.server().zone_port(), 0);
    // The order took the connection to the second server.
    h.Pump([&] { return ServerLogCount("[zone#") > 0; }, 3000);

    Tick(1000);
    EXPECT_EQ(ServerLogCount("recv ZONE_LOGIN (218)"), 0);
    Tick(1);
    Tick(999);
    Tick(2);  // two seconds after the order: the second 218
    h.Pump([&] { return ServerLogCount("recv ZONE_LOGIN (218)") >= 2; }, 3000);
    EXPECT_EQ(ServerLogCount("recv ZONE_LOGIN (218)"), 2);

    ASSERT_TRUE(Await(219));
    EXPECT_EQ(ZoneState().warpPending, 0);
    h.Pump([&] { return ServerLogCount("recv ZONE_LOGIN_CONFIRM (211)") > 0; }, 3000);
    EXPECT_GE(ServerLogCount("recv ZONE_LOGIN_CONFIRM (211)"), 1);
    // The second server enters the character: a second map entry and records.
    ASSERT_TRUE(Await(214, 2));
    ASSERT_TRUE(Await(100, 2));
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 1) << "the own character survives the move";
    Tick(5000);
    h.Pump([] { return false; }, 20);
    EXPECT_EQ(ServerLogCount("recv ZONE_LOGIN (218)"), 2);
}

}  // namespace
