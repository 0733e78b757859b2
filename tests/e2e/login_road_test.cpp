// The road through the login screen itself against the development server in this process: the
// login box is filled and its OK pressed, the second password typed into its window, the first
// channel clicked twice, and the window's own requests and the servers' answers carry the
// client to character select (scene state 2). Server and client take turns on one thread; every
// wait is bounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProcControl.h"
#include "app/Startup.h"
#include "devserver/Accounts.h"
#include "devserver/BadRoads.h"
#include "devserver/Scenario.h"
#include "devserver/Server.h"
#include "fakes/LoginFakes.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/LoginInfo.h"

namespace {

constexpr int kMaxRounds = 5000;
constexpr const char* kAccounts =
    "TEST 033bd94b1168d7e4f0d644c3c95e35bf e10adc3949ba59abbe56e057f20f883e\n";

class LoginRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>(false, true);
        ResetDispatcherForTests();
        SetNetSocketFactory(nullptr);
        devserver::ServerOptions options;
        options.login_port = 0;
        options.game_port = 0;
        options.server_id = ServerId();
        devserver::AccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.LoadText(kAccounts, &error)) << error;
        server = std::make_unique<devserver::Server>(
            options, std::move(accounts),
            [this](const std::string& line) { serverLog.push_back(line); });
        ASSERT_TRUE(server->Start(&error)) << error;
        std::strcpy(LoginInfo::loginHost(), "127.0.0.1");
        std::snprintf(LoginInfo::loginPort(), 80, "%d", server->login_port());
        SceneControl().sceneState = SceneState::kLogin;
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& line : serverLog)
                std::printf("server: %s\n", line.c_str());
        if (SceneControl().sceneObject == window)
            SceneControl().sceneObject = nullptr;
        delete window;
        world.reset();
    }
    virtual uint32_t ServerId() const { return 1; }

    // One turn of the server, then a frame of the client, until done() or the rounds run out.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < kMaxRounds; ++i) {
            server->Step(1);
            if (CLSock* c = GameConnection())
                c->PollNetworkEvents();
            RunUpdatePass();
            if (done())
                return true;
        }
        return false;
    }
    bool ServerLogged(const std::string& part) const {
        for (const std::string& l : serverLog)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    void WalkTheRoad() {
        window = new InterLOGIN();
        ASSERT_TRUE(window->loginBox->visible);
        window->accountEdit->SetText("test");
        window->passwordEdit->SetText("test");
        window->OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        ASSERT_TRUE(Until([&] { return window->passwordEntry->visible != 0; }))
            << "the second password is asked for";
        window->entryEdit->SetText("123456");
        window->OnMessage(UiMessageKind::kClick, LoginId::kEntryOk, 0);
        ASSERT_TRUE(Until([&] { return window->serverBox->visible && !window->MessageVisible(); }))
            << "the server list is shown";
        ASSERT_TRUE(window->channelButtons[0]->IsShown());
        window->OnMessage(UiMessageKind::kClick, LoginId::kChannelRow, 0);
        window->OnMessage(UiMessageKind::kClick, LoginId::kChannelRow, 0);
    }

    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<devserver::Server> server;
    std::vector<std::string> serverLog;
    InterLOGIN* window = nullptr;
};

TEST_F(LoginRoadTest, LoginBoxSecondPasswordAndChannelReachCharacterSelect) {
    ASSERT_NO_FATAL_FAILURE(WalkTheRoad());
    ASSERT_TRUE(Until([&] { return SceneControl().sceneState == SceneState::kSelect; }));
    EXPECT_EQ(SceneControl().sceneObject, window);
    EXPECT_STREQ(LoginInfo::account(), "TEST");
    EXPECT_STREQ(Login().macText, "0A1B2C3D4E5F");
    EXPECT_NE(Login().ownId, 0);
    EXPECT_EQ(Login().serverId, 1u);
    EXPECT_FALSE(ServerLogged("5688")) << "server id 1 goes to character select at once";
    EXPECT_EQ(world->system.sleeps.size(), 1u) << "one wait before the game login";
    EXPECT_EQ(world->system.closes, "");
    EXPECT_FALSE(world->data.LogContains("123456"));
}

class LoginRoadOtherServerTest : public LoginRoadTest {
    uint32_t ServerId() const override { return 2; }
};

TEST_F(LoginRoadOtherServerTest, AnotherServerAsksForTheNextSceneFirst) {
    ASSERT_NO_FATAL_FAILURE(WalkTheRoad());
    ASSERT_TRUE(Until([&] { return SceneControl().sceneState == SceneState::kSelect; }));
    EXPECT_EQ(Login().serverId, 2u);
}

// A login server that closes after its first reply, or never answers, ends the login wait with
// text 66 and the login box: the close at once, the silence when the reply wait (5 s on the
// client's clock) is over and not before.
TEST_F(LoginRoadTest, ALoginServerThatClosesOrFallsSilentEndsTheWait) {
    struct Case {
        const char* road;
        bool silent;
    };
    for (const Case& c : {Case{"login-close-after-first", false}, Case{"login-silent", true}}) {
        SCOPED_TRACE(c.road);
        std::string text, error;
        ASSERT_TRUE(devserver::BadRoadScenario(c.road, &text));
        devserver::Scenario scenario;
        ASSERT_TRUE(scenario.ParseText(text, &error)) << error;
        server->SetScenario(std::move(scenario));
        platform::base::ManualClock clock{1000};
        platform::base::ScopedClock useClock{clock};
        serverLog.clear();
        LoginInfo::account()[0] = '\0';  // else the last case's login is made again at once
        LoginInfo::passwordText()[0] = '\0';

        window = new InterLOGIN();
        window->accountEdit->SetText("test");
        window->passwordEdit->SetText("test");
        window->OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        ASSERT_EQ(window->MessagePage(), 0) << "the wait is shown";
        if (c.silent) {
            ASSERT_TRUE(Until([&] { return ServerLogged("scenario block"); }));
            clock.Advance(4999);
            RunUpdatePass();
            EXPECT_EQ(window->MessagePage(), 0) << "within the reply wait";
            clock.Advance(1);
        }
        ASSERT_TRUE(Until([&] { return window->MessagePage() == 1; }));
        EXPECT_STREQ(window->MessageText(), "T66\n");
        EXPECT_TRUE(window->loginBox->visible);
        EXPECT_EQ(world->system.closes, "");
        delete window;
        window = nullptr;
    }
}

}  // namespace
