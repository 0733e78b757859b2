/*
 * Drives chat boxes with hand-sent draw and update messages and a manual clock, then checks their
 * recorded draw calls, positions and lifetimes. A box can vanish during an update or when another
 * box is constructed, so each test saves the slot index while the box lives and afterwards asks
 * only whether that slot still holds it. Time alone ends nothing here: the clock is advanced first
 * and the update that follows removes the box.
 */
#include "ui/controls/ChattingBox.h"

#include "platform/base/Clock.h"
#include "ui/UiTestEnv.h"

namespace {

// Answers a position request by writing three floats through param, which carries the array's
// address as an integer.
struct Speaker : OBJECT {
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ChattingBoxKind::kSpeakerPosition && param) {
            float* at = reinterpret_cast<float*>(param);
            at[0] = px;
            at[1] = py;
            at[2] = 0.5f;
        }
        return 1;
    }
    float px = 300, py = 200;
};

struct ChattingBoxTest : UiTest {
    ChattingBoxTest() : scoped(clock) {}
    // Compares addresses without reading through o, so it may be called with a box that is already
    // deleted.
    bool Alive(OBJECT* o, int slot) { return ObjectAt(slot) == o; }
    // Must stay above scoped: members are built in declaration order, and scoped takes this clock.
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped;
};

TEST_F(ChattingBoxTest, CentreBoxDrawsItsBackAndTextsAndLivesTwentySeconds) {
    ChattingBox* box = ChattingBox::ChattingBoxCentre("Welcome", 10, nullptr);
    const int slot = box->slotIndex;
    // The width comes from the passed length 10, not from the seven letters: 7 * 10 = 70, so X is
    // 400 - 35 + 2 = 367.
    EXPECT_EQ(box->X(), 800 / 2 - 7 * 10 / 2 + 2);
    EXPECT_EQ(box->Y(), 90);
    EXPECT_EQ(box->TextColor(), 0xFAFFFF00u);
    box->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    ASSERT_EQ(draws.calls.size(), 3u);
    EXPECT_EQ(draws.calls[0].color, 0xAA000000u);
    EXPECT_EQ(draws.calls[0].x1, box->X() - 1);
    EXPECT_EQ(draws.calls[0].x2, box->X() + 70 + 3);
    EXPECT_EQ(draws.calls[1].color, 0xFA000000u);
    EXPECT_EQ(draws.calls[1].x1, box->X() + 1);
    EXPECT_EQ(draws.calls[2].text, "Welcome");

    // Past the ten seconds that end a speaking box, yet the centre box stays; the second advance
    // brings its age to 20001 ms.
    clock.Advance(10001);
    box->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    ASSERT_TRUE(Alive(box, slot));
    box->OnMessage(ChattingBoxKind::kMoveUp, 0, 0);
    EXPECT_EQ(box->Y(), 74);
    EXPECT_FALSE(box->BackShown());
    clock.Advance(10000);
    box->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FALSE(Alive(box, slot));
}

TEST_F(ChattingBoxTest, NewBoxesReplaceTheirKind) {
    Speaker speaker;
    ChattingBox* centre = ChattingBox::ChattingBoxCentre("one", 3, nullptr);
    const int centreSlot = centre->slotIndex;
    auto* said = new ChattingBox(1, "hello", nullptr, &speaker, 5);
    const int saidSlot = said->slotIndex;
    // Integer division twice: 35 / 2 = 17, 17 / 2 = 8, so X is 300 - 8 + 2 = 294.
    EXPECT_EQ(said->X(), 300 - (7 * 5 / 2) / 2 + 2);
    EXPECT_EQ(said->Y(), 200);
    EXPECT_EQ(said->TextColor(), 0xFA64FF64u);
    EXPECT_TRUE(Alive(centre, centreSlot));  // a speaking box does not replace the centre one
    EXPECT_TRUE(Alive(said, saidSlot));

    auto* again = new ChattingBox(2, "again", nullptr, &speaker, 5);
    const int againSlot = again->slotIndex;
    EXPECT_FALSE(Alive(said, saidSlot));
    EXPECT_TRUE(Alive(centre, centreSlot));
    // Any new box replaces the speaking ones; a new centre box replaces the old centre one.
    ChattingBox* centre2 = ChattingBox::ChattingBoxCentre("two", 3, nullptr);
    EXPECT_FALSE(Alive(centre, centreSlot));
    EXPECT_FALSE(Alive(again, againSlot));
    delete centre2;
    // A speaking box is gone after ten seconds.
    auto* late = new ChattingBox(0, "late", nullptr, &speaker, 4);
    const int lateSlot = late->slotIndex;
    // At exactly 10000 ms the box still lives; one more millisecond ends it.
    clock.Advance(10000);
    late->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    ASSERT_TRUE(Alive(late, lateSlot));
    clock.Advance(1);
    late->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FALSE(Alive(late, lateSlot));
}

}  // namespace
