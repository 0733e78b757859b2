/*
 * Creates the application's graphics device on a null Direct3D whose adapters are described in
 * memory, then checks which device and mode it picks, what it does when a call fails, and in what
 * order it builds and drops its resources. A test edits the configuration for the next null device
 * and the options, calls NewApp and then Create, and reads the outcome from the settings, the hook
 * trace, the recorded message boxes and the log. Configuration and options therefore come before
 * Create, while a failure meant for a live device is armed afterwards with FailNext. Loops over
 * cases reset the shared configuration, trace or message boxes they depend on, so that one case
 * does not leak into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/EngineContext.h"
#include "fakes/AppFakes.h"
#include "framework/OptionsRecord.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;
using fakes::AppTrace;
using Trace = std::vector<std::string>;

namespace {

// The searches read the adapters through Create's system object, so they run after Create.
class FullscreenSearch : public fakes::AppFixture {};

// PickFullscreenMode tells the caller which mode it took: 1 for the requested size, 2 for the
// 1024x768 fallback, 0 for neither. Asking for 1600x1200 from a list of 800x600 and 1024x768 gives
// 2; with 800x600 alone it gives 0. Among modes of the right size the desktop's refresh rate
// decides, so 60 Hz is taken over 75 Hz in the first case.
TEST_F(FullscreenSearch, ExactSizeWinsAndFallsBackTo1024x768) {
    struct Case {
        const char* name;
        std::vector<gfx::D3DDISPLAYMODE> modes;  // 16-bit modes of the adapter
        int w, h;
        int expected;
        gfx::UINT width, height, refresh;
    };
    using M = gfx::D3DDISPLAYMODE;
    const gfx::D3DFORMAT f = gfx::D3DFMT_R5G6B5;
    const Case cases[] = {
        {"exact at the desktop refresh",
         {M{800, 600, 60, f}, M{800, 600, 75, f}, M{1024, 768, 60, f}},
         800,
         600,
         1,
         800,
         600,
         60},
        // No 800x600 mode at the desktop's 60 Hz: the 75 Hz one still beats the 1024x768
        // modes listed after it.
        {"exact without the desktop refresh",
         {M{800, 600, 75, f}, M{1024, 768, 60, f}},
         800,
         600,
         1,
         800,
         600,
         75},
        {"missing size", {M{800, 600, 60, f}, M{1024, 768, 60, f}}, 1600, 1200, 2, 1024, 768, 60},
        {"no usable size", {M{800, 600, 60, f}}, 1600, 1200, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The whole configuration goes back to the defaults, because the modes inserted for the
        // previous case would otherwise still be in the list.
        fakes::NextNullConfig() = gfx::DefaultNullConfig();
        auto& modes = fakes::NextNullConfig().adapters[0].modes;
        // Only the R5G6B5 modes are replaced; modes in other formats stay on the adapter.
        // remove_if moves the kept modes to the front and erase cuts off the tail.
        modes.erase(
            std::remove_if(modes.begin(), modes.end(), [&](const M& m) { return m.Format == f; }),
            modes.end());
        modes.insert(modes.end(), c.modes.begin(), c.modes.end());
        CDirectX& a = NewApp();
        ASSERT_EQ(a.Create(), 0) << c.name;
        // The requested size is written after Create, so the search sees this size and not the one
        // Create took from the options.
        a.width = c.w;
        a.height = c.h;
        EXPECT_EQ(a.PickFullscreenMode(false), c.expected) << c.name;
        const gfx::D3DDISPLAYMODE& m = a.settings.fullscreen.displayMode;
        EXPECT_EQ(m.Width, c.width) << c.name;
        EXPECT_EQ(m.Height, c.height) << c.name;
        EXPECT_EQ(m.RefreshRate, c.refresh) << c.name;
        // This holds for the failed search too: with result 0 the size and refresh are zero but
        // the format is still R5G6B5. A filled-in format is therefore no sign of success; the
        // return value is.
        EXPECT_EQ(m.Format, f) << c.name;
    }
}

// Varies the desktop mode as well as the mode list, with 800x600 requested throughout. With a 75
// Hz desktop, an 800x600 mode at 60 Hz is accepted (result 1), but one at 56 Hz is passed over for
// 1024x768 at 60 Hz (result 2). The last two cases offer the same pair of 16-bit modes and differ
// only in the desktop format, which alone decides the format chosen.
TEST_F(FullscreenSearch, RefreshAndFormatChoices) {
    using M = gfx::D3DDISPLAYMODE;
    const gfx::D3DFORMAT r565 = gfx::D3DFMT_R5G6B5, x555 = gfx::D3DFMT_X1R5G5B5;
    struct Case {
        const char* name;
        gfx::D3DDISPLAYMODE desktop;
        std::vector<gfx::D3DDISPLAYMODE> modes;
        int expected;
        gfx::UINT width, refresh;
        gfx::D3DFORMAT adapterFormat;
    };
    const Case cases[] = {
        // 60 Hz is enough for the requested size when the desktop's refresh is not offered.
        {"60 Hz without the desktop refresh",
         M{1280, 1024, 75, gfx::D3DFMT_X8R8G8B8},
         {M{800, 600, 60, r565}, M{1024, 768, 60, r565}},
         1, 800, 60, r565},
        {"below 60 Hz falls back",
         M{1280, 1024, 75, gfx::D3DFMT_X8R8G8B8},
         {M{800, 600, 56, r565}, M{1024, 768, 60, r565}},
         2, 1024, 60, r565},
        // A 16-bit desktop: the combination whose formats both equal it is the perfect match.
        {"the desktop's own 16-bit format",
         M{800, 600, 60, r565},
         {M{800, 600, 60, x555}, M{800, 600, 60, r565}},
         1, 800, 60, r565},
        {"the other 16-bit desktop format",
         M{800, 600, 60, x555},
         {M{800, 600, 60, x555}, M{800, 600, 60, r565}},
         1, 800, 60, x555},
    };
    for (const Case& c : cases) {
        fakes::NextNullConfig() = gfx::DefaultNullConfig();
        gfx::AdapterConfig& ad = fakes::NextNullConfig().adapters[0];
        ad.desktop = c.desktop;
        // Both 16-bit formats are removed here, not just R5G6B5, since the cases list X1R5G5B5
        // modes too and a default one left behind could be picked instead.
        ad.modes.erase(std::remove_if(ad.modes.begin(), ad.modes.end(),
                                      [](const M& m) { return gfx::FormatBits(m.Format) == 16; }),
                       ad.modes.end());
        ad.modes.insert(ad.modes.end(), c.modes.begin(), c.modes.end());
        CDirectX& a = NewApp();
        ASSERT_EQ(a.Create(), 0) << c.name;
        a.width = 800;
        a.height = 600;
        EXPECT_EQ(a.PickFullscreenMode(false), c.expected) << c.name;
        const D3DModeSettings& s = a.settings.fullscreen;
        EXPECT_EQ(s.displayMode.Width, c.width) << c.name;
        EXPECT_EQ(s.displayMode.RefreshRate, c.refresh) << c.name;
        // The adapter number is cast to size_t as an index below, where a negative value would
        // become a huge one, so the test has to stop here rather than carry on.
        ASSERT_GE(s.adapter, 0) << c.name;
        const D3DDeviceInfo& dev = a.enumeration.adapters[size_t(s.adapter)].devices[size_t(s.device)];
        EXPECT_EQ(dev.devType, gfx::D3DDEVTYPE_HAL) << c.name;
        EXPECT_EQ(dev.combos[size_t(s.combo)].adapterFormat, c.adapterFormat) << c.name;
    }
}

// Resolution index 0 is 800x600. Going full screen at start-up changes the mode of the desktop
// through the window and leaves the Direct3D device in its windowed setting, so the two kinds of
// state are checked separately.
TEST_F(FullscreenSearch, StartInFullScreenSwitchesTheDesktopToTheExactMode) {
    Options().bWindowed = 0;
    Options().nResolution = 0;
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(Window().FullscreenMode().has_value());
    EXPECT_EQ(Window().FullscreenMode()->width, 800);
    EXPECT_EQ(Window().FullscreenMode()->height, 600);
    EXPECT_EQ(Window().FullscreenMode()->bitsPerPixel, 16);
    EXPECT_TRUE(a.settings.isWindowed);  // the device itself stays windowed
}

// In a window the picture shares the desktop, so the search should end on a combination whose back
// buffer has the display's own format, here X8R8G8B8 for both.
TEST_F(FullscreenSearch, WindowedSearchPrefersHalWithMatchingBackBuffer) {
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    ASSERT_TRUE(a.PickWindowedMode(false, false));
    const D3DModeSettings& s = a.settings.windowed;
    const D3DDeviceInfo& dev = a.enumeration.adapters[size_t(s.adapter)].devices[size_t(s.device)];
    EXPECT_EQ(dev.devType, gfx::D3DDEVTYPE_HAL);
    EXPECT_EQ(dev.combos[size_t(s.combo)].backBufferFormat, gfx::D3DFMT_X8R8G8B8);
    EXPECT_EQ(s.displayMode.Format, gfx::D3DFMT_X8R8G8B8);
    EXPECT_EQ(s.vertexProcessingType, VertexProcessingType::kHardware);
    EXPECT_EQ(a.behaviorFlags, 0x44u);
    // With the second argument true, the same search settles on the reference device although the
    // HAL one is present. The settings are overwritten in place, which is why the HAL results are
    // checked before this call.
    ASSERT_TRUE(a.PickWindowedMode(false, true));
    EXPECT_EQ(a.enumeration.adapters[size_t(a.settings.windowed.adapter)]
                  .devices[size_t(a.settings.windowed.device)]
                  .devType,
              gfx::D3DDEVTYPE_REF);
}

TEST_F(FullscreenSearch, FailedHalDeviceFallsBackToTheReferenceRasterizer) {
    // The entry makes one CreateDevice call fail. The HAL attempt uses it up, so the second
    // attempt, on the reference device, goes through and Create as a whole still returns 0.
    fakes::NextNullConfig().failures.push_back(
        {gfx::FailPoint::CreateDevice, gfx::D3DERR_NOTAVAILABLE, 1});
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    ASSERT_NE(a.Device(), nullptr);
    EXPECT_EQ(a.enumeration.adapters[size_t(a.settings.windowed.adapter)]
                  .devices[size_t(a.settings.windowed.device)]
                  .devType,
              gfx::D3DDEVTYPE_REF);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Switching to the reference rasterizer"), std::string::npos);
    EXPECT_EQ(boxes[0].type, platform::base::MB_ICONWARNING);
    const auto lines = log.Lines();
    // The log prints the result code as a signed decimal. Failure codes have the top bit set, so
    // the number in the line is negative; the comparison is with the whole line.
    const std::string failed =
        "CreateDevice Failed :" + std::to_string(static_cast<int>(gfx::D3DERR_NOTAVAILABLE));
    EXPECT_NE(std::find(lines.begin(), lines.end(), failed), lines.end());
    // Read from the HAL caps of adapter 0, whichever device was made.
    EXPECT_TRUE(a.blendInterpolation);
}

// Covers a failure that comes later than CreateDevice. The user sees the same warning, and the
// settings end on the same device type, as when the HAL device could not be made at all.
TEST_F(FullscreenSearch, HalDeviceWhoseObjectsFailRetriesOnTheReferenceDevice) {
    // The HAL device is made, but its light cannot be set: the device is destroyed and the
    // reference device is tried through the same Direct3D object.
    fakes::NextNullConfig().failures.push_back({gfx::FailPoint::SetLight, gfx::E_FAIL, 1});
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    ASSERT_NE(a.Device(), nullptr);
    EXPECT_EQ(a.enumeration.adapters[size_t(a.settings.windowed.adapter)]
                  .devices[size_t(a.settings.windowed.device)]
                  .devType,
              gfx::D3DDEVTYPE_REF);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Switching to the reference rasterizer"), std::string::npos);
}

// With neither device type present there is nothing to fall back to: Create returns its own error
// code, no device is left behind and ready stays 0.
TEST_F(FullscreenSearch, NoDeviceAtAllIsNoCompatibleDevices) {
    struct Case {
        const char* name;
        bool hal, ref;
    };
    for (const Case& c : {Case{"no devices", false, false}}) {
        fakes::NextNullConfig().adapters[0].hal = c.hal;
        fakes::NextNullConfig().adapters[0].reference = c.ref;
        CDirectX& a = NewApp();
        EXPECT_EQ(a.Create(), AppError::kNoCompatibleDevices) << c.name;
        EXPECT_EQ(a.Device(), nullptr);
        EXPECT_EQ(a.ready, 0);
    }
    // A machine with only a reference device still gets a windowed setting.
    fakes::NextNullConfig().adapters[0].reference = true;
    CDirectX& a = NewApp();
    EXPECT_EQ(a.Create(), 0);
}

// Pins the order of the hooks over the life of a device. The traces are compared as a whole, so an
// extra, missing or moved call fails the test, and each stage clears the trace first to see only
// its own calls.
TEST_F(FullscreenSearch, DeviceObjectsOnCreateResetAndDestroy) {
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    const Trace created = {"glow effect create", "label font init",   "pools create",
                           "main font restore",  "resources restore", "glow effect reset",
                           "model device",       "model restore"};
    EXPECT_EQ(AppTrace(), created);
    EXPECT_TRUE(a.deviceObjectsRestored);
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.ready, 1);

    AppTrace().clear();
    ASSERT_EQ(a.Reset3DEnvironment(), 0);
    // A reset first runs the four loss steps, from "main font invalidate" to "glow effect lost",
    // because Direct3D refuses to reset a device while default-pool resources are still held. Then
    // come the same five restore steps that end the creation trace, followed by one more "model
    // device".
    const Trace reset = {"main font invalidate", "model invalidate",  "resources disable",
                         "glow effect lost",     "main font restore", "resources restore",
                         "glow effect reset",    "model device",      "model restore",
                         "model device"};
    EXPECT_EQ(AppTrace(), reset);

    AppTrace().clear();
    a.DestroyDevice();
    // Destruction deletes the models and add-ons first, runs the same four loss steps as a reset,
    // and only then frees the objects themselves. The pools go last, after everything else has
    // been released.
    const Trace destroyed = {"model delete",        "add-on delete",        "main font invalidate",
                             "model invalidate",    "resources disable",    "glow effect lost",
                             "label font release",  "release glow targets", "resources destroy",
                             "glow effect release", "main font delete",     "label font delete",
                             "pools shutdown"};
    EXPECT_EQ(AppTrace(), destroyed);
    EXPECT_EQ(a.Device(), nullptr);
    EXPECT_FALSE(a.active);
}

// Index 4 is 1680x1050, whose aspect ratio is 1680 / 1050 = 1.6, the value given to the expected
// matrix. Of the two elements compared, _11 depends on the field of view and the aspect ratio, _33
// on the near and far planes, so together they cover all four inputs.
TEST_F(FullscreenSearch, RestoredDeviceStateAndProjection) {
    Options().nResolution = 4;
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    EXPECT_EQ(a.ScreenWidth(), 1680);
    EXPECT_EQ(a.ScreenHeight(), 1050);
    EXPECT_TRUE(a.wideMode);
    gfx::D3DXMATRIX expected;
    gfx::D3DXMatrixPerspectiveFovLH(&expected, 3.14159265f / 4, 1.6f, 1.09375f, 14000.0f);
    EXPECT_FLOAT_EQ(a.projectionMatrix._11, expected._11);
    EXPECT_FLOAT_EQ(a.projectionMatrix._33, expected._33);
    // This local hides the fixture's log: it holds the calls the null device recorded, not the
    // application's log lines.
    const auto log = DeviceLines();
    for (const char* line : {"SetRenderState CULLMODE 2", "LightEnable 0 1", "SetLight 0 type=3"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
    // The viewport matrix scales by half the screen: 1680 / 2 = 840 across and 1050 / 2 = 525
    // down. The second is negative because screen rows count downwards while clip space points up.
    EXPECT_FLOAT_EQ(a.viewportMatrix._11, 840);
    EXPECT_FLOAT_EQ(a.viewportMatrix._22, -525);
    EXPECT_EQ(a.dxtSupported, 1);
    EXPECT_TRUE(a.pixelShader11);
    // The engine's resources make their device objects on the device just created.
    EXPECT_EQ(rozu::Engine().device, a.Device());
}

// A shader flag needs both version 1.1 in the caps and the shaders option, so 1.0 or a
// switched-off option clears it. An old driver loses the vertex shader flag when there are no
// pixel shaders: the same caps give true with oldDriver 0 and false with 1. The two filter flags
// each follow their own caps bit, as the rows with only one of them show.
TEST_F(FullscreenSearch, CapsGiveTheShaderAndFilterFlags) {
    const gfx::DWORD vs11 = gfx::D3DVS_VERSION(1, 1), vs10 = gfx::D3DVS_VERSION(1, 0);
    const gfx::DWORD ps11 = gfx::D3DPS_VERSION(1, 1), ps10 = gfx::D3DPS_VERSION(1, 0);
    const gfx::DWORD minA = gfx::D3DPTFILTERCAPS_MINFANISOTROPIC,
                     magA = gfx::D3DPTFILTERCAPS_MAGFANISOTROPIC;
    struct Case {
        const char* name;
        gfx::DWORD vs, ps, filters;
        int shadersOption, oldDriver;
        bool vsFlag, psFlag, minFlag, magFlag;
    };
    const Case cases[] = {
        {"both at 1.1", vs11, ps11, minA | magA, 1, 0, true, true, true, true},
        {"below 1.1", vs10, ps10, minA, 1, 0, false, false, true, false},
        {"vertex shaders alone", vs11, 0, magA, 1, 0, true, false, false, true},
        {"vertex shaders alone on an old driver", vs11, 0, 0, 1, 1, false, false, false, false},
        {"shaders switched off", vs11, ps11, 0, 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        fakes::NextNullConfig() = gfx::DefaultNullConfig();
        gfx::D3DCAPS9& caps = fakes::NextNullConfig().adapters[0].caps;
        caps.VertexShaderVersion = c.vs;
        caps.PixelShaderVersion = c.ps;
        caps.TextureFilterCaps = c.filters;
        Options().bShaders = static_cast<uint8_t>(c.shadersOption);
        OldDriverFlag() = c.oldDriver;
        // Cleared before Create, since the count of "glow effect create" below must cover this
        // case alone.
        AppTrace().clear();
        CDirectX& a = NewApp();
        ASSERT_EQ(a.Create(), 0) << c.name;
        EXPECT_EQ(a.vertexShader11, c.vsFlag) << c.name;
        EXPECT_EQ(a.pixelShader11, c.psFlag) << c.name;
        EXPECT_EQ(a.anisotropicMin, c.minFlag) << c.name;
        EXPECT_EQ(a.anisotropicMag, c.magFlag) << c.name;
        // The glow effect is made only with pixel shaders.
        EXPECT_EQ(std::count(AppTrace().begin(), AppTrace().end(), "glow effect create"),
                  c.psFlag ? 1 : 0)
            << c.name;
    }
    // The flag is kept apart from the app object, so it is put back to 0 here, whichever row ends
    // the table.
    OldDriverFlag() = 0;
}

// A failed reset hands the device's error code back to the caller and leaves the device objects
// unrestored. Before returning it waits one second, so that a caller that keeps retrying a lost
// device does not spin.
TEST_F(FullscreenSearch, ResetFailureWaitsAndReportsTheError) {
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    // Armed on the live device after Create, so it hits the reset and leaves the set-up alone.
    gfx::FailNext(a.Device(), gfx::FailPoint::Reset, gfx::D3DERR_DEVICELOST);
    const uint32_t before = clock.TickMs();
    EXPECT_EQ(a.Reset3DEnvironment(), gfx::D3DERR_DEVICELOST);
    // The difference can be compared exactly because time is read from the fixture's clock;
    // unsigned subtraction also stays right if the tick count wraps.
    EXPECT_EQ(clock.TickMs() - before, 1000u);
    EXPECT_FALSE(a.deviceObjectsRestored);
}

TEST_F(FullscreenSearch, SwitchingTheScreenModeResetsAndAFailureEndsWindowed) {
    CDirectX& a = NewApp();
    ASSERT_EQ(a.Create(), 0);
    ASSERT_TRUE(a.settings.isWindowed);
    // Same adapter and device type both ways: the device is reset, not made again.
    gfx::IDirect3DDevice9* device = a.Device();
    // The first call goes to full screen and the second comes back. An unchanged device pointer
    // after both shows that Reset was used, and the empty list of message boxes that neither
    // switch reported an error.
    ASSERT_EQ(a.SwitchWindowedMode(), 0);
    EXPECT_FALSE(a.settings.isWindowed);
    EXPECT_FALSE(a.presentParams.Windowed);
    ASSERT_EQ(a.SwitchWindowedMode(), 0);
    EXPECT_TRUE(a.settings.isWindowed);
    EXPECT_EQ(a.Device(), device);
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());

    struct Case {
        gfx::HRESULT failure;
        const char* text;
    };
    for (const Case& c : {Case{gfx::D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
                          Case{gfx::D3DERR_DEVICELOST, "Generic application error."}}) {
        CDirectX& b = NewApp();
        ASSERT_EQ(b.Create(), 0);
        // Create may have left boxes of its own; the count below is about the switch only.
        platform::base::ClearRecordedMessageBoxes();
        gfx::FailNext(b.Device(), gfx::FailPoint::Reset, c.failure);
        // The caller still gets the original failure code, although the settings have been put
        // back to windowed and the device is gone by then.
        EXPECT_EQ(b.SwitchWindowedMode(), c.failure);
        // Forced back to the windowed setting, told to exit, and closed.
        EXPECT_TRUE(b.settings.isWindowed);
        const auto boxes = platform::base::RecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 can match only at the very start, so this is a starts-with test; 0
        // means the text begins with the expected words.
        EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("This sample will now exit."), std::string::npos);
        EXPECT_EQ(boxes[0].type, platform::base::MB_ICONERROR);
        const auto lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "directx 1"), lines.end());
        EXPECT_EQ(b.Device(), nullptr);
    }
}

// No Create here: the error texts must work without a device, since some of them report that none
// could be made. DisplayErrorMsg returns the code it was given, so a caller can show and return an
// error in one step. A code it does not know, such as 12345, gets the generic text.
TEST_F(FullscreenSearch, ErrorTexts) {
    CDirectX& a = NewApp();
    struct Case {
        gfx::HRESULT code;
        const char* start;
    };
    const Case cases[] = {
        {AppError::kNoCompatibleDevices, "Could not find any compatible Direct3D\ndevices."},
        {static_cast<gfx::HRESULT>(0x8876017Cu), "Not enough video memory."},
        {12345, "Generic application error."},
    };
    for (const Case& c : cases) {
        platform::base::ClearRecordedMessageBoxes();
        EXPECT_EQ(a.DisplayErrorMsg(c.code, 0), c.code);
        const auto boxes = platform::base::RecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind(c.start, 0), 0u) << boxes[0].text;
    }
    platform::base::ClearRecordedMessageBoxes();
    // The kind only adds the closing sentence, set off by a blank line; the calls above pass 0.
    a.DisplayErrorMsg(AppError::kNoDirect3D, kErrorKindMustExit);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\n\nThis sample will now exit."), std::string::npos);
    EXPECT_EQ(boxes[0].caption, "GameClient");
}

}  // namespace
