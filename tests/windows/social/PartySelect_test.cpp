// A press on a party row's select list picks that row's member (the slot controls then target
// it and tell the party window to highlight it); the cursor's invite mode turns the next press
// into an invitation of the character under the mouse.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "PartyFixture.h"
#include "app/Cursor.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "ui/ControlMessages.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/PartyInstall.h"

namespace {

using fakes::Member;

class PartySelect : public fakes::PartyFixture {
public:
    PartySelect() {
        ItemUseLinks().selectTarget = [this](int id) { selected.push_back(id); };
    }
    ~PartySelect() override { ItemUseLinks().selectTarget = nullptr; }

    // A press as the shell delivers it: to every live handler of that button (the stand-in
    // shell keeps the handlers of objects deleted since).
    void Press(int button) {
        std::set<OBJECT*> live;
        for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1))
            live.insert(ObjectAt(i));
        const auto handlers = shell.keys;
        for (const auto& [code, object] : handlers)
            if (code == button && live.count(object))
                object->OnMessage(UiMessageKind::kPress, button, 0);
    }
    // A left press at (dx, dy) inside row i's frame.
    void PressRow(int i, int dx = 20, int dy = 10) {
        PartyMember& r = Row(i);
        shell.mouseX = r.frame->x + dx;
        shell.mouseY = r.frame->y + dy;
        Press(UiInputCode::kMouseLeft);
    }

    Cursor hand;
    std::vector<int> selected;
};

TEST_F(PartySelect, APressOnARowSelectsTheMemberThatRowHoldsNow) {
    JoinParty({{31, "Ann"}, {32, "Bob"}, {33, "Cid"}});
    ASSERT_NE(Row(1).selectList, nullptr);
    EXPECT_EQ(Row(1).selectList->listId, kPartySelectListId);

    PressRow(1);
    EXPECT_EQ(selected, std::vector<int>{32});

    // Bob leaves: Cid moves up into row 1 and a press there now picks Cid; the emptied row
    // (hidden) picks nobody.
    Party().RemoveMember(32);
    selected.clear();
    PressRow(1);
    PressRow(2);
    EXPECT_EQ(selected, std::vector<int>{33});

    // The row's one-pixel border lies outside the list; the right button selects nobody.
    selected.clear();
    PressRow(0, 0, 10);
    Press(UiInputCode::kMouseRight);
    EXPECT_TRUE(selected.empty());

    // The member list that takes a row again gives the list the new member's id.
    auto list = MemberList(3, {{ownId, "Own", 100, 100, 1}, {31, "Ann"}, {33, "Cid"}, {34, "Dan"}});
    ToParty(list);
    PressRow(2);
    EXPECT_EQ(selected, std::vector<int>{34});
}

// Only a shown row that holds a member takes a press: an empty row's list (its frame shown by
// any path, or hidden) never answers, so a press there reaches the world under it.
TEST_F(PartySelect, AnEmptyRowTakesNoPressEvenWhenItsFrameIsShown) {
    JoinParty({{31, "Ann"}});
    PartyMember& empty = Row(3);
    ASSERT_EQ(empty.memberId, -1);
    selected.clear();
    PressRow(3);
    empty.frame->visible = 1;
    PressRow(3);
    SetCursorMode(6);
    PressRow(3);
    RefreshCursorMode();
    EXPECT_EQ(CurrentCursorMode(), 6) << "an item cursor ends only on a row with a member";
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(lines.empty());
    empty.frame->visible = 0;
    ResetCursorModeForTests();
}

// The rows stand on the screen all the time: a press elsewhere must not reach the slot controls'
// press rules, which end an item cursor (modes 6 to 8) with text 2843.
TEST_F(PartySelect, APressOffTheRowsLeavesAnItemCursorAlone) {
    JoinParty({{31, "Ann"}, {32, "Bob"}});
    SetCursorMode(6);
    shell.mouseX = 600;
    shell.mouseY = 500;
    Press(UiInputCode::kMouseLeft);
    RefreshCursorMode();
    EXPECT_EQ(CurrentCursorMode(), 6);
    EXPECT_TRUE(lines.empty());
    // A press on a row is a press on its grid: the item cursor ends there, as on any grid.
    SetCursorMode(6);
    PressRow(0);
    RefreshCursorMode();
    EXPECT_EQ(CurrentCursorMode(), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, 2843);
    EXPECT_TRUE(selected.empty());
    ResetCursorModeForTests();
}

// The invite mode's press: what it sends, whether the mode stays on, the line it shows.
TEST_F(PartySelect, TheInviteModeInvitesThePlayerUnderTheCursorOnTheNextPress) {
    PartyWindowLinks().pickedTarget = PickedPartyTarget;
    OBJECT other(ObjectClassId::kPlayerCharacter, false);
    bool shopBusy = false;
    PartyWindowLinks().shopBusy = [&] { return shopBusy; };
    const std::vector<uint8_t> invite = {0, 0, 48, 0, 6, 0, 1, 0, 1, 0, 44, 0};
    const struct {
        const char* what;
        std::function<void()> setUp;
        bool sends;
        uint8_t modeAfter;
        int text;  // 0: no line
    } cases[] = {
        {"a player under the cursor", [] {}, true, 0, 0},
        {"nothing under the cursor", [] { SetHoveredObjectIndex(kNoSlot); }, false, 0, 0},
        {"the own character", [&] { other.objectId = ownId; }, false, 0, 0},
        {"not a player", [&] { other.classId = ObjectClassId::kNpc; }, false, 0, 0},
        {"an invitation pending", [] { PartyInvitePending = 1; }, false, 1, 0},
        {"an answer pending", [] { PartyRequestPending = 1; }, false, 1, 0},
        {"the shop busy", [&] { shopBusy = true; }, false, 1, 0},
        {"a member who does not lead", [&] { JoinParty({{31, "Ann", 50, 100, 1}}, false); },
         false, 0, 278},
    };
    for (const auto& c : cases) {
        ResetPartyState();
        other.classId = ObjectClassId::kPlayerCharacter;
        other.objectId = 44;
        SetHoveredObjectIndex(other.slotIndex);
        shopBusy = false;
        c.setUp();
        sent.clear();
        lines.clear();
        PartyState().inviteMode = 1;
        PressRow(0);
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u) << c.what;
        if (c.sends && !sent.empty()) {
            EXPECT_EQ(sent[0], invite) << c.what;
            EXPECT_EQ(PartyInvitePending, 1) << c.what;
        }
        EXPECT_EQ(PartyState().inviteMode, c.modeAfter) << c.what;
        EXPECT_EQ(lines.empty() ? 0 : lines.back().text, c.text) << c.what;
    }
    // With the mode off a press over a player invites nobody.
    ResetPartyState();
    other.classId = ObjectClassId::kPlayerCharacter;
    other.objectId = 44;
    SetHoveredObjectIndex(other.slotIndex);
    sent.clear();
    PressRow(0);
    EXPECT_TRUE(sent.empty());
    SetHoveredObjectIndex(kNoSlot);
}

}  // namespace
