// The demo install holds the interface manager's pictures, and the per-user file writers make
// files the client's readers take.
#include "DemoInterfaceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

// Returns the whole file as bytes. A missing file gives an empty vector and no error, so callers
// check the size or the parse result.
std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the whole demo install, then gathers the expected names from the client's own file
// tables, so an icon added to those tables is asked of the install without a change here.
TEST(DemoInterfaceManager, PicturesOfTheIconsThePkButtonAndTheCombos) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, dir.string(), &error)) << error;
    std::vector<std::string> names;
    for (const char* f : kDebuffIconFiles)
        names.push_back(std::string("datas/interface/DATA/") + f);
    for (const char* f : kPlateMarkFiles)
        names.push_back(std::string("datas/interface/DATA/") + f);
    names.push_back("datas/interface/DATA/btn_pk.bmp");
    // The combo pictures are numbered from 1, so the names run from acquisition1 to acquisition5.
    for (int i = 1; i <= 5; ++i)
        names.push_back("datas/interface/DATA/mugong_combo_acquisition" + std::to_string(i) + ".bmp");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        img::Image picture;
        img::ImageInfo info;
        // EXPECT rather than ASSERT: one bad picture is reported under its traced name and the
        // rest are still tried.
        EXPECT_EQ(img::DecodeFromFile((dir / name).string(), &picture, &info), img::Status::Ok);
    }
}

TEST(DemoInterfaceManager, UserFilesReadBack) {
    fakes::LogCapture scratch;
    std::string error;
    ASSERT_TRUE(datatool::WriteUserFiles(scratch.Dir().string(), "Demo", 1, &error)) << error;
    const std::vector<uint8_t> pos = Read(scratch.Dir() / "TRpos.cfg");
    // Must be an ASSERT: the positions are parsed from this buffer next, and an absent file would
    // arrive as 0 bytes.
    ASSERT_EQ(pos.size(), 240u);
    WindowPositions p;
    // Starts at 5 so that the 0 expected below proves the reader set it.
    uint32_t page = 5;
    ReadWindowPositions(pos.data(), pos.size(), &p, &page);
    EXPECT_EQ(p.petQuickslot.x, 900);
    EXPECT_EQ(page, 0u);
    // The file name joins the two values given to the writer: "Demo" and 1 give "Demo~1.scs".
    const std::vector<uint8_t> scs = Read(scratch.Dir() / "Demo~1.scs");
    ShortcutFile f;
    ASSERT_TRUE(ReadShortcutFile(scs.data(), scs.size(), &f));
    // The quick bar's kinds: the potion in bag slot 0, the martial art, an action.
    EXPECT_EQ(f.records[0].kind, 0);
    EXPECT_EQ(f.records[0].id, 2001u);
    EXPECT_EQ(f.records[0].count, 5);
    EXPECT_EQ(f.records[1].kind, 2);
    EXPECT_EQ(f.records[1].id, 101101u);
    EXPECT_EQ(f.records[2].kind, 5);
    EXPECT_EQ(f.records[2].id, 8100003u);
    EXPECT_EQ(f.techniques.size(), 1u);
    EXPECT_TRUE(f.hasGuildColours);
    EXPECT_EQ(Read(scratch.Dir() / "TRc.cfg").size(), 8u);
    // A user name that steps out of the folder must make the writer return false.
    EXPECT_FALSE(datatool::WriteUserFiles(scratch.Dir().string(), "../up", 1, &error));
}

}  // namespace
