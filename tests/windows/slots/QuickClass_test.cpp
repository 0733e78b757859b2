// The quick-slot entry: which countdown kinds draw when, its shade, the bomb overlay's frames
// and the activation frames on the quick bar.
#include <gtest/gtest.h>

#include <string>

#include "SlotFixture.h"
#include "framework/FrameClock.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/QuickClass.h"

namespace slottest {
namespace {

class QuickSlots : public SlotTest {
public:
    QuickSlots() {
        Icon("icon.bmp");
        entry.icon = shell.LoadInterfaceTexture("icon.bmp", true);
    }
    // 'I' icon only, 'S' icon and shade, '-' nothing.
    char Drawn() {
        const auto calls = DrawMain(&entry);
        if (calls.empty())
            return '-';
        return calls.back().kind == 'R' ? 'S' : 'I';
    }
    void Update() { entry.OnMessage(UiMessageKind::kUpdate, 0, 0); }
    QuickClass entry{0};
};

TEST_F(QuickSlots, StartsAsAnEmptyEntry) {
    QuickClass q(1);
    EXPECT_EQ(q.slotKind, SlotKind::kQuick);
    EXPECT_EQ(q.classId, ObjectClassId::kQuickSlot);
    EXPECT_EQ(q.coolKind, 1);
    EXPECT_EQ(q.fullShadeOff, 1);
    EXPECT_EQ(q.available, 1);
    EXPECT_EQ(q.entryKind, 1);
    EXPECT_EQ(q.width, 32);
    EXPECT_FALSE(q.QuickSlotHook());
}

// Each kind over its life: at the start, 9.5 s before the end (hidden phase), and after it.
TEST_F(QuickSlots, CountdownKinds) {
    struct Case {
        int32_t kind;
        uint32_t duration;
        const char* pattern;  // start, 9,500 ms left, 9,000 ms left, ended
    } cases[] = {
        {QuickCoolKind::kNone, 20000, "IIII"},
        {QuickCoolKind::kBuff, 20000, "I-I-"},
        {QuickCoolKind::kExpiry, 240000, "I-I-"},
        {5, 20000, "SSSI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        entry.SetCoolTime(c.duration, c.kind);
        std::string seen;
        seen += Drawn();
        Advance(c.duration - 9500);
        Update();
        seen += Drawn();
        Advance(500);
        Update();
        seen += Drawn();
        Advance(10000);
        Update();
        seen += Drawn();
        EXPECT_EQ(seen, c.pattern);
    }
}

// A scripted run steps the frame clock by a fixed length a frame: a countdown ends after the
// frames that add up to it, while the wall clock stands.
TEST_F(QuickSlots, AScriptedRunsCountdownEndsByTheSteppedFrames) {
    SetFixedFrameStep(1000);
    ResetFrameClock();
    ResetSlotTickForTests();
    entry.SetCoolTime(5000, 5);
    std::string seen;
    for (int frame = 0; frame < 6; ++frame) {
        FrameClockTick();
        Update();
        seen += Drawn();
    }
    EXPECT_EQ(seen, "SSSSII");
    SetFixedFrameStep(0);
    ResetFrameClock();
    ResetSlotTickForTests();
}

TEST_F(QuickSlots, TheExpiryWarningBlinksFromItsStart) {
    entry.SetCoolTime(240000, QuickCoolKind::kExpiry);
    Advance(500);  // 239,500 ms left: (2395 mod 9) = 1, shown
    Update();
    EXPECT_EQ(entry.coolPhase, 1);
    Advance(400);  // 239,100: (2391 mod 9) = 6, hidden
    Update();
    EXPECT_EQ(entry.coolPhase, 0);
    entry.SetCoolTime(240000, 5);
    Advance(400);
    Update();
    EXPECT_EQ(entry.coolPhase, 1);  // a plain countdown has no blinking window
}

TEST_F(QuickSlots, ShadeEdgeAndTheFullShade) {
    entry.x = 100;
    entry.SetCoolTime(1000, 5);
    Advance(250);
    Update();
    auto shade = DrawMain(&entry).back();
    EXPECT_EQ(shade.kind, 'R');
    EXPECT_EQ(shade.x1, 100);
    EXPECT_EQ(shade.x2, 124);
    // Without a countdown, fullShadeOff 0 shades the whole entry.
    Advance(1000);
    Update();
    EXPECT_EQ(Drawn(), 'I');
    entry.fullShadeOff = 0;
    shade = DrawMain(&entry).back();
    EXPECT_EQ(shade.kind, 'R');
    EXPECT_EQ(shade.x2, 132);
}

TEST_F(QuickSlots, BombOverlaySwitchesEveryTwentyOneUpdates) {
    Icon("..\\datas\\interface\\data\\BombPosionAuto_1.bmp");
    Icon("..\\datas\\interface\\data\\BombPosionAuto_2.bmp");
    entry.coolKind = QuickCoolKind::kNone;
    entry.bombShown = entry.bombActive = 1;
    entry.bombFrame = 1;
    std::string frames;
    for (int i = 1; i <= 42; ++i) {
        Update();
        if (i == 20 || i == 21 || i == 41 || i == 42)
            frames += static_cast<char>('0' + entry.bombFrame);
    }
    EXPECT_EQ(frames, "1001");
    const auto calls = DrawMain(&entry);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].texture,
              shell.DeviceTextureOf("..\\datas\\interface\\data\\BombPosionAuto_1.bmp"));
    entry.bombActive = 0;
    EXPECT_EQ(DrawMain(&entry).size(), 1u);
}

TEST_F(QuickSlots, ActivationFramesOnTheQuickBar) {
    for (int i = 1; i <= 8; ++i)
        Icon("..\\datas\\interface\\DATA\\ActivateFrm_0" + std::to_string(i) + ".bmp");
    int32_t active = 401201;
    SlotHudLinks().activatedSkill = [&] { return active; };
    entry.coolKind = QuickCoolKind::kNone;
    entry.itemId = 401201;
    entry.SetListId(13);
    clock.Set(2300);  // frame (2300 div 100) mod 8 = 7: the eighth picture
    auto calls = DrawMain(&entry);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].texture,
              shell.DeviceTextureOf("..\\datas\\interface\\DATA\\ActivateFrm_08.bmp"));
    entry.SetListId(12);
    EXPECT_EQ(DrawMain(&entry).size(), 1u);
    entry.SetListId(13);
    active = 5;
    EXPECT_EQ(DrawMain(&entry).size(), 1u);
}

}  // namespace
}  // namespace slottest
