/*
 * Tests freeing a locked item with a code, across two windows. The unlock window holds the item
 * and asks for a code with a 222 request of kind 1; once that is granted it gives way to the code
 * window, which sends the typed code as kind 4 or a cancel as kind 2. UnlockState carries the two
 * bag slots and the pending flag between them. Tests call OpenWithLockedItem before AskCode, and
 * move time by advancing the clock by hand.
 */
#include "windows/npcservice/InterNPCUnLock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "CareFixture.h"
#include "app/ImeView.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/TextBox.h"
#include "windows/items/ItemResultLinks.h"

namespace {

using namespace caretest;

// A 223 answer of kind 1 or 4 (kind 4 with success carries id, serial and the unlock slot).
PacketWriter CodeAnswer(uint8_t kind, uint32_t code, uint64_t id = 0, uint64_t serial = 0,
                        uint16_t slot = 0) {
    const bool freed = kind == 4 && code == item_lock::kSuccess;
    // A freed item adds 18 bytes, for 29 in all. Other answers end after kind and code, at 11.
    PacketWriter w(7, item_lock::kResultOpcode, freed ? 6 + 5 + 18 : 6 + 5);
    w.U8(6, kind).U32(7, code);
    if (freed)
        w.S64(11, static_cast<int64_t>(id)).S64(19, static_cast<int64_t>(serial)).U16(27, slot);
    return w;
}

class UnlockTest : public CareTest {
public:
    // A locked blade in bag slot 6 (copied into the unlock slot) and a stack of unlock items.
    ItemClass* locked = nullptr;
    void OpenWithLockedItem() {
        locked = Put(6, kWornBlade, 66);
        // variantB is the lock itself: 1 while locked, 0 once the right code is answered.
        locked->variantB = 1;
        Put(9, kUnlockItem, 90, 3)->inUseMark = 1;
        ItemResultLinks().showNpcUnlock();
        ItemClass* copy = ItemClass::ItemClassFromId(kWornBlade, 66, 1, 0);
        // The copy points back to bag slot 6, the slot that is later sent with the code.
        copy->linkValue = 6;
        Unlock().list->InsertSlot(copy, 0);
        locked->inUseMark = 1;
    }
    // OK, then the granted code request: the code window opens.
    void AskCode() {
        // Button 3 is OK. The answer is then delivered to the unlock window, not to the code
        // window, since the latter is not open yet.
        Unlock().OnMessage(1012, 3, 0);
        PacketWriter w = CodeAnswer(1, item_lock::kSuccess);
        Deliver(Unlock(), w, 1);
        sent.clear();
        lines.clear();
    }
    // This fills the box directly and leaves the IME out; the tests with an IME view use
    // TypeIntoIme.
    void Type(const char* code) { Sms().code->SetText(code); }
    void AnswerCode(PacketWriter w) { Deliver(Sms(), w, 1); }
};

TEST_F(UnlockTest, TheCodeRequestNamesTheFirstStackBelowTenElseTheLast) {
    struct Case {
        std::vector<std::pair<int, int64_t>> stacks;  // slot, count
        int named;
    };
    // In the first case slot 8 is named because its 7 is below ten, though slot 3 comes earlier.
    // With 15 and 20 no stack is below ten, so the last one, slot 12, is taken. Without any stack
    // nothing is sent and the call returns false.
    const Case cases[] = {
        {{{3, 15}, {8, 7}, {12, 20}}, 8},
        {{{3, 15}, {12, 20}}, 12},
        {{}, -1},
    };
    for (const Case& c : cases) {
        bag->Clear();
        sent.clear();
        for (auto [slot, count] : c.stacks)
            Put(slot, kUnlockItem, 0, count);
        EXPECT_EQ(SendUnlockRequest(1), c.named >= 0);
        if (c.named < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // Six header bytes, the kind and the two bytes of the stack's bag slot.
        EXPECT_EQ(sent[0].size(), 9u);
        EXPECT_EQ(Half(sent[0], 2), 222);
        EXPECT_EQ(sent[0][6], 1);
        EXPECT_EQ(Half(sent[0], 7), c.named);
    }
}

TEST_F(UnlockTest, OkWithoutAnUnlockItemClosesWithoutARequest) {
    OpenWithLockedItem();
    // The stack disappears after the window has opened, so OK has to look for it again instead of
    // relying on the earlier state.
    EmptySlot(bag.get(), 9);
    sent.clear();
    Unlock().OnMessage(1012, 3, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(Unlock().Shown());
    // Closing emptied the unlock slot, and showing the window does not refill it. OK then has
    // nothing to unlock and says so with 1893.
    Unlock().Show(true);
    Unlock().OnMessage(1012, 3, 0);  // the slot is empty now
    EXPECT_EQ(LineTexts(), (std::vector<int>{1893}));
}

TEST_F(UnlockTest, CancelKeepsTheUnlockItemMarkedAndTheWindowOpen) {
    OpenWithLockedItem();
    // Button 4 takes the locked item out and clears its mark. The stack in slot 9 keeps its mark
    // because the window is still open for another item.
    Unlock().OnMessage(1012, 4, 0);
    EXPECT_TRUE(Unlock().Shown());
    EXPECT_EQ(Unlock().list->At(0), nullptr);
    EXPECT_EQ(locked->inUseMark, 0);
    EXPECT_EQ(BagAt(9)->inUseMark, 1);
}

// The clock runs up from the request; at three minutes OK greys, re-send is offered and one
// cancel goes out.
TEST_F(UnlockTest, TheCodeExpiresOnTheClockWithOneCancel) {
    OpenWithLockedItem();
    AskCode();
    ASSERT_TRUE(Sms().Shown());
    // The unlock window is closed by now, so the code window depends on these two remembered
    // slots.
    EXPECT_EQ(UnlockState().itemSlot, 6);
    EXPECT_EQ(UnlockState().unlockItemSlot, 9);
    // This is 179,999 ms, one short of three minutes, so nothing may have expired yet. Message 8
    // makes the window read the clock again.
    clock.Advance(2 * 60000 + 59999);
    Sms().OnMessage(8, 0, 0);
    EXPECT_STREQ(Sms().timer->GetText(), "2m - 59s");
    EXPECT_FALSE(Sms().ok->IsDisabled());
    EXPECT_TRUE(sent.empty());
    clock.Advance(1);
    Sms().OnMessage(8, 0, 0);
    // The second tick comes after the expiry and must not send another cancel.
    Sms().OnMessage(8, 0, 0);
    EXPECT_STREQ(Sms().timer->GetText(), "3m - 0s");
    EXPECT_TRUE(Sms().ok->IsDisabled());
    EXPECT_FALSE(Sms().resend->IsDisabled());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 7u);
    EXPECT_EQ(sent[0][6], 2);
    Type("ABC123");
    // The code is complete, so only the disabled button can hold it back.
    Sms().OnMessage(1012, 6, 0);  // OK is grey
    EXPECT_EQ(sent.size(), 1u);
    Sms().OnMessage(1012, 8, 0);  // re-send names the stack again and restarts the clock
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1][6], 1);
    EXPECT_TRUE(Sms().resend->IsDisabled());
}

TEST_F(UnlockTest, OnlySixCharactersAreSentAndOnlyOnceWhilePending) {
    OpenWithLockedItem();
    AskCode();
    Type("ABC12");
    // Message 1005 submits the box just as button 6 does. Five characters are refused before
    // anything is sent, and the box is emptied for a fresh try.
    EXPECT_EQ(Sms().OnMessage(1005, 0, 0), 1);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1895}));
    EXPECT_STREQ(Sms().code->GetString(), "");
    EXPECT_TRUE(sent.empty());
    Type("ABC123");
    Sms().OnMessage(1012, 6, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // Six header bytes, the kind, six characters at 7 to 12, then the bag slots of the locked item
    // at 13 and of the unlock stack at 15. The size word counts the 11 bytes after the header.
    ASSERT_EQ(p.size(), 17u);
    EXPECT_EQ(Half(p, 4), 11);
    EXPECT_EQ(p[6], 4);
    EXPECT_EQ(std::string(p.begin() + 7, p.begin() + 13), "ABC123");
    EXPECT_EQ(Half(p, 13), 6);
    EXPECT_EQ(Half(p, 15), 9);
    EXPECT_STREQ(Sms().code->GetString(), "");
    EXPECT_FALSE(Logged("ABC123")) << "the code is never logged";
    Type("XYZ789");
    Sms().OnMessage(1012, 6, 0);
    EXPECT_EQ(sent.size(), 1u) << "a second OK while the answer is pending";
}

TEST_F(UnlockTest, AWrongCodeKeepsTheWindowAndARightOneFreesTheItem) {
    OpenWithLockedItem();
    AskCode();
    Type("ABC123");
    Sms().OnMessage(1012, 6, 0);
    // A wrong code leaves the item locked but must clear pending, or the second try below would be
    // held back.
    AnswerCode(CodeAnswer(4, 1110022));
    EXPECT_EQ(LineTexts(), (std::vector<int>{1945}));
    EXPECT_TRUE(Sms().Shown());
    EXPECT_EQ(locked->variantB, 1);
    EXPECT_FALSE(UnlockState().pending);
    lines.clear();
    Type("ABC124");
    Sms().OnMessage(1012, 6, 0);
    // The answer names the item by id and serial and the stack by its slot, 9. Besides freeing the
    // item it has to clear the stack's mark and release InteractionLock.
    AnswerCode(CodeAnswer(4, item_lock::kSuccess, kWornBlade, 66, 9));
    EXPECT_EQ(locked->variantB, 0);
    EXPECT_EQ(locked->itemId, kWornBlade);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1894}));
    EXPECT_FALSE(Sms().Shown());
    EXPECT_EQ(BagAt(9)->inUseMark, 0);
    EXPECT_EQ(InteractionLock, 0);
}

TEST_F(UnlockTest, ARefusedCodeRequestShowsItsTextAndNoCodeWindow) {
    OpenWithLockedItem();
    Unlock().OnMessage(1012, 3, 0);
    // The refusal arrives before the code window exists, so the unlock window has to show the text
    // itself.
    PacketWriter w = CodeAnswer(1, 1110023);
    Deliver(Unlock(), w, 1);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1890}));
    EXPECT_FALSE(Sms().Shown());
}

// The use answer's link opens the window once; the unlock item is not used while it is shown.
TEST_F(UnlockTest, TheUseLinksSeeEitherWindow) {
    EXPECT_FALSE(ItemResultLinks().npcUnlockShown());
    OpenWithLockedItem();
    EXPECT_TRUE(ItemResultLinks().npcUnlockShown());
    // The unlock window has given way to the code window, and the link must still report true.
    AskCode();
    EXPECT_FALSE(Unlock().Shown());
    EXPECT_TRUE(ItemResultLinks().npcUnlockShown());
    EXPECT_EQ(ManagerMessages().unlockConfirmWindow(), &Sms());
}

}  // namespace

namespace {

using namespace caretest;

// The code box's text lives in the IME view while the box has the focus.
class UnlockImeTest : public UnlockTest {
public:
    // The test depends on TheImeView returning this view and asserts that before anything else.
    CImeView view;
    void TypeIntoIme(const char* code) {
        // The window turns to the IME text when the box is empty, so text left in the box would
        // hide what is typed here.
        Sms().code->ClearText();
        std::snprintf(view.text, sizeof view.text, "%s", code);
        // Length and caret are taken from the stored text, so they still agree with it if snprintf
        // had to cut the input.
        view.length = view.caret = static_cast<int32_t>(std::strlen(view.text));
    }
};

TEST_F(UnlockImeTest, AnEmptyBoxTakesTheImeTextAndTheCodeEntryFlagHoldsWhileOpen) {
    ASSERT_EQ(TheImeView(), &view);
    OpenWithLockedItem();
    // The flag belongs to the code window: it is still 0 with the unlock window open and returns
    // to 0 when the code window closes.
    EXPECT_EQ(manager->m_bCodeEntry, 0);
    AskCode();
    EXPECT_EQ(manager->m_bCodeEntry, 1) << "the chat line does not take the keyboard back";
    // Seven characters typed are refused, not cut to the first six.
    TypeIntoIme("ABC1234");
    Sms().OnMessage(1005, 0, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(LineTexts(), (std::vector<int>{1895}));
    EXPECT_STREQ(view.text, "") << "the refused text is gone from the IME too";
    TypeIntoIme("ABC123");
    Sms().OnMessage(1005, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].begin() + 7, sent[0].begin() + 13), "ABC123");
    EXPECT_STREQ(view.text, "") << "the sent code does not stay in the IME";
    EXPECT_FALSE(Logged("ABC123")) << "the code is never logged";
    AnswerCode(CodeAnswer(4, item_lock::kSuccess, kWornBlade, 66, 9));
    EXPECT_FALSE(Sms().Shown());
    EXPECT_EQ(manager->m_bCodeEntry, 0);
}

// A map change cancels the pending code: the unlock window (with every bag mark cleared), else
// the code window.
TEST_F(UnlockTest, AMapChangeCancelsTheCodeAndClosesTheOpenWindow) {
    OpenWithLockedItem();
    // No code has been asked for in this round, yet closing the unlock window still sends one
    // cancel.
    manager->CloseWindowsOnWarp();
    EXPECT_FALSE(Unlock().Shown());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Half(sent[0], 2), 222);
    EXPECT_EQ(sent[0][6], 2);
    EXPECT_EQ(locked->inUseMark, 0);
    EXPECT_EQ(BagAt(9)->inUseMark, 0);
    EXPECT_EQ(InteractionLock, 0);
    sent.clear();
    OpenWithLockedItem();
    // AskCode clears sent, so the single packet counted below is the cancel and not the code
    // request.
    AskCode();
    ASSERT_TRUE(Sms().Shown());
    manager->CloseWindowsOnWarp();
    EXPECT_FALSE(Sms().Shown());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], 2);
    EXPECT_EQ(manager->m_bCodeEntry, 0);
    sent.clear();
    manager->CloseWindowsOnWarp();
    EXPECT_TRUE(sent.empty()) << "nothing open, nothing cancelled";
}

}  // namespace
