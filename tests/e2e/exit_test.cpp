// The player's record and the way out, in one process: the development server (with a clock of
// its own) and the client's game connection, dispatcher and interface manager, whose windows are
// recording stand-ins except the real exit dialog; the connection hooks are the client's own, so
// a closed connection opens the disconnect dialog through the links the client installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ClientHooks.h"
#include "app/ExitDialogLink.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "tools/devserver/Road.h"
#include "ui/InterWindow.h"
#include "windows/hud/ExitInstall.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/manager/UserFiles.h"

namespace {

using devserver_test::Harness;
using S = InterfaceWindowSlot;

class ExitRoad : public fakes::ManagerFixture {
public:
    explicit ExitRoad(const std::string& scenario = "") : h(scenario, 0) {
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        SetNetSocketFactory(nullptr);
        InstallExitWindow();
        SetNetHooks(&ClientNet());
        ManagerMessages().send = [this](const uint8_t* p, int n) {
            sent.emplace_back(p, p + n);
            sock.SendPacket(p, n);
        };
        ManagerMessages().closeClient = [this](const char* line) { closes.emplace_back(line); };
        screen.onMessage = [this](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kServerPacket) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                opcodes.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
                // The login window keeps the id of the game login's answer as the own id.
                if (opcodes.back() == 2)
                    SetOwnObjectId(p[0] | p[1] << 8);
            }
            return 1;
        };
    }
    ~ExitRoad() override {
        if (HasFailure())
            for (const std::string& line : h.log())
                std::printf("server: %s\n", line.c_str());
        delete DisconnectDialog();
        manager.reset();
        sock.Close();
        SetGameConnection(nullptr);
        ResetNetHooksForTests();
        ExitDialogLinks() = savedNet;
        SetOwnObjectId(0);
    }

    bool Await(uint16_t opcode) {
        return h.Pump(
            [&] {
                sock.PollNetworkEvents();
                return std::find(opcodes.begin(), opcodes.end(), opcode) != opcodes.end();
            },
            3000);
    }
    void Send(uint16_t opcode, const std::vector<uint8_t>& payload) {
        GamePacket p;
        p.SetHeader(0, opcode, static_cast<uint16_t>(payload.size()));
        std::memcpy(p.bytes + kPacketHeaderSize, payload.data(), payload.size());
        ASSERT_TRUE(sock.SendPacket(p.bytes, p.Length()));
    }
    bool ServerLogged(const std::string& text) const {
        for (const std::string& line : h.log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Login, the game login, a new character and the world entry up to the game start.
    void EnterTheWorld() {
        devserver_test::TestClient login(h.server().login_port());
        h.Watch(login);
        ASSERT_EQ(devserver_test::LoginRoad(h, login, "TEST"), h.server().game_port());
        h.Unwatch(login);
        SetGameConnection(&sock);
        ASSERT_TRUE(sock.Connect("127.0.0.1", static_cast<uint16_t>(h.server().game_port())));
        Build();
        Send(GameOpcode::kLogin, devserver_test::GameLoginPayload("TEST"));
        ASSERT_TRUE(Await(2));
        Send(20, devserver_test::CreatePayload("Alpha"));
        ASSERT_TRUE(Await(21));
        Send(5, {0, 0, 0, 0});
        ASSERT_TRUE(Await(6));
    }
    InterExit& Dialog() { return *static_cast<InterExit*>(manager->Window(S::kInterExit)); }

    ExitDialogLinkSet savedNet = ExitDialogLinks();
    Harness h;
    CLSock sock;
    fakes::RecordingObject screen{"screen", ObjectClassId::kInterface};
    std::vector<uint16_t> opcodes;
};

TEST_F(ExitRoad, TheOwnRecordMatchesAndTheCountdownEndsTheSession) {
    EnterTheWorld();
    const CharacterInfo& me = OwnCharacterInfo();
    EXPECT_STREQ(me.name, "Alpha");
    EXPECT_EQ(me.level, 12);
    EXPECT_STREQ(me.guildName, "Devs");
    EXPECT_EQ(me.guildId, 1u);
    EXPECT_EQ(me.mapNumber, 101u);
    EXPECT_EQ(me.experience, 4000);
    EXPECT_EQ(me.experienceMax, 10000);
    EXPECT_EQ(me.gauges[0], 750u);
    EXPECT_EQ(me.gauges[3], 1000u);
    EXPECT_EQ(me.money, 1000);
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged |= line.find("own record: Alpha level 12 guild Devs map 101") != std::string::npos;
    EXPECT_TRUE(logged);

    // Escape hides a shown exit dialog (the manager's Escape chain).
    Dialog().Toggle();
    manager->CloseTopWindow();
    EXPECT_EQ(Dialog().frame->visible, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
    Dialog().Toggle();
    Dialog().OnMessage(1012, kExitOkId, 0);
    for (int t = 0; t < 6200; t += 100) {
        clock.Advance(100);
        Dialog().OnMessage(8, 0, 0);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 3, 0, 0, 0}));
    std::filesystem::remove(kPositionsFileName);
    ASSERT_TRUE(Await(4));
    EXPECT_TRUE(ServerLogged("(3)"));
    EXPECT_EQ(closes, (std::vector<std::string>{"종료"}));
    EXPECT_TRUE(std::filesystem::exists(kPositionsFileName));
}

class LostLink : public ExitRoad {
public:
    LostLink() : ExitRoad("on 8 once\n  drop\n") {}
};

TEST_F(LostLink, AClosedConnectionShowsReasonTwoAndEnterCloses) {
    EnterTheWorld();
    // Closing the game window in the world writes the user files first.
    std::filesystem::remove(kPositionsFileName);
    ASSERT_TRUE(ExitDialogLinks().windowClosing);
    ExitDialogLinks().windowClosing();
    EXPECT_TRUE(std::filesystem::exists(kPositionsFileName));

    Send(8, std::vector<uint8_t>(158, 0));
    ASSERT_TRUE(h.Pump(
        [&] {
            sock.PollNetworkEvents();
            return DisconnectDialog() != nullptr;
        },
        3000));
    InterExit* d = DisconnectDialog();
    EXPECT_EQ(d->reason, 2);
    // The close goes on being reported: one dialog tells it.
    sock.PollNetworkEvents();
    EXPECT_EQ(DisconnectDialog(), d);
    d->OnMessage(1005, 0, 13);
    EXPECT_EQ(closes, (std::vector<std::string>{"Exit Endtype 13"}));
    closes.clear();
    // With the quit request set (the close after an exit request) the next frame leaves.
    manager->m_bQuitRequested = 1;
    d->OnMessage(8, 0, 0);
    EXPECT_EQ(closes, (std::vector<std::string>{"GameOut"}));
}

}  // namespace
