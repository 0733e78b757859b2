#pragma once
// The crash reporter and the display-driver check.
//
// When the process faults, the platform's handler writes its dump file inside the signal (with
// async-signal-safe calls only, under an alarm) and the process ends by the signal. Nothing else
// can safely happen in a process that may have faulted holding the allocator's or stdio's lock,
// so the report is made by the next start (CollectCrashReports): it names the local files after
// the time of the fault, moves the dump under its local name, builds the log bundle (the
// diagnostics report "log.txt" followed by the process log of the faulting run, with the account
// name and the launch secrets masked), hands that log over to "log2.txt", and tells the player
// which files were written.
//
// The next start also uploads what is recorded (UploadPendingCrashReports), and only when an FTP
// host is configured: CLIENT_CRASH_FTP_HOST, CLIENT_CRASH_FTP_USER, CLIENT_CRASH_FTP_PASSWORD
// (and CLIENT_CRASH_FTP_TLS=1 for an encrypted session). Nothing is built in; unset means off.
// Only files of the crash folder with a report's own names are ever sent, whatever the list of
// pending uploads says.
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform::crash {
struct CrashContext;
}
namespace platform::system {
struct DiagContainer;
}

constexpr int kCrashNameSize = 260;
constexpr const char* kCrashAgentName = "Zentor Online";
constexpr const char* kCrashBoxCaption = "An error has occurred.";
constexpr const char* kCrashReportSentText =
    "An unexpected error has occurred. A bug report has been sent.";
constexpr const char* kSharedLogFileName = "log2.txt";
constexpr const char* kDiagnosticsReportName = "log.txt";
// The bundles waiting for their upload, one block of five lines per crash.
constexpr const char* kPendingCrashUploads = "crashupload.lst";

class MiniDumper {
public:
    // Registers this instance as the process's reporter unless one is registered already.
    MiniDumper();
    virtual void PrepareReport();
    virtual void GetUserStreams() {}
    virtual ~MiniDumper();
    MiniDumper(const MiniDumper&) = delete;
    MiniDumper& operator=(const MiniDumper&) = delete;

    const platform::crash::CrashContext* exceptionPointers = nullptr;
    char remoteDumpName[kCrashNameSize] = {};
    char localDumpFile[kCrashNameSize] = {};
    char remoteLogName[kCrashNameSize] = {};
    char localLogBundle[kCrashNameSize] = {};
    char executableFolder[kCrashNameSize] = {};
    char executableName[kCrashNameSize] = {};
    char remoteFolder[kCrashNameSize] = {};
    // The faulting run: when it faulted (seconds since 1970; 0: now) and its process log's name
    // ("" when it left none).
    int64_t faultTime = 0;
    char crashedLogName[kCrashNameSize] = {};
};

// Drops the registration and the platform handler (tests).
void UnregisterCrashReporterForTests();

// Tells the crash handler the process log's name, so the next start finds the faulting run's
// log (called once the log is named, and again when it changes).
void NoteProcessLogForCrashReports();
// The next start's half of the crash handling: every dump the platform handler left in the crash
// folder becomes a report through TopLevelExceptionFilter. Returns how many were made.
int CollectCrashReports();

// One dump's report: the registered reporter's WriteDumpAndUpload (nothing without one).
void TopLevelExceptionFilter(const platform::crash::CrashContext& context);
// The report of a dump written by the platform handler (context.dumpPath); 0 when done.
int WriteDumpAndUpload(const platform::crash::CrashContext& context);

// A report's five names (local dump, remote dump, local bundle, remote bundle, remote folder),
// from the local time of the fault and the fault's code address.
struct CrashReportNames {
    std::string localDump, remoteDump, localLog, remoteLog, folder;
};
CrashReportNames MakeCrashReportNames(int year, int month, int day, int hour, int minute,
                                      int second, int address);

// The upload settings.
struct CrashUploadSettings {
    std::string host, user, password;
    uint16_t port = 21;
    bool requireTls = false;
    bool Enabled() const { return !host.empty(); }
};
CrashUploadSettings CrashUploadSettingsFromEnvironment();

// Uploads the recorded bundles; the ones that went up are forgotten, the others wait for the
// next start. Returns how many went up.
int UploadPendingCrashReports(const CrashUploadSettings& settings);

// The process log becomes "log2.txt": its copy replaces "log2.txt", the other processes' logs
// are deleted when this is the only running client, and logging goes on in "log2.txt".
void HandOverProcessLog(int runningClients);

// The display-driver check of start-up: 255 when "%s\client\drvinfo.inf" under the install root
// gave the stored driver version and year; 0 when the diagnostics report was written to
// "log.txt" in the working directory instead (the year then comes from the report).
constexpr int kDriverFileRead = 255;
int CheckDisplayDriver();
// Where the report's facts come from (tests fix them; null: this machine's).
using DiagnosticsSource = platform::system::DiagContainer (*)();
void SetDiagnosticsSourceForTests(DiagnosticsSource source);
// Writes the system and display sections; false when the system section failed.
bool WriteDiagnosticsReport(std::FILE* out, const platform::system::DiagContainer& root);
// The year after the second "/" of a month/day/year text; 0 when there is none.
int DriverYearFromDate(const char* date);
// "drvinfo.inf": the driver version (low word first) and the year, little-endian.
bool WriteDriverFile(const std::string& path, uint32_t low, uint32_t high, int32_t year);
