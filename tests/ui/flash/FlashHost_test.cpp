// The Flash view host against a scripted control: the loaded hook and its timing, the event
// checks, the ended state, dirty tracking, the copy of only the changed area, and the points.
#include "ui/flash/FlashHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "core/Texture.h"
#include "fakes/UiFakes.h"
#include "fakes/WebFakes.h"
#include "platform/gfx/Device.h"

namespace pw = platform::window;
namespace pweb = platform::web;
namespace gfx = platform::gfx;
using fakes::ScriptedFlashControl;

namespace {

// Turns the three virtual hooks of the base into plain records. A command and its argument are
// joined with a bar, so one string such as "gameCash|7" checks both at once.
struct Window : CUIFlashBase {
    void OnFlashLoaded() override { ++loadedHooks; }
    void OnFlashCommand(std::string c, std::string a) override { commands.push_back(c + "|" + a); }
    void OnFlashEnded(uintptr_t) override { ++ended; }
    int loadedHooks = 0, ended = 0;
    std::vector<std::string> commands;
};

// The factory lambda captures this fixture, so the destructor must clear it before the members go;
// otherwise a later opening would call into a dead object. Members are destroyed after the
// destructor body, so the window goes after the factory is cleared.
struct FlashTest : ::testing::Test {
    FlashTest() {
        SetFlashControlFactory([this] {
            auto c = std::make_unique<ScriptedFlashControl>();
            // The raw pointer is taken before ownership leaves with the return. It is borrowed,
            // and refers to the control made last.
            control = c.get();
            return c;
        });
    }
    ~FlashTest() override { SetFlashControlFactory(nullptr); }
    // Opens a small movie in the window; the scripted control draws in its colour.
    void Open(int w = 8, int h = 6, int twoTexture = 0) {
        // A failed ASSERT here returns from Open only, not from the calling test, which then
        // carries on with whatever was set up.
        window.OpenFlash("datas\\movie.swf", w, h, twoTexture);
        ASSERT_NE(window.view, nullptr);
        ASSERT_NE(window.view->Player(), nullptr);
        ASSERT_NE(control, nullptr);
    }
    // Reads one texel from level 0. Rows are stepped by Pitch, which may be larger than width * 4,
    // and the top byte is masked off so that alpha does not affect the comparison. EXPECT is used
    // because ASSERT needs a function that returns void.
    uint32_t Pixel(int x, int y) {
        gfx::IDirect3DTexture9* t = window.view->Texture()->Texture2D();
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::D3D_OK);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        t->UnlockRect(0);
        return v & 0x00FFFFFF;
    }
    // Declared before the window, so it is built first and destroyed last: the window's textures
    // need the device for as long as they exist.
    fakes::FakeUiShell shell;  // the headless device the textures live on
    Window window;
    ScriptedFlashControl* control = nullptr;
};

TEST_F(FlashTest, TheLoadedHookRunsOnTheNextUpdateOnlyWhileTheStateIsStillComplete) {
    Open();
    EXPECT_EQ(control->moviePath, std::string(InstallRoot()) + "datas\\movie.swf");
    EXPECT_TRUE(control->transparent);
    control->FireReadyState(4);
    // State 3 overwrites the 4 before an update has run, so the pending load is lost and the hook
    // count stays 0.
    control->FireReadyState(3);
    window.UpdateFlash();
    EXPECT_EQ(window.loadedHooks, 0);
    control->FireReadyState(4);
    window.UpdateFlash();
    // The second update shows that one report of state 4 runs the hook once, not on each update.
    window.UpdateFlash();
    EXPECT_EQ(window.loadedHooks, 1);
    // Only the low 16 bits of the state count.
    control->FireReadyState(0x10004);
    window.UpdateFlash();
    EXPECT_EQ(window.loadedHooks, 2);
}

TEST_F(FlashTest, EventsWithTheWrongArgumentsAreAnsweredAndDropped) {
    Open();
    using A = ScriptedFlashControl;
    struct Case {
        const char* name;
        int32_t id;
        std::vector<pweb::FlashEventArgument> args;
        pweb::FlashResult result;
    };
    // Malformed arguments to a known event still give kFlashOk; only the unknown id gives
    // kFlashMemberNotFound. The entry with two ready states holds 4 twice, so accepting it by
    // mistake would show up as a loaded hook after the update below.
    const Case cases[] = {
        {"one argument", pweb::kFlashEventFSCommand, {A::Text("settleShop")}, pweb::kFlashOk},
        {"a number",
         pweb::kFlashEventFSCommand,
         {A::Number(1), A::Text("gameCash")},
         pweb::kFlashOk},
        {"three",
         pweb::kFlashEventFSCommand,
         {A::Text("a"), A::Text("b"), A::Text("c")},
         pweb::kFlashOk},
        {"two ready states",
         pweb::kFlashEventReadyState,
         {A::Number(4), A::Number(4)},
         pweb::kFlashOk},
        {"progress", pweb::kFlashEventProgress, {A::Number(50)}, pweb::kFlashOk},
        {"unknown id", 4242, {A::Text("x"), A::Text("y")}, pweb::kFlashMemberNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control->Raise(c.id, c.args), c.result) << c.name;
    window.UpdateFlash();
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.loadedHooks, 0);
    // Arguments come last first: the command is the second entry.
    EXPECT_EQ(control->FireFSCommand("gameCash", "7"), pweb::kFlashOk);
    EXPECT_EQ(window.commands, (std::vector<std::string>{"gameCash|7"}));
}

TEST_F(FlashTest, AnEndedMovieStaysEndedAndStopReachesNoControl) {
    Open();
    FlashPlayer* p = window.view->Player();
    EXPECT_EQ(p->state, FlashState::kPlaying);
    p->Stop();
    EXPECT_EQ(p->state, FlashState::kStopped);
    p->Play();
    control->FinishMovie();
    window.UpdateFlash();
    // A further update after the end must not report it again: the ended count stays 1.
    window.UpdateFlash();
    EXPECT_EQ(p->state, FlashState::kEnded);
    EXPECT_EQ(window.ended, 1);
    // Emptied so that the checks below see only calls made after the end. Stop and Play are
    // swallowed in that state, while GotoFrame still reaches the control.
    control->calls.clear();
    p->Stop();
    p->Play();
    EXPECT_EQ(p->state, FlashState::kEnded);
    EXPECT_TRUE(control->calls.empty());
    p->GotoFrame(3);  // plays again without leaving the ended state
    EXPECT_EQ(control->calls, (std::vector<std::string>{"goto:3", "play"}));
    EXPECT_EQ(p->state, FlashState::kEnded);
}

TEST_F(FlashTest, InvalidationMarksTheWholePositionOrTheUnionOfTheRectangles) {
    Open(100, 80);
    FlashPlayer* p = window.view->Player();
    // Cleared by hand, since no render runs in this test. The flag decides whether the next
    // rectangle replaces dirtyRect or is merged into it.
    p->dirty = 0;
    control->Invalidate(nullptr);
    EXPECT_EQ(p->dirtyRect, (pw::RECT{0, 0, 100, 80}));
    EXPECT_EQ(p->dirty, 1);
    p->dirty = 0;
    const pw::RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
    control->Invalidate(&a);
    EXPECT_EQ(p->dirtyRect, a) << "a clean player takes the rectangle as it is";
    control->Invalidate(&b);
    // The union takes the smaller left and top and the larger right and bottom: left 10 from a,
    // top 5 from b, right 60 from b, bottom 20 from a.
    EXPECT_EQ(p->dirtyRect, (pw::RECT{10, 5, 60, 20}));
    EXPECT_EQ(control->site()->InvalidateRgn(false), pweb::kFlashOk);
    EXPECT_EQ(p->dirtyRect, (pw::RECT{0, 0, 100, 80}));
    EXPECT_EQ(control->site()->AdjustRect(nullptr), pweb::kFlashInvalidArgument);
    // The value 99 is a marker: GetWindow must overwrite it with 0 even when it answers
    // kFlashFalse.
    pw::HWND w = 99;
    EXPECT_EQ(control->site()->GetWindow(&w), pweb::kFlashFalse);
    EXPECT_EQ(w, 0u);
    p->SetSiteWindow(pw::kMainWindowHandle);
    EXPECT_EQ(control->site()->GetWindow(&w), pweb::kFlashOk);
    EXPECT_EQ(w, pw::kMainWindowHandle);
}

TEST_F(FlashTest, RenderCopiesOnlyTheChangedPartOfThePosition) {
    for (int twoTexture : {0, 1}) {
        SCOPED_TRACE(twoTexture);
        Open(8, 6, twoTexture);
        ASSERT_EQ(window.view->StagingTexture() != nullptr, twoTexture == 1);
        // Fetched after Open, because each round of the loop opens the movie again and the control
        // pointer changes with it.
        UIFlash* v = window.view;
        control->colour = 0x00112233;
        ASSERT_EQ(v->Render(0, 0), 1);  // the first picture: all of it
        EXPECT_EQ(Pixel(0, 0), 0x112233u);
        EXPECT_EQ(Pixel(7, 5), 0x112233u);

        control->colour = 0x00AA0000;
        // Cut to the 8 by 6 position this becomes {2, 1, 8, 3}, which is columns 2 to 7 and rows 1
        // to 2. Pixel (7, 2) is therefore the last one changed, while (1, 1) and (2, 3) lie just
        // outside and keep the old colour.
        const pw::RECT changed{2, 1, 20, 3};  // reaches past the position: cut to it
        control->Invalidate(&changed);
        ASSERT_EQ(v->Render(0, 0), 1);
        EXPECT_EQ(Pixel(2, 1), 0xAA0000u);
        EXPECT_EQ(Pixel(7, 2), 0xAA0000u);
        EXPECT_EQ(Pixel(1, 1), 0x112233u);
        EXPECT_EQ(Pixel(2, 3), 0x112233u);

        // Nothing changed: the texture is current and the control is not asked to draw.
        const int draws = control->draws;
        // The colour changes without an invalidation, so a needless redraw would be visible in the
        // pixel as well as in the draw count.
        control->colour = 0x00FFFFFF;
        EXPECT_EQ(v->Render(0, 0), 1);
        EXPECT_EQ(control->draws, draws);
        EXPECT_EQ(Pixel(4, 4), 0x112233u);
    }
}

TEST_F(FlashTest, PointsAreCutToSixteenBitsAndOnlyTheHostsMessagesAreForwarded) {
    Open();
    UIFlash* v = window.view;
    EXPECT_EQ(v->OnLButtonDown(0, pw::POINT{0x12345, -1}, 0), 1);
    ASSERT_EQ(control->forwarded.size(), 1u);
    EXPECT_EQ(control->forwarded[0].first, pw::WM_LBUTTONDOWN);
    // The point is packed with y in the upper half and x in the lower: 0x12345 keeps 0x2345 and -1
    // becomes 0xFFFF.
    EXPECT_EQ(static_cast<uint32_t>(control->forwarded[0].second), 0xFFFF2345u);
    control->forwarded.clear();
    for (uint32_t m : {256u, 258u, 269u, 271u, 512u, 522u, 641u, 646u, 656u, 657u, 32u})
        EXPECT_TRUE(v->HandleWindowMessage(m, 0, 0)) << m;
    // Several of these sit directly beside an accepted value, such as 259 after 258, 272 after
    // 271, 523 after 522 and 655 before 656, so a range that is one too wide fails here.
    for (uint32_t m : {259u, 272u, 523u, 647u, 648u, 655u, 16u})
        EXPECT_FALSE(v->HandleWindowMessage(m, 0, 0)) << m;
    EXPECT_EQ(control->forwarded.size(), 11u);
}

TEST_F(FlashTest, WithThePlatformsPlayerTheViewHasNoPlayerAndNoTexture) {
    // Removes the factory that the fixture installed, so the view opens without a control. Its
    // calls must then cope with a null player: Update still answers 1, while drawing and input
    // answer 0 or false.
    SetFlashControlFactory(nullptr);
    window.OpenFlash("datas\\movie.swf", 8, 6, 0);
    ASSERT_NE(window.view, nullptr);
    EXPECT_EQ(window.view->Player(), nullptr);
    EXPECT_EQ(window.view->Texture(), nullptr);
    EXPECT_EQ(window.view->Update(), 1);
    EXPECT_EQ(window.view->Render(0, 0), 0);
    EXPECT_EQ(window.view->OnMouseMove(0, {1, 1}, 0, 0), 0);
    EXPECT_FALSE(window.view->HandleWindowMessage(pw::WM_LBUTTONDOWN, 0, 0));
    window.CloseFlash();
    EXPECT_EQ(window.view, nullptr);
}

TEST(FlashMoviePath, JoinsTheInstallRootAndAPathOfAnyLength) {
    // Longer than the 260 characters of MAX_PATH, so joining through a buffer of that size could
    // not give the full path.
    const std::string longPath(600, 'm');
    const std::string joined = FlashMoviePath(longPath.c_str());
    EXPECT_EQ(joined, std::string(InstallRoot()) + longPath);
}

}  // namespace
