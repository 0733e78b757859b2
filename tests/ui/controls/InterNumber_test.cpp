#include "ui/controls/InterNumber.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "ui/UiTestEnv.h"

namespace {

struct NumberTest : UiTest {
    NumberTest() {
        for (int v = 0; v <= 10; ++v) {
            char path[64];
            std::snprintf(path, sizeof path, "..\\datas\\interface\\data\\n_%d.bmp", v);
            shell.AddImage(path, 8, 12, static_cast<uint8_t>(0x10 + v));
            paths.push_back(path);
        }
    }
    static std::vector<int> Places(const InterNumber& n) {
        std::vector<int> p;
        for (int i = 0; i < n.ShownDigits(); ++i)
            p.push_back(n.Digit(i));
        return p;
    }
    std::vector<std::string> paths;
};

TEST_F(NumberTest, PlacesOfSignedFixedAndExtremeValues) {
    struct Case {
        int64_t value;
        bool fixed;
        int count;
        std::vector<int> places;
    };
    const std::vector<Case> cases = {
        {-305, false, 0, {5, 0, 3, 10}},
        {42, true, 5, {2, 4, 0, 0, 0}},
        {-42, true, 5, {2, 4, 0, 0, 0, 10}},
        {0, false, 0, {0}},
        {1000000, false, 0, {0, 0, 0, 0, 0, 0, 1}},
        // The most negative value: its magnitude 9223372036854775808 in 18 places (the lowest
        // 18 digits) and the sign.
        {INT64_MIN, false, 0, {8, 0, 8, 5, 7, 7, 4, 5, 8, 6, 3, 0, 2, 7, 3, 3, 2, 2, 10}},
        {7, true, 40, std::vector<int>{7}},  // the fixed count is held to 18
    };
    for (const Case& c : cases) {
        InterNumber n(0, 0, 100, 20, nullptr, 1, 8, 12, 0xFF0000, 255, 0, 0, c.fixed, c.count);
        n.SetNumber(c.value);
        std::vector<int> want = c.places;
        if (c.count == 40)
            want.resize(18, 0);
        EXPECT_EQ(Places(n), want) << c.value;
    }
    InterNumber n(0, 0, 100, 20, nullptr, 1, 8, 12, 0, 0, 0, 0, false, 0);
    n.SetNumber(INT64_MIN);
    EXPECT_EQ(n.Magnitude(), 9223372036854775808ull);
    // Repeated negative values keep one sign.
    InterNumber f(0, 0, 100, 20, nullptr, 1, 8, 12, 0, 0, 0, 0, true, 5);
    f.SetNumber(-1);
    f.SetNumber(-1);
    EXPECT_EQ(Places(f), (std::vector<int>{1, 0, 0, 0, 0, 10}));
}

TEST_F(NumberTest, DrawsRightToLeftTintedWithBorderAndAlignment) {
    InterWindow* frame = Frame(100, 50);
    InterNumber n(10, 5, 80, 20, frame, 2, 8, 12, 0x00FF00, 0x80, 1.0f, 0, false, 0);
    EXPECT_EQ(n.Color(), 0x8000FF00u);
    n.SetNumber(-12);
    n.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    // Three places, each a black quad and a shrunk coloured one; the first drawn is digit 0 at
    // the right: left alignment puts it at X + step * (shown - 1).
    ASSERT_EQ(draws.calls.size(), 6u);
    const int X = 110, step = 10;
    EXPECT_EQ(draws.calls[0].x1, X + 2 * step);
    EXPECT_EQ(draws.calls[0].y1, 55);
    EXPECT_EQ(draws.calls[0].color, 0x80000000u);
    EXPECT_EQ(draws.calls[1].x1, X + 2 * step + 1);
    EXPECT_EQ(draws.calls[1].color, 0x8000FF00u);
    EXPECT_FLOAT_EQ(draws.calls[1].sx, 6.0f / 8.0f);
    EXPECT_EQ(draws.calls[0].texture, shell.DeviceTextureOf(paths[2]));
    EXPECT_EQ(draws.calls[4].texture, shell.DeviceTextureOf(paths[10]));
    EXPECT_EQ(draws.calls[4].x1, X);

    // Right alignment starts at the right edge; a hidden frame draws nothing.
    InterNumber r(0, 0, 80, 20, nullptr, -2, 8, 12, 0xFFFFFF, 255, 0, 2, false, 0);
    r.SetNumber(5);
    draws.calls.clear();
    r.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.calls.size(), 1u);
    EXPECT_EQ(draws.calls[0].x1, 80 - 8 + 2);
    frame->visible = 0;
    draws.calls.clear();
    n.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_TRUE(draws.calls.empty());
}

}  // namespace
