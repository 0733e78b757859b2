#pragma once
// The one tooltip box of the screen. Controls hand their rows over in their tooltip pass; the
// renderer draws the box on its own draw turn, over every window, and forgets it until the next
// hand-over.
#include <cstdint>
#include <vector>

#include "ui/INTERBASE.h"

constexpr int kToolTipRowText = 512;
constexpr uint32_t kToolTipWhite = 0xFFFFFFFFu;  // what a row colour of -1 draws
constexpr int kToolTipRowPitch = 15;

struct ToolTipRow {
    char text[kToolTipRowText] = {};
    uint32_t color = 0xFFFFFFFFu;  // -1 draws white
};

class CToolTipRender : public INTERBASE {
public:
    explicit CToolTipRender(OBJECT* owner);
    ~CToolTipRender() override;

    // Returns the back colour. A negative last index (or INT32_MAX) changes nothing else.
    uint32_t SetToolTip(int x, int y, int width, int height, int lastIndex, const ToolTipRow* rows,
                        bool translucent);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    bool Pending() const { return pending_; }
    int BoxX() const { return boxX_; }
    int BoxY() const { return boxY_; }
    int BoxWidth() const { return boxW_; }
    int BoxHeight() const { return boxH_; }
    int RowCount() const { return rowCount_; }
    const ToolTipRow* Rows() const { return rows_.data(); }
    uint32_t SpareColor(int i) const { return spareColors_[i & 1]; }

private:
    int boxX_ = 0, boxY_ = 0, boxW_ = 0, boxH_ = 0;
    uint16_t rowCount_ = 0;
    bool pending_ = false;
    std::vector<ToolTipRow> rows_;
    uint32_t spareColors_[2] = {0xFFEBEBFFu, 0xFFFF0505u};
    uint32_t shadowColor_ = 0xFF000000u;
    uint32_t backColor_ = 0x80000000u;
    uint32_t borderColor_ = 0x82FFFFFFu;
};

// The process-wide renderer (null while there is none).
CToolTipRender* ToolTipRenderer();
void SetToolTipRenderer(CToolTipRender* renderer);
