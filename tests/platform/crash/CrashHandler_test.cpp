#include "platform/crash/CrashHandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pc = platform::crash;
namespace fs = std::filesystem;

namespace {

std::string g_markerPath;
volatile uintptr_t g_expectedFault = 0;  // written just before the fault

// The game's filter stand-in: records what it was given (plain calls; the process is ending).
void RecordingFilter(const pc::CrashContext& ctx) {
    std::ofstream out(g_markerPath);
    out << ctx.signal << "\n"
        << (ctx.dumpPath ? ctx.dumpPath : "") << "\n"
        << (ctx.faultAddress == g_expectedFault ? "address ok" : "address differs") << "\n"
        << ctx.frameCount << "\n";
}

void CrashingFilter(const pc::CrashContext& ctx) {
    RecordingFilter(ctx);
    raise(SIGSEGV);
}

// A filter that never returns: the alarm has to end the process.
void HangingFilter(const pc::CrashContext& ctx) {
    RecordingFilter(ctx);
    while (true)
        pause();
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

enum class Fault { kSegv, kBus, kIll, kFpe, kAbort, kStackOverflow };

// Each frame holds a page the optimiser cannot drop, so the stack runs out quickly.
volatile int g_depthLimit = 1 << 30;  // never reached; keeps the recursion finite to the compiler
__attribute__((noinline)) int Recurse(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    page[4095] = static_cast<char>(depth);
    if (depth >= g_depthLimit) {
        return 0;
    }
    return Recurse(depth + 1) + page[0] + page[4095];
}

[[noreturn]] void Provoke(Fault f, const fs::path& dir) {
    switch (f) {
        case Fault::kSegv: {
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            g_expectedFault = reinterpret_cast<uintptr_t>(page);
            *static_cast<volatile int*>(page) = 1;
            break;
        }
        case Fault::kBus: {
            // A mapped page past the end of an empty file.
            std::string file = (dir / "empty").string();
            int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            g_expectedFault = reinterpret_cast<uintptr_t>(page);
            *static_cast<volatile int*>(page) = 1;
            break;
        }
        case Fault::kIll:
            g_expectedFault = 0;  // the trap's own address, not compared
            __builtin_trap();
        case Fault::kFpe:
            raise(SIGFPE);
            break;
        case Fault::kAbort:
            std::abort();
        case Fault::kStackOverflow:
            g_expectedFault = 0;
            Recurse(0);
            break;
    }
    _exit(0);  // a fault that did not happen
}

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string dump;
    std::string marker;
};

void NoCoreFiles() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

Outcome RunChild(Fault f, pc::CrashFilter filter, const fs::path& dir, unsigned alarmSeconds = 10) {
    g_markerPath = (dir / "filter.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);  // a child that hangs dies by an uncaught signal instead
        NoCoreFiles();
        pc::CrashSettings settings;
        std::string d = dir.string();
        settings.dumpDirectory = d.c_str();
        settings.alarmSeconds = alarmSeconds;
        if (!pc::InstallCrashHandler(settings)) {
            _exit(99);
        }
        pc::SetCrashFilter(filter);
        Provoke(f, dir);
    }
    Outcome o;
    int status = 0;
    waitpid(pid, &status, 0);
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::string prefix = "crash_" + std::to_string(pid) + "_";
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".dmp") {
            o.dump = Slurp(e.path());
        }
    }
    if (fs::exists(g_markerPath)) {
        o.marker = Slurp(g_markerPath);
    }
    return o;
}

class CrashDump : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("crash_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace

TEST_F(CrashDump, EveryFatalSignalWritesItsDumpCallsTheFilterAndEndsByItsSignal) {
    struct Case {
        Fault fault;
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {Fault::kSegv, SIGSEGV, "SIGSEGV"},  {Fault::kBus, SIGBUS, "SIGBUS"},
        {Fault::kIll, SIGILL, "SIGILL"},     {Fault::kFpe, SIGFPE, "SIGFPE"},
        {Fault::kAbort, SIGABRT, "SIGABRT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir_)) {
            fs::remove(e.path());
        }
        Outcome o = RunChild(c.fault, RecordingFilter, dir_);
        ASSERT_FALSE(o.exited) << "exit " << o.status;
        EXPECT_EQ(-o.status, c.signal);
        ASSERT_FALSE(o.dump.empty()) << "no dump file";
        EXPECT_NE(o.dump.find("signal " + std::to_string(c.signal) + " (" + c.name + ")"),
                  std::string::npos);
        EXPECT_NE(o.dump.find("fault address 0x"), std::string::npos);
        EXPECT_NE(o.dump.find("backtrace "), std::string::npos);
        EXPECT_NE(o.dump.find("memory map\n"), std::string::npos);
        EXPECT_NE(o.dump.find("[stack]"), std::string::npos);
        EXPECT_EQ(o.dump.substr(o.dump.size() - 4), "end\n");
        // The filter ran after the dump was complete and was told where it is.
        std::istringstream m(o.marker);
        std::string sig, path, address, frames;
        std::getline(m, sig);
        std::getline(m, path);
        std::getline(m, address);
        std::getline(m, frames);
        EXPECT_EQ(sig, std::to_string(c.signal));
        EXPECT_EQ(fs::path(path).parent_path(), dir_);
        EXPECT_GT(std::atoi(frames.c_str()), 0);
    }
}

TEST_F(CrashDump, FaultAddressIsThePageThatFaulted) {
    for (Fault f : {Fault::kSegv, Fault::kBus}) {
        Outcome o = RunChild(f, RecordingFilter, dir_);
        EXPECT_NE(o.marker.find("address ok"), std::string::npos) << o.marker;
        // The child's page address is only known to it; the dump names the same address the
        // filter saw, which the marker confirmed matches the page.
        EXPECT_EQ(o.dump.find("fault address 0x0\n"), std::string::npos);
    }
    // An abort has no fault address.
    Outcome o = RunChild(Fault::kAbort, RecordingFilter, dir_);
    EXPECT_NE(o.dump.find("fault address 0x0\n"), std::string::npos);
}

TEST_F(CrashDump, AStackOverflowIsHandledOnTheAlternateStack) {
    Outcome o = RunChild(Fault::kStackOverflow, RecordingFilter, dir_);
    ASSERT_FALSE(o.exited) << "exit " << o.status;
    EXPECT_EQ(-o.status, SIGSEGV);
    EXPECT_NE(o.dump.find("signal 11 (SIGSEGV)"), std::string::npos);
    EXPECT_EQ(o.dump.substr(o.dump.size() - 4), "end\n");
    EXPECT_FALSE(o.marker.empty());
}

TEST_F(CrashDump, AFaultInsideTheFilterStillEndsTheProcessByTheFirstSignal) {
    Outcome o = RunChild(Fault::kAbort, CrashingFilter, dir_);
    ASSERT_FALSE(o.exited);
    EXPECT_EQ(-o.status, SIGABRT);
    EXPECT_FALSE(o.dump.empty());
    EXPECT_FALSE(o.marker.empty());
}

// A handler that blocks (here the filter; in life the unwinder or a lock) is ended by its alarm,
// still by the fault's own signal, with the dump's facts on disk.
TEST_F(CrashDump, AHandlerThatBlocksIsEndedByItsAlarm) {
    Outcome o = RunChild(Fault::kSegv, HangingFilter, dir_, 1);
    ASSERT_FALSE(o.exited) << "exit " << o.status;
    EXPECT_EQ(-o.status, SIGSEGV) << "ended by the watchdog instead of the handler's alarm";
    EXPECT_FALSE(o.marker.empty());
    EXPECT_NE(o.dump.find("signal 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(o.dump.find("end\nthe crash handler ran out of time\n"), std::string::npos)
        << o.dump.substr(o.dump.size() > 200 ? o.dump.size() - 200 : 0);
}

// Without a filter the dump is still written, into the folder opened at installation even after
// the process changed its directory, and the next start reads back its facts and the note.
TEST_F(CrashDump, TheNextStartReadsTheDumpBack) {
    const int64_t before = static_cast<int64_t>(time(nullptr));
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        NoCoreFiles();
        if (chdir(dir_.c_str()) != 0)
            _exit(97);
        pc::InstallCrashHandler();  // the working directory
        pc::SetCrashFilter(nullptr);
        pc::SetCrashNote("first");
        pc::SetCrashNote("log_77.txt\nsecond line");
        if (chdir("/") != 0)
            _exit(98);
        std::abort();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int64_t after = static_cast<int64_t>(time(nullptr));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::vector<std::string> dumps = pc::ListCrashDumps(dir_.string());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].rfind("crash_" + std::to_string(pid) + "_", 0), 0u);
    pc::CrashDump dump;
    ASSERT_TRUE(pc::ReadCrashDump((dir_ / dumps[0]).string(), dump));
    EXPECT_EQ(dump.signal, SIGABRT);
    EXPECT_EQ(dump.pid, static_cast<uint64_t>(pid));
    EXPECT_GE(dump.faultTime, before);
    EXPECT_LE(dump.faultTime, after);
    EXPECT_EQ(dump.note, "log_77.txt second line");
    EXPECT_TRUE(dump.complete);

    // Other files are not taken for dumps.
    std::ofstream(dir_ / "crash_notes.txt") << "signal 11\n";
    std::ofstream(dir_ / "crash_1_x.dmp") << "not a dump\n";
    EXPECT_EQ(pc::ListCrashDumps(dir_.string()).size(), 2u);
    EXPECT_FALSE(pc::ReadCrashDump((dir_ / "crash_1_x.dmp").string(), dump));
}
