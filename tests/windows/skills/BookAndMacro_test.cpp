/*
 * Checks the book confirmation and the action window on the fake shell, then the drawing of one
 * macro entry on its own. Input goes in as a slot hand-over, a button message or a built packet;
 * results are read from the window's state, the captured requests in `sent` or the recorded draw
 * calls. The window tests call Build() before they touch a window, and the frame picture is added
 * before that.
 */
#include <gtest/gtest.h>

#include "SkillsFixture.h"
#include "fakes/UiFakes.h"
#include "windows/slots/SlotObject.h"
#include "ui/InterWindow.h"
#include "windows/slots/DragDrop.h"

namespace {

using fakes::PacketWriter;

class BookConfirmation : public fakes::SkillsFixture {};

TEST_F(BookConfirmation, TheBookWaitsForOkAndCancelOrEscapeSendNothing) {
    shell.AddImage(kMugongLearnFrameImage, 200, 320);
    Build();
    SlotHandOver h;
    h.op = HandOverOp::kUseShow;
    h.list = 1;
    h.slot = 12;
    h.id = 1000000217;
    h.count = 3;
    EXPECT_EQ(HandOver(InterfaceWindowSlot::kInterMugongLearn, h), 1);
    EXPECT_TRUE(Book().Shown());
    EXPECT_TRUE(sent.empty());
    // Cancel hides the window without a request, and the same hand-over can then open it again.
    Book().OnMessage(1012, kBookCancelButton, 0);
    EXPECT_FALSE(Book().Shown());
    HandOver(InterfaceWindowSlot::kInterMugongLearn, h);
    EXPECT_TRUE(Book().CloseOnEscape());
    // The second Escape finds the window already hidden and reports that it closed nothing.
    EXPECT_FALSE(Book().CloseOnEscape());
    EXPECT_TRUE(sent.empty());

    HandOver(InterfaceWindowSlot::kInterMugongLearn, h);
    Book().OnMessage(1012, kBookOkButton, 0);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{58});
    // The request repeats the hand-over: the list at byte 6, the slot at 7, the id at 10 and the
    // count at 22.
    const auto& b = sent[0];
    EXPECT_EQ(b.size(), 34u);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[7], 12);
    EXPECT_EQ(U32At(b, 10), 1000000217u);
    EXPECT_EQ(U32At(b, 22), 3u);
    EXPECT_FALSE(Book().Shown());

    // The 200-wide frame on a 1024-wide screen is centred at x = 412 once message 1097 arrives.
    shell.screenW = 1024;
    Book().OnMessage(1097, 0, 0);
    EXPECT_EQ(Book().frame->x, (1024 - 200) / 2);
    EXPECT_EQ(Book().frame->y, 95);
}

class ActionWindow : public fakes::SkillsFixture {
public:
    std::vector<uint64_t> Specials() {
        std::vector<uint64_t> out;
        for (int i = 0; i < kSpecialSlots; ++i)
            if (const SlotObject* o = Macro().specialList->At(i))
                out.push_back(o->itemId);
        return out;
    }
};

TEST_F(ActionWindow, TheMoneyMessageMaskUnlocksSpecialActionsInBitOrder) {
    Build();
    auto money = [&](uint64_t mask) {
        PacketWriter w(static_cast<uint16_t>(ownId), 108, 90);
        // The 64-bit mask travels as two 32-bit halves, the low one at byte 82 and the high one at
        // 86.
        w.U32(82, static_cast<uint32_t>(mask)).U32(86, static_cast<uint32_t>(mask >> 32));
        Dispatch(w);
    };
    const std::vector<uint64_t> builtIn = {8200001, 8200002, 8200003, 8200004};
    money(0xF);
    EXPECT_EQ(Specials(), builtIn) << "bits 0..3 are the built-in ones";
    // Bit n stands for id 8200001 + n, so bit 18 gives 8200019. Bits 0 to 3 are clear here, yet
    // the four built-in actions must stay.
    money(1u << 4 | 1u << 6 | 1u << 18);
    std::vector<uint64_t> unlocked = builtIn;
    unlocked.insert(unlocked.end(), {8200005, 8200007, 8200019});
    EXPECT_EQ(Specials(), unlocked);
    EXPECT_EQ(Macro().specialCount, 7);
    money(1u << 4 | 1u << 6 | 1u << 18);
    EXPECT_EQ(Specials(), unlocked) << "the same mask twice";
    EXPECT_TRUE(Macro().HasAction(8200019));
    EXPECT_FALSE(Macro().HasAction(8200006));
}

TEST_F(ActionWindow, TheToggleActionsAreNotInTheBuiltInList) {
    Build();
    for (int i = 0; i < kActionSlots; ++i) {
        const auto* m = dynamic_cast<const MacroClass*>(Macro().actionList->At(i));
        // An empty slot ends the test here, before the pointer is dereferenced below.
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->itemId, 8000006u);
        EXPECT_NE(m->itemId, 8000007u);
        EXPECT_EQ(m->learned, 1);
    }
    EXPECT_EQ(Macro().actionList->At(5)->itemId, 8100008u);
}

// An action the character has not learned (or an empty entry) is drawn under the slot shade; a
// learned one is not.
TEST(MacroEntry, AnUnlearnedActionIsDrawnDarkened) {
    fakes::UiDrawRecorder recorder;
    const struct {
        uint64_t id;
        int16_t learned;
        bool shaded;
    } cases[] = {{8200001, 1, false}, {8200001, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        MacroClass entry;
        entry.itemId = c.id;
        entry.learned = c.learned;
        entry.visible = 1;
        // The recorder is shared by the cases: a shade left over from the second would let the
        // third pass without drawing one.
        recorder.calls.clear();
        entry.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        bool shade = false;
        for (const fakes::UiDrawCall& call : recorder.calls)
            shade = shade || (call.kind == 'R' && call.color == kSlotShadeColour);
        EXPECT_EQ(shade, c.shaded) << c.id << " learned " << c.learned;
    }
}

}  // namespace
