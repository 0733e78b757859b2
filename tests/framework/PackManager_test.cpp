// The pack manager's opens with packs off and on, over an install the writer packs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "framework/OptionsRecord.h"
#include "framework/PackWriter.h"
#include "framework/TQPackManager.h"
#include "platform/fs/FileSystem.h"

namespace {

// Sizes the string from RegionSize() and rewinds first, so the result does not depend on where an
// earlier read left the handle. The final resize keeps the count Read returned, so a short read
// shows up as a shorter string instead of trailing NULs.
std::string ReadAll(XFILE& f) {
    std::string out(f.RegionSize(), '\0');
    f.Seek(0, XFILE::kSeekBegin);
    out.resize(f.Read(out.data(), out.size()));
    return out;
}

// The ASSERT leaves this helper only: a failed write marks the test as failed, but the caller
// carries on with its next line.
void WriteText(const std::filesystem::path& p, const std::string& s) {
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(platform::fs::WriteWholeFile(p.string(), s.data(), s.size()));
}

bool LogHas(const fakes::LogCapture& log, const std::string& text) {
    for (const std::string& l : log.Lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// An install root with loose files in datas/ and a main pack in PDatas/ made from src/.
class PackManagerTest : public ::testing::Test {
protected:
    // Builds the install but does not load it; a test that wants the main pack calls LoadMainPack
    // itself. The src/ members are not copied to datas/, so reading "packed panel" there proves
    // that the bytes came from a pack.
    void SetUp() override {
        root_ = log_.Dir() / "root";
        WriteText(root_ / "datas" / "loose.txt", "loose bytes");
        WriteText(root_ / "datas" / "empty.txt", "");
        const auto src = log_.Dir() / "src";
        WriteText(src / "interface" / "Panel.bmp", "packed panel");
        WriteText(src / "common" / "x.cfg", "common x");
        int i = 0;
        // The running number gives every folder its own file name (m0.dat, m1.dat and so on), and
        // the text carries the folder name, so a read from the wrong pack cannot match. The
        // nested-folder test rebuilds these names by walking the same array in the same order.
        for (const char* folder : kPackNestedFolders)
            WriteText(src / folder / "sub" / ("m" + std::to_string(i++) + ".dat"),
                      std::string("nested ") + folder);
        std::string error;
        ASSERT_TRUE(packwriter::PackFolder(src.string(), (root_ / "PDatas").string(), "opki", &error))
            << error;
    }
    // The manager, the query and the options outlive a test. Without this reset a main pack loaded
    // by one test would still be there for the next, and the opens that expect no main pack would
    // fail.
    void TearDown() override {
        TQPackManager::DestroyForTests();
        SetPacksEnabledQuery(nullptr);
        ResetOptions();
    }
    fakes::LogCapture log_;
    std::filesystem::path root_;
};

TEST_F(PackManagerTest, PacksOffReadsLooseFilesAndLogsEachOpen) {
    // Here the setting comes from the options record, not from an installed query. The temporary
    // vector lives until the end of the full expression, so its pointer is valid during the call.
    Options().FromBytes(std::vector<uint8_t>{0}.data(), 1);
    EXPECT_FALSE(PacksEnabled());
    const std::string path = (root_ / "datas" / "loose.txt").string();
    XFileRef f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(ReadAll(*f.get()), "loose bytes");
    EXPECT_FALSE(f->FromPack());
    EXPECT_TRUE(LogHas(log_, "[PS] [Non-Pack] filename = " + path));
    f.Close();
    EXPECT_EQ(OpenDataFile((root_ / "datas" / "missing.txt").string(), "rb"), nullptr);
}

TEST_F(PackManagerTest, ZeroLengthFileIsRefused) {
    SetPacksEnabledQuery([] { return false; });
    // The file exists, yet the open gives null as for a missing one; the Korean log line, which
    // says that the file exists but has no data, tells the two apart.
    EXPECT_EQ(OpenDataFile((root_ / "datas" / "empty.txt").string(), "rb"), nullptr);
    EXPECT_TRUE(LogHas(log_, "파일은 존재하지만 데이터가 없는 경우! filename = "));
}

TEST_F(PackManagerTest, PacksOnServeMembersAndFallBackToDisk) {
    SetPacksEnabledQuery([] { return true; });
    // Without a main pack every open goes to the disk.
    const std::string loose = (root_ / "datas" / "loose.txt").string();
    XFILE* disk = OpenDataFile(loose, "rb");
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(LogHas(log_, "GetFilePointer() 해쉬 테이블 생성 안됨"));
    EXPECT_TRUE(CloseDataFile(disk));

    TQPackManager& m = TQPackManager::Get();
    ASSERT_TRUE(m.LoadMainPack(root_.string()));
    EXPECT_NE(m.packFolder().find("PDatas"), std::string::npos);

    // The member was written as interface/Panel.bmp. Asking for INTERFACE\panel.bmp shows that
    // neither letter case nor the kind of slash matters to the lookup.
    const std::string panel = root_.string() + "\\datas\\INTERFACE\\panel.bmp";
    XFILE* copy = OpenDataFile(panel, "rb");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->FromPack());
    EXPECT_EQ(ReadAll(*copy), "packed panel");
    EXPECT_TRUE(LogHas(log_, "[Pack][Success] filename = " + panel));
    // The first open got a handle of its own, while the second and third share another. That is
    // why closing the first must leave this one readable from its start.
    XFILE* cached = OpenDataFile(panel, "rb");
    EXPECT_NE(cached, copy);
    EXPECT_EQ(OpenDataFile(panel, "rb"), cached);
    // The copy is released; the cached handle stays open for the next open.
    EXPECT_TRUE(CloseDataFile(copy));
    EXPECT_EQ(ReadAll(*cached), "packed panel");
    EXPECT_TRUE(CloseDataFile(cached));

    // Not in the packs: the loose file. Neither: a failure line.
    disk = OpenDataFile(loose, "rb");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(ReadAll(*disk), "loose bytes");
    CloseDataFile(disk);
    EXPECT_EQ(OpenDataFile(root_.string() + "\\datas\\nothing.bin", "rb"), nullptr);
    EXPECT_TRUE(LogHas(log_, "[Pack][Failed] filename = "));

    // Paths under "pdatas" never come from the packs, even when the member exists.
    EXPECT_EQ(m.GetFilePointer(root_.string() + "\\PDatas\\datas\\interface\\panel.bmp"), nullptr);
    EXPECT_EQ(m.GetFilePointer("interface\\panel.bmp"), nullptr);  // no "datas"
}

TEST_F(PackManagerTest, TheFiveNestedFoldersAreReadFromTheirOwnPacks) {
    TQPackManager& m = TQPackManager::Get();
    ASSERT_TRUE(m.LoadMainPack(root_.string()));
    int i = 0;
    for (const char* folder : kPackNestedFolders) {
        // A relative path in mixed case works as well: what stands before "datas" need not be the
        // install root.
        const std::string path = std::string("..\\datas\\") + folder + "\\SUB\\m" +
                                 std::to_string(i++) + ".dat";
        XFILE* f = m.GetFilePointer(path);
        ASSERT_NE(f, nullptr) << folder;
        EXPECT_EQ(ReadAll(*f), std::string("nested ") + folder);
        EXPECT_TRUE(CloseDataFile(f));
        // GetFilePointer looks in the packs only and gives null on a miss; falling back to the
        // disk is left to OpenDataFile.
        EXPECT_EQ(m.GetFilePointer(std::string("..\\datas\\") + folder + "\\sub\\none.dat"), nullptr);
    }
    // Ten lookups, a hit and a miss for each folder, leave five tables, so a folder's second
    // lookup adds none.
    EXPECT_EQ(m.folderTableCount(), 5u);
}

TEST_F(PackManagerTest, DiskFilesResolveBelowTheClientFolderWithoutChangingDirectory) {
    const std::string cwd = platform::fs::GetCurrentDirectory();
    TQPackManager& m = TQPackManager::Get();
    // The second argument is the folder that the bare name "loose.txt" is resolved against.
    m.SetFolders("", (root_ / "datas").string());
    XFILE* f = OpenDiskFile("loose.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(*f), "loose bytes");
    EXPECT_TRUE(CloseDataFile(f));
    EXPECT_EQ(platform::fs::GetCurrentDirectory(), cwd);
    EXPECT_FALSE(CloseDataFile(nullptr));
}

TEST_F(PackManagerTest, FindPackFolderSearchesUpward) {
    const auto deep = root_ / "PDatas" / "a" / "b";
    std::filesystem::create_directories(deep);
    WriteText(root_ / "PDatas" / "Common_0.opk", "x");
    // The search starts two levels below PDatas and has to climb to it.
    const auto set = TQPackManager::Get().FindPackFolder(deep.string());
    EXPECT_EQ(set.kind, 1);
    EXPECT_NE(set.indexPath.find("Data.opki"), std::string::npos);
    // src lies beside root, so climbing from it does not pass through PDatas, and kind is -1.
    EXPECT_EQ(TQPackManager::Get().FindPackFolder((log_.Dir() / "src").string()).kind, -1);
}

}  // namespace
