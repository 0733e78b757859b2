#pragma once
// The interface's table: up to 512 rows of up to 8 columns of text or an icon, one selected row,
// a vertical slider that scrolls the rows and optionally a check box on every row. A row can
// carry a context popup that opens on a right click. The owner fills the rows, draws the board
// and hears about clicks (1077), double presses (1049), popup choices (1078) and row check
// boxes (1126).
#include <cstdint>

#include "ui/INTERBASE.h"

class CCheckBaks;
class InterWindow;
class PopupTemp;
class SliderCtrl;
namespace rozu {
class cTexture;
}

constexpr int kBoardRows = 512;
constexpr int kBoardColumns = 8;
constexpr int kBoardTextSize = 128;
constexpr int kBoardNoSelection = 512;
constexpr uint32_t kBoardSeparatorColor = 0x3CFFFFFFu;
constexpr uint32_t kBoardDisabledOverlay = 0x64000000u;

namespace BoardMessageKind {
constexpr int kRowClicked = 1077;
constexpr int kRowDoublePress = 1049;
constexpr int kPopupChoice = 1078;
constexpr int kRowCheckBox = 1126;
}  // namespace BoardMessageKind

extern const char* const kBoardCheckOffImage;
extern const char* const kBoardCheckOnImage;

class Board;

class BoardUnit : public INTERBASE {
public:
    explicit BoardUnit(bool rightClicks);
    ~BoardUnit() override = default;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetText(int column, const char* text, int limit);
    void SetTextPlain(int column, const char* text, int limit, bool plain);
    void SetIcon(int column, rozu::cTexture* texture);
    void SetJoinedTip(bool on) { joinedTip = on; }
    bool IsMouseOver() const;
    void SetBackTexture(rozu::cTexture* texture) { backTexture = texture; }
    void SetSelectedTexture(rozu::cTexture* texture) { selectedTexture = texture; }
    void SetSelected(bool on) { selected = on; }
    const char* Text(int column) const {
        return column >= 0 && column < kBoardColumns ? texts[column] : nullptr;
    }
    const char* ShortText(int column) const {
        return column >= 0 && column < kBoardColumns ? shortTexts[column] : nullptr;
    }

    int32_t rowIndex = 0;
    int32_t key = 0;
    int32_t columnCount = 0;
    int32_t value = 0;
    bool selected = false, disabled = false, rightClicked = false;
    char texts[kBoardColumns][kBoardTextSize] = {};
    char shortTexts[kBoardColumns][kBoardTextSize] = {};
    rozu::cTexture* icons[kBoardColumns] = {};
    int32_t iconFlags[kBoardColumns] = {};
    rozu::cTexture* backTexture = nullptr;
    rozu::cTexture* selectedTexture = nullptr;
    uint32_t textColor = 0xFFFFFFFFu;
    uint32_t shadowColor = 0xFF000000u;
    uint32_t columnColors[kBoardColumns] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                            0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Board* board = nullptr;
    PopupTemp* popup = nullptr;
    int32_t columnWidths[kBoardColumns] = {};
    bool joinedTip = false;

private:
    bool OnVisibleBoard() const;
    void ShowToolTip() const;
};

class Board : public INTERBASE {
public:
    Board(int x, int y, int width, int height, INTERBASE* owner, bool selectionFillOff);
    ~Board() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // At most 8 widths are taken.
    void SetColumns(InterWindow* headerWindow, int columnCount, const int* widths, int rowHeight);
    // False when the board is full (the caller keeps the row) or the row is null.
    bool AddUnit(BoardUnit* row);
    void Clear();
    int GetSelectedIndex() const;
    void SelectAll(bool on);
    int CountChecked() const;
    int FindCheckBoxById(int id) const;
    BoardUnit* GetTopUnit() const { return topRow_; }
    void ClearTopUnit() { topRow_ = nullptr; }
    void SetScrollRect(int x, int y, int width, int height);
    void ResetScroll();
    int GetScrollPos() const;
    int GetTotalColumnWidth() const;
    int GetRowHeight() const { return rowHeight_; }
    int GetVisibleRows() const { return rowHeight_ > 0 ? height / rowHeight_ : 0; }
    void Draw();

    BoardUnit* Row(int i) const { return i >= 0 && i < kBoardRows ? rows_[i] : nullptr; }
    CCheckBaks* RowCheckBox(int i) const {
        return i >= 0 && i < kBoardRows ? checkBoxes_[i] : nullptr;
    }
    int Count() const { return count_; }
    int DrawnRows() const { return drawnRows_; }
    InterWindow* HeaderWindow() const { return header_; }
    SliderCtrl* Slider() const { return slider_; }
    bool HeaderVisible() const;
    bool HeaderInputActive() const;

    bool selectionFillOff;
    bool checkBoxesLocked = false;
    bool checkBoxesFollowScroll = false;
    bool withCheckBoxes = false;
    bool separatorAbove = false;
    bool separatorAfter = false;
    uint32_t columnFormats[kBoardColumns] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t selectionColor = 0x64FFFFFFu;
    bool drawSlider = true;

private:
    void DrawRow(BoardUnit* row, int slot, int first, int X, int rowY);
    static bool ValidRow(intptr_t index) { return index >= 0 && index < kBoardRows; }

    BoardUnit* topRow_ = nullptr;
    BoardUnit* rows_[kBoardRows] = {};
    CCheckBaks* checkBoxes_[kBoardRows] = {};
    INTERBASE* owner_;
    int32_t count_ = 0;
    InterWindow* header_ = nullptr;
    SliderCtrl* slider_ = nullptr;
    int32_t rowHeight_ = 0;
    int32_t columnWidths_[kBoardColumns] = {};
    int32_t drawnRows_ = 0;
};

// Hides every row's context popup and clears the rows' right-click and selection marks (the
// member lists of the guild windows close their grade menus this way).
void CloseRowPopups(Board* board);
