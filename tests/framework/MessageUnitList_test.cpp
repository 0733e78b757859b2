/*
 * Runs timed units through simulated frames on a hand-moved clock. A frame advances the clock,
 * ticks the frame clock and lets MessageUnitList process its units; a unit that is due fires, and
 * is deleted once Fire returns true. The frame clock supplies the frame's time and length, which
 * decide whether a unit is due. Fakes for the object slots and the map events record the effects,
 * and the list, the frame clock and the event provider are shared state, so the fixture resets the
 * framework around each case.
 */
#include "framework/MessageUnitList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "fakes/RecordingObject.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"

namespace {

namespace pb = platform::base;
using fakes::RecordingObject;

class TimedUnitsTest : public ::testing::Test {
protected:
    void SetUp() override { fakes::ResetFrameworkState(); }  // clock at 1000 ms
    void TearDown() override { fakes::ResetFrameworkState(); }

    // One frame: the clock moves, the frame clock ticks, the units run.
    void Frame(uint32_t ms) {
        // The order matters: the tick has to see the moved clock, and the units have to see the
        // length and time of the new frame.
        clock.Advance(ms);
        FrameClockTick();
        MessageUnitList::GetInstance().ProcessAll();
    }

    pb::ManualClock clock{1000};
    pb::ScopedClock use{clock};
};

// A unit that notes when it fires.
class NoteUnit : public TqMessageUnit_Basis {
public:
    using TqMessageUnit_Basis::TqMessageUnit_Basis;
    // The result tells the list whether the unit is done: true removes it, false keeps it for the
    // next frame. Without onFire it is done at the first firing.
    bool Fire() override {
        if (fired)
            *fired = true;
        if (onFire)
            return onFire();
        return true;
    }
    // Points to a flag in the test, because the list deletes the unit after firing and its own
    // members can no longer be read.
    bool* fired = nullptr;
    std::function<bool()> onFire;
};

TEST_F(TimedUnitsTest, FrameClockMeasuresFrames) {
    EXPECT_EQ(GetFrameTime(), 1000u);
    clock.Advance(20);
    FrameClockTick();
    EXPECT_EQ(GetFrameTime(), 1020u);
    EXPECT_EQ(GetFrameDeltaMs(), 20u);
    EXPECT_FLOAT_EQ(GetFrameSeconds(), 0.02f);
    // 1000 ms / 20 ms = 50 frames per second.
    EXPECT_FLOAT_EQ(GetFramesPerSecond(), 50.0f);
    FrameClockTick();  // 0 ms later: no time passes, the rate stays
    EXPECT_EQ(GetFrameDeltaMs(), 0u);
    EXPECT_EQ(GetFrameSeconds(), 0.0f);
    EXPECT_FLOAT_EQ(GetFramesPerSecond(), 50.0f);
    clock.Set(0xFFFFFFF0u);  // the 32-bit wrap of the multimedia clock
    FrameClockTick();
    // Unsigned subtraction carries over the wrap: 0x10 - 0xFFFFFFF0 = 0x20, or 32 ms.
    clock.Set(0x10u);
    FrameClockTick();
    EXPECT_EQ(GetFrameDeltaMs(), 0x20u);
}

TEST_F(TimedUnitsTest, AFixedStepGivesEveryFrameOneLengthButKeepsItsTime) {
    SetFixedFrameStep(50);
    clock.Advance(400);
    // 400 ms really pass, but the step of 50 ms sets the length, the seconds and the rate of 1000
    // / 50 = 20.
    FrameClockTick();
    EXPECT_EQ(GetFrameTime(), 1400u) << "the frame's time stays the real one";
    EXPECT_EQ(GetFrameDeltaMs(), 50u);
    EXPECT_FLOAT_EQ(GetFrameSeconds(), 0.05f);
    EXPECT_FLOAT_EQ(GetFramesPerSecond(), 20.0f);
    for (uint32_t ms : {30u, 0u}) {
        clock.Advance(ms);
        FrameClockTick();
        EXPECT_EQ(GetFrameDeltaMs(), 50u) << "a frame of " << ms << " ms takes the step too";
    }
    // Zero turns the fixed step off, and the length is measured again.
    SetFixedFrameStep(0);
    clock.Advance(400);
    FrameClockTick();
    EXPECT_EQ(GetFrameDeltaMs(), 400u);
}

TEST_F(TimedUnitsTest, UnitsFireByMode) {
    struct Case {
        const char* name;
        // The argument type selects the timing: a float is a delay in seconds, an unsigned integer
        // a due time in frame-clock milliseconds.
        std::function<NoteUnit*()> make;
        // In 20 ms frames a delay of 0.05 s needs three frames (60 ms) and 0.04 s two. A due time
        // of 1040 is met on frame 2, so being due exactly now is enough.
        int firesOnFrame;  // 1-based; 0 = never within the frames run
    };
    const Case cases[] = {
        {"mode 0", [] { return new NoteUnit(); }, 1},
        {"delay 0", [] { return new NoteUnit(0.0f); }, 1},
        {"delay 0.05 in 20 ms frames", [] { return new NoteUnit(0.05f); }, 3},
        {"delay 0.04 in 20 ms frames", [] { return new NoteUnit(0.04f); }, 2},
        {"due time already past", [] { return new NoteUnit(500u); }, 1},
        {"due 40 ms ahead", [] { return new NoteUnit(1040u); }, 2},
        {"mode 3",
         [] {
             auto* u = new NoteUnit();
             u->mode = 3;
             return u;
         },
         0},
    };
    for (const auto& c : cases) {
        fakes::ResetFrameworkState();
        // The previous case moved the clock on. It goes back to 1000 before the frame clock is
        // reset, so the first frame ends at 1020.
        clock.Set(1000);
        ResetFrameClock();
        bool fired = false;
        NoteUnit* unit = c.make();
        unit->fired = &fired;
        MessageUnitList::GetInstance().Add(unit);
        int firedOn = 0;
        // Stops at the first firing; otherwise ten frames, 200 ms, pass and firedOn stays 0.
        for (int frame = 1; frame <= 10 && firedOn == 0; ++frame) {
            Frame(20);
            if (fired)
                firedOn = frame;
        }
        EXPECT_EQ(firedOn, c.firesOnFrame) << c.name;
        // A unit that fired has left the list, and one that did not is still waiting in it.
        EXPECT_EQ(MessageUnitList::GetInstance().Size(), c.firesOnFrame ? 0u : 1u) << c.name;
    }
}

TEST_F(TimedUnitsTest, ZeroLengthFramesDoNotCountDown) {
    bool fired = false;
    // Five frames without length must use up none of the 10 ms, so the single 10 ms frame
    // afterwards is what fires it.
    auto* unit = new NoteUnit(0.01f);
    unit->fired = &fired;
    MessageUnitList::GetInstance().Add(unit);
    for (int i = 0; i < 5; ++i)
        Frame(0);
    EXPECT_FALSE(fired);
    Frame(10);
    EXPECT_TRUE(fired);
}

TEST_F(TimedUnitsTest, BasicUnitSendsToTheObjectInItsSlot) {
    RecordingObject target("t");
    auto* unit = new TqMessageUnit_Basis(0.0f);
    // The target is given by slot number and not by pointer, so a slot that is empty when the unit
    // fires is harmless to it.
    unit->SetMessage(target.slotIndex, 1006, 4, 5);
    auto* toEmpty = new TqMessageUnit_Basis();
    toEmpty->SetMessage(77, 1006, 1, 1);  // nobody there: fires without effect
    MessageUnitList::GetInstance().Add(unit);
    MessageUnitList::GetInstance().Add(toEmpty);
    Frame(16);
    EXPECT_EQ(target.received, (std::vector<fakes::MessageRecord>{{"t", 1006, 4, 5}}));
    EXPECT_EQ(MessageUnitList::GetInstance().Size(), 0u);
}

// The provider is a plain function pointer and cannot capture, so the fake is passed through this
// global. Null stands for a missing event manager.
fakes::FakeMapEvents* currentEvents = nullptr;
MapEventLink* ProvideEvents() {
    return currentEvents;
}

TEST_F(TimedUnitsTest, DoorUnitsOpenAndCloseEvents) {
    fakes::FakeMapEvents events;
    currentEvents = &events;
    SetMapEventProvider(&ProvideEvents);
    // In 20 ms frames the open at 30 ms falls on the second frame and the close at 50 ms on the
    // third. Both units name event 7 and run independently.
    MessageUnitList::GetInstance().Add(new TqMessageUnit_DoorEvent(7, true, 0.03f));
    MessageUnitList::GetInstance().Add(new TqMessageUnit_DoorEvent(7, false, 0.05f));
    Frame(20);
    EXPECT_TRUE(events.calls.empty());
    Frame(20);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"open 7"}));
    Frame(20);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"open 7", "close 7"}));

    // No map or no event manager: the unit does nothing and is gone.
    currentEvents = nullptr;
    MessageUnitList::GetInstance().Add(new TqMessageUnit_DoorEvent(8, true, 0.0f));
    Frame(20);
    EXPECT_EQ(MessageUnitList::GetInstance().Size(), 0u);
    EXPECT_EQ(events.calls.size(), 2u);
}

TEST_F(TimedUnitsTest, UnitThatIsNotDoneStaysAndUnitsAddedRunAtOnce) {
    int tries = 0;
    bool childFired = false;
    auto* unit = new NoteUnit();
    unit->onFire = [&] {
        ++tries;
        // Adds the child on the first try only, so the second frame can end with an empty list.
        if (tries == 1) {
            auto* child = new NoteUnit();
            child->fired = &childFired;
            MessageUnitList::GetInstance().Add(child);
        }
        // False on the first try keeps the unit, and true on the second lets the list delete it.
        return tries == 2;
    };
    MessageUnitList::GetInstance().Add(unit);
    Frame(10);
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(childFired);  // appended during the run and reached in it
    // The one left is the parent; the child fired and was removed in the same run.
    EXPECT_EQ(MessageUnitList::GetInstance().Size(), 1u);
    Frame(10);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(MessageUnitList::GetInstance().Size(), 0u);
}

// The list owns its units to the end: units still waiting when the process ends are deleted.
class ExitNoteUnit : public TqMessageUnit_Basis {
public:
    // A delay of 1000 s keeps the unit waiting for the whole test.
    ExitNoteUnit() : TqMessageUnit_Basis(1000.0f) {}
    // Writes to stderr because that is the stream the death test matches its text against.
    ~ExitNoteUnit() override { std::fputs("waiting unit deleted\n", stderr); }
};

TEST(TimedUnitsAtExit, UnitsStillWaitingAreDeleted) {
    // This style runs the test binary again for the child process, so the child does not inherit a
    // forked copy of the state built up by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys static objects on its way out, and the message shows that the waiting
    // unit is deleted then. Since the exit happens in a child process, the test run itself goes
    // on.
    EXPECT_EXIT(
        {
            MessageUnitList::GetInstance().Add(new ExitNoteUnit());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "waiting unit deleted");
}

}  // namespace
