#include "ui/controls/Board.h"

#include <cstring>
#include <string>

#include "ui/CheckBoxes.h"
#include "ui/TextBox.h"
#include "ui/UiTestEnv.h"
#include "ui/controls/PopupTemp.h"

namespace {

// Records what the board tells it, and the selection the board shows while it does.
struct BoardOwner : INTERBASE {
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        got.push_back({kind, param, board ? board->GetSelectedIndex() : -1});
        if (kind == BoardMessageKind::kRowClicked && clearOnClick)
            board->Clear();  // windows refill their lists from a click
        return 1;
    }
    bool clearOnClick = false;
    struct Msg {
        int kind;
        intptr_t param;
        int selectedThen;
    };
    std::vector<Msg> got;
    Board* board = nullptr;
};

struct BoardTest : UiTest {
    BoardTest() {
        header = Frame(100, 100, 300, 300);
        boardOwner.visible = 1;
    }
    // A board of rows 20 high at (10, 10) in the header window, two columns of 100.
    Board* MakeBoard(int rows, int h = 100) {
        board = new Board(10, 10, 200, h, &boardOwner, false);
        boardOwner.board = board;
        const int widths[] = {100, 100};
        board->SetColumns(header, 2, widths, 20);
        for (int i = 0; i < rows; ++i) {
            auto* row = new BoardUnit(true);
            row->SetText(0, ("row " + std::to_string(i)).c_str(), -1);
            board->AddUnit(row);
        }
        return board;
    }
    void DrawBoard() { board->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0); }
    void Press(BoardUnit* row, int code) {
        Mouse(row->x + 5, row->y + 5);
        row->OnMessage(UiMessageKind::kPress, code, 0);
    }
    ~BoardTest() override { delete board; }
    InterWindow* header = nullptr;
    Board* board = nullptr;
    BoardOwner boardOwner;
};

TEST_F(BoardTest, RowsEndStrictlyAboveTheBottomAndScrollToTheLastRows) {
    MakeBoard(5);
    DrawBoard();
    EXPECT_EQ(board->DrawnRows(), 4);  // the fifth would end on the bottom edge
    EXPECT_EQ(board->GetVisibleRows(), 5);
    EXPECT_TRUE(board->Row(3)->visible);
    EXPECT_FALSE(board->Row(4)->visible);
    EXPECT_EQ(board->Row(0)->x, 110);
    EXPECT_EQ(board->Row(1)->y, 130);
    delete board;

    MakeBoard(30, 201);
    DrawBoard();
    ASSERT_EQ(board->DrawnRows(), 10);
    board->Slider()->SetPos(100);
    DrawBoard();
    EXPECT_EQ(board->GetTopUnit(), board->Row(20));
    EXPECT_FALSE(board->Row(19)->visible);
    EXPECT_TRUE(board->Row(29)->visible);
    EXPECT_EQ(board->Row(20)->y, 110);
    EXPECT_EQ(board->GetSelectedIndex(), kBoardNoSelection);
    EXPECT_EQ(board->FindCheckBoxById(3), -1);
}

TEST_F(BoardTest, FullBoardRefusesRowsAndMessageIndexesAreChecked) {
    MakeBoard(kBoardRows);
    auto* extra = new BoardUnit(false);
    EXPECT_FALSE(board->AddUnit(extra));
    EXPECT_EQ(extra->board, nullptr);
    delete extra;
    DrawBoard();
    for (intptr_t bad : {intptr_t(-1), intptr_t(kBoardRows), intptr_t(100000)}) {
        board->OnMessage(UiMessageKind::kClick, bad, 0);
        board->OnMessage(BoardMessageKind::kRowDoublePress, bad, 0);
    }
    EXPECT_TRUE(boardOwner.got.empty());
}

TEST_F(BoardTest, SetTextShortensAndOffersTheFullText) {
    struct Case {
        std::string text;
        int limit;
        bool plain;
        std::string shortened;
    };
    const std::string long300 = std::string(290, 'a') + "(12345678)";
    const std::vector<Case> cases = {
        // 24 characters, the last "(" at 20: 2 characters, "..." and the last 4.
        {"abcdefghijklmnopqrst(xyz", 10, false, "ab...(xyz"},
        {"abcdefghijklmnopqrst(xyz", -1, false, ""},
        {"short", 10, false, ""},
        {"abcdefghijkl", 5, false, "abcde..."},
        {"abcdefg(ijkl", 5, true, "abcde..."},
        // A limit of 3 or less shortens nothing; nor does a text exactly at the limit.
        {"abcdefghijkl", 3, false, ""},
        {"abcde", 5, false, ""},
        // A long limit keeps the shortened text inside its 127 characters.
        {long300, 200, false, std::string(127 - 3 - 10, 'a') + "...(12345678)"},
        {std::string(300, 'b'), 200, false, std::string(124, 'b') + "..."},
    };
    for (const Case& c : cases) {
        BoardUnit row(false);
        row.SetTextPlain(1, c.text.c_str(), c.limit, c.plain);
        EXPECT_EQ(std::string(row.ShortText(1)), c.shortened) << c.text << " " << c.limit;
        EXPECT_EQ(std::string(row.Text(1)), c.text.substr(0, 127));
        EXPECT_EQ(row.columnCount, 2);
    }
    // A short text on a shortened column leaves no shortened text behind.
    BoardUnit row(false);
    row.SetText(0, "abcdefghijklmnopqrst(xyz", 10);
    row.SetText(0, "tiny", 10);
    EXPECT_STREQ(row.ShortText(0), "");
    row.SetText(8, "ignored", 3);
    row.SetText(-1, "ignored", 3);
    EXPECT_EQ(row.columnCount, 1);
}

TEST_F(BoardTest, ClicksReportBeforeSelectingAndRightClickOpensTheRowPopup) {
    MakeBoard(3);
    char items[2 * 128] = "Kick";
    std::strcpy(items + 128, "Promote");
    owner->visible = 1;
    PopupTemp a(owner.get()), b(owner.get());
    for (PopupTemp* p : {&a, &b}) {
        p->itemCount = 2;
        p->SetItems(2, items);
    }
    board->Row(0)->popup = &a;
    board->Row(1)->popup = &b;
    DrawBoard();
    Press(board->Row(0), UiInputCode::kMouseLeft);
    ASSERT_EQ(boardOwner.got.size(), 1u);
    EXPECT_EQ(boardOwner.got[0].kind, BoardMessageKind::kRowClicked);
    EXPECT_EQ(boardOwner.got[0].param, 0);
    EXPECT_EQ(boardOwner.got[0].selectedThen, kBoardNoSelection);
    EXPECT_EQ(board->GetSelectedIndex(), 0);

    a.Show(true, 0, 0);
    Press(board->Row(1), UiInputCode::kMouseRight);
    EXPECT_EQ(boardOwner.got.back().selectedThen, 0);  // still the previous row
    EXPECT_EQ(board->GetSelectedIndex(), 1);
    EXPECT_FALSE(a.IsShown());
    ASSERT_TRUE(b.IsShown());
    EXPECT_EQ(b.Frame()->x, board->Row(1)->x + 70);
    EXPECT_EQ(b.Frame()->y, board->Row(1)->y + 20);
    EXPECT_TRUE(board->Row(1)->rightClicked);

    // A disabled row neither reports, selects nor opens its popup, and is drawn darkened.
    b.Show(false, 0, 0);
    board->Row(2)->disabled = true;
    board->Row(2)->popup = &b;
    const size_t before = boardOwner.got.size();
    Press(board->Row(2), UiInputCode::kMouseRight);
    EXPECT_EQ(boardOwner.got.size(), before);
    EXPECT_EQ(board->GetSelectedIndex(), 1);
    EXPECT_FALSE(b.IsShown());
    draws.calls.clear();
    DrawBoard();
    bool overlay = false;
    for (const fakes::UiDrawCall& c : draws.calls)
        overlay |= c.kind == 'R' && c.color == kBoardDisabledOverlay && c.y1 == board->Row(2)->y &&
                   c.x2 - c.x1 == 200 && c.y2 - c.y1 == 20;
    EXPECT_TRUE(overlay);
    board->Row(0)->popup = board->Row(1)->popup = board->Row(2)->popup = nullptr;
}

TEST_F(BoardTest, ShortenedColumnsOfferTheirFullTextAboveTheRow) {
    MakeBoard(0);
    auto* row = new BoardUnit(false);
    row->SetText(0, "Name", -1);
    row->SetText(1, "A rather long guild title", 8);
    board->AddUnit(row);
    DrawBoard();
    ASSERT_STREQ(row->ShortText(1), "A rather...");
    // Over column 0 (no shortened text) no tip; over column 1 its full text.
    Mouse(row->x + 10, row->y + 5);
    row->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    EXPECT_FALSE(tips->Pending());
    Mouse(row->x + 150, row->y + 5);
    row->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    ASSERT_TRUE(tips->Pending());
    EXPECT_STREQ(tips->Rows()[0].text, "A rather long guild title");
    // Joined: every column's text, shown anywhere on the row.
    row->SetJoinedTip(true);
    Mouse(row->x + 10, row->y + 5);
    row->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    EXPECT_STREQ(tips->Rows()[0].text, "Name A rather long guild title");
}

TEST_F(BoardTest, AnOwnerMayClearTheBoardWhileItHearsTheClick) {
    MakeBoard(3);
    DrawBoard();
    boardOwner.clearOnClick = true;
    Press(board->Row(1), UiInputCode::kMouseRight);
    EXPECT_EQ(board->Count(), 0);
    EXPECT_EQ(board->GetSelectedIndex(), kBoardNoSelection);
}

TEST_F(BoardTest, RefillingABoardWithCheckBoxesReplacesTheirBoxes) {
    auto countBoxes = [] {
        int n = 0;
        for (int i = 0; i < kObjectListSize; ++i)
            if (OBJECT* o = ObjectAt(i); o && o->classId == kImageToggleClassId)
                ++n;
        return n;
    };
    board = new Board(10, 10, 200, 100, &boardOwner, false);
    const int widths[] = {200};
    board->SetColumns(header, 1, widths, 20);
    board->withCheckBoxes = true;
    for (int round = 0; round < 3; ++round) {
        board->Clear();
        for (int i = 0; i < 4; ++i)
            board->AddUnit(new BoardUnit(false));
        EXPECT_EQ(countBoxes(), 4);
    }
    EXPECT_EQ(board->FindCheckBoxById(2), 2);
    EXPECT_EQ(board->CountChecked(), 0);
}

// Double presses, popup choices and check-box clicks pass to the owner while the board or its
// header window is shown, the first two with the board's object slot, the last with 0.
TEST_F(BoardTest, RowMessagesReachTheOwnerOnlyWhileShown) {
    MakeBoard(2);
    header->visible = 1;
    DrawBoard();
    struct Case {
        int kind;
        intptr_t param, extra;
    } cases[] = {{BoardMessageKind::kRowDoublePress, 1, board->slotIndex},
                 {BoardMessageKind::kPopupChoice, 4, board->slotIndex},
                 {BoardMessageKind::kRowCheckBox, 1, 0}};
    for (bool shown : {true, false}) {
        board->visible = shown ? 1 : 0;
        header->visible = shown ? 1 : 0;
        for (const Case& c : cases) {
            boardOwner.got.clear();
            board->OnMessage(c.kind, c.param, 0);
            if (!shown) {
                EXPECT_TRUE(boardOwner.got.empty()) << c.kind;
                continue;
            }
            ASSERT_EQ(boardOwner.got.size(), 1u) << c.kind;
            EXPECT_EQ(boardOwner.got[0].kind, c.kind);
            EXPECT_EQ(boardOwner.got[0].param, c.param);
        }
    }
    // The extra: a recording owner of its own.
    struct Extras : INTERBASE {
        intptr_t OnMessage(int, intptr_t, intptr_t extra) override {
            extras.push_back(extra);
            return 1;
        }
        std::vector<intptr_t> extras;
    } extras;
    Board other(10, 10, 200, 100, &extras, false);
    const int widths[] = {200};
    other.SetColumns(header, 1, widths, 20);
    other.AddUnit(new BoardUnit(false));
    header->visible = 1;
    other.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    other.OnMessage(BoardMessageKind::kRowDoublePress, 0, 0);
    other.OnMessage(BoardMessageKind::kPopupChoice, 2, 0);
    other.OnMessage(BoardMessageKind::kRowCheckBox, 0, 7);
    EXPECT_EQ(extras.extras, (std::vector<intptr_t>{other.slotIndex, other.slotIndex, 0}));
}

// The slider takes the left button, follows the header window, and scrolled-off rows (the first
// one too) are hidden with their check boxes out of input; the boxes of drawn rows move up with
// the scroll, and the checked boxes are counted from the first slot.
TEST_F(BoardTest, ScrolledRowsHideAndTheirCheckBoxesFollow) {
    board = new Board(10, 10, 200, 100, &boardOwner, false);
    boardOwner.board = board;
    const int widths[] = {200};
    board->SetColumns(header, 1, widths, 20);
    board->withCheckBoxes = true;
    board->checkBoxesFollowScroll = true;
    for (int i = 0; i < 6; ++i)
        board->AddUnit(new BoardUnit(false));
    bool sliderKeyed = false;
    for (const auto& [code, object] : shell.keys)
        sliderKeyed |= code == UiInputCode::kMouseLeft && object == board->Slider();
    EXPECT_TRUE(sliderKeyed);
    DrawBoard();
    EXPECT_EQ(board->Slider()->ScreenX(), header->x + board->Slider()->x);
    board->Slider()->SetPos(100);
    DrawBoard();
    EXPECT_EQ(board->GetTopUnit(), board->Row(2));
    EXPECT_FALSE(board->Row(0)->visible);
    EXPECT_FALSE(board->RowCheckBox(0)->inputOn);
    EXPECT_TRUE(board->Row(2)->visible);
    EXPECT_TRUE(board->RowCheckBox(2)->inputOn);
    EXPECT_EQ(board->RowCheckBox(2)->x, 2 + board->x);
    EXPECT_EQ(board->RowCheckBox(3)->y, 2 + 20 * 1 + board->y);
    board->RowCheckBox(0)->SetCheck(true);
    board->RowCheckBox(4)->SetCheck(true);
    EXPECT_EQ(board->CountChecked(), 2);
    // The guild lists close every row's popup, including the first row's.
    char items[128] = "Kick";
    owner->visible = 1;
    PopupTemp popup(owner.get());
    popup.itemCount = 1;
    popup.SetItems(1, items);
    popup.Show(true, 0, 0);
    board->Row(0)->popup = &popup;
    board->Row(0)->selected = true;
    CloseRowPopups(board);
    EXPECT_FALSE(popup.IsShown());
    EXPECT_FALSE(board->Row(0)->selected);
    board->Row(0)->popup = nullptr;
}

// An icon column centres its icon both ways with format 4, across only with another odd format,
// and puts it at the column's corner with an even one.
TEST_F(BoardTest, IconsArePlacedByTheColumnFormat) {
    board = new Board(10, 10, 200, 100, &boardOwner, false);
    const int widths[] = {100};
    board->SetColumns(header, 1, widths, 30);
    auto* row = new BoardUnit(false);
    row->SetIcon(0, UiShell().LoadInterfaceTexture("base.bmp", true));  // 40 x 20
    board->AddUnit(row);
    auto iconAt = [&](uint32_t format) {
        board->columnFormats[0] = format;
        draws.calls.clear();
        DrawBoard();
        for (const fakes::UiDrawCall& c : draws.calls)
            if (c.kind == 'S')
                return std::make_pair(c.x1, c.y1);
        return std::make_pair(-1, -1);
    };
    const auto corner = iconAt(0);
    ASSERT_NE(corner.first, -1);
    EXPECT_EQ(corner.first, header->x + 10);
    struct Case {
        uint32_t format;
        int dx, dy;
    } cases[] = {{4, 30, 5}, {1, 30, 0}, {5, 30, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        const auto at = iconAt(c.format);
        EXPECT_EQ(at.first - corner.first, c.dx) << c.format;
        EXPECT_EQ(at.second - corner.second, c.dy) << c.format;
    }
}

}  // namespace
