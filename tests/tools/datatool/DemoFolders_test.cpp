// The demo install is read through paths matched without regard to case, as the game writes
// them ("..\datas\interface\data\x.bmp" and "..\datas\interface\DATA\y.bmp" name one folder).
// Two names in one folder that differ only by case would split such a folder in two, and a
// path would find only the files of whichever the look-up takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "Demo.h"
#include "fakes/LogCapture.h"

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(DemoFolders, NoTwoNamesInAFolderDifferOnlyByCase) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, dir.string(), &error)) << error;
    std::map<std::string, std::string> seen;  // folder + lowered name -> the name on disk
    int entries = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        ++entries;
        const std::string key =
            e.path().parent_path().string() + "/" + Lower(e.path().filename().string());
        const auto [at, added] = seen.emplace(key, e.path().filename().string());
        EXPECT_TRUE(added) << e.path() << " and " << at->second;
    }
    EXPECT_GT(entries, 100);
}

}  // namespace
