// The chat window drawn by the GL backend at 1024 x 768 and read back: the chat box picture
// directly above the main bar, two lines in their channel colours at the foot of the box, the
// input line's text on the picture and a shout banner above the box with its black fill, its
// yellow head line, its white text and its white frame. Pictures are one colour each; text goes
// through the main font with the headless glyphs (a solid 4 x 8 block per character).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "ui/controls/BoxMessage.h"
#include "windows/chat/InterChat.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 1024, kH = 768;
constexpr uint32_t kGrey = 0xFF808080u, kBoxPicture = 0xFF2040A0u;

uint32_t Over(uint32_t argb, uint32_t below = kGrey) {
    const int a = int(argb >> 24);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const int src = int((argb >> s) & 0xFF), dst = int((below >> s) & 0xFF);
        out |= uint32_t((src * a + dst * (255 - a)) / 255) << s;
    }
    return out;
}

TEST(InterChatGl, BoxLinesInputAndBannerLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    {
        fakes::SolidImageShell shell;
        shell.screenW = kW;
        shell.screenH = kH;
        const std::string data = "..\\datas\\interface\\DATA\\";
        shell.images[data + "chat_box.bmp"] = {400, 24, kBoxPicture};
        shell.images[data + "main_interface_1024.bmp"] = {1024, 53, 0xFF303030u};
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
        rozu::Engine().device = dev;
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        SetUiRenderer(nullptr);
        {
            fakes::ResetFrameworkState();
            ResetTextTables();
            ResetOptions();
            std::strcpy(MainTextTable().GetText(1156), "[%d] %s");
            uint32_t now = 50000;
            ChatWorldLinks saved = ChatWorld();
            ChatWorld() = ChatWorldLinks{};
            ChatWorld().now = [&now] { return now; };
            fakes::FakeCursor cursor(shell);
            WindowManager wm;
            InterChat chat(nullptr);
            chat.OnMessage(8, 0, 0);
            ASSERT_EQ(chat.frame->y, 768 - 53 - 24);
            chat.box->AddMessage(new MessageUnit("MMMM", 12, 0, 0));
            chat.box->AddMessage(new MessageUnit("MMMM", 9, 0, 0));
            chat.input->focused = false;
            chat.input->SetText("MM");
            ChatLinePacket shout;
            shout.SetType(14);
            shout.SetName("Walker", 20);
            shout.SetText("MMMM", 127);
            ASSERT_TRUE(chat.QueueBanner(shout.payload));
            now += 2000;  // fully shown, not in its blink
            chat.OnMessage(8, 0, 0);

            dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
            dev->BeginScene();
            wm.OnMessage(UiMessageKind::kDraw, 1, 0);
            dev->EndScene();
            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kW, kH);
            ASSERT_TRUE(shot.ok);
            auto expect = [&](int x, int y, uint32_t want, const char* what) {
                EXPECT_TRUE(fakes::NearRgb(shot.At(x, y), want & 0xFFFFFF, 10))
                    << what << " at " << x << "," << y << ": " << std::hex << shot.At(x, y)
                    << " wanted " << (want & 0xFFFFFF);
            };
            const int frameY = 768 - 53 - 24, top = frameY - 128;
            expect(380, frameY + 12, kBoxPicture, "the chat box picture");
            expect(380, frameY - 3, Over(kBoxMessageBack), "the box's back above the picture");
            expect(380, frameY + 30, kGrey, "below the picture: the bar's place");
            // The newest line (a system line, channel 9) at the foot, the one before (channel 12) above it.
            expect(6, frameY - 14 + 5, ChatChannelColor(9), "the newest line");
            expect(6, frameY - 29 + 5, ChatChannelColor(12), "the line before");
            expect(19, frameY + 5 + 5, 0xFFFFFFFFu, "the input line's text");
            // The banner: x 0..345, from the box top - 64 to the box top - 19.
            expect(300, top - 25, Over(0xBE000000u), "the banner's fill");
            expect(7, top - 64 + 9, 0xFFFFFF00u, "the yellow head line");
            expect(7, top - 64 + 29, 0xFFFFFFFFu, "the banner's text");
            expect(1, top - 40, 0xFFFFFFFFu, "the banner's frame");
            expect(420, top - 40, kGrey, "right of the banner");
            ChatWorld() = saved;
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        dev->Release();
        fakes::ResetFrameworkState();
        ResetTextTables();
    }
    d3d->Release();
}

}  // namespace
