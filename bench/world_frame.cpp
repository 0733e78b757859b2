// The world scene's frame: the demo map 101 entered as the client enters it (every layer's
// install, the game entry, the map load) with 20 player characters standing in front of the
// camera and 50 NPCs of the demo's monster kinds around them, drawn through the main loop's frame on the null device and on the GL device. Each
// figure is the process's CPU time per frame (every thread: the GL driver's too). The floor of
// the null frame is the same frame with drawing switched off (the update pass and everything
// else but drawing) plus what drawing an NPC cannot do without: the sampling of its animation's
// pose and root travel, which an NPC does in its first draw pass (its animation advances in its
// state's update, and the characters' pose in theirs, which the floor runs anyway); the GL frame is printed against the null frame, and the share of it spent
// in the GL driver is estimated as the part the null frame does not have.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClientInstall.h"
#include "Demo.h"
#include "app/BackBufferShot.h"
#include "app/CDirectX.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "character/Camera.h"
#include "character/CharacterLinks.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "net/GameEntry.h"
#include "net/NetHooks.h"
#include "net/PacketDispatcher.h"
#include "npc/NPC1.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/Window.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = platform::gfx;
namespace win = platform::window;

constexpr int kCharacters = 20;
constexpr int kNpcs = 50;

enum class Backend { kNone, kNull, kGl };

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

gfx::IDirect3D9* QuietNull() {
    gfx::NullConfig c = gfx::DefaultNullConfig();
    c.logging = false;  // the call log would grow without bound
    return gfx::CreateNullDirect3D(c);
}

// The demo install, written once per process into a scratch folder that goes at exit.
struct Install {
    Install() {
        char dirTemplate[] = "/tmp/bench-world-XXXXXX";
        if (!::mkdtemp(dirTemplate))
            return;
        root = dirTemplate;
        std::string error;
        ok = datatool::BuildDemo(DATATOOL_SOURCES_DIR, root.string(), &error);
        if (!ok)
            std::fprintf(stderr, "demo install: %s\n", error.c_str());
    }
    ~Install() {
        std::error_code ec;
        fs::current_path("/", ec);
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    fs::path root;
    bool ok = false;
};

Install& TheInstall() {
    static Install install;
    return install;
}

class World {
public:
    ~World() { Leave(); }
    // The world on the backend; false when it cannot be made (no display for GL).
    bool Enter(Backend backend) {
        if (backend == backend_)
            return ready_;
        Leave();
        backend_ = backend;
        Install& install = TheInstall();
        if (!install.ok)
            return false;
        std::error_code ec;
        fs::current_path(install.root / "client", ec);
        platform::fs::InvalidateCache();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s\\",
                      platform::fs::ToGamePath(install.root.string()).c_str());
        static bool installed = false;
        if (!installed) {
            InstallClientLayers();
            installed = true;
        }
        if (backend == Backend::kNull) {
            win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
            SetDirect3DFactory(&QuietNull);
        } else {
            if (!std::getenv("DISPLAY"))
                return false;
            win::SetMainWindow(win::MakeWindow(win::WindowBackend::Sdl, win::MainQueue()));
            SetDirect3DFactory(&gfx::CreateGlDirect3D);
        }
        app_ = std::make_unique<CDirectX>();
        if (app_->Create() != 0 || !app_->Device())
            return false;
        SceneLinks().slotMapNumber = [](int) { return 101; };
        StartGame();  // as the game start (opcode 6) begins it: the loading pictures, the map
        if (!EnterCharacters())
            MakeCharacters();
        const int npcs = EnterNpcs();
        npcs_.clear();
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (auto* n = dynamic_cast<NPC1*>(ObjectAt(slot)); n && n->model)
                npcs_.push_back(n);
        std::printf("%s world: %d characters, %d npcs\n",
                    backend == Backend::kGl ? "GL" : "null", kCharacters, npcs);
        FrameRunning() = 1;
        app_->active = true;
        app_->ready = 1;
        GlobalRenderSwitch() = 1;
        for (int i = 0; i < 30; ++i)  // the camera settles, the meshes around get their colours
            app_->RunFrame();
        // BENCH_WORLD_SHOT=<file.png> saves the settled frame of each backend ("-gl" or "-null"
        // before the ending), to see what the frames measured draw.
        if (const char* shot = std::getenv("BENCH_WORLD_SHOT"); shot && *shot) {
            std::string path = shot;
            const size_t dot = path.rfind('.');
            path.insert(dot == std::string::npos ? path.size() : dot,
                        backend == Backend::kGl ? "-gl" : "-null");
            std::printf("%s %s\n", SaveBackBuffer(app_->Device(), path) ? "saved" : "could not save",
                        path.c_str());
        }
        ready_ = true;
        return true;
    }
    void Leave() {
        if (backend_ == Backend::kNone)
            return;
        for (Pinokio*& p : characters_) {
            delete p;
            p = nullptr;
        }
        while (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter))
            delete o;
        npcs_.clear();
        while (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kNpc))
            delete o;
        if (CAM* c = TheCamera())
            delete c;
        SceneLinks().slotMapNumber = nullptr;
        for (int32_t cls : {76, 54, 8, 77, 5, 59, 60, 83})
            while (OBJECT* o = FindFirstObjectOfClass(cls))
                delete o;
        if (app_)
            app_->DestroyDevice();
        app_.reset();
        SetDirect3DFactory(nullptr);
        win::SetMainWindow(nullptr);
        backend_ = Backend::kNone;
        ready_ = false;
    }
    // One frame; its process CPU seconds.
    double Frame(bool draw) {
        app_->active = draw;
        const double t0 = ProcessCpuSeconds();
        app_->RunFrame();  // its present hands the GL driver the frame's work
        if (!draw) {
            if (D3DModel* m = ModelManager())
                for (NPC1* n : npcs_)
                    benchmark::DoNotOptimize(
                        m->AnimateWithRootMotion(n->model, n->currentAnim, true));
        }
        return ProcessCpuSeconds() - t0;
    }

private:
    // Twenty characters as the world entry's records bring them (the packet the server sends,
    // through the parser): the own one at the spawn with its camera, name plate and the HUD,
    // the others spawned by the parser's scan around it. False without a parser.
    bool EnterCharacters() {
        auto* parser = dynamic_cast<CharParser*>(CharParserObject());
        if (!parser)
            return false;
        const int32_t firstId = 500;
        SetOwnObjectId(firstId);
        std::vector<uint8_t> packet(10 + size_t(kCharacters) * kCharacterEntrySize, 0);
        packet[2] = uint8_t(EntryOpcode::kUserGameinUser & 0xFF);
        packet[3] = uint8_t(EntryOpcode::kUserGameinUser >> 8);
        const int32_t count = kCharacters;
        std::memcpy(&packet[6], &count, 4);
        for (int i = 0; i < kCharacters; ++i) {
            uint8_t* entry = &packet[10 + size_t(i) * kCharacterEntrySize];
            const int32_t id = firstId + i;
            std::memcpy(entry, &id, 4);
            uint8_t* rec = entry + 4;
            char name[16];
            std::snprintf(name, sizeof name, i == 0 ? "Hero" : "Walker%02d", i);
            std::memcpy(rec, name, std::strlen(name));
            rec[CharacterLookRecord::kSex] = uint8_t(1 + i % 2);
            rec[CharacterLookRecord::kClass] = 1;
            // A 5 x 4 grid ahead of the spawn (the development server's (0, 20, 0)).
            const float at[3] = {float((i % 5) - 2) * 12.0f, 20.0f, float(i / 5) * 12.0f};
            std::memcpy(rec + 52, at, sizeof at);
            const int32_t map = 101;
            std::memcpy(rec + 64, &map, 4);
        }
        UserGameinUser(*parser, packet.data(), int(packet.size()));
        return FindObjectByIdAndClass(firstId, ObjectClassId::kPlayerCharacter) != nullptr;
    }

    // Fifty NPCs as the server's list (103) brings them, the demo's melee monster, archer and
    // fire-ball caster by turns on two rings around the spawn, made by the parser's scan as
    // the client makes them; how many stand.
    int EnterNpcs() {
        auto* parser = dynamic_cast<CharParser*>(CharParserObject());
        if (!parser)
            return 0;
        std::vector<uint8_t> packet(10 + size_t(kNpcs) * kNpcEntrySize, 0);
        packet[2] = 103;
        const int32_t count = kNpcs;
        std::memcpy(&packet[6], &count, 4);
        for (int i = 0; i < kNpcs; ++i) {
            uint8_t* entry = &packet[10 + size_t(i) * kNpcEntrySize];
            const int16_t id = int16_t(kFirstNpcId + 1 + i);
            const int16_t kind = int16_t(15001 + i % 3);
            std::memcpy(entry, &id, 2);
            uint8_t* rec = entry + 2;
            std::memcpy(rec, &id, 2);
            std::memcpy(rec + 2, &kind, 2);
            rec[4] = 1;  // shown
            const int32_t hp = 100;
            std::memcpy(rec + 8, &hp, 4);
            std::memcpy(rec + 12, &hp, 4);
            const float angle = 6.2831853f * float(i) / float(kNpcs);
            const float radius = i % 2 ? 40.0f : 60.0f;
            const float at[3] = {radius * std::cos(angle), 20.0f, radius * std::sin(angle)};
            std::memcpy(rec + 16, at, sizeof at);  // where it stands, and its destination
            std::memcpy(rec + 40, at, sizeof at);
            const float speed = 1.0f, scale = 1.0f;
            std::memcpy(rec + 28, &speed, 4);
            std::memcpy(rec + 36, &scale, 4);
        }
        const uint16_t size = uint16_t(packet.size() - 6);
        std::memcpy(&packet[4], &size, 2);
        {
            const ReceivedPacketScope length(int(packet.size()));
            parser->OnMessage(ObjectMessageKind::kServerPacket,
                              reinterpret_cast<intptr_t>(packet.data()), 0);
        }
        int made = 0;
        for (int scan = 0; scan < 20 && made < kNpcs; ++scan) {
            parser->readyNoticeState = 2;
            parser->spawnCounter = 0;
            parser->VisibilityScan();
            made = 0;
            for (int slot = 0; slot < kObjectListSize; ++slot)
                if (OBJECT* o = ObjectAt(slot); o && o->classId == ObjectClassId::kNpc)
                    ++made;
        }
        return made;
    }

    // Twenty dressed and armed characters in a 5 x 4 grid ahead of the camera; the first is
    // the own one, which the camera follows.
    void MakeCharacters() {
        PinokioCharacterLink link;
        const int32_t firstId = 500;
        SetOwnObjectId(firstId);
        for (int i = 0; i < kCharacters; ++i) {
            uint8_t rec[kCharacterRecordSize] = {};
            char name[16];
            std::snprintf(name, sizeof name, "Walker%02d", i);
            std::memcpy(rec, name, std::strlen(name));
            rec[CharacterLookRecord::kSex] = uint8_t(1 + i % 2);
            rec[CharacterLookRecord::kClass] = 1;
            OBJECT* o = link.CreateCharacter(firstId + i);
            if (!o)
                continue;
            link.LoadCharacter(o, rec);
            link.ApplyEquipment(o, rec, 1);
            link.SetName(o, name);
            float at[3] = {float((i % 5) - 2) * 12.0f, 20.0f, float(i / 5) * -12.0f};
            o->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
            if (auto* p = dynamic_cast<Pinokio*>(o))
                characters_[size_t(i)] = p;
            if (i == 0)
                CreateGameCamera(o);
        }
    }

    Backend backend_ = Backend::kNone;
    bool ready_ = false;
    std::unique_ptr<CDirectX> app_;
    Pinokio* characters_[kCharacters] = {};
    std::vector<NPC1*> npcs_;  // the NPCs with a model, which their draws animate
};

World& TheWorld() {
    static World world;
    return world;
}

void RunFrames(benchmark::State& state, Backend backend, bool draw) {
    if (!TheWorld().Enter(backend)) {
        state.SkipWithError(backend == Backend::kGl ? "no GL display" : "no world");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(TheWorld().Frame(draw));
    state.counters["cpu_ms"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

void BM_WorldFrameNull(benchmark::State& state) {
    RunFrames(state, Backend::kNull, true);
}
void BM_WorldFrameNullWithoutDrawing(benchmark::State& state) {
    RunFrames(state, Backend::kNull, false);
}
void BM_WorldFrameGl(benchmark::State& state) {
    RunFrames(state, Backend::kGl, true);
}
BENCHMARK(BM_WorldFrameNull)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameNullWithoutDrawing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameGl)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

const char* CommandLineFilter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
            return argv[i] + 19;
    return nullptr;
}

// Runs the filter's benchmarks with 5 repetitions unless the command line names its own; the
// reporter keeps the medians.
void RunBenchmarks(int argc, char** argv, const char* filter, bench::MedianReporter* reporter) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char fiveRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven)
        args.push_back(fiveRepetitions);
    // Last, so that it wins over a filter of the command line: each process runs its own. A
    // filter of the command line narrows the null process to it (to profile one frame kind).
    std::string filterWord = std::string("--benchmark_filter=") + filter;
    if (const char* own = CommandLineFilter(argc, argv); own && std::strstr(filter, "Null"))
        filterWord = std::string("--benchmark_filter=") + own;
    args.push_back(filterWord.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    platform::base::SetFatalExitHandler([](int code) {
        std::fprintf(stderr, "the client ended the process with %d\n", code);
        std::_Exit(code);
    });
    // The client's world is made once per process, so the GL frame runs in a child process of
    // its own before the null frames run here; the child hands back its median.
    double gl = 0;
    int fds[2];
    if (::pipe(fds) == 0) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            bench::MedianReporter reporter;
            RunBenchmarks(argc, argv, "BM_WorldFrameGl", &reporter);
            const double median = reporter.Median("BM_WorldFrameGl/manual_time");
            std::fflush(stdout);
            TheWorld().Leave();
            // The child ends without the static destructors: its install goes here.
            std::error_code ec;
            fs::current_path("/", ec);
            fs::remove_all(TheInstall().root, ec);
            const bool sent = ::write(fds[1], &median, sizeof median) == sizeof median;
            std::_Exit(sent ? 0 : 1);
        }
        ::close(fds[1]);
        if (child > 0) {
            double median = 0;
            if (::read(fds[0], &median, sizeof median) == sizeof median)
                gl = median;
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        ::close(fds[0]);
    }
    bench::MedianReporter reporter;
    RunBenchmarks(argc, argv, "BM_WorldFrameNull", &reporter);
    const double null = reporter.Median("BM_WorldFrameNull/manual_time");
    const double floor = reporter.Median("BM_WorldFrameNullWithoutDrawing/manual_time");
    if (null > 0)
        std::printf("null frame: %.3f ms CPU per frame\n", null * 1e3);
    if (floor > 0)
        std::printf("null frame without drawing (the floor): %.3f ms CPU per frame\n", floor * 1e3);
    if (gl > 0)
        std::printf("GL frame: %.3f ms CPU per frame (every thread)\n", gl * 1e3);
    bench::PrintRatios(reporter, {{"BM_WorldFrameNull/manual_time",
                                   "BM_WorldFrameNullWithoutDrawing/manual_time", 2.0}});
    if (gl > 0 && null > 0) {
        std::printf("ratio GL frame / null frame: %.3f\n", gl / null);
        std::printf("GL driver share of the GL frame, (GL - null) / GL: %.0f%%\n",
                    100.0 * (gl - null) / gl);
    }
    TheWorld().Leave();
    return 0;
}
