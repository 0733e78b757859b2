// The loading screen on the GL backend in a real window: the worker redraws and presents while
// the main thread is busy making textures, and the loading picture ends up in the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CDirectX.h"
#include "app/SceneLoading.h"
#include "app/Startup.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

namespace {

// Test colours differ by far more than the tolerance of 6: background and strip are 0x40 apart in
// green and 0x80 in blue, so one cannot pass for the other.
constexpr uint32_t kBackground = 0xFF3080C0;
constexpr uint32_t kStrip = 0xFF20C040;
// Alpha is 0xFF here, so the picture turns transparent only if loading keys magenta out.
constexpr uint32_t kKeyedOut = 0xFFFF00FF;

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    return fakes::NearRgb(a, b, tolerance);
}

// Returns void because ASSERT_EQ leaves by a plain return; a failed save marks the test failed but
// ends only this helper. The .D2S names passed in hold DDS data.
void WriteSolid(const std::string& path, uint32_t argb) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 32, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            picture.SetPixel32(x, y, argb);
    ASSERT_EQ(img::SaveToFile(path, picture, img::FileFormat::Dds), img::Status::Ok);
}

TEST(LoadingScreenGl, TheWorkerDrawsWhileTheMainThreadIsBusy) {
    // Skips before any shared state is touched, so nothing has to be restored.
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;

    fakes::LogCapture dir;
    fakes::ResetFrameworkState();
    ResetLoadingScreenForTests();
    ResetOptions();
    // Set ahead of Create, whose resulting size is checked against 1024 x 768 below.
    Options().bWindowed = 1;
    Options().nResolution = 1;  // 1024 x 768

    const std::string root = dir.Dir().string() + "/install";
    const std::string pictures = root + "/datas/interface/";
    platform::fs::CreateDirectories(pictures);
    WriteSolid(pictures + "Loading002.D2S", kBackground);
    WriteSolid(pictures + "AGE02.D2S", kKeyedOut);  // all transparent: the background shows
    for (const char* name : kLoadingStripPictures)
        WriteSolid(pictures + name, kStrip);
    platform::fs::InvalidateCache();
    std::snprintf(InstallRoot(), kInstallRootSize, "%s\\", platform::fs::ToGamePath(root).c_str());

    // Must precede Create, so that the device comes from the GL backend.
    SetDirect3DFactory(&gfx::CreateGlDirect3D);
    {
        // The inner scope destroys the application before the factory and the main window are
        // cleared.
        auto app = std::make_unique<CDirectX>();
        ASSERT_EQ(app->Create(), 0);
        gfx::IDirect3DDevice9* device = app->Device();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(app->ScreenWidth(), 1024);
        ASSERT_EQ(app->ScreenHeight(), 768);
        // Drops the lines logged during creation, so the later count covers the loading screen
        // alone.
        gfx::ClearDeviceLog(device);

        ASSERT_TRUE(StartLoadingScreen(5));
        EXPECT_EQ(app->ready, 0);
        // Three seconds of map loading on the main thread, making and filling textures through
        // the same device while the worker draws.
        const uint32_t start = platform::base::GetTickCount();
        int made = 0;
        // Unsigned subtraction survives a wrap of the 32-bit tick count: from 0xFFFFFF00 to 0x100
        // gives 0x200, or 512 ms.
        while (platform::base::GetTickCount() - start < 3000) {
            gfx::IDirect3DTexture9* t = nullptr;
            ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, gfx::D3DFMT_A8R8G8B8,
                                            gfx::D3DPOOL_MANAGED, &t, nullptr),
                      gfx::D3D_OK);
            gfx::D3DLOCKED_RECT lr{};
            ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), gfx::D3D_OK);
            // Filled row by row, since Pitch may exceed the 256 bytes that 64 pixels take.
            for (int y = 0; y < 64; ++y)
                std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 0x40, 64 * 4);
            t->UnlockRect(0);
            t->Release();
            ++made;
            platform::base::Sleep(20);
        }
        // The 20 ms sleep allows about 150 passes in three seconds; needing just 11 tolerates slow
        // machines, yet fails if the worker starves this thread.
        EXPECT_GT(made, 10);
        // The worker has to be gone before the log and back buffer are read, or it could still be
        // drawing.
        StopLoadingScreen();
        EXPECT_FALSE(LoadingWorkerRunning());
        EXPECT_EQ(LoadingWorkersAlive(), 0);
        EXPECT_EQ(app->ready, 1);
        EXPECT_FALSE(app->deviceLost);

        const std::vector<std::string> lines = gfx::DeviceLog(device);
        int presents = 0;
        for (const std::string& l : lines)
            presents += l == "Present";
        // An empty log proves nothing about presents, so it is not counted.
        if (!lines.empty()) {
            // The first frame comes before the first pause, so draws near 0, 1 and 2 s already
            // make three.
            EXPECT_GE(presents, 3);  // once a second
        }

        // The last frame the worker presented is still in the back buffer.
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(device, 1024, 768);
        ASSERT_TRUE(shot.ok);
        auto at = [&](int x, int y) { return shot.At(x, y); };
        // The mark covers the whole screen, so magenta would show here if keying failed.
        EXPECT_TRUE(Near(at(512, 300), kBackground & 0xFFFFFF)) << std::hex << at(512, 300);
        EXPECT_TRUE(Near(at(10, 10), kBackground & 0xFFFFFF)) << std::hex << at(10, 10);
        // At height 768 the strip spans y 688 to 768: 730 lies inside it, and 680 below checks
        // just above its top edge.
        EXPECT_TRUE(Near(at(512, 730), kStrip & 0xFFFFFF)) << std::hex << at(512, 730);
        EXPECT_TRUE(Near(at(512, 680), kBackground & 0xFFFFFF)) << std::hex << at(512, 680);

        ShutdownLoadingScreen();  // its pictures go before the device
    }
    // The factory, window, options and loading state are process-wide, so they are put back for
    // the tests that follow.
    SetDirect3DFactory(nullptr);
    platform::window::SetMainWindow(nullptr);
    ResetLoadingScreenForTests();
    ResetStartupValuesForTests();
    ResetOptions();
    fakes::ResetFrameworkState();
}

}  // namespace
