// A long session without loss: the client program in the world against the development server's
// --soak, whose cycle makes NPCs, another player and its pet, ground items and effects come and
// go and moves items between the bag, the equipment, the warehouse and a trade, while the test's own input script opens
// and closes the inventory, the status, the martial-arts and the options windows. The script's
// character also makes an emote (the chat's word for a bow) twice a window cycle, and the server
// (--soak-step-on emote) takes one step of its cycle for each: the cycle is paced by the client's
// own frames, a step every kStepFrames of them, however fast or slow the machine draws. The
// client reports its resident memory and every pool's count (CLIENT_SOAK_REPORT_FRAMES); the
// world's frames are three thirds of a whole number of cycles each: after the warm-up (the first
// third) the visitors come and go in each of the other two, the level every count returns to in
// the last third is no higher than in the middle third, and the resident memory's peak stays
// within a small bound of its own. At the end the per-user files the client wrote read back
// through its own readers and write back the same bytes. SOAK_FRAMES (default 3000) sets the
// length, rounded down to whole cycles in each third (at least one); the full session is 20,000.
// SOAK_VIDEO (default gl) changes the client's device for experiments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "road/RoadRun.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"
#include "windows/status/pets/PetQuickslotRules.h"

namespace {

namespace fs = std::filesystem;
using roadrun::Count;

// The resident set may rise by this much from the middle third to the last without a leak: the
// heap keeps freed pages and reuses them in its own order, and the text cache and the GL
// driver's software buffers settle in steps of a few megabytes. A leak of one NPC's model or one
// window's surfaces a cycle passes it within a few hundred cycles; the counts above catch the
// smaller ones exactly.
constexpr uint64_t kResidentSlackKb = 8 * 1024;
constexpr long kReportFrames = 2;  // a step of the server's cycle spans many frames
// The window cycle of the script, in frames: each window opened and closed again, and two emotes
// made, each a step of the server's cycle (of 14 steps: seven window cycles).
constexpr long kWindowCycle = 80;
constexpr long kStepFrames = kWindowCycle / 2;
constexpr long kCycleSteps = 14;
constexpr long kCycleFrames = kCycleSteps * kStepFrames;
constexpr long kWindowCyclesPerCycle = kCycleFrames / kWindowCycle;
// The client is cut off when its log stands still this long (a map's loading on a loaded machine
// takes less), or at this in all (the test's timeout is an hour).
constexpr int kStallMs = 300000;
constexpr int kClientCapMs = 3300000;
// The script's first frame in the world (its login part waits for the map's loading before).
constexpr long kWorldFrame = 1000;
// After the last cycle, frames without input for its last answers to come.
constexpr long kTailFrames = kWindowCycle;
// The emote the script's character makes: the demo's chat word for motion 1 (text 540).
constexpr const char* kEmoteLine = "/chao";

std::string Setting(const char* name, const char* otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? text : otherwise;
}

// The server's cycles in each third of the world's frames: as many as SOAK_FRAMES holds.
long CyclesPerThird() {
    const char* text = std::getenv("SOAK_FRAMES");
    const long n = text && *text ? std::atol(text) : 3000;
    return std::max(1L, (n - kWorldFrame - kTailFrames) / (3 * kCycleFrames));
}

// The login part of the main road: the second password, the server list, Hero into the world,
// up to the map's loading.
std::string LoginPart() {
    std::ifstream in(ENTER_INPUT);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        out += line + "\n";
        if (line.find("wait Map Loading Success") != std::string::npos)
            return out;
    }
    return {};
}

// From the world's loading on, the windows open and close by the bar's buttons and their keys,
// cycle after cycle, frame by frame (each toggle takes effect in the frame that reads it); the
// emotes are typed while no window is open.
std::string WindowCycles(long from, long cycles) {
    std::ostringstream s;
    for (long f = from; f < from + cycles * kWindowCycle; f += kWindowCycle) {
        // The bar's buttons: the inventory (8), the martial arts (9) and the options (13).
        s << f << " click 233 745\n" << f + 10 << " click 233 745\n";
        s << f + 40 << " click 261 745\n" << f + 50 << " click 261 745\n";
        s << f + 60 << " click 373 746\n" << f + 70 << " click 373 746\n";
        // The status window: Alt-S.
        s << f + 20 << " press 224\n" << f + 21 << " key S\n" << f + 22 << " release 224\n";
        s << f + 30 << " press 224\n" << f + 31 << " key S\n" << f + 32 << " release 224\n";
        s << f + 75 << " move 700 300\n";
        for (long at : {f + 15, f + 15 + kStepFrames})
            s << at << " text " << kEmoteLine << "\n" << at + 1 << " key Return\n";
    }
    return s.str();
}

using Sample = std::map<std::string, uint64_t>;

// The "Soak : frame F ..." lines by frame: "rss R KB" and each "<name words> <count>".
std::map<long, Sample> ReadSamples(const std::string& log) {
    std::map<long, Sample> samples;
    std::istringstream lines(log);
    std::string line;
    const std::string head = "Soak : frame ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(head);
        if (at == std::string::npos)
            continue;
        std::istringstream words(line.substr(at + head.size()));
        long frame = 0;
        if (!(words >> frame))
            continue;
        Sample& sample = samples[frame];
        std::string name, word;
        while (words >> word) {
            const bool number = !word.empty() && std::all_of(word.begin(), word.end(), ::isdigit);
            if (!number) {
                if (word == "KB" && name.empty())
                    continue;
                name += (name.empty() ? "" : " ") + word;
                continue;
            }
            sample[name] = std::stoull(word);
            name.clear();
        }
    }
    return samples;
}

struct Thirds {
    std::map<std::string, uint64_t> middleMax, lastMax, middleMin, lastMin;
    int middle = 0, last = 0;
};

// The frames from the world's first window cycle on in thirds of `third` frames: the first is
// the warm-up (the first NPC's model, the first window's pictures), the middle the level, the
// last the test; the tail after them is left out.
Thirds Split(const std::map<long, Sample>& samples, long from, long third) {
    Thirds t;
    for (const auto& [frame, sample] : samples) {
        if (frame <= from + third || frame > from + 3 * third)
            continue;
        const bool last = frame > from + 2 * third;
        ++(last ? t.last : t.middle);
        for (const auto& [name, value] : sample) {
            uint64_t& top = (last ? t.lastMax : t.middleMax)[name];
            top = std::max(top, value);
            auto [it, fresh] = (last ? t.lastMin : t.middleMin).emplace(name, value);
            if (!fresh)
                it->second = std::min(it->second, value);
        }
    }
    return t;
}

std::vector<uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The caches of files and their device copies keep what was once read, one entry a file: a
// motion a character first plays late in the session (an idle turn chosen at random, say) adds
// its file once, and a window's or a visitor's pictures first drawn late add their set once (a
// loaded run saw eight textures so), which is no loss. A cache that reads the same file again
// each cycle grows by one set every cycle, some dozens in a third, past this slack.
const std::set<std::string> kFirstUseCaches = {"model animations", "model bone trees",
                                               "model meshes",     "textures",
                                               "pooled resources", "vertex buffers",
                                               "index buffers",    "text cache"};
constexpr uint64_t kFirstUseSlack = 16;

using Soak = roadrun::Run;

TEST_F(Soak, ALongSessionHoldsNothingItsWorldLetGo) {
    const long perThird = CyclesPerThird(), third = perThird * kCycleFrames;
    const long frames = kWorldFrame + 3 * third + kTailFrames;
    const std::string login = LoginPart();
    ASSERT_FALSE(login.empty()) << "no world entry in " << ENTER_INPUT;
    const fs::path script = install / "soak.input";
    {
        std::ofstream out(script);
        out << login << WindowCycles(kWorldFrame, 3 * perThird * kWindowCyclesPerCycle);
    }
    // Each emote is a step: a visitor stays two steps, some 80 frames, on any machine. The
    // client's scan, which makes the objects of the players in view, runs once a second of the
    // frame clock in a scripted run (every 34 frames): it sees each visitor however fast the
    // machine draws. On the real clock a machine drawing a hundred frames a second saw a stay
    // of 800 ms fall between two scans.
    const int port = StartServer({"--walker", "--walker-step-ms", "600000", "--pet", "1",
                                  "--soak", "--soak-step-on", "emote"});
    ASSERT_GT(port, 0);
    // The client logs a report every two frames, from its first on: it is bounded by its log
    // standing still, not by a pace a frame (a 2-core machine with four busy loops drew the
    // nice'd client at under two frames a second, past every road's bound), and in all by less
    // than the test's own timeout.
    const std::vector<std::string> env = {
        "CLIENT_VIDEO=" + Setting("SOAK_VIDEO", "gl"), "CLIENT_INPUT=" + script.string(),
        "CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(frames),
        "CLIENT_SOAK_REPORT_FRAMES=" + std::to_string(kReportFrames)};
    const pid_t client = StartClient(port, "test", env);
    const int code = roadrun::WaitForExitWhileLogging(
        client, install / "client" / ("log_" + std::to_string(client) + ".txt"), kStallMs,
        kClientCapMs);
    StopServer();
    ASSERT_EQ(code, 0)
        << "the client did not end in order (-2: its log stood still, or past its cap)";
    const std::string log = ClientLog(), server = ServerLog();
    ASSERT_NE(log.find("Main loop ended : 0"), std::string::npos);

    // The world really came and went, and the windows really opened, all through the run.
    // Every emote the script made stepped the server's cycle: the three thirds' whole cycles.
    const int cycles = Count(server, "soak cycle ");
    EXPECT_EQ(Count(log, "Chat: emote 1 sent"), 3 * perThird * kCycleSteps);
    EXPECT_EQ(cycles, 3 * perThird) << "the server's soak cycle did not follow the emotes";
    const long windowCycles = 3 * perThird * kWindowCyclesPerCycle;
    EXPECT_GE(Count(log, "inventory opened"), windowCycles);
    EXPECT_GE(Count(log, "status window opened"), windowCycles);
    EXPECT_GE(Count(log, "Martial arts: shown"), windowCycles);
    EXPECT_GE(Count(log, "Options window shown"), windowCycles);
    // The arrival went into the warehouse and back out of it each cycle (the tail's frames take
    // the last cycle's answers).
    EXPECT_GE(Count(log, "npc store sound 2001"), 2 * cycles)
        << "the warehouse never took the item or gave it back";

    const std::map<long, Sample> samples = ReadSamples(log);
    const Thirds t = Split(samples, kWorldFrame, third);
    ASSERT_EQ(t.middle, third / kReportFrames) << "a report missing in the middle third";
    ASSERT_EQ(t.last, third / kReportFrames) << "a report missing in the last third";
    // In each of the compared thirds, whole cycles long, each kind of visitor was both there and
    // gone.
    for (const char* name : {"npcs", "characters", "ground items", "effects",
                             "windows shown", "objects"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(t.middleMax.count(name) && t.lastMax.count(name)) << "no count reported";
        EXPECT_GT(t.middleMax.at(name), t.middleMin.at(name)) << "no change in the middle third";
        EXPECT_GT(t.lastMax.at(name), t.lastMin.at(name)) << "no change in the last third";
    }
    // The level each count returns to between the visitors does not rise. Its peaks are not
    // compared: how many effects overlap depends on how the cycle's steps fall on the frames.
    for (const auto& [name, low] : t.middleMin) {
        if (name == "rss")
            continue;
        const uint64_t slack = kFirstUseCaches.count(name) ? kFirstUseSlack : 0;
        EXPECT_LE(t.lastMin.at(name), low + slack) << name << " grew after the warm-up";
    }
    ASSERT_TRUE(t.middleMax.count("rss"));
    EXPECT_LE(t.lastMax.at("rss"), t.middleMax.at("rss") + kResidentSlackKb)
        << "the resident memory grew after the warm-up";

    // The per-user files the client wrote as it closed, each read back with its reader and
    // written again: the same bytes.
    const fs::path folder = install / "client";
    std::vector<fs::path> scs;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".scs")
            scs.push_back(e.path());
    ASSERT_FALSE(scs.empty()) << "no quick-slot file written";
    for (const fs::path& file : scs) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = Bytes(file);
        ShortcutFile read;
        ASSERT_TRUE(ReadShortcutFile(bytes.data(), bytes.size(), &read));
        const std::string name(reinterpret_cast<const char*>(bytes.data()),
                               strnlen(reinterpret_cast<const char*>(bytes.data()),
                                       std::min(bytes.size(), kShortcutNameSize)));
        EXPECT_EQ(WriteShortcutFile(name.c_str(), read), bytes);
    }
    {
        const std::vector<uint8_t> bytes = Bytes(folder / kPositionsFileName);
        ASSERT_EQ(bytes.size(), kPositionsFileSize);
        WindowPositions positions;
        uint32_t page = 0;
        ReadWindowPositions(bytes.data(), bytes.size(), &positions, &page);
        EXPECT_EQ(WriteWindowPositions(positions, page), bytes);
    }
    {
        const fs::path file = folder / PetSlotFileName("Demo Pet");
        const std::vector<uint8_t> bytes = Bytes(file);
        ASSERT_EQ(bytes.size(), PetQuickSlotFile::kSize) << file;
        EXPECT_EQ(PetQuickSlotFile::Read(bytes.data(), bytes.size()).Write(), bytes);
    }
    if (HasFailure()) {
        for (const auto& [name, top] : t.middleMax)
            std::printf("%s: middle %llu..%llu, last %llu..%llu\n", name.c_str(),
                        static_cast<unsigned long long>(t.middleMin.at(name)),
                        static_cast<unsigned long long>(top),
                        static_cast<unsigned long long>(t.lastMin.at(name)),
                        static_cast<unsigned long long>(t.lastMax.at(name)));
    }
}

}  // namespace
