#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Process.h"

namespace pf = platform::fs;
namespace stdfs = std::filesystem;

namespace {

// A fresh install tree per test: <root>/client is the working directory, <root>/datas beside it.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = stdfs::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = stdfs::temp_directory_path() /
                ("fs_test_" + std::to_string(platform::base::GetCurrentProcessId()) + "_" +
                 info->name());
        stdfs::remove_all(root_);
        stdfs::create_directories(root_ / "client");
        root_ = stdfs::canonical(root_);  // as the working directory will report it
        stdfs::create_directories(root_ / "datas" / "Interface" / "DATA");
        stdfs::current_path(root_ / "client");
        pf::InvalidateCache();
    }
    void TearDown() override {
        stdfs::current_path(saved_);
        std::error_code ec;
        stdfs::permissions(root_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
        stdfs::remove_all(root_, ec);
    }

    // 'rounds' children saving in a loop, each killed at a random moment (below).
    void KillLoop(bool unnamed, int rounds);

    // Writes a fixture file by its exact Linux name, past the code under test.
    void Make(const stdfs::path& rel, const std::string& content = "x") {
        stdfs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << content;
    }
    std::string Read(const stdfs::path& rel) {
        std::ifstream in(root_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The root in the game's own spelling: backslashes, trailing one kept.
    std::string WinRoot() {
        std::string r = root_.string() + "\\";
        for (char& c : r) {
            if (c == '/')
                c = '\\';
        }
        return r;
    }

    stdfs::path saved_;
    stdfs::path root_;
};

TEST_F(FileSystemTest, PathsResolveWithoutRegardToCase) {
    Make("datas/Interface/DATA/Btn.bmp", "12345");
    Make("client/Log.TXT");
    const std::string root = root_.string();
    struct Case {
        std::string in;
        std::string out;
        bool exists;
    };
    const Case cases[] = {
        {"..\\DATAS\\interface\\data\\BTN.BMP", "../datas/Interface/DATA/Btn.bmp", true},
        {"..\\datas\\\\interface//DATA\\\\btn.bmp", "../datas/Interface/DATA/Btn.bmp", true},
        {"log.txt", "Log.TXT", true},
        {".\\LOG.txt", "Log.TXT", true},
        {"..\\Client\\log.txt", "../client/Log.TXT", true},
        {"..\\datas\\Interface\\NoSuch.bmp", "../datas/Interface/NoSuch.bmp", false},
        // A missing middle folder: it and everything after it kept as written.
        {"..\\datas\\Nope\\Data\\Btn.bmp", "../datas/Nope/Data/Btn.bmp", false},
        // A file is no folder.
        {"log.txt\\inner", "Log.TXT/inner", false},
        {WinRoot() + "DATAS\\INTERFACE\\data\\btn.bmp", root + "/datas/Interface/DATA/Btn.bmp",
         true},
        // The install root with its trailing backslash plus "\client\...".
        {WinRoot() + "\\client\\LOG.TXT", root + "/client/Log.TXT", true},
        {"", "", false},
        {".", ".", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::ResolvePath(c.in), c.out) << c.in;
        EXPECT_EQ(pf::Exists(c.in), c.exists) << c.in;
    }
    // The game's install-root arithmetic on the working directory, and back.
    const std::string cwd = pf::ToGamePath(pf::GetCurrentDirectory());
    EXPECT_EQ(cwd.find('/'), std::string::npos);
    const std::string installRoot = cwd.substr(0, cwd.rfind('\\') + 1);
    EXPECT_EQ(pf::ResolvePath(installRoot + "\\client\\log.txt"), root + "/client/Log.TXT");
    EXPECT_EQ(pf::FileSize("..\\DATAS\\interface\\data\\BTN.BMP"), 5);
    EXPECT_EQ(pf::FileSize("..\\datas\\Interface\\NoSuch.bmp"), -1);
    EXPECT_EQ(pf::FileSize("..\\datas"), -1);
    EXPECT_TRUE(pf::IsDirectory("..\\DATAS\\INTERFACE"));
    EXPECT_FALSE(pf::IsRegularFile("..\\DATAS\\INTERFACE"));
    EXPECT_TRUE(pf::IsRegularFile("LOG.txt"));
}

TEST_F(FileSystemTest, ExactNameWinsOverOneThatDiffersInCase) {
    Make("client/Same.txt", "upper");
    Make("client/same.txt", "lower");
    EXPECT_EQ(pf::ResolvePath("same.txt"), "same.txt");
    EXPECT_EQ(pf::ResolvePath("Same.txt"), "Same.txt");
    EXPECT_EQ(pf::ResolvePath("SAME.TXT"), "Same.txt");  // the first in byte order
}

TEST_F(FileSystemTest, FilesMadeOrRemovedAfterTheFolderWasReadAreSeen) {
    // The folder listing is cached by the first look-up.
    EXPECT_FALSE(pf::Exists("..\\datas\\New.txt"));
    ASSERT_TRUE(pf::WriteWholeFile("..\\datas\\New.txt", "abc", 3));
    EXPECT_EQ(Read("datas/New.txt"), "abc");
    EXPECT_TRUE(pf::Exists("..\\DATAS\\NEW.TXT"));

    // Made outside these calls.
    Make("datas/Other.dat");
    EXPECT_EQ(pf::ResolvePath("..\\datas\\other.DAT"), "../datas/Other.dat");

    // Removed and made again under another case: the cached name is stale.
    stdfs::remove(root_ / "datas/Other.dat");
    Make("datas/OTHER.dat");
    EXPECT_EQ(pf::ResolvePath("..\\datas\\other.dat"), "../datas/OTHER.dat");
}

// A folder last changed long before it was read: a miss is answered from the listing while the
// folder's times stay, and a file made or renamed afterwards (by any program) is still seen.
TEST_F(FileSystemTest, AListingOfAFolderUnchangedForLongStillSeesLaterFiles) {
    Make("datas/Old.dat");
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 1}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "datas").c_str(), hourAgo, 0), 0);
    EXPECT_FALSE(pf::Exists("..\\datas\\Missing.dat"));  // the listing is read here
    EXPECT_FALSE(pf::Exists("..\\datas\\Missing.dat"));  // and trusted here
    EXPECT_TRUE(pf::Exists("..\\DATAS\\old.DAT"));

    Make("datas/Missing.dat");
    EXPECT_EQ(pf::ResolvePath("..\\datas\\missing.dat"), "../datas/Missing.dat");

    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "datas").c_str(), hourAgo, 0), 0);
    EXPECT_FALSE(pf::Exists("..\\datas\\Renamed.dat"));
    stdfs::rename(root_ / "datas/Old.dat", root_ / "datas/RENAMED.dat");
    EXPECT_EQ(pf::ResolvePath("..\\datas\\renamed.dat"), "../datas/RENAMED.dat");
    EXPECT_FALSE(pf::Exists("..\\datas\\Old.dat"));
}

TEST_F(FileSystemTest, GameTextNamesAreStoredAsUtf8) {
    // "Việt" in code page 1258 bytes.
    const std::string cp1258 = "..\\datas\\Vi\xEA\xF2t.txt";
    ASSERT_TRUE(pf::WriteWholeFile(cp1258, "v", 1));
    EXPECT_TRUE(stdfs::exists(root_ / "datas" / "Vi\xC3\xAA\xCC\xA3t.txt"));
    EXPECT_TRUE(pf::Exists(cp1258));
    auto listed = pf::List("..\\datas\\vi*.txt");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Vi\xC3\xAA\xCC\xA3t.txt");
    EXPECT_TRUE(pf::Exists("..\\datas\\" + listed[0].name));  // a listed name opens again

    // A name stored with the code page's own bytes (unpacked by a tool that kept them).
    Make("datas/\xD0\xE3.txt", "raw");
    EXPECT_EQ(pf::ResolvePath("..\\datas\\\xD0\xE3.TXT"), "../datas/\xD0\xE3.txt");
}

TEST_F(FileSystemTest, ListingPatterns) {
    Make("client/log_1.txt", "1");
    Make("client/LOG_22.TXT", "22");
    Make("client/log.txt", "333");
    Make("client/readme");
    stdfs::create_directories(root_ / "client" / "Sub");
    auto names = [](const std::vector<pf::DirEntry>& v) {
        std::vector<std::string> out;
        for (const auto& e : v)
            out.push_back(e.name);
        return out;
    };
    using V = std::vector<std::string>;
    struct Case {
        std::string pattern;
        V expected;
    };
    const Case cases[] = {
        {"log_*.txt", {"log_1.txt", "LOG_22.TXT"}},
        {"*.*", {"log.txt", "log_1.txt", "LOG_22.TXT", "readme", "Sub"}},
        {"*", {"log.txt", "log_1.txt", "LOG_22.TXT", "readme", "Sub"}},
        {"*.TXT", {"log.txt", "log_1.txt", "LOG_22.TXT"}},
        {"log_?.txt", {"log_1.txt"}},
        {"?eadm*", {"readme"}},
        {"README", {"readme"}},
        {"..\\CLIENT\\log_*.txt", {"log_1.txt", "LOG_22.TXT"}},
        {".\\\\log_*.txt", {"log_1.txt", "LOG_22.TXT"}},
        {"*.bmp", {}},
        {"..\\nowhere\\*.*", {}},
        {"..\\client\\", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(pf::List(c.pattern)), c.expected) << c.pattern;
    }
    auto all = pf::List("*.*");
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[2].size, 2);
    EXPECT_FALSE(all[2].isDirectory);
    EXPECT_TRUE(all[4].isDirectory);
    EXPECT_EQ(all[4].size, 0);
}

TEST_F(FileSystemTest, MoveFailsOntoAnExistingTarget) {
    Make("client/a.txt", "A");
    Make("client/b.txt", "B");
    EXPECT_FALSE(pf::MoveFile("a.txt", "b.txt"));
    EXPECT_FALSE(pf::MoveFile("a.txt", "B.TXT"));  // the same target in another case
    EXPECT_EQ(Read("client/a.txt"), "A");
    EXPECT_EQ(Read("client/b.txt"), "B");
    EXPECT_FALSE(pf::MoveFile("missing.txt", "c.txt"));

    EXPECT_TRUE(pf::MoveFile("A.TXT", "..\\datas\\c.txt"));
    EXPECT_FALSE(stdfs::exists(root_ / "client/a.txt"));
    EXPECT_EQ(Read("datas/c.txt"), "A");

    // Only the case of the name changes: the file is its own target.
    EXPECT_TRUE(pf::MoveFile("b.txt", "B.txt"));
    EXPECT_EQ(Read("client/B.txt"), "B");
    EXPECT_FALSE(stdfs::exists(root_ / "client/b.txt"));

    // Folders move too.
    EXPECT_TRUE(pf::MoveFile("..\\datas\\interface", "..\\datas\\ui"));
    EXPECT_TRUE(stdfs::is_directory(root_ / "datas/ui/DATA"));
}

TEST_F(FileSystemTest, CopyAndDelete) {
    Make("client/src.bin", "source");
    Make("client/dst.bin", "old");
    EXPECT_FALSE(pf::CopyFile("src.bin", "DST.bin", true));
    EXPECT_EQ(Read("client/dst.bin"), "old");
    EXPECT_TRUE(pf::CopyFile("SRC.bin", "DST.bin", false));
    EXPECT_EQ(Read("client/dst.bin"), "source");
    EXPECT_TRUE(pf::CopyFile("src.bin", "new.bin", true));
    EXPECT_EQ(Read("client/new.bin"), "source");
    // Onto itself (another spelling of the same file): refused, the data stays.
    EXPECT_FALSE(pf::CopyFile("src.bin", "SRC.BIN", false));
    EXPECT_EQ(Read("client/src.bin"), "source");
    EXPECT_FALSE(pf::CopyFile("nothing.bin", "x.bin", false));
    EXPECT_FALSE(pf::CopyFile("..\\datas", "x.bin", false));

    EXPECT_TRUE(pf::DeleteFile("NEW.BIN"));
    EXPECT_FALSE(stdfs::exists(root_ / "client/new.bin"));
    EXPECT_FALSE(pf::DeleteFile("NEW.BIN"));
    EXPECT_FALSE(pf::DeleteFile("..\\datas"));  // a folder is no file
    EXPECT_TRUE(stdfs::exists(root_ / "datas"));
}

TEST_F(FileSystemTest, Folders) {
    EXPECT_FALSE(pf::CreateDirectory("..\\DATAS"));  // exists already
    EXPECT_FALSE(pf::CreateDirectory("..\\datas\\a\\b"));
    EXPECT_TRUE(pf::CreateDirectory("..\\datas\\Redist"));
    EXPECT_TRUE(stdfs::is_directory(root_ / "datas/Redist"));
    EXPECT_TRUE(pf::CreateDirectories("..\\DATAS\\a\\\\b\\c"));
    EXPECT_TRUE(stdfs::is_directory(root_ / "datas/a/b/c"));
    EXPECT_TRUE(pf::CreateDirectories("..\\datas\\A\\B"));  // exists in another case
    EXPECT_FALSE(stdfs::exists(root_ / "datas/A"));
    Make("datas/file");
    EXPECT_FALSE(pf::CreateDirectories("..\\datas\\file\\sub"));

    EXPECT_FALSE(pf::RemoveDirectory("..\\datas\\a"));  // not empty
    EXPECT_TRUE(pf::RemoveDirectory("..\\datas\\REDIST"));
    EXPECT_FALSE(stdfs::exists(root_ / "datas/Redist"));
    Make("datas/a/b/c/deep.txt");
    EXPECT_TRUE(pf::RemoveTree("..\\datas\\A"));
    EXPECT_FALSE(stdfs::exists(root_ / "datas/a"));
    EXPECT_FALSE(pf::RemoveTree("..\\datas\\a"));
    EXPECT_FALSE(pf::RemoveTree("..\\datas\\file"));
}

TEST_F(FileSystemTest, RemoveTreeDoesNotFollowLinks) {
    Make("keep/precious.txt", "keep");
    stdfs::create_directories(root_ / "datas/Trash");
    stdfs::create_directory_symlink(root_ / "keep", root_ / "datas/Trash/link");
    EXPECT_TRUE(pf::RemoveTree("..\\datas\\trash"));
    EXPECT_FALSE(stdfs::exists(root_ / "datas/Trash"));
    EXPECT_EQ(Read("keep/precious.txt"), "keep");
}

TEST_F(FileSystemTest, ExistenceTestAndWorkingDirectory) {
    Make("client/launcher.new");
    EXPECT_TRUE(pf::CanOpenExclusive("LAUNCHER.NEW"));
    EXPECT_FALSE(pf::CanOpenExclusive("launcher.old"));
    EXPECT_FALSE(pf::CanOpenExclusive("..\\datas"));  // a folder
    Make("client/locked");
    stdfs::permissions(root_ / "client/locked", stdfs::perms::none);
    if (!std::ifstream(root_ / "client/locked")) {  // unless running with every right
        EXPECT_FALSE(pf::CanOpenExclusive("locked"));
    }

    EXPECT_TRUE(pf::SetCurrentDirectory("..\\DATAS\\interface"));
    EXPECT_EQ(stdfs::path(pf::GetCurrentDirectory()), root_ / "datas/Interface");
    EXPECT_TRUE(pf::IsDirectory("data"));
    EXPECT_FALSE(pf::SetCurrentDirectory("missing"));
}

TEST_F(FileSystemTest, StreamsAndWholeFiles) {
    std::FILE* f = pf::Open("..\\DATAS\\Notes.txt", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
    EXPECT_EQ(Read("datas/Notes.txt"), "line\n");
    f = pf::Open("..\\datas\\NOTES.TXT", "a+b");
    ASSERT_NE(f, nullptr);
    std::fputs("more", f);
    std::fclose(f);
    EXPECT_EQ(Read("datas/Notes.txt"), "line\nmore");
    EXPECT_EQ(pf::Open("..\\datas\\missing.txt", "rb"), nullptr);
    EXPECT_EQ(pf::Open("..\\datas\\nofolder\\x.txt", "wb"), nullptr);
    EXPECT_EQ(pf::Open("..\\datas\\notes.txt", "q"), nullptr);

    std::vector<uint8_t> data;
    EXPECT_TRUE(pf::ReadWholeFile("..\\datas\\notes.txt", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "line\nmore");
    EXPECT_FALSE(pf::ReadWholeFile("..\\datas\\missing.txt", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(pf::ReadWholeFile("..\\datas", data));
    EXPECT_FALSE(pf::WriteWholeFile("..\\datas\\nofolder\\x.txt", "x", 1));
}

TEST_F(FileSystemTest, MappedFile) {
    Make("datas/blob.bin", std::string("\x00\x01\x02pack", 7));
    pf::MappedFile map;
    ASSERT_TRUE(map.Open("..\\DATAS\\BLOB.bin"));
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(map.data()), map.size()),
              std::string("\x00\x01\x02pack", 7));

    pf::MappedFile moved(std::move(map));
    EXPECT_FALSE(map.IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.data()[3], 'p');
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());

    Make("datas/empty.bin", "");
    pf::MappedFile empty;
    EXPECT_TRUE(empty.Open("..\\datas\\empty.bin"));
    EXPECT_EQ(empty.size(), 0u);

    pf::MappedFile none;
    EXPECT_FALSE(none.Open("..\\datas\\missing.bin"));
    EXPECT_FALSE(none.Open("..\\datas"));
    EXPECT_FALSE(none.IsOpen());
}

TEST_F(FileSystemTest, TextModeReader) {
    Make("datas/t.txt",
         "a\r\nb\rc\n\r\nlast\x1A"
         "after the end\r\n");
    pf::TextReader reader;
    ASSERT_TRUE(reader.Open("..\\datas\\T.TXT"));
    EXPECT_EQ(reader.Text(), "a\nb\rc\n\nlast");  // a lone CR stays
    std::string line;
    std::vector<std::string> lines;
    while (reader.ReadLine(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\rc", "", "last"}));

    // fgets: at most size - 1 bytes, the LF kept.
    Make("datas/g.txt", "abcd\r\nef");
    ASSERT_TRUE(reader.Open("..\\datas\\g.txt"));
    char buf[3];
    std::vector<std::string> chunks;
    while (reader.ReadLine(buf, sizeof buf))
        chunks.push_back(buf);
    EXPECT_EQ(chunks, (std::vector<std::string>{"ab", "cd", "\n", "ef"}));
    EXPECT_FALSE(reader.ReadLine(nullptr, 10));

    // A CR LF pair at the end, then a lone CR at the very end.
    Make("datas/tail.txt", "x\r\n\r");
    ASSERT_TRUE(reader.Open("..\\datas\\tail.txt"));
    EXPECT_EQ(reader.Text(), "x\n\r");

    Make("datas/eof.txt", "\x1Anothing");
    ASSERT_TRUE(reader.Open("..\\datas\\eof.txt"));
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_FALSE(reader.Open("..\\datas\\missing.txt"));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Text().empty());
}

}  // namespace

namespace {

// The drive letters name the platform's roots: C: the file-system root, an unknown letter
// nothing (it stays an ordinary first component).
TEST_F(FileSystemTest, DriveLettersNameTheRootsOfTheDriveTable) {
    const std::vector<pf::DriveRoot>& drives = pf::DriveRoots();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].target, "/");
    Make("datas/Interface/DATA/pic.bmp");
    const std::string drivePath = pf::ToDrivePath(WinRoot() + "datas\\interface\\data\\pic.bmp");
    EXPECT_EQ(drivePath.substr(0, 3), "C:\\");
    EXPECT_TRUE(pf::IsRegularFile(drivePath));
    EXPECT_TRUE(pf::IsRegularFile("c:" + WinRoot() + "datas\\interface\\data\\pic.bmp"));
    EXPECT_FALSE(pf::List(pf::ToDrivePath(WinRoot()) + "datas\\*.*").empty());
    EXPECT_EQ(pf::ResolvePath("Q:\\x"), "Q:/x");
    EXPECT_EQ(pf::ToDrivePath("relative\\x"), "relative\\x");
}

}  // namespace

namespace {

// A save whose every byte says which save it is: a 16-byte header (mark, version, length) and a
// body that follows from the version, so a file cut short or mixed from two saves is caught.
constexpr uint32_t kSaveMark = 0x53415645;
constexpr size_t kSaveBody = 96 * 1024;  // long enough that a kill often lands inside a write

std::vector<uint8_t> SaveImage(uint32_t version) {
    std::vector<uint8_t> b(16 + kSaveBody);
    const uint32_t head[4] = {kSaveMark, version, static_cast<uint32_t>(kSaveBody), ~version};
    std::memcpy(b.data(), head, sizeof head);
    uint32_t x = version * 2654435761u + 1;
    for (size_t i = 16; i < b.size(); ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// The version of a whole save, or -1 for anything else (empty, short, mixed).
int64_t WholeSaveVersion(const std::string& bytes) {
    if (bytes.size() != 16 + kSaveBody)
        return -1;
    uint32_t head[4];
    std::memcpy(head, bytes.data(), sizeof head);
    if (head[0] != kSaveMark || head[3] != ~head[1])
        return -1;
    const std::vector<uint8_t> want = SaveImage(head[1]);
    return std::memcmp(want.data(), bytes.data(), want.size()) == 0 ? head[1] : -1;
}

}  // namespace

// A save loop killed at random moments, 300 times: each time the file is one save whole, the
// last one before or one of the child's, never empty, short or mixed; no scraps pile up. Where
// the file system has no unnamed files (fewer rounds) the file stays whole as well; a kill there
// may leave the named file behind.
TEST_F(FileSystemTest, KilledSavesLeaveTheOldFileOrTheNewOneWhole) {
    struct Mode {
        const char* name;
        bool unnamed;
        int rounds;
    };
    for (const Mode& mode : {Mode{"unnamed", true, 300}, Mode{"named", false, 40}}) {
        SCOPED_TRACE(mode.name);
        KillLoop(mode.unnamed, mode.rounds);
        pf::SetUnnamedSaveFilesForTests(true);
        if (HasFatalFailure())
            return;
    }
}

void FileSystemTest::KillLoop(bool unnamed, int rounds) {
    for (const auto& e : stdfs::directory_iterator(root_ / "datas"))
        if (e.is_regular_file())
            stdfs::remove(e.path());
    pf::SetUnnamedSaveFilesForTests(unnamed);
    const std::string file = (root_ / "datas" / "Options.dat").string();
    const std::vector<uint8_t> first = SaveImage(0);
    ASSERT_TRUE(pf::WriteWholeFile(file, first.data(), first.size()));

    std::mt19937 rng(20261228);
    uint32_t next = 1;
    int sawNew = 0;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const uint32_t from = next;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char go = 1;
            (void)!::write(ready[1], &go, 1);
            for (uint32_t v = from;; ++v) {
                const std::vector<uint8_t> image = SaveImage(v);
                pf::WriteWholeFile(file, image.data(), image.size());
                (void)!::write(ready[1], &go, 1);  // one more save done
            }
        }
        ::close(ready[1]);
        // A failed check below must not leave the child saving for ever.
        struct Reaper {
            pid_t pid;
            int fd;
            ~Reaper() {
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
                ::close(fd);
            }
        } reaper{child, ready[0]};
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);  // the child is in its loop
        // Every fourth child is let finish a save first, however slow the disk: the kills land
        // in the first save and in later ones.
        if (round % 4 == 3) {
            ASSERT_EQ(::read(ready[0], &go, 1), 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        reaper.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status));

        const int64_t version = WholeSaveVersion(Read("datas/Options.dat"));
        ASSERT_GE(version, 0) << "round " << round << ": the file is not one whole save ("
                              << stdfs::file_size(root_ / "datas" / "Options.dat") << " bytes)";
        ASSERT_TRUE(version == from - 1 || version >= from) << "round " << round;
        // The next child starts after what the file holds, so "old" is always from - 1.
        sawNew += version >= from;
        next = version >= from ? static_cast<uint32_t>(version) + 1 : from;
    }
    EXPECT_GE(sawNew, rounds / 4);  // the children did save
    // A kill between naming the new file and the rename leaves one scrap at most, which the
    // next save of the file takes over.
    auto scraps = [&] {
        int n = 0;
        for (const auto& e : stdfs::directory_iterator(root_ / "datas"))
            n += e.is_regular_file() && e.path().filename() != "Options.dat";
        return n;
    };
    EXPECT_LE(scraps(), unnamed ? 1 : rounds);
    const int before = scraps();
    const std::vector<uint8_t> last = SaveImage(next);
    ASSERT_TRUE(pf::WriteWholeFile(file, last.data(), last.size()));
    EXPECT_EQ(scraps(), unnamed ? 0 : before);
    EXPECT_EQ(WholeSaveVersion(Read("datas/Options.dat")), next);
}

// A save that cannot be written whole (here the file-size limit stops it part way, as a full disk
// would) says so and leaves the file it was to replace as it was, with nothing beside it.
TEST_F(FileSystemTest, AFailedSaveLeavesTheOldFileWhole) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        const std::string file = (root_ / "datas" / "Options.dat").string();
        const std::vector<uint8_t> old = SaveImage(7);
        ASSERT_TRUE(pf::WriteWholeFile(file, old.data(), old.size()));
        pf::SetUnnamedSaveFilesForTests(unnamed);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            const std::vector<uint8_t> image = SaveImage(8);
            ::_exit(pf::WriteWholeFile(file, image.data(), image.size()) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut save was reported as written";
        pf::SetUnnamedSaveFilesForTests(true);
        EXPECT_EQ(WholeSaveVersion(Read("datas/Options.dat")), 7);
        int entries = 0;
        for (const auto& e : stdfs::directory_iterator(root_ / "datas"))
            entries += e.is_regular_file();
        EXPECT_EQ(entries, 1);
    }
}

// A save replaces the bytes, not the file's permissions: a file made private stays private.
TEST_F(FileSystemTest, ASaveKeepsThePermissionsOfTheFile) {
    const std::string file = (root_ / "datas" / "Options.dat").string();
    ASSERT_TRUE(pf::WriteWholeFile(file, "one", 3));
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(pf::WriteWholeFile(file, "two", 3));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read("datas/Options.dat"), "two");
}
