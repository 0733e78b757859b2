/*
 * Checks the table of selectable resolutions and the switch between them on a running application,
 * with a headless window standing for the monitor. Create marks the table entries that can be
 * offered; ChangeScreenMode then changes the display or resets the device and tells the live
 * objects about it by message. The objects of the ScreenChange fixture write these messages to the
 * shared trace, which shows who was told what and in which order. The monitor's modes and the
 * graphics adapter's modes are two separate lists, and several tests rely on their being
 * different.
 */
#include "app/DisplayModes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/AppFakes.h"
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

// An index outside 0 to 4, negative ones included, gives 1024x768, the same size as index 1.
// Filling the table sets the sizes but offers nothing yet: available stays 0 until Create marks
// the entries.
TEST(ResolutionTable, SizesAndIndexesOutsideTheTable) {
    struct Case {
        int index;
        uint32_t w, h;
    };
    const Case cases[] = {{0, 800, 600},   {1, 1024, 768},  {2, 1280, 1024}, {3, 1600, 1200},
                          {4, 1680, 1050}, {-1, 1024, 768}, {5, 1024, 768},  {7, 1024, 768}};
    for (const Case& c : cases) {
        const ResolutionEntry e = ResolutionFor(c.index);
        EXPECT_EQ(e.width, c.w) << c.index;
        EXPECT_EQ(e.height, c.h) << c.index;
    }
    FillResolutionTable();
    for (int i = 0; i < kResolutionCount; ++i) {
        EXPECT_EQ(ResolutionTable()[i].width, ResolutionFor(i).width);
        EXPECT_EQ(ResolutionTable()[i].available, 0);
    }
}

class DisplayModes : public fakes::AppFixture {
protected:
    // The six modes do not depend on w and h, which set only the bounds and the desktop mode. A
    // 1920x1080 monitor made here thus lists nothing larger than 1280x1024.
    void UseMonitor(int w, int h) {
        win::HeadlessWindow::Display d;
        d.bounds = {0, 0, w, h};
        d.desktop = {w, h, 32, 60};
        for (auto [mw, mh] : {std::pair{800, 600}, {1024, 768}, {1280, 1024}})
            for (int bits : {16, 32})
                d.modes.push_back({mw, mh, bits, 60});
        Window().SetDisplays({d});
    }
    std::vector<int> Offered() const {
        std::vector<int> out;
        for (int i = 0; i < kResolutionCount; ++i)
            if (ResolutionTable()[i].available)
                out.push_back(i);
        return out;
    }
};

// An entry is offered when the adapter lists its size and it fits the monitor. On 1920x1080, index
// 4 (1680x1050) is offered though the monitor's own list lacks it, while index 3 is missing
// everywhere because the adapter has no 1600x1200.
TEST_F(DisplayModes, OfferedResolutionsFitTheMonitor) {
    struct Case {
        int w, h;
        std::vector<int> offered;
    };
    // The headless adapter lists 800x600, 1024x768, 1280x1024 and 1680x1050 (no 1600x1200).
    for (const Case& c :
         {Case{1280, 1024, {0, 1, 2}}, Case{1920, 1080, {0, 1, 2, 4}}, Case{1024, 768, {0, 1}}}) {
        UseMonitor(c.w, c.h);
        CDirectX& a = NewApp();
        ASSERT_EQ(a.Create(), 0);
        EXPECT_EQ(Offered(), c.offered) << c.w << "x" << c.h;
    }
}

TEST_F(DisplayModes, IndexSevenCreatesA1024x768WindowAndWideModeSticks) {
    Options().nResolution = 7;
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    EXPECT_EQ(a.ScreenWidth(), 1024);
    EXPECT_EQ(a.ScreenHeight(), 768);
    const win::RECT r = Window().ClientRect();
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 768);
    // Index 4 turns wide mode on and index 1 does not turn it off again, although the width does
    // go back to 1024.
    a.SetRequestedResolution(4);
    a.SetRequestedResolution(1);
    EXPECT_TRUE(a.wideMode);
    EXPECT_EQ(a.width, 1024);
}

class ScreenChange : public DisplayModes {
protected:
    void SetUp() override {
        ASSERT_EQ(NewApp().Create(), 0);
        // Per-frame updates would fill the trace, so only other messages are recorded.
        for (auto* o : {&window, &npc, &map})
            o->traceUpdates = false;
        AppTrace().clear();
    }
    // Keeps the messages whose number starts with 11, and 1097, and reduces each to name and
    // number. A line with a second space is cut at its last one, so "npc 1116 0" becomes "npc
    // 1116"; a line with a single space is kept whole.
    Trace Notices() const {
        Trace out;
        for (const auto& l : AppTrace())
            if (l.find(" 11") != std::string::npos || l.find(" 1097") != std::string::npos)
                out.push_back(l.substr(0, l.rfind(' ') == l.find(' ') ? l.size() : l.rfind(' ')));
        return out;
    }
    TracingObject window{"window", ObjectClassId::kInterface, kNoLayer};
    TracingObject npc{"npc", ObjectClassId::kNpc, kNoLayer};
    TracingObject map{"map", ObjectClassId::kMapManager, kNoLayer};
};

TEST_F(ScreenChange, WindowedChangeResetsAtTheNewSize) {
    EXPECT_EQ(app->ChangeScreenMode(0, true), 0);
    EXPECT_EQ(app->ScreenWidth(), 800);
    EXPECT_EQ(app->ScreenHeight(), 600);
    EXPECT_EQ(app->windowPlaced, 0);
    EXPECT_FALSE(Window().IsFullscreen());
    // 1116 and 1097 reach the window first and the map last; 1117 runs the other way round, so the
    // map is ready before the objects that follow it.
    EXPECT_EQ(Notices(), (Trace{"window 1116", "npc 1116", "map 1116", "window 1097", "npc 1097",
                                "map 1097", "map 1117", "npc 1117", "window 1117"}));
    app->RunFrame();  // the next frame sizes the window
    EXPECT_EQ(app->windowPlaced, 1);
    const win::RECT r = Window().ClientRect();
    EXPECT_EQ(r.right - r.left, 800);
}

// A failing reset reports its failure, and the objects that were told of the loss get their
// device back: 1117 follows the 1116.
TEST_F(ScreenChange, FailedResetIsReportedAndRecovered) {
    gfx::FailNext(app->Device(), gfx::FailPoint::Reset, gfx::D3DERR_DEVICELOST);
    EXPECT_EQ(app->ChangeScreenMode(0, true), gfx::D3DERR_DEVICELOST);
    // The old size stays in force, and the list below has no 1097, which is sent only after a
    // successful reset.
    EXPECT_EQ(app->ScreenWidth(), 1024);
    EXPECT_TRUE(app->deviceObjectsRestored);
    EXPECT_EQ(Notices(), (Trace{"window 1116", "npc 1116", "map 1116", "map 1117", "npc 1117",
                                "window 1117"}));
}

TEST_F(ScreenChange, FullScreenSwitchesTheDesktopOrRestoresIt) {
    EXPECT_EQ(app->ChangeScreenMode(0, false), 0);
    ASSERT_TRUE(Window().IsFullscreen());
    EXPECT_EQ(Window().FullscreenMode()->width, 800);
    EXPECT_EQ(Window().FullscreenMode()->bitsPerPixel, 16);
    EXPECT_EQ(Window().Style(), kFullscreenStyle);
    // No 1600x1200 mode: the 1024x768 fallback is not taken as a switch, the desktop goes back
    // to its own mode and the window takes the requested size.
    EXPECT_EQ(app->ChangeScreenMode(3, false), 0);
    EXPECT_FALSE(Window().IsFullscreen());
    EXPECT_EQ(app->ScreenWidth(), 1600);
    EXPECT_EQ(app->ScreenHeight(), 1200);
}

TEST_F(ScreenChange, RefusedDisplayChangeKeepsTheSize) {
    // Set after Create, so the refusal comes from the window's display and not from the adapter's
    // list. The empty notices show that the display is asked before the objects are told of a
    // loss.
    UseMonitor(1920, 1080);  // lists no 1680x1050 mode
    EXPECT_EQ(app->ChangeScreenMode(4, false), -1);
    EXPECT_EQ(app->width, 1024);
    EXPECT_EQ(app->height, 768);
    EXPECT_TRUE(Notices().empty());
}

}  // namespace
