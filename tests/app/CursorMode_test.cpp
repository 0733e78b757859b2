// The cursor-mode step of the main loop: windows ask for a mode every frame they want it, the
// step puts the matching system cursor up when the mode changed and falls back to the arrow; the
// locked modes 6 to 8 stay until a reset.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/Cursor.h"
#include "fakes/AppFakes.h"

namespace {

class CursorMode : public fakes::AppFixture {
protected:
    CursorMode() {
        ResetCursorModeForTests();
        SetCursorResourceLoader([this](int resource) -> uintptr_t {
            loaded.push_back(resource);
            const uint8_t pixel[4] = {255, 255, 255, 255};
            return handles[resource] = Window().CreateCursor(pixel, 1, 1, 0, 0);
        });
    }
    ~CursorMode() override { ResetCursorModeForTests(); }
    std::vector<int> loaded;
    std::map<int, uintptr_t> handles;  // by resource
};

TEST_F(CursorMode, AModeLastsWhileItIsAskedForAndLockedModesStay) {
    EXPECT_EQ(SetCursorMode(3), 3);
    RefreshCursorMode();
    EXPECT_EQ(Window().CurrentCursor(), handles[142]) << "mode 3 is resource 142";
    EXPECT_EQ(CurrentCursorMode(), 0) << "the step clears the mode";
    // Nobody asks again: back to the arrow on the next step.
    RefreshCursorMode();
    EXPECT_EQ(Window().CurrentCursor(), handles[108]);
    // The table is loaded once, every entry but the empty third.
    EXPECT_EQ(loaded, (std::vector<int>{108, 153, 142, 143, 144, 158, 171, 157}));

    EXPECT_EQ(SetCursorMode(7), 7);
    EXPECT_EQ(SetCursorMode(2), 7) << "a locked mode is not replaced";
    EXPECT_TRUE(IsCursorModeLocked());
    RefreshCursorMode();
    RefreshCursorMode();
    EXPECT_EQ(CurrentCursorMode(), 7) << "locked modes survive the step";
    EXPECT_EQ(Window().CurrentCursor(), handles[171]);

    ResetCursor();
    RefreshCursorMode();
    EXPECT_EQ(CurrentCursorMode(), 0);
    EXPECT_EQ(Window().CurrentCursor(), handles[108]);
    EXPECT_EQ(CursorModeHandle(2), 0u);
    EXPECT_EQ(CursorModeHandle(9), 0u);
}

TEST_F(CursorMode, TheDefaultTableIsAGeneratedArrowShownOnTheWindow) {
    SetCursorResourceLoader(nullptr);
    SetArrowCursor();
    const uintptr_t arrow = CursorModeHandle(0);
    ASSERT_NE(arrow, 0u);
    EXPECT_EQ(Window().CurrentCursor(), arrow);
    const auto* image = Window().FindCursor(arrow);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->hotX, 0);
    EXPECT_EQ(image->rgba[3], 255) << "the tip is opaque";
    EXPECT_EQ(image->rgba[(31 * 32 + 31) * 4 + 3], 0) << "the far corner is clear";
}

}  // namespace
