// Runs the built client in a real window: it opens its window and device, runs a few frames,
// saves the back buffer, closes on WM_CLOSE and shuts down in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

std::filesystem::path ClientBinary() {
    // The tests live in <build>/tests, the client in <build>/src.
    return std::filesystem::path(platform::base::GetExecutablePath()).parent_path().parent_path() /
           "src" / "client";
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return lines.size();
}

TEST(Client, RunsFramesInAWindowAndClosesInOrder) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    const std::filesystem::path client = ClientBinary();
    ASSERT_TRUE(std::filesystem::exists(client)) << client;
    fakes::LogCapture dir;
    ResetOptions();
    Options().bWindowed = 1;
    Options().nResolution = 0;
    ASSERT_TRUE(SaveOptions(kOptionsFileName));

    // The login server's host and port, nothing more: the login screen waits for the account
    // (without them it closes the client at once). In sanitizer builds the display libraries keep buffers to the end of the process (the
    // desktop's message bus, the GL driver) whose stacks the leak checker cannot read; the
    // client's own objects are leak-checked by the headless tests.
    const std::string command =
        "env CLIENT_VIDEO=gl CLIENT_EXIT_AFTER_FRAMES=5 ASAN_OPTIONS=detect_leaks=0 "
        "CLIENT_SCREENSHOT=shot.png '" +
        client.string() + "' 127.0.0.1 1 > client.out 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0);

    const std::vector<std::string> lines = dir.Lines("log2.txt");
    const std::vector<std::string> order = {"Create device",
                                            "Screenshot shot.png : 1",
                                            "Frames shown : 5",
                                            "InvalidateDeviceObjects start",
                                            "InvalidateDeviceObjects Effect",
                                            "DestroyMenu",
                                            "DestroyWindow",
                                            "Main loop ended : 0"};
    size_t last = 0;
    for (const std::string& line : order) {
        const size_t at = IndexOf(lines, line);
        ASSERT_LT(at, lines.size()) << "missing: " << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    // The frame's clear colour reached the back buffer of the 800 x 600 window.
    platform::gfx::image::Image shot;
    ASSERT_EQ(platform::gfx::image::DecodeFromFile("shot.png", &shot),
              platform::gfx::image::Status::Ok);
    EXPECT_EQ(shot.width, 800u);
    EXPECT_EQ(shot.height, 600u);
    EXPECT_EQ(shot.Pixel32(400, 300) & 0xFFFFFF, 0x202020u);
    ResetOptions();
}

}  // namespace
