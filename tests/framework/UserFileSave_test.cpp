#include "framework/UserFileSave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"

namespace {

class UserFileSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUserFileFailuresForTests();
        UserFileNoticeLinks().tell = [this](const std::string& path) {
            told.push_back(path);
            return canTell;
        };
    }
    void TearDown() override {
        UserFileNoticeLinks().tell = nullptr;
        ResetUserFileFailuresForTests();
    }

    int LogMentions(const std::string& what) const {
        const auto lines = log.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(what) != std::string::npos;
        }));
    }

    fakes::LogCapture log;
    std::vector<std::string> told;
    bool canTell = true;
};

// A save that keeps failing (every change and every exit saves again) tells the player once per
// file and logs once per file; a file saved fine says nothing.
TEST_F(UserFileSaveTest, AFailingFileIsToldOnceAndLoggedOnce) {
    EXPECT_TRUE(SaveUserFile("Good.dat", "ok", 2));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(SaveUserFile("missing/Options.dat", "x", 1));
        EXPECT_FALSE(SaveUserFile("missing/Shortcuts.dat", "x", 1));
    }
    EXPECT_EQ(told, (std::vector<std::string>{"missing/Options.dat", "missing/Shortcuts.dat"}));
    EXPECT_EQ(LogMentions("missing/Options.dat"), 1);
    EXPECT_EQ(LogMentions("missing/Shortcuts.dat"), 1);
    EXPECT_EQ(LogMentions("Good.dat"), 0);
}

// Before the interface can tell anyone, a failure is not counted as told: the next one tells.
TEST_F(UserFileSaveTest, AFailureNobodyHeardIsToldAtTheNextOne) {
    canTell = false;
    EXPECT_FALSE(SaveUserFile("missing/Options.dat", "x", 1));
    canTell = true;
    EXPECT_FALSE(SaveUserFile("missing/Options.dat", "x", 1));
    EXPECT_FALSE(SaveUserFile("missing/Options.dat", "x", 1));
    EXPECT_EQ(told.size(), 2u);
}

}  // namespace
