/*
 * Pins down the log writers and the bounded text helpers beside them by comparing what reaches
 * disk or memory with literal text. LogLine and LogLineStamped take their file from the shared
 * LogFileNameBuffer() at the time of the call, so cases overwrite that buffer to empty, redirect
 * or break the name, while LogToFile is handed its file directly. The fixture's LogCapture reads
 * the files back. Copy and format cases fill their destinations with 'Z' so that a byte written
 * too far shows, and read the log to learn which misuse is reported.
 */
#include "framework/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/LogCapture.h"
#include "platform/base/DebugOutput.h"

namespace {

// gtest builds a new fixture per case, and the cases rely on the capture starting with an empty
// test.log in Dir(), which Lines() without an argument reads.
class LogTest : public ::testing::Test {
protected:
    fakes::LogCapture log;
};

TEST_F(LogTest, EmptyNameFallsBackToLog2AndLinesAppend) {
    // A zeroed buffer is an empty name. The first LogLine stores the fallback in the buffer, and
    // the second finds it there and appends.
    std::memset(LogFileNameBuffer(), 0, kLogFileNameSize);
    LogLine("first %d", 1);
    EXPECT_STREQ(LogFileNameBuffer(), "log2.txt");
    LogLine("second %s", "x");
    EXPECT_EQ(log.Lines("log2.txt"), (std::vector<std::string>{"first 1", "second x"}));
}

TEST_F(LogTest, TruncateEmptiesWithoutStoringTheFallbackName) {
    LogLine("old");
    TruncateLogFile();
    EXPECT_TRUE(log.Lines().empty());

    // LogToFile brings its own name, so the buffer is still empty when TruncateLogFile needs one.
    // It must empty log2.txt and, unlike LogLine, leave the buffer as it was.
    std::memset(LogFileNameBuffer(), 0, kLogFileNameSize);
    LogToFile("log2.txt", "kept");
    TruncateLogFile();
    EXPECT_TRUE(log.Lines("log2.txt").empty());
    EXPECT_STREQ(LogFileNameBuffer(), "");
}

TEST_F(LogTest, LongLineIsCutAt255Characters) {
    // 2000 characters exceed both limits: LogLine keeps 255 of them, LogToFile 1023.
    std::string big(2000, 'a');
    LogLine("%s", big.c_str());
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(255, 'a'));

    LogToFile("other.txt", "%s", big.c_str());
    EXPECT_EQ(log.Lines("other.txt").at(0), std::string(1023, 'a'));
}

TEST_F(LogTest, StampedLineCarriesTheTimeBehindTheText) {
    LogLineStamped("hello %d", 7);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // "hello 7 (MM-DD_hh:mm:ss)"
    ASSERT_EQ(lines[0].size(), std::string("hello 7 (01-02_03:04:05)").size());
    EXPECT_EQ(lines[0].substr(0, 9), "hello 7 (");
    // "hello 7 (" fills positions 0 to 8, so the month is at 9 and 10, the dash at 11, the day at
    // 12 and 13 and the underscore at 14. The digits change with the run and stay unchecked.
    EXPECT_EQ(lines[0][11], '-');
    EXPECT_EQ(lines[0][14], '_');
    EXPECT_EQ(lines[0].back(), ')');
}

// The log file stays open between lines; each line still lands where opening the file afresh
// would put it, and is on disk before LogLine returns (the roads read it while the client runs).
TEST_F(LogTest, EachLineLandsInTheFileTheNameNamesNow) {
    namespace fs = std::filesystem;
    // Opens the file anew at each call, so it sees what has reached the file and not what a writer
    // still buffers.
    const auto read = [](const fs::path& file) {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    LogLine("one");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"one"}));  // flushed, not held back

    fs::remove(log.Dir() / "test.log");  // removed under the held file: made again
    LogLine("two");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"two"}));

    fs::rename(log.Dir() / "test.log", log.Dir() / "old.log");  // replaced by another file
    std::ofstream(log.Dir() / "test.log") << "made elsewhere\n";
    // A handle held across the rename would still lead to old.log, so the name has to be looked up
    // again for this line.
    LogLine("three");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"made elsewhere", "three"}));
    EXPECT_EQ(read(log.Dir() / "old.log"), (std::vector<std::string>{"two"}));

    TruncateLogFile();  // emptied by name: the next line starts the file
    LogLineStamped("four");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].substr(0, 6), "four (");

    std::strcpy(LogFileNameBuffer(), "other.log");  // another name
    LogLine("five");
    EXPECT_EQ(log.Lines("other.log"), (std::vector<std::string>{"five"}));

    // The name is relative: "other.log" now means sub/other.log. Comparing names alone would put
    // "six" behind "five".
    fs::create_directory(log.Dir() / "sub");  // the same name in another working directory
    fs::current_path(log.Dir() / "sub");
    LogLine("six");
    fs::current_path(log.Dir());
    EXPECT_EQ(read(log.Dir() / "sub" / "other.log"), (std::vector<std::string>{"six"}));
    EXPECT_EQ(log.Lines("other.log"), (std::vector<std::string>{"five"}));
}

TEST_F(LogTest, UnopenableLogDropsTheLine) {
    // The parent directories do not exist, so the open fails and LogLine reports 0.
    std::strcpy(LogFileNameBuffer(), "no/such/dir");
    EXPECT_EQ(LogLine("lost"), 0);
}

TEST_F(LogTest, SafeStrcpyBounds) {
    struct Case {
        const char* src;
        int size;
        // A negative max sets no limit of its own. The copy then stops at size - 1 characters, so
        // size 10 gives "abcdefghi".
        int max;
        const char* expect;
    };
    const Case cases[] = {
        {"abcdefghijklmnop", 10, 3, "abc"},
        {"abcdefghijklmnop", 10, 20, "abcdefghi"},
        {"abcdefghijklmnop", 10, -1, "abcdefghi"},
        {"abc", 10, -1, "abc"},
        {"abc", 1, -1, ""},
        {"abcdefghi", 10, 9, "abcdefghi"},
    };
    for (const auto& c : cases) {
        // Larger than the biggest size in the table, so dst[c.size] is a valid guard byte even for
        // size 10.
        char dst[16];
        std::memset(dst, 'Z', sizeof dst);
        safe_strcpy(dst, c.src, c.size, c.max);
        EXPECT_STREQ(dst, c.expect) << c.src << " size " << c.size << " max " << c.max;
        EXPECT_EQ(dst[c.size], 'Z') << "wrote past the size";
    }
    // Cutting a text to fit is no error and leaves no log line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LogTest, SafeStrcpyEmptySourceClearsTheWholeBuffer) {
    char dst[10];
    std::memset(dst, 'Z', sizeof dst);
    // An empty source is more than a lone terminator: all 10 bytes must become zero.
    safe_strcpy(dst, "", 10);
    for (char ch : dst)
        EXPECT_EQ(ch, '\0');
}

TEST_F(LogTest, SafeStrcpyMisuse) {
    char dst[4] = {'Z', 'Z', 'Z', 'Z'};
    safe_strcpy(dst, nullptr, 4);    // no source: nothing at all
    safe_strcpy(dst, dst, 4);        // same buffer: nothing at all
    safe_strcpy(dst, "abc", 0);      // no room: logged, untouched
    safe_strcpy(nullptr, "xyz", 4);  // no destination: logged
    // dst holds no terminator, so the length is given. The log lines below show the size followed
    // by the source text.
    EXPECT_EQ(std::string(dst, 4), "ZZZZ");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"safe_strcpy() ERROR1 : 0 - abc",
                                                     "safe_strcpy() ERROR1 : 4 - xyz"}));
}

TEST_F(LogTest, SafeSprintfIntoEightBytes) {
    struct Case {
        const char* text;
        bool fits;
        const char* expect;
    };
    // A text of exactly the buffer size would lose its last character: that is an overflow too.
    const Case cases[] = {
        {"", true, ""},
        {"1234567", true, "1234567"},
        {"12345678", false, ""},
        {"123456789", false, ""},
    };
    for (const auto& c : cases) {
        // The call is told 8 bytes and the ninth is the guard. "1234567" plus its terminator just
        // fits; "12345678" would need 9, so it fails and all 8 bytes are zeroed.
        char dst[9];
        std::memset(dst, 'Z', sizeof dst);
        EXPECT_EQ(safe_sprintf(dst, 8, "%s", c.text), c.fits) << c.text;
        EXPECT_STREQ(dst, c.expect) << c.text;
        if (!c.fits) {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(dst[i], '\0') << c.text << " byte " << i;
        }
        EXPECT_EQ(dst[8], 'Z') << "wrote past the size";
    }
    // The failures log the format, not the produced text.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"safe_sprintf !!!!!! : %s", "safe_sprintf !!!!!! : %s"}));
}

TEST_F(LogTest, SafeSprintfWithoutRoomWritesNothing) {
    // A size of zero or less returns false without the log line that an overflow leaves.
    char dst[2] = {'Z', 'Z'};
    EXPECT_FALSE(safe_sprintf(dst, 0, "x"));
    EXPECT_FALSE(safe_sprintf(dst, -5, "x"));
    EXPECT_EQ(dst[0], 'Z');
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LogTest, ZeroFillCopyLeavesLongSourceUnterminated) {
    char dst[6];
    std::memset(dst, 'Z', sizeof dst);
    // min(8, 4) = 4 bytes are copied and no terminator follows, so the caller has to go by the
    // returned count.
    EXPECT_EQ(ZeroFillCopy(dst, "abcdefgh", 8, 4), 4);
    EXPECT_EQ(std::string(dst, 6), std::string("abcdZZ"));
    // Two bytes are copied and the other three of the five are zeroed; the 'Z' at index 5
    // survives.
    EXPECT_EQ(ZeroFillCopy(dst, "xy", 2, 5), 2);
    EXPECT_EQ(std::string(dst, 6), std::string("xy\0\0\0Z", 6));
    // A null source counts as empty whatever length is passed: the five bytes are still cleared.
    EXPECT_EQ(ZeroFillCopy(dst, nullptr, 3, 5), 0);
    EXPECT_EQ(std::string(dst, 6), std::string("\0\0\0\0\0Z", 6));
    EXPECT_EQ(ZeroFillCopy(nullptr, "a", 1, 5), 0);
    EXPECT_EQ(ZeroFillCopy(dst, "a", 1, 0), 0);
}

TEST(IsChosicCode, Table) {
    struct Case {
        int64_t code;
        bool chosic;
    };
    // 30000 is the accepted 130000 without its leading digit and -130000 is its negative; both
    // must be refused.
    const Case cases[] = {
        {130000, true},  {930000, true},   {150000, true},   {840000, true},
        {160000, false}, {630000, false},  {730000, false},  {120000, false},
        {30000, false},  {-130000, false}, {1030000, false}, {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsChosicCode(c.code), c.chosic) << c.code;
}

TEST(DebugOutputPrintf, FormatsAndCutsAt255) {
    // The captured output is shared by the whole process, so it is cleared before lines are
    // counted.
    platform::base::ClearDebugOutput();
    DebugOutputPrintf("x=%d", 5);
    DebugOutputPrintf("%s", std::string(400, 'b').c_str());
    auto lines = platform::base::DebugOutputLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "x=5");
    EXPECT_EQ(lines[1], std::string(255, 'b'));
}

}  // namespace
