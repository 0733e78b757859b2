// The game entry's loading picture on the GL backend: the worker's first frame shows the
// backdrop with the age mark over it and no strip, the next one the first strip picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/OptionsRecord.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/window/Window.h"
#include "windows/pregame/EnterGameLoading.h"

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

namespace {

// Four distinct colours, so that a sample names the picture it came from; kKey should never be
// seen, as it is the transparent part of the mark.
constexpr uint32_t kBackdrop = 0xFF2050C0;
constexpr uint32_t kMark = 0xFFD02020;
constexpr uint32_t kStrip = 0xFF20C040;
constexpr uint32_t kKey = 0xFFFF00FF;

// One redraw per release, as the loading screen's own test steps its worker.
class StepPacer : public LoadingWorkerPacer {
public:
    // Each call takes the next ticket, reports the pause, and blocks until as many releases have
    // been given or stop is set; the requested time is ignored. The first call takes ticket 1, one
    // Release lets it go, and the second call blocks again because 1 is less than 2.
    void Wait(uint32_t, const std::atomic<int32_t>& stop) override {
        std::unique_lock<std::mutex> lock(m_);
        const int ticket = ++waits_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return releases_ >= ticket || stop.load() != 0; });
        // A wait ended by stop had no release of its own. Raising the count to its ticket keeps
        // the two in step, so the next wait again needs exactly one release.
        releases_ = std::max(releases_, ticket);
    }
    // Adds no release, it only makes a waiter look at stop again, so stop has to be set before
    // this call. Taking the lock keeps the notice from falling between the waiter's check and its
    // sleep.
    void Wake() override {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        ++releases_;
        cv_.notify_all();
    }
    // Returns once the worker has reached its nth pause since the pacer was made, or at once if it
    // already has. The worker then stays blocked until a release or stop, so the test can read the
    // device undisturbed.
    void AwaitPause(int n) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return waits_ >= n; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waits_ = 0, releases_ = 0;
};

// A picture of one colour with a block of another in its top left corner.
void Write(const std::string& path, uint32_t w, uint32_t h, uint32_t argb, uint32_t block = 0,
           uint32_t blockColour = 0) {
    img::Image p = img::Image::Create(img::Format::A8R8G8B8, w, h);
    // With block 0 no pixel passes the test and the picture is of one colour; with 64 the square
    // from 0 to 63 gets the other one.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.SetPixel32(x, y, x < block && y < block ? blockColour : argb);
    ASSERT_EQ(img::SaveToFile(path, p, img::FileFormat::Dds), img::Status::Ok);
}

int g_kind = 2;
int Kind() {
    return g_kind;
}

TEST(EnterGameLoadingGl, BackdropMarkThenStrip) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::LogCapture dir;
    fakes::ResetFrameworkState();
    ResetLoadingScreenForTests();
    ResetOptions();
    Options().bWindowed = 1;
    Options().nResolution = 1;  // 1024 x 768
    const std::string root = dir.Dir().string() + "/install";
    const std::string pictures = root + "/datas/interface/";
    platform::fs::CreateDirectories(pictures);
    Write(pictures + "NEWYEAR01.D2S", 1024, 768, kBackdrop);
    // The three strip pictures share one colour, so the check below does not depend on which of
    // them is shown.
    for (const char* n : {"NEWYEAR02.D2S", "NEWYEAR03.D2S", "NEWYEAR04.D2S"})
        Write(pictures + n, 1024, 80, kStrip);
    Write(pictures + "AGE02.D2S", 1024, 1024, kKey, 64, kMark);  // keyed out but its corner
    // The files were just written, so listings remembered from before must not be used to find
    // them.
    platform::fs::InvalidateCache();
    std::snprintf(InstallRoot(), kInstallRootSize, "%s\\", platform::fs::ToGamePath(root).c_str());
    StepPacer pacer;
    // Set before the worker starts, so that its very first pause already goes through this pacer.
    SetLoadingWorkerPacer(&pacer);
    SetLoadingServerKindSource(&Kind);

    SetDirect3DFactory(&gfx::CreateGlDirect3D);
    {
        auto app = std::make_unique<CDirectX>();
        ASSERT_EQ(app->Create(), 0);
        gfx::IDirect3DDevice9* device = app->Device();
        ASSERT_NE(device, nullptr);

        StartEnterGameLoading();
        ASSERT_NE(EnterGameLoading(), nullptr);
        // The first pause comes after the first redraw, so the picture read next is exactly that
        // frame.
        pacer.AwaitPause(1);
        fakes::BackBuffer shot = fakes::ReadBackBuffer(device, 1024, 768);
        ASSERT_TRUE(shot.ok);
        // The mark's picture covers this point too, in its key colour, so seeing the backdrop
        // shows that the key was left out.
        EXPECT_TRUE(fakes::NearRgb(shot.At(512, 300), kBackdrop & 0xFFFFFF, 8))
            << std::hex << shot.At(512, 300);
        EXPECT_TRUE(fakes::NearRgb(shot.At(20, 20), kMark & 0xFFFFFF, 8)) << std::hex
                                                                          << shot.At(20, 20);
        EXPECT_TRUE(fakes::NearRgb(shot.At(512, 730), kBackdrop & 0xFFFFFF, 8))
            << std::hex << shot.At(512, 730);

        // One release allows one more redraw, after which the worker blocks at its second pause.
        pacer.Release();
        pacer.AwaitPause(2);
        shot = fakes::ReadBackBuffer(device, 1024, 768);
        EXPECT_TRUE(fakes::NearRgb(shot.At(512, 730), kStrip & 0xFFFFFF, 8))
            << std::hex << shot.At(512, 730);
        // A strip 80 high along the bottom edge begins at 768 - 80 = 688, so row 730 is on it and
        // row 680 just above.
        EXPECT_TRUE(fakes::NearRgb(shot.At(512, 680), kBackdrop & 0xFFFFFF, 8))
            << std::hex << shot.At(512, 680);

        // The worker is blocked at its second pause with no release left, so only the stop value
        // can end that wait.
        StopEnterGameLoading();
        EXPECT_FALSE(LoadingWorkerRunning());
        EXPECT_EQ(app->ready, 1);
        ShutdownLoadingScreen();  // its pictures go before the device
    }
    // The application object and its device are gone by now. The rest clears process-wide state
    // for the tests that follow.
    SetDirect3DFactory(nullptr);
    platform::window::SetMainWindow(nullptr);
    ResetLoadingScreenForTests();
    ResetStartupValuesForTests();
    ResetOptions();
    fakes::ResetFrameworkState();
}

}  // namespace
