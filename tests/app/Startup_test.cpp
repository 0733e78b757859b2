/*
 * These tests run the complete start-up through win_main inside a throw-away install, on headless
 * backends and with the fixture itself serving as the start-up hooks. Hook calls and "startup N"
 * markers from the step observer go into one shared trace, and the helpers cut that trace into
 * step numbers or into what happened within one step. Message boxes, the process log and files on
 * disk supply the remaining evidence. Flags in the fixture make single steps fail or let the real
 * table and picture loaders run. Much of the state is global, so the fixture resets it before and
 * after each test, and tests that start up repeatedly reset what they compare between runs.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MiniDumper.h"
#include "app/SoundMgr.h"
#include "fakes/AppFakes.h"
#include "fakes/SoundFixture.h"
#include "framework/CoolTime.h"
#include "framework/DataHooks.h"
#include "framework/DataWriters.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "framework/QuestTable.h"
#include "platform/base/MessageBox.h"
#include "platform/base/OutOfMemory.h"
#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/System.h"
#include "platform/window/Window.h"

namespace fsys = std::filesystem;
using fakes::AppTrace;

namespace {

// Creates missing parent folders first, and writes in binary mode so that the file holds exactly
// the given bytes.
void Spit(const fsys::path& p, const std::string& text) {
    fsys::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, so comparing with real content also shows
// that the file exists.
std::string Slurp(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixed machine facts keep the driver check independent of the computer the tests run on; one
// default display entry gives it a display to describe.
platform::system::DiagContainer Machine() {
    platform::system::MachineFacts f;
    f.osRelease = "6.1.0";
    f.displays.push_back({});
    return platform::system::BuildDiagnostics(f);
}

// Steps() and Within() recognise these markers by the text "startup ", so the prefix has to stay
// the same in all three places.
void NoteStep(int step) {
    AppTrace().push_back("startup " + std::to_string(step));
}

// A throw-away install: game/client (the working folder, with the executable, a leftover Redist
// folder and snd32.dll, the text table), game/datas with the title music, and the launcher's
// files in game/.
class Startup : public fakes::AppFixture, public StartupHooks {
protected:
    // Order matters here: the audio setting is in place before the old sound manager is dropped,
    // and the files exist before the working folder moves and the text tables are reset. The hooks
    // go in last, when the install is complete.
    Startup() {
        ::setenv("CLIENT_AUDIO", "null", 1);
        SoundMgr::Destroy();
        ResetStartupValuesForTests();
        root = log.Dir() / "game";
        client = root / "client";
        fsys::create_directories(client);
        Spit(client / "Redist" / "vcredist.exe", "x");
        Spit(client / "Redist" / "dxsetup.exe", "x");
        Spit(client / "snd32.dll", "x");
        Spit(root / "launcher.new", "new launcher");
        Spit(root / "launcher.exe", "old launcher");
        fakes::WriteToneFile((root / "datas" / "music" / "bg1.mp3").string(), 1000);
        // The table needs 1,844 rows so that 1843, the highest number used, is a valid index; only
        // the five texts that the start-up's boxes show are filled in.
        std::vector<datawriters::TextRow> rows(1844);
        for (uint32_t n : {709u, 710u, 1841u, 1842u, 1843u})
            rows[n] = {int32_t(n), "text " + std::to_string(n)};
        const auto table = datawriters::TextTableFile(rows);
        std::ofstream(client / "trmsg.cfg", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        // The client opens its files by relative name, so the working folder has to be the client
        // folder.
        EXPECT_EQ(chdir(client.c_str()), 0);
        ResetTextTables();
        exePath = platform::fs::ToGamePath((client / "Client.exe").string());
        // The start-up is given the address of this string, so it is a member and is taken away
        // again in the destructor.
        SetExecutablePathForTests(&exePath);
        SetClientProcessCountForTests(1);
        SetStartupHooks(this);
        SetStartupStepObserver(&NoteStep);
        SetDiagnosticsSourceForTests(&Machine);
    }
    // The hooks point at this object and the path at a member of it, so both are withdrawn before
    // the fixture goes away. The log name is put back because a start-up logs to a file named
    // after the process.
    ~Startup() override {
        SetStartupStepObserver(nullptr);
        SetDiagnosticsSourceForTests(nullptr);
        SetStartupHooks(nullptr);
        SetClientProcessCountForTests(-1);
        SetExecutablePathForTests(nullptr);
        platform::base::UninstallOutOfMemoryHandler();
        platform::window::ResetSystemParametersForTests();
        SoundMgr::Destroy();
        LogMgr::DestroyForTests();
        ResetTextTables();
        ResetStartupValuesForTests();
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "test.log");
        ::unsetenv("CLIENT_AUDIO");
    }

    // The hooks: each call goes into the trace; the window and device are the real
    // application object on the headless backends.
    void InstallCrashReporter() override { Note("crash reporter"); }
    // The return value says whether the display object could be made; false ends the start-up at
    // step 5, whatever was written to mb.
    bool QueryVideoMemory(int32_t* mb) override {
        Note("video memory");
        *mb = 128;
        return displayObjectWorks;
    }
    // Only the revision varies between tests: 904 passes without a word, while 901 brings up the
    // box with text 1841.
    bool GetDirectXVersion(uint32_t* v, uint32_t* r) override {
        *v = 0x00040009;
        *r = directXRevision;
        return true;
    }
    // The call is noted whether or not the real loader runs, so the order of steps can be checked
    // without any table files.
    void StartDataTables() override {
        Note("data tables begun");
        if (realTables)
            StartupHooks::StartDataTables();
    }
    void LoadDataTables() override {
        Note("data tables");
        if (realTables)
            StartupHooks::LoadDataTables();
    }
    void StartScenePictures() override {
        Note("scene pictures begun");
        if (realPictures)
            StartupHooks::StartScenePictures();
    }
    void EndScenePictures() override {
        Note("scene pictures ended");
        if (realPictures) {
            // The worker's pace is its own: the counts are read once it has done its work.
            platform::gfx::image::WaitForImagePrefetch();
            StartupHooks::EndScenePictures();
        }
    }
    void CreateImeView() override { Note("ime view"); }
    // A failure returns before an application object is made; otherwise the real object is
    // created, and its own setup adds further entries to the trace.
    int32_t CreateApplication() override {
        Note("create application");
        if (createResult < 0)
            return createResult;
        NewApp();
        return app->Create();
    }
    int StartNetworking() override {
        Note("winsock");
        return winsockResult;
    }
    void RecordHostAddresses(int32_t o[4]) override { o[0] = 192, o[1] = 168, o[2] = 0, o[3] = 7; }
    void HideCursor() override { Note("cursor hidden"); }
    void CreateModelManager() override { Note("model manager"); }
    void ShowCursorResource(int r) override { Note("cursor " + std::to_string(r)); }
    void SceneInit() override { Note("scene init"); }
    void SetSceneState(int s) override { Note("scene state " + std::to_string(s)); }
    void SceneProcess() override { Note("scene process"); }
    bool LoginWindowExists() override { return true; }
    void ShowLoginNotice(int k, int v) override {
        Note("login notice " + std::to_string(k) + " " + std::to_string(v));
    }
    void CreateFullScreenQuad(const char* name, const uint8_t*, int count, int stride,
                              uint32_t) override {
        Note(std::string("quad ") + name + " " + std::to_string(count) + "x" +
             std::to_string(stride));
    }
    // Runs a single frame in place of the endless loop, so that win_main returns to the test.
    int RunMainLoop() override {
        Note("main loop");
        return RunFrames(1);
    }

    static void Note(const std::string& s) { AppTrace().push_back(s); }
    // The log's name holds the process number. A missing file gives an empty list, so a search in
    // it simply finds nothing.
    std::vector<std::string> ProcessLog() const {
        const std::string name =
            "log_" + std::to_string(platform::base::GetCurrentProcessId()) + ".txt";
        std::vector<std::string> lines;
        std::ifstream in(client / name);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    bool Logged(const std::string& line) const {
        const auto l = ProcessLog();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // The step numbers of the trace in their order.
    static std::vector<int> Steps() {
        std::vector<int> s;
        for (const auto& t : AppTrace())
            if (t.rfind("startup ", 0) == 0)
                s.push_back(std::stoi(t.substr(8)));
        return s;
    }
    // Joins caption and text with a bar, so a box without a caption reads "|text 709".
    static std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : platform::base::RecordedMessageBoxes())
            out.push_back(b.caption + "|" + b.text);
        return out;
    }
    // The trace from the given entry up to (not including) the next "step" entry.
    static std::vector<std::string> Within(int step) {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& t : AppTrace()) {
            if (t.rfind("startup ", 0) == 0) {
                in = t == "startup " + std::to_string(step);
                continue;
            }
            if (in)
                out.push_back(t);
        }
        return out;
    }

    fsys::path root, client;
    std::string exePath;
    bool realTables = false;  // the default hooks' tables: loaded beside the driver query
    bool realPictures = false;  // the default hooks' scene pictures
    bool displayObjectWorks = true;
    uint32_t directXRevision = 904;
    // A negative value makes CreateApplication fail without creating anything.
    int32_t createResult = 0;
    int winsockResult = 0;
};

}  // namespace

TEST_F(Startup, TheTwentySixStepsRunInOrderOnTheHeadlessBackends) {
    const int code = win_main("tq 1 hero 0123456789abcdef");
    EXPECT_EQ(code, 0);

    std::vector<int> expected;
    for (int i = 1; i <= 26; ++i)
        expected.push_back(i);
    EXPECT_EQ(Steps(), expected);
    // The crash reporter is noted before even the marker of step 1, so it is in place ahead of all
    // numbered steps.
    EXPECT_EQ(AppTrace().front(), "crash reporter");
    // Both background loads start before the slow driver query, so they can run while it waits;
    // their results are collected in steps 9 and 22.
    EXPECT_EQ(Within(5), (std::vector<std::string>{"data tables begun", "scene pictures begun",
                                                   "video memory"}));
    EXPECT_EQ(Within(9), std::vector<std::string>{"data tables"});
    EXPECT_EQ(Within(10), std::vector<std::string>{"ime view"});
    ASSERT_FALSE(Within(14).empty());
    // Only the first entry is compared, because the real device setup adds its own entries after
    // it.
    EXPECT_EQ(Within(14).front(), "create application");  // then the device's own setup
    EXPECT_EQ(Within(16), std::vector<std::string>{"winsock"});
    EXPECT_EQ(Within(17), std::vector<std::string>{"cursor hidden"});
    EXPECT_EQ(Within(19), std::vector<std::string>{"model manager"});
    EXPECT_EQ(Within(20), std::vector<std::string>{"cursor 108"});
    EXPECT_EQ(Within(21), std::vector<std::string>{"scene init"});
    EXPECT_EQ(Within(22), (std::vector<std::string>{"scene state 1", "scene process",
                                                    "login notice 4 97", "scene pictures ended"}));
    EXPECT_EQ(Within(24), std::vector<std::string>{"cursor 108"});
    EXPECT_EQ(Within(25), std::vector<std::string>{"quad m_pBigSquareVBMain 4x20"});
    const auto loop = Within(26);
    ASSERT_FALSE(loop.empty());
    EXPECT_EQ(loop.front(), "main loop");
    EXPECT_NE(std::find(loop.begin(), loop.end(), "step present"), loop.end());

    // What the steps left behind.
    EXPECT_EQ(std::string(InstallRoot()), platform::fs::ToGamePath(root.string()) + "\\");
    // The fixture planted the Redist folder and snd32.dll, so their absence shows that the
    // start-up cleaned them away.
    EXPECT_FALSE(fsys::exists(client / "Redist"));
    EXPECT_FALSE(fsys::exists(client / "snd32.dll"));
    EXPECT_EQ(VideoMemoryMB(), 128);
    EXPECT_FALSE(platform::window::ScreenSaverActive());
    EXPECT_STREQ(LaunchWords().loginId, "hero");
    EXPECT_STREQ(LaunchWords().fourth, "0123456789abcdef");
    EXPECT_EQ(LocalAddress()[0], 192);
    EXPECT_EQ(LocalAddress()[3], 7);
    // The install holds a launcher.new, so the update step had something to put in place.
    EXPECT_EQ(LauncherUpdatedFlag(), 1);
    EXPECT_TRUE(Boxes().empty());
    // No driver file at first: the report went to log.txt and the driver file was written.
    EXPECT_TRUE(fsys::exists(client / "log.txt"));
    EXPECT_EQ(platform::fs::FileSize((client / "drvinfo.inf").string()), 12);

    for (const char* line : {"**********Client App just started. Process # : 1   **********",
                             "loginID:hero", "Create device", "Startup : 0", "Model 생성"})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_TRUE(Logged("설치 경로 : " + std::string(InstallRoot())));
    // The fourth launch word is kept in memory, as checked above, but must not appear in any log
    // line.
    for (const auto& l : ProcessLog())
        EXPECT_EQ(l.find("0123456789abcdef"), std::string::npos) << l;

    // Title music: the options' music volume is non-zero by default.
    ASSERT_NE(SoundMgr::Instance(), nullptr);
    EXPECT_NE(SoundMgr::Instance()->MusicStream(), nullptr);
    EXPECT_STREQ(SoundMgr::Instance()->MusicFileName(), kTitleMusic);
}

TEST_F(Startup, NoTitleMusicWhenTheOptionsSilenceIt) {
    // The silence is saved to the file and the options in memory are then reset, so the start-up
    // can learn of it only by reading TRopt.cfg.
    Options().nMusicVolume = 0;
    ASSERT_TRUE(SaveOptions("TRopt.cfg"));
    ResetOptions();
    win_main("a b c d");
    EXPECT_EQ(Options().nMusicVolume, 0);
    // The manager is still created at volume 0; only the stream is missing.
    ASSERT_NE(SoundMgr::Instance(), nullptr);
    EXPECT_EQ(SoundMgr::Instance()->MusicStream(), nullptr);
    EXPECT_FLOAT_EQ(SoundMgr::Instance()->MusicVolume(), 0.0f);
}

TEST_F(Startup, EachFailureRowShowsItsBoxAndStopsOrGoesOn) {
    // A lastStep of 26 marks a row that shows its box and goes on, while 5, 14 and 16 mark
    // failures that end the start-up there. The missing display object is the only failure that
    // shows no box.
    struct Case {
        const char* name;
        bool displayObject = true;
        uint32_t revision = 904;
        int32_t create = 0;
        bool staleDriverFile = false;
        int winsock = 0;
        int lastStep;
        std::vector<std::string> boxes;
        std::vector<std::string> logLines;
    } cases[] = {
        {"no display object", false, 904, 0, false, 0, 5, {}, {}},
        {"old DirectX", true, 901, 0, false, 0, 26, {"|text 1841"}, {}},
        {"create fails",
         true,
         904,
         -2113929215,
         false,
         0,
         14,
         {"|text 709"},
         {" Create Failed : -2113929215 "}},
        {"driver changed", true, 904, 0, true, 0, 26, {"text 1843|text 1842"}, {}},
        {"winsock fails",
         true,
         904,
         0,
         false,
         10091,
         16,
         {"|text 710"},
         {"Startup : 10091", "text 710"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything the checks read is emptied for each row, including the message queue, so that
        // a close message found later comes from this row.
        AppTrace().clear();
        platform::base::ClearRecordedMessageBoxes();
        platform::window::MainQueue().Clear();
        app.reset();
        SoundMgr::Destroy();
        ResetStartupValuesForTests();
        displayObjectWorks = c.displayObject;
        directXRevision = c.revision;
        createResult = c.create;
        winsockResult = c.winsock;
        const fsys::path driverFile = client / "drvinfo.inf";
        fsys::remove(driverFile);
        fsys::remove(client / "log.txt");
        // The numbers written here differ from what the fixed machine facts give, which the
        // start-up takes for a changed driver.
        if (c.staleDriverFile)
            WriteDriverFile(driverFile.string(), 1, 2, 2005);

        // The exit code is 0 even when the start-up stops early, so the row has to be judged by
        // its steps, boxes and log lines.
        EXPECT_EQ(win_main("a b c d"), 0);
        const auto steps = Steps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), c.lastStep);
        EXPECT_EQ(Boxes(), c.boxes);
        for (const auto& l : c.logLines)
            EXPECT_TRUE(Logged(l)) << l;
        // A failed creation also asks the program to close, and that request is left waiting in
        // the queue.
        if (c.create < 0) {
            platform::window::MSG m{};
            ASSERT_TRUE(platform::window::PeekMessage(&m, 0, 0, 0, 1));
            EXPECT_EQ(m.message, platform::window::WM_CLOSE);
        }
        // With an outdated driver file the start-up asks with a box, deletes the file and writes
        // no report, unlike a first start where no file exists.
        if (c.staleDriverFile) {
            EXPECT_FALSE(fsys::exists(driverFile)) << "the next start writes a fresh one";
            EXPECT_FALSE(fsys::exists(client / "log.txt"));
        }
        if (!c.displayObject) {
            // One line in the whole log means that the start-up ended before any later step could
            // write to it.
            EXPECT_EQ(ProcessLog().size(), 1u) << "nothing logged after the process count";
        }
    }
}

TEST_F(Startup, TheTablesLoadBesideTheDriverQueryAndReportAtTheirOwnStep) {
    realTables = true;
    directXRevision = 901;  // a box of step 6, before the tables' step
    // No table files: the loaders' boxes and quit request, as a load in place at step 9 shows.
    const std::vector<std::string> tableBoxes = {"WARNING|Can't read Trq.cfg file.",
                                                 "Warning|SetItem.cfg Not found",
                                                 "Error|CoolTime.Cfg file Error"};
    // The second pass ends at step 5, after the load has begun but before step 9 collects it,
    // which is the case where a worker could be left running.
    for (bool displayObject : {true, false}) {
        SCOPED_TRACE(displayObject ? "whole start-up" : "ends at step 5");
        AppTrace().clear();
        platform::base::ClearRecordedMessageBoxes();
        ResetQuitRequests();
        ResetGameData();
        fsys::remove(client / "log.txt");
        displayObjectWorks = displayObject;
        win_main("a b c d");
        std::vector<std::string> want;
        if (displayObject) {
            // The tables load during step 5, yet their boxes come after the one from step 6:
            // problems are held back and shown only when step 9 asks for the result.
            want = {"|text 1841"};
            want.insert(want.end(), tableBoxes.begin(), tableBoxes.end());
        }
        EXPECT_EQ(Boxes(), want);
        // A start-up that never reached its tables shows none of their problems.
        EXPECT_EQ(QuitRequestCount(), displayObject ? 1 : 0);
        // False is the stored outcome of a load without files, and it is there in both passes,
        // even when the start-up ended before the tables' step.
        EXPECT_FALSE(WaitForGameDataTables()) << "the load was waited for";
        // The item table has its full size although no file was read.
        EXPECT_EQ(GameData().items.size(), size_t(kItemCount));
    }
    // Tables and quit requests are global, so they are put back for the tests that follow.
    ResetQuitRequests();
    ResetGameData();
    ResetQuestList();
    ResetCoolTimeTable();
}

// The list the composition root names: one picture in the throw-away install.
std::vector<platform::gfx::image::PrefetchRequest> OnePicture() {
    platform::gfx::image::PrefetchRequest r;
    // The path is relative to the client folder, and it uses backslashes and capitals where the
    // file on disk is datas/title.bmp, so the request also goes through the game's path lookup.
    r.path = "..\\datas\\Title.BMP";
    r.params = [](const platform::gfx::image::ImageInfo&) {
        return platform::gfx::image::LoadParams{};
    };
    return {r};
}

TEST_F(Startup, TheScenePicturesAreMadeBesideTheDriverQueryAndEndWithTheScene) {
    namespace img = platform::gfx::image;
    ASSERT_EQ(
        img::SaveToFile((root / "datas" / "title.bmp").string(),
                        img::Image::Create(img::Format::A8R8G8B8, 6, 5), img::FileFormat::Bmp),
        img::Status::Ok);
    // The picture was added after the install was set up, so cached folder contents are dropped to
    // let the lookup find it.
    platform::fs::InvalidateCache();
    realPictures = true;
    SetFirstScenePictures(&OnePicture);
    for (bool displayObject : {true, false}) {
        SCOPED_TRACE(displayObject ? "whole start-up" : "ends at step 5");
        // The log is removed so that a matching line can come only from this pass.
        fsys::remove(client /
                     ("log_" + std::to_string(platform::base::GetCurrentProcessId()) + ".txt"));
        displayObjectWorks = displayObject;
        win_main("a b c d");
        // The scene loaded nothing here, so the picture was made and dropped once it was built.
        if (displayObject) {
            // The counts are steady only because the fixture's EndScenePictures waits for the
            // worker; otherwise the picture might not be finished yet and the line would differ
            // from run to run.
            EXPECT_TRUE(
                Logged("Scene pictures : 1 asked, 1 made ahead, 0 loads taken, 0 made "
                       "in place, 0 failed, 1 dropped"));
        }
        // However the start-up ended, the worker ended with it.
        EXPECT_EQ(img::EndImagePrefetch().requested, 0);
    }
    // The list function is global, so it is withdrawn before other tests start up.
    SetFirstScenePictures(nullptr);
}

TEST_F(Startup, InstallRootIsTheFolderAboveTheExecutablesFolder) {
    // Two parts are cut from the path, the file name and its folder, and the backslash is kept:
    // C:\Game\client\Client.exe gives C:\Game\. With only one folder level, as in C:\Client.exe,
    // the result is empty. When the executable's path is empty the working folder is used and
    // loses one part, this time without a backslash at the end.
    struct Case {
        const char* exe;
        const char* cwd;
        const char* root;
    } cases[] = {
        {"C:\\Game\\client\\Client.exe", "", "C:\\Game\\"},
        {"D:\\a\\client\\Client.exe", "", "D:\\a\\"},
        {"\\home\\p\\game\\client\\client", "", "\\home\\p\\game\\"},
        {"C:\\Client.exe", "", ""},
        {"Client.exe", "", ""},
        {"", "\\srv\\game\\client", "\\srv\\game"},
        {"", "abc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveInstallRoot(c.exe, c.cwd), c.root) << c.exe;

    // The driver file is reached through the doubled backslash the root leaves.
    const std::string gameRoot = platform::fs::ToGamePath(root.string()) + "\\";
    EXPECT_TRUE(WriteDriverFile(gameRoot + "\\client\\drvinfo.inf", 5, 6, 2010));
    EXPECT_TRUE(fsys::exists(client / "drvinfo.inf"));
}

TEST_F(Startup, LaunchWordsAreReadIntoBoundedBuffers) {
    const std::string longWord(100, 'x');
    const std::string thirty(30, 'h');
    const std::string huge(400, 'z');
    struct Case {
        std::string line, first, second, third, fourth;
    } cases[] = {
        {"one two", "one", "two", "", ""},
        {"  a\tb  c d e", "a", "b", "c", "d"},
        {longWord + " b " + thirty + " " + huge, std::string(79, 'x'), "b", thirty,
         std::string(255, 'z')},
        {"", "", "", "", ""},
    };
    // Spaces and tabs both separate words, and a fifth word is ignored. Overlong words are cut and
    // do not run on: 100 characters keep 79 in the first buffer and 400 keep 255 in the fourth,
    // while 30 fit whole in the third.
    for (const auto& c : cases) {
        LaunchWordSet w;
        ReadLaunchWords(c.line.c_str(), w);
        EXPECT_EQ(w.first, c.first);
        EXPECT_EQ(w.second, c.second);
        EXPECT_EQ(w.loginId, c.third);
        EXPECT_EQ(w.fourth, c.fourth);
    }

    // The login line holds 24 bytes: an id of 15 characters is logged whole, a longer one is
    // kept whole in its buffer but leaves the line empty after the overflow notice; two words
    // log the line with nothing after it.
    struct LoginCase {
        std::string line, id, logged;
    } logins[] = {
        {"a b " + std::string(15, 'h') + " d", std::string(15, 'h'),
         "loginID:" + std::string(15, 'h')},
        {"a b " + std::string(16, 'h') + " d", std::string(16, 'h'), ""},
        {"a b " + thirty + " d", thirty, ""},
        {"a b", "", "loginID:"},
    };
    for (const auto& c : logins) {
        win_main(c.line.c_str());
        EXPECT_EQ(std::string(LaunchWords().loginId), c.id);
        const std::vector<std::string> log = ProcessLog();
        // The overflow notice quotes the format text and so contains "loginID:" as well; the same
        // search therefore finds the line in both outcomes.
        const auto at = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.find("loginID:") != std::string::npos;
        });
        ASSERT_NE(at, log.end()) << c.line;
        if (c.logged.empty()) {
            EXPECT_EQ(*at, "safe_sprintf !!!!!! : loginID:%s") << c.line;
            // The notice is followed by the login line itself, which comes out empty and not cut
            // short.
            ASSERT_NE(at + 1, log.end());
            EXPECT_EQ(at[1], "") << c.line;
        } else {
            EXPECT_EQ(*at, c.logged) << c.line;
        }
    }
}

TEST_F(Startup, LauncherReplacesItselfOnlyWhenTheNewFileIsRenamed) {
    // Only the presence of launcher.new decides whether a replacement happens. A leftover
    // launcher.old goes in either case, and a new one appears only if there was a launcher.exe to
    // set aside.
    struct Case {
        const char* name;
        bool hasOld, hasNew, hasExe;
        bool replaced;
        bool oldAfter;
    } cases[] = {
        {"new and exe", false, true, true, true, true},
        {"new without exe", false, true, false, true, false},
        {"old only", true, false, false, false, false},
        {"old, new and exe", true, true, true, true, true},
        {"nothing", false, false, true, false, false},
    };
    const std::string gameRoot = platform::fs::ToGamePath(root.string()) + "\\";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own launcher files are removed too, so each row starts with just the files
        // it names.
        for (const char* f : {"launcher.old", "launcher.new", "launcher.exe"})
            fsys::remove(root / f);
        if (c.hasOld)
            Spit(root / "launcher.old", "older");
        if (c.hasNew)
            Spit(root / "launcher.new", "new");
        if (c.hasExe)
            Spit(root / "launcher.exe", "current");
        EXPECT_EQ(UpdateLauncher(gameRoot.c_str()), c.replaced);
        // The new file is gone in every row, either because it was renamed or because it was never
        // there.
        EXPECT_FALSE(fsys::exists(root / "launcher.new"));
        EXPECT_EQ(fsys::exists(root / "launcher.old"), c.oldAfter);
        // Finding "current" and not "older" shows that the earlier launcher.old was replaced by
        // the launcher that was just in use.
        if (c.oldAfter) {
            EXPECT_EQ(Slurp(root / "launcher.old"), "current");
        }
        if (c.replaced) {
            EXPECT_EQ(Slurp(root / "launcher.exe"), "new");
        }
    }
    // An empty install root, which DeriveInstallRoot can return, must give false and not lead to a
    // replacement.
    EXPECT_FALSE(UpdateLauncher(""));
}

TEST(StartupQuad, FourVerticesCoverTheScreenWithFlippedV) {
    uint8_t bytes[kFullScreenQuadVertices * kFullScreenQuadStride];
    FullScreenQuadBytes(bytes);
    // Each vertex is x, y, z, u, v. The v value is 1 at the top edge (y = 0) and 0 at the bottom
    // (y = 768), so the texture is turned upside down.
    const float want[4][5] = {
        {0, 0, 0, 0, 1}, {0, 768, 0, 0, 0}, {1024, 0, 0, 1, 1}, {1024, 768, 0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 5; ++k) {
            uint32_t bits = 0;
            // Puts each float together from its lowest byte up, which fixes the byte order in the
            // buffer whatever the host uses: 768.0 has the bits 0x44400000 and must be stored as
            // 00 00 40 44.
            for (int b = 0; b < 4; ++b)
                bits |= uint32_t(bytes[i * 20 + k * 4 + b]) << (8 * b);
            float f;
            // Copying the bits gives the float without reading an integer through a float pointer,
            // which the language does not allow.
            std::memcpy(&f, &bits, 4);
            EXPECT_EQ(f, want[i][k]) << i << " " << k;
        }
    }
}
