#include "ui/controls/PopupTemp.h"

#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>
#include <string>

#include "ui/UiTestEnv.h"

namespace {

// A block of 128-byte item texts.
struct Items {
    explicit Items(std::initializer_list<const char*> texts) {
        int i = 0;
        for (const char* t : texts)
            std::strncpy(block + 128 * i++, t, 127);
    }
    char block[8 * 128] = {};
};

struct PopupTest : UiTest {
    PopupTest() { owner->visible = 1; }
    void Press(OBJECT* o) { o->OnMessage(UiMessageKind::kPress, UiInputCode::kMouseLeft, 0); }
    void Release(OBJECT* o) { o->OnMessage(UiMessageKind::kRelease, UiInputCode::kMouseLeft, 0); }
    std::vector<intptr_t> Choices() const {
        std::vector<intptr_t> c;
        for (const OwnerSpy::Msg& m : owner->got)
            if (m.kind == PopupMessageKind::kChoice)
                c.push_back(m.param);
        return c;
    }
};

TEST_F(PopupTest, PopupTempReportsTheItemOrTheCountAndClosesOnEveryPress) {
    Items items{"Invite", "Whisper", "Leave"};
    PopupTemp p(owner.get());
    p.itemCount = 3;
    p.SetItems(3, items.block);
    p.Show(true, 100, 100);
    InterWindow* f = p.Frame();
    ASSERT_TRUE(p.IsShown());
    EXPECT_EQ(f->x, 100);
    EXPECT_EQ(f->y, 120);
    EXPECT_EQ(f->width, 6 * 7 + 16);
    EXPECT_EQ(f->height, 16 * 3 + 4);  // not the screen y + 40

    Mouse(110, 120 + 16 * 2 + 5);
    Press(&p);
    EXPECT_FALSE(p.IsShown());

    // Empty space of the frame and a point far away both report the item count.
    p.Show(true, 100, 100);
    Mouse(110, 120 + 16 * 3 + 2);
    Press(&p);
    p.Show(true, 100, 100);
    Mouse(700, 500);
    Press(&p);
    EXPECT_EQ(Choices(), (std::vector<intptr_t>{2, 3, 3}));
    EXPECT_EQ(p.GetSelected(), -1);
    // A row edge is not strictly inside: the row above's bottom equals this row's top.
    p.Show(true, 100, 100);
    Mouse(110, 120 + 16);
    Press(&p);
    EXPECT_EQ(Choices().back(), 3);
}

TEST_F(PopupTest, PopupTempItemsCountsAndShowing) {
    Items first{"One", "Two"};
    Items second{"Three", "Four", "Five"};
    PopupTemp p(owner.get());
    p.itemCount = 9;  // more than the popup has: seven
    p.SetItems(9, first.block);
    EXPECT_EQ(p.itemCount, 7);
    EXPECT_EQ(p.Frame()->height, 16 * 7 + 4);
    p.SetItems(3, second.block);  // later calls keep the first items
    ASSERT_NE(p.GetItemText(0), nullptr);
    EXPECT_STREQ(p.GetItemText(0), "One");
    EXPECT_EQ(p.GetItemText(2), nullptr);  // empty
    EXPECT_EQ(p.GetItemText(7), nullptr);
    EXPECT_EQ(p.GetItemText(-1), nullptr);
    EXPECT_TRUE(p.Enabled(1));
    EXPECT_FALSE(p.Enabled(2));

    // Near the edges the frame is pulled back so that it fits.
    p.Show(true, 790, 590);
    EXPECT_EQ(p.Frame()->x, 800 - p.Frame()->width);
    EXPECT_EQ(p.Frame()->y, 600 - p.Frame()->height);

    // With can-show cleared the popup never becomes visible.
    p.Show(false, 0, 0);
    p.canShow = false;
    p.Show(true, 10, 10);
    EXPECT_FALSE(p.IsShown());

    // Without a frame nothing happens.
    PopupTemp bare(owner.get());
    bare.Show(true, 10, 10);
    EXPECT_FALSE(bare.IsShown());
    Press(&bare);
    EXPECT_TRUE(Choices().empty());
}

TEST_F(PopupTest, PopupTempDrawsBackBorderAndHover) {
    Items items{"A", "B"};
    PopupTemp p(owner.get());
    p.itemCount = 2;
    p.SetItems(2, items.block);
    p.Show(true, 100, 100);
    Mouse(106, 120 + 16 + 4);
    p.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    const int x = 100, y = 120, w = p.width;
    ASSERT_GE(draws.calls.size(), 5u);
    const fakes::UiDrawCall& back = draws.calls[0];
    EXPECT_EQ(back.kind, 'R');
    EXPECT_EQ(back.color, 0xB4000000u);
    EXPECT_EQ(back.x1, x + 2);
    EXPECT_EQ(back.y1, y - 4);
    EXPECT_EQ(back.x2, x + w - 3);
    EXPECT_EQ(back.y2, y - 4 + 21 + 16);
    EXPECT_EQ(draws.calls[1].color, 0x96FFFFFFu);
    bool hovered = false;
    for (const fakes::UiDrawCall& c : draws.calls)
        hovered |= c.kind == 'R' && c.color == 0xBEFFFFFFu && c.y1 == y + 16 && c.y2 == y + 32;
    EXPECT_TRUE(hovered);
    EXPECT_EQ(p.GetSelected(), 1);
    EXPECT_EQ(draws.Count('T'), 2);

    // Hidden with its owner: nothing drawn.
    draws.calls.clear();
    owner->visible = 0;
    p.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_TRUE(draws.calls.empty());
}

TEST_F(PopupTest, PopupChoiceInTheUpperBitsAndClosesOnRelease) {
    Items items{"Chat", "Block", "Delete"};
    Popup p(owner.get());
    p.SetItems(3, items.block);
    p.Show(true, 50, 50);
    InterWindow* f = p.Frame();
    ASSERT_TRUE(f->visible);
    EXPECT_EQ(wm->WindowAt(0), f);
    Mouse(f->x + 6, f->y + 16 * 2 + 5);
    Press(&p);
    EXPECT_EQ(Choices(), (std::vector<intptr_t>{131072}));
    EXPECT_TRUE(f->visible);  // still open while the button is down
    Release(&p);
    EXPECT_FALSE(f->visible);

    // A click elsewhere chooses nothing and closes it on release; a second SetItems resizes
    // the same frame.
    p.Show(true, 50, 50);
    Mouse(600, 500);
    Press(&p);
    EXPECT_TRUE(f->visible);
    Release(&p);
    EXPECT_FALSE(f->visible);
    EXPECT_EQ(Choices().size(), 1u);
    Items longer{"A much longer item"};
    p.SetItems(1, longer.block);
    EXPECT_EQ(p.Frame(), f);
    EXPECT_EQ(f->width, 6 * 18 + 16);
    EXPECT_EQ(f->height, 16 + 4);
}

}  // namespace

namespace {

// A row popup's choice is the first row that holds the mouse strictly inside, across the
// popup's whole width; anything else is the item count.
TEST_F(PopupTest, PopupTempChoiceNeedsTheMouseStrictlyInsideARow) {
    Items items{"Invite", "Whisper", "Leave"};
    PopupTemp p(owner.get());
    p.itemCount = 3;
    p.SetItems(3, items.block);
    const int fx = 100, fy = 320, w = 6 * 7 + 16;
    struct Case {
        int mx, my;
        intptr_t choice;
    } cases[] = {
        {fx + 5, fy + 5, 0},            // inside row 0
        {fx + 5, fy + 16 + 5, 1},       // inside row 1
        {fx, fy + 5, 3},                // on the left edge
        {fx + w, fy + 5, 3},            // on the right edge
        {fx + w + 40, fy + 5, 3},       // right of the popup, level with row 0
        {fx + 5, fy, 3},                // on row 0's top edge
        {fx + w - 1, fy + 16 * 2 + 15, 2},  // the last row's far corner
    };
    for (const Case& c : cases) {
        p.Show(true, fx, fy - 20);
        ASSERT_EQ(p.Frame()->y, fy);
        Mouse(c.mx, c.my);
        owner->got.clear();
        Press(&p);
        EXPECT_EQ(Choices(), (std::vector<intptr_t>{c.choice})) << c.mx << "," << c.my;
        EXPECT_FALSE(p.IsShown());
    }
}

// A popup of one item still draws, and its border runs along all four sides.
TEST_F(PopupTest, PopupTempOfOneItemDrawsItsBackAndFourBorders) {
    Items items{"Kick"};
    PopupTemp p(owner.get());
    p.itemCount = 1;
    p.SetItems(1, items.block);
    p.Show(true, 100, 100);
    Mouse(0, 0);
    p.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    const int L = 100 + 2, T = 120 - 4, R = 100 + p.width - 3, B = T + 21;
    std::vector<std::array<int, 4>> rects;
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'R')
            rects.push_back({c.x1, c.y1, c.x2, c.y2});
    EXPECT_EQ(rects, (std::vector<std::array<int, 4>>{{L, T, R, B},
                                                      {L + 1, T + 1, R, T + 2},
                                                      {L + 1, B - 2, R, B - 1},
                                                      {L + 1, T + 1, L + 2, B - 1},
                                                      {R - 1, T + 1, R, B - 1}}));
    EXPECT_EQ(draws.Count('T'), 1);
}

// The messenger popup draws its back to the last item, enabled items in the text colour and
// disabled ones greyed; new items without texts empty the old ones.
TEST_F(PopupTest, PopupDrawsItsBackAndGreysDisabledItems) {
    Items items{"Chat", "Block", "Delete"};
    Popup p(owner.get());
    p.SetItems(3, items.block);
    p.Show(true, 50, 50);
    const int disable[kPopupItems] = {1, -1, -1, -1, -1, -1};
    p.EnableItems(false, disable);
    Mouse(0, 0);
    p.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    const int x = p.Frame()->x, y = p.Frame()->y;
    ASSERT_FALSE(draws.calls.empty());
    const fakes::UiDrawCall& back = draws.calls[0];
    EXPECT_EQ(back.kind, 'R');
    EXPECT_EQ(std::make_tuple(back.x1, back.y1, back.x2, back.y2, back.color),
              std::make_tuple(x + 2, y - 4, x + p.width - 3, y + 16 + 16 * 2, p.backColor));
    std::vector<std::pair<std::string, uint32_t>> texts;
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'T')
            texts.emplace_back(c.text, c.color);
    EXPECT_EQ(texts, (std::vector<std::pair<std::string, uint32_t>>{
                         {"Chat", 0xFF000000u}, {"Block", 0xFFAAAAAAu}, {"Delete", 0xFF000000u}}));
    p.SetItems(0, nullptr);
    EXPECT_STREQ(p.Item(0), "");
    EXPECT_FALSE(p.Enabled(0));
}

}  // namespace
