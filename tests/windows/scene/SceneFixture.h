#pragma once
// The pre-game scene's surroundings in a test: the login world's fakes (temporary folder, UI
// shell), the application object with its pools on a headless device, the real image loader,
// a manual clock and the demo install's scene files under a fresh install root.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "DemoSky.h"
#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/CoreDevice.h"
#include "fakes/LoginFakes.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapNumbers.h"
#include "windows/pregame/PregameScene.h"

namespace scenetest {

struct SceneFixture : ::testing::Test {
    platform::base::ManualClock clock{1000};
    std::unique_ptr<platform::base::ScopedClock> scopedClock;
    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<fakes::CoreDevice> dev;
    std::unique_ptr<CDirectX> app;
    rozu::D3DXTextureFileLoader files;
    std::string savedRoot;
    std::filesystem::path root;

    void SetUp() override {
        scopedClock = std::make_unique<platform::base::ScopedClock>(clock);
        world = std::make_unique<logintest::LoginWorld>();
        ResetMapNumbersForTests();
        ResetApplicationTimerForTests();
        platform::base::ClearRecordedMessageBoxes();
        dev = std::make_unique<fakes::CoreDevice>();
        app = std::make_unique<CDirectX>();
        rozu::SetTextureFileLoader(&files);
        platform::gfx::SetDeviceLogging(dev->device, true);
        dev->device->BeginScene();  // draws are logged inside a scene
        savedRoot = InstallRoot();
        root = world->data.log().Dir() / "install";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoScene(root.string(), &error)) << error;
        // The clouds and the sky shader text are the world sky's files.
        ASSERT_TRUE(datatool::WriteDemoSky(root.string(), &error)) << error;
    }
    void TearDown() override {
        pregamescene::ReleaseInterScene();
        dev->device->EndScene();
        app->videoPools.DestroyPooledResources();
        app.reset();
        rozu::SetTextureFileLoader(nullptr);
        dev.reset();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", savedRoot.c_str());
        ResetMapNumbersForTests();
        platform::base::ClearRecordedMessageBoxes();
        world.reset();
        scopedClock.reset();
    }

    std::filesystem::path DataPath(const std::string& rel) const {
        return root / "datas" / "ZURData" / rel;
    }
    void WriteScene(const std::string& rel, const datatool::SceneFileDesc& scene) const {
        const datatool::SectionBytes b = datatool::SceneFile(scene);
        std::ofstream f(DataPath(rel), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::vector<std::string> Log() const { return platform::gfx::DeviceLog(dev->device); }
    void ClearLog() const { platform::gfx::ClearDeviceLog(dev->device); }
    // The log lines from the first that starts with `from`.
    static std::vector<std::string> From(const std::vector<std::string>& lines,
                                         const std::string& from) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(from, 0) == 0)
                return {lines.begin() + long(i), lines.end()};
        return {};
    }
    // The index of the first line starting with the text at or after `start`, or -1.
    static int Find(const std::vector<std::string>& lines, const std::string& text,
                    int start = 0) {
        for (size_t i = size_t(start); i < lines.size(); ++i)
            if (lines[i].rfind(text, 0) == 0)
                return int(i);
        return -1;
    }
};

}  // namespace scenetest
