/*
 * Runs the installed new-handler by hand instead of exhausting the heap, and checks what it
 * reports, how it ends the process and that uninstalling restores the handler before it. The fatal
 * exit is replaced by a throw of Exited, which RunHandler turns back into an exit code to compare.
 * Reported texts, message boxes and debug output are recorded in process-wide state, so SetUp
 * clears all three before each test.
 */
#include "platform/base/OutOfMemory.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"

namespace pb = platform::base;

namespace {

struct Exited {
    int code;
};

// Report is a free function with no object to write to, so its list lives in this static and
// outlasts each test.
std::vector<std::string>& Reported() {
    static std::vector<std::string> reported;
    return reported;
}
void Report(const char* text) {
    Reported().push_back(text);
}

class OutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reported().clear();
        pb::ClearRecordedMessageBoxes();
        pb::ClearDebugOutput();
        pb::SetFatalExitHandler([](int code) { throw Exited{code}; });
    }
    void TearDown() override {
        pb::UninstallOutOfMemoryHandler();
        pb::SetFatalExitHandler(nullptr);
    }
    // What operator new does when the heap says no.
    static int RunHandler() {
        std::new_handler h = std::get_new_handler();
        if (!h)
            return -1;
        try {
            h();
        } catch (const Exited& e) {
            return e.code;
        }
        // Reached only if the handler returned, after which operator new would try the allocation
        // again; -2 keeps that apart from -1, no handler at all.
        return -2;
    }
};

}  // namespace

TEST_F(OutOfMemoryTest, ReportsOnceThenEnds) {
    pb::InstallOutOfMemoryHandler(Report);
    EXPECT_EQ(RunHandler(), pb::kOutOfMemoryExitCode);
    EXPECT_EQ(Reported(), std::vector<std::string>{"Not enough memory.. new_error_handler"});
    auto boxes = pb::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, pb::kOutOfMemoryText);
    EXPECT_EQ(boxes[0].type, pb::MB_OK | pb::MB_ICONERROR);
    EXPECT_EQ(pb::DebugOutputLines(), std::vector<std::string>{pb::kOutOfMemoryText});

    // The reserve is spent: a failure during the report ends the process without a second box.
    EXPECT_EQ(RunHandler(), pb::kOutOfMemoryExitCode);
    EXPECT_EQ(pb::RecordedMessageBoxes().size(), 1u);

    // Installing again gives a fresh reserve.
    pb::InstallOutOfMemoryHandler(Report);
    EXPECT_EQ(RunHandler(), pb::kOutOfMemoryExitCode);
    EXPECT_EQ(pb::RecordedMessageBoxes().size(), 2u);
}

TEST_F(OutOfMemoryTest, UninstallPutsThePreviousHandlerBack) {
    std::new_handler before = std::get_new_handler();
    pb::InstallOutOfMemoryHandler();
    pb::InstallOutOfMemoryHandler();  // twice: still one previous handler to restore
    EXPECT_NE(std::get_new_handler(), before);
    pb::UninstallOutOfMemoryHandler();
    EXPECT_EQ(std::get_new_handler(), before);
}
