/*
 * Turns the crash dumps of earlier runs into reports, uploads recorded reports over FTP, hands the
 * process log over and checks the display driver. CollectCrashReports reads each dump, fills the
 * registered MiniDumper with that run's details and goes through TopLevelExceptionFilter to
 * WriteDumpAndUpload, which has PrepareReport name the files and build the log bundle before the
 * dump is moved. A MiniDumper must be constructed first; without one no report is made. Reports
 * reach UploadPendingCrashReports only through the list file on disk, so making a report and
 * sending it can happen in different runs.
 */
#include "app/MiniDumper.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/Startup.h"
#include "framework/Log.h"
#include "net/CLSock.h"
#include "platform/base/Environment.h"
#include "platform/base/MessageBox.h"
#include "platform/crash/CrashHandler.h"
#include "platform/fs/FileSystem.h"
#include "platform/inet/Internet.h"
#include "platform/system/System.h"

namespace fs = platform::fs;
namespace sys = platform::system;

namespace {

// The first MiniDumper constructed; not owned here. The destructor does not clear it, so the
// registered instance has to outlive every report made through it.
MiniDumper* g_reporter = nullptr;
DiagnosticsSource g_diagnostics = nullptr;

// Goes into the local and the remote names. The scan pattern in IsOwnReport spells the same 16
// out, so both must change together or every pending report is dropped as foreign.
constexpr int kDumpYearTag = 16;
// Must match the five lines RecordPendingUpload writes, in its order: local dump, remote dump,
// local bundle, remote bundle, remote folder.
constexpr int kPendingLinesPerReport = 5;
constexpr long kUploadTimeoutMs = 10000;
// Launch words shorter than this are not masked in the bundle (they would mask ordinary text).
constexpr size_t kMaskedWordMinimum = 4;
// The text says that what follows was written directly to log2.txt. HandOverProcessLog logs it
// last, so it marks where the copied log ends.
constexpr const char* kHandOverLine =
    "================여기서부터는 log2.txt에 직접 쓴 경우이다.=================";

void Box(const char* text, const char* caption) {
    platform::base::MessageBox(text, caption ? caption : "", platform::base::MB_OK);
}

// Every occurrence of each secret word is replaced by asterisks.
std::string MaskWords(std::string text, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        // This also keeps empty words out: find("") matches at every position, and each
        // replacement would lengthen the text, so the loop below would not end.
        if (w.size() < kMaskedWordMinimum)
            continue;
        // The search goes on behind the three asterisks, so replaced text is not scanned again.
        // With the word "abcd", "xabcdy" becomes "x***y" and the search resumes at index 4.
        for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 3))
            text.replace(at, w.size(), "***");
    }
    return text;
}

// The launch words: the ones that may carry a password or its digest, and the account name. They
// are this start's; the faulting run's account lines are masked by their markers below.
std::vector<std::string> SecretLaunchWords() {
    const LaunchWordSet& w = LaunchWords();
    return {w.first, w.second, w.loginId, w.fourth};
}

// The lines that name the account: what follows the marker (after its separators) up to the end
// of the line becomes asterisks.
constexpr const char* kAccountMarkers[] = {"ACCOUNTID", "loginID:"};

// Example: "loginID: bob" has its marker at 0 and the value from 9 to 12, and becomes "loginID:
// ***". The rest of the line goes as a whole, including anything written after the name.
std::string MaskAccountLines(std::string text) {
    for (const char* marker : kAccountMarkers) {
        const size_t n = std::strlen(marker);
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
            size_t from = at + n;
            // Line ends are not skipped as separators, so a marker without a value does not mask
            // the line below it.
            while (from < text.size() && (text[from] == ' ' || text[from] == '\t' ||
                                          text[from] == ':'))
                ++from;
            size_t to = text.find_first_of("\r\n", from);
            if (to == std::string::npos)
                to = text.size();
            if (to > from)
                text.replace(from, to - from, "***");
            // Continues behind the marker even when nothing was replaced, so an empty value cannot
            // make the loop find the same marker again.
            at = from;
        }
    }
    return text;
}

// A name the faulting run left for its log: a plain file name of the crash folder.
bool PlainFileName(const std::string& name) {
    // The name comes out of a dump file and is later appended to the executable's folder, so
    // separators and the dot names are refused. The size limit leaves room for the terminating
    // zero in crashedLogName.
    return !name.empty() && name.size() < static_cast<size_t>(kCrashNameSize) && name != "." &&
           name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Reads the names PrepareReport put into the reporter, so it has to run after it. Appending keeps
// the blocks of earlier crashes. If the list cannot be opened, the files stay on disk but are not
// queued.
void RecordPendingUpload(const MiniDumper& d) {
    std::FILE* f = fs::Open(kPendingCrashUploads, "ab");
    if (f == nullptr)
        return;
    std::fprintf(f, "%s\n%s\n%s\n%s\n%s\n", d.localDumpFile, d.remoteDumpName, d.localLogBundle,
                 d.remoteLogName, d.remoteFolder);
    std::fclose(f);
}

// Says both which type a property must have and how WriteSection prints it.
enum class Kind { Str, U32, I32, Bool, U64 };
struct Field {
    const char* name;
    Kind kind;
    int size;  // string fields: the buffer the value is cut to
};

// The order here is the order of the lines in the report. WriteSection stops at the first field
// the source lacks, so a name added here that the source does not supply cuts the section short
// and makes WriteDiagnosticsReport return false before any display is written.
constexpr Field kSystemFields[] = {
    {"dwOSMajorVersion", Kind::U32, 0},
    {"dwOSMinorVersion", Kind::U32, 0},
    {"dwOSBuildNumber", Kind::U32, 0},
    {"dwOSPlatformID", Kind::U32, 0},
    {"dwDirectXVersionMajor", Kind::U32, 0},
    {"dwDirectXVersionMinor", Kind::U32, 0},
    {"szDirectXVersionLetter", Kind::Str, 2},
    {"bDebug", Kind::Bool, 0},
    {"bNECPC98", Kind::Bool, 0},
    {"ullPhysicalMemory", Kind::U64, 0},
    {"ullUsedPageFile", Kind::U64, 0},
    {"ullAvailPageFile", Kind::U64, 0},
    {"bNetMeetingRunning", Kind::Bool, 0},
    {"bIsD3D8DebugRuntimeAvailable", Kind::Bool, 0},
    {"bIsD3DDebugRuntime", Kind::Bool, 0},
    {"bIsDInput8DebugRuntimeAvailable", Kind::Bool, 0},
    {"bIsDInput8DebugRuntime", Kind::Bool, 0},
    {"bIsDMusicDebugRuntimeAvailable", Kind::Bool, 0},
    {"bIsDMusicDebugRuntime", Kind::Bool, 0},
    {"bIsDDrawDebugRuntime", Kind::Bool, 0},
    {"bIsDPlayDebugRuntime", Kind::Bool, 0},
    {"bIsDSoundDebugRuntime", Kind::Bool, 0},
    {"nD3DDebugLevel", Kind::I32, 0},
    {"nDDrawDebugLevel", Kind::I32, 0},
    {"nDIDebugLevel", Kind::I32, 0},
    {"nDMusicDebugLevel", Kind::I32, 0},
    {"nDPlayDebugLevel", Kind::I32, 0},
    {"nDSoundDebugLevel", Kind::I32, 0},
    {"nDShowDebugLevel", Kind::I32, 0},
    {"szWindowsDir", Kind::Str, 260},
    {"szBuildLab", Kind::Str, 100},
    {"szDxDiagVersion", Kind::Str, 100},
    {"szSetupParamEnglish", Kind::Str, 100},
    {"szProcessorEnglish", Kind::Str, 200},
    {"szSystemManufacturerEnglish", Kind::Str, 200},
    {"szSystemModelEnglish", Kind::Str, 200},
    {"szBIOSEnglish", Kind::Str, 200},
    {"szPhysicalMemoryEnglish", Kind::Str, 100},
    {"szCSDVersion", Kind::Str, 200},
    {"szDirectXVersionEnglish", Kind::Str, 100},
    {"szDirectXVersionLongEnglish", Kind::Str, 100},
    {"szMachineNameLocalized", Kind::Str, 200},
    {"szOSLocalized", Kind::Str, 100},
    {"szOSExLocalized", Kind::Str, 100},
    {"szOSExLongLocalized", Kind::Str, 300},
    {"szLanguagesLocalized", Kind::Str, 200},
    {"szPageFileLocalized", Kind::Str, 100},
    {"szTimeLocalized", Kind::Str, 100},
    {"szMachineNameEnglish", Kind::Str, 200},
    {"szOSEnglish", Kind::Str, 100},
    {"szOSExEnglish", Kind::Str, 100},
    {"szOSExLongEnglish", Kind::Str, 300},
    {"szLanguagesEnglish", Kind::Str, 200},
    {"szPageFileEnglish", Kind::Str, 100},
    {"szTimeEnglish", Kind::Str, 100},
};

// Written once per display device. A field that fails ahead of "szDriverDateEnglish" ends the
// section before the driver year is taken from it.
constexpr Field kDisplayFields[] = {
    {"szDeviceName", Kind::Str, 100},
    {"szDescription", Kind::Str, 200},
    {"szKeyDeviceID", Kind::Str, 200},
    {"szKeyDeviceKey", Kind::Str, 200},
    {"szManufacturer", Kind::Str, 200},
    {"szChipType", Kind::Str, 100},
    {"szDACType", Kind::Str, 100},
    {"szRevision", Kind::Str, 100},
    {"szDisplayMemoryLocalized", Kind::Str, 100},
    {"szDisplayMemoryEnglish", Kind::Str, 100},
    {"szDisplayModeLocalized", Kind::Str, 100},
    {"szDisplayModeEnglish", Kind::Str, 100},
    {"dwWidth", Kind::U32, 0},
    {"dwHeight", Kind::U32, 0},
    {"dwBpp", Kind::U32, 0},
    {"dwRefreshRate", Kind::U32, 0},
    {"szMonitorName", Kind::Str, 100},
    {"szMonitorMaxRes", Kind::Str, 100},
    {"szDriverName", Kind::Str, 100},
    {"szDriverVersion", Kind::Str, 100},
    {"szDriverAttributes", Kind::Str, 100},
    {"szDriverLanguageEnglish", Kind::Str, 100},
    {"szDriverLanguageLocalized", Kind::Str, 100},
    {"szDriverDateEnglish", Kind::Str, 100},
    {"szDriverDateLocalized", Kind::Str, 100},
    {"lDriverSize", Kind::I32, 0},
    {"szMiniVdd", Kind::Str, 100},
    {"szMiniVddDateLocalized", Kind::Str, 100},
    {"szMiniVddDateEnglish", Kind::Str, 100},
    {"lMiniVddSize", Kind::I32, 0},
    {"szVdd", Kind::Str, 100},
    {"bCanRenderWindow", Kind::Bool, 0},
    {"bDriverBeta", Kind::Bool, 0},
    {"bDriverDebug", Kind::Bool, 0},
    {"bDriverSigned", Kind::Bool, 0},
    {"bDriverSignedValid", Kind::Bool, 0},
    {"szDeviceIdentifier", Kind::Str, 100},
    {"szDriverSignDate", Kind::Str, 50},
    {"dwDDIVersion", Kind::U32, 0},
    {"szDDIVersionEnglish", Kind::Str, 100},
    {"szDDIVersionLocalized", Kind::Str, 100},
    {"iAdapter", Kind::U32, 0},
    {"szVendorId", Kind::Str, 50},
    {"szDeviceId", Kind::Str, 50},
    {"szSubSysId", Kind::Str, 50},
    {"szRevisionId", Kind::Str, 50},
    {"dwWHQLLevel", Kind::U32, 0},
    {"bNoHardware", Kind::Bool, 0},
    {"bDDAccelerationEnabled", Kind::Bool, 0},
    {"b3DAccelerationExists", Kind::Bool, 0},
    {"b3DAccelerationEnabled", Kind::Bool, 0},
    {"bAGPEnabled", Kind::Bool, 0},
    {"bAGPExists", Kind::Bool, 0},
    {"bAGPExistenceValid", Kind::Bool, 0},
    {"szDXVAModes", Kind::Str, 100},
    {"szDDStatusLocalized", Kind::Str, 100},
    {"szDDStatusEnglish", Kind::Str, 100},
    {"szD3DStatusLocalized", Kind::Str, 100},
    {"szD3DStatusEnglish", Kind::Str, 100},
    {"szAGPStatusLocalized", Kind::Str, 100},
    {"szAGPStatusEnglish", Kind::Str, 100},
    {"szNotesLocalized", Kind::Str, 3000},
    {"szNotesEnglish", Kind::Str, 3000},
    {"szRegHelpText", Kind::Str, 3000},
    {"szTestResultDDLocalized", Kind::Str, 3000},
    {"szTestResultDDEnglish", Kind::Str, 3000},
    {"szTestResultD3D7Localized", Kind::Str, 3000},
    {"szTestResultD3D7English", Kind::Str, 3000},
    {"szTestResultD3D8Localized", Kind::Str, 3000},
    {"szTestResultD3D8English", Kind::Str, 3000},
    {"szTestResultD3D9Localized", Kind::Str, 3000},
    {"szTestResultD3D9English", Kind::Str, 3000},
};

// The types must be equal; nothing is converted, so a signed property does not satisfy an unsigned
// field.
bool TypeMatches(Kind k, sys::PropertyType t) {
    switch (k) {
        case Kind::Str:
            return t == sys::PropertyType::String;
        case Kind::U32:
            return t == sys::PropertyType::UInt32;
        case Kind::I32:
            return t == sys::PropertyType::Int32;
        case Kind::Bool:
            return t == sys::PropertyType::Bool;
        case Kind::U64:
            return t == sys::PropertyType::UInt64;
    }
    return false;
}

// Writes one section; false at the first property that is missing or of another type.
template <size_t N>
bool WriteSection(std::FILE* out, const sys::DiagContainer& c, const Field (&fields)[N]) {
    for (const Field& f : fields) {
        const sys::DiagProperty* p = c.Find(f.name);
        // The lines written before the failing field stay in the file; the caller gets a shortened
        // section, not an empty one.
        if (p == nullptr || !TypeMatches(f.kind, p->type))
            return false;
        if (f.kind == Kind::Str) {
            // The size counts a terminating zero, so one character fewer is kept: size 2 for
            // "szDirectXVersionLetter" leaves a single letter.
            const std::string value = p->text.substr(0, static_cast<size_t>(f.size - 1));
            std::fprintf(out, "%s : %s\n", f.name, value.c_str());
            // Besides writing the report, this sets the global driver year: "6/21/2006" gives
            // 2006. A date without a year leaves the earlier value, and with several displays the
            // last one that has a year wins.
            if (std::strcmp(f.name, "szDriverDateEnglish") == 0) {
                const int year = DriverYearFromDate(value.c_str());
                if (year > 0)
                    DriverYear() = year;
            }
        } else if (f.kind == Kind::U64) {
            // 64-bit values are printed from the property's text, as the %d branch below would cut
            // them to an int.
            std::fprintf(out, "%s : %s\n", f.name, p->text.c_str());
        } else {
            std::fprintf(out, "%s : %d\n", f.name, static_cast<int>(p->number));
        }
    }
    return true;
}

// Whether the five lines at i are the names a report of ours has: the local names are plain
// names of the crash folder made from a time, and the remote names are the ones that time and
// a code address give. Anything else (a path, another file, other remote names) is not sent.
bool IsOwnReport(const std::vector<std::string>& lines, size_t i) {
    int year, month, day, hour, minute, second, address;
    char tail;
    // The last letter of ".dmp" is read with %c because sscanf does not report whether literal
    // text after the final conversion matched. "TolvaneError_16_20240305_1407_09.dmp" gives seven
    // conversions: 2024, 3, 5, 14, 7, 9 and 'p'.
    if (std::sscanf(lines[i].c_str(), "TolvaneError_16_%4d%2d%2d_%2d%2d_%2d.dm%c", &year, &month,
                    &day, &hour, &minute, &second, &tail) != 7 ||
        tail != 'p')
        return false;
    // The address is the number behind the last underscore of the remote dump name; a negative one
    // keeps its minus sign there and is read back as such.
    const size_t cut = lines[i + 1].rfind('_');
    if (cut == std::string::npos ||
        std::sscanf(lines[i + 1].c_str() + cut + 1, "%d", &address) != 1)
        return false;
    // The scan above is lenient about widths and trailing text. Building all the names anew from
    // the numbers and comparing whole strings is what settles it, so one differing character in
    // any of the five lines refuses the block.
    const CrashReportNames n =
        MakeCrashReportNames(year, month, day, hour, minute, second, address);
    return lines[i] == n.localDump && lines[i + 1] == n.remoteDump && lines[i + 2] == n.localLog &&
           lines[i + 3] == n.remoteLog && lines[i + 4] == n.folder;
}

// Keeps the trailing backslash so that a file name can be appended directly: "C:\game\client.exe"
// gives "C:\game\". Without a backslash the result is empty, and names built on it are relative.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The other half of FolderOf: "C:\game\client.exe" gives "client.exe", and a path without a
// backslash is returned whole.
std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

MiniDumper::MiniDumper() {
    // A second instance changes nothing: it neither takes over the registration nor installs the
    // handler again.
    if (g_reporter != nullptr)
        return;
    g_reporter = this;
    // Inside the signal only the platform's dump is written; the report is the next start's.
    platform::crash::InstallCrashHandler();
    platform::crash::SetCrashFilter(nullptr);
}

MiniDumper::~MiniDumper() = default;

void UnregisterCrashReporterForTests() {
    g_reporter = nullptr;
    platform::crash::SetCrashFilter(nullptr);
    platform::crash::UninstallCrashHandler();
}

void TopLevelExceptionFilter(const platform::crash::CrashContext& context) {
    if (g_reporter != nullptr)
        WriteDumpAndUpload(context);
}

// Example: a fault on 5 March 2024 at 14:07:09 with address 4198400 gives the local
// "TolvaneError_16_20240305_1407_09.dmp", the remote
// "03/05/VNM/16__TolvaneError_2024_1407_09_4198400.dmp" and the folder "03/05/VNM"; the bundles
// differ only in ".txt". IsOwnReport scans these names and calls this function to check them, so a
// changed format needs its pattern changed too, and reports queued under the old format are then
// dropped.
CrashReportNames MakeCrashReportNames(int year, int month, int day, int hour, int minute,
                                      int second, int address) {
    char stem[64];
    std::snprintf(stem, sizeof stem, "TolvaneError_%d_%02d%02d%02d_%02d%02d_%02d", kDumpYearTag,
                  year, month, day, hour, minute, second);
    char remote[kCrashNameSize];
    CrashReportNames n;
    n.localDump = std::string(stem) + ".dmp";
    n.localLog = std::string(stem) + ".txt";
    std::snprintf(remote, sizeof remote,
                  "%02d/%02d/VNM/%d__TolvaneError_%02d_%02d%02d_%02d_%d.dmp", month, day,
                  kDumpYearTag, year, hour, minute, second, address);
    n.remoteDump = remote;
    std::snprintf(remote, sizeof remote,
                  "%02d/%02d/VNM/%d__TolvaneError_%02d_%02d%02d_%02d_%d.txt", month, day,
                  kDumpYearTag, year, hour, minute, second, address);
    n.remoteLog = remote;
    std::snprintf(remote, sizeof remote, "%02d/%02d/VNM", month, day);
    n.folder = remote;
    return n;
}

// Needs executableFolder and exceptionPointers set, and faultTime and crashedLogName filled for
// the run that faulted. It leaves the five names in the reporter's buffers, where
// WriteDumpAndUpload and RecordPendingUpload read them.
void MiniDumper::PrepareReport() {
    const std::time_t when = faultTime > 0 ? static_cast<std::time_t>(faultTime) : std::time(nullptr);
    std::tm t{};
    localtime_r(&when, &t);
    // Only the low 32 bits of the code address are kept, as a signed number, so an address with
    // bit 31 set shows up negative in the remote names.
    const int address =
        exceptionPointers ? static_cast<int>(static_cast<uint32_t>(exceptionPointers->codeAddress))
                          : 0;
    remoteFolder[0] = 0;
    // struct tm counts years from 1900 and months from 0, hence the two offsets.
    const CrashReportNames names = MakeCrashReportNames(
        t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, address);
    std::snprintf(localDumpFile, sizeof localDumpFile, "%s", names.localDump.c_str());
    std::snprintf(localLogBundle, sizeof localLogBundle, "%s", names.localLog.c_str());
    std::snprintf(remoteDumpName, sizeof remoteDumpName, "%s", names.remoteDump.c_str());
    std::snprintf(remoteLogName, sizeof remoteLogName, "%s", names.remoteLog.c_str());
    std::snprintf(remoteFolder, sizeof remoteFolder, "%s", names.folder.c_str());

    const std::string folder = executableFolder;
    // Comes before the process log is added, so that the bundle begins with the diagnostics
    // report. The source is in the executable's folder, while the bundle's name has no folder and
    // is relative.
    fs::CopyFile(folder + kDiagnosticsReportName, localLogBundle, false);
    LogLine("**********Dump file is created. Process # : %d   **********", CountClientProcesses());

    // The faulting run's log; a run that had handed its log over already wrote to "log2.txt".
    std::string logName = crashedLogName;
    // Covers a dump without a usable log name as well as a log that has since been deleted or
    // handed over.
    if (logName.empty() || !fs::IsRegularFile(folder + logName))
        logName = kSharedLogFileName;
    const std::string source = folder + logName;
    std::vector<uint8_t> log;
    // Without a readable log the bundle holds at most the diagnostics report, and no log is handed
    // over.
    if (!fs::ReadWholeFile(source, log))
        return;
    // Launch words go first, wherever they stand in the text; the marker pass then covers account
    // names this start does not know.
    const std::string text = MaskAccountLines(
        MaskWords(std::string(log.begin(), log.end()), SecretLaunchWords()));
    // Opened for appending because the diagnostics report may already be in the file.
    if (std::FILE* bundle = fs::Open(localLogBundle, "ab")) {
        std::fwrite(text.data(), 1, text.size(), bundle);
        std::fclose(bundle);
    }
    // The faulting run's log is handed over as that run would have done at its end; this
    // start's own log stays where it is.
    if (logName != kSharedLogFileName) {
        fs::DeleteFile(folder + kSharedLogFileName);
        fs::CopyFile(source, folder + kSharedLogFileName, false);
        fs::DeleteFile(source);
    }
}

// Expects a registered reporter, which TopLevelExceptionFilter checks. Nothing is uploaded here;
// the report is only queued for UploadPendingCrashReports. The order matters: the executable's
// folder is set before PrepareReport reads it, and PrepareReport names localDumpFile before the
// dump is moved there. The result is 0 on failure too.
int WriteDumpAndUpload(const platform::crash::CrashContext& context) {
    MiniDumper& d = *g_reporter;
    // Points at the caller's context, which must live until the report is done;
    // CollectCrashReports clears the pointer afterwards.
    d.exceptionPointers = &context;
    SetLastPacketError(0);
    const std::string exe = ClientExecutablePath();
    std::snprintf(d.executableFolder, sizeof d.executableFolder, "%s", FolderOf(exe).c_str());
    std::snprintf(d.executableName, sizeof d.executableName, "%s", NameOf(exe).c_str());

    d.PrepareReport();

    // The platform handler has written the dump; it is kept under the report's own name.
    fs::DeleteFile(d.localDumpFile);
    // If the dump cannot be moved, the player gets this message instead of the usual one and
    // nothing is queued, since a queued report needs both files.
    if (context.dumpPath == nullptr ||
        !fs::MoveFile(fs::ToGamePath(context.dumpPath), d.localDumpFile)) {
        std::string message = std::string("Failed to create dump file '") + d.localDumpFile +
                              "' (error " + std::to_string(errno) + ")";
        // Cuts the message to 259 characters.
        if (message.size() >= static_cast<size_t>(kCrashNameSize))
            message.resize(kCrashNameSize - 1);
        Box(message.c_str(), nullptr);
        return 0;
    }
    // A hook for derived reporters, empty in the base class. It runs once the bundle is built and
    // the dump has its final name.
    d.GetUserStreams();

    const CrashUploadSettings upload = CrashUploadSettingsFromEnvironment();
    // Queued only if a host is configured now; setting one later does not pick up reports made
    // before that.
    if (upload.Enabled())
        RecordPendingUpload(d);
    std::string text = "An unexpected error has occurred.\n Please send us the ";
    text += d.localDumpFile;
    text += " and ";
    text += d.localLogBundle;
    text += " files to bug report sections in Dunmarra homepage.";
    if (upload.Enabled())
        text += "\n A bug report will be sent when the client starts again.";
    Box(text.c_str(), kCrashBoxCaption);
    return 0;
}

void NoteProcessLogForCrashReports() {
    platform::crash::SetCrashNote(LogFileNameBuffer());
}

int CollectCrashReports() {
    if (g_reporter == nullptr)
        return 0;
    const std::string folder = platform::crash::DumpDirectory();
    int made = 0;
    // The reporter is one shared object, so each dump fills its fields before the call and resets
    // them after it. Otherwise a later report could take this run's time or log name.
    for (const std::string& name : platform::crash::ListCrashDumps(folder)) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        platform::crash::CrashDump dump;
        if (!platform::crash::ReadCrashDump(path, dump))
            continue;  // not one of ours: left alone
        platform::crash::CrashContext context;
        context.signal = dump.signal;
        context.faultAddress = dump.faultAddress;
        context.codeAddress = dump.codeAddress;
        // Points into path, which lives until the end of this pass and so outlasts the report.
        context.dumpPath = path.c_str();
        MiniDumper& d = *g_reporter;
        d.faultTime = dump.faultTime;
        // A refused or missing name becomes "", which makes PrepareReport fall back to "log2.txt".
        std::snprintf(d.crashedLogName, sizeof d.crashedLogName, "%s",
                      PlainFileName(dump.note) ? dump.note.c_str() : "");
        LogLine("A crash of an earlier run was found : %s (signal %d%s)", name.c_str(),
                dump.signal, dump.complete ? "" : ", cut short");
        TopLevelExceptionFilter(context);
        // The context is local to this pass, so the pointer must not outlive it.
        d.exceptionPointers = nullptr;
        d.faultTime = 0;
        d.crashedLogName[0] = 0;
        // Counts the dumps handled; TopLevelExceptionFilter returns nothing, so a report whose
        // dump could not be moved is counted as well.
        ++made;
        // A dump that could not be moved is not reported again at every start.
        if (fs::IsRegularFile(fs::ToGamePath(path)))
            fs::DeleteFile(fs::ToGamePath(path));
    }
    return made;
}

// The host alone decides whether uploads are on. The port has no setting here and keeps its
// default of 21.
CrashUploadSettings CrashUploadSettingsFromEnvironment() {
    CrashUploadSettings s;
    s.host = platform::base::GetEnvironmentSetting("CLIENT_CRASH_FTP_HOST");
    s.user = platform::base::GetEnvironmentSetting("CLIENT_CRASH_FTP_USER");
    s.password = platform::base::GetEnvironmentSetting("CLIENT_CRASH_FTP_PASSWORD");
    s.requireTls = platform::base::GetEnvironmentFlag("CLIENT_CRASH_FTP_TLS", false);
    return s;
}

// Each block ends in one of three ways: sent, dropped (foreign names or missing files), or kept
// for the next start. Only kept blocks are written back. The local files of a sent report stay on
// disk.
int UploadPendingCrashReports(const CrashUploadSettings& settings) {
    if (!settings.Enabled() || !fs::IsRegularFile(kPendingCrashUploads))
        return 0;
    std::vector<std::string> lines;
    {
        // The inner scope ends the reader before the list is deleted or rewritten below.
        fs::TextReader reader;
        if (!reader.Open(kPendingCrashUploads))
            return 0;
        std::string line;
        while (reader.ReadLine(line))
            lines.push_back(line);
    }
    platform::inet::FtpEndpoint endpoint;
    endpoint.host = settings.host;
    endpoint.port = settings.port;
    endpoint.user = settings.user;
    endpoint.password = settings.password;
    endpoint.passive = true;
    endpoint.requireTls = settings.requireTls;
    endpoint.agent = kCrashAgentName;

    // The start waits for this, so an endpoint that does not answer is tried once per start.
    endpoint.timeoutMs = kUploadTimeoutMs;
    int sent = 0;
    bool reachable = true;
    std::string keep;
    // Only whole blocks are used: with 12 lines the loop takes 0 to 4 and 5 to 9, and the last two
    // lines are not carried over into the new list.
    for (size_t i = 0; i + kPendingLinesPerReport <= lines.size(); i += kPendingLinesPerReport) {
        const std::string& localDump = lines[i];
        const std::string& remoteDump = lines[i + 1];
        const std::string& localLog = lines[i + 2];
        const std::string& remoteLog = lines[i + 3];
        const std::string& folder = lines[i + 4];
        if (!IsOwnReport(lines, i)) {
            LogLine("A pending crash upload that is not one of our reports is dropped.");
            continue;
        }
        if (!fs::IsRegularFile(localDump) || !fs::IsRegularFile(localLog))
            continue;  // gone
        bool ok = false;
        // After the first failed upload the remaining reports are kept without a try, so a dead
        // endpoint costs the start one failed attempt and not one per report.
        if (reachable) {
            if (!folder.empty())
                platform::inet::FtpCreateDirectory(endpoint, folder);
            // Both files must go up. If the dump succeeds and the bundle fails, the block is kept
            // and both are sent again at the next start. The result of creating the folder is not
            // checked; the uploads decide.
            ok = platform::inet::FtpUpload(endpoint, localDump, remoteDump, true).ok &&
                 platform::inet::FtpUpload(endpoint, localLog, remoteLog, true).ok;
            reachable = ok;
        }
        if (ok) {
            ++sent;
            LogLine("A bug report has been sent. : %s", localDump.c_str());
            Box(kCrashReportSentText, kCrashBoxCaption);
        } else {
            // Copies the block back line for line, so the next start can read it in the same
            // five-line layout.
            for (size_t k = 0; k < kPendingLinesPerReport; ++k)
                keep += lines[i + k] + "\n";
        }
    }
    if (keep.empty())
        fs::DeleteFile(kPendingCrashUploads);
    else
        fs::WriteWholeFile(kPendingCrashUploads, keep.data(), keep.size());
    return sent;
}

// Works on the logger's own name buffer: overwriting it is what switches the log to "log2.txt".
void HandOverProcessLog(int runningClients) {
    char* name = LogFileNameBuffer();
    if (name[0] == 0)
        safe_sprintf(name, kLogFileNameSize, "%s", kSharedLogFileName);
    // A copy, because the buffer is overwritten below while the old name is still needed as the
    // source.
    const std::string own = name;
    // A process already logging to "log2.txt" must skip this, or it would delete its own log.
    if (own != kSharedLogFileName) {
        fs::DeleteFile(kSharedLogFileName);
        fs::CopyFile(own, kSharedLogFileName, false);
        // With more clients running, the "log_*.txt" files may still be in use by them. The
        // pattern needs the underscore, so the "log2.txt" just written is not matched.
        if (runningClients <= 1) {
            for (const auto& e : fs::List("log_*.txt"))
                fs::DeleteFile(e.name);
        }
        safe_sprintf(name, kLogFileNameSize, "%s", kSharedLogFileName);
        NoteProcessLogForCrashReports();
    }
    // Comes after the name change so that the line lands in "log2.txt", behind the copied text.
    LogLine("%s", kHandOverLine);
}

// "6/21/2006" gives 2006, and atoi stops at the first character that is no digit, so a time after
// the year does no harm. Null or a text with fewer than two slashes gives 0, which WriteSection
// takes as no year.
int DriverYearFromDate(const char* date) {
    if (date == nullptr)
        return 0;
    const char* first = std::strchr(date, '/');
    const char* second = first ? std::strchr(first + 1, '/') : nullptr;
    if (second == nullptr)
        return 0;
    return std::atoi(second + 1);
}

// The bytes are built by shifting, so the file is the same on any machine: the year 2006 (0x07D6)
// is stored as D6 07 00 00 at offset 8. CheckDisplayDriver reads this layout back.
bool WriteDriverFile(const std::string& path, uint32_t low, uint32_t high, int32_t year) {
    uint8_t bytes[12];
    const uint32_t words[3] = {low, high, static_cast<uint32_t>(year)};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return fs::WriteWholeFile(path, bytes, sizeof bytes);
}

bool WriteDiagnosticsReport(std::FILE* out, const sys::DiagContainer& root) {
    const sys::DiagContainer* system = root.Child("DxDiag_SystemInfo");
    if (system == nullptr || !WriteSection(out, *system, kSystemFields))
        return false;
    // Displays are optional. A missing container or a display with a bad field ends this part, yet
    // the report still counts as written because the system section is complete.
    if (const sys::DiagContainer* displays = root.Child("DxDiag_DisplayDevices")) {
        for (const sys::DiagContainer& child : displays->children)
            if (!WriteSection(out, child, kDisplayFields))
                break;
    }
    return true;
}

void SetDiagnosticsSourceForTests(DiagnosticsSource source) {
    g_diagnostics = source;
}

int CheckDisplayDriver() {
    const std::string path = std::string(InstallRoot()) + "\\client\\drvinfo.inf";
    std::vector<uint8_t> bytes;
    if (fs::ReadWholeFile(path, bytes)) {
        // Puts four little-endian bytes together; bytes beyond the end of the file count as zero.
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t b = 0; b < 4 && at + b < bytes.size(); ++b)
                v |= static_cast<uint32_t>(bytes[at + b]) << (8 * b);
            return v;
        };
        // A short file is used as far as it goes: under 8 bytes nothing is stored, from 8 to 11
        // only the version. The result is kDriverFileRead even then, so no diagnostics report is
        // written.
        if (bytes.size() >= 8) {
            StoredDriverVersion()[0] = word(0);
            StoredDriverVersion()[1] = word(4);
        }
        if (bytes.size() >= 12)
            DriverYear() = static_cast<int32_t>(word(8));
        return kDriverFileRead;
    }
    std::FILE* out = fs::Open(kDiagnosticsReportName, "w");
    // The facts are gathered even if the report file could not be opened, but the driver year is
    // only set while the report is being written.
    const sys::DiagContainer root = g_diagnostics ? g_diagnostics() : sys::Diagnostics();
    if (out != nullptr) {
        WriteDiagnosticsReport(out, root);
        std::fclose(out);
    }
    return 0;
}
