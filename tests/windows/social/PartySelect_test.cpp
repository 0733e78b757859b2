// The cursor's invite mode turns the next press into an invitation of the character under the
// mouse.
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
#include "windows/social/PartyInstall.h"

namespace {

using fakes::Member;

class PartySelect : public fakes::PartyFixture {
public:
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
};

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
