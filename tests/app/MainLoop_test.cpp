/*
 * Runs the application's frame loop against a recording device and a fake clock, and compares what
 * happened with exact sequences. Loop steps and traced objects write lines into one shared trace,
 * while the device keeps a separate log of its calls; a test sets up objects, hooks or device
 * failures, runs a frame and reads both. The order of the lines is the subject of most checks
 * here, so the trace is cleared right before the frame of interest. Object lines consist of the
 * name, the message number and sometimes a parameter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/AppFakes.h"
#include "framework/EntityManager.h"
#include "framework/MessageDispatcher.h"
#include "framework/MessageUnitList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace win = platform::window;
using fakes::AppTrace;
using fakes::TracingObject;
using Trace = std::vector<std::string>;

namespace {

class MainLoop : public fakes::AppFixture {
protected:
    // Creation leaves lines of its own in both logs; they are cleared so that the tests see only
    // their own frames.
    void SetUp() override {
        ASSERT_EQ(NewApp().Create(), 0);
        AppTrace().clear();
        gfx::ClearDeviceLog(app->Device());
    }
    // Trace lines that match one of the prefixes, in order.
    static Trace Only(std::initializer_list<const char*> prefixes) {
        Trace out;
        for (const std::string& line : AppTrace()) {
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    // A line is taken once even if several prefixes fit. Prefixes also catch
                    // longer words: "step present" brings "step presented" along.
                    out.push_back(line);
                    break;
                }
        }
        return out;
    }
    std::vector<std::string> Presents() const {
        std::vector<std::string> out;
        for (const auto& l : DeviceLines())
            if (l.rfind("Present", 0) == 0)
                out.push_back(l);
        return out;
    }
};

TEST_F(MainLoop, OneTurnRunsTheFrameInItsFixedOrder) {
    std::vector<std::unique_ptr<TracingObject>> objects;
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        objects.push_back(
            std::make_unique<TracingObject>("list" + std::to_string(layer), 0, layer));
    // Only the object of layer 0 traces its updates, which keeps the expected trace to a single
    // update line.
    for (auto& o : objects)
        o->traceUpdates = o->layer == 0;
    TracingObject timed("timed unit", 0, kNoLayer);
    auto* unit = new TqMessageUnit_Basis();
    unit->SetMessage(timed.slotIndex, 5000, 0, 0);
    MessageUnitList::GetInstance().Add(unit);
    fakes::FakeEntity entity(7);
    entity.onMessage = [](fakes::FakeEntity&, const Telegram&) {
        AppTrace().push_back("telegram");
    };
    EntityManager::GetInstance().RegisterEntity(&entity);
    // The telegram is due after 0.5 s. Advancing the clock by 1000 ms below makes it due before
    // the frame starts.
    MessageDispatcher::GetInstance().DispatchMessage(0.5f, 7, 7, 1, nullptr);
    clock.Advance(1000);
    // Gives the pump something to fetch; the expected trace has the pump between two telegram
    // steps.
    win::PostMessage(win::kMainWindowHandle, win::WM_USER + 7, 0, 0);

    EXPECT_EQ(RunFrames(1), 0);
    // The entity lives on this test's stack, so the manager must forget it before the test ends.
    EntityManager::GetInstance().RemoveEntity(&entity);

    Trace expected = {"step telegrams", "telegram",        "step pump",        "step telegrams",
                      "step clock",     "timed unit 5000", "step cursor",      "cursor",
                      "step receive",   "receive tick",    "step scene",       "scene tick",
                      "step input",     "key events",      "step update",      "list0 update",
                      "parser scan",    "step clear",      "step begin-scene", "step draw"};
    for (int layer = 0; layer < kDrawLayerCount; ++layer)
        expected.push_back("list" + std::to_string(layer) + " 2");
    for (const char* s : {"step text", "text batch", "step end-scene", "step present"})
        expected.push_back(s);
    // Only as many lines as expected are compared, so what follows the present does not matter.
    // The minimum keeps the range valid when the trace is too short, and the comparison then
    // fails.
    Trace got(AppTrace().begin(),
              AppTrace().begin() + long(std::min(AppTrace().size(), expected.size())));
    EXPECT_EQ(got, expected);
    const auto log = DeviceLines();
    // A prefix that is not found gives the log's length, so a missing Clear cannot pass as coming
    // first.
    const auto pos = [&](const char* prefix) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
               log.begin();
    };
    EXPECT_LT(pos("Clear rects=0 flags=0x3 color=0xFF202020"), pos("BeginScene"));
    EXPECT_LT(pos("BeginScene"), pos("EndScene"));
    EXPECT_LT(pos("EndScene"), pos("Present"));
}

TEST_F(MainLoop, MapFogColourAndRenderSwitch) {
    struct FogHooks : fakes::FakeShellHooks {
        bool MapFogColor(gfx::D3DCOLOR* c) override {
            *c = 0xFF336699;
            return true;
        }
    } fog;
    SetShellHooks(&fog);
    app->RunFrame();
    // With the switch at 0 the second frame must not clear at all, hence one Clear for two frames.
    GlobalRenderSwitch() = 0;
    app->RunFrame();
    int clears = 0;
    for (const auto& l : DeviceLines()) {
        if (l.rfind("Clear", 0) == 0) {
            ++clears;
            EXPECT_NE(l.find("color=0xFF336699"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(clears, 1);
}

TEST_F(MainLoop, DeviceLossAnnouncesResetsAndRestores) {
    TracingObject window("window", ObjectClassId::kInterface, 14);
    TracingObject npc("npc", ObjectClassId::kNpc, kNoLayer);
    TracingObject player("player", ObjectClassId::kPlayerCharacter, kNoLayer);
    TracingObject map("map", ObjectClassId::kMapManager, kNoLayer);
    TracingObject sky("sky", ObjectClassId::kSky, kNoLayer);
    TracingObject secondSky("second sky", ObjectClassId::kSky, kNoLayer);
    // The filters below match by name prefix, so update lines of these objects would slip into the
    // expected sequences.
    for (TracingObject* o : {&window, &npc, &player, &map, &sky, &secondSky})
        o->traceUpdates = false;
    fakes::FakeLocalPlayer local(&player);
    SetLocalPlayer(&local);
    Options().nGlow = 60;

    // The failed present at the end of this frame is what sets deviceLost; the following passes
    // start from that flag.
    gfx::FailNext(app->Device(), gfx::FailPoint::Present, gfx::D3DERR_DEVICELOST);
    app->RunFrame();
    EXPECT_TRUE(app->deviceLost);
    gfx::LoseDevice(app->Device());
    AppTrace().clear();
    app->RunFrame();  // plainly lost: only the test, no sleep, no reset
    EXPECT_EQ(Only({"step loss-check", "step scene", "npc", "step present"}),
              (Trace{"step loss-check"}));

    gfx::AllowDeviceReset(app->Device());
    gfx::FailNext(app->Device(), gfx::FailPoint::Reset, gfx::D3DERR_DEVICELOST);
    AppTrace().clear();
    const uint32_t before = clock.TickMs();
    app->RunFrame();  // the reset fails: the notices went out, the flag stays
    EXPECT_TRUE(app->deviceLost);
    // Once the device may be reset, the pass waits 1000 ms on the fake clock, unlike the plainly
    // lost pass before it.
    EXPECT_EQ(clock.TickMs() - before, 1000u);
    // One notice per kind goes to the map and the sky: the second sky gets none. No 1117 and no
    // packet appear, because the reset failed.
    EXPECT_EQ(Only({"window", "npc", "player", "map", "sky", "second", "packet"}),
              (Trace{"window 1116", "npc 1116", "player 1116", "map 1116", "sky 1116"}));

    AppTrace().clear();
    app->RunFrame();  // retried on the next pass
    const std::string dev = std::to_string(reinterpret_cast<intptr_t>(app->Device()));
    // The 1116 notices are sent again on the retry. After the reset the map and the sky come first
    // and receive the new device's address, the window comes last, and the packet closes the
    // sequence.
    EXPECT_EQ(
        Only({"window", "npc", "player", "map", "sky", "second", "packet", "glow targets",
              "terrain", "view"}),
        (Trace{"window 1116", "npc 1116", "player 1116", "map 1116", "sky 1116", "glow targets 2",
               "map 1117 " + dev, "sky 1117 " + dev, "npc 1117", "player 1117", "window 1117",
               "view distance", "terrain refresh", "packet 143"}));
    EXPECT_EQ(SceneTintMode(), 1);
    AppTrace().clear();
    // One more pass runs before the flag is expected to be clear and presenting to resume.
    app->RunFrame();
    EXPECT_FALSE(app->deviceLost);
    EXPECT_EQ(Only({"step present"}), (Trace{"step present", "step presented"}));
    SetLocalPlayer(nullptr);
}

TEST_F(MainLoop, PresentLeavesBrowserWindowsUncovered) {
    struct Case {
        const char* name;
        std::vector<gfx::RECT> browsers;
        std::vector<std::string> presents;
    };
    // The target is 1024 by 768. For the middle window the four strips cover 666432 pixels,
    // exactly the whole 786432 less the window's 400 by 300, so they neither overlap nor leave a
    // gap.
    const Case cases[] = {
        {"none", {}, {"Present"}},
        {"middle",
         {{300, 200, 700, 500}},
         {"Present 0,0-300,768", "Present 300,0-1024,200", "Present 700,200-1024,768",
          "Present 300,500-700,768"}},
        // Two windows side by side across the top: what is left below merges into one.
        {"top row", {{0, 0, 512, 100}, {512, 0, 1024, 100}}, {"Present 0,100-1024,768"}},
        {"everything", {{-10, -10, 2000, 2000}}, {}},
    };
    for (const Case& c : cases) {
        hooks.browserRects = c.browsers;
        gfx::ClearDeviceLog(app->Device());
        app->PresentBesideBrowsers();
        EXPECT_EQ(Presents(), c.presents) << c.name;
    }
}

TEST_F(MainLoop, PresentStopsAtALostDevice) {
    // This layout would take four presents. The first one fails, and its error is returned without
    // trying the other three.
    hooks.browserRects = {{300, 200, 700, 500}};
    gfx::FailNext(app->Device(), gfx::FailPoint::Present, gfx::D3DERR_DEVICELOST);
    EXPECT_EQ(app->PresentBesideBrowsers(), gfx::D3DERR_DEVICELOST);
    EXPECT_EQ(Presents().size(), 1u);
}

}  // namespace
