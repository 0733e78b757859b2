/*
 * Takes a crash through its whole life: a child process faults and leaves a raw dump, a second
 * child turns it into a named report with a masked log, and later runs upload or drop what is
 * pending. The crash and the next start need processes of their own, since one ends by a signal
 * and both change process-wide state; they share only the files in the client folder, which the
 * parent then inspects. The remaining tests call the upload, log and driver functions directly and
 * compare the files these leave behind.
 */
#include "app/MiniDumper.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "fakes/LogCapture.h"
#include "support/LoopbackServers.h"
#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/System.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. Defining
// the macro twice with the same value is allowed.
#define CLIENT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CLIENT_TEST_ASAN 1
#endif

namespace fsys = std::filesystem;
namespace sys = platform::system;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed comparison and not as an exception.
std::string Slurp(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fsys::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Returns bare file names from this one folder, without descending. The order of a directory
// listing is unspecified, so callers check that there is exactly one match before they use the
// first.
std::vector<std::string> NamesLike(const fsys::path& dir, const std::string& prefix,
                                   const std::string& ext) {
    std::vector<std::string> out;
    for (const auto& e : fsys::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.path().extension() == ext)
            out.push_back(n);
    }
    return out;
}

// Serves as a launch word and is also written to the log, so that the test can look for it in the
// bundle, where it must not appear.
constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

enum class Fault { kPage, kInsideTheAllocatorsLock };

// The allocator's lock is held while malloc_stats writes to stderr; a stderr whose writes fault
// makes the fault happen with the lock held. (A process that never had a second thread takes
// no allocator locks at all, hence the thread.)
ssize_t FaultingWrite(void*, const char*, size_t) {
    *static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                                     0)) = 1;
    return 0;
}

[[noreturn]] void FaultHoldingTheAllocatorsLock() {
    std::thread([] {}).join();
    cookie_io_functions_t io{};
    io.write = &FaultingWrite;
    FILE* faulting = fopencookie(nullptr, "w", io);
    // Without a buffer the text goes to FaultingWrite at once, while malloc_stats is still
    // running; a buffered stream could postpone the write until after the lock is released.
    setvbuf(faulting, nullptr, _IONBF, 0);
    stderr = faulting;
    malloc_stats();
    _exit(0);  // the fault did not happen
}

// The child: a client with its process log, which faults. A crash handler that does more than
// write its dump inside the signal hangs on the allocator's lock (the watchdog then ends the
// child by SIGALRM) or writes the report there and then.
[[noreturn]] void CrashingClient(const fsys::path& client, Fault fault) {
    alarm(30);  // a watchdog
    // The fault is intended, so the system is told not to leave a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The file names used from here on are relative, so the process must stand in the client
    // folder. The code 97 tells this failure from a run that merely did not fault.
    if (chdir(client.c_str()) != 0)
        _exit(97);
    // The address of a local string is handed over. It stays valid because this function never
    // returns.
    const std::string exe = platform::fs::ToGamePath((client / "Client").string());
    SetExecutablePathForTests(&exe);
    // The log's name must be set before the log is started and before it is noted for crash
    // reports further down.
    safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", 4242);
    TruncateLogFile();
    std::snprintf(LaunchWords().fourth, kLaunchLastWordSize, "%s", kDigest);
    std::snprintf(LaunchWords().loginId, kLaunchWordSize, "%s", "hero");
    // These lines carry the account name in two forms and the digest; the bundle made later must
    // show none of them in clear.
    LogLine("ACCOUNTID\t: %s", "hero");
    LogLine("loginID:%s", "hero");
    LogLine("launch %s", kDigest);
    // A box shown while crashing would leave this file behind, and the parent checks that it does
    // not exist.
    platform::base::SetMessageBoxHandler([](const platform::base::MessageBoxRequest& r) {
        std::ofstream("crashed-box.txt") << r.caption << "|" << r.text;
        return platform::base::IDOK;
    });
    static MiniDumper reporter;
    NoteProcessLogForCrashReports();
    if (fault == Fault::kInsideTheAllocatorsLock)
        FaultHoldingTheAllocatorsLock();
    // Reached only for the plain fault, since the other path does not return.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(0);  // the fault did not happen
}

// The next start of the client: its own log, the same account, and the reports made. Exits
// with how many there were.
[[noreturn]] void NextStart(const fsys::path& client, bool upload) {
    alarm(30);
    if (chdir(client.c_str()) != 0)
        _exit(97);
    const std::string exe = platform::fs::ToGamePath((client / "Client").string());
    SetExecutablePathForTests(&exe);
    // Fixes the number of running clients at one, so that the result does not depend on what else
    // runs on the machine.
    SetClientProcessCountForTests(1);
    // The variable is set in the child alone; the parent's environment does not change. It decides
    // whether the report is queued for upload.
    if (upload)
        ::setenv("CLIENT_CRASH_FTP_HOST", "127.0.0.1", 1);
    else
        ::unsetenv("CLIENT_CRASH_FTP_HOST");
    // A different log name from the crashed run's lets the parent tell which of the two logs was
    // handed over.
    safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", 5151);
    TruncateLogFile();
    std::snprintf(LaunchWords().fourth, kLaunchLastWordSize, "%s", kDigest);
    std::snprintf(LaunchWords().loginId, kLaunchWordSize, "%s", "hero");
    // Writes the box to a file, as memory of this process is out of the parent's reach.
    platform::base::SetMessageBoxHandler([](const platform::base::MessageBoxRequest& r) {
        std::ofstream("box.txt") << r.caption << "|" << r.text;
        return platform::base::IDOK;
    });
    static MiniDumper reporter;
    // The number of reports travels as the exit status. _exit skips the exit handlers and stream
    // flushes inherited from the test program.
    _exit(CollectCrashReports());
}

// Runs the body in a forked copy and returns the raw wait status, which callers must take apart
// with WIFSIGNALED, WEXITSTATUS and the like. The bodies used here do not return; 96 would show
// that one did.
int RunChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(96);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class CrashReport : public ::testing::Test {
protected:
    fakes::LogCapture log;  // a fresh folder for the tree
};

}  // namespace

// The faulting run only leaves the platform's dump and ends by its signal; the next start
// makes the report from it: the dump under the report's name, the log bundle (the diagnostics
// report, then the faulting run's log with the account name and the digest masked), that log
// handed over to "log2.txt", and the box naming both files.
TEST_F(CrashReport, AFaultingRunLeavesItsDumpAndTheNextStartMakesTheReport) {
    struct Case {
        Fault fault;
        bool upload;
        const char* name;
    } cases[] = {{Fault::kPage, false, "a bad page"},
                 {Fault::kInsideTheAllocatorsLock, true, "inside the allocator's lock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef CLIENT_TEST_ASAN
        // The sanitizer's allocator has no malloc_stats that writes through stderr.
        if (c.fault == Fault::kInsideTheAllocatorsLock)
            continue;
#endif
        // Each fault gets its own tree, tree0 or tree1, so files of the first round cannot satisfy
        // the checks of the second.
        const fsys::path client = log.Dir() / ("tree" + std::to_string(int(c.fault))) / "client";
        fsys::create_directories(client);
        // Stands for a diagnostics report that already exists; its line must open the bundle.
        Spit(client / "log.txt", "szOSEnglish : Linux\n");
        // A log that belongs to neither run. It must survive the collection.
        Spit(client / "log_777.txt", "another client's log\n");

        const int crashed = RunChild([&] { CrashingClient(client, c.fault); });
        // A child that ended by _exit instead of a signal fails here: 0 means that the fault did
        // not happen, 97 that the folder could not be entered.
        ASSERT_TRUE(WIFSIGNALED(crashed)) << "exit " << WEXITSTATUS(crashed);
        EXPECT_EQ(WTERMSIG(crashed), SIGSEGV) << "not ended by its own signal (a hang?)";
        const auto raw = NamesLike(client, "crash_", ".dmp");
        ASSERT_EQ(raw.size(), 1u);
        const std::string rawDump = Slurp(client / raw[0]);
        // The closing line proves that the dump was written to its end before the signal finished
        // the process.
        EXPECT_EQ(rawDump.substr(rawDump.size() - 4), "end\n") << "the dump was cut short";
        EXPECT_NE(rawDump.find("note log_4242.txt\n"), std::string::npos);
        EXPECT_TRUE(NamesLike(client, "TolvaneError_16_", ".dmp").empty())
            << "nothing but the dump is written inside the signal";
        EXPECT_FALSE(fsys::exists(client / "crashed-box.txt")) << "no box inside the signal";

        // The second child starts in the same folder and knows about the crash only from the files
        // there.
        const int next = RunChild([&] { NextStart(client, c.upload); });
        ASSERT_TRUE(WIFEXITED(next));
        EXPECT_EQ(WEXITSTATUS(next), 1) << "one report";

        const auto dumps = NamesLike(client, "TolvaneError_16_", ".dmp");
        const auto bundles = NamesLike(client, "TolvaneError_16_", ".txt");
        ASSERT_EQ(dumps.size(), 1u);
        ASSERT_EQ(bundles.size(), 1u);
        // The last four characters are the extension; without them the dump and the bundle must
        // have the same name, which ties them together as one report.
        EXPECT_EQ(dumps[0].substr(0, dumps[0].size() - 4),
                  bundles[0].substr(0, bundles[0].size() - 4));
        EXPECT_TRUE(NamesLike(client, "crash_", ".dmp").empty())
            << "the dump keeps the report's name";
        // The raw dump arrives under the new name byte for byte.
        EXPECT_EQ(Slurp(client / dumps[0]), rawDump);

        const std::string bundle = Slurp(client / bundles[0]);
        EXPECT_EQ(bundle.rfind("szOSEnglish : Linux\n", 0), 0u) << "the report comes first";
        EXPECT_NE(bundle.find("ACCOUNTID\t: ***"), std::string::npos) << bundle;
        EXPECT_NE(bundle.find("loginID:***"), std::string::npos) << bundle;
        EXPECT_EQ(bundle.find("hero"), std::string::npos) << "no account name in the bundle";
        EXPECT_EQ(bundle.find(kDigest), std::string::npos) << "no digest in the bundle";
        // The notice goes to the log of the start that made the report, not to the crashed run's
        // log.
        EXPECT_NE(Slurp(client / "log_5151.txt")
                      .find("**********Dump file is created. Process # : 1"),
                  std::string::npos);

        EXPECT_NE(Slurp(client / "log2.txt").find("launch"), std::string::npos)
            << "the faulting run's log is handed over";
        EXPECT_FALSE(fsys::exists(client / "log_4242.txt"));
        EXPECT_TRUE(fsys::exists(client / "log_5151.txt")) << "this start's log stays";
        EXPECT_TRUE(fsys::exists(client / "log_777.txt"));

        const std::string box = Slurp(client / "box.txt");
        EXPECT_EQ(box.rfind("An error has occurred.|", 0), 0u) << box;
        EXPECT_NE(box.find(dumps[0]), std::string::npos) << box;
        EXPECT_NE(box.find(bundles[0]), std::string::npos) << box;

        // The upload waits for the next start, and only when a host is configured.
        const fsys::path pending = client / kPendingCrashUploads;
        // An assertion, because the list is read right after it and exists only in the round with
        // a host configured.
        ASSERT_EQ(fsys::exists(pending), c.upload);
        if (c.upload) {
            const std::string list = Slurp(pending);
            EXPECT_EQ(list.rfind(dumps[0] + "\n", 0), 0u) << list;
            EXPECT_NE(list.find("/VNM/16__TolvaneError_"), std::string::npos) << list;
            EXPECT_NE(list.find(bundles[0]), std::string::npos) << list;
        }

        // A start after that finds nothing more.
        EXPECT_EQ(WEXITSTATUS(RunChild([&] { NextStart(client, false); })), 0);
    }
}

namespace {

// A pending report is five lines in this order: local dump, remote dump, local log, remote log,
// remote folder. The list is such blocks one after another, without separators.
std::string PendingBlock(const CrashReportNames& n) {
    return n.localDump + "\n" + n.remoteDump + "\n" + n.localLog + "\n" + n.remoteLog + "\n" +
           n.folder + "\n";
}

}  // namespace

TEST_F(CrashReport, PendingUploadsWaitUntilAnEndpointTakesThem) {
    // The remote name begins with month and day as folders, and its last part is the final
    // argument, sign included: 4096 ends in _4096, and -77 ends in _-77.
    const CrashReportNames a = MakeCrashReportNames(2026, 12, 16, 1, 2, 3, 4096);
    const CrashReportNames b = MakeCrashReportNames(2026, 12, 17, 4, 5, 6, -77);
    EXPECT_EQ(a.localDump, "TolvaneError_16_20261216_0102_03.dmp");
    EXPECT_EQ(a.remoteDump, "12/16/VNM/16__TolvaneError_2026_0102_03_4096.dmp");
    EXPECT_EQ(b.remoteLog, "12/17/VNM/16__TolvaneError_2026_0405_06_-77.txt");
    EXPECT_EQ(b.folder, "12/17/VNM");
    // Each file holds its own name. All four must exist, because a block whose files are missing
    // is dropped.
    for (const auto& f : {a.localDump, a.localLog, b.localDump, b.localLog})
        Spit(f, f);
    Spit(kPendingCrashUploads, PendingBlock(a) + PendingBlock(b));
    // Default settings have no host, so nothing is tried and the list must stay as it was, byte
    // for byte.
    EXPECT_EQ(UploadPendingCrashReports(CrashUploadSettings{}), 0) << "off unless configured";
    EXPECT_EQ(Slurp(kPendingCrashUploads), PendingBlock(a) + PendingBlock(b));

    CrashUploadSettings closed;
    closed.host = "127.0.0.1";  // nothing listens on the FTP port here
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_EQ(Slurp(kPendingCrashUploads), PendingBlock(a) + PendingBlock(b))
        << "both wait for the next start";

    // Losing the dump alone is enough to drop the first block, even though its log is still there.
    // The second block stays.
    fsys::remove(a.localDump);  // a bundle whose files are gone is forgotten
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_EQ(Slurp(kPendingCrashUploads), PendingBlock(b));
    // Here the log is the missing half. With the last block gone, the list file itself is removed
    // instead of being left empty.
    fsys::remove(b.localLog);
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_FALSE(fsys::exists(kPendingCrashUploads));
}

// An endpoint that takes both files: the report goes up under its remote names and the player
// is told in a box; an endpoint that cannot be reached tells nothing more (the box of the report
// already named the files to send).
TEST_F(CrashReport, AReportTheEndpointTookIsToldInABox) {
    std::vector<std::string> boxes;
    // The handler refers to a local vector, so it is taken out again at the end of the test.
    platform::base::SetMessageBoxHandler([&](const platform::base::MessageBoxRequest& r) {
        boxes.push_back(r.caption + "|" + r.text);
        return 1;
    });
    const CrashReportNames a = MakeCrashReportNames(2026, 12, 16, 1, 2, 3, 4096);
    Spit(a.localDump, "the dump");
    Spit(a.localLog, "the bundle");

    CrashUploadSettings closed;
    closed.host = "127.0.0.1";
    // The same pending report first meets a closed port and stays in the list, so the second
    // attempt needs no new setup.
    Spit(kPendingCrashUploads, PendingBlock(a));
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_TRUE(boxes.empty());

    loopback::FtpServer server;
    server.Start();
    CrashUploadSettings open = closed;
    open.port = server.port();
    open.user = "reporter";
    open.password = "s3cret";
    // The result counts the reports that went up, not their files: two files are sent and 1 is
    // returned.
    EXPECT_EQ(UploadPendingCrashReports(open), 1);
    server.Stop();
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "An error has occurred.|"
                         "An unexpected error has occurred. A bug report has been sent."}));
    // The server keys its files by absolute path, hence the slash in front of the remote name.
    EXPECT_EQ(server.files["/" + a.remoteDump], "the dump");
    EXPECT_EQ(server.files["/" + a.remoteLog], "the bundle");
    EXPECT_FALSE(fsys::exists(kPendingCrashUploads)) << "sent, so forgotten";
    platform::base::SetMessageBoxHandler(nullptr);
}

// Whoever can write the list cannot make the upload send other files: only the crash folder's
// files with a report's own names (and the remote names that go with them) are kept.
TEST_F(CrashReport, APendingUploadThatIsNotOneOfOurReportsIsDropped) {
    const CrashReportNames own = MakeCrashReportNames(2026, 12, 16, 1, 2, 3, 4096);
    Spit(own.localDump, "dump");
    Spit(own.localLog, "log");
    // This file and the copy under sub really exist, so blocks naming them must be refused for
    // their names and not because a file is missing.
    Spit("secret.txt", "secret");
    fsys::create_directories("sub");
    Spit("sub/" + own.localDump, "dump");
    // Builds a block from the valid report with one of its five lines replaced, counted from 0.
    // Every call starts from a fresh copy, so each case differs in a single line.
    auto with = [&](int line, const std::string& text) {
        CrashReportNames n = own;
        std::string* fields[] = {&n.localDump, &n.remoteDump, &n.localLog, &n.remoteLog,
                                 &n.folder};
        *fields[line] = text;
        return PendingBlock(n);
    };
    // The cases cover a foreign name, a relative or absolute path in front of a valid name, and
    // remote names that do not fit the local ones, such as 4097 where the dump says 4096.
    const std::string hostile[] = {
        with(0, "secret.txt"),
        with(0, "sub/" + own.localDump),
        with(0, (log.Dir() / own.localDump).string()),
        with(2, "secret.txt"),
        with(2, "../" + own.localLog),
        with(1, "12/16/VNM/elsewhere.dmp"),
        with(3, "12/16/VNM/16__TolvaneError_2026_0102_03_4097.txt"),
        with(4, "../../VNM"),
        with(1, own.remoteDump + "x"),
    };
    CrashUploadSettings closed;
    closed.host = "127.0.0.1";
    for (const std::string& block : hostile) {
        SCOPED_TRACE(block);
        // The bad block stands first, so the reader must skip exactly its five lines to find the
        // valid block behind it.
        Spit(kPendingCrashUploads, block + PendingBlock(own));
        // The port is closed, so 0 is expected in any case; what the list still holds afterwards
        // is the real check.
        EXPECT_EQ(UploadPendingCrashReports(closed), 0);
        EXPECT_EQ(Slurp(kPendingCrashUploads), PendingBlock(own)) << "only our report waits";
    }
}

TEST_F(CrashReport, SettingsComeFromTheEnvironmentAndNothingIsBuiltIn) {
    ::unsetenv("CLIENT_CRASH_FTP_HOST");
    ::unsetenv("CLIENT_CRASH_FTP_USER");
    ::unsetenv("CLIENT_CRASH_FTP_PASSWORD");
    // Without a host in the environment uploading is off.
    EXPECT_FALSE(CrashUploadSettingsFromEnvironment().Enabled());
    ::setenv("CLIENT_CRASH_FTP_HOST", "ftp.example.net", 1);
    ::setenv("CLIENT_CRASH_FTP_USER", "u", 1);
    ::setenv("CLIENT_CRASH_FTP_PASSWORD", "p", 1);
    const CrashUploadSettings s = CrashUploadSettingsFromEnvironment();
    EXPECT_TRUE(s.Enabled());
    EXPECT_EQ(s.host, "ftp.example.net");
    EXPECT_EQ(s.user, "u");
    EXPECT_EQ(s.password, "p");
    ::unsetenv("CLIENT_CRASH_FTP_HOST");
    ::unsetenv("CLIENT_CRASH_FTP_USER");
    ::unsetenv("CLIENT_CRASH_FTP_PASSWORD");
}

TEST_F(CrashReport, ProcessLogHandOverKeepsOtherClientsLogsWhileTheyRun) {
    // With one client the hand-over may clear away the numbered logs; with two, both stay, since
    // the other client may still be writing.
    for (int clients : {1, 2}) {
        SCOPED_TRACE(clients);
        Spit("log_1.txt", "mine\n");
        Spit("log_2.txt", "other\n");
        Spit("log2.txt", "stale\n");
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_1.txt");
        HandOverProcessLog(clients);
        // The hand-over also changes where this process logs from now on.
        EXPECT_STREQ(LogFileNameBuffer(), "log2.txt");
        const std::string shared = Slurp("log2.txt");
        // The shared log starts with the process's own text, so the stale content was replaced and
        // not appended to.
        EXPECT_EQ(shared.rfind("mine\n", 0), 0u);
        EXPECT_NE(shared.find("log2.txt에 직접 쓴 경우이다"), std::string::npos);
        EXPECT_EQ(fsys::exists("log_1.txt"), clients > 1);
        EXPECT_EQ(fsys::exists("log_2.txt"), clients > 1);
    }
    // The log name is global to the process, so the test sets it again after the hand-over has
    // changed it.
    safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "test.log");
}

namespace {

// A fixed machine with one display of default values, so that the report does not depend on the
// computer running the test. The release 6.1.0 is where the major version 6 in the report comes
// from.
sys::DiagContainer FakeMachine() {
    sys::MachineFacts f;
    f.osName = "Linux";
    f.osRelease = "6.1.0";
    f.gl.available = true;
    f.gl.version = "4.6 Mesa 23.0.4";
    f.displays.push_back({});
    return sys::BuildDiagnostics(f);
}

// The diagnostics source is a plain function that takes no arguments, so the date reaches it
// through this variable.
std::string g_driverDate;
sys::DiagContainer MachineWithDriverDate() {
    sys::DiagContainer root = FakeMachine();
    for (auto& p : root.children[1].children[0].properties)
        if (p.name == "szDriverDateEnglish")
            p.text = g_driverDate;
    return root;
}

}  // namespace

TEST_F(CrashReport, DriverCheckReadsDrvinfoOrWritesTheReportAndTakesTheYearFromIt) {
    ResetStartupValuesForTests();
    const fsys::path root = log.Dir() / "game";
    fsys::create_directories(root / "client");
    std::snprintf(InstallRoot(), kInstallRootSize, "%s\\",
                  platform::fs::ToGamePath(root.string()).c_str());
    SetDiagnosticsSourceForTests(&MachineWithDriverDate);

    struct Case {
        const char* date;
        int year;
    } cases[] = {{"12/31/2002 00:00:00", 2002}, {"1/1/2003", 2003}, {"no date", 2004}};
    for (const auto& c : cases) {
        // Set anew for each case, so that a year found in one case cannot carry over. For "no
        // date" the 2004 must still stand afterwards.
        DriverYear() = 2004;
        g_driverDate = c.date;
        EXPECT_EQ(CheckDisplayDriver(), 0) << c.date;
        EXPECT_EQ(DriverYear(), c.year) << c.date;
    }
    // Each check wrote the report again, so it now shows the last case, "no date".
    const std::string report = Slurp("log.txt");
    EXPECT_EQ(report.rfind("dwOSMajorVersion : 6\n", 0), 0u) << report.substr(0, 80);
    EXPECT_NE(report.find("szDirectXVersionLetter : c\n"), std::string::npos);
    EXPECT_NE(report.find("szDriverDateEnglish : no date\n"), std::string::npos);

    // With the driver file, the file answers and no report is written.
    fsys::remove("log.txt");
    ASSERT_TRUE(WriteDriverFile((root / "client" / "drvinfo.inf").string(), 0x11223344u,
                                0x55667788u, 2001));
    // The return value tells the two routes apart: 0 after writing a report, kDriverFileRead when
    // the file supplied the values.
    EXPECT_EQ(CheckDisplayDriver(), kDriverFileRead);
    EXPECT_EQ(StoredDriverVersion()[0], 0x11223344u);
    EXPECT_EQ(StoredDriverVersion()[1], 0x55667788u);
    EXPECT_EQ(DriverYear(), 2001);
    EXPECT_FALSE(fsys::exists("log.txt"));
    const std::string bytes = Slurp(root / "client" / "drvinfo.inf");
    // Three little-endian words: 0x11223344 becomes 44 33 22 11, and 2001 is 0x7D1, so D1 07 00
    // 00. The length is given because a string built from the literal alone would stop at the
    // first zero byte.
    EXPECT_EQ(bytes, std::string("\x44\x33\x22\x11\x88\x77\x66\x55\xD1\x07\x00\x00", 12));
    // The source and the startup values are global, so both are reset for the tests that follow.
    SetDiagnosticsSourceForTests(nullptr);
    ResetStartupValuesForTests();
}

TEST_F(CrashReport, ReportSectionEndsAtAPropertyOfAnotherType) {
    // Changing the type of one property in the first section makes the writer stop there: what
    // precedes it is written, while it and everything after it are left out, and the result is
    // false.
    sys::DiagContainer root = FakeMachine();
    for (auto& p : root.children[0].properties)
        if (p.name == "bDebug")
            p.type = sys::PropertyType::String;
    std::FILE* f = std::fopen("r.txt", "w");
    EXPECT_FALSE(WriteDiagnosticsReport(f, root));
    // Closing flushes the buffered text, so it has to happen before the file is read back.
    std::fclose(f);
    const std::string text = Slurp("r.txt");
    EXPECT_NE(text.find("szDirectXVersionLetter : c\n"), std::string::npos);
    EXPECT_EQ(text.find("bDebug"), std::string::npos);
    EXPECT_EQ(text.find("szDeviceName"), std::string::npos) << "no display section after it";
}
