/*
 * These tests drive a screen fader through the update pass on a fake clock and check its progress,
 * its speed, the calls it makes on camera and focus object, and the bars it draws. Those calls and
 * the link calls land as strings in one shared trace, so a single comparison covers both content
 * and order. Faders register themselves in the object list and can delete themselves during a
 * frame, so a test holds a raw pointer only while the fader is known to live. The camera and
 * state-writer links are global and are reset after every test.
 */
#include "app/ScrFader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/AppFakes.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

using fakes::AppTrace;
using Trace = std::vector<std::string>;

namespace {

// Framing values are cut to whole numbers before they enter the trace, so the expected text reads
// "framing 15 -8" without decimals.
class TracingCamera : public FaderCameraLink {
public:
    void SetTarget(OBJECT* object) override {
        target = object;
        AppTrace().push_back("target");
    }
    void SetMeshTarget(void*) override { AppTrace().push_back("mesh target"); }
    void SetFraming(float distance, float height) override {
        AppTrace().push_back("framing " + std::to_string(int(distance)) + " " +
                             std::to_string(int(height)));
    }
    OBJECT* Target() override { return target; }
    OBJECT* target = nullptr;
};

// The state writer lambda captures nothing, so the list it fills has to live outside the fixture;
// SetUp empties it because it outlasts each test.
std::vector<std::pair<OBJECT*, int>>& Written() {
    static std::vector<std::pair<OBJECT*, int>> w;
    return w;
}

class Fader : public fakes::AppFixture {
protected:
    // The trace is cleared last, so entries left by creating the application and setting the links
    // never reach a test's comparison.
    void SetUp() override {
        ASSERT_EQ(NewApp().Create(), 0);
        ResetFrameClock();
        SetGameCamera(&camera);
        SetFaderCameraLink(&link);
        Written().clear();
        SetFaderStateWriter([](OBJECT* o, uint8_t s) { Written().push_back({o, s}); });
        camera.traceUpdates = focus.traceUpdates = false;
        AppTrace().clear();
    }
    // The camera and the link are members of this fixture, so the global pointers to them are
    // dropped before they are destroyed.
    void TearDown() override {
        SetGameCamera(nullptr);
        ResetScrFaderLinksForTests();
    }
    // One frame of the main loop's update pass, ms after the previous one.
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        FrameClockTick();
        RunUpdatePass();
    }
    // Compares addresses only and never reads through f, which lets the test ask about a fader
    // that has already deleted itself.
    static bool Alive(const ScrFader* f) {
        for (int i = 0; i < kObjectListSize; ++i)
            if (ObjectAt(i) == f)
                return true;
        return false;
    }

    fakes::TracingObject camera{"camera", ObjectClassId::kCamera, kNoLayer};
    fakes::TracingObject focus{"focus", ObjectClassId::kPlayerCharacter, kNoLayer};
    TracingCamera link;
};

TEST_F(Fader, GrowsHoldsWithdrawsAndDeletesItself) {
    int mesh = 0;
    struct Case {
        const char* name;
        bool onMesh;
        Trace start, end;
    };
    // A mesh has no object to notify, so its row lacks the two "focus 1106 1" entries and ends
    // with a terrain refresh instead.
    const Case cases[] = {
        {"object",
         false,
         {"target", "focus 1106 1", "camera 1028", "framing 15 -8"},
         {"camera 1028 1", "focus 1106 1"}},
        {"mesh",
         true,
         {"mesh target", "camera 1028", "framing 15 -8"},
         {"camera 1028 1", "terrain refresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTrace().clear();
        ScrFader* f = c.onMesh ? new ScrFader(kScrFaderModeNear, 5000, static_cast<void*>(&mesh))
                               : new ScrFader(kScrFaderModeNear, 5000, focus.slotIndex);
        EXPECT_EQ(AppTrace(), c.start);
        EXPECT_TRUE(ScreenFadeActive());
        EXPECT_EQ(f->Progress(), 0.0f);

        // 0.5 s to full bars, then full bars until the duration is over.
        Frame(250);
        EXPECT_FLOAT_EQ(f->Progress(), 0.5f);
        Frame(250);
        EXPECT_FLOAT_EQ(f->Progress(), 1.0f);
        for (int i = 0; i < 17; ++i)
            Frame(250);  // 4,750 ms since the start
        EXPECT_FLOAT_EQ(f->Progress(), 1.0f);
        EXPECT_EQ(f->Speed(), 1.0f);
        // The frame that passes 5,000 ms only sets progress to 0.99 and turns the speed round; the
        // first step down comes with the next frame.
        Frame(300);  // 5,050 ms: the withdrawal starts from 0.99
        EXPECT_FLOAT_EQ(f->Progress(), 0.99f);
        EXPECT_EQ(f->Speed(), -1.0f);

        AppTrace().clear();
        // Each 250 ms takes off 0.5, so 0.99 goes to 0.49 and then -0.01. Falling below zero does
        // not yet release the camera; that takes one more frame.
        Frame(250);
        Frame(250);
        EXPECT_LT(f->Progress(), 0.0f);
        EXPECT_TRUE(AppTrace().empty());
        // Withdrawn: the camera lets go and the fader's own queued message 10 deletes it in
        // the same update pass.
        Frame(250);
        EXPECT_EQ(AppTrace(), c.end);
        EXPECT_FALSE(Alive(f));
        EXPECT_FALSE(ScreenFadeActive());
        EXPECT_EQ(LiveScreenFaderCount(), 0);
    }
}

TEST_F(Fader, AClickWithdrawsAtOnceWhileGrowingButNotWhileWithdrawing) {
    auto* f = new ScrFader(kScrFaderModeFar, 3000, focus.slotIndex);
    Frame(100);
    EXPECT_FLOAT_EQ(f->Progress(), 0.2f);
    f->OnMessage(ObjectMessageKind::kKeyPress, 120, 0);
    EXPECT_FLOAT_EQ(f->Progress(), 0.99f);  // the bars jump to nearly full, then withdraw
    EXPECT_EQ(f->Speed(), -1.0f);
    Frame(100);
    EXPECT_FLOAT_EQ(f->Progress(), 0.79f);
    // A second click must not lift the bars back to 0.99, so progress stays at 0.99 - 0.2 = 0.79.
    f->OnMessage(ObjectMessageKind::kKeyPress, 120, 0);
    EXPECT_FLOAT_EQ(f->Progress(), 0.79f);
    EXPECT_EQ(f->Speed(), -1.0f);
    delete f;
}

TEST_F(Fader, BarHeights) {
    struct Case {
        int height;
        float t;
        int bar;
    };
    // A bar is a quarter of the height times t, cut down to a whole number: 768 / 4 * 0.99 =
    // 190.08 gives 190, and 1023 / 4 = 255.75 gives 255.
    for (const Case& c : {Case{768, 1.0f, 192}, Case{768, 0.99f, 190}, Case{768, 0.0f, 0},
                          Case{1024, 0.5f, 128}, Case{1023, 1.0f, 255}, Case{1023, 0.5f, 127}})
        EXPECT_EQ(ScrFaderBarHeight(c.height, c.t), c.bar) << c.height << " " << c.t;
}

TEST_F(Fader, DrawsTwoOpaqueBarsWithoutTextureOnlyWhenAsked) {
    auto* f = new ScrFader(kScrFaderModeNear, 5000, focus.slotIndex);
    Frame(250);
    platform::gfx::ClearDeviceLog(app->Device());
    app->Device()->BeginScene();
    DrawObjectLayers();  // layer 10000 is in no draw list
    DrawScreenFaders();
    app->Device()->EndScene();
    const auto lines = DeviceLines();
    // Four triangles are two rectangles, so both bars go out in one call, and a count of 1 shows
    // that the layer pass drew none.
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "DrawPrimitiveUP TRIANGLELIST count=4 fvf=0x44"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SetTexture 0 null"), lines.end());
    delete f;
}

TEST_F(Fader, TheFadeFlagLastsWhileAnyFaderLivesAndTheDestroyBroadcastFreesEachOnce) {
    auto* a = new ScrFader(kScrFaderModeNear, 5000, focus.slotIndex);
    auto* b = new ScrFader();
    EXPECT_EQ(LiveScreenFaderCount(), 2);
    delete a;
    EXPECT_TRUE(ScreenFadeActive());
    delete b;
    EXPECT_FALSE(ScreenFadeActive());

    // The shutdown broadcast deletes each receiver after its message 10.
    SendObjectMessage(new ScrFader(kScrFaderModeNear, 5000, focus.slotIndex),
                      ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    // No delete follows here, since the message has already freed the fader.
    EXPECT_EQ(LiveScreenFaderCount(), 0);
    EXPECT_FALSE(ScreenFadeActive());
}

TEST_F(Fader, TheStateByteGoesOnlyToTheObjectItWasMadeFor) {
    auto* stand = new fakes::TracingObject("stand-in", ObjectClassId::kNpc, kNoLayer);
    const int32_t slot = stand->slotIndex;
    auto* f = new ScrFader(kScrFaderModeNear, 5000, slot);
    f->state = 4;
    Frame(10);
    ASSERT_EQ(Written().size(), 1u);
    EXPECT_EQ(Written()[0], (std::pair<OBJECT*, int>{stand, 4}));
    delete stand;
    auto* next = new fakes::TracingObject("next", ObjectClassId::kNpc, kNoLayer);
    // Without the same slot number the rest would prove nothing, because the point is that a
    // reused slot must not pass for the old object.
    ASSERT_EQ(next->slotIndex, slot);  // the slot was taken again
    Frame(10);
    EXPECT_EQ(Written().size(), 1u);
    EXPECT_EQ(f->FocusObject(), nullptr);
    delete f;
    delete next;
}

}  // namespace
