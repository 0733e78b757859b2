/*
 * Runs a fake-backed application through its window messages and main loop, then calls the
 * client's scene shutdown and wheel handling directly. The fakes append a short text to the shared
 * AppTrace for each call they see, so a test checks order by comparing whole traces, which must be
 * cleared before the part under test. The message tests send a table of messages and compare each
 * result with what the replaced shell hooks recorded. The last two tests use no application
 * fixture: they plug lambdas into the shared scene and interface links, and set them back to null
 * when done.
 */
#include "app/CDirectX.h"
#include "app/Startup.h"
#include "app/ClientHooks.h"
#include "app/ProcControl.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/CDirectInput.h"
#include "fakes/AppFakes.h"
#include "fakes/LogCapture.h"
#include "net/CLSock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "platform/fs/FileSystem.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"

namespace win = platform::window;
using fakes::AppTrace;
using fakes::TracingObject;
using Trace = std::vector<std::string>;

namespace {

// Gives each test a newly created application. The ASSERT ends SetUp if creation fails, and the
// trace is cleared last so that nothing recorded during creation shows up in a test's expected
// trace.
class Application : public fakes::AppFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(NewApp().Create(), 0);
        AppTrace().clear();
    }
};

TEST_F(Application, CloseShutsDownInOrderAndEndsTheLoop) {
    // The destroy broadcast deletes every object, so these live on the heap.
    for (auto [name, cls] : {std::pair{"window", ObjectClassId::kInterface},
                             {"npc", ObjectClassId::kNpc},
                             {"player", ObjectClassId::kPlayerCharacter}})
        (new TracingObject(name, cls, kNoLayer))->traceUpdates = false;
    // Has to exist before the run: the check at the end then proves a removal and not merely a
    // file that was never there.
    std::ofstream("log_99999.txt") << "other\n";
    // The only client running, whatever else runs on the machine (the road tests start real
    // clients beside this program, and with two running the other logs are kept).
    struct OneClient {
        // The count is set in a constructor and put back to -1 in the destructor, so it is also
        // restored when an ASSERT below leaves the test early.
        OneClient() { SetClientProcessCountForTests(1); }
        ~OneClient() { SetClientProcessCountForTests(-1); }
    } oneClient;
    // Posted and not sent: the message waits in the queue until the loop pumps it, which is why
    // the trace begins with a telegram step and a pump step before any shutdown entry.
    win::PostMessage(win::kMainWindowHandle, win::WM_CLOSE, 0, 0);

    EXPECT_EQ(app->Run(), 0);

    // The scene's resources go before the destroy broadcast and its managers after it, and only
    // then the device's objects. The broadcast reaches player, npc and window, the reverse of the
    // order in which they were made above. The glow targets are released twice, once ahead of the
    // device teardown and once inside it, and one more telegram step follows when everything is
    // gone.
    const Trace expected = {"step telegrams", "step pump", "scene resources", "player 10", "npc 10",
                            "window 10", "scene managers", "release glow targets",
                            // the device and its objects
                            "model delete", "add-on delete", "main font invalidate",
                            "model invalidate", "resources disable", "glow effect lost",
                            "label font release", "release glow targets", "resources destroy",
                            "glow effect release", "main font delete", "label font delete",
                            "pools shutdown", "ime delete", "step telegrams"};
    EXPECT_EQ(AppTrace(), expected);
    // Shows that the broadcast deleted the three heap objects, which the test itself never frees.
    EXPECT_EQ(LiveObjectCount(), 0);
    EXPECT_EQ(app->Device(), nullptr);
    EXPECT_FALSE(Window().IsCreated());
    EXPECT_EQ(app->ready, 0);

    // The process log was handed over to log2.txt, the other client's log removed with it.
    const auto lines = log.Lines("log2.txt");
    // An ASSERT because the next line indexes with size() - 2, which is unsigned and would wrap to
    // a huge index on a log of one line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "DestroyMenu");
    EXPECT_EQ(lines.back(), "DestroyWindow");
    EXPECT_FALSE(platform::fs::Exists("log_99999.txt"));
    EXPECT_STREQ(LogFileNameBuffer(), "log2.txt");
}

// A result of 1 marks a command the window keeps for itself. SC_MOVE is the counterexample with 0,
// so a handler that answered 1 to every system command would fail. The last check makes sure that
// none of these messages closed the window.
TEST_F(Application, SystemCommandsAndKeysTheWindowSwallows) {
    struct Case {
        uint32_t command;
        win::LRESULT result;
    };
    for (const Case& c :
         {Case{win::SC_SCREENSAVE, 1}, Case{win::SC_SIZE, 1}, Case{win::SC_KEYMENU, 1},
          Case{win::SC_HOTKEY, 1}, Case{win::SC_MOVE, 0}}) {
        EXPECT_EQ(Window().SendMessage(win::WM_SYSCOMMAND, c.command, 0), c.result) << c.command;
    }
    EXPECT_EQ(Window().SendMessage(win::WM_SETCURSOR, 0, 0), 0);
    EXPECT_EQ(Window().SendMessage(win::WM_ACTIVATE, win::WA_ACTIVE, 0), 1);
    EXPECT_TRUE(Window().IsCreated());
}

TEST_F(Application, MessagesHandedToTheirOwners) {
    struct Hooks : fakes::FakeShellHooks {
        // Consumes a single message kind. The composition case below therefore expects result 0
        // and an empty trace, while the other messages pass this hook and reach their own.
        bool ImeViewConsumes(uint32_t m, uintptr_t, intptr_t) override {
            return m == win::WM_IME_COMPOSITION;
        }
        void MessengerSocketNotify(uintptr_t w, intptr_t l) override {
            AppTrace().push_back("messenger " + std::to_string(w) + " " + std::to_string(l));
        }
        bool MouseWheel(int delta) override {
            AppTrace().push_back("wheel " + std::to_string(delta));
            return false;
        }
        void MarkDoubleClick(int b) override {
            AppTrace().push_back("double " + std::to_string(b));
        }
        void ClearKeyState(int scan) override {
            AppTrace().push_back("clear " + std::to_string(scan));
        }
        void AcquireInput() override { AppTrace().push_back("acquire"); }
    } h;
    SetShellHooks(&h);
    struct Case {
        uint32_t msg;
        win::WPARAM w;
        win::LPARAM l;
        win::LRESULT result;
        Trace trace;
    };
    for (const Case& c : {
             // In the wheel case the turn sits in the upper 16 bits: uint16_t(-120) is 0xFF88,
             // shifted to 0xFF880000. The handler must read that half as a signed number to report
             // -120, as an unsigned read would give 65416. The double clicks pass button 1 for
             // right and 0 for left, and of the two released system keys only F10 has its key
             // state cleared.
             Case{win::WM_IME_COMPOSITION, 0, 0, 0, {}},
             Case{win::WM_USER + 1, 5, 6, 0, {"messenger 5 6"}},
             Case{win::WM_MOUSEWHEEL, win::WPARAM(uint16_t(-120)) << 16, 0, 0, {"wheel -120"}},
             Case{win::WM_RBUTTONDBLCLK, 0, 0, 0, {"double 1"}},
             Case{win::WM_LBUTTONDBLCLK, 0, 0, 0, {"double 0"}},
             Case{win::WM_SYSKEYUP, win::VK_F10, 0, 0, {"clear 68"}},  // F10's scan code
             Case{win::WM_SYSKEYUP, win::VK_F4, 0, 0, {}},
             Case{win::WM_SIZE, 0, 0, 0, {"acquire"}},
         }) {
        // Cleared for each message, so that an entry left by one case cannot satisfy or spoil the
        // next.
        AppTrace().clear();
        EXPECT_EQ(Window().SendMessage(c.msg, c.w, c.l), c.result) << c.msg;
        EXPECT_EQ(AppTrace(), c.trace) << c.msg;
    }
}

// Alt+F4 reaches the window's own handling (which would ask to close) only while neither F4
// nor Tab is held; the game swallows it otherwise.
TEST_F(Application, AltF4IsSwallowedWhileF4IsHeld) {
    // Empties the whole queue and does not stop at the first match, so each call also leaves a
    // clean start for the next check. The low four bits of a system command's wParam are reserved
    // for the system, hence the mask: 0xF063 still compares equal to SC_CLOSE, 0xF060.
    auto closeRequested = [] {
        bool asked = false;
        win::MSG m;
        while (win::PeekMessage(&m, 0, 0, 0, win::PM_REMOVE))
            asked |= m.message == win::WM_SYSCOMMAND && (m.wParam & 0xFFF0) == win::SC_CLOSE;
        return asked;
    };
    // Bit 29 of a key message's lParam is the context code, set while Alt is down.
    const win::LPARAM alt = win::LPARAM(1) << 29;
    // Called only to drop what is already queued; its answer is not needed.
    closeRequested();
    // Both presses in this test return 0, so the result cannot tell them apart. What differs is
    // whether a close command lands in the queue.
    EXPECT_EQ(Window().SendMessage(win::WM_SYSKEYDOWN, win::VK_F4, alt), 0);
    EXPECT_TRUE(closeRequested()) << "the key went on to the default handling";

    // The held state comes from the injected window event. The key message sent above did not
    // count as holding F4, or its close request would have been swallowed too.
    win::WindowEvent down;
    down.kind = win::WindowEvent::Kind::KeyDown;
    down.scancode = win::SC_F1 + 3;  // F4
    Window().Inject(down);
    // Drains anything the injected key queued, so that the final check sees only the effect of the
    // second press.
    closeRequested();
    EXPECT_EQ(Window().SendMessage(win::WM_SYSKEYDOWN, win::VK_F4, alt), 0);
    EXPECT_FALSE(closeRequested());
}

TEST_F(Application, ActivationMessagesTakeTheFocusAndTheInput) {
    // Foreground requests and input acquisitions per message; a deactivation leaves the focus
    // with the application the player switched to.
    struct Hooks : fakes::FakeShellHooks {
        int acquired = 0, arrows = 0;
        void AcquireInput() override { ++acquired; }
        void SetArrowCursor() override { ++arrows; }
    } h;
    SetShellHooks(&h);
    struct Case {
        uint32_t msg;
        win::WPARAM w;
        win::LRESULT result;
        int foreground, acquired, arrows;
    };
    const win::WPARAM self = win::kMainWindowHandle;
    // The last three numbers are foreground requests, input acquisitions and arrow cursors.
    // WA_INACTIVE still puts the arrow up but takes neither focus nor input. WM_ACTIVATEAPP asks
    // for the foreground without acquiring input, and WM_SETFOCUS does the opposite.
    // WM_MOUSEACTIVATE answers MA_ACTIVATE for any handle here, but acts only when wParam is the
    // main window, so self + 1 leaves all counts at 0.
    for (const Case& c : {Case{win::WM_ACTIVATE, win::WA_ACTIVE, 1, 1, 1, 1},
                          Case{win::WM_ACTIVATE, win::WA_CLICKACTIVE, 1, 1, 1, 1},
                          Case{win::WM_ACTIVATE, win::WA_INACTIVE, 1, 0, 0, 1},
                          Case{win::WM_ACTIVATEAPP, 1, 0, 1, 0, 0},
                          Case{win::WM_ACTIVATEAPP, 0, 0, 0, 0, 0},
                          Case{win::WM_MOUSEACTIVATE, self, win::MA_ACTIVATE, 1, 1, 0},
                          Case{win::WM_MOUSEACTIVATE, self + 1, win::MA_ACTIVATE, 0, 0, 0},
                          Case{win::WM_SETFOCUS, 0, 0, 0, 1, 0},
                          Case{win::WM_KILLFOCUS, 0, 0, 0, 0, 0}}) {
        // The window keeps a running total, so each case compares the difference; the hook's own
        // counters are simply zeroed.
        const int before = Window().ForegroundRequests();
        h.acquired = h.arrows = 0;
        EXPECT_EQ(Window().SendMessage(c.msg, c.w, 0), c.result) << c.msg << " " << c.w;
        EXPECT_EQ(Window().ForegroundRequests() - before, c.foreground) << c.msg << " " << c.w;
        EXPECT_EQ(h.acquired, c.acquired) << c.msg << " " << c.w;
        EXPECT_EQ(h.arrows, c.arrows) << c.msg << " " << c.w;
    }
}

// The client's own shutdown steps: the weather (in no object-table slot) first, then the game
// connection, the world's single managers in their order, and the window manager, which
// outlives the destroy broadcast and goes with the managers after it.
TEST(ClientShutdown, TheClientsResourcesGoInTheirOrder) {
    fakes::LogCapture log;
    AppTrace().clear();
    struct Noted : TracingObject {
        using TracingObject::TracingObject;
        // Records the deletion itself, not a message. The name belongs to the base class and is
        // still alive while this body runs.
        ~Noted() override { AppTrace().push_back("deleted " + name); }
    };
    SceneLinks().deleteWeather = [] { AppTrace().push_back("weather"); };
    InterfaceShell().releaseDeviceObjects = [] { AppTrace().push_back("interface sprite"); };
    // Made in another order than the shutdown's, so that the order is the shutdown's own.
    for (auto [name, cls] : {std::pair{"water", ObjectClassId::kWaterManager},
                             {"octree", ObjectClassId::kOctree},
                             {"terrain", ObjectClassId::kTerrain},
                             {"map objects", ObjectClassId::kMapObjectManager},
                             {"pre-game textures", ObjectClassId::kInterTextureManager},
                             {"textures", ObjectClassId::kTextureManager},
                             {"window manager", ObjectClassId::kWindowManager}})
        (new Noted(name, cls, kNoLayer))->traceUpdates = false;
    SetGameConnection(new CLSock);

    ClientShell().ShutdownSceneResources();
    EXPECT_EQ(GameConnection(), nullptr);
    // Gone from the table but not yet deleted: its "deleted" entry comes after the broadcast mark
    // in the trace below.
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kWindowManager), nullptr)
        << "out of the table before the broadcast";
    // Stands where the destroy broadcast would run, which this test does not send, and so splits
    // the trace between the two shutdown calls.
    AppTrace().push_back("broadcast");
    ClientShell().ShutdownSceneManagers();
    SceneLinks().deleteWeather = nullptr;
    InterfaceShell().releaseDeviceObjects = nullptr;

    EXPECT_EQ(AppTrace(), (Trace{"weather", "deleted textures", "deleted pre-game textures",
                                 "deleted map objects", "deleted terrain", "deleted octree",
                                 "deleted water", "broadcast", "deleted window manager",
                                 "interface sprite"}));
    // Only the last three lines are compared, so earlier log output does not matter.
    const auto lines = log.Lines();
    const Trace said(lines.end() - 3, lines.end());
    EXPECT_EQ(said, (Trace{"Clear !", "Mp3Clear !", "MapObjects Clear !"}));
}

// A wheel turn goes to the web window's preview, else to the quest window's page; only a turn
// neither takes moves the wheel totals, and a taken one goes on to the default handling.
TEST(ClientWheel, AWindowTakesTheTurnBeforeTheTotals) {
    struct Case {
        bool web, quest;
        bool taken;
        int total, previous;
    };
    // With a total of 30 and a turn of 120, an untaken turn gives 150 and moves the old 30 into
    // the previous total. A taken turn leaves 30 and 0 as they were.
    for (const Case& c : {Case{false, false, false, 150, 30}, Case{true, false, true, 30, 0},
                          Case{false, true, true, 30, 0}, Case{true, true, true, 30, 0}}) {
        Trace asked;
        InterfaceShell().webWheel = [&](int d) {
            asked.push_back("web " + std::to_string(d));
            return c.web;
        };
        InterfaceShell().questWheel = [&](int d) {
            asked.push_back("quest " + std::to_string(d));
            return c.quest;
        };
        MouseWheelTotal() = 30;
        PrevMouseWheelTotal() = 0;
        EXPECT_EQ(ClientShell().MouseWheel(120), c.taken) << c.web << c.quest;
        EXPECT_EQ(MouseWheelTotal(), c.total) << c.web << c.quest;
        EXPECT_EQ(PrevMouseWheelTotal(), c.previous) << c.web << c.quest;
        EXPECT_EQ(asked.front(), "web 120");
        // The quest window is asked only after the web window declines, so with both willing there
        // is still just one question.
        EXPECT_EQ(asked.size(), c.web ? 1u : 2u);
    }
    // The lambdas hold references to the loop's locals, which are gone by now, so they must not
    // stay installed.
    InterfaceShell().webWheel = nullptr;
    InterfaceShell().questWheel = nullptr;
    MouseWheelTotal() = PrevMouseWheelTotal() = 0;
}

}  // namespace
