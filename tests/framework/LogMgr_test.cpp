/*
 * Tests how LogMgr turns the rows of a workbook into trace texts, and how those texts are filled
 * with arguments and printed. A test writes TqLog.xls, enables the manager and looks up texts by a
 * key made of sheet index and row number. FormatTraceText is tested alone with good and bad
 * argument lists, and TracePrint is followed to the debugger output.
 */
#include "framework/LogMgr.h"

#include <gtest/gtest.h>

#include "fakes/DataFixture.h"
#include "platform/base/DebugOutput.h"

namespace {

using datawriters::WorkbookCell;
using datawriters::WorkbookSheet;

WorkbookCell N(double v) {
    return WorkbookCell::Number(v);
}
WorkbookCell T(const std::string& s) {
    return WorkbookCell::Text(s);
}

class LogMgrTest : public ::testing::Test {
protected:
    void WriteBook(const std::vector<WorkbookSheet>& sheets) {
        data.Write("TqLog.xls", datawriters::Workbook(sheets));
    }
    fakes::DataFixture data;
};

TEST_F(LogMgrTest, WorkbookRoundTripKeysAndFirstRowWins) {
    // Column one is the row's number, column two its text. The second 7 loses to the first, and so
    // does 65543, which is 65536 + 7 and equals 7 in its low 16 bits. A number stored as text, the
    // number 0 and a row without a text are skipped. The numeric text 42.9 is cut to 42.
    WriteBook({
        {"SYS",
         {{N(7), T("first %d")},
          {N(7), T("second")},
          {N(65543), T("same key")},
          {T("5"), T("text number")},
          {N(0), T("zero")},
          {N(3), N(42.9)},
          {N(4)}}},
        {"NET", {{N(102), T("chat %s")}}},
    });
    LogMgr& m = LogMgr::Get();
    m.SetEnabled(true);
    // The three are 7 and 3 from the first sheet and 102 from the second.
    EXPECT_EQ(m.TextCount(), 3u);
    // The sheet name is padded to six characters, and a line end is added to the text.
    EXPECT_STREQ(m.GetTraceText(LogMgr::MakeKey(0, 7)), "[TQ SYS   ] : first %d\n");
    EXPECT_STREQ(m.GetTraceText(LogMgr::MakeKey(0, 3)), "[TQ SYS   ] : 42\n");
    EXPECT_EQ(m.GetTraceText(LogMgr::MakeKey(0, 5)), nullptr);
    EXPECT_STREQ(m.GetTraceText(LogMgr::MakeKey(1, 102)), "[TQ NET   ] : chat %s\n");
    m.SetEnabled(false);
    EXPECT_EQ(m.GetTraceText(LogMgr::MakeKey(0, 7)), nullptr);
}

TEST_F(LogMgrTest, LongSheetNameIsCutWithOneWarning) {
    WriteBook({{"PACKETS", {{N(1), T("x")}}}, {"통신", {{N(2), T("y")}}}});
    LogMgr& m = LogMgr::Get();
    m.SetEnabled(true);
    EXPECT_STREQ(m.GetTraceText(LogMgr::MakeKey(0, 1)), "[TQ PACKET] : x\n");
    EXPECT_NE(m.GetTraceText(LogMgr::MakeKey(1, 2)), nullptr);  // 4 bytes in code page 949
    // The box says in Korean that the sheet name is longer than 6 bytes and is cut off; PACKETS
    // has seven.
    EXPECT_EQ(data.BoxTexts(),
              std::vector<std::string>{"Sheet이름이 6바이트를 넘어서 짤립니다.|경고"});
}

TEST_F(LogMgrTest, MissingOrBrokenWorkbookGivesNoTexts) {
    auto good = datawriters::Workbook({{"SYS", {{N(1), T("x")}}}});
    // -1 no file; then empty, inside the header, inside the allocation table, inside the
    // directory.
    for (long cut : {-1L, 0L, 8L, 600L, 1100L}) {
        fakes::ResetDataGlobals();
        if (cut >= 0)
            data.Write("TqLog.xls", fakes::DataFixture::Cut(good, static_cast<size_t>(cut)));
        LogMgr& m = LogMgr::Get();
        m.SetEnabled(true);
        EXPECT_EQ(m.GetTraceText(LogMgr::MakeKey(0, 1)), nullptr) << cut;
        // With no text under the key there is nothing to format, so the argument goes unused.
        TracePrint(0, 1, {5});  // prints nothing, does not fail
    }
}

TEST(TraceFormat, ConversionsAreCheckedAgainstTheArguments) {
    struct Case {
        const char* text;
        std::vector<TraceArg> args;
        const char* expect;
        bool applied;
    };
    // Formatting is all or nothing: if one conversion does not fit its argument, the result is
    // false and the text is copied unchanged. In the second case 3.14159 under %5.2f becomes 3.14
    // with a leading space, and %% becomes a single percent sign.
    const std::vector<Case> cases = {
        {"op %d len %u", {102, 7u}, "op 102 len 7", true},
        {"%s=%5.2f %%", {"hp", 3.14159}, "hp= 3.14 %", true},
        {"%x %lld", {255, 9ll}, "ff 9", true},
        {"name %s", {42}, "name %s", false},  // a number where a text is expected
        {"%d %d", {1}, "%d %d", false},       // too few arguments
        {"bad %n", {1}, "bad %n", false},     // never writes through an argument
        {"%p", {"x"}, "%p", false},
        {"%*d", {3, 4}, "%*d", false},
        {"plain", {}, "plain", true},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(FormatTraceText(c.text, c.args.data(), c.args.size(), out, sizeof out), c.applied)
            << c.text;
        EXPECT_STREQ(out, c.expect) << c.text;
    }
    char tiny[8];
    // The temporary vector lives until the call ends, so its data pointer stays valid. Eight bytes
    // leave room for seven characters and the terminator.
    FormatTraceText("%s", std::vector<TraceArg>{"a long argument"}.data(), 1, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "a long ");
}

TEST_F(LogMgrTest, TracePrintWritesTheFormattedLineToTheDebuggerOutput) {
    WriteBook({{"SND", {{N(3), T("play %s")}}}});
    LogMgr::Get().SetEnabled(true);
    // Cleared after enabling, so that the two lines counted below come from the TracePrint calls.
    platform::base::ClearDebugOutput();
    TracePrint(0, 3, {"bgm.mp3"});
    TracePrint(0, 3, {17});  // the wrong kind: the text is shown as it is
    auto lines = platform::base::DebugOutputLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[TQ SND   ] : play bgm.mp3\n");
    EXPECT_EQ(lines[1], "[TQ SND   ] : play %s\n");
}

}  // namespace
