/*
 * Takes the client from its command line to the main loop in 26 numbered steps. RunClient joins
 * the arguments into one text and win_main walks the steps in order, calling the installed hooks
 * for work that belongs to other layers. Results that outlive a step go into file-level values,
 * which the accessors hand out by reference or pointer. Later steps lean on earlier ones: the
 * install root of step 3 serves steps 15, 20 and 21, and the driver check of step 7 is acted on in
 * step 15, once the application object exists. A start-up that cannot go on returns 0 from its
 * step, and two local guards then end the background loads.
 */
#include "app/Startup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/CDirectX.h"
#include "app/MiniDumper.h"
#include "app/MotionTables.h"
#include "app/ShellHooks.h"
#include "app/SoundMgr.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "platform/base/MessageBox.h"
#include "platform/base/OutOfMemory.h"
#include "platform/base/Environment.h"
#include "platform/base/Process.h"
#include "platform/base/SecretDescriptor.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/Winsock.h"
#include "platform/system/System.h"
#include "platform/text/CodePage.h"
#include "platform/window/Window.h"

namespace fs = platform::fs;
namespace win = platform::window;

namespace {

char g_installRoot[kInstallRootSize] = {};
LaunchWordSet g_words;
int32_t g_videoMemory = platform::system::kDefaultVideoMemoryMB;
uint32_t g_storedDriver[2] = {};
int32_t g_driverYear = platform::system::kDefaultDriverYear;
int32_t g_localAddress[4] = {};
uint8_t g_launcherUpdated = 0;

// Kept apart from the string so that a test can also fix an empty path, the case of an executable
// path that cannot be read.
bool g_hasExePath = false;
std::string g_exePath;
// Negative means that the processes are really counted; 0 and above is returned as it stands.
int g_processCount = -1;

StartupHooks g_defaultHooks;
StartupHooks* g_hooks = nullptr;
StartupStepObserver g_observer = nullptr;
ScenePictureList g_scenePictures = nullptr;

// When each step began, in milliseconds from the process start: the process start's clock has
// coarse ticks, so it is read once at step 1 and the steps are measured from there.
constexpr int kStepCount = 26;
// Slot 0 stays unused so that the index is the step number. A step that has not begun reads 0,
// since step 1 clears the array.
int64_t g_stepMs[kStepCount + 1] = {};
// Negative until step 1; StartupMilliseconds and StartupPhaseLine use this to tell whether the
// start-up has begun.
int64_t g_firstStepMs = -1;
std::chrono::steady_clock::time_point g_firstStepAt;

constexpr int kClientFolderLength = 7;  // "\client"
constexpr int kScreenSaverOff = 0;
constexpr int kSpifSendChange = 0x2;

// Step 1 must set both clock bases before its own time is stored, because StartupMilliseconds
// computes from them. The observer runs after the time is taken, so what it spends counts towards
// the step that begins.
void Step(int n) {
    if (n == 1) {
        g_firstStepMs = platform::base::MillisecondsSinceProcessStart();
        g_firstStepAt = std::chrono::steady_clock::now();
        std::fill(std::begin(g_stepMs), std::end(g_stepMs), 0);
    }
    if (n >= 1 && n <= kStepCount)
        g_stepMs[n] = StartupMilliseconds();
    if (g_observer)
        g_observer(n);
}

// A box with a main text-table entry and no caption.
void TextBox(uint32_t entry, uint32_t captionEntry = 0) {
    const char* text = MainTextTable().GetText(entry);
    // Entry 0 stands for no caption, so the table's entry 0 cannot serve as one.
    const char* caption = captionEntry ? MainTextTable().GetText(captionEntry) : "";
    platform::base::MessageBox(platform::text::Cp1258ToUtf8(text),
                               platform::text::Cp1258ToUtf8(caption), platform::base::MB_OK);
}

void LogOutOfMemory(const char* text) {
    LogLine("%s", text);
}

// Copies one word of at most size - 1 bytes; the rest of a longer word is skipped.
const char* ReadWord(const char* p, char* out, int size) {
    // The cast is needed because isspace is undefined for negative values, which bytes above 0x7F
    // become where char is signed.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    int n = 0;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) {
        // Reading goes on after the buffer is full, so the tail is not taken for the next word:
        // with size 80, a word of 100 characters keeps 79 and drops 21.
        if (n < size - 1)
            out[n++] = *p;
        ++p;
    }
    out[n] = 0;
    // The pointer rests on the space after the word or on the terminator. At the terminator a
    // further call yields an empty word, so the caller need not check for the end.
    return p;
}

// Prefers the application object that is already registered. The static one is built only when a
// call finds none, and then lives until the process exits.
CDirectX& ApplicationObject() {
    if (DirectX() != nullptr)
        return *DirectX();
    static CDirectX app;
    return app;
}

}  // namespace

char* InstallRoot() {
    return g_installRoot;
}
LaunchWordSet& LaunchWords() {
    return g_words;
}
int32_t& VideoMemoryMB() {
    return g_videoMemory;
}
uint32_t* StoredDriverVersion() {
    return g_storedDriver;
}
int32_t& DriverYear() {
    return g_driverYear;
}
int32_t* LocalAddress() {
    return g_localAddress;
}
uint8_t& LauncherUpdatedFlag() {
    return g_launcherUpdated;
}

// Hooks, observer, picture list, step times and the fixed path and process count are left alone; a
// test that changed those must restore them itself.
void ResetStartupValuesForTests() {
    std::memset(g_installRoot, 0, sizeof g_installRoot);
    g_words = LaunchWordSet{};
    g_videoMemory = platform::system::kDefaultVideoMemoryMB;
    g_storedDriver[0] = g_storedDriver[1] = 0;
    g_driverYear = platform::system::kDefaultDriverYear;
    std::memset(g_localAddress, 0, sizeof g_localAddress);
    g_launcherUpdated = 0;
    OldDriverFlag() = 0;
}

std::string ClientExecutablePath() {
    // A fixed path is returned as given, without ToGamePath, so it must already use backslashes.
    if (g_hasExePath)
        return g_exePath;
    const std::string path = platform::base::GetExecutablePath();
    return path.empty() ? std::string() : fs::ToGamePath(path);
}

void SetExecutablePathForTests(const std::string* path) {
    g_hasExePath = path != nullptr;
    g_exePath = path ? *path : std::string();
}

int CountClientProcesses() {
    if (g_processCount >= 0)
        return g_processCount;
    return platform::base::CountProcessesByName(kClientProcessName);
}

void SetClientProcessCountForTests(int count) {
    g_processCount = count;
}

std::string DeriveInstallRoot(const std::string& executablePath, const std::string& currentDir) {
    if (executablePath.empty()) {
        // The folder is cut off by length, not by name: "C:\Game\client" gives "C:\Game", without
        // a trailing backslash. Seven characters or fewer would leave nothing, so the result is
        // empty.
        if (currentDir.size() <= static_cast<size_t>(kClientFolderLength))
            return {};
        return currentDir.substr(0, currentDir.size() - kClientFolderLength);
    }
    int seen = 0;
    // Scans from the end for the second backslash: in "C:\Game\client\Client.exe" the first one
    // found precedes the file name, the second precedes "client", and the result is "C:\Game\".
    // Comparing before decrementing lets the unsigned index reach 0 and still stop.
    for (size_t i = executablePath.size(); i-- > 0;) {
        if (executablePath[i] == '\\' && ++seen == 2)
            return executablePath.substr(0, i + 1);
    }
    return {};
}

void ReadLaunchWords(const char* commandLine, LaunchWordSet& words) {
    // Cleared first so that missing words are empty even when the structure held an earlier
    // command line.
    words = LaunchWordSet{};
    const char* p = commandLine ? commandLine : "";
    p = ReadWord(p, words.first, kLaunchWordSize);
    p = ReadWord(p, words.second, kLaunchWordSize);
    p = ReadWord(p, words.loginId, kLaunchWordSize);
    ReadWord(p, words.fourth, kLaunchLastWordSize);
}

// Rotates the files in an order that frees each name before it is needed: launcher.old is deleted,
// launcher.exe becomes launcher.old, launcher.new becomes launcher.exe. Only the last move decides
// the result.
bool UpdateLauncher(const char* installRoot) {
    if (installRoot == nullptr || installRoot[0] == 0)
        return false;
    const std::string folder = std::string(installRoot) + "\\";
    const std::string oldFile = folder + "launcher.old";
    const std::string newFile = folder + "launcher.new";
    const std::string exeFile = folder + "launcher.exe";
    if (fs::CanOpenExclusive(oldFile))
        fs::DeleteFile(oldFile);
    // Without a launcher.new that can be opened exclusively the update ends here, with
    // launcher.exe untouched; an old launcher.old may already be gone.
    if (!fs::CanOpenExclusive(newFile))
        return false;
    if (fs::CanOpenExclusive(exeFile))
        fs::MoveFile(exeFile, oldFile);
    return fs::MoveFile(newFile, exeFile);
}

void FullScreenQuadBytes(uint8_t out[kFullScreenQuadVertices * kFullScreenQuadStride]) {
    // The corners come in triangle-strip order, so vertices 0, 1, 2 and 1, 2, 3 cover the 1024 by
    // 768 area. The texture's v runs against y: 1 at y 0 and 0 at y 768.
    const float v[kFullScreenQuadVertices][5] = {
        {0, 0, 0, 0, 1}, {0, 768, 0, 0, 0}, {1024, 0, 0, 1, 1}, {1024, 768, 0, 1, 0}};
    for (int i = 0; i < kFullScreenQuadVertices; ++i) {
        for (int k = 0; k < 5; ++k) {
            uint32_t bits;
            // Copying the bits avoids reading a float through an integer pointer, which the
            // language does not allow.
            std::memcpy(&bits, &v[i][k], 4);
            // Shifting writes the lowest byte first whatever the host's byte order. Vertex 2 has u
            // = 1.0, bits 0x3F800000, so bytes 52 to 55 become 00 00 80 3F.
            for (int b = 0; b < 4; ++b)
                out[i * kFullScreenQuadStride + k * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
}

// The default hooks: what the shell can do by itself.
void StartupHooks::InstallCrashReporter() {
    // A function-local static is built on the first call only and lasts until the process exits,
    // so repeated calls install nothing more.
    static MiniDumper reporter;
}

bool StartupHooks::QueryVideoMemory(int32_t* megabytes) {
    *megabytes = platform::system::VideoMemoryMB();
    // The default cannot fail, so only an installed hook can make step 5 end the start-up.
    return true;
}

void StartupHooks::DisableScreenSaver() {
    win::SystemParametersInfo(win::SPI_SETSCREENSAVEACTIVE, kScreenSaverOff, nullptr,
                              kSpifSendChange);
}

bool StartupHooks::GetDirectXVersion(uint32_t* version, uint32_t* revision) {
    return platform::system::DirectXSetupGetVersion(version, revision);
}

void StartupHooks::StartDataTables() {
    BeginLoadGameDataTables();
}

void StartupHooks::LoadDataTables() {
    // Loads on the calling thread only when the wait returns false, so tables loaded ahead are not
    // loaded twice.
    if (!WaitForGameDataTables())
        LoadGameDataTables();
}

void StartupHooks::StartScenePictures() {
    if (g_scenePictures)
        platform::gfx::image::BeginImagePrefetch(g_scenePictures());
}

// A full run comes here twice, after step 22 and again from the guard in win_main. The summary is
// logged only when pictures were requested.
void StartupHooks::EndScenePictures() {
    const platform::gfx::image::PrefetchCounts c = platform::gfx::image::EndImagePrefetch();
    if (c.requested > 0) {
        LogLine(
            "Scene pictures : %d asked, %d made ahead, %d loads taken, %d made in place, "
            "%d failed, %d dropped",
            c.requested, c.made, c.taken, c.loadedHere, c.failed, c.dropped);
    }
}

int32_t StartupHooks::CreateApplication() {
    return ApplicationObject().Create();
}

void StartupHooks::CurrentDriverVersion(uint32_t* low, uint32_t* high) {
    CDirectX& app = ApplicationObject();
    *low = app.driverVersionLow;
    *high = app.driverVersionHigh;
}

void StartupHooks::FocusMainWindow() {
    win::SetFocus(win::kMainWindowHandle);
}

int StartupHooks::StartNetworking() {
    platform::net::WSADATA data{};
    return platform::net::WSAStartup(platform::net::MAKEWORD(2, 2), &data);
}

void StartupHooks::RecordHostAddresses(int32_t octets[4]) {
    const std::vector<uint32_t> addresses = platform::net::LocalHostAddresses();
    // With no address the caller's octets keep their values, which are zero from the start of the
    // process.
    if (addresses.empty())
        return;
    const uint32_t a = addresses.back();  // network order: the first octet in the low byte
    for (int i = 0; i < 4; ++i)
        octets[i] = static_cast<int32_t>((a >> (8 * i)) & 0xFF);
}

void StartupHooks::HideCursor() {
    win::SetCursor(0);
}

void StartupHooks::ShowCursorResource(int /*resource*/) {
    Hooks().SetArrowCursor();
    win::ShowCursor(true);
}

int StartupHooks::RunMainLoop() {
    return ApplicationObject().Run();
}

// Adds steady time to the one process-clock reading of step 1: if step 1 began at 120 ms, a call
// 35 ms later gives 155.
int64_t StartupMilliseconds() {
    if (g_firstStepMs < 0)
        return platform::base::MillisecondsSinceProcessStart();
    const auto since = std::chrono::steady_clock::now() - g_firstStepAt;
    return g_firstStepMs + std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// Meaningful only once step 26 has begun, as steps not reached still read 0. The phases leave
// gaps, such as steps 10 to 14, so they need not add up to the time of the first frame.
std::string StartupPhaseLine(int64_t firstFrameMs) {
    if (g_firstStepMs < 0)
        return {};
    struct Phase {
        const char* name;
        int from, to;  // steps; to 0: the first frame
    };
    static constexpr Phase kPhases[] = {
        {"loader", 0, 1},         {"log and folders", 1, 5},  {"driver query", 5, 6},
        {"checks", 6, 9},         {"options and tables", 9, 10}, {"window and device", 14, 15},
        {"network to scene", 15, 22}, {"login scene", 22, 23}, {"first frame", 26, 0},
    };
    std::string line = "Start-up phases :";
    for (const Phase& p : kPhases) {
        const int64_t from = p.from == 0 ? 0 : g_stepMs[p.from];
        const int64_t to = p.to == 0 ? firstFrameMs : g_stepMs[p.to];
        char part[64];
        // Each phase is the difference of two step times: step 14 at 400 and step 15 at 650 print
        // " window and device 250,".
        std::snprintf(part, sizeof part, " %s %lld,", p.name, static_cast<long long>(to - from));
        line += part;
    }
    // Turns the last phase's comma into the space before the unit.
    line.back() = ' ';
    line += "ms";
    return line;
}

StartupHooks& StartupSteps() {
    return g_hooks ? *g_hooks : g_defaultHooks;
}

void SetStartupHooks(StartupHooks* hooks) {
    // Only the pointer is kept, so the hooks must outlive their use. win_main picks its hooks once
    // on entry, so they have to be installed before it is called.
    g_hooks = hooks;
}

void SetFirstScenePictures(ScenePictureList list) {
    g_scenePictures = list;
}

void SetStartupStepObserver(StartupStepObserver observer) {
    g_observer = observer;
}

int win_main(const char* commandLine) {
    StartupHooks& h = StartupSteps();
    h.InstallCrashReporter();

    Step(1);
    const uint32_t pid = platform::base::GetCurrentProcessId();
    // The process id in the name, such as log_4321.txt, keeps clients that run side by side from
    // sharing a log. The shared name is the fallback when there is no id.
    if (pid == 0)
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "%s", kSharedLogFileName);
    else
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", static_cast<int>(pid));
    // Has to follow the naming and precede the first LogLine, or that line would be lost with the
    // old content.
    TruncateLogFile();
    NoteProcessLogForCrashReports();
    LogLine("**********Client App just started. Process # : %d   **********",
            CountClientProcesses());

    Step(2);
    // Comes after step 1 because the handler writes to the log, which has its name only from there
    // on.
    platform::base::InstallOutOfMemoryHandler(&LogOutOfMemory);

    Step(3);
    const std::string root =
        DeriveInstallRoot(ClientExecutablePath(), fs::ToGamePath(fs::GetCurrentDirectory()));
    std::snprintf(g_installRoot, sizeof g_installRoot, "%s", root.c_str());

    Step(4);
    fs::DeleteFile("snd32.dll");
    const std::string cwd = fs::ToGamePath(fs::GetCurrentDirectory());
    // The files go first because a folder must be empty to be removed; subfolders are not entered.
    for (const auto& e : fs::List(cwd + "\\Redist\\*.*"))
        if (!e.isDirectory)
            fs::DeleteFile(cwd + "\\Redist\\" + e.name);
    fs::RemoveDirectory(cwd + "\\Redist");
    // What an earlier run's crash left becomes its report now, outside any fault handler, and
    // what waits for upload goes.
    CollectCrashReports();
    UploadPendingCrashReports(CrashUploadSettingsFromEnvironment());

    Step(5);
    h.StartDataTables();
    // A start-up that ends before step 9 waits for the load but shows none of its reports,
    // as it never got to the tables.
    struct TablesJoin {
        ~TablesJoin() { WaitForGameDataTables(false); }
    } tablesJoin;
    h.StartScenePictures();
    // However the start-up ends, the pictures' worker has ended with it.
    struct PicturesEnd {
        StartupHooks& hooks;
        ~PicturesEnd() { hooks.EndScenePictures(); }
    } picturesEnd{h};
    // Cleared ahead of the driver check so that step 15 does not compare against a version left
    // from before.
    g_storedDriver[0] = g_storedDriver[1] = 0;
    int32_t memory = 0;
    if (!h.QueryVideoMemory(&memory))
        return 0;
    h.DisableScreenSaver();
    g_videoMemory = memory;

    Step(6);
    uint32_t version = 0, revision = 0;
    // Only a warning, after which the start-up goes on: revision 901 shows the box, 902 does not,
    // and a failed query shows nothing.
    if (h.GetDirectXVersion(&version, &revision) && revision < kMinimumDirectXRevision)
        TextBox(kTextOldDirectX);

    Step(7);
    const int driverCheck = CheckDisplayDriver();

    Step(8);
    if (g_driverYear < kOldDriverYearLimit)
        OldDriverFlag() = 1;

    Step(9);
    // The sound manager may be created here, since Get makes it on first use. When its
    // construction failed, the volumes are skipped and the options still load.
    LoadOptions([](int volume, int kind) {
        if (SoundMgr* s = SoundMgr::Get())
            s->SetVolume(volume, kind);
    });
    h.LoadDataTables();
    WaitForGameDataTables();

    Step(10);
    h.CreateImeView();

    Step(11);
    ReadLaunchWords(commandLine, g_words);

    Step(12);
    LogMgr::Get().SetEnabled(true);

    Step(13);
    // The prefix takes 8 of the 24 bytes and the terminator one, which leaves room for an id of at
    // most 15 characters.
    char loginLine[kLoginLineSize];
    // An id too long for the line leaves it empty (safe_sprintf logs its own notice); the crash
    // bundle masks this line before it leaves the machine.
    safe_sprintf(loginLine, kLoginLineSize, "loginID:%s", g_words.loginId);
    LogLine("%s", loginLine);

    Step(14);
    const int32_t created = h.CreateApplication();
    // Only a negative result is a failure; zero and positive values go on.
    if (created < 0) {
        LogLine(" Create Failed : %d ", created);
        TextBox(kTextCreateFailed);
        win::PostMessage(win::kMainWindowHandle, win::WM_CLOSE, 0, 0);
        return 0;
    }

    Step(15);
    LogLine("Create device");
    uint32_t low = 0, high = 0;
    h.CurrentDriverVersion(&low, &high);
    const std::string driverFile = std::string(g_installRoot) + "\\client\\drvinfo.inf";
    // Acted on only now because the driver version comes from the application object made in step
    // 14. A check result of 0 writes the present version to the file; otherwise a difference in
    // either word shows the notice and deletes the file, so the outdated record does not stay.
    if (driverCheck == 0) {
        WriteDriverFile(driverFile, low, high, g_driverYear);
    } else if (g_storedDriver[0] != low || g_storedDriver[1] != high) {
        TextBox(kTextDriverChanged, kTextDriverChangedCaption);
        fs::DeleteFile(driverFile);
    }

    Step(16);
    h.FocusMainWindow();
    const int wsa = h.StartNetworking();
    LogLine("Startup : %d", wsa);
    if (wsa != 0) {
        TextBox(kTextNetworkFailed);
        LogLine("%s", MainTextTable().GetText(kTextNetworkFailed));
        return 0;
    }

    Step(17);
    h.RecordHostAddresses(g_localAddress);
    fs::DeleteFile("ip.txt");
    h.HideCursor();

    Step(18);
    FillMotionTables();

    Step(19);
    h.CreateModelManager();
    LogLine("Model 생성");

    Step(20);
    h.ShowCursorResource(kCursorResource);
    LogLine("설치 경로 : %s", g_installRoot);

    Step(21);
    h.SceneInit();
    if (UpdateLauncher(g_installRoot))
        g_launcherUpdated = 1;

    Step(22);
    h.SetSceneState(kLoginSceneState);
    // The scene has to run once before the login window is asked for; a launcher notice is shown
    // only if that window exists by then.
    h.SceneProcess();
    if (g_launcherUpdated && h.LoginWindowExists())
        h.ShowLoginNotice(kLoginNoticeKind, kLauncherUpdatedNotice);
    // Called here because the guard's destructor runs only after the main loop returns; until then
    // the pictures nobody took would stay in memory.
    h.EndScenePictures();

    Step(23);
    // At volume 0 the title music is not started at all, rather than played silently.
    if (Options().nMusicVolume != 0) {
        if (SoundMgr* s = SoundMgr::Get())
            s->PlayMusic(kTitleMusic, false, 0);
    }

    Step(24);
    h.ShowCursorResource(kCursorResource);

    Step(25);
    uint8_t quad[kFullScreenQuadVertices * kFullScreenQuadStride];
    FullScreenQuadBytes(quad);
    h.CreateFullScreenQuad(kFullScreenQuadName, quad, kFullScreenQuadVertices,
                           kFullScreenQuadStride, kFullScreenQuadFvf);

    Step(26);
    // The loop's code is evaluated first; then the guards run in reverse order, pictures before
    // tables.
    return h.RunMainLoop();
}

int RunClient(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        // The single spaces do not preserve argument borders: an argument that itself contains a
        // space is later read as two words.
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // The password text may come on a descriptor instead of the command line (three words
    // given): the launcher's pipe, which no other user can read.
    const long fd = platform::base::GetEnvironmentNumber(kPasswordDescriptorSetting, -1);
    // An argument count of 4 means the program name and three words, so the password word is
    // absent. The setting's default of -1 makes the test fail when no descriptor is named.
    if (fd >= 0 && argc == kPasswordArgument) {
        // Has the size of the fourth launch word's buffer, so a text that fits here is not cut
        // when it is read back from the line.
        char text[kLaunchLastWordSize];
        if (platform::base::ReadSecretFromDescriptor(static_cast<int>(fd), text, sizeof text))
            line += ' ' + std::string(text);
        std::memset(text, 0, sizeof text);
    }
    // Once read, the password text leaves the process's arguments: every local user can read
    // those for as long as the client runs.
    platform::base::ClearArguments(argc, argv, kPasswordArgument);
    return win_main(line.c_str());
}
