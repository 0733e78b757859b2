// The options window, its restart box and the escape dialog drawn by the GL backend and read
// back at 1024 x 768: page 0 at its saved place with the record's checked boxes showing their
// pictures and the unchecked ones only the page; the restart box on its second page once the
// countdown has run; the escape dialog's counting page after the server's start answer. Each
// picture is one colour; the buttons draw only when pointed at.
#include <gtest/gtest.h>

#include <memory>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/OptionsRecord.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/SharedOperations.h"

namespace {

using namespace platform::gfx;

constexpr uint32_t kPage = 0xFF306030u, kOn = 0xFFE04040u, kOff = 0xFF4040E0u;
constexpr uint32_t kBrown = 0xFF805020u, kChoose = 0xFF208080u, kCount = 0xFF40C080u;
constexpr uint32_t kButton = 0xFF202020u;

struct OptionShell : fakes::SolidBitmapShell {
    OptionShell() {
        for (const char* page : kOptionPageImages)
            images[page] = {280, 445, kPage};
        images[kOptionOnImage] = {60, 16, kOn};
        images[kOptionOffImage] = {60, 16, kOff};
        images[kRestartBoxImage] = {300, 200, kBrown};
        images[kEscapeChooseImage] = {300, 200, kChoose};
        images[kEscapeCountImage] = {300, 200, kCount};
        for (const char* b : {"..\\datas\\interface\\DATA\\npc_collate_btn.bmp",
                              "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp",
                              "..\\datas\\interface\\DATA\\web_btn_close.bmp"})
            images[b] = {40, 20, kButton};
        screenW = 1024;
        screenH = 768;
    }
};

TEST(OptionsGl, PageZeroTheRestartBoxAndTheEscapeCountLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    ResetOptions();
    WindowBusyFlag = 0;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    OptionShell shell;
    SetUiRenderer(nullptr);
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, 1024, 768, &dev), D3D_OK);
    rozu::Engine().device = dev;
    {
        WindowManager manager;
        fakes::RecordingObject owner("manager");
        InterOption options(100, 100, 0, &owner);
        InterEscape escape(&owner);
        auto shot = [&](InterWindow* frame) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            frame->Draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, 1024, 768);
        };
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 10); };

        // Page 0: model light on (box 100 at 98, 124), windowed off (box 147 at 162, 256).
        options.Toggle();
        fakes::BackBuffer b = shot(options.m_pFrame);
        ASSERT_TRUE(b.ok);
        EXPECT_TRUE(near(b.At(100 + 5, 100 + 60), kPage)) << std::hex << b.At(105, 160);
        EXPECT_TRUE(near(b.At(100 + 98 + 5, 100 + 124 + 5), kOn)) << std::hex
                                                                  << b.At(203, 229);
        EXPECT_TRUE(near(b.At(100 + 162 + 5, 100 + 124 + 5), kPage)) << "box 101 unchecked";
        EXPECT_TRUE(near(b.At(100 + 162 + 5, 100 + 256 + 5), kOff)) << std::hex
                                                                    << b.At(267, 361);
        EXPECT_TRUE(near(b.At(100 + 99 + 5, 100 + 256 + 5), kPage)) << "box 146 unchecked";

        // The restart box, centred at y 95, on its second page after the countdown.
        options.OnMessage(1012, 96, 0);
        options.OnMessage(1012, 94, 0);
        clock.Advance(5100);
        options.OnMessage(8, 0, 0);
        EXPECT_EQ(options.m_pRestartBox->GetPage(), 1);
        b = shot(options.m_pRestartBox);
        const int x = (1024 - 300) / 2;
        EXPECT_TRUE(near(b.At(x + 5, 95 + 5), kBrown)) << std::hex << b.At(x + 5, 100);
        EXPECT_TRUE(near(b.At(x + 295, 95 + 195), kBrown));
        EXPECT_TRUE(near(b.At(x - 3, 95 + 5), 0)) << "left of the box";

        // The escape dialog's counting page after the start answer.
        escape.SetStage(1, 0);
        b = shot(escape.frame);
        EXPECT_TRUE(near(b.At(x + 5, 95 + 5), kChoose)) << std::hex << b.At(x + 5, 100);
        uint8_t answer[kEscapeAnswerSize] = {0, 0, kEscapeAnswerOpcode & 0xFF,
                                             kEscapeAnswerOpcode >> 8, 6, 0, 1, 1};
        escape.OnEscapeResult(answer, kEscapeAnswerSize);
        EXPECT_EQ(escape.frame->GetPage(), 2);
        b = shot(escape.frame);
        EXPECT_TRUE(near(b.At(x + 5, 95 + 5), kCount)) << std::hex << b.At(x + 5, 100);
        EXPECT_TRUE(near(b.At(x + 295, 95 + 195), kCount));
    }
    ReleaseUiDeviceObjects();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    shell.textures.clear();
    dev->Release();
    d3d->Release();
    WindowBusyFlag = 0;
    ResetOptions();
}

}  // namespace
