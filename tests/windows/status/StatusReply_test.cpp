/*
 * Exercises the window that takes invested skill points back with a reset item. CheckUseItem marks
 * the item and lists the invested skills, clicks on the slots take points back one at a time, and
 * OK sends packet 4097 once the item's points are used up. Answer 4098 arrives at the status
 * window and acts on the reset window from there, using up the item or reporting a refusal. The
 * pendingSlot field ties these steps together: while it is set, a second item is turned away.
 */
#include <gtest/gtest.h>

#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "windows/slots/DragDrop.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/StatusFixture.h"

namespace {

using status_test::StatusFixture;
using fakes::PacketWriter;

// The invested points are 2, 0 and 2 on the first page and 1 on the second (index 15 is its entry
// 0), 5 in all: exactly what the five-point item needs.
class ResetWindow : public StatusFixture {
public:
    ResetWindow() {
        CharacterInfo& r = OwnCharacterInfo();
        PutEntry(r, 0, 0, 1101, 3);
        PutEntry(r, 0, 2, 1103, 0);
        PutEntry(r, 0, 4, 1105, 2);
        PutEntry(r, 1, 0, 2201, 2);
        PutInvested(r, 0, 2);
        PutInvested(r, 2, 0);
        PutInvested(r, 4, 2);
        PutInvested(r, 15, 1);
    }
    // The returned pointer is for looking at the item and is dead after the next Put into the same
    // slot, which deletes it.
    ItemClass* Put(int slot, uint64_t id, int64_t count = 3, uint64_t serial = 500) {
        // An earlier round's item in the slot goes first: the grid's insert lays over it.
        delete bag->objects[slot];
        bag->objects[slot] = nullptr;
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
        bag->InsertSlot(item, slot);
        return item;
    }
    void Click(int id) { Reply().OnMessage(1012, id, 0); }
    // Payload layout: kind at 0, slot at 2, serial at 4, item id at 12, count left at 20, together
    // 22 bytes.
    void Result(int kind, int slot, uint64_t serial, uint64_t id, int16_t left) {
        PacketWriter w(static_cast<uint16_t>(ownId), 4098, 6 + 22);
        w.U16(6, static_cast<uint16_t>(kind)).U16(8, static_cast<uint16_t>(slot));
        w.S64(10, static_cast<int64_t>(serial)).S64(18, static_cast<int64_t>(id));
        w.U16(26, static_cast<uint16_t>(left));
        ToStatus(w);
    }
};

TEST_F(ResetWindow, UsingTheItemMarksItAndListsTheInvestedSkills) {
    ItemClass* used = Put(0, kStatusResetFive);
    ItemClass* twin = Put(7, kStatusResetFive);
    EXPECT_EQ(Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetFive), 0, 0, 1), 0);
    InterStatusReply& w = Reply();
    EXPECT_TRUE(w.Shown());
    EXPECT_EQ(used->inUseMark, 1);
    // The same item in slot 7 is marked as well, though it was slot 0 that was used.
    EXPECT_EQ(twin->inUseMark, 1);
    EXPECT_EQ(w.pendingSlot, 0);
    EXPECT_EQ(w.pointsLeft, 5);
    // Entries in order, first page then second: skill ids and invested points.
    const uint64_t ids[] = {1101, 1103, 1105, 2201};
    const int points[] = {2, 0, 2, 1};
    // The list is packed: the second page's entry follows at 3, not at 15. Skill 1103 is listed
    // although it has no points to give back.
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(w.list->At(k), nullptr) << k;
        EXPECT_EQ(w.list->At(k)->itemId, ids[k]) << k;
        EXPECT_EQ(w.invested[k], points[k]) << k;
    }
    EXPECT_EQ(w.list->At(4), nullptr);
    // A second item while one is pending.
    lines.clear();
    w.CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 3, 1);
    EXPECT_EQ(LineTexts(), std::vector<int>{929});
    EXPECT_EQ(w.itemId, kStatusResetFive);
}

TEST_F(ResetWindow, TooFewPointsKeepTheWindowClosed) {
    CharacterInfo& r = OwnCharacterInfo();
    // 2 + 0 + 0 + 1 leaves 3, short of the 5 the item takes back, so the use ends without a mark
    // or a pending slot.
    PutInvested(r, 4, 0);
    PutInvested(r, 15, 1);  // 3 in all
    ItemClass* item = Put(2, kStatusResetFive);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetFive), 0, 2, 1);
    EXPECT_EQ(LineTexts(), std::vector<int>{955});
    EXPECT_FALSE(Reply().Shown());
    EXPECT_EQ(item->inUseMark, 0);
    EXPECT_EQ(Reply().pendingSlot, kResetNoSlot);
    // One point is enough for the one-point item.
    lines.clear();
    Put(3, kStatusResetOne);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 3, 1);
    EXPECT_TRUE(Reply().Shown());
    EXPECT_EQ(Reply().pointsLeft, 1);
}

TEST_F(ResetWindow, SlotClicksTakePointsBackAndOkSendsThemInSlotOrder) {
    Put(5, kStatusResetFive);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetFive), 0, 5, 1);
    lines.clear();
    // Button 99 is OK and 98 is cancel; the skill buttons start at 5, so 5 is 1101, 7 is 1105 and
    // 8 is 2201. With points still to take back, OK prints 954 and sends nothing.
    Click(99);
    EXPECT_EQ(LineTexts(), std::vector<int>{954});
    Click(6);  // no points invested there
    // Two clicks here, two on 7 and one on 8 make up the five points. The third click must cost
    // nothing, or no point would be left for 2201.
    Click(5), Click(5), Click(5);  // the third finds none left
    Click(7), Click(7);
    Click(8);
    InterStatusReply& w = Reply();
    EXPECT_EQ(w.pointsLeft, 0);
    EXPECT_EQ(std::string(w.pointsText->GetText()), "0");
    EXPECT_EQ(std::string(w.slotTexts[0]->GetText()), "0");
    sent.clear();
    Click(99);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // 6 bytes of header, 12 up to offset 18 with item id and slot, then 80 for four-byte entries.
    // Skill 1103 gave nothing back and is left out, so the three entries lie side by side and the
    // fourth is zero.
    ASSERT_EQ(p.size(), 98u);
    EXPECT_EQ(Le(p, 0, 2), static_cast<uint32_t>(ownId));
    EXPECT_EQ(Le(p, 2, 2), 4097u);
    EXPECT_EQ(Le(p, 4, 2), 92u);
    EXPECT_EQ(Le(p, 6, 4), static_cast<uint32_t>(kStatusResetFive));
    EXPECT_EQ(Le(p, 14, 4), 5u);
    const uint32_t entries[][2] = {{1101, 2}, {1105, 2}, {2201, 1}};
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(Le(p, 18 + 4 * e, 2), entries[e][0]) << e;
        EXPECT_EQ(p[static_cast<size_t>(18 + 4 * e + 2)], entries[e][1]) << e;
    }
    EXPECT_EQ(Le(p, 18 + 12, 4), 0u);
    // The item is used once: OK does nothing more until the answer.
    Click(99);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ResetWindow, ThePetBagPutsThePetsIdIntoTheRequest) {
    // List 60 is the pet's bag. One click uses up the one-point item, so OK sends at once, with
    // the pet's id in the first two bytes in place of ownId.
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 2, 60);
    ASSERT_TRUE(Reply().Shown());
    Click(5);
    sent.clear();
    Click(99);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 0, 2), static_cast<uint32_t>(40000 + 2 * ownId));
}

TEST_F(ResetWindow, TheAnswerUsesUpTheItemInItsBag) {
    ItemClass* item = Put(4, kStatusResetOne, 2, 777);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 4, 1);
    Click(5);
    Click(99);
    lines.clear();
    Result(1, 4, 777, kStatusResetOne, 1);
    EXPECT_EQ(item->count, 1);
    EXPECT_EQ(item->inUseMark, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{952});
    EXPECT_FALSE(Reply().Shown());
    EXPECT_EQ(Reply().pendingSlot, kResetNoSlot);
    // The last one goes; a serial that no longer matches changes nothing and says nothing.
    lines.clear();
    // Slot and item id match here; the differing serial alone is enough to leave the item
    // untouched.
    Result(1, 4, 778, kStatusResetOne, 0);
    EXPECT_EQ(bag->At(4), item);
    EXPECT_TRUE(lines.empty());
    Result(1, 4, 777, kStatusResetOne, 0);
    EXPECT_EQ(bag->At(4), nullptr);
    // A slot outside the bag is logged and keeps the window.
    Put(1, kStatusResetOne);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 1, 1);
    lines.clear();
    Result(1, 66, 1, kStatusResetOne, 0);
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged = logged || l.find("CmdPremiumUseRestore slot error :66") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Reply().Shown());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ResetWindow, RefusalKindsAndCancel) {
    for (int kind : {2, 3, 99, 5}) {
        Put(1, kStatusResetOne);
        Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 1, 1);
        lines.clear();
        Result(kind, 1, 1, kStatusResetOne, 0);
        EXPECT_EQ(LineTexts(), kind == 5 ? std::vector<int>{} : std::vector<int>{953}) << kind;
        EXPECT_FALSE(Reply().Shown()) << kind;
    }
    ItemClass* item = bag->At(1) ? dynamic_cast<ItemClass*>(bag->At(1)) : nullptr;
    ASSERT_NE(item, nullptr);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 1, 1);
    EXPECT_EQ(item->inUseMark, 1);
    lines.clear();
    Click(98);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_EQ(item->inUseMark, 0);
    EXPECT_FALSE(Reply().Shown());
}

TEST_F(ResetWindow, EmptySlotsLoseTheirButtonsForGood) {
    Put(0, kStatusResetOne);
    Reply().CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 0, 1);
    // Four skills are listed, at positions 0 to 3, so position 4 is the first without a skill.
    Reply().OnMessage(2, 0, 0);
    EXPECT_TRUE(Reply().slotButtons[3]->IsShown());
    EXPECT_FALSE(Reply().slotButtons[4]->IsShown());
    EXPECT_FALSE(Reply().slotButtons[19]->IsShown());
}

}  // namespace

namespace {

// The item-use path hands the use over to the window in its slot.
TEST_F(ResetWindow, TheItemUseReachesTheWindowThroughItsSlot) {
    Put(3, kStatusResetOne);
    SlotHandOver h;
    h.op = HandOverOp::kUseCheck;
    h.list = 1;
    h.slot = 3;
    h.id = kStatusResetOne;
    // The hand-over reports 1 although CheckUseItem itself returns 0; list 1 arrives as
    // kResetInventoryBag.
    EXPECT_EQ(HandOver(InterfaceWindowSlot::kInterStatusReply, h), 1);
    EXPECT_TRUE(Reply().Shown());
    EXPECT_EQ(Reply().pendingSlot, 3);
    EXPECT_EQ(Reply().bag, kResetInventoryBag);
}

}  // namespace

namespace {

// The window keeps its place in the quest window's entry: an open quest window saved there must
// neither open an empty reset window at entry nor be closed in the file by the reset window.
TEST_F(ResetWindow, TheSharedPlaceEntryNeitherOpensNorClosesIt) {
    WindowPosEntry entry;
    entry.x = 100;
    entry.y = 120;
    entry.open = 1;
    // Built beside the window in the manager's slot so that it can be given this entry and its
    // open flag of 1.
    InterStatusReply w(entry.x, entry.y, entry.open, manager.get(), &entry);
    EXPECT_FALSE(w.Shown());
    w.OnMessage(8, 0, 0);
    EXPECT_EQ(entry.open, 1);
    Put(2, kStatusResetOne);
    w.CheckUseItem(static_cast<uint32_t>(kStatusResetOne), 0, 2, 1);
    ASSERT_TRUE(w.Shown());
    // The second case: after a real use and a close, message 8 again leaves the entry's open flag
    // alone.
    w.Show(false);
    w.OnMessage(8, 0, 0);
    EXPECT_EQ(entry.open, 1);
}

}  // namespace
