#pragma once
// Shared by the world benchmarks: the demo install written once per process, the demo map 101
// entered as the client enters it (every layer's install, the game entry, the map load) on the
// null or the GL device, its characters, pets and NPCs brought by the packets the server sends
// (through the parser), one frame of the main loop timed in process CPU seconds (every thread:
// the GL driver's too), and the program's main that runs the GL frames in a child process of
// their own before the null frames, and prints the frames beside their floor.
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
#include "npc/TcPet.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/Window.h"

namespace bench {

namespace fs = std::filesystem;

enum class Backend { kNone, kNull, kGl };

inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline platform::gfx::IDirect3D9* QuietNull() {
    platform::gfx::NullConfig c = platform::gfx::DefaultNullConfig();
    c.logging = false;  // the call log would grow without bound
    return platform::gfx::CreateNullDirect3D(c);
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

inline Install& TheInstall() {
    static Install install;
    return install;
}

// Where the scene's people stand: the characters in a grid ahead of the spawn (the development
// server's (0, 20, 0)), the first the own one; the NPCs on rings around it.
struct SceneLayout {
    int characters = 20;
    int npcs = 50;
    int pets = 0;        // the pets of the first characters after the own one
    int columns = 5;     // of the characters' grid
    float spacing = 12;  // between the grid's characters
    std::vector<float> rings{60.0f, 40.0f};  // NPC i stands on ring i % size
    int npcHitPoints = 100;
    // The parser is made on first use, which the game entry has not yet come to when the
    // characters come: without it made first they are made directly (the fallback, which the
    // world frame's figures were taken with).
    bool parserFirst = false;
};

constexpr int32_t kFirstCharacterId = 500;

class WorldScene {
public:
    explicit WorldScene(SceneLayout layout) : layout_(std::move(layout)) {}
    virtual ~WorldScene() { Leave(); }
    WorldScene(const WorldScene&) = delete;
    WorldScene& operator=(const WorldScene&) = delete;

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
        namespace win = platform::window;
        if (backend == Backend::kNull) {
            win::SetMainWindow(win::MakeWindow(win::WindowBackend::Headless, win::MainQueue()));
            SetDirect3DFactory(&QuietNull);
        } else {
            if (!std::getenv("DISPLAY"))
                return false;
            win::SetMainWindow(win::MakeWindow(win::WindowBackend::Sdl, win::MainQueue()));
            SetDirect3DFactory(&platform::gfx::CreateGlDirect3D);
        }
        app_ = std::make_unique<CDirectX>();
        if (app_->Create() != 0 || !app_->Device())
            return false;
        SceneLinks().slotMapNumber = [](int) { return 101; };
        StartGame();  // as the game start (opcode 6) begins it: the loading pictures, the map
        if (layout_.parserFirst)
            TheCharParser();
        if (!EnterCharacters())
            MakeCharacters();
        const int npcs = SetNpcCount(layout_.npcs);
        std::printf("%s world: %d characters, %d npcs", backend == Backend::kGl ? "GL" : "null",
                    CountOfClass(ObjectClassId::kPlayerCharacter), npcs);
        if (layout_.pets > 0)
            if (auto* parser = dynamic_cast<CharParser*>(CharParserObject()))
                std::printf(", %d pets (%d records)", CountOfClass(ObjectClassId::kPet),
                            int(parser->Pets().size()));
        std::printf("\n");
        FrameRunning() = 1;
        app_->active = true;
        app_->ready = 1;
        GlobalRenderSwitch() = 1;
        AfterEntry();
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
        BeforeLeave();
        for (Pinokio* p : characters_)
            delete p;
        characters_.clear();
        while (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPet))
            delete o;
        while (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter))
            delete o;
        npcs_.clear();
        pets_.clear();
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
        platform::window::SetMainWindow(nullptr);
        backend_ = Backend::kNone;
        ready_ = false;
    }
    // One frame, what the scene does before it included; its process CPU seconds. Without
    // drawing, the NPCs' and pets' animation is sampled as their draws sample it (the pose of
    // those shown, and the root travel an NPC walks by): the characters sample theirs in the
    // update pass, so the floor counts every animated body's sampling alike, and the drawing
    // (bone matrices, palettes, the device's calls) is what the frame adds.
    double Frame(bool draw) {
        app_->active = draw;
        const double t0 = ProcessCpuSeconds();
        BeforeFrame();
        app_->RunFrame();  // its present hands the GL driver the frame's work
        AfterFrame();
        if (!draw) {
            if (D3DModel* m = ModelManager()) {
                for (NPC1* n : npcs_)
                    if (n->currentAnim && n->model->skeletonRoot)
                        benchmark::DoNotOptimize(
                            m->AnimateWithRootMotion(n->model, n->currentAnim, n->shown != 0));
                for (TcPet* p : pets_)
                    if (p->animation)
                        benchmark::DoNotOptimize(
                            m->AnimateWithRootMotion(p->model, p->animation, p->visible != 0));
            }
        }
        return ProcessCpuSeconds() - t0;
    }

    // The NPCs with ids 1..n as the server's lists bring them: the list of those coming
    // (103), the list of those going (104), then the parser's scans make those in view as the
    // client makes them (and the characters and pets not made yet); how many NPCs stand.
    int SetNpcCount(int n) {
        auto* parser = dynamic_cast<CharParser*>(CharParserObject());
        if (!parser)
            return 0;
        std::vector<int> coming, going;
        for (int i = 0; i < std::max(n, npcCount_); ++i)
            (i < n ? coming : going).push_back(i);
        if (n < npcCount_)
            coming.clear();
        else
            coming.erase(coming.begin(), coming.begin() + npcCount_);
        if (!going.empty())
            SendNpcList(*parser, 104, going, n);
        if (!coming.empty())
            SendNpcList(*parser, 103, coming, n);
        npcCount_ = n;
        int made = 0;
        for (int scan = 0; scan < 60; ++scan) {
            parser->readyNoticeState = 2;
            parser->spawnCounter = 0;
            parser->VisibilityScan();
            made = CountOfClass(ObjectClassId::kNpc);
            if (made >= n && CountOfClass(ObjectClassId::kPet) >= layout_.pets &&
                CountOfClass(ObjectClassId::kPlayerCharacter) >= layout_.characters)
                break;
        }
        npcs_.clear();
        pets_.clear();
        for (int slot = 0; slot < kObjectListSize; ++slot) {
            if (auto* o = dynamic_cast<NPC1*>(ObjectAt(slot)); o && o->model)
                npcs_.push_back(o);
            if (auto* o = dynamic_cast<TcPet*>(ObjectAt(slot)); o && o->model)
                pets_.push_back(o);
        }
        return made;
    }

    static int CountOfClass(int32_t cls) {
        int count = 0;
        for (int slot = 0; slot < kObjectListSize; ++slot)
            if (OBJECT* o = ObjectAt(slot); o && o->classId == cls)
                ++count;
        return count;
    }
    // Where character i of the grid stands, and NPC i of n on its ring.
    void CharacterSpot(int i, float at[3]) const {
        at[0] = float((i % layout_.columns) - layout_.columns / 2) * layout_.spacing;
        at[1] = 20.0f;
        at[2] = float(i / layout_.columns) * layout_.spacing;
    }
    void NpcSpot(int i, int n, float at[3]) const {
        const float angle = 6.2831853f * float(i) / float(n);
        const float radius = layout_.rings[size_t(i) % layout_.rings.size()];
        at[0] = radius * std::cos(angle);
        at[1] = 20.0f;
        at[2] = radius * std::sin(angle);
    }
    // The NPCs still fading in stand whole at once: a fade takes half a second of real time,
    // which the hundreds of quick frames after their number changed would still be inside.
    void EndNpcFadeIns() {
        for (NPC1* n : npcs_)
            if (n->fadeDir > 0) {
                n->alpha = 1;
                n->fadeDir = 0;
            }
    }
    const SceneLayout& Layout() const { return layout_; }
    int NpcCount() const { return npcCount_; }
    CDirectX* App() const { return app_.get(); }

protected:
    // The scene's own steps: once the people stand, before each timed frame, before leaving.
    virtual void AfterEntry() {}
    virtual void BeforeFrame() {}
    // Inside the frame's time, after its draws: what the scene does about what they ended.
    virtual void AfterFrame() {}
    virtual void BeforeLeave() {}

private:
    void SendNpcList(CharParser& parser, int opcode, const std::vector<int>& which, int n) {
        std::vector<uint8_t> packet(10 + which.size() * kNpcEntrySize, 0);
        packet[2] = uint8_t(opcode);
        const int32_t count = int32_t(which.size());
        std::memcpy(&packet[6], &count, 4);
        for (size_t k = 0; k < which.size(); ++k) {
            const int i = which[k];
            uint8_t* entry = &packet[10 + k * kNpcEntrySize];
            // The demo's melee monster, archer and fire-ball caster by turns.
            const int16_t id = int16_t(kFirstNpcId + 1 + i);
            const int16_t kind = int16_t(15001 + i % 3);
            std::memcpy(entry, &id, 2);
            uint8_t* rec = entry + 2;
            std::memcpy(rec, &id, 2);
            std::memcpy(rec + 2, &kind, 2);
            rec[4] = 1;  // shown
            const int32_t hp = layout_.npcHitPoints;
            std::memcpy(rec + 8, &hp, 4);
            std::memcpy(rec + 12, &hp, 4);
            float at[3];
            NpcSpot(i, n, at);
            std::memcpy(rec + 16, at, sizeof at);  // where it stands, and its destination
            std::memcpy(rec + 40, at, sizeof at);
            const float speed = 1.0f, scale = 1.0f;
            std::memcpy(rec + 28, &speed, 4);
            std::memcpy(rec + 36, &scale, 4);
        }
        const uint16_t size = uint16_t(packet.size() - 6);
        std::memcpy(&packet[4], &size, 2);
        const ReceivedPacketScope length(int(packet.size()));
        parser.OnMessage(ObjectMessageKind::kServerPacket,
                         reinterpret_cast<intptr_t>(packet.data()), 0);
    }

    // The characters as the world entry's records bring them (the packet the server sends,
    // through the parser): the own one at the spawn with its camera, name plate and the HUD,
    // the others and their pets spawned by the parser's scan around it. False without a parser.
    bool EnterCharacters() {
        auto* parser = dynamic_cast<CharParser*>(CharParserObject());
        if (!parser)
            return false;
        const int characters = layout_.characters;
        const int pets = std::min(layout_.pets, characters - 1);
        SetOwnObjectId(kFirstCharacterId);
        std::vector<uint8_t> packet(
            10 + size_t(characters) * kCharacterEntrySize + size_t(pets) * kPetEntrySize, 0);
        packet[2] = uint8_t(EntryOpcode::kUserGameinUser & 0xFF);
        packet[3] = uint8_t(EntryOpcode::kUserGameinUser >> 8);
        const int32_t count = characters + pets;
        std::memcpy(&packet[6], &count, 4);
        for (int i = 0; i < characters; ++i) {
            uint8_t* entry = &packet[10 + size_t(i) * kCharacterEntrySize];
            const int32_t id = kFirstCharacterId + i;
            std::memcpy(entry, &id, 4);
            uint8_t* rec = entry + 4;
            char name[24];
            std::snprintf(name, sizeof name, i == 0 ? "Hero" : "Walker%02d", i);
            std::memcpy(rec, name, std::strlen(name));
            rec[CharacterLookRecord::kSex] = uint8_t(1 + i % 2);
            rec[CharacterLookRecord::kClass] = 1;
            float at[3];
            CharacterSpot(i, at);
            std::memcpy(rec + 52, at, sizeof at);
            const int32_t map = 101;
            std::memcpy(rec + 64, &map, 4);
        }
        // The pets after their owners, each beside its owner: name, body kind 1..4, where it
        // stands and its destination.
        for (int k = 0; k < pets; ++k) {
            uint8_t* entry = &packet[10 + size_t(characters) * kCharacterEntrySize +
                                     size_t(k) * kPetEntrySize];
            const int owner = 1 + k;
            const int32_t id = FirstPetIdOf(kFirstCharacterId + owner);
            std::memcpy(entry, &id, 4);
            uint8_t* rec = entry + 4;
            char name[24];
            std::snprintf(name, sizeof name, "Pet%02d", owner);
            std::memcpy(rec, name, std::strlen(name));
            rec[22] = uint8_t(1 + k % 4);
            float at[3];
            CharacterSpot(owner, at);
            at[0] += 3.0f;
            at[2] += 2.0f;
            std::memcpy(rec + 28, at, sizeof at);
            std::memcpy(rec + 64, at, sizeof at);
        }
        UserGameinUser(*parser, packet.data(), int(packet.size()));
        return FindObjectByIdAndClass(kFirstCharacterId, ObjectClassId::kPlayerCharacter) !=
               nullptr;
    }

    // Without a parser: dressed and armed characters in the grid behind the camera; the first
    // is the own one, which the camera follows.
    void MakeCharacters() {
        PinokioCharacterLink link;
        SetOwnObjectId(kFirstCharacterId);
        for (int i = 0; i < layout_.characters; ++i) {
            uint8_t rec[kCharacterRecordSize] = {};
            char name[24];
            std::snprintf(name, sizeof name, "Walker%02d", i);
            std::memcpy(rec, name, std::strlen(name));
            rec[CharacterLookRecord::kSex] = uint8_t(1 + i % 2);
            rec[CharacterLookRecord::kClass] = 1;
            OBJECT* o = link.CreateCharacter(kFirstCharacterId + i);
            if (!o)
                continue;
            link.LoadCharacter(o, rec);
            link.ApplyEquipment(o, rec, 1);
            link.SetName(o, name);
            float at[3];
            CharacterSpot(i, at);
            at[2] = -at[2];
            o->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
            if (auto* p = dynamic_cast<Pinokio*>(o))
                characters_.push_back(p);
            if (i == 0)
                CreateGameCamera(o);
        }
    }

    SceneLayout layout_;
    Backend backend_ = Backend::kNone;
    bool ready_ = false;
    int npcCount_ = 0;
    std::unique_ptr<CDirectX> app_;
    std::vector<Pinokio*> characters_;  // made without the parser
    std::vector<NPC1*> npcs_;           // the NPCs with a model, which their draws animate
    std::vector<TcPet*> pets_;          // the pets with a model, likewise
};

// Runs a scene's frames as a benchmark, each iteration's time the frame's CPU seconds.
inline void RunFrames(benchmark::State& state, WorldScene& world, Backend backend, bool draw) {
    if (!world.Enter(backend)) {
        state.SkipWithError(backend == Backend::kGl ? "no GL display" : "no world");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(world.Frame(draw));
    state.counters["cpu_ms"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}

// The frame and its floor in pairs: a drawing frame, then the same scene's next frame without
// drawing, iteration after iteration. Measured in blocks (every repetition of the frame, then
// every one of the floor), the ratio of one program moved from 1.5 to 3.1 between runs on a
// machine shared with other programs, as the floor's own repetitions moved by a quarter within
// one run: the machine's speed changed between the blocks. The two halves of a pair meet the
// same machine. Each repetition adds its ratio, all its drawing frames' CPU time over all its
// floor frames'.
inline void RunFramePairs(benchmark::State& state, WorldScene& world, Backend backend) {
    if (!world.Enter(backend)) {
        state.SkipWithError("no world");
        return;
    }
    double drawn = 0, floor = 0;
    for (auto _ : state) {
        const double d = world.Frame(true);
        const double f = world.Frame(false);
        drawn += d;
        floor += f;
        state.SetIterationTime(d + f);
    }
    if (floor > 0)
        state.counters["ratio"] = drawn / floor;
}

// The paired ratio's median over the repetitions of `pairs`, against the goal.
inline void PrintPairedRatio(const MedianReporter& reporter, const std::string& pairs,
                             const char* what, double goal) {
    auto it = reporter.counters.find(pairs + "/manual_time/ratio");
    if (it == reporter.counters.end() || it->second.empty())
        return;
    const std::vector<double>& v = it->second;
    const double median = MedianOf(v);
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    std::printf("ratio %s, frames in pairs (drawing frame / the next frame without drawing): %.3f "
                "(median of %zu repetitions, %.3f to %.3f), goal <= %.3g: %s\n",
                what, median, v.size(), *low, *high, goal, median <= goal ? "met" : "NOT met");
}

inline const char* CommandLineFilter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0)
            return argv[i] + 19;
    return nullptr;
}

// Runs the filter's benchmarks with 5 repetitions unless the command line names its own; the
// reporter keeps the medians. A filter of the command line narrows the null process to it (to
// profile one frame kind).
inline void RunFiltered(int argc, char** argv, const char* filter, MedianReporter* reporter) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char fiveRepetitions[] = "--benchmark_repetitions=5";
    if (!repetitionsGiven)
        args.push_back(fiveRepetitions);
    // Last, so that it wins over a filter of the command line: each process runs its own.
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

// The client's world is made once per process, so the GL benchmark runs in a child process of
// its own before the null ones run here; the child hands back its median (0 without one).
inline double RunGlInChild(int argc, char** argv, const char* glBenchmark, WorldScene& world) {
    double gl = 0;
    int fds[2];
    if (::pipe(fds) != 0)
        return 0;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        MedianReporter reporter;
        RunFiltered(argc, argv, glBenchmark, &reporter);
        const double median = reporter.Median(std::string(glBenchmark) + "/manual_time");
        std::fflush(stdout);
        world.Leave();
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
    return gl;
}

inline void EndProcessOnFatalExit() {
    platform::base::SetFatalExitHandler([](int code) {
        std::fprintf(stderr, "the client ended the process with %d\n", code);
        std::_Exit(code);
    });
}

// The null frame, its floor and the GL frame (the names without "/manual_time"), the ratio of
// the null frame to its floor against the goal, and the GL driver's share of the GL frame,
// estimated as the part the null frame does not have.
inline void PrintFrameFigures(const MedianReporter& reporter, const std::string& nullFrame,
                              const std::string& floorFrame, double gl, double goal) {
    const double null = reporter.Median(nullFrame + "/manual_time");
    const double floor = reporter.Median(floorFrame + "/manual_time");
    if (null > 0)
        std::printf("null frame: %.3f ms CPU per frame\n", null * 1e3);
    if (floor > 0)
        std::printf("null frame without drawing (the floor): %.3f ms CPU per frame\n", floor * 1e3);
    if (gl > 0)
        std::printf("GL frame: %.3f ms CPU per frame (every thread)\n", gl * 1e3);
    PrintRatios(reporter, {{nullFrame + "/manual_time", floorFrame + "/manual_time", goal}});
    if (gl > 0 && null > 0) {
        std::printf("ratio GL frame / null frame: %.3f\n", gl / null);
        std::printf("GL driver share of the GL frame, (GL - null) / GL: %.0f%%\n",
                    100.0 * (gl - null) / gl);
    }
}

}  // namespace bench
