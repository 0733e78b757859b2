#include "framework/LogBudget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"

namespace {

class LogBudgetTest : public ::testing::Test {
protected:
    uintmax_t LogBytes() const {
        std::error_code ec;
        const uintmax_t n = std::filesystem::file_size(log.Dir() / "test.log", ec);
        return ec ? 0 : n;
    }

    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    fakes::LogCapture log;
};

// Many kinds at once, each within its own rate, still share the one byte allowance; every line
// that is written is written whole.
TEST_F(LogBudgetTest, ManyKindsTogetherGrowTheLogNoFasterThanTheAllowance) {
    std::vector<std::unique_ptr<InputLogKind>> kinds;
    std::vector<std::string> names;
    for (int k = 0; k < 60; ++k)
        names.push_back("kind " + std::to_string(k));
    for (const std::string& n : names)
        kinds.push_back(std::make_unique<InputLogKind>(n.c_str()));
    const std::string payload(200, 'x');
    const int seconds = 20;
    int written = 0, tried = 0;
    for (int ms = 0; ms < seconds * 1000; ms += 50) {
        for (auto& k : kinds) {
            written += LogInputLine(*k, "%s %s", k->Name(), payload.c_str());
            ++tried;
        }
        clock.Advance(50);
    }
    EXPECT_LE(LogBytes(), kInputLogBurstBytes + kInputLogBytesPerSecond * seconds);
    // The allowance is used, not merely kept by writing nothing.
    EXPECT_GE(LogBytes(), kInputLogBytesPerSecond * seconds / 2);
    EXPECT_LT(written, tried);
    for (const std::string& line : log.Lines()) {
        if (line.find(" more \"") != std::string::npos)
            continue;
        EXPECT_EQ(line.size(), line.find(' ', 5) + 1 + payload.size()) << line;
    }
}

// A block is written whole under one admission, or not at all; the allowance comes back with
// time.
TEST_F(LogBudgetTest, BlocksAreWrittenWholeOrNotAtAll) {
    InputLogKind kind("block", 1000);
    const std::string line(250, 'b');
    int blocks = 0;
    while (true) {
        InputLogBlock block;
        for (int i = 0; i < 8; ++i)
            block.Add("%s", line.c_str());
        if (!block.Write(kind))
            break;
        ++blocks;
    }
    // 8 lines of 251 bytes: the first allowance holds eight such blocks, not nine.
    EXPECT_EQ(blocks, static_cast<int>(kInputLogBurstBytes / (8 * 251)));
    EXPECT_EQ(log.Lines().size(), static_cast<size_t>(blocks) * 8);
    EXPECT_EQ(kind.Suppressed(), 1u);
    clock.Advance(1000);  // 2,048 bytes back: one block and its count
    InputLogBlock next;
    next.Add("%s", line.c_str());
    EXPECT_TRUE(next.Write(kind));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "1 more \"block\" lines were left out of the log");
    EXPECT_EQ(lines.back(), line);
    EXPECT_EQ(kind.Suppressed(), 0u);
}

TEST_F(LogBudgetTest, AKindSpeaksInABurstThenOnceAnIntervalAndItsCountIsReported) {
    InputLogKind kind("rated", 3, 1000);
    int written = 0;
    for (int i = 0; i < 10; ++i)
        written += LogInputLine(kind, "line %d", i);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(kind.Suppressed(), 7u);
    clock.Advance(999);
    EXPECT_EQ(LogInputLine(kind, "early"), 0);
    clock.Advance(1);
    EXPECT_EQ(LogInputLine(kind, "on time"), 1);
    EXPECT_EQ(LogInputLine(kind, "again"), 0);
    // A count still pending is written when asked, without the kind speaking.
    ReportSuppressedInputLogs();
    const std::vector<std::string> expected = {
        "line 0",  "line 1",
        "line 2",  "8 more \"rated\" lines were left out of the log",
        "on time", "1 more \"rated\" lines were left out of the log"};
    EXPECT_EQ(log.Lines(), expected);
}

}  // namespace
