/*
 * Exercises a list of folders and entries by sending messages straight to its rows and checking
 * which rows show, what reaches the messenger and what gets drawn. The FriendTree fixture supplies
 * fake shell input, a draw recorder, a window manager and a list on a 300 x 300 frame. Drawing the
 * list recomputes row visibility and positions, so a test draws, directly or through Shown(),
 * before it reads a row's place or aims the mouse at it. A press is simulated by setting the
 * shell's mouse position and then sending message 3, while message 2 makes a single row draw
 * itself. Choices come back through Messenger as packed pairs of numbers.
 */
#include "ui/InterList.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <tuple>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "ui/TextBox.h"
#include "ui/controls/PopupTemp.h"

namespace {

// Stands in for the receiver of the list's choices. It stores choice messages only, so a test can
// compare the whole history without filtering out other traffic.
struct Messenger : INTERBASE {
    struct Msg {
        intptr_t param, extra;
        // Lets EXPECT_EQ compare single messages and whole vectors of them field by field.
        bool operator==(const Msg&) const = default;
    };
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == kMsgListChoice)
            got.push_back({param, extra});
        return 1;
    }
    std::vector<Msg> got;
};

// Holds everything a list test needs. The constructor body runs after all members are built, so
// the window manager and the shell already exist when the frame and the list are created.
struct FriendTree : ::testing::Test {
    FriendTree() {
        frame = InterWindow::InterWindowBare(0, 0, 300, 300, &messenger);
        list = InterList::InterListOnFrame(0, 0, 150, 100, &messenger, frame, &messenger);
    }
    // Takes the tree apart from the inside out: folders, loose entries, the list, then the
    // windows. Entries are deleted here by hand, and each slot is nulled so that the list holds no
    // dangling pointer when it is deleted. The body runs before the members are destroyed, so wm
    // is still alive for the last call.
    ~FriendTree() override {
        list->DeleteGroups();
        for (ListMember*& m : list->entries) {
            delete m;
            m = nullptr;
        }
        delete list;
        wm.DeleteAllWindows();
    }
    // Makes an entry with one text segment. The caller must hand it to the list or to a folder, or
    // else delete it.
    ListMember* Member(int key) {
        auto* m = new ListMember(key, &messenger);
        m->AddItem(1, 0, 60, 0, "friend");
        return m;
    }
    // The keys of the visible items, folders as -group id.
    std::vector<int> Shown() {
        // Drawing comes first because it is what updates the visible flags; a changed slider
        // position or a folder's open field shows up only after it.
        list->Draw();
        std::vector<int> out;
        // Slots are walked from last to first to match the order on screen, while the members
        // inside a folder run forward. Group ids must be positive, or a folder could not be told
        // from an entry key.
        for (int s = kListSlots - 1; s >= 0; --s) {
            ListGroup* g = list->groups[s];
            if (!g)
                continue;
            if (g->visible)
                out.push_back(-g->groupId);
            for (ListMember* m : g->members)
                if (m && m->visible)
                    out.push_back(m->key);
        }
        for (int s = kListSlots - 1; s >= 0; --s)
            if (list->entries[s] && list->entries[s]->visible)
                out.push_back(list->entries[s]->key);
        return out;
    }
    // Resets the framework's shared state. Members are built in declaration order, so this one has
    // to stay ahead of shell, draws and wm; placed after them, the reset would run once they had
    // been set up.
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    WindowManager wm;
    Messenger messenger;
    InterWindow* frame = nullptr;
    InterList* list = nullptr;
};

TEST_F(FriendTree, ScrollsFoldersAndEntries) {
    for (int g = 1; g <= 3; ++g) {
        // Folder g lands in slot g - 1 and gets keys g * 10 to g * 10 + 3. With its own row each
        // folder takes five rows, so three folders and five loose entries make 3 * 5 + 5 = 20.
        auto* group = new ListGroup(g, &messenger);
        for (int k = 0; k < 4; ++k)
            group->AddMember(Member(g * 10 + k));
        list->AddGroup(group);
    }
    for (int k = 0; k < 5; ++k)
        list->AddMember(Member(100 + k));
    EXPECT_EQ(Shown(), (std::vector<int>{-3, 30, 31, 32, 33}));  // the last folder first
    EXPECT_EQ(list->totalRows, 20);
    EXPECT_EQ(list->slider->GetStep(), 6);
    EXPECT_TRUE(list->slider->IsEnabled());
    // At the end of the slider the first row is 20 - 5 = 15, which leaves just the five loose
    // entries in view. Rows are 20 pixels high, so entry 104 stands at 0 and entry 100 at 4 * 20 =
    // 80.
    list->slider->SetPos(100);
    EXPECT_EQ(Shown(), (std::vector<int>{104, 103, 102, 101, 100}));
    EXPECT_EQ(list->firstRow, 15);
    EXPECT_EQ(list->entries[4]->y, 0);
    EXPECT_EQ(list->entries[0]->y, 80);

    // Closing folder 3 hides and deselects its members.
    list->slider->SetPos(0);
    ListGroup* third = list->groups[2];
    third->members[0]->selected = true;
    // Only the field is written; the next draw applies it. Folder 3 keeps its own row and loses
    // four members, so the total falls from 20 to 16 and folder 2 moves up into view.
    third->open = false;
    EXPECT_EQ(Shown(), (std::vector<int>{-3, -2, 20, 21, 22}));
    EXPECT_EQ(list->totalRows, 16);
    EXPECT_FALSE(third->members[0]->selected);
    EXPECT_EQ(list->FindMember(21, 2), list->groups[1]->members[1]);
    // No folder has id 9, yet the loose entry with key 103 is found.
    EXPECT_EQ(list->FindMember(103, 9), list->entries[3]);
    list->RemoveGroup(third);
    EXPECT_EQ(list->groups[2], nullptr);
}

TEST_F(FriendTree, ClicksSendTheChoiceCodes) {
    ListMember* m = Member(7);
    m->type = 3;
    list->AddMember(m);
    ListMember* special = Member(kMemberTypeSpecial);
    special->type = kMemberTypeSpecial;
    list->AddMember(special);
    list->Draw();
    // Puts the mouse five pixels inside the row and presses it. The row must have been drawn
    // before, since its x and y are used as the target. Code 120 is the left button and 121 the
    // right.
    auto click = [&](ListMember* target, int code) {
        shell.mouseX = target->x + 5;
        shell.mouseY = target->y + 5;
        target->OnMessage(3, code, 0);
    };
    click(m, 120);
    EXPECT_TRUE(m->selected);
    EXPECT_TRUE(messenger.got.empty());
    click(m, 120);
    EXPECT_FALSE(m->selected);
    // The first click only selected the row; the second one sends the choice and deselects it. The
    // second number packs the type above the key: 3 * 65536 + 7 = 196615.
    EXPECT_EQ(messenger.got, (std::vector<Messenger::Msg>{{2, 7 + 3 * 65536}}));
    click(special, 120);
    click(special, 120);  // type and key both 100: nothing is sent
    EXPECT_EQ(messenger.got.size(), 1u);
    EXPECT_FALSE(special->selected);

    // The array has the size of the whole item table, and the initializer zero-fills everything
    // after the first text.
    char items[kPopupItems * kPopupItemSize] = "Chat";
    m->popup->SetItems(1, items);
    ASSERT_NE(m->popup->Frame(), nullptr);
    click(m, 121);  // a right click selects and opens the pop-up 20 pixels lower
    EXPECT_TRUE(m->selected);
    EXPECT_TRUE(m->popup->Frame()->visible);
    EXPECT_EQ(m->popup->Frame()->y, m->y + 20);
    // Plays the pop-up reporting its choice to the entry. The entry passes it on with the choice
    // still in the high half and its own 2 added in the low half: 2 * 65536 + 2 = 131074.
    m->OnMessage(kMsgListChoice, 2 * 65536, 0);
    EXPECT_EQ(messenger.got.back(), (Messenger::Msg{2 * 65536 + 2, 7 + 3 * 65536}));
    shell.mouseY = m->y + 60;
    m->OnMessage(3, 120, 0);  // a press elsewhere deselects
    EXPECT_FALSE(m->selected);

    auto* g = new ListGroup(5, &messenger);
    list->AddGroup(g);
    g->popup->SetItems(1, items);
    // The new folder needs a draw to get its place before the mouse is aimed at it.
    list->Draw();
    shell.mouseX = g->x + 2;
    shell.mouseY = g->y + 2;
    g->OnMessage(3, 121, 0);
    g->OnMessage(kMsgListChoice, 65536, 0);
    // A folder marks its message with 1 where an entry uses 2, and carries its group id, 5, in the
    // high half of the second number.
    EXPECT_EQ(messenger.got.back(), (Messenger::Msg{65536 + 1, 5 * 65536 + 40}));
}

// Rows take presses only while the messenger's frame is the top window under the mouse.
TEST_F(FriendTree, RowsIgnorePressesWhileAnotherWindowCoversTheMessenger) {
    frame->visible = 1;
    ListMember* m = Member(7);
    list->AddMember(m);
    auto* g = new ListGroup(5, &messenger);
    list->AddGroup(g);
    list->Draw();
    // The cover has the same rectangle as the frame, so it lies over every point at which a row
    // could be pressed.
    InterWindow* cover = InterWindow::InterWindowBare(0, 0, 300, 300, &messenger);
    cover->visible = 1;
    wm.ShowWindow(cover, true);
    // Runs the same checks on an entry and a folder through their common base. The open pointer is
    // null for the entry, which has nothing to unfold.
    struct Case {
        INTERBASE* row;
        bool* selected;
        bool* open;
    } cases[] = {{m, &m->selected, nullptr}, {g, &g->selected, &g->open}};
    for (const Case& c : cases) {
        shell.mouseX = c.row->x + 5;
        shell.mouseY = c.row->y + 5;
        const bool wasOpen = c.open ? *c.open : false;
        c.row->OnMessage(3, 120, 0);
        EXPECT_FALSE(*c.selected);
        if (c.open) {
            EXPECT_EQ(*c.open, wasOpen);
        }
    }
    // With the cover gone and the frame shown on top, the same presses at the same points now
    // select both rows.
    cover->visible = 0;
    wm.HideWindow(cover);
    wm.ShowWindow(frame, true);
    for (const Case& c : cases) {
        shell.mouseX = c.row->x + 5;
        shell.mouseY = c.row->y + 5;
        c.row->OnMessage(3, 120, 0);
        EXPECT_TRUE(*c.selected);
    }
    // A full list refuses the entry and says so; the caller keeps it.
    for (int k = 1; k < kListSlots; ++k)
        EXPECT_TRUE(list->AddMember(Member(200 + k)));
    // Entry 7 and the kListSlots - 1 entries just added fill every slot. A stack object fits here
    // because the refused entry never enters the list, whose entries the fixture deletes.
    ListMember extra(999, &messenger);
    EXPECT_FALSE(list->AddMember(&extra));
    EXPECT_FALSE(list->AddMember(nullptr));
}

TEST_F(FriendTree, ItemsAreCopiedWithinTheirSource) {
    ListMember m(1, &messenger);
    // The array holds three bytes with its terminator, so copying a fixed 128 bytes would read 125
    // bytes past its end.
    const char shortText[] = "hi";  // shorter than the 128-byte field
    m.AddItem(1, 0, 30, 0, shortText);
    // Segment and tip indexes run from 0 to 7. Both 8 and -1 are dropped without touching the
    // stored text.
    m.AddItem(1, 8, 30, 0, "ignored");
    m.AddItem(1, -1, 30, 0, "ignored");
    m.SetItemTip(0, shortText);
    m.SetItemTip(8, "ignored");
    m.AddItem(3, 1, 10, 0, nullptr);
    m.AddItem(2, 2, 0, 0, "");  // an icon without a path does nothing more
    EXPECT_STREQ(m.segmentText[0], "hi");
    EXPECT_STREQ(m.tips[0], "hi");
    EXPECT_STREQ(m.segmentText[1], "\n");
    // The text and the line break count as segments; the icon with an empty path does not.
    EXPECT_EQ(m.segmentCount, 2);
    m.Clear();
    EXPECT_EQ(m.segmentCount, 0);
    EXPECT_EQ(m.x, 10);
}

}  // namespace

namespace {

// The list on a frame puts its slider among the frame's first page and registers the frame for
// the left button; the page variant puts it on its page and leaves the frame alone.
TEST_F(FriendTree, SliderGoesToTheFrameOrToItsPage) {
    EXPECT_TRUE(frame->IsKeyRegistered());
    EXPECT_EQ(frame->ChildAt(0, 0), list->slider);
    // The slider stands five pixels right of the list and is eight pixels shorter: x is 0 + 150 +
    // 5 and the height 100 - 8 = 92. It is disabled because an empty list has nothing to scroll.
    EXPECT_EQ(list->slider->x, 150 + 5);
    EXPECT_EQ(list->slider->height, 100 - 8);
    EXPECT_FALSE(list->slider->IsEnabled());

    InterWindow* other = InterWindow::InterWindowBare(0, 0, 300, 300, &messenger);
    // A height of 60 gives 60 / 20 = 3 visible rows. The list is a local, so it is destroyed
    // before the fixture deletes the windows, the same order the destructor keeps.
    InterList onPage(10, 20, 100, 60, 2, &messenger, other, &messenger);
    EXPECT_FALSE(other->IsKeyRegistered());
    EXPECT_EQ(other->ChildCount(0), 0);
    EXPECT_EQ(other->ChildAt(2, 0), onPage.slider);
    EXPECT_EQ(onPage.visibleRows, 3);
    EXPECT_EQ(onPage.slider->y, 20 + 4);
    EXPECT_EQ(onPage.frame, other);
}

}  // namespace

namespace {

// The texts drawn, in order, with their rectangles' top-left corners.
std::vector<std::tuple<std::string, int, int>> Texts(const fakes::UiDrawRecorder& draws) {
    std::vector<std::tuple<std::string, int, int>> out;
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'T')
            out.emplace_back(c.text, c.x1, c.y1);
    return out;
}

// A selected folder under the mouse shows its hover lines at the mouse, kept on the screen, each
// over its shadow; all eight lines are drawn and no further one.
TEST_F(FriendTree, HoverTextOfASelectedFolderStandsAtTheMouseOnTheScreen) {
    auto* g = new ListGroup(1, &messenger);
    list->AddGroup(g);
    char items[kPopupItems * kPopupItemSize] = "Rename";
    g->popup->SetItems(1, items);
    g->SetName("Team", nullptr);
    g->selected = true;
    char block[8][128] = {"ab", "wxyz"};
    g->SetHoverText(&block[0][0]);
    // The box is as wide as its longest line at six pixels a character plus six: "wxyz" gives 4 *
    // 6 + 6 = 30. At mouse x 790 it would end at 820 on the 800-pixel screen, so it moves left to
    // 770.
    struct Case {
        int mouseX, mouseY, boxX, boxY;
    } cases[] = {{20, 5, 20, 5}, {790, 5, 800 - 30, 5}};
    for (const Case& c : cases) {
        list->Draw();
        shell.mouseX = c.mouseX;
        shell.mouseY = c.mouseY;
        g->width = 800;  // the row reaches the mouse at both places
        draws.calls.clear();
        g->OnMessage(2, 1, 0);
        EXPECT_EQ(draws.windowStatesOpen, 0);
        const auto texts = Texts(draws);
        const int bx = c.boxX, by = c.boxY;
        // One text for the folder name, then a shadow and a text for each of the two filled lines:
        // 1 + 2 * 2 = 5. The six empty lines draw nothing. The shadow comes first, one pixel right
        // of and below its text, and lines are 16 pixels apart.
        ASSERT_EQ(texts.size(), 5u) << c.mouseX;
        EXPECT_EQ(std::get<0>(texts[0]), "Team");
        EXPECT_EQ(texts[1], std::make_tuple(std::string("ab"), bx + 4, by + 3));
        EXPECT_EQ(texts[2], std::make_tuple(std::string("ab"), bx + 3, by + 2));
        EXPECT_EQ(texts[4], std::make_tuple(std::string("wxyz"), bx + 3, by + 2 + 16));
        bool box = false;
        for (const fakes::UiDrawCall& d : draws.calls)
            box |= d.kind == 'R' && d.x1 == bx && d.y1 == by + 2 && d.x2 == bx + 30 &&
                   d.y2 == by + 48 - 2 && d.color == g->hoverBoxColor;
        EXPECT_TRUE(box) << c.mouseX;
    }
    for (auto& line : block)
        std::snprintf(line, sizeof line, "line");
    g->SetHoverText(&block[0][0]);
    draws.calls.clear();
    g->OnMessage(2, 1, 0);
    EXPECT_EQ(Texts(draws).size(), 1u + 16u);
    // An open popup hides the hover text.
    g->popup->Show(true, 0, 0);
    draws.calls.clear();
    g->OnMessage(2, 1, 0);
    EXPECT_EQ(Texts(draws).size(), 1u);
}

// A selected entry under the mouse shows its tip lines in a bordered box below the row.
TEST_F(FriendTree, TipOfASelectedEntryStandsInItsBorderedBox) {
    ListMember* m = Member(3);
    list->AddMember(m);
    char items[kPopupItems * kPopupItemSize] = "Chat";
    m->popup->SetItems(1, items);
    m->SetItemTip(0, "level 9");
    m->SetItemTip(1, "far");
    list->Draw();
    m->selected = true;
    shell.mouseX = m->x + 5;
    shell.mouseY = m->y + 5;
    draws.calls.clear();
    m->OnMessage(2, 1, 0);
    EXPECT_EQ(draws.windowStatesOpen, 0);
    // Width of the tip box, from the seven characters of "level 9": 6 * 7 + 6 = 48.
    const int x = m->x, y = m->y, g = 6 * 7 + 6;
    const auto texts = Texts(draws);
    // The name and two tip lines, each drawn once; unlike a folder's hover lines, tips have no
    // shadow.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::make_tuple(std::string("friend"), x + 6, y + 4));  // selected: no shadow
    EXPECT_EQ(texts[1], std::make_tuple(std::string("level 9"), x + 11, y + 19));
    EXPECT_EQ(texts[2], std::make_tuple(std::string("far"), x + 11, y + 19 + 16));
    std::vector<std::array<int, 4>> rects;
    for (const fakes::UiDrawCall& d : draws.calls)
        if (d.kind == 'R')
            rects.push_back({d.x1 - x, d.y1 - y, d.x2 - x, d.y2 - y});
    // Corners relative to the row. The fill comes first, 34 pixels high for two 16-pixel lines
    // plus 2; the top, bottom, left and right edges follow, each one pixel thick and one pixel
    // inside the fill. The edges must come after the fill or it would paint over them.
    EXPECT_EQ(rects, (std::vector<std::array<int, 4>>{{7, 16, 7 + g, 50},
                                                      {8, 17, g + 6, 18},
                                                      {8, 48, g + 6, 49},
                                                      {8, 17, 9, 49},
                                                      {g + 5, 17, g + 6, 49}}));
    // With a gap among the lines the count of lines still reaches the last one.
    m->SetItemTip(1, "");
    m->SetItemTip(2, "near");
    draws.calls.clear();
    m->OnMessage(2, 1, 0);
    ASSERT_EQ(Texts(draws).size(), 3u);
    // The empty second line draws nothing but keeps its 16 pixels, so the third line stands at 2 *
    // 16 = 32 below the first.
    EXPECT_EQ(Texts(draws)[2], std::make_tuple(std::string("near"), x + 11, y + 19 + 32));
}

}  // namespace
