// The layout reader over a written file and the error collector's boxes, lines and file.
#include <gtest/gtest.h>

#include <string>

#include "fakes/LogCapture.h"
#include "framework/XMLParser.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

// The assertion returns from this helper alone, so after a failed write the test goes on, with the
// failure recorded.
void WriteText(const std::string& path, const std::string& s) {
    ASSERT_TRUE(platform::fs::WriteWholeFile(path, s.data(), s.size()));
}

TEST(XMLParser, ReadsTheLayoutTagsAndIgnoresOthers) {
    fakes::LogCapture log;
    // Longer than the record's name field, so the read has to cut it: 400 characters go in and 255
    // are kept.
    const std::string longText(400, 'n');
    WriteText("layout.xml",
              "<layout><window><type>3</type><name>" + longText +
                  "</name><texname>bg.bmp</texname><cb>1</cb><cesc>0</cesc><back>yes</back>"
                  "<visible>1</visible><posx>-5</posx><posy>17</posy><sizex>200</sizex>"
                  "<sizey>90</sizey><text>Hello</text><color>255</color><unknown>9</unknown>"
                  "</window></layout>");
    WindowLayoutRecord r;
    ASSERT_TRUE(XMLParser().ReadLayout("layout.xml", r));
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(std::string(r.name), std::string(255, 'n'));  // bounded by the field
    EXPECT_STREQ(r.texName, "bg.bmp");
    // The four flags are in the order cb, cesc, back, visible.
    EXPECT_EQ(r.flags[0], 1);
    EXPECT_EQ(r.flags[1], 0);
    EXPECT_EQ(r.flags[2], 0);  // only the text "1" sets a flag
    EXPECT_EQ(r.flags[3], 1);
    EXPECT_EQ(r.x, -5);
    EXPECT_EQ(r.y, 17);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 90);
    EXPECT_STREQ(r.text, "Hello");
    EXPECT_EQ(r.color, 255);

    // An unclosed document and a missing file both give false, so a caller has to check the result
    // before using the record.
    WriteText("broken.xml", "<layout><window>");
    EXPECT_FALSE(XMLParser().ReadLayout("broken.xml", r));
    EXPECT_FALSE(XMLParser().ReadLayout("missing.xml", r));
}

class ErrorCollectorTest : public ::testing::Test {
protected:
    // The handler stores each request before it answers, and it reads the answer member at the
    // time of the box, so a test can change the reply midway.
    void SetUp() override {
        ResetErrorCollector();
        platform::base::SetMessageBoxHandler([this](const platform::base::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer(r);
        });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture and must be removed before the fixture is
        // gone.
        platform::base::SetMessageBoxHandler(nullptr);
        ResetErrorCollector();
    }
    std::vector<platform::base::MessageBoxRequest> boxes;
    // OK to every box unless a test replaces it.
    std::function<int(const platform::base::MessageBoxRequest&)> answer =
        [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; };
    fakes::LogCapture log_;
};

TEST_F(ErrorCollectorTest, AsksAtTheHundredthLineAndStopsOnCancel) {
    // Code 0 means no error: nothing is stored and no box is shown.
    EXPECT_FALSE(ReportError(0, "n", "f"));
    EXPECT_TRUE(StoredErrorLines().empty());
    // The first box is cancelled: no more per-error boxes, lines still gathered.
    answer = [](const platform::base::MessageBoxRequest& r) {
        // Cancels the per-error box but accepts the save box, so the two kinds of cancel can be
        // told apart.
        return r.caption == "ERROR" ? platform::base::IDCANCEL : platform::base::IDOK;
    };
    EXPECT_FALSE(ReportError(1, "note", "a.cpp"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ERROR");
    // The box and the stored line are built separately: they carry different line numbers, 19 and
    // 28, and only the box has the "Note :" label.
    EXPECT_NE(boxes[0].text.find("[File: a.cpp][Line: 19]\n[Note : note]\n"), std::string::npos);
    EXPECT_EQ(StoredErrorLines()[0], "[File: a.cpp][Line: 28]\n[note]\n");
    // Adds 98 lines to the one already stored, which makes 99, one short of the threshold.
    for (int i = 2; i <= 99; ++i)
        ReportError(1, "n", "f");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(NextErrorThreshold(), 100);
    ReportError(1, "n", "f");  // the 100th
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "SAVE ERROR MESSAGE");
    EXPECT_NE(boxes[1].text.find("100"), std::string::npos);
    EXPECT_EQ(NextErrorThreshold(), 200);
    ReportError(1, "n", "f");  // the 101st asks nothing
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(StoredErrorLines().size(), 101u);
}

TEST_F(ErrorCollectorTest, CancelAtTheThresholdEndsReporting) {
    // The opposite choice: each per-error box is accepted and only the save question is cancelled.
    answer = [](const platform::base::MessageBoxRequest& r) {
        return r.caption == "SAVE ERROR MESSAGE" ? platform::base::IDCANCEL : platform::base::IDOK;
    };
    for (int i = 1; i < 100; ++i)
        EXPECT_TRUE(ReportError(1, "n", "f"));
    // The 100th report brings the save question. Its cancel makes this call return false and turns
    // the per-error boxes off.
    EXPECT_FALSE(ReportError(1, "n", "f"));
    EXPECT_FALSE(ErrorBoxesShown());
}

TEST_F(ErrorCollectorTest, SaveWritesTheStampAndLinesThenEmpties) {
    ReportError(1, "first", "x.cpp");
    ReportError(1, "second", "y.cpp");
    SaveErrorLog();
    EXPECT_TRUE(StoredErrorLines().empty());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::fs::ReadWholeFile("Error.evs", bytes));
    const std::string text(bytes.begin(), bytes.end());
    // The stamp holds the Korean word for year, searched for as the bytes of this source file.
    EXPECT_NE(text.find("년 "), std::string::npos);
    // The lines follow one another in the order reported, with nothing between them.
    EXPECT_NE(text.find("[File: x.cpp][Line: 28]\n[first]\n[File: y.cpp][Line: 28]\n[second]\n"),
              std::string::npos);
    // The first file is removed so that the check below can only find one written by the second
    // save.
    platform::fs::DeleteFile("Error.evs");
    SaveErrorLog();  // nothing stored: no file
    EXPECT_FALSE(platform::fs::Exists("Error.evs"));
}

}  // namespace
