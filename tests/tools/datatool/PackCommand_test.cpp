// datatool pack over a small data folder, in both formats, read back by the pack table.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "PackCommand.h"
#include "framework/PackTable.h"
#include "platform/fs/FileSystem.h"

namespace {

namespace fs = std::filesystem;

// Makes the source tree on construction and removes everything on destruction, also when an ASSERT
// leaves the test early. The process id keeps parallel runs apart, but two of these alive in one
// process would share a folder.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("datatool_pack_" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir / "src" / "interface"); }
    ~Scratch() { fs::remove_all(dir); }
};

// Takes the strings by value because a main-style argv needs writable characters. The pointers
// stay valid while args is neither resized nor destroyed.
int RunPack(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return datatool::PackMain(static_cast<int>(argv.size()), argv.data());
}

TEST(DatatoolPack, WritesBothFormats) {
    Scratch s;
    const std::string text = "panel bytes";
    ASSERT_TRUE(platform::fs::WriteWholeFile((s.dir / "src" / "interface" / "Panel.bmp").string(),
                                             text.data(), text.size()));
    const std::string src = (s.dir / "src").string();
    EXPECT_EQ(RunPack({"datatool", "pack", src, (s.dir / "a").string(), "--format", "ospki"}), 0);
    EXPECT_EQ(RunPack({"datatool", "pack", src, (s.dir / "b").string(), "--format", "opki"}), 0);
    EXPECT_TRUE(fs::exists(s.dir / "a" / "file000.ospk"));
    EXPECT_TRUE(fs::exists(s.dir / "b" / "interface" / "interface_0.opk"));
    for (const fs::path& index : {s.dir / "a" / "file.ospki", s.dir / "b" / "Data.opki"}) {
        xPackTable t;
        ASSERT_TRUE(t.OpenIndex(index.string(), kPackLoadBody)) << index;
        // Asks with a backslash and different letter case from the packed "interface/Panel.bmp";
        // both formats must still find it. The test owns the returned XFILE.
        std::unique_ptr<XFILE> f(t.OpenMember("INTERFACE\\panel.bmp"));
        ASSERT_NE(f, nullptr) << index;
        // Sized from the member, not the text, so the comparison below also fails if the region is
        // longer than the 11 bytes packed.
        std::string got(f->RegionSize(), '\0');
        EXPECT_EQ(f->Read(got.data(), got.size()), text.size());
        EXPECT_EQ(got, text);
    }
    // An unknown format gives exit code 2, a missing source folder 1; the second call names no
    // format.
    EXPECT_EQ(RunPack({"datatool", "pack", src, (s.dir / "c").string(), "--format", "zip"}), 2);
    EXPECT_EQ(RunPack({"datatool", "pack", (s.dir / "none").string(), (s.dir / "c").string()}), 1);
}

}  // namespace
