// A character appears in the world of the development server and the character packet parser
// turns the world's messages into objects: the server (in this process, with a clock the test
// moves) sends the entry, the NPCs and the drops; the client's game connection hands them
// through the dispatcher to the parser; the own character is a recording stand-in at the spawn,
// and the NPC and item objects come from the recording world. The first scan creates five NPCs
// and two items and tells the server the client is ready, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/CharParserFakes.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/RecordingObject.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "tools/devserver/Road.h"

namespace {

using devserver_test::Harness;

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        SetNetSocketFactory(nullptr);
        SetNetHooks(&hooks);
        parser = std::make_unique<CharParser>();
        SetCharParserObject(parser.get());
        screen = std::make_unique<fakes::RecordingObject>("screen", ObjectClassId::kInterface);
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
        ResetNetHooksForTests();
    }

    // Server and client take turns until the opcode has arrived (bounded).
    bool Await(uint16_t opcode) {
        return h.Pump(
            [&] {
                sock.PollNetworkEvents();
                for (uint16_t o : opcodes)
                    if (o == opcode)
                        return true;
                return false;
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

    platform::base::ManualClock clock{50000};
    platform::base::ScopedClock scopedClock{clock};
    fakes::LogCapture log;
    fakes::NetFakeHooks hooks;
    Harness h{"", 5};
    CLSock sock;
    fakes::RecordingWorld world;
    std::unique_ptr<CharParser> parser;
    std::unique_ptr<fakes::RecordingObject> screen;
    std::vector<uint16_t> opcodes;
    uint16_t ownId = 0;
};

TEST_F(WorldTest, TheFirstScanShowsTheNpcsAndDropsAroundTheSpawnAndSaysReadyOnce) {
    devserver_test::TestClient login(h.server().login_port());
    h.Watch(login);
    ASSERT_EQ(devserver_test::LoginRoad(h, login, "TEST"), h.server().game_port());
    h.Unwatch(login);

    SetGameConnection(&sock);
    ASSERT_TRUE(sock.Connect("127.0.0.1", static_cast<uint16_t>(h.server().game_port())));
    Send(GameOpcode::kLogin, devserver_test::GameLoginPayload("TEST"));
    ASSERT_TRUE(Await(2));
    ASSERT_NE(ownId, 0);
    Send(20, devserver_test::CreatePayload("Alpha"));
    ASSERT_TRUE(Await(21));
    Send(5, {0, 0, 0, 0});
    ASSERT_TRUE(Await(114));
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), uint16_t(103)), 1);

    // The records are kept; nothing is shown before the scan.
    int present = 0;
    for (int i = 0; i < kNpcRecordCount; ++i)
        present += parser->NpcEntry(kFirstNpcId + i)->present;
    EXPECT_EQ(present, 5);
    EXPECT_EQ(parser->GroundItems().size(), 2u);
    EXPECT_EQ(world.CountPrefix("CreateNpc"), 0);

    world.MakeOwnCharacter(ownId, 0, 0);  // the spawn is (0, 20, 0)
    world.MakeTerrain();
    clock.Advance(1001);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    // Four stand around the spawn; the shopkeeper stands by the map's eastern edge, out of view.
    EXPECT_EQ(world.CountPrefix("CreateNpc"), 4);
    EXPECT_EQ(world.CountPrefix("CreateGroundItem"), 2);
    int npcs = 0;
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kNpc, it); o;
         o = FindNextObjectOfClass(it))
        ++npcs;
    EXPECT_EQ(npcs, 4);

    clock.Advance(1001);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    h.Pump([&] { return ServerLogCount("client ready on the map") > 0; }, 3000);
    h.Pump([] { return false; }, 20);
    EXPECT_EQ(ServerLogCount("client ready on the map"), 1);
    EXPECT_EQ(world.CountPrefix("CreateNpc"), 4);
}

}  // namespace
