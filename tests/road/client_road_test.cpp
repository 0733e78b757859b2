// The road a player walks, with the real client program: the demo install is written as
// scripts/run writes it, the development server runs as its own program on ports the system
// chooses, and the client runs from the install's client folder with the launcher's four words
// (login host, login port, account, MD5 text of the upper-cased password). What happened is read
// from the client's log, the server's log and the screenshot the client saves before it closes.
//
// Here: start-up completes, the login scene is built and drawn frame after frame, the screenshot
// holds the drawn frame, and the client shuts down in order. Later issues walk further along the
// same road (session login, character select, the world).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/MD5.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr int kFrames = 30;
constexpr int kServerStartMs = 20000;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Starts a program with its arguments in the folder; stdout to the pipe when one is given.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir,
            const std::vector<std::string>& env, int stdoutFd) {
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::chdir(dir.c_str()) != 0)
        ::_exit(126);
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    if (stdoutFd >= 0)
        ::dup2(stdoutFd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

int WaitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The server prints its ports, then "ready"; reads until then (or the pipe closes or the time
// is up: each wait is for the next output, not a sleep).
std::string ReadUntilReady(int fd) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (!Contains(out, "\nready\n") && out.rfind("ready\n", 0) != 0) {
        if (::poll(&p, 1, kServerStartMs) <= 0)
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

int PortOf(const std::string& serverOut, const std::string& key) {
    std::istringstream in(serverOut);
    std::string word;
    int port = 0;
    while (in >> word)
        if (word == key && in >> port)
            return port;
    return 0;
}

std::string PasswordText(std::string password) {
    for (char& c : password)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    CMD5 md5;
    return md5.MD5HexDigest(password.c_str());
}

class ClientRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "needs a display (scripts/test runs it under Xvfb)";
        char dirTemplate[] = "/tmp/client-road-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        install = dirTemplate;
    }
    void TearDown() override {
        if (serverPid > 0) {
            ::kill(serverPid, SIGTERM);
            WaitFor(serverPid);
        }
        if (!install.empty()) {
            std::error_code ec;
            fs::remove_all(install, ec);
        }
    }

    fs::path install;
    pid_t serverPid = -1;
};

TEST_F(ClientRoad, StartsUpAndDrawsTheLoginScene) {
    // The demo install, as scripts/run writes it.
    const pid_t tool = Spawn({DATATOOL_PROGRAM, "demo", install.string(), DATATOOL_SOURCES_DIR},
                             fs::current_path(), {}, -1);
    ASSERT_EQ(WaitFor(tool), 0) << "datatool demo failed";
    ASSERT_TRUE(fs::exists(install / "client"));

    // The development server on ports the system chooses.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const fs::path serverLog = install / "devserver.log";
    serverPid = Spawn(
        {DEVSERVER_PROGRAM, "--login-port", "0", "--game-port", "0", "--log", serverLog.string()},
        install, {}, pipeFds[1]);
    ::close(pipeFds[1]);
    const std::string serverOut = ReadUntilReady(pipeFds[0]);
    ::close(pipeFds[0]);
    ASSERT_TRUE(Contains(serverOut, "ready")) << serverOut;
    const int loginPort = PortOf(serverOut, "login-port");
    ASSERT_GT(loginPort, 0) << serverOut;

    // The client runs from the install's client folder: it finds its install root above it.
    const fs::path client = install / "client" / "client";
    fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
    const fs::path shot = install / "screenshot.png";
    const pid_t pid = Spawn(
        {client.string(), "127.0.0.1", std::to_string(loginPort), "TEST", PasswordText("test")},
        install / "client",
        {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null",
         "CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(kFrames),
         "CLIENT_SCREENSHOT=" + shot.string()},
        -1);
    ASSERT_EQ(WaitFor(pid), 0) << "the client did not end cleanly";

    // The client's log: every start-up step, the login scene, the frames, an orderly shutdown.
    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"Create device", "Startup : 0", "Model 생성", "다이렉트인풋생성 성공",
                             "폰트생성 성공(메인)", "IME 생성성공", "윈도메니져생성 성공",
                             "Login Interface 성공", "Frames shown : 30", "Clear !",
                             "MapObjects Clear !", "DestroyWindow", "Main loop ended : 0"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    EXPECT_TRUE(Contains(log, "Screenshot " + shot.string() + " : 1"));
    // The password never reaches the log in the clear or as its digest.
    EXPECT_FALSE(Contains(log, PasswordText("test")));

    // The server's log: it was up for the client on the ports it printed.
    const std::string slog = ReadFile(serverLog);
    EXPECT_TRUE(Contains(slog, "listening: login " + std::to_string(loginPort))) << slog;

    // The saved frame: the back buffer at the mode's size, the frame's clear colour where
    // nothing is drawn (the login scene has no window of its own yet).
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 768u);
    EXPECT_EQ(frame.Pixel32(info.width / 2, 4) & 0x00FFFFFFu, 0x00202020u);
}

TEST_F(ClientRoad, TheRoadScriptReachesCharacterSelectWithTheSeededCharacters) {
    const pid_t tool = Spawn({DATATOOL_PROGRAM, "demo", install.string(), DATATOOL_SOURCES_DIR},
                             fs::current_path(), {}, -1);
    ASSERT_EQ(WaitFor(tool), 0) << "datatool demo failed";
    // The coats the two previews wear in one colour each: Hero's demo coat (kind 1, class 1,
    // part 2) red, Mira's costume (part 323 over class 1's texture) blue.
    for (const auto& [name, argb] : {std::pair<const char*, uint32_t>{"CMK00020.d2s", 0xFFE00000u},
                                     {"CFK00323.d2s", 0xFF0000E0u}}) {
        img::Image t = img::Image::Create(img::Format::A8R8G8B8, 64, 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                t.SetPixel32(x, y, argb);
        ASSERT_EQ(img::SaveToFile((install / "datas" / "Texture" / name).string(), t,
                                  img::FileFormat::Dds),
                  img::Status::Ok);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const fs::path serverLog = install / "devserver.log";
    serverPid = Spawn({DEVSERVER_PROGRAM, "--login-port", "0", "--game-port", "0",
                       "--seed-characters", "--log", serverLog.string()},
                      install, {}, pipeFds[1]);
    ::close(pipeFds[1]);
    const std::string serverOut = ReadUntilReady(pipeFds[0]);
    ::close(pipeFds[0]);
    const int loginPort = PortOf(serverOut, "login-port");
    ASSERT_GT(loginPort, 0) << serverOut;

    const fs::path client = install / "client" / "client";
    fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
    const fs::path shot = install / "screenshot.png";
    const pid_t pid = Spawn(
        {client.string(), "127.0.0.1", std::to_string(loginPort), "TEST", PasswordText("test")},
        install / "client",
        {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null", "CLIENT_EXIT_AFTER_FRAMES=300",
         std::string("CLIENT_INPUT=") + ROAD_INPUT, "CLIENT_SCREENSHOT=" + shot.string()},
        -1);
    ASSERT_EQ(WaitFor(pid), 0) << "the client did not end cleanly";

    const std::string log = ReadFile(install / "client" / "log2.txt");
    SCOPED_TRACE(log);
    for (const char* line : {"interselect create", "Char_Count = 1, Name = Hero, weaponClass = 1",
                             "Char_Count = 2, Name = Mira, weaponClass = 3"})
        EXPECT_TRUE(Contains(log, line)) << "missing: " << line;
    EXPECT_FALSE(Contains(log, "Character Load Fail"));
    const std::string slog = ReadFile(serverLog);
    EXPECT_TRUE(Contains(slog, "recv CHARACTER_LIST (16)")) << slog;

    // The two previews stand where the select animations put slots 0 and 1; slots 2 and 3 are
    // empty, so the backdrop's clear colour shows there.
    img::Image frame;
    img::ImageInfo info;
    ASSERT_EQ(img::DecodeFromFile(shot.string(), &frame, &info), img::Status::Ok);
    auto lit = [&](uint32_t x0, uint32_t y0) {
        int n = 0;
        for (uint32_t y = y0; y < y0 + 40; y += 4)
            for (uint32_t x = x0; x < x0 + 40; x += 4)
                n += (frame.Pixel32(x, y) & 0x00FFFFFFu) != 0x00202020u;
        return n;
    };
    EXPECT_GT(lit(170, 260), 50) << "slot 0's coat";
    EXPECT_GT(lit(380, 260), 50) << "slot 1's coat";
    EXPECT_EQ(lit(620, 260), 0) << "slot 2 is empty";
    const uint32_t hero = frame.Pixel32(190, 290), mira = frame.Pixel32(400, 290);
    EXPECT_GT((hero >> 16) & 0xFF, (hero & 0xFF) + 40) << std::hex << hero << " red coat";
    EXPECT_GT(mira & 0xFF, ((mira >> 16) & 0xFF) + 40) << std::hex << mira << " blue costume";
}

}  // namespace
