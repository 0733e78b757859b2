#pragma once
// The item tooltip: a column of up to 50 coloured rows built anew in every tooltip pass while the
// mouse rests on an item icon, from the item, the own character (or the inspected player of the
// look-around list), the text table and the data tables, then handed to the tooltip renderer.
// The builder is split by row group: title and the rows before the attack (ItemTooltip.cpp),
// stats, options and enhancement (ItemTooltipStats.cpp), and the closing rows
// (ItemTooltipClosing.cpp); all of them work on one TooltipBuild.
#include <cstdint>

#include "ui/ToolTipRender.h"

class ItemClass;

constexpr int kItemTooltipRows = 50;
constexpr int kItemTooltipLastRow = kItemTooltipRows - 1;

namespace tipcolour {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0505u;
constexpr uint32_t kBlue = 0xFF7878FFu;
constexpr uint32_t kCream = 0xFFFCDC99u;
constexpr uint32_t kGold = 0xFFF8F400u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kGreen = 0xFF35DE35u;
constexpr uint32_t kPaleBlue = 0xFFACE9FEu;
constexpr uint32_t kOrange = 0xFFFF6400u;
constexpr uint32_t kBrown = 0xFFB9645Au;
constexpr uint32_t kLime = 0xFF99FF55u;
constexpr uint32_t kMagenta = 0xFFC800C8u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kLightGreen = 0xFF4BC84Bu;
}  // namespace tipcolour

// The 26 fixed colours a few rows take by index.
extern const uint32_t kItemTooltipPalette[26];

// The rows of one build. Adding a row moves `last` on; a build that would pass row 49 stops
// there: further rows are written into a scratch row that is never shown, so a long description
// or a large set cannot write past the column.
class TooltipBuild {
public:
    TooltipBuild();
    // Row last + 1 becomes the last row, in the colour; its text buffer (512 bytes).
    char* Add(uint32_t colour = tipcolour::kWhite);
    // Row last + k without moving last (k >= 1), or the scratch row past the column.
    char* Ahead(int k, uint32_t colour = tipcolour::kWhite);
    // last += k, kept at row 49 at most.
    void Advance(int k);
    char* Row(int i);
    const char* Row(int i) const;
    void SetColour(int i, uint32_t colour);
    uint32_t Colour(int i) const;
    int Last() const { return last_; }
    // True once a row was dropped at the end of the column.
    bool Overfull() const { return overfull_; }
    // Takes the row just added back (nothing when that addition was dropped).
    void TakeBack();
    // The rows 0..last as the renderer takes them.
    void CopyTo(ToolTipRow* out) const;

private:
    char rows_[kItemTooltipRows][kToolTipRowText];
    uint32_t colours_[kItemTooltipRows];
    char scratch_[kToolTipRowText];
    int last_ = 0;
    bool overfull_ = false;
    bool lastDropped_ = false;
};

// Builds the rows of the item's tooltip (lookAround: the look-around list's form, compared with
// the inspected player). Writes back what the build keeps in the item (remaining seconds, the
// expired shade, the penalty percent, a cleared expiry).
void BuildItemTooltip(ItemClass& item, bool lookAround, TooltipBuild& out);

// The box of a built column for the mouse position (x, y): left, top, width and height.
struct TooltipBox {
    int left = 0, top = 0, width = 0, height = 0;
};
TooltipBox PlaceItemTooltip(const TooltipBuild& rows, int x, int y, int screenWidth,
                            int screenHeight);

// The text number of the grade word of a gauge value.
int GaugeTierText(int32_t value);

// The enhancement bonus tables, indexed by the effective enhancement level 0..14 (clamped).
struct EnhanceBonusTables {
    int16_t W1[15], W2[15];
    int8_t W3[15][5];
    int8_t G[15], X[15];
    int16_t A1[15], A2[15], B1[15], B2[15];
    int8_t Y[15], Z[15];
    int16_t P1[15], P2[15];
    int16_t U1[15], U2[15], U3[15], U4[15];
    // The tables of parts 6, 7 and 8 by level tier L (0..8) and enhancement amount (0..14).
    int16_t E1[9][15], E2[9][15], E3[9][15];

    static void Build();
    static const EnhanceBonusTables& Get();
    static int Clamp(int t) { return t < 0 ? 0 : t > 14 ? 14 : t; }
    // How many of the level thresholds 10, 35, 60, 80, 100, 115, 120, 130 the level reaches.
    static int LevelTier(int requiredLevel);
};

// The enhancement effects by level n = index + 1 (index 0..24).
struct EnhanceEffectTables {
    // Effects 0..5 of weapons and armour; the whole-number effects hold whole values.
    float weapon[25][6];
    float armour[25][6];

    static void Build();
    static const EnhanceEffectTables& Get();
};
