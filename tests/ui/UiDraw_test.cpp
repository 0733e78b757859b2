#include "ui/UiDraw.h"

#include "UiTestEnv.h"
#include "core/Texture.h"

namespace {

using DrawTest = UiTest;

TEST_F(DrawTest, TexturesAreRefusedOnlyWhenNullOrWithoutDeviceData) {
    DrawTexture(0, 0, 0, 0, nullptr, 255);
    rozu::cTexture empty;  // a real handle that holds no device texture
    DrawTexture(0, 0, 0, 0, &empty, 255);
    DrawTextureScaled(0, 0, 10, 10, &empty, 255);
    EXPECT_TRUE(draws.calls.empty());

    // Any address of a live texture draws: nothing is judged from the pointer's value.
    rozu::cTexture* t = shell.LoadInterfaceTexture("base.bmp", true);
    ASSERT_NE(t, nullptr);
    DrawTexture(5, 6, 999, 999, t, 128);
    DrawTextureAlpha(5, 6, 0, 0, t, 0x40, 255);
    DrawTextureScaled(1, 2, 80, 10, t, 255);
    ASSERT_EQ(draws.calls.size(), 3u);
    EXPECT_EQ(draws.calls[0].y1, 7);  // one pixel down
    EXPECT_EQ(draws.calls[0].color, 0xFF808080u);
    EXPECT_EQ(draws.calls[1].color, 0x40FFFFFFu);
    EXPECT_FLOAT_EQ(draws.calls[2].sx, 2.0f);
    EXPECT_FLOAT_EQ(draws.calls[2].sy, 0.5f);
}

TEST_F(DrawTest, RectanglesFarOffScreenAreSkipped) {
    struct Case {
        int x1, y1, x2, y2;
        bool drawn;
    };
    const Case cases[] = {
        {-10, 0, 10, 10, true},  {-801, 0, 10, 10, false}, {-800, 0, 10, 10, true},
        {0, 0, 1600, 10, false}, {0, 0, 1599, 10, true},   {0, -601, 10, 10, false},
        {0, 0, 10, 1200, false},
    };
    for (const Case& c : cases) {
        draws.calls.clear();
        DrawColorRect(c.x1, c.y1, c.x2, c.y2, 0xFF00FF00u);
        EXPECT_EQ(draws.calls.size(), c.drawn ? 1u : 0u) << c.x1 << "," << c.y1 << " " << c.x2;
    }
    draws.calls.clear();
    DrawShadeRect(0, 0, 5, 5, 0x80, 0x10);
    EXPECT_EQ(draws.calls[0].color, 0x80101010u);
    DrawUiText("", 0, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(draws.calls.size(), 1u);
}

TEST_F(DrawTest, DeviceRendererDrawsOnTheNullDevice) {
    SetUiRenderer(nullptr);
    const int before = shell.device.CountLog("DrawPrimitiveUP");
    shell.device.device->BeginScene();
    DrawColorRect(0, 0, 10, 10, 0xFFFFFFFFu);
    shell.device.device->EndScene();
    EXPECT_GT(shell.device.CountLog("DrawPrimitiveUP"), before);
    SetUiRenderer(&draws);
}

TEST_F(DrawTest, HoverNotifiesOnTheEdges) {
    INTERBASE control;
    control.x = 10;
    control.y = 10;
    control.width = 20;
    control.height = 5;
    Mouse(30, 15);
    control.NotifyHover();
    EXPECT_EQ(cursor->hoveredSlot, control.slotIndex);
    Mouse(31, 15);
    EXPECT_FALSE(control.NotifyHoverInRect(10, 10, 30, 15));
}

}  // namespace
