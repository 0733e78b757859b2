#include "ui/ToolTipRender.h"

#include <cstring>

#include "UiTestEnv.h"

namespace {

using ToolTipTest = UiTest;

std::vector<ToolTipRow> Rows(std::initializer_list<std::pair<const char*, uint32_t>> list) {
    std::vector<ToolTipRow> rows;
    for (auto& [text, color] : list) {
        ToolTipRow r;
        std::snprintf(r.text, sizeof r.text, "%s", text);
        r.color = color;
        rows.push_back(r);
    }
    return rows;
}

TEST_F(ToolTipTest, DrawsTheBoxBorderAndShadowedRowsOnce) {
    auto rows = Rows({{"white", 0xFFFFFFFFu}, {"red", 0xFFFF0000u}});
    EXPECT_EQ(tips->SetToolTip(100, 200, 50, 30, 1, rows.data(), true), 0xB4000000u);
    tips->OnMessage(UiMessageKind::kDraw, 1, 0);
    ASSERT_EQ(draws.calls.size(), 9u);
    auto rect = [&](int i) {
        auto& c = draws.calls[i];
        return std::vector<int>{c.x1, c.y1, c.x2, c.y2};
    };
    EXPECT_EQ(rect(0), (std::vector<int>{96, 194, 154, 233}));
    EXPECT_EQ(draws.calls[0].color, 0xB4000000u);
    EXPECT_EQ(rect(1), (std::vector<int>{97, 195, 153, 196}));   // top border
    EXPECT_EQ(rect(2), (std::vector<int>{97, 231, 153, 232}));   // bottom
    EXPECT_EQ(rect(3), (std::vector<int>{97, 195, 98, 232}));    // left
    EXPECT_EQ(rect(4), (std::vector<int>{152, 195, 153, 232}));  // right
    EXPECT_EQ(draws.calls[4].color, 0x82FFFFFFu);
    // Each row: a black shadow one pixel down and right, then the text; rows 15 pixels apart.
    EXPECT_EQ(draws.calls[5].color, 0xFF000000u);
    EXPECT_EQ(rect(5)[0], 101);
    EXPECT_EQ(rect(5)[1], 201);
    EXPECT_EQ(draws.calls[6].color, 0xFFFFFFFFu);
    EXPECT_EQ(draws.calls[8].text, "red");
    EXPECT_EQ(draws.calls[8].color, 0xFFFF0000u);
    EXPECT_EQ(draws.calls[8].y1, 215);
    // Nothing handed over this frame: nothing drawn.
    draws.calls.clear();
    tips->Draw();
    EXPECT_TRUE(draws.calls.empty());
}

TEST_F(ToolTipTest, TheLastHandOverOfAFrameWins) {
    auto first = Rows({{"a", 0xFFFFFFFFu}, {"b", 0xFFFFFFFFu}, {"c", 0xFFFFFFFFu}});
    auto second = Rows({{"z", 0xFFFFFFFFu}});
    tips->SetToolTip(0, 20, 10, 10, 2, first.data(), false);
    tips->SetToolTip(300, 20, 10, 10, 0, second.data(), false);
    tips->Draw();
    EXPECT_EQ(draws.calls[0].x1, 296);
    EXPECT_EQ(draws.Count('T'), 2);
    // A negative last index changes only the back colour.
    tips->SetToolTip(0, 0, 1, 1, 2, first.data(), false);
    EXPECT_EQ(tips->SetToolTip(5, 5, 5, 5, -1, second.data(), true), 0xB4000000u);
    EXPECT_EQ(tips->BoxX(), 0);
    EXPECT_EQ(tips->RowCount(), 3);
}

TEST_F(ToolTipTest, AnUnterminatedRowIsCutAtItsEnd) {
    ToolTipRow row;
    std::memset(row.text, 'x', sizeof row.text);
    tips->SetToolTip(10, 10, 10, 10, 0, &row, false);
    tips->Draw();
    EXPECT_EQ(draws.calls.back().text.size(), static_cast<size_t>(kToolTipRowText - 1));
}

}  // namespace
