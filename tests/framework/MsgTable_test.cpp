/*
 * Checks lookups of texts by row number in table files that the tests write through a data
 * fixture, using a new table or one of the two global ones. A number with a row gives that row's
 * text, cut to 511 bytes. A row that an existing file does not hold gives an empty text, while a
 * file that is gone gives a placeholder with the number in it.
 */
#include "framework/MsgTable.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fakes/DataFixture.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

// Ids start at 100 so that an id cannot be mistaken for its row number: row 7 has id 107 and the
// text "text 7".
std::vector<datawriters::TextRow> Rows(size_t n) {
    std::vector<datawriters::TextRow> rows(n);
    for (size_t i = 0; i < n; ++i)
        rows[i] = {static_cast<int32_t>(i + 100), "text " + std::to_string(i)};
    return rows;
}

class MsgTableTest : public ::testing::Test {
protected:
    fakes::DataFixture data;
};

TEST_F(MsgTableTest, RowsRoundTripByPositionWithAnyStride) {
    for (uint32_t cells : {2u, 3u, 5u}) {
        auto rows = Rows(MsgTable::kEntryCount);
        rows[9191].text = "last";
        rows[7].text = std::string("Xin ch\xe0o");
        data.Write("trmsg.cfg", datawriters::TextTableFile(rows, cells));
        MsgTable t;
        t.SetFileName("trmsg.cfg");
        EXPECT_STREQ(t.GetText(7), "Xin ch\xe0o") << cells;
        EXPECT_EQ(t.GetId(7), 107);
        EXPECT_STREQ(t.GetText(2), "text 2");
        EXPECT_STREQ(t.GetText(9191), "last");
        // Above the table: an empty text, never null, and writing into it harms nothing.
        char* out = t.GetText(9192);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, "");
        safe_sprintf(out, 512, "composed");
        EXPECT_STREQ(t.GetText(100000), "");
    }
}

TEST_F(MsgTableTest, ScratchEntriesAndClear) {
    // 1100 rows put a real row behind number 1023, so the empty text below comes from the table
    // and not from a short file. Its id 1024 also differs from the file's 1123.
    data.Write("trmsg.cfg", datawriters::TextTableFile(Rows(1100)));
    MsgTable t;
    t.SetFileName("trmsg.cfg");
    EXPECT_STREQ(t.GetText(1023), "");  // scratch until Clear
    EXPECT_EQ(t.GetId(1023), 1024);
    safe_sprintf(t.GetText(1022), 512, "you got %d", 5);
    EXPECT_STREQ(t.GetText(1022), "you got 5");
    t.Clear();
    EXPECT_STREQ(t.GetText(1023), "text 1023");
}

TEST_F(MsgTableTest, LongCellsAreCutAndMissingFilesShowPlaceholders) {
    auto rows = Rows(3);
    rows[1].text = std::string(600, 'x');  // the writer keeps 511
    data.Write("Intermsg.cfg", datawriters::TextTableFile(rows));
    MsgTable t;
    t.SetFileName("Intermsg.cfg");
    EXPECT_EQ(std::strlen(t.GetText(1)), 511u);

    // A cell of 512 bytes with no NUL, written past the writer: still 511 and terminated.
    datawriters::Bytes raw = datawriters::TextTableFile(Rows(1));
    // The 8 leading bytes, two header cells of 512 bytes and the row's id cell come first, so the
    // text cell of row 0 starts at byte 1544.
    std::memset(raw.data() + 8 + 1024 + 512, 'y', 512);
    data.Write("full.cfg", raw);
    MsgTable full;
    full.SetFileName("full.cfg");
    EXPECT_EQ(std::strlen(full.GetText(0)), 511u);

    platform::fs::DeleteFile("Intermsg.cfg");
    MsgTable gone;
    gone.SetFileName("Intermsg.cfg");
    EXPECT_STREQ(gone.GetText(57), "Message(57)");
}

TEST_F(MsgTableTest, BrokenFilesGiveEmptyTexts) {
    const datawriters::Bytes good = datawriters::TextTableFile(Rows(4));
    datawriters::Bytes hugeStride = good;
    // This is the high byte of a little-endian number, so 2 becomes 0xFF000002 and the offset of
    // row 2 no longer fits in 32 bits.
    hugeStride[3] = 0xFF;  // cells per row of four thousand million
    struct Case {
        const char* what;
        datawriters::Bytes bytes;
        uint32_t number;
        const char* expect;
    };
    // A text cut off by the end of the file is kept as far as it goes: three bytes of "text 0"
    // give "tex". Row 3000 is absent from a four-row file, but the file exists, so no placeholder
    // appears.
    const std::vector<Case> cases = {
        {"empty", {}, 1, ""},
        {"inside the count", fakes::DataFixture::Cut(good, 3), 0, ""},
        {"inside a header cell", fakes::DataFixture::Cut(good, 600), 0, ""},
        {"inside the id cell", fakes::DataFixture::Cut(good, 1032 + 100), 0, ""},
        {"inside the text", fakes::DataFixture::Cut(good, 1032 + 512 + 3), 0, "tex"},
        {"row past the end", good, 3000, ""},
        {"huge stride", hugeStride, 2, ""},
        {"good", good, 3, "text 3"},
    };
    for (const Case& c : cases) {
        data.Write("t.cfg", c.bytes);
        MsgTable t;
        t.SetFileName("t.cfg");
        EXPECT_STREQ(t.GetText(c.number), c.expect) << c.what;
    }
}

TEST_F(MsgTableTest, TheTwoGlobalTablesUseTheirFiles) {
    EXPECT_STREQ(MainTextTable().FileName(), "trmsg.cfg");
    EXPECT_STREQ(InterfaceTextTable().FileName(), "Intermsg.cfg");
    // Only one of the two files is written, so number 57 shows a row's text in one table and the
    // placeholder in the other.
    data.Write("trmsg.cfg", datawriters::TextTableFile(Rows(60)));
    EXPECT_STREQ(MainTextTable().GetText(57), "text 57");
    EXPECT_STREQ(InterfaceTextTable().GetText(57), "Message(57)");
}

TEST_F(MsgTableTest, TextsByNumberAreNeverNullOutsideTheTables) {
    data.Write("trmsg.cfg", datawriters::TextTableFile(Rows(60)));
    EXPECT_STREQ(MainText(57), "text 57");
    EXPECT_STREQ(InterfaceText(57), "Message(57)");
    // A number from a packet or a table row may be negative or past the last entry.
    for (int number : {-1, -9192, 9192, 1 << 30}) {
        ASSERT_NE(MainText(number), nullptr) << number;
        EXPECT_STREQ(MainText(number), "") << number;
        ASSERT_NE(InterfaceText(number), nullptr) << number;
        EXPECT_STREQ(InterfaceText(number), "") << number;
    }
}

}  // namespace
