// The driver query on a display (run under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/System.h"

namespace ps = platform::system;

// The desktop-bus library that SDL loads keeps an allocation past its own shutdown.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so";
}

namespace {

TEST(SystemGl, TheDriverAnswersThroughAHiddenGlWindow) {
    setenv("CLIENT_VIDEO", "gl", 1);  // the test runs choose the headless device by default
    ps::GlDriverInfo gl = ps::QueryGlDriverInfo();
    ASSERT_TRUE(gl.available);
    EXPECT_FALSE(gl.renderer.empty());
    EXPECT_FALSE(gl.version.empty());
    EXPECT_GT(ps::VideoMemoryMB(), 0);
    ps::DiagContainer root = ps::Diagnostics();
    const ps::DiagContainer* displays = root.Child("DxDiag_DisplayDevices");
    ASSERT_NE(displays, nullptr);
    ASSERT_FALSE(displays->children.empty());
    EXPECT_EQ(displays->children[0].Find("szChipType")->text, gl.renderer);
    EXPECT_GT(displays->children[0].Find("dwWidth")->number, 0);
}

}  // namespace
