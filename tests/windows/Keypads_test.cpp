// The on-screen keypads (places of the digit keys, typing, the hidden state) and the age marks
// (layout by screen width, marks by mode).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "fakes/LoginFakes.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/InterKeyboard.h"
#include "windows/pregame/PregameSystem.h"

namespace {

// Holds the fake login world and a string that collects what the keypads type. GoogleTest builds a
// new fixture object for each test, so typed starts empty every time.
class KeypadTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>();
        // The key code comes as an int and is narrowed to a char, so control keys land in typed as
        // \b, \t and \r beside the digits.
        SetKeypadTyper([this](int ch) { typed.push_back(static_cast<char>(ch)); });
    }
    void TearDown() override { world.reset(); }
    std::unique_ptr<logintest::LoginWorld> world;
    std::string typed;
};

TEST_F(KeypadTest, UnshuffledDigitKeysStandInTheirOwnPlaces) {
    PregameRandom random(7);
    // With false as the second argument the digits keep their order, so slotDigit[k] is k whatever
    // the seed is.
    InterKeyboardNumOnly pad(nullptr, false, random);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(pad.slotDigit[k], k);
        EXPECT_EQ(pad.digitButtons[k]->id, k);
        int r[4];
        NumericKeyPlace(k, r);
        EXPECT_EQ(pad.digitButtons[k]->x, r[0]) << k;
        EXPECT_EQ(pad.digitButtons[k]->y, r[1]) << k;
    }
    int r[4];
    // The four numbers are left, top, right and bottom. Key 5 spans 44 to 75 and 53 to 83, so it
    // is 31 wide and 30 high; key 0 starts 64 pixels below it, at 117.
    NumericKeyPlace(5, r);
    EXPECT_EQ(r[0], 44);
    EXPECT_EQ(r[1], 53);
    EXPECT_EQ(r[2], 75);
    EXPECT_EQ(r[3], 83);
    NumericKeyPlace(0, r);
    EXPECT_EQ(r[1], 117);
}

TEST_F(KeypadTest, ShuffledKeysHoldEveryDigitOnceAndDifferBySeed) {
    std::set<std::string> layouts;
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        PregameRandom random(seed);
        InterKeyboardNumOnly pad(nullptr, true, random);
        std::string layout;
        for (int k = 0; k < 10; ++k)
            layout += char('0' + pad.slotDigit[k]);
        std::string sorted = layout;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "0123456789") << layout;
        // PlaceOf reverses slotDigit: digitButtons is indexed by place, while a button's id is its
        // digit. If the shuffle puts 7 at place 2, PlaceOf(7) is 2 and digitButtons[2]->id is 7.
        for (int d = 0; d < 10; ++d)
            EXPECT_EQ(pad.digitButtons[pad.PlaceOf(d)]->id, d);
        layouts.insert(layout);
    }
    // Two different layouts among the four seeds are enough, so a chance match between two seeds
    // does not fail the test.
    EXPECT_GT(layouts.size(), 1u);
}

TEST_F(KeypadTest, KeysTypeOnlyWhileShown) {
    PregameRandom random(5);
    InterKeyboardNumOnly pad(nullptr, true, random);
    pad.OnMessage(UiMessageKind::kClick, 3, 0);
    EXPECT_EQ(typed, "") << "hidden: keys do nothing";
    pad.Show(true);
    EXPECT_TRUE(pad.frame->visible);
    // A click carries the digit itself and not the place, so the shuffled pad still types 309 for
    // the ids 3, 0 and 9.
    for (int id : {3, 0, 9, InterKeyboardNumOnly::kDeleteKey, InterKeyboardNumOnly::kTabKey,
                   InterKeyboardNumOnly::kEnterKey})
        pad.OnMessage(UiMessageKind::kClick, id, 0);
    EXPECT_EQ(typed, std::string("309\b\t\r"));
    pad.Show(false);
    EXPECT_FALSE(pad.frame->visible);
}

TEST_F(KeypadTest, FullKeyboardShiftsAndPlacesEveryKeyOnce) {
    PregameRandom random(11);
    InterKeyboard board(nullptr, random);
    // 47 distinct numbers with 0 as the lowest and 46 as the highest leave no gap, so every key
    // has a slot.
    std::set<int> keys(std::begin(board.slotKey), std::end(board.slotKey));
    EXPECT_EQ(keys.size(), 47u);
    EXPECT_EQ(*keys.begin(), 0);
    EXPECT_EQ(*keys.rbegin(), 46);
    board.Show(true);
    board.OnMessage(UiMessageKind::kClick, 14, 0);  // Q q
    // Shift stays on after a key is typed: this one click changes both q to Q and 1 to !.
    board.OnMessage(UiMessageKind::kClick, InterKeyboard::kShiftKey, 0);
    board.OnMessage(UiMessageKind::kClick, 14, 0);
    board.OnMessage(UiMessageKind::kClick, 1, 0);  // ! 1
    board.OnMessage(UiMessageKind::kClick, InterKeyboard::kSpaceKey, 0);
    EXPECT_EQ(typed, "qQ! ");
}

// ---- age marks ------------------------------------------------------------------------------

TEST_F(KeypadTest, AgeMarksSitTenPixelsFromTheRightEdgeInEveryWidth) {
    world->shell.AddImage(kAgeAllImage, 40, 48);
    world->shell.AddImage(kAgeFifteenImage, 40, 48);
    world->shell.AddImage(kAgeForceImage, 40, 48);
    world->shell.AddImage(kAgeNoticeImage, 100, 20);
    struct Case {
        int width, markW, markX;
    } cases[] = {{1024, 40, 1024 - 120 - 10}, {1280, 50, 1280 - 150 - 10}};
    for (const Case& c : cases) {
        // The width must be set before the marks are built. For 1280 the scale is 1.25, so a 40
        // pixel picture becomes 50 wide and three of them start at 1280 - 150 - 10 = 1120.
        world->shell.screenW = c.width;
        InterAge age(0, nullptr, 0);
        EXPECT_EQ(age.markW, c.markW);
        EXPECT_EQ(age.markX, c.markX);
        EXPECT_EQ(age.markY, 10);
        EXPECT_EQ(age.markX + 3 * age.markW, c.width - 10);
        const void* all = world->shell.DeviceTextureOf(kAgeAllImage);
        const void* fifteen = world->shell.DeviceTextureOf(kAgeFifteenImage);
        const void* force = world->shell.DeviceTextureOf(kAgeForceImage);
        const void* notice = world->shell.DeviceTextureOf(kAgeNoticeImage);
        struct Mode {
            int mode;
            // Places count from the left. Two marks take places 1 and 2, which keeps them against
            // the right edge and leaves place 0 empty.
            std::vector<std::pair<const void*, int>> marks;  // texture, place
        } modes[] = {{0, {{force, 0}, {all, 1}, {fifteen, 2}}},
                     {1, {{force, 1}, {all, 2}}},
                     {2, {{force, 1}, {fifteen, 2}}},
                     {3, {}}};
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::to_string(c.width) + " mode " + std::to_string(m.mode));
            age.mode = static_cast<uint8_t>(m.mode);
            world->draws.calls.clear();
            age.Draw();
            // The extra call is the notice, which is drawn last in every mode, even in mode 3
            // where no mark is shown.
            ASSERT_EQ(world->draws.calls.size(), m.marks.size() + 1);
            for (size_t i = 0; i < m.marks.size(); ++i) {
                const auto& call = world->draws.calls[i];
                EXPECT_EQ(call.texture, m.marks[i].first);
                EXPECT_EQ(call.x1, age.markX + m.marks[i].second * age.markW);
                EXPECT_FLOAT_EQ(call.sx, c.width / 1024.0f);
            }
            const auto& last = world->draws.calls.back();
            EXPECT_EQ(last.texture, notice);
            EXPECT_EQ(last.x1, age.markX + 30);
            EXPECT_EQ(last.y1, age.markY + age.markH + 10 + 1);
        }
        InterAge raised(1, nullptr, 1);
        // With 1 as first and last argument the marks start at 30 instead of 10, which is 20
        // pixels further down the screen.
        EXPECT_EQ(raised.markY, 30);
    }
}

}  // namespace
