/*
 * Draws a scrolling list of rows and turns mouse messages on a row into messages to the board's
 * owner. A row tests the mouse against the rectangle that the last Draw gave it and calls its
 * board, which tells the owner first and changes the selection afterwards. The owner may refill or
 * clear the board in the middle of a click, which deletes rows, so the click path compares row
 * pointers again after that call. SetColumns has to run before rows are added, because AddUnit
 * copies the column widths into the row.
 */
#include "ui/controls/Board.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Texture.h"
#include "framework/ObjectList.h"
#include "ui/CheckBoxes.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/PopupTemp.h"

const char* const kBoardCheckOffImage = "..\\datas\\interface\\DATA\\group_check_cancel.bmp";
const char* const kBoardCheckOnImage = "..\\datas\\interface\\DATA\\group_check_ok.bmp";

namespace {

// One less than the field's size, which leaves room for the closing zero.
constexpr int kTextLimit = kBoardTextSize - 1;
constexpr int kEllipsisLength = 3;
constexpr int kCheckBoxSize = 20;
constexpr int kFontHeight = 14;

// Needs n + 1 bytes in out and at least n readable characters in text.
void CopyCut(char* out, const char* text, size_t n) {
    std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

// ---- BoardUnit ------------------------------------------------------------------------------

BoardUnit::BoardUnit(bool rightClicks) {
    classId = ObjectClassId::kBoardUnit;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
    if (rightClicks)
        UiShell().AddKeyHandler(UiInputCode::kMouseRight, this);
}

void BoardUnit::SetText(int column, const char* text, int limit) {
    SetTextPlain(column, text, limit, false);
}

// Stores the full text, cut to the field, and beside it a shortened one when the text is longer
// than limit. An empty short text tells DrawRow to draw the full one and the tooltip that nothing
// was cut. With plain set, a part in parentheses gets no special treatment.
void BoardUnit::SetTextPlain(int column, const char* text, int limit, bool plain) {
    if (column < 0 || column >= kBoardColumns)
        return;
    if (!text)
        text = "";
    const int length = static_cast<int>(std::strlen(text));
    char* shortened = shortTexts[column];
    shortened[0] = 0;
    if (limit > 3 && length > limit) {
        // The last opening parenthesis and what follows it are kept whole, and the cut is made in
        // front of them.
        const char* paren = plain ? nullptr : std::strrchr(text, '(');
        if (paren) {
            const int tail = length - static_cast<int>(paren - text);
            // With limit 20 and 25 characters of which the last 5 are the parenthesis, keep is 20
            // - 5 - 4 = 11 and the result has 11 + 3 + 5 = 19 characters.
            int keep = limit - tail - 4;
            // The whole shortened text (limit - 1 characters) must fit the 128-byte field too:
            // a long limit keeps fewer leading characters instead of running past it.
            if (keep > kTextLimit - kEllipsisLength - tail)
                keep = kTextLimit - kEllipsisLength - tail;
            // When the tail alone uses up the limit, no short text is stored and the full one is
            // drawn.
            if (keep > 0) {
                std::string s(text, static_cast<size_t>(keep));
                s += "...";
                s += paren;
                CopyCut(shortened, s.c_str(), s.size());
            }
        } else {
            // Here the dots come on top of the limit: limit 10 keeps 10 characters and gives 13.
            const int keep =
                limit < kTextLimit - kEllipsisLength ? limit : kTextLimit - kEllipsisLength;
            std::string s(text, static_cast<size_t>(keep));
            s += "...";
            CopyCut(shortened, s.c_str(), s.size());
        }
    }
    CopyCut(texts[column], text, static_cast<size_t>(length < kTextLimit ? length : kTextLimit));
    // A column shows either text or an icon, and the later call decides which.
    iconFlags[column] = 0;
    // Only grows, and bounds the columns that the tooltip looks at; SetIcon does not raise it.
    if (columnCount < column + 1)
        columnCount = column + 1;
}

void BoardUnit::SetIcon(int column, rozu::cTexture* texture) {
    if (column < 0 || column >= kBoardColumns)
        return;
    icons[column] = texture;
    iconFlags[column] = 1;
}

bool BoardUnit::OnVisibleBoard() const {
    // A board without a header window fails this test, so its rows then ignore their messages.
    return board && board->HeaderWindow() && board->HeaderVisible();
}

bool BoardUnit::IsMouseOver() const {
    return OnVisibleBoard() && CursorInRect(x, y, width, height);
}

void BoardUnit::ShowToolTip() const {
    CToolTipRender* tips = ToolTipRenderer();
    if (!tips)
        return;
    WindowManager* wm = TheWindowManager();
    // OnMessage gets here only after OnVisibleBoard has found a board, so board is not null.
    if (!wm || !wm->IsTopUnderCursor(board->HeaderWindow()) || !CursorInRect(x, y, width, height))
        return;
    std::string tip;
    int left = x, band = width;
    const int columns = columnCount < kBoardColumns ? columnCount : kBoardColumns;
    // A joined tip strings together the columns that have text, but appears only if at least one
    // of them was shortened. Otherwise the tip belongs to the one shortened column under the
    // mouse.
    if (joinedTip) {
        bool anyShort = false;
        for (int c = 0; c < columns; ++c) {
            if (!texts[c][0])
                continue;
            anyShort |= shortTexts[c][0] != 0;
            tip += texts[c];
            if (c != columns - 1)
                tip += ' ';
        }
        if (!anyShort)
            return;
    } else {
        // Walks the columns from the row's left edge, adding up widths, to find the one under the
        // mouse.
        int cx = x;
        for (int c = 0; c < columns; ++c) {
            const int w = columnWidths[c];
            if (shortTexts[c][0] && CursorInRect(cx, y, w, height)) {
                tip = texts[c];
                left = cx;
                band = w;
                break;
            }
            cx += w;
        }
        if (tip.empty())
            return;
    }
    // Cut before the width is worked out, so that the box matches the text it shows.
    if (tip.size() > static_cast<size_t>(kTextLimit))
        tip.resize(kTextLimit);
    // Counts 8 pixels a character and centres the tip over its band. With left 100, band 60 and 20
    // characters, w is 160 and tx is 100 + (60 - 160) / 2 = 50. A tip that would leave the screen
    // is aligned with the band's left or right end instead.
    const int w = 8 * static_cast<int>(tip.size());
    int tx = left + (band - w) / 2;
    if (tx < 0)
        tx = left;
    else if (tx + w > UiShell().ScreenWidth())
        tx = left + band - w;
    ToolTipRow row;
    std::snprintf(row.text, sizeof row.text, "%s", tip.c_str());
    row.color = 0xFFFFFFFFu;
    tips->SetToolTip(tx, y - 15, w, 15, 0, &row, false);
}

intptr_t BoardUnit::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!OnVisibleBoard())
        return 1;
    switch (kind) {
        case UiMessageKind::kPress: {
            if (param != UiInputCode::kMouseLeft && param != UiInputCode::kMouseRight)
                break;
            if (disabled || !CursorInRect(x, y, width, height))
                break;
            // Held in locals because the click may delete this row; no member may be read again
            // until the pointer comparison below has passed.
            Board* holder = board;
            const int index = rowIndex;
            holder->OnMessage(UiMessageKind::kClick, index, 0);
            // The owner's 1077 handler may have refilled the board and deleted this row.
            if (holder->Row(index) != this || disabled)
                break;
            // Both buttons select the row. The popup has to open after the click was handled,
            // because the board closes the popups of its visible rows while handling it.
            if (param == UiInputCode::kMouseRight) {
                rightClicked = true;
                if (popup)
                    popup->Show(true, x + 70, y);
            } else {
                rightClicked = false;
            }
            break;
        }
        case UiMessageKind::kDoublePress:
            if (!disabled && CursorInRect(x, y, width, height))
                board->OnMessage(BoardMessageKind::kRowDoublePress, rowIndex, 0);
            break;
        case BoardMessageKind::kPopupChoice:
            if (!disabled)
                board->OnMessage(BoardMessageKind::kPopupChoice, param, 0);
            break;
        case UiMessageKind::kDraw:
            // The board paints the row itself in DrawRow and sends this pass only for the tooltip.
            if (param == UiDrawPass::kToolTip)
                ShowToolTip();
            break;
        default:
            break;
    }
    return 1;
}

// ---- Board ----------------------------------------------------------------------------------

Board::Board(int nx, int ny, int w, int h, INTERBASE* owner, bool fillOff)
    : selectionFillOff(fillOff), owner_(owner) {
    this->owner = owner;
    classId = ObjectClassId::kBoard;
    SetControlArea(*this, nx, ny, w, h);
    visible = 1;
    slider_ = new SliderCtrl(x + width + 5, y + 5, 6, height - 10, 1, this, nullptr);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, slider_);
    slider_->SetPos(0);
}

Board::~Board() {
    topRow_ = nullptr;
    for (BoardUnit*& row : rows_) {
        delete row;
        row = nullptr;
    }
    // Cleared before the owned objects go, so that a call into the board meanwhile finds null,
    // which its methods test for.
    slider_ = nullptr;
    for (CCheckBaks*& box : checkBoxes_)
        box = nullptr;  // owned: deleted below
    DeleteOwnedObjects();
}

void Board::SetColumns(InterWindow* headerWindow, int columnCount, const int* widths,
                       int rowHeight) {
    rowHeight_ = rowHeight;
    header_ = headerWindow;
    if (columnCount > kBoardColumns)
        columnCount = kBoardColumns;
    // Null widths leave the earlier ones in place, as do columns past the given count. Rows
    // already on the board keep the widths they were added with.
    for (int c = 0; c < columnCount && widths; ++c)
        columnWidths_[c] = widths[c];
}

// Takes over the row: the board deletes it in Clear or in its destructor. When the result is false
// the row still belongs to the caller.
bool Board::AddUnit(BoardUnit* row) {
    if (!row)
        return false;
    int slot = -1;
    // Clear empties every slot at once, so filling the first free one leaves no gaps. Draw relies
    // on that, as it stops at the first empty slot.
    for (int i = 0; i < kBoardRows; ++i) {
        if (!rows_[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return false;
    rows_[slot] = row;
    row->rowIndex = slot;
    row->board = this;
    ++count_;
    std::memcpy(row->columnWidths, columnWidths_, sizeof columnWidths_);
    if (withCheckBoxes) {
        checkBoxesLocked = false;
        // A box left from before a Clear is replaced, not leaked, when its slot is refilled.
        if (CCheckBaks* old = checkBoxes_[slot]) {
            // Taken out of the header window first, which would otherwise keep a pointer to a
            // deleted box.
            if (header_)
                header_->RemoveControl(old);
            delete old;
            checkBoxes_[slot] = nullptr;
        }
        CCheckBaks* box = new CCheckBaks;
        // Boxes are spaced by their own 20 pixels and not by the row height: slot 3 gets 62 and 82
        // as its vertical values.
        box->Create(2, kCheckBoxSize * slot + 2, 22, kCheckBoxSize * slot + 22, this, slot,
                    kBoardCheckOffImage, kBoardCheckOnImage, nullptr);
        checkBoxes_[slot] = box;
        UiShell().AddKeyHandler(UiInputCode::kMouseLeft, box);
        if (header_)
            header_->AddControl(box);
        box->SetShow(false);
        box->SetCheck(false);
        box->boardMode = true;
        // Each box points at the board's one flag, so a single write reaches all of them.
        box->boardLocked = &checkBoxesLocked;
        // The box is placed (while drawn, over its row) inside the board's window.
        if (header_)
            box->SetParent(&header_->x, &header_->y, header_, false, true, true);
    }
    return true;
}

void Board::Clear() {
    count_ = 0;
    // Would point at a deleted row after the loop. The check boxes stay until AddUnit refills
    // their slots.
    topRow_ = nullptr;
    for (BoardUnit*& row : rows_) {
        delete row;
        row = nullptr;
    }
}

int Board::GetSelectedIndex() const {
    for (int i = 0; i < kBoardRows; ++i)
        if (rows_[i] && rows_[i]->selected)
            return i;
    return kBoardNoSelection;
}

void Board::SelectAll(bool on) {
    for (BoardUnit* row : rows_)
        if (row)
            row->selected = on;
}

int Board::CountChecked() const {
    int n = 0;
    // Boxes are created from slot 0 upwards, so the first slot without one ends the count.
    for (int i = 0; i < kBoardRows && checkBoxes_[i]; ++i)
        n += checkBoxes_[i]->checked ? 1 : 0;
    return n;
}

int Board::FindCheckBoxById(int id) const {
    for (int i = 0; i < kBoardRows; ++i)
        if (checkBoxes_[i] && checkBoxes_[i]->id == id)
            return i;
    return -1;
}

void Board::SetScrollRect(int sx, int sy, int w, int h) {
    if (slider_)
        slider_->SetRect(sx, sy, w, h);
}

void Board::ResetScroll() {
    if (slider_)
        slider_->SetPos(0);
}

int Board::GetScrollPos() const {
    return slider_ ? slider_->GetPos() : -1;
}

int Board::GetTotalColumnWidth() const {
    int sum = 0;
    for (int w : columnWidths_)
        sum += w;
    return sum;
}

bool Board::HeaderVisible() const {
    return header_ && header_->visible;
}

bool Board::HeaderInputActive() const {
    // A board without a header window has nothing to wait for and counts as active.
    return !header_ || header_->IsInputActive();
}

void Board::DrawRow(BoardUnit* row, int slot, int first, int X, int rowY) {
    row->visible = 1;
    // Draw has just switched off the input of every box; the rows that are drawn switch theirs on
    // again.
    if (CCheckBaks* box = checkBoxes_[slot])
        box->inputOn = true;
    if (slot == first)
        topRow_ = row;
    if (row->backTexture)
        DrawTexture(X, rowY, 0, 0, row->backTexture, 255);
    if (separatorAbove)
        DrawColorRect(X, rowY, X + width, rowY + 1, kBoardSeparatorColor);
    ++drawnRows_;
    // Screen coordinates, which serve as the row's hit rectangle for presses and the tooltip until
    // the next Draw.
    row->x = X;
    row->y = rowY;
    row->width = width;
    row->height = rowHeight_;
    if (checkBoxesFollowScroll && checkBoxes_[slot]) {
        CCheckBaks* box = checkBoxes_[slot];
        // Uses the board's own x and y without the header's offset, since AddUnit linked the box
        // to the header window's position. With first at 5, slot 7 lies 2 + 20 * 2 = 42 pixels
        // below y.
        box->x = 2 + x;
        box->y = 2 + kCheckBoxSize * (slot - first) + y;
        box->Draw();
    }
    if (row->selected) {
        if (row->selectedTexture)
            DrawTexture(X, rowY, 0, 0, row->selectedTexture, 255);
        else if (!selectionFillOff)
            DrawColorRect(X, rowY, X + width, rowY + rowHeight_, selectionColor);
    }
    int cx = X;
    for (int c = 0; c < kBoardColumns && cx < X + width; ++c) {
        const int cw = row->columnWidths[c];
        if (!row->iconFlags[c]) {
            const char* text = row->shortTexts[c][0] ? row->shortTexts[c] : row->texts[c];
            if (text[0]) {
                // Centres a 14-pixel line in the row: with a row height of 20, o is 3 and the text
                // runs from 3 to 17.
                const int o = (rowHeight_ - kFontHeight) / 2;
                // The shadow goes first, one pixel right and down, so that the text covers it.
                DrawUiText(text, -1, cx + 1, rowY + o + 1, cx + 1 + cw, rowY + rowHeight_ - o + 1,
                           columnFormats[c], row->shadowColor);
                // Opaque white in a column means that no colour of its own was chosen, and the
                // row's colour is used.
                const uint32_t color =
                    row->columnColors[c] == 0xFFFFFFFFu ? row->textColor : row->columnColors[c];
                DrawUiText(text, -1, cx, rowY + o, cx + cw, rowY + rowHeight_ - o, columnFormats[c],
                           color);
            }
        } else if (row->icons[c]) {
            // Icons are placed the same way in every column (only column 0 carries one).
            const int iw = static_cast<int>(row->icons[c]->Info().width);
            const int ih = static_cast<int>(row->icons[c]->Info().height);
            const uint32_t format = columnFormats[c];
            int ix = cx, iy = rowY;
            // Only the exact value 4 centres the icon both ways. Another value with the lowest bit
            // set, such as 5, centres it across and leaves it at the row's top.
            if (format == 4) {
                ix = cx + (cw - iw) / 2;
                iy = rowY + (rowHeight_ - ih) / 2;
            } else if (format & 1) {
                ix = cx + (cw - iw) / 2;
            }
            DrawTexture(ix, iy, 0, 0, row->icons[c], 255);
        }
        cx += cw;
    }
    // Painted after the texts and icons so that it covers them as well.
    if (row->disabled)
        DrawColorRect(X, rowY, X + width, rowY + rowHeight_, kBoardDisabledOverlay);
    // Comes after the row's rectangle was stored, which the tooltip test reads.
    row->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
}

void Board::Draw() {
    if (drawSlider && slider_)
        slider_->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    int X = x, Y = y;
    if (header_) {
        X += header_->x;
        Y += header_->y;
        if (slider_)
            slider_->LinkParent(&header_->x, &header_->y);
    }
    const int step = slider_ ? slider_->GetStep() : 0;
    int first = step != 0 && slider_ ? slider_->GetPos() / step : 0;
    // Keeps the last page full, using the number of rows the previous Draw managed: with 30 rows
    // and 10 drawn, first is at most 20. When all rows fit, the limit is 0.
    if (count_ - drawnRows_ < first)
        first = count_ - drawnRows_;
    if (first < 0)
        first = 0;
    // Rows scrolled out of view stay hidden after this, and a click on a row that is not visible
    // is dropped in OnMessage.
    for (int i = 0; i < kBoardRows; ++i) {
        if (rows_[i])
            rows_[i]->visible = 0;
        if (checkBoxes_[i])
            checkBoxes_[i]->inputOn = false;
    }
    drawnRows_ = 0;
    int rowY = Y;
    // Without a height rowY would not advance, and the rows would land on top of each other.
    if (rowHeight_ > 0) {
        for (int slot = first; slot < kBoardRows && rows_[slot]; ++slot) {
            // A row that just reaches the bottom edge is left out: a height of 100 with rows of 20
            // shows four, since 80 + 20 is not below 100.
            if (rowY + rowHeight_ >= Y + height)
                break;
            DrawRow(rows_[slot], slot, first, X, rowY);
            rowY += rowHeight_;
        }
    }
    if (separatorAfter)
        DrawColorRect(X, rowY, X + width, rowY + 1, kBoardSeparatorColor);
    if (slider_) {
        // With a step of 1, the slider's position is the index of the first row.
        slider_->SetStep(1);
        if (drawnRows_ < count_)
            slider_->Enable(true);
    }
}

intptr_t Board::OnMessage(int kind, intptr_t param, intptr_t) {
    const bool shown = HeaderVisible() || visible;
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain && shown)
                Draw();
            break;
        case UiMessageKind::kClick: {
            if (!visible || !HeaderInputActive() || !ValidRow(param))
                break;
            BoardUnit* clicked = rows_[param];
            if (!clicked || !clicked->visible)
                break;
            // The owner hears of the click while the old selection still stands, so
            // GetSelectedIndex called from its handler does not yet give the clicked row.
            if (owner_)
                owner_->OnMessage(BoardMessageKind::kRowClicked, param, slotIndex);
            // Reads the table afresh, since the owner may have replaced the rows.
            for (BoardUnit* row : rows_) {
                if (!row)
                    continue;
                row->selected = false;
                if (row->visible && row->popup)
                    row->popup->Show(false, 0, 0);
            }
            // The owner may have cleared the board while it handled the click.
            if (rows_[param] == clicked)
                clicked->selected = true;
            break;
        }
        case BoardMessageKind::kRowDoublePress:
            // Passed on without touching the selection, which the single click handles.
            if (shown && ValidRow(param) && rows_[param] && rows_[param]->visible && owner_)
                owner_->OnMessage(BoardMessageKind::kRowDoublePress, param, slotIndex);
            break;
        case BoardMessageKind::kPopupChoice:
            if (shown && owner_)
                owner_->OnMessage(BoardMessageKind::kPopupChoice, param, slotIndex);
            break;
        // The last value is 0 here, where the other messages to the owner carry the board's
        // slotIndex.
        case BoardMessageKind::kRowCheckBox:
            if (shown && owner_)
                owner_->OnMessage(BoardMessageKind::kRowCheckBox, param, 0);
            break;
        default:
            break;
    }
    return 1;
}

// Also drops the selection and the right-click mark of each row. Rows fill the slots from 0
// without gaps, so Count reaches them all.
void CloseRowPopups(Board* board) {
    if (!board)
        return;
    for (int i = 0; i < board->Count(); ++i)
        if (BoardUnit* row = board->Row(i)) {
            if (row->popup)
                row->popup->Show(false, 0, 0);
            row->rightClicked = false;
            row->selected = false;
        }
}
