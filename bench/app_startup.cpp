// Start-up: from process start to the first presented frame. The client (the demo install,
// against the development server, closing after its first frame) prints the figure in its log;
// the floor is a bare program, this one started again with --bare-start, that starts SDL video,
// makes one window and GL context, clears and presents one frame and prints the same figure.
// Each iteration is one program start; the time reported is the figure the program printed.
// The client's install has been started once before the timing, as a player's has.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "platform/base/Process.h"
#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

std::string g_self;

int BareStart() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 2;
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1024, 768, SDL_WINDOW_OPENGL);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!c)
        return 3;
    glClearColor(0.125f, 0.125f, 0.125f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(w);
    std::printf("%lld\n", static_cast<long long>(platform::base::MillisecondsSinceProcessStart()));
    std::fflush(stdout);
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

void BM_BareStart(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = programs::Spawn({g_self, "--bare-start"}, fs::current_path(), {}, fds[1]);
        ::close(fds[1]);
        std::string out;
        char buf[64];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        ::close(fds[0]);
        if (programs::WaitFor(pid) != 0 || out.empty()) {
            state.SkipWithError("the bare program failed");
            return;
        }
        state.SetIterationTime(std::atof(out.c_str()) / 1000.0);
    }
}

#if defined(CLIENT_PROGRAM) && defined(DEVSERVER_PROGRAM) && defined(DATATOOL_PROGRAM)
void BM_ClientStart(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    char dirTemplate[] = "/tmp/client-startup-XXXXXX";
    if (!::mkdtemp(dirTemplate)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path install = dirTemplate;
    struct Cleanup {
        fs::path dir;
        pid_t server = -1;
        ~Cleanup() {
            if (server > 0) {
                ::kill(server, SIGTERM);
                programs::WaitFor(server);
            }
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{install};
    const pid_t tool = programs::Spawn(
        {DATATOOL_PROGRAM, "demo", install.string(), DATATOOL_SOURCES_DIR}, fs::current_path(), {},
        ::open("/dev/null", O_WRONLY));
    if (programs::WaitFor(tool) != 0) {
        state.SkipWithError("datatool demo failed");
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    cleanup.server = programs::Spawn({DEVSERVER_PROGRAM, "--login-port", "0", "--game-port", "0",
                                      "--log", (install / "devserver.log").string()},
                                     install, {}, fds[1]);
    ::close(fds[1]);
    const std::string serverOut = programs::ReadUntilReady(fds[0], 20000);
    ::close(fds[0]);
    const int port = programs::PortOf(serverOut, "login-port");
    const fs::path client = install / "client" / "client";
    fs::copy_file(CLIENT_PROGRAM, client, fs::copy_options::overwrite_existing);
    if (port <= 0) {
        state.SkipWithError("the development server did not start");
        return;
    }
    const auto start = [&] {
        fs::remove(install / "client" / "log2.txt");
        const pid_t pid = programs::Spawn(
            {client.string(), "127.0.0.1", std::to_string(port), "TEST",
             programs::PasswordText("test")},
            install / "client",
            {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null", "CLIENT_EXIT_AFTER_FRAMES=1"},
            ::open("/dev/null", O_WRONLY));
        programs::WaitFor(pid);
        return programs::ReadFile(install / "client" / "log2.txt");
    };
    // An install's first start leaves the GL state file every later start replays (as the
    // driver's own shader cache in the user's home is already filled): it is not timed.
    start();
    for (auto _ : state) {
        const std::string log = start();
        const size_t at = log.find("Start-up : ");
        if (at == std::string::npos) {
            state.SkipWithError("the client logged no start-up time");
            return;
        }
        state.SetIterationTime(std::atof(log.c_str() + at + 11) / 1000.0);
    }
}
BENCHMARK(BM_ClientStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_BareStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    g_self = fs::canonical("/proc/self/exe").string();
    if (argc > 1 && std::strcmp(argv[1], "--bare-start") == 0)
        return BareStart();
    return bench::RunWithRatios(
        argc, argv, {{"BM_ClientStart/iterations:3/manual_time",
                      "BM_BareStart/iterations:3/manual_time", 1.5}});
}
