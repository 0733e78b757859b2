/*
 * Feeds the cursor object hover claims, world offers, drops, draws and hit tests as messages, and
 * checks which object ends up hovered and what each recording object received. A window claims the
 * hover outright, while world objects compete by distance and also need the terrain's consent. The
 * hovered index and the nearest distance are shared state outside the cursor, which the tests read
 * and sometimes set by hand. One test goes through the key dispatch instead, to show when a mouse
 * press rebuilds the hover.
 */
#include "app/Cursor.h"

#include <gtest/gtest.h>

#include "app/CDirectInput.h"
#include "app/KeyHandler.h"
#include "fakes/InputFakes.h"
#include "framework/GameGlobals.h"

using fakes::MessageRecord;
using fakes::RecordingObject;

namespace {

// Links a cursor to a fake terrain and to nothing else. Teardown runs in reverse: the cursor goes
// first, then the links, whose lambda points into this fixture, then the base.
class CursorHover : public fakes::InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        // The 7 is a marker: an offer that returns 7 has been through the terrain pick, unlike the
        // 1 of an offer made while a window holds the hover or the 0 of a refused one.
        terrain.onMessage = [](RecordingObject&, int kind, intptr_t, intptr_t) {
            return kind == kCursorMsgTerrainPick ? 7 : 1;
        };
        SetCursorLinks({[this]() -> OBJECT* { return &terrain; }, nullptr, nullptr, nullptr, nullptr, nullptr});
        cursor = std::make_unique<Cursor>();
    }
    void TearDown() override {
        cursor.reset();
        SetCursorLinks({});
        InputFixture::TearDown();
    }
    // Offers an object as a candidate at the given distance and returns the cursor's answer. The
    // record lives on this stack frame and travels as an integer, so it is valid only during the
    // call.
    int Offer(RecordingObject& o, float distance) {
        CursorPickRecord record;
        record.distance = distance;
        return cursor->OnMessage(kCursorMsgWorldOffer, reinterpret_cast<intptr_t>(&record),
                                 o.slotIndex);
    }
    RecordingObject terrain{"terrain", ObjectClassId::kTerrain};
    std::unique_ptr<Cursor> cursor;
};

// The offer returns 1 and not the terrain's 7, and the nearest distance stays unset, so a window's
// claim leaves no distance behind. The character lookup then returns null and reports the window
// through its flag.
TEST_F(CursorHover, AWindowBeatsAMonster) {
    RecordingObject window("window", ObjectClassId::kFrameWindow);
    RecordingObject monster("monster", ObjectClassId::kNpc);
    cursor->OnMessage(kCursorMsgHoverClaim, window.slotIndex, 0);
    EXPECT_EQ(Offer(monster, 10.0f), 1);
    EXPECT_EQ(HoveredObjectIndex(), window.slotIndex);
    EXPECT_TRUE(monster.received.empty()) << "the monster gets no hover";
    EXPECT_EQ(NearestPickDistance(), kNoPickDistance);
    int windowHovered = 0;
    EXPECT_EQ(GetHoveredCharacter(&windowHovered), nullptr);
    EXPECT_EQ(windowHovered, 1);
}

// 50 is taken as the first offer, 20 beats it, and 30 is refused against 20. The loser is told
// with a hover state of 0, while an object refused outright hears nothing at all.
TEST_F(CursorHover, TheNearerMonsterWins) {
    RecordingObject far("far", ObjectClassId::kNpc), near("near", ObjectClassId::kNpc);
    RecordingObject farther("farther", ObjectClassId::kNpc);
    EXPECT_EQ(Offer(far, 50.0f), 7);
    EXPECT_EQ(Offer(near, 20.0f), 7);
    EXPECT_EQ(Offer(farther, 30.0f), 0);
    EXPECT_EQ(HoveredObjectIndex(), near.slotIndex);
    EXPECT_EQ(NearestPickDistance(), 20.0f);
    EXPECT_EQ(far.received, (std::vector<MessageRecord>{{"far", kCursorMsgHoverState, 1, 0},
                                                        {"far", kCursorMsgHoverState, 0, 0}}));
    EXPECT_EQ(near.received, (std::vector<MessageRecord>{{"near", kCursorMsgHoverState, 1, 0}}));
    EXPECT_TRUE(farther.received.empty());
    int windowHovered = 0;
    EXPECT_EQ(GetHoveredCharacter(&windowHovered), &near);
}

// A press that comes with a move of the mouse finds what lies under it now: the key dispatch
// rebuilds the hover before the press goes out, a window under the mouse keeping it against the
// world, and a held button rebuilds nothing.
TEST_F(CursorHover, APressRebuildsTheHoverForItsOwnPosition) {
    RecordingObject stale("stale", ObjectClassId::kNpc), walker("walker", ObjectClassId::kNpc);
    RecordingObject window("window", ObjectClassId::kFrameWindow);
    bool windowUnderMouse = false;
    int rebuilds = 0;
    // Starts from the links already set, so that the terrain from SetUp stays in place and only
    // the two hover links are replaced.
    CursorLinks links = GetCursorLinks();
    links.claimWindowHover = [&] {
        ++rebuilds;
        if (windowUnderMouse)
            cursor->OnMessage(kCursorMsgHoverClaim, window.slotIndex, 0);
    };
    // The walker is offered in both cases, so the second one shows the window's claim holding
    // against a world offer.
    links.offerWorldHover = [&] { Offer(walker, 5.0f); };
    SetCursorLinks(links);
    struct Case {
        const char* name;
        bool window;
        int32_t hovered;
    };
    const Case cases[] = {{"on the world", false, walker.slotIndex},
                          {"on a window", true, window.slotIndex}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer(stale, 1.0f);  // what the last frame's update found, elsewhere
        // Clears the distance but leaves the stale object hovered, so only a rebuild during the
        // press can move the hover away from it.
        NearestPickDistance() = kNoPickDistance;
        windowUnderMouse = c.window;
        rebuilds = 0;
        SetKey(kKeyMouseLeft, true);
        Frame();
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(HoveredObjectIndex(), c.hovered);
        // The walker was offered at 5, yet no distance remains: the rebuild must not leave its own
        // result behind, or it would shut out farther offers made later in the frame.
        EXPECT_EQ(NearestPickDistance(), kNoPickDistance) << "the frame's offers start afresh";
        EXPECT_EQ(stale.received.back(), (MessageRecord{"stale", kCursorMsgHoverState, 0, 0}))
            << "the object hovered before hears that it lost the hover";
        Frame();  // held: nothing rebuilt
        EXPECT_EQ(rebuilds, 1);
        // A release rebuilds nothing either, and it leaves the button up so that the next case
        // begins with a new press.
        SetKey(kKeyMouseLeft, false);
        Frame();
        EXPECT_EQ(rebuilds, 1);
    }
}

// Even with no rival and no window, a terrain answer of 0 leaves the hover empty.
TEST_F(CursorHover, TheTerrainMayRefuseTheOffer) {
    terrain.onMessage = [](RecordingObject&, int, intptr_t, intptr_t) { return 0; };
    RecordingObject monster("monster", ObjectClassId::kNpc);
    EXPECT_EQ(Offer(monster, 1.0f), 0);
    EXPECT_EQ(HoveredObjectIndex(), kNoSlot);
}

// The receiver is found by object id, 77 on both sides. The first button message arrives while a
// window is hovered and drops nothing; the second, with the hover cleared by hand, sends one drop.
TEST_F(CursorHover, ADropOnEmptyGroundGoesToTheOwnCharacter) {
    RecordingObject me("me", ObjectClassId::kPlayerCharacter);
    me.objectId = 77;
    SetOwnObjectId(77);
    RecordingObject window("window", ObjectClassId::kFrameWindow);
    cursor->dragging = 1;
    cursor->OnMessage(kCursorMsgHoverClaim, window.slotIndex, 0);
    cursor->OnMessage(3, kKeyMouseLeft, 0);
    EXPECT_TRUE(me.received.empty()) << "over a window";
    SetHoveredObjectIndex(kNoSlot);
    cursor->OnMessage(3, kKeyMouseLeft, 0);
    EXPECT_EQ(me.received, (std::vector<MessageRecord>{{"me", kCursorMsgDrop, 0, 0}}));
    cursor->OnMessage(kCursorMsgDragEnd, 0, 0);
    EXPECT_EQ(cursor->dragging, 0);
    EXPECT_EQ(cursor->dragSource, -1);
}

// A dragged slot icon of the list class draws itself (1080 with 1); any other is drawn by the
// slot controls centred 2 pixels up and left of the mouse at alpha 200.
TEST_F(CursorHover, TheDraggedIconUnderTheMouse) {
    struct Drawn {
        OBJECT* icon;
        int x, y, alpha;
    };
    std::vector<Drawn> drawn;
    CursorLinks links = GetCursorLinks();
    links.drawIcon = [&drawn](OBJECT* icon, int x, int y, int alpha) {
        drawn.push_back({icon, x, y, alpha});
    };
    SetCursorLinks(links);
    MousePosition() = {300, 200};
    RecordingObject listIcon("list icon", ObjectClassId::kListMember);
    RecordingObject itemIcon("item icon", ObjectClassId::kFrameWindow);
    cursor->dragging = 1;
    cursor->draggedObject = &listIcon;
    cursor->OnMessage(2, 0, 0);
    EXPECT_EQ(listIcon.received, (std::vector<MessageRecord>{{"list icon", kCursorMsgIconDraw, 1, 0}}));
    EXPECT_TRUE(drawn.empty());
    cursor->draggedObject = &itemIcon;
    cursor->OnMessage(2, 0, 0);
    // An ASSERT because the checks below read the first entry, which does not exist if nothing was
    // drawn.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].icon, &itemIcon);
    EXPECT_EQ(drawn[0].x, 298);
    EXPECT_EQ(drawn[0].y, 198);
    EXPECT_EQ(drawn[0].alpha, 200);
    EXPECT_TRUE(itemIcon.received.empty());
}

// Each parameter packs two numbers, the first in the upper 16 bits: position 10, 20 and size 30,
// 40. The far edges are 10 + 30 = 40 and 20 + 40 = 60 and still count as hits, while 41, 61 and 9
// miss.
TEST_F(CursorHover, TheHitTestIncludesBothEdges) {
    const struct {
        int mx, my, want;
    } cases[] = {{10, 20, 1}, {40, 60, 1}, {41, 60, 0}, {9, 20, 0}, {40, 61, 0}};
    for (const auto& c : cases) {
        MousePosition() = {c.mx, c.my};
        EXPECT_EQ(cursor->OnMessage(kCursorMsgHitTest, 10 << 16 | 20, 30 << 16 | 40), c.want)
            << c.mx << "," << c.my;
    }
}

}  // namespace
