/*
 * Checks the cooldown table loader by writing files with a test writer and loading them through
 * the same global entry point each time. Records are turned into text rows, wrapped with a code, a
 * row count and titles, and written to Cooltime.cfg; the loaded table is then compared with the
 * source. The table, the quit count and the box texts are shared state, so Load resets the data
 * globals before it writes and reads. Damaged files and a missing file are covered at the end.
 */
#include "framework/CoolTime.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fakes/DataFixture.h"
#include "framework/DataHooks.h"
#include "platform/fs/FileSystem.h"

namespace {

using datawriters::CoolTimeFileContent;

// The copy into name has no bound, so the text has to fit the field. The seven values run from
// -3000 to 3000 in steps of 1000, which covers negative, zero and positive numbers.
CoolTimeRecord Record(int64_t id, const char* name, uint8_t b) {
    CoolTimeRecord r;
    r.id = id;
    std::strcpy(r.name, name);
    r.byteValue = b;
    for (int i = 0; i < 7; ++i)
        r.values[i] = (i - 3) * 1000;
    return r;
}

CoolTimeFileContent Content(const std::vector<CoolTimeRecord>& records) {
    CoolTimeFileContent s;
    s.titles = {"ID", "KIND", "NAME", "T1", "T2", "T3", "T4", "T5", "T6", "T7"};
    for (const auto& r : records)
        s.rows.push_back(datawriters::CoolTimeRow(r));
    return s;
}

class CoolTimeTest : public ::testing::Test {
protected:
    void Load(const datawriters::Bytes& b) {
        // Reset comes first, so rows of an earlier load cannot pass for rows of this one.
        fakes::ResetDataGlobals();
        data.Write("Cooltime.cfg", b);
        LoadCoolTimeTable();
    }
    fakes::DataFixture data;
};

TEST_F(CoolTimeTest, RowsRoundTripFieldByField) {
    // The first id does not fit in 32 bits, the second is negative and has an empty name, and the
    // byte values include both ends, 0 and 255.
    std::vector<CoolTimeRecord> src = {Record(9000000000123LL, "H\xe1\xbb\x93i sinh", 7),
                                       Record(-4, "", 255), Record(1, "x", 0)};
    Load(datawriters::CoolTimeFile(Content(src)));
    const auto& t = CoolTimeTable();
    ASSERT_EQ(t.size(), src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_EQ(t[i].id, src[i].id);
        EXPECT_STREQ(t[i].name, src[i].name);
        EXPECT_EQ(t[i].byteValue, src[i].byteValue);
        for (int v = 0; v < 7; ++v)
            EXPECT_EQ(t[i].values[v], src[i].values[v]);
    }
    // The lookup returns a pointer into the table itself, not to a copy.
    EXPECT_EQ(FindCoolTimeRecord(-4), &t[1]);
    EXPECT_EQ(FindCoolTimeRecord(2), nullptr);
    EXPECT_TRUE(data.BoxTexts().empty());
}

TEST_F(CoolTimeTest, FieldsAreBoundedAndConvertedLikeTheCLibrary) {
    CoolTimeFileContent s = Content({});
    // Numbers are read up to the first character that does not belong, so " -12abc" gives -12,
    // while "" and "x" give 0. The byte keeps the low 8 bits: 300 becomes 44. The 70-character
    // name is cut to 63 and its terminator.
    s.rows.push_back(
        {" -12abc", "300", std::string(70, 'n'), "", "x", "+5", "2147483648", "7", "8", "9"});
    Load(datawriters::CoolTimeFile(s));
    ASSERT_EQ(CoolTimeTable().size(), 1u);
    const CoolTimeRecord& r = CoolTimeTable()[0];
    EXPECT_EQ(r.id, -12);
    EXPECT_EQ(r.byteValue, 300 & 0xFF);
    EXPECT_EQ(std::strlen(r.name), 63u);
    EXPECT_EQ(r.values[0], 0);
    EXPECT_EQ(r.values[1], 0);
    EXPECT_EQ(r.values[2], 5);
}

TEST_F(CoolTimeTest, BrokenFiles) {
    const datawriters::Bytes good =
        datawriters::CoolTimeFile(Content({Record(1, "a", 1), Record(2, "b", 2)}));
    CoolTimeFileContent zero = Content({Record(1, "a", 1)});
    // The count field includes the title row. So 1 announces no data rows although one is present,
    // and 0 must not wrap to a huge number when the title row is taken off.
    zero.rowCountField = 0;
    CoolTimeFileContent one = Content({Record(1, "a", 1)});
    one.rowCountField = 1;
    CoolTimeFileContent huge = Content({Record(1, "a", 1)});
    huge.rowCountField = 0xFFFFFFFF;
    CoolTimeFileContent wrongCode = Content({Record(1, "a", 1)});
    wrongCode.code = 4689;
    struct Case {
        const char* what;
        datawriters::Bytes bytes;
        size_t rows;
        bool errorBox;
    };
    // A cut inside the last row still yields that row, so two rows are kept. Of these files only
    // the empty one raises the error box; the others end quietly with what was read.
    const std::vector<Case> cases = {
        {"empty", {}, 0, true},
        {"inside the code", fakes::DataFixture::Cut(good, 3), 0, false},
        {"inside the titles", fakes::DataFixture::Cut(good, 20), 0, false},
        {"inside the second row", fakes::DataFixture::Cut(good, good.size() - 5), 2, false},
        {"row count 0", datawriters::CoolTimeFile(zero), 0, false},
        {"row count 1", datawriters::CoolTimeFile(one), 0, false},
        {"row count 2^32 - 1", datawriters::CoolTimeFile(huge), 1, false},
        {"wrong code", datawriters::CoolTimeFile(wrongCode), 0, false},
    };
    for (const Case& c : cases) {
        Load(c.bytes);
        EXPECT_EQ(CoolTimeTable().size(), c.rows) << c.what;
        EXPECT_EQ(!data.BoxTexts().empty(), c.errorBox) << c.what;
    }
    // 4294967294 is the written 2^32 - 1 less the title row.
    EXPECT_TRUE(data.LogContains("Cooltime.cfg: 4294967294 rows announced, 1 present"));

    fakes::ResetDataGlobals();
    // The file left by the last case has to go, or the load would find it and never reach the
    // missing-file path.
    platform::fs::DeleteFile("Cooltime.cfg");
    LoadCoolTimeTable();
    EXPECT_EQ(data.BoxTexts(), std::vector<std::string>{"CoolTime.Cfg file Error|Error"});
    EXPECT_EQ(QuitRequestCount(), 1);
    EXPECT_TRUE(platform::fs::Exists("Cooltime.cfg"));  // created empty, as the shared open does
}

}  // namespace
