/*
 * Holds one tooltip between its hand-over and its drawing: SetToolTip copies the box and rows and
 * sets pending_, and the next draw message paints them and clears it. A tooltip that should stay
 * visible is therefore handed over again for each draw.
 */
#include "ui/ToolTipRender.h"

#include <climits>
#include <cstring>

#include "ui/UiDraw.h"

namespace {
CToolTipRender* g_renderer = nullptr;
}

CToolTipRender* ToolTipRenderer() {
    return g_renderer;
}

void SetToolTipRenderer(CToolTipRender* renderer) {
    g_renderer = renderer;
}

CToolTipRender::CToolTipRender(OBJECT* newOwner) {
    owner = newOwner;
    classId = ObjectClassId::kInterface;
    layer = kOverWindowsLayer;
}

CToolTipRender::~CToolTipRender() {
    DeleteOwnedObjects();
    // A renderer registered in place of this one stays registered.
    if (g_renderer == this)
        g_renderer = nullptr;
}

uint32_t CToolTipRender::SetToolTip(int nx, int ny, int w, int h, int lastIndex,
                                    const ToolTipRow* rows, bool translucent) {
    backColor_ = translucent ? 0xB4000000u : 0xFF000000u;
    // INT_MAX is refused because lastIndex + 1 below would overflow.
    if (lastIndex < 0 || lastIndex == INT_MAX || !rows)
        return backColor_;
    // The count is held in 16 bits; a larger hand-over keeps its first 65,535 rows.
    const int count = lastIndex + 1 > 0xFFFF ? 0xFFFF : lastIndex + 1;
    if (rows_.size() < static_cast<size_t>(count))
        rows_.resize(count);
    for (ToolTipRow& r : rows_)
        r = ToolTipRow{};
    for (int i = 0; i < count; ++i) {
        // Copies 511 bytes whatever the text's length and then closes the row, so an unterminated
        // source still ends within it.
        std::memcpy(rows_[i].text, rows[i].text, kToolTipRowText - 1);
        rows_[i].text[kToolTipRowText - 1] = '\0';
        rows_[i].color = rows[i].color;
    }
    rowCount_ = static_cast<uint16_t>(count);
    boxX_ = nx;
    boxY_ = ny;
    boxW_ = w;
    boxH_ = h;
    pending_ = true;
    return backColor_;
}

intptr_t CToolTipRender::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == UiMessageKind::kDraw)
        Draw();
    return 1;
}

void CToolTipRender::Draw() {
    if (!pending_)
        return;
    const int x = boxX_, y = boxY_, w = boxW_, h = boxH_;
    // The back reaches one pixel beyond the border: a box at (100, 50) of 80 by 30 is filled from
    // (96, 44) to (184, 83) and framed from (97, 45) to (183, 82).
    DrawColorRect(x - 4, y - 6, x + w + 4, y + h + 3, backColor_);
    DrawColorRect(x - 3, y - 5, x + w + 3, y - 4, borderColor_);
    DrawColorRect(x - 3, y + h + 1, x + w + 3, y + h + 2, borderColor_);
    DrawColorRect(x - 3, y - 5, x - 2, y + h + 2, borderColor_);
    DrawColorRect(x + w + 2, y - 5, x + w + 3, y + h + 2, borderColor_);
    for (int i = 0; i < rowCount_; ++i) {
        const ToolTipRow& r = rows_[i];
        const int top = y + kToolTipRowPitch * i;
        const int len = static_cast<int>(strnlen(r.text, kToolTipRowText));
        // The shadow goes first, one pixel right and down, so the row's own text covers it.
        DrawUiText(r.text, len, x + 1, top + 1, x + w + 1, top + 1 + h, UiTextFormat::kCenter,
                   shadowColor_);
        DrawUiText(r.text, len, x, top, x + w, top + h, UiTextFormat::kCenter,
                   r.color == 0xFFFFFFFFu ? kToolTipWhite : r.color);
    }
    pending_ = false;
}
