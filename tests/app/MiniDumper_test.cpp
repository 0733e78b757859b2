#include "app/MiniDumper.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "fakes/LogCapture.h"
#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/System.h"

namespace fsys = std::filesystem;
namespace sys = platform::system;

namespace {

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

constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

// The child: a client with its process log, the diagnostics report beside the executable and a
// second client's log, which faults on a page it may not touch.
[[noreturn]] void CrashingClient(const fsys::path& client, int clients, bool upload) {
    alarm(30);
    if (chdir(client.c_str()) != 0)
        _exit(97);
    const std::string exe = platform::fs::ToGamePath((client / "Client").string());
    SetExecutablePathForTests(&exe);
    SetClientProcessCountForTests(clients);
    if (upload)
        ::setenv("CLIENT_CRASH_FTP_HOST", "127.0.0.1", 1);
    else
        ::unsetenv("CLIENT_CRASH_FTP_HOST");
    safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", 4242);
    TruncateLogFile();
    std::snprintf(LaunchWords().fourth, kLaunchLastWordSize, "%s", kDigest);
    std::snprintf(LaunchWords().loginId, kLaunchWordSize, "%s", "hero");
    LogLine("loginID:%s", "hero");
    LogLine("launch %s", kDigest);
    platform::base::SetMessageBoxHandler([](const platform::base::MessageBoxRequest& r) {
        std::ofstream("box.txt") << r.caption << "|" << r.text;
        return platform::base::IDOK;
    });
    static MiniDumper reporter;
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(0);  // the fault did not happen
}

class CrashReport : public ::testing::Test {
protected:
    fakes::LogCapture log;  // a fresh folder for the tree
};

}  // namespace

TEST_F(CrashReport, AFaultingChildWritesTheDumpTheLogBundleAndLog2AndExitsNonZero) {
    struct Case {
        int clients;
        bool upload;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clients) + " clients");
        const fsys::path client = log.Dir() / ("tree" + std::to_string(c.clients)) / "client";
        fsys::create_directories(client);
        Spit(client / "log.txt", "szOSEnglish : Linux\n");
        Spit(client / "log_777.txt", "another client's log\n");

        const pid_t pid = fork();
        if (pid == 0)
            CrashingClient(client, c.clients, c.upload);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);

        const auto dumps = NamesLike(client, "TolvaneError_16_", ".dmp");
        const auto bundles = NamesLike(client, "TolvaneError_16_", ".txt");
        ASSERT_EQ(dumps.size(), 1u);
        ASSERT_EQ(bundles.size(), 1u);
        EXPECT_EQ(dumps[0].substr(0, dumps[0].size() - 4),
                  bundles[0].substr(0, bundles[0].size() - 4));
        EXPECT_TRUE(NamesLike(client, "crash_", ".dmp").empty())
            << "the dump keeps the report's name";
        EXPECT_FALSE(Slurp(client / dumps[0]).empty());

        const std::string bundle = Slurp(client / bundles[0]);
        EXPECT_EQ(bundle.rfind("szOSEnglish : Linux\n", 0), 0u) << "the report comes first";
        EXPECT_NE(bundle.find("loginID:***"), std::string::npos);
        EXPECT_EQ(bundle.find("hero"), std::string::npos) << "no account in the bundle";
        EXPECT_NE(
            bundle.find("**********Dump file is created. Process # : " + std::to_string(c.clients)),
            std::string::npos);
        EXPECT_EQ(bundle.find(kDigest), std::string::npos) << "no digest in the bundle";

        const std::string shared = Slurp(client / "log2.txt");
        EXPECT_NE(shared.find("loginID:hero"), std::string::npos);
        EXPECT_NE(shared.find("log2.txt에 직접 쓴 경우이다"), std::string::npos);
        EXPECT_EQ(fsys::exists(client / "log_4242.txt"), c.clients > 1);
        EXPECT_EQ(fsys::exists(client / "log_777.txt"), c.clients > 1);

        const std::string box = Slurp(client / "box.txt");
        EXPECT_EQ(box.rfind("An error has occurred.|", 0), 0u) << box;
        EXPECT_NE(box.find(dumps[0]), std::string::npos) << box;
        EXPECT_NE(box.find(bundles[0]), std::string::npos) << box;
        EXPECT_EQ(box.find("QelError"), std::string::npos);

        // The upload waits for the next start, and only when a host is configured.
        const fsys::path pending = client / kPendingCrashUploads;
        ASSERT_EQ(fsys::exists(pending), c.upload);
        if (c.upload) {
            const std::string list = Slurp(pending);
            EXPECT_EQ(list.rfind(dumps[0] + "\n", 0), 0u) << list;
            EXPECT_NE(list.find("/VNM/16__TolvaneError_"), std::string::npos) << list;
            EXPECT_NE(list.find(bundles[0]), std::string::npos) << list;
        }
    }
    SetExecutablePathForTests(nullptr);
}

TEST_F(CrashReport, PendingUploadsWaitUntilAnEndpointTakesThem) {
    const std::string a = "a.dmp\n12/16/VNM/a.dmp\na.txt\n12/16/VNM/a.txt\n12/16/VNM\n";
    const std::string b = "b.dmp\n12/17/VNM/b.dmp\nb.txt\n12/17/VNM/b.txt\n12/17/VNM\n";
    for (const char* f : {"a.dmp", "a.txt", "b.dmp", "b.txt"})
        Spit(f, f);
    Spit(kPendingCrashUploads, a + b);
    EXPECT_EQ(UploadPendingCrashReports(CrashUploadSettings{}), 0) << "off unless configured";
    EXPECT_EQ(Slurp(kPendingCrashUploads), a + b);

    CrashUploadSettings closed;
    closed.host = "127.0.0.1";  // nothing listens on the FTP port here
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_EQ(Slurp(kPendingCrashUploads), a + b) << "both wait for the next start";

    fsys::remove("a.dmp");  // a bundle whose files are gone is forgotten
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_EQ(Slurp(kPendingCrashUploads), b);
    fsys::remove("b.txt");
    EXPECT_EQ(UploadPendingCrashReports(closed), 0);
    EXPECT_FALSE(fsys::exists(kPendingCrashUploads));
}

TEST_F(CrashReport, SettingsComeFromTheEnvironmentAndNothingIsBuiltIn) {
    ::unsetenv("CLIENT_CRASH_FTP_HOST");
    ::unsetenv("CLIENT_CRASH_FTP_USER");
    ::unsetenv("CLIENT_CRASH_FTP_PASSWORD");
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
    for (int clients : {1, 2}) {
        SCOPED_TRACE(clients);
        Spit("log_1.txt", "mine\n");
        Spit("log_2.txt", "other\n");
        Spit("log2.txt", "stale\n");
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_1.txt");
        HandOverProcessLog(clients);
        EXPECT_STREQ(LogFileNameBuffer(), "log2.txt");
        const std::string shared = Slurp("log2.txt");
        EXPECT_EQ(shared.rfind("mine\n", 0), 0u);
        EXPECT_NE(shared.find("log2.txt에 직접 쓴 경우이다"), std::string::npos);
        EXPECT_EQ(fsys::exists("log_1.txt"), clients > 1);
        EXPECT_EQ(fsys::exists("log_2.txt"), clients > 1);
    }
    safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "test.log");
}

namespace {

sys::DiagContainer FakeMachine() {
    sys::MachineFacts f;
    f.osName = "Linux";
    f.osRelease = "6.1.0";
    f.gl.available = true;
    f.gl.version = "4.6 Mesa 23.0.4";
    f.displays.push_back({});
    return sys::BuildDiagnostics(f);
}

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
        DriverYear() = 2004;
        g_driverDate = c.date;
        EXPECT_EQ(CheckDisplayDriver(), 0) << c.date;
        EXPECT_EQ(DriverYear(), c.year) << c.date;
    }
    const std::string report = Slurp("log.txt");
    EXPECT_EQ(report.rfind("dwOSMajorVersion : 6\n", 0), 0u) << report.substr(0, 80);
    EXPECT_NE(report.find("szDirectXVersionLetter : c\n"), std::string::npos);
    EXPECT_NE(report.find("szDriverDateEnglish : no date\n"), std::string::npos);

    // With the driver file, the file answers and no report is written.
    fsys::remove("log.txt");
    ASSERT_TRUE(WriteDriverFile((root / "client" / "drvinfo.inf").string(), 0x11223344u,
                                0x55667788u, 2001));
    EXPECT_EQ(CheckDisplayDriver(), kDriverFileRead);
    EXPECT_EQ(StoredDriverVersion()[0], 0x11223344u);
    EXPECT_EQ(StoredDriverVersion()[1], 0x55667788u);
    EXPECT_EQ(DriverYear(), 2001);
    EXPECT_FALSE(fsys::exists("log.txt"));
    const std::string bytes = Slurp(root / "client" / "drvinfo.inf");
    EXPECT_EQ(bytes, std::string("\x44\x33\x22\x11\x88\x77\x66\x55\xD1\x07\x00\x00", 12));
    SetDiagnosticsSourceForTests(nullptr);
    ResetStartupValuesForTests();
}

TEST_F(CrashReport, ReportSectionEndsAtAPropertyOfAnotherType) {
    sys::DiagContainer root = FakeMachine();
    for (auto& p : root.children[0].properties)
        if (p.name == "bDebug")
            p.type = sys::PropertyType::String;
    std::FILE* f = std::fopen("r.txt", "w");
    EXPECT_FALSE(WriteDiagnosticsReport(f, root));
    std::fclose(f);
    const std::string text = Slurp("r.txt");
    EXPECT_NE(text.find("szDirectXVersionLetter : c\n"), std::string::npos);
    EXPECT_EQ(text.find("bDebug"), std::string::npos);
    EXPECT_EQ(text.find("szDeviceName"), std::string::npos) << "no display section after it";
}
