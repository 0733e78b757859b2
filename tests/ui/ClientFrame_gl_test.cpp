// A frame window drawn the way the shipped client draws it: the shell and interface installs of
// the composition root, the application object on the GL backend, interface pictures read from
// bitmap files through LoadInterfaceTexture, and the title text through the main font. The back
// buffer is read back: background, button image (its magenta corner keyed out), the decoration's
// current frame, the title's text pixels, and the device states the frame restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AppInstall.h"
#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "app/Cursor.h"
#include "app/KeyHandler.h"
#include "app/ProcControl.h"
#include "app/ShellHooks.h"
#include "app/Startup.h"
#include "app/TRfont.h"
#include "core/Texture.h"
#include "core/TextureFileLoader.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/DataHooks.h"
#include "framework/OptionsRecord.h"
#include "net/NetHooks.h"
#include "platform/font/Font.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/window/Window.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "ui/UiInstall.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

namespace {

constexpr uint32_t kFrameColour = 0xFF204080;
constexpr uint32_t kButtonColour = 0xFFE02020;
constexpr uint32_t kOtherFrameColour = 0xFF60A030;
constexpr uint32_t kDecorationColour0 = 0xFF1010F0;
constexpr uint32_t kDecorationColour1 = 0xFFF0F010;
constexpr uint32_t kKey = 0xFFFF00FF;

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    return fakes::NearRgb(a, b, tolerance);
}

// A solid bitmap; with keyCorner its top-left 8 x 8 pixels are the colour key.
void WriteBitmap(const std::string& path, int w, int h, uint32_t argb, bool keyCorner = false) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, uint32_t(w), uint32_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.SetPixel32(uint32_t(x), uint32_t(y), keyCorner && x < 8 && y < 8 ? kKey : argb);
    ASSERT_EQ(img::SaveToFile(path, picture, img::FileFormat::Bmp), img::Status::Ok);
}

using fakes::BackBuffer;

class ClientFrameGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        SetDirect3DFactory(nullptr);
        platform::window::SetMainWindow(nullptr);
        ResetStartupValuesForTests();
        ResetOptions();
        fakes::ResetFrameworkState();
        Options().bWindowed = 1;
        Options().nResolution = 1;  // 1024 x 768
        dir = std::make_unique<fakes::LogCapture>();
        const std::string pictures = dir->Dir().string() + "/pictures/";
        platform::fs::CreateDirectories(pictures);
        framePath = platform::fs::ToGamePath(pictures + "frame.bmp");
        otherPath = platform::fs::ToGamePath(pictures + "other.bmp");
        buttonPath = platform::fs::ToGamePath(pictures + "button.bmp");
        deco0Path = platform::fs::ToGamePath(pictures + "deco0.bmp");
        deco1Path = platform::fs::ToGamePath(pictures + "deco1.bmp");
        WriteBitmap(pictures + "frame.bmp", 256, 128, kFrameColour);
        WriteBitmap(pictures + "other.bmp", 128, 64, kOtherFrameColour);
        WriteBitmap(pictures + "button.bmp", 40, 20, kButtonColour, true);
        WriteBitmap(pictures + "deco0.bmp", 16, 16, kDecorationColour0);
        WriteBitmap(pictures + "deco1.bmp", 16, 16, kDecorationColour1);
        platform::fs::InvalidateCache();

        InstallApp();
        InstallUi();
        SetDirect3DFactory(&gfx::CreateGlDirect3D);
    }
    void TearDown() override {
        SetDirect3DFactory(nullptr);
        SetUiHooks(nullptr);
        SetShellHooks(nullptr);
        SetStartupHooks(nullptr);
        SetNetHooks(nullptr);
        // What the installs put into the shell's links goes too.
        SetQuitRequestHandler(nullptr);
        SetCursorLinks({});
        SetLabelPainter({});
        InterfaceShell() = {};
        ResetKeyHandlersForTests();
        ResetSceneControlForTests();
        rozu::SetTextureFileLoader(nullptr);
        fakes::ResetFrameworkState();
        dir.reset();
    }

    std::unique_ptr<fakes::LogCapture> dir;
    std::string framePath, otherPath, buttonPath, deco0Path, deco1Path;
};

TEST_F(ClientFrameGl, TitleButtonAndPicturesLandOnTheirPixels) {
    auto app = std::make_unique<CDirectX>();
    ASSERT_EQ(app->Create(), 0);
    gfx::IDirect3DDevice9* device = app->Device();
    ASSERT_NE(device, nullptr);
    const int w = app->ScreenWidth(), h = app->ScreenHeight();

    std::unique_ptr<platform::font::Font> face = CreateMainGdiFont();
    ASSERT_NE(face, nullptr);
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(face.get(), device));
    SetMainTextFont(font.get());
    {
        WindowManager wm;
        auto* frame = new InterWindow(100, 100, framePath.c_str(), nullptr, false);
        EXPECT_EQ(frame->width, 256) << "the size comes from the bitmap's header";
        EXPECT_EQ(frame->height, 128);
        frame->SetBackFill(false);
        frame->SetTitle("WWWWWWWW", true);  // flat: (0, 0) to (width, 35)
        frame->SetTitleColor(0xFFFFFFFFu);
        ButtonClass* button = frame->AddButton(1, 20, 60, 60, 80, buttonPath.c_str());
        ASSERT_NE(button, nullptr);
        button->SetBaseImage(buttonPath.c_str());  // the path given is its hover picture
        frame->SetDecoration(0, 1, 200, 60, 216, 76, deco0Path.c_str(), deco1Path.c_str());

        auto draw = [&] {
            device->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            device->BeginScene();
            wm.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            device->EndScene();
            return fakes::ReadBackBuffer(device, w, h);
        };
        BackBuffer b = draw();
        EXPECT_TRUE(Near(b.At(50, 50), 0x000000)) << std::hex << b.At(50, 50);  // outside
        EXPECT_TRUE(Near(b.At(300, 200), kFrameColour & 0xFFFFFF)) << std::hex << b.At(300, 200);
        // The button's picture at the frame's (20, 60); its keyed corner shows the frame.
        EXPECT_TRUE(Near(b.At(100 + 45, 100 + 72), kButtonColour & 0xFFFFFF))
            << std::hex << b.At(145, 172);
        EXPECT_TRUE(Near(b.At(100 + 23, 100 + 63), kFrameColour & 0xFFFFFF))
            << "the magenta corner is transparent: " << std::hex << b.At(123, 163);
        // The decoration's frame 1.
        EXPECT_TRUE(Near(b.At(100 + 208, 100 + 68), kDecorationColour1 & 0xFFFFFF))
            << std::hex << b.At(308, 168);

        // The title: light text pixels centred in the top 35 rows, none beside them.
        int lit = 0, minX = w, maxX = 0;
        for (int y = 100; y < 135; ++y) {
            for (int x = 100; x < 356; ++x) {
                const uint32_t p = b.At(x, y);
                if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0) {
                    ++lit;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            }
        }
        EXPECT_GT(lit, 40) << "no title text was drawn";
        if (lit > 0) {
            const int centre = (minX + maxX) / 2;
            EXPECT_NEAR(centre, 228, 6) << minX << ".." << maxX;
            EXPECT_GT(minX, 110);
            EXPECT_LT(maxX, 346);
        }

        // The frame puts back what it changed for the draws after it.
        gfx::DWORD alphaTest = 1, blend = 1, addressU = 0;
        device->GetRenderState(gfx::D3DRS_ALPHATESTENABLE, &alphaTest);
        device->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blend);
        device->GetSamplerState(0, gfx::D3DSAMP_ADDRESSU, &addressU);
        EXPECT_EQ(alphaTest, 0u);
        EXPECT_EQ(blend, 0u);
        EXPECT_EQ(addressU, gfx::DWORD(gfx::D3DTADDRESS_WRAP));

        // A new background: the frame takes its size and place, and draws it.
        frame->ChangeBackground(400, 300, otherPath.c_str());
        EXPECT_EQ(frame->x, 400);
        EXPECT_EQ(frame->y, 300);
        EXPECT_EQ(frame->width, 128);
        EXPECT_EQ(frame->height, 64);
        b = draw();
        EXPECT_TRUE(Near(b.At(400 + 100, 300 + 50), kOtherFrameColour & 0xFFFFFF))
            << std::hex << b.At(500, 350);
        EXPECT_TRUE(Near(b.At(300, 200), 0x000000)) << "the old place is empty";
        delete frame;
    }
    SetMainTextFont(nullptr);
    font.reset();
    ReleaseUiDeviceObjects();
    app->DestroyDevice();
}

// The quad helpers on the GL device: one texel per pixel from the picture's top-left, the keyed
// corner left out by the alpha test, and a quarter turn for a direction along +x.
TEST_F(ClientFrameGl, QuadsLandOnTheirPixels) {
    auto app = std::make_unique<CDirectX>();
    ASSERT_EQ(app->Create(), 0);
    gfx::IDirect3DDevice9* device = app->Device();
    ASSERT_NE(device, nullptr);
    const int w = app->ScreenWidth(), h = app->ScreenHeight();
    rozu::cTexture* button = LoadInterfaceTexture(buttonPath.c_str(), true);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->GetD3DTexture(), nullptr);

    device->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    DrawTextureQuad(300, 300, 340, 320, button, 255);
    DrawTextureRotated(500, 300, 540, 320, button, 255, 1.0f, 0.0f, 0.0f);
    device->EndScene();
    const BackBuffer b = fakes::ReadBackBuffer(device, w, h);
    const uint32_t red = kButtonColour & 0xFFFFFF;
    EXPECT_TRUE(Near(b.At(330, 315), red)) << std::hex << b.At(330, 315);
    EXPECT_TRUE(Near(b.At(339, 319), red)) << "the last texel on the last pixel";
    EXPECT_TRUE(Near(b.At(340, 315), 0)) << "nothing past the rectangle";
    EXPECT_TRUE(Near(b.At(302, 302), 0)) << "the keyed corner is left out";
    // Turned a quarter about (520, 310): 20 wide and 40 high.
    EXPECT_TRUE(Near(b.At(520, 293), red)) << std::hex << b.At(520, 293);
    EXPECT_TRUE(Near(b.At(520, 327), red)) << std::hex << b.At(520, 327);
    EXPECT_TRUE(Near(b.At(503, 310), 0)) << std::hex << b.At(503, 310);
    EXPECT_TRUE(Near(b.At(537, 310), 0)) << std::hex << b.At(537, 310);
    // The quads put back culling, depth test and wrap addressing.
    gfx::DWORD cull = 0, address = 0;
    device->GetRenderState(gfx::D3DRS_CULLMODE, &cull);
    device->GetSamplerState(0, gfx::D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(cull, gfx::DWORD(gfx::D3DCULL_CCW));
    EXPECT_EQ(address, gfx::DWORD(gfx::D3DTADDRESS_WRAP));
    button->Release();
    ReleaseUiDeviceObjects();
    app->DestroyDevice();
}

}  // namespace
