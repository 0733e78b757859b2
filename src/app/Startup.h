#pragma once
// The client's start-up: the process log, the install folders, the display checks, the options
// and data tables, the launcher's command line, the window and device, networking, the shared
// managers, the login scene and the title music, then the main loop. The entry point calls
// RunClient (or win_main with the command line as one text).
//
// The steps that reach the layers above the application shell (the scene controller, IME, cursor,
// window and model managers, the resource pools) go through StartupHooks; the defaults do what
// the shell itself can and nothing more, and those layers install their own hooks as they land.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/image/ImagePrefetch.h"

// The process-wide values that start-up fills and the rest of the client reads.
constexpr int kInstallRootSize = 260;
constexpr int kLaunchWordSize = 80;
constexpr int kLaunchLastWordSize = 256;
constexpr int kLoginLineSize = 24;

struct LaunchWordSet {
    char first[kLaunchWordSize] = {};
    char second[kLaunchWordSize] = {};
    char loginId[kLaunchWordSize] = {};  // the third word
    char fourth[kLaunchLastWordSize] = {};
};

char* InstallRoot();  // kInstallRootSize bytes, trailing backslash kept
LaunchWordSet& LaunchWords();
int32_t& VideoMemoryMB();
uint32_t* StoredDriverVersion();  // two words, low first
int32_t& DriverYear();            // 2004 until a driver check says otherwise
int32_t* LocalAddress();          // four octets, one per integer
uint8_t& LauncherUpdatedFlag();
void ResetStartupValuesForTests();

// Text-table entries of the start-up boxes.
constexpr uint32_t kTextCreateFailed = 709;
constexpr uint32_t kTextNetworkFailed = 710;
constexpr uint32_t kTextOldDirectX = 1841;
constexpr uint32_t kTextDriverChanged = 1842;
constexpr uint32_t kTextDriverChangedCaption = 1843;
constexpr uint32_t kMinimumDirectXRevision = 902;
constexpr int kOldDriverYearLimit = 2003;
constexpr int kLoginSceneState = 1;
constexpr int kLoginNoticeKind = 4;
constexpr int kLauncherUpdatedNotice = 97;
constexpr int kCursorResource = 108;
constexpr const char* kClientProcessName = "Client.exe";
constexpr const char* kTitleMusic = "..\\datas\\music\\bg1.mp3";
constexpr const char* kFullScreenQuadName = "m_pBigSquareVBMain";

// The executable's path in the game's spelling (backslashes); tests put one in a throw-away
// tree. Empty when it cannot be read.
std::string ClientExecutablePath();
void SetExecutablePathForTests(const std::string* path);  // null: the real one again

// The running clients, this one included; tests fix the answer.
int CountClientProcesses();
void SetClientProcessCountForTests(int count);  // negative: the real count again

// The folder above the executable's folder with its trailing backslash; "" with fewer than two
// backslashes; without an executable path the working directory less its last 7 characters.
std::string DeriveInstallRoot(const std::string& executablePath, const std::string& currentDir);

// Reads up to four words into their buffers; a longer word is cut to its buffer less one byte
// (the rest of it is skipped, never taken as the next word); missing words stay empty.
void ReadLaunchWords(const char* commandLine, LaunchWordSet& words);

// The launcher's self-update in the install root: true when launcher.new became launcher.exe.
bool UpdateLauncher(const char* installRoot);

// The four vertices of the full-screen quad: x, y, z, u, v as floats (20 bytes each).
constexpr int kFullScreenQuadVertices = 4;
constexpr int kFullScreenQuadStride = 20;
constexpr uint32_t kFullScreenQuadFvf = 0x002 | 0x100;  // position, one texture set
void FullScreenQuadBytes(uint8_t out[kFullScreenQuadVertices * kFullScreenQuadStride]);

class StartupHooks {
public:
    virtual ~StartupHooks() = default;
    // Before step 1: the crash-report writer (the default installs the process's one).
    virtual void InstallCrashReporter();
    // Step 5: false when the display object cannot be made (start-up then ends at once).
    virtual bool QueryVideoMemory(int32_t* megabytes);
    virtual void DisableScreenSaver();
    // Step 6.
    virtual bool GetDirectXVersion(uint32_t* version, uint32_t* revision);
    // Step 5, first: begins the game data tables' load on a worker thread, so that it runs
    // while the driver query and the checks run; nothing reads the tables before step 9.
    virtual void StartDataTables();
    // Step 5, after the tables: begins making the pictures the first scene will load (those
    // SetFirstScenePictures names) on one worker thread, while the driver query runs.
    virtual void StartScenePictures();
    // Once step 22's scene is built: ends that work and drops the pictures it did not take.
    // Safe to call when nothing was begun.
    virtual void EndScenePictures();
    // Step 9 (after the options): the game data tables, loaded by now or here. Whatever the
    // hook does, the begun load has ended and reported when this step is over.
    virtual void LoadDataTables();
    virtual void CreateImeView() {}  // step 10
    // Step 14: the application object's Create (its result).
    virtual int32_t CreateApplication();
    // Step 15: the driver version adapter 0 reported to the application object.
    virtual void CurrentDriverVersion(uint32_t* low, uint32_t* high);
    virtual void FocusMainWindow();
    virtual int StartNetworking();                        // step 16: 0 on success
    virtual void RecordHostAddresses(int32_t octets[4]);  // step 17
    virtual void HideCursor();
    virtual void CreateModelManager() {}            // step 19
    virtual void ShowCursorResource(int resource);  // steps 20 and 24
    virtual void SceneInit() {}                     // step 21: the scene controller's Init
    virtual void SetSceneState(int /*state*/) {}    // step 22
    virtual void SceneProcess() {}
    virtual bool LoginWindowExists() { return false; }
    virtual void ShowLoginNotice(int /*kind*/, int /*value*/) {}
    // Step 25: find or create the pooled vertex buffer and fill it.
    virtual void CreateFullScreenQuad(const char* /*name*/, const uint8_t* /*vertices*/,
                                      int /*count*/, int /*stride*/, uint32_t /*fvf*/) {}
    virtual int RunMainLoop();  // step 26
};

// The installed hooks (never null: the defaults when nothing is installed).
StartupHooks& StartupSteps();
void SetStartupHooks(StartupHooks* hooks);

// The pictures the first scene (the login scene) will load, as requests to make them ahead; the
// composition root names them. Without a list nothing is made ahead.
using ScenePictureList = std::vector<platform::gfx::image::PrefetchRequest> (*)();
void SetFirstScenePictures(ScenePictureList list);

// Called with each step's number (1 to 26) as it begins.
using StartupStepObserver = void (*)(int step);
void SetStartupStepObserver(StartupStepObserver observer);

// Milliseconds from the process start, on a steady clock once the start-up has begun.
int64_t StartupMilliseconds();
// One log line of where the start-up's time went, step group by step group, up to the first
// frame at firstFrameMs; empty before the start-up ran.
std::string StartupPhaseLine(int64_t firstFrameMs);

// The start-up with the launcher's command line as one text; returns the main loop's code, or 0
// when start-up stopped early.
int win_main(const char* commandLine);
// The entry point's call: joins argv[1..] with spaces and runs win_main. The fourth (the password
// text, argv[4]) and any after it are cleared from argv once read. With three words and
// CLIENT_PASSWORD_FD=N the password text is read from descriptor N (up to a line break) instead.
constexpr int kPasswordArgument = 4;
constexpr const char* kPasswordDescriptorSetting = "CLIENT_PASSWORD_FD";
int RunClient(int argc, char** argv);
