#pragma once
// One run of the real client program against the development server program, as scripts/run
// makes it: the demo install the data tool writes, the server on ports the system chooses, the
// client from the install's client folder with the launcher's four words. The run is bounded:
// a client that has not ended by itself within the bound is killed and the run fails.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/SanitizedHeap.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"
#include "support/Programs.h"

namespace roadrun {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr int kServerStartMs = 20000;
constexpr int kClientBoundMs = 240000;  // generous: a loaded machine draws slowly

// The bound of one client run: the floor above, or start-up and login and then a loaded
// machine's pace for each frame the run asks for (a 2-core machine with four busy loops draws
// a few frames a second under Xvfb), whichever is longer. A run's length is its frame count, so
// a long script on a slow machine is not cut off at a bound a short one would meet. The
// sanitizer build (the road program is built as the client it runs is) draws each frame several
// times slower: its pace is three times the ordinary one.
inline int ClientBoundMs(const std::vector<std::string>& env) {
    static const std::string kFrames = "CLIENT_EXIT_AFTER_FRAMES=";
    constexpr long kFramePaceMs = fakes::kSanitizedHeap ? 900 : 300;
    long frames = 0;
    for (const auto& e : env)
        if (e.rfind(kFrames, 0) == 0)
            frames = std::atol(e.c_str() + kFrames.size());
    const long ms = 60000 + frames * kFramePaceMs;
    return static_cast<int>(std::clamp(ms, static_cast<long>(kClientBoundMs), 3000000L));
}

// Waits for the process to end, at most boundMs; its exit code, or -2 when it had to be killed.
inline int WaitForExit(pid_t pid, int boundMs) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, boundMs);
        ::close(fd);
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            programs::WaitFor(pid);
            return -2;
        }
    }
    return programs::WaitFor(pid);
}

// Waits for the process to end as long as its log keeps growing; its exit code, or -2 when it
// was killed: its log stood still for stallMs (a hung client stops logging), or capMs passed in
// all. For a long run that logs as it goes, whose length on a loaded machine no pace a frame
// bounds: it is cut off by what it stopped doing, not by how slowly the machine draws.
inline int WaitForExitWhileLogging(pid_t pid, const fs::path& log, int stallMs, int capMs) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return programs::WaitFor(pid);
    constexpr int kSliceMs = 1000;
    uintmax_t size = 0;
    int still = 0;
    for (int waited = 0;; waited += kSliceMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) > 0)
            break;
        std::error_code ec;
        const uintmax_t now = fs::file_size(log, ec);
        still = !ec && now != size ? 0 : still + kSliceMs;
        if (!ec)
            size = now;
        if (still >= stallMs || waited >= capMs) {
            ::close(fd);
            ::kill(pid, SIGKILL);
            programs::WaitFor(pid);
            return -2;
        }
    }
    ::close(fd);
    return programs::WaitFor(pid);
}

// The "#shot <frame> <stage>" and "#frames <n>" lines of an input script.
struct ScriptPlan {
    std::vector<std::pair<long, std::string>> shots;
    long frames = 0;
};
inline ScriptPlan ReadScriptPlan(const std::string& path) {
    ScriptPlan plan;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "#frames") {
            words >> plan.frames;
        } else if (key == "#shot") {
            long frame = 0;
            std::string stage;
            if (words >> frame >> stage)
                plan.shots.emplace_back(frame, stage);
        }
    }
    return plan;
}

// The script with every held key tapped within one frame: each "release" goes to the frame of
// its "press", and the key strokes made while it was held (a chord) go there with it, in their
// order, so that press, strokes and release all come between the same two frames.
inline std::string TapsWithinAFrame(const std::string& script) {
    struct Line {
        long frame = -1;  // -1: a line without a frame (a comment)
        std::string verb, key, text;
    };
    std::vector<Line> lines;
    std::istringstream in(script);
    std::string raw;
    while (std::getline(in, raw)) {
        Line l;
        l.text = raw;
        std::istringstream words(raw);
        if (raw.empty() || raw[0] == '#' || !(words >> l.frame >> l.verb)) {
            l.frame = -1;
        } else {
            words >> l.key;
            l.text = raw.substr(raw.find(l.verb));
        }
        lines.push_back(l);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].verb != "press")
            continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (lines[j].verb == "key")
                lines[j].frame = lines[i].frame;
            if (lines[j].verb == "release" && lines[j].key == lines[i].key) {
                lines[j].frame = lines[i].frame;
                break;
            }
        }
    }
    std::string out;
    for (const Line& l : lines)
        out += (l.frame < 0 ? l.text : std::to_string(l.frame) + " " + l.text) + "\n";
    return out;
}

// The client's screenshot frames for the plan's shots ("<frame>=<install>/shot-<stage>.png," each);
// the stage names in the plan's order.
inline std::string ShotFrames(const ScriptPlan& plan, const fs::path& install,
                              std::vector<std::string>* stages) {
    std::string shots;
    for (const auto& [frame, stage] : plan.shots) {
        shots += std::to_string(frame) + "=" + (install / ("shot-" + stage + ".png")).string() + ",";
        stages->push_back(stage);
    }
    return shots;
}

// The share (percent) of sampled pixels in the rectangle that are not the given colour.
inline int DrawnPercent(const img::Image& frame, uint32_t clear, uint32_t x0, uint32_t y0,
                        uint32_t w, uint32_t h) {
    int n = 0, all = 0;
    for (uint32_t y = y0; y < y0 + h && y < frame.height; y += 4)
        for (uint32_t x = x0; x < x0 + w && x < frame.width; x += 4, ++all)
            n += (frame.Pixel32(x, y) & 0x00FFFFFFu) != (clear & 0x00FFFFFFu);
    return all ? n * 100 / all : 0;
}

// The share (percent) of sampled pixels in the rectangle where two frames differ.
inline int DifferentPercent(const img::Image& a, const img::Image& b, uint32_t x0, uint32_t y0,
                            uint32_t w, uint32_t h) {
    int n = 0, all = 0;
    for (uint32_t y = y0; y < y0 + h; y += 4)
        for (uint32_t x = x0; x < x0 + w; x += 4, ++all)
            n += (a.Pixel32(x, y) & 0x00FFFFFFu) != (b.Pixel32(x, y) & 0x00FFFFFFu);
    return all ? n * 100 / all : 0;
}

// How many pixels of the rectangle differ sharply in brightness from their right neighbour:
// the strokes of drawn text. The demo's pictures are smooth gradients, so an empty box has
// next to none inside its border.
inline int TextEdges(const img::Image& frame, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    auto light = [&](uint32_t x, uint32_t y) {
        const uint32_t c = frame.Pixel32(x, y);
        return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
    };
    int n = 0;
    for (uint32_t y = y0; y < y0 + h && y < frame.height; ++y)
        for (uint32_t x = x0; x + 1 < x0 + w && x + 1 < frame.width; ++x)
            n += std::abs(light(x, y) - light(x + 1, y)) > 150;
    return n;
}

// Where text first occurs at or after from (npos when not).
inline size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
    return text.find(part, from);
}
inline int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A new folder below the system's temporary folder (TMPDIR's, when set: a CI phase gives each
// program its own), named stem-XXXXXX; empty when it cannot be made.
inline fs::path MakeTempFolder(const std::string& stem) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string name = (base / (stem + "-XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return name;
}

// The settings every road client starts with, before its own. Only the frames whose pictures a
// road keeps are drawn into the window: the software rasteriser of a machine without a graphics
// card spends most of a road's time on the others (ROAD_DRAW_EVERY_FRAME=1 draws them all, to
// compare the pictures).
inline std::vector<std::string> ClientSettings() {
    const char* every = std::getenv("ROAD_DRAW_EVERY_FRAME");
    const bool all = every && *every && std::string(every) != "0";
    return {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null",
            std::string("CLIENT_DRAW_ONLY_SHOTS=") + (all ? "0" : "1")};
}

// The demo install the data tool writes, written once per program into a folder of its own
// and copied into each test's install: the tool takes seconds for each one and writes the same
// files every time (nothing in them names the folder). A test may change its copy freely. The
// first folder is removed as the program ends.
class DemoTemplate {
public:
    ~DemoTemplate() {
        if (!dir_.empty()) {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    // Writes the demo install into install (an empty folder); whether the tool succeeded.
    bool CopyTo(const fs::path& install) {
        if (dir_.empty() && !failed_) {
            dir_ = MakeTempFolder("client-road-demo");
            if (dir_.empty()) {
                failed_ = true;
                return false;
            }
            const pid_t tool = programs::Spawn(
                {DATATOOL_PROGRAM, "demo", dir_.string(), DATATOOL_SOURCES_DIR}, fs::current_path(),
                {}, -1);
            if (programs::WaitFor(tool) != 0) {
                failed_ = true;
                std::error_code ec;
                fs::remove_all(dir_, ec);
                dir_.clear();
            }
        }
        if (failed_)
            return false;
        std::error_code ec;
        fs::copy(dir_, install, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
        return !ec;
    }

private:
    fs::path dir_;
    bool failed_ = false;
};
inline bool WriteDemoInstall(const fs::path& install) {
    static DemoTemplate demo;
    return demo.CopyTo(install);
}

class Run : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "needs a display (scripts/test runs it under Xvfb)";
        install = MakeTempFolder("client-road");
        ASSERT_FALSE(install.empty());
        ASSERT_TRUE(WriteDemoInstall(install)) << "datatool demo failed";
    }
    void TearDown() override {
        StopServer();
        if (HasFailure()) {
            std::printf("client log:\n%s\nserver log:\n%s\n", ClientLogsForReport().c_str(),
                        ServerLog().c_str());
        }
        if (!install.empty() && !std::getenv("ROAD_KEEP")) {
            std::error_code ec;
            fs::remove_all(install, ec);
        }
    }

    // The development server with the seeded characters and the extra words; its login port (0
    // when it did not start).
    int StartServer(const std::vector<std::string>& extra = {}) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 0;
        std::vector<std::string> argv = {DEVSERVER_PROGRAM, "--login-port", "0", "--game-port",
                                         "0", "--seed-characters"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"--log", (install / "devserver.log").string()});
        serverPid = programs::Spawn(argv, install, {}, pipeFds[1]);
        ::close(pipeFds[1]);
        const std::string out = programs::ReadUntilReady(pipeFds[0], kServerStartMs);
        ::close(pipeFds[0]);
        return programs::PortOf(out, "login-port");
    }
    void StopServer() {
        if (serverPid > 0) {
            ::kill(serverPid, SIGTERM);
            programs::WaitFor(serverPid);
            serverPid = -1;
        }
    }
    // The client with the launcher's four words (account TEST) and the settings given; its exit
    // code (-2: it did not end within the bound).
    int RunClient(int loginPort, const std::string& password, const std::vector<std::string>& env) {
        return WaitForExit(StartClient(loginPort, password.c_str(), env), ClientBoundMs(env));
    }
    // The same client, left running; its process id. Without a password (nullptr) the
    // launcher gives neither account nor password: the login box asks for both.
    pid_t StartClient(int loginPort, const char* password, const std::vector<std::string>& env) {
        const fs::path client = install / "client" / "client";
        fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
        std::vector<std::string> all = ClientSettings();
        all.insert(all.end(), env.begin(), env.end());
        return programs::Spawn({client.string(), "127.0.0.1", std::to_string(loginPort),
                                password ? "TEST" : "",
                                password ? programs::PasswordText(password) : std::string()},
                               install / "client", all, -1);
    }
    // Waits until the server's log holds the text, at most boundMs (a bound, not a pace: the
    // wait ends as soon as the line is there); whether it came.
    bool WaitForServerLog(const std::string& text, int boundMs) {
        for (int waited = 0; waited < boundMs; waited += 100) {
            if (ServerLog().find(text) != std::string::npos)
                return true;
            ::usleep(100 * 1000);
        }
        return ServerLog().find(text) != std::string::npos;
    }
    std::string ClientLog() const { return programs::ReadFile(install / "client" / "log2.txt"); }
    // The log a failure prints: the client hands its log over to "log2.txt" as it ends, and one
    // killed at its bound never did, so its own "log_<pid>.txt" is printed too.
    std::string ClientLogsForReport() const {
        std::string log = ClientLog();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(install / "client", ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("log_", 0) == 0 && e.path().extension() == ".txt")
                log += "\n(" + name + ")\n" + programs::ReadFile(e.path());
        }
        return log;
    }
    std::string ServerLog() const { return programs::ReadFile(install / "devserver.log"); }
    // A saved frame at the mode's size; false (with a failure) when it cannot be read.
    bool Shot(const fs::path& file, img::Image* frame) {
        img::ImageInfo info;
        const img::Status s = img::DecodeFromFile(file.string(), frame, &info);
        EXPECT_EQ(s, img::Status::Ok) << file;
        if (s != img::Status::Ok)
            return false;
        EXPECT_EQ(info.width, 1024u) << file;
        EXPECT_EQ(info.height, 768u) << file;
        return info.width == 1024u && info.height == 768u;
    }

    fs::path install;
    pid_t serverPid = -1;
};

}  // namespace roadrun
