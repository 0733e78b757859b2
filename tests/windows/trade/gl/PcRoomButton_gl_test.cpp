// The PC-room benefit button on the GL backend at 1024 x 768: shown, it sits 25 pixels above
// the chat box the HUD reports, in its folded picture; a click unfolds it (the other picture)
// and its tip is drawn above it, clear of the chat box.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/hud/HudActions.h"
#include "windows/trade/web/InterPcRoomBenefit.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kOn = 0xFF20A060u, kOff = 0xFF2040C0u, kChat = 0xFF806020u;
constexpr int kChatRect[4] = {10, 560, 400, 180};
constexpr uint32_t kButtonW = 64, kButtonH = 16;

struct PcRoomShell : fakes::SolidBitmapShell {
    PcRoomShell() {
        // Sizes the solid pictures keep as they are (a power of two each way).
        images[kPcRoomButtonOnImage] = {kButtonW, kButtonH, kOn};
        images[kPcRoomButtonOffImage] = {kButtonW, kButtonH, kOff};
    }
};

int Lit(const fakes::BackBuffer& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += shot.At(x, y) != 0;
    return n;
}

TEST(PcRoomButtonGl, ItSitsAboveTheChatBoxAndUnfoldsItsTipThere) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    PcRoomShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    const std::function<bool(int*)> saved = HudActions().chatBoxRect;
    HudActions().chatBoxRect = [](int* r) {
        for (int i = 0; i < 4; ++i)
            r[i] = kChatRect[i];
        return true;
    };
    {
        WindowManager windows;
        InterPcRoomBenefit button(nullptr);
        std::snprintf(button.tipText, sizeof button.tipText, "Exp +20%%^Drops +10%%^Speed");
        button.Show();
        ASSERT_TRUE(button.IsShown());
        auto frame = [&](bool tip) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            // The chat box as the HUD draws it, then the button and its tip over it.
            DrawColorRect(kChatRect[0], kChatRect[1], kChatRect[0] + kChatRect[2],
                          kChatRect[1] + kChatRect[3], kChat);
            button.GetFrame()->Draw();
            if (tip)
                button.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        const fakes::BackBuffer folded = frame(false);
        ASSERT_TRUE(folded.ok);
        const int bw = static_cast<int>(kButtonW), bh = static_cast<int>(kButtonH);
        const int bx = kChatRect[0], by = kChatRect[1] - bh - kPcRoomButtonGap;
        ASSERT_EQ(button.GetFrame()->x, bx);
        ASSERT_EQ(button.GetFrame()->y, by);
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        EXPECT_TRUE(near(folded.At(bx + bw / 2, by + bh / 2), kOff))
            << std::hex << folded.At(bx + bw / 2, by + bh / 2);
        EXPECT_TRUE(near(folded.At(bx + 1, by + 1), kOff));
        EXPECT_TRUE(near(folded.At(bx + bw - 2, by + bh - 2), kOff));
        // The frame's quad may cover one row past its height on this backend.
        const int gapTop = by + bh + 1;
        EXPECT_EQ(Lit(folded, 0, gapTop, W, kChatRect[1]), 0) << "the gap above the chat box";
        EXPECT_EQ(Lit(folded, 0, 0, W, by), 0) << "nothing above the folded button";
        EXPECT_TRUE(near(folded.At(bx + bw / 2, kChatRect[1] + 5), kChat));

        button.OnMessage(UiMessageKind::kClick, 1, 0);
        ASSERT_TRUE(button.IsUnfolded());
        const fakes::BackBuffer unfolded = frame(true);
        ASSERT_TRUE(unfolded.ok);
        EXPECT_TRUE(near(unfolded.At(bx + bw / 2, by + bh / 2), kOn))
            << std::hex << unfolded.At(bx + bw / 2, by + bh / 2);
        int x = 0, y = 0, w = 0, h = 0, rows = 0;
        ASSERT_TRUE(button.TipBox(&x, &y, &w, &h, &rows));
        EXPECT_LE(y + h, by) << "the tip ends above the button";
        EXPECT_GT(Lit(unfolded, x, y, x + w, y + h), 60) << "the tip's lines are drawn";
        EXPECT_EQ(Lit(unfolded, 0, 0, W, y - 8), 0) << "nothing above the tip's border";
        EXPECT_EQ(Lit(unfolded, 0, gapTop, W, kChatRect[1]), 0) << "the tip stays off the gap";
    }
    HudActions().chatBoxRect = saved;
    gl.Close(shell);
}

}  // namespace
