// Start-up: from process start to the first presented frame. The client (the demo install,
// against the development server, closing after its first frame) prints the figure in its log;
// the floor is a bare program, this one started again with --bare-start, that starts SDL video,
// makes one window and GL context, clears and presents one frame and prints the same figure.
// A second floor pays the driver's own cost: the same GL device started by this program from the
// state file the client's last start left, replaying each recorded first-frame state once, then
// one frame presented. Each iteration is one program start; the time reported is the figure the
// program printed.
// The client's install has been started once before the timing, as a player's has.
// Memory at world entry: the client of a second demo install walks the main road's opening into
// the world, where it logs its memory budget; its resident set is held against the bare
// program's plus 1.5 times the sum the budget lists (printed after the timings, the median of the
// entries; the entry's time is reported, with no goal).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "platform/base/Process.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GlStateCache.h"
#include "platform/gfx/TestControl.h"
#include "platform/system/MemoryStatus.h"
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
    // The start's milliseconds, then the resident set the memory figure's floor starts from.
    std::printf("%lld %llu\n", static_cast<long long>(platform::base::MillisecondsSinceProcessStart()),
                static_cast<unsigned long long>(platform::system::ResidentSetBytes() / 1024));
    std::fflush(stdout);
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

// The driver floor's program: the GL device started from the state file, one cleared frame
// presented; prints the milliseconds since process start and the states the start replayed.
int DriverStart(const char* stateFile) {
    namespace gfx = platform::gfx;
    gfx::SetGlStateCacheFile(stateFile);
    gfx::IDirect3D9* d3d = gfx::CreateGlDirect3D();
    if (!d3d)
        return 2;
    gfx::D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
    pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = gfx::D3DFMT_D16;
    gfx::IDirect3DDevice9* dev = nullptr;
    if (gfx::Failed(d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev)) || !dev)
        return 3;
    dev->BeginScene();
    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF202020, 1, 0);
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    std::printf("%lld %zu\n", static_cast<long long>(platform::base::MillisecondsSinceProcessStart()),
                gfx::GlStatesReplayed());
    std::fflush(stdout);
    dev->Release();
    d3d->Release();
    return 0;
}

bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// One start of the bare program: what it printed, empty when it failed.
std::string RunBareStart() {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = programs::Spawn({g_self, "--bare-start"}, fs::current_path(), {}, fds[1]);
    ::close(fds[1]);
    std::string out;
    char buf[64];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    return programs::WaitFor(pid) == 0 ? out : std::string();
}

void BM_BareStart(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    for (auto _ : state) {
        const std::string out = RunBareStart();
        if (out.empty()) {
            state.SkipWithError("the bare program failed");
            return;
        }
        state.SetIterationTime(std::atof(out.c_str()) / 1000.0);
    }
}

#if defined(CLIENT_PROGRAM) && defined(DEVSERVER_PROGRAM) && defined(DATATOOL_PROGRAM)
// The demo install, its development server and the client's first (untimed) start, made once
// for both benchmarks that need them: the client's start, and the floor that replays the GL
// state file that start left.
struct DemoInstall {
    fs::path dir;
    pid_t server = -1;
    int port = 0;
    std::string error;  // empty when ready
    // world: the install the memory figure enters the world with (its server seeds the
    // characters and the road's walker and pet; no start before).
    explicit DemoInstall(bool world = false) {
        char dirTemplate[] = "/tmp/client-startup-XXXXXX";
        if (!::mkdtemp(dirTemplate)) {
            error = "no temporary folder";
            return;
        }
        dir = dirTemplate;
        const pid_t tool = programs::Spawn(
            {DATATOOL_PROGRAM, "demo", dir.string(), DATATOOL_SOURCES_DIR}, fs::current_path(),
            {}, ::open("/dev/null", O_WRONLY));
        if (programs::WaitFor(tool) != 0) {
            error = "datatool demo failed";
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        std::vector<std::string> serverArgs = {DEVSERVER_PROGRAM, "--login-port", "0",
                                               "--game-port", "0"};
        if (world)  // as scripts/run starts it for the main road
            serverArgs.insert(serverArgs.end(),
                              {"--seed-characters", "--walker", "--walker-step-ms", "600000",
                               "--npc-attack-ms", "4000", "--pet", "1"});
        serverArgs.insert(serverArgs.end(), {"--log", (dir / "devserver.log").string()});
        server = programs::Spawn(serverArgs, dir, {}, fds[1]);
        ::close(fds[1]);
        const std::string serverOut = programs::ReadUntilReady(fds[0], 20000);
        ::close(fds[0]);
        port = programs::PortOf(serverOut, "login-port");
        fs::copy_file(CLIENT_PROGRAM, dir / "client" / "client",
                      fs::copy_options::overwrite_existing);
        if (port <= 0) {
            error = "the development server did not start";
            return;
        }
        if (world)
            return;
        // An install's first start leaves the GL state file every later start replays (as the
        // driver's own shader cache in the user's home is already filled): it is not timed.
        Start();
        if (!fs::exists(StateFile()))
            error = "the client left no GL state file";
    }
    ~DemoInstall() {
        if (server > 0) {
            ::kill(server, SIGTERM);
            programs::WaitFor(server);
        }
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
    fs::path StateFile() const { return dir / "client" / "glstates.bin"; }
    // One start to the first frame; the client's log.
    std::string Start() const {
        fs::remove(dir / "client" / "log2.txt");
        const pid_t pid = programs::Spawn(
            {(dir / "client" / "client").string(), "127.0.0.1", std::to_string(port), "TEST",
             programs::PasswordText("test")},
            dir / "client", {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null", "CLIENT_EXIT_AFTER_FRAMES=1"},
            ::open("/dev/null", O_WRONLY));
        programs::WaitFor(pid);
        return programs::ReadFile(dir / "client" / "log2.txt");
    }
};

DemoInstall& Install() {
    static DemoInstall install;
    return install;
}

struct MemoryAtEntry {
    double residentKb, listedKb, bareKb;
};
std::vector<MemoryAtEntry> g_memory;

// "Memory budget: resident N KB, listed M KB" and the budget's lines after it (the last one,
// the model meshes', ends it) in the log; false while they are not all there.
bool ReadBudget(const std::string& log, MemoryAtEntry* out) {
    const size_t at = log.find("Memory budget: resident ");
    if (at == std::string::npos || log.find("model part meshes:", at) == std::string::npos)
        return false;
    unsigned long long resident = 0, listed = 0;
    if (std::sscanf(log.c_str() + at, "Memory budget: resident %llu KB, listed %llu KB", &resident,
                    &listed) != 2)
        return false;
    out->residentKb = double(resident);
    out->listedKb = double(listed);
    return true;
}

// One entry into the world: the main road's script up to the world, where the client logs its
// budget; the client is ended once it has. The time is the entry's (process start to budget).
void BM_WorldEntryMemory(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    static DemoInstall install(true);
    if (!install.error.empty()) {
        state.SkipWithError(install.error.c_str());
        return;
    }
    for (auto _ : state) {
        MemoryAtEntry m{};
        const std::string bare = RunBareStart();
        const size_t space = bare.find(' ');
        if (space == std::string::npos) {
            state.SkipWithError("the bare program failed");
            return;
        }
        m.bareKb = std::atof(bare.c_str() + space + 1);
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = programs::Spawn(
            {(install.dir / "client" / "client").string(), "127.0.0.1",
             std::to_string(install.port), "TEST", programs::PasswordText("test")},
            install.dir / "client",
            {"CLIENT_VIDEO=gl", "CLIENT_AUDIO=null", "CLIENT_INPUT=" ENTRY_ROAD_SCRIPT},
            ::open("/dev/null", O_WRONLY));
        // The running client's own log (it becomes log2.txt when the client ends).
        const fs::path log = install.dir / "client" / ("log_" + std::to_string(pid) + ".txt");
        bool logged = false;
        for (int waited = 0; waited < 180000 && !logged; waited += 50) {  // a bound, not a pace
            logged = ReadBudget(programs::ReadFile(log), &m);
            if (!logged)
                ::usleep(50 * 1000);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ::kill(pid, SIGTERM);
        programs::WaitFor(pid);
        if (!logged) {
            state.SkipWithError("the client logged no memory budget in the world");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["resident_KB"] = m.residentKb;
        state.counters["listed_KB"] = m.listedKb;
        state.counters["bare_KB"] = m.bareKb;
        g_memory.push_back(m);
    }
}
BENCHMARK(BM_WorldEntryMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The memory figure: (resident - bare) / listed, the median of the entries, against 1.5.
void PrintMemoryFigure() {
    if (g_memory.empty())
        return;
    std::vector<MemoryAtEntry> v = g_memory;
    auto ratio = [](const MemoryAtEntry& m) { return (m.residentKb - m.bareKb) / m.listedKb; };
    std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return ratio(a) < ratio(b); });
    const MemoryAtEntry& m = v[v.size() / 2];
    const double r = ratio(m);
    std::printf("memory at world entry: resident %.0f KB, bare program %.0f KB, listed %.0f KB: "
                "(resident - bare) / listed = %.3f (median of %zu), goal <= 1.5: %s\n",
                m.residentKb, m.bareKb, m.listedKb, r, v.size(), r <= 1.5 ? "met" : "NOT met");
}

void BM_ClientStart(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    const DemoInstall& install = Install();
    if (!install.error.empty()) {
        state.SkipWithError(install.error.c_str());
        return;
    }
    for (auto _ : state) {
        const std::string log = install.Start();
        const size_t at = log.find("Start-up : ");
        if (at == std::string::npos) {
            state.SkipWithError("the client logged no start-up time");
            return;
        }
        state.SetIterationTime(std::atof(log.c_str() + at + 11) / 1000.0);
        // The phases beside the figure: loader, driver query, window and device, the scene, the
        // first frame.
        const size_t phases = log.find("Start-up phases :");
        if (phases != std::string::npos)
            std::printf("%s\n", log.substr(phases, log.find('\n', phases) - phases).c_str());
    }
}
BENCHMARK(BM_ClientStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor that pays the driver's own cost: this program again, with a copy of the state file
// the client's last start left, starting the same GL device with nothing else (no data, no
// window of its own, no scene). Its adapter query makes the context and replays each of the
// recorded first-frame states once (textures of the same formats and sizes, one draw each);
// then it clears and presents one frame, as the bare start does.
void BM_DriverStart(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display");
        return;
    }
    const DemoInstall& install = Install();
    if (!install.error.empty()) {
        state.SkipWithError(install.error.c_str());
        return;
    }
    const fs::path copy = install.dir / "driver-floor-glstates.bin";
    for (auto _ : state) {
        // A copy each start: the device records its own (one clear) frame over the file it read.
        fs::copy_file(install.StateFile(), copy, fs::copy_options::overwrite_existing);
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = programs::Spawn({g_self, "--driver-start", copy.string()},
                                          fs::current_path(), {}, fds[1]);
        ::close(fds[1]);
        std::string out;
        char buf[64];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        ::close(fds[0]);
        if (programs::WaitFor(pid) != 0 || out.empty()) {
            state.SkipWithError("the driver floor failed");
            return;
        }
        state.SetIterationTime(std::atof(out.c_str()) / 1000.0);
        state.counters["states_replayed"] = std::atof(out.c_str() + out.find(' ') + 1);
    }
}
BENCHMARK(BM_DriverStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_BareStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    g_self = fs::canonical("/proc/self/exe").string();
    if (argc > 1 && std::strcmp(argv[1], "--bare-start") == 0)
        return BareStart();
    if (argc > 2 && std::strcmp(argv[1], "--driver-start") == 0)
        return DriverStart(argv[2]);
    const int code = bench::RunWithRatios(
        argc, argv,
        {{"BM_ClientStart/iterations:3/manual_time", "BM_DriverStart/iterations:3/manual_time", 1.3},
         {"BM_ClientStart/iterations:3/manual_time", "BM_BareStart/iterations:3/manual_time", 0},
         {"BM_DriverStart/iterations:3/manual_time", "BM_BareStart/iterations:3/manual_time", 0}});
#if defined(CLIENT_PROGRAM) && defined(DEVSERVER_PROGRAM) && defined(DATATOOL_PROGRAM)
    PrintMemoryFigure();
#endif
    return code;
}
