// The title table read from Byulho.cfg: keys, the later duplicate, the title items that share a
// type, and files that end early or are missing.
#include "framework/ByulhoDataMgt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakes/DataFixture.h"
#include "framework/MemArchive.h"

namespace {

// Only the key and the frame count vary between records. The other values are fixed, and the first
// test checks them again after the read.
TitleRecord Rec(int32_t code, int32_t number, int32_t frames = 4) {
    return MakeTitleRecord(code, number, frames, 200, 100, 3, 10, 2.0f);
}

class TitleTableTest : public ::testing::Test {
protected:
    // The instance behind Get outlives a test, so it is dropped on both sides; otherwise a table
    // loaded by one test would answer in the next.
    void SetUp() override { ByulhoDataMgt::DestroyForTests(); }
    void TearDown() override { ByulhoDataMgt::DestroyForTests(); }
    void WriteTable(const std::vector<uint8_t>& bytes) {
        data_.Write("datas/Scriptor/Byulho.cfg", bytes);
    }
    fakes::DataFixture data_;
};

TEST_F(TitleTableTest, RecordsAreStoredScrambledAndReadBackByKey) {
    const std::vector<uint8_t> file = BuildTitleTable({Rec(kTitleCodeType0, 1)});
    // The file is a 4-byte count followed by records of fixed size, which is why the body below
    // starts at offset 4.
    ASSERT_EQ(file.size(), 4u + kTitleRecordSize);
    // The stored bytes are not the clear ones; unscrambling gives them back.
    std::vector<uint8_t> body(file.begin() + 4, file.end());
    EXPECT_NE(std::memcmp(body.data(), Rec(kTitleCodeType0, 1).raw.data(), kTitleRecordSize), 0);
    // Scrambling undoes itself: the same call that hid the bytes gives the clear record back.
    ScrambleConfigData(body.data(), kTitleRecordSize);
    EXPECT_EQ(std::memcmp(body.data(), Rec(kTitleCodeType0, 1).raw.data(), kTitleRecordSize), 0);

    WriteTable(file);
    ByulhoDataMgt t(".");
    const TitleRecord* r = t.Find(kTitleCodeType0, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frameCount, 4);
    EXPECT_EQ(r->alphaA, 200);
    EXPECT_EQ(r->alphaB, 100);
    EXPECT_EQ(r->iconType, 3);
    EXPECT_EQ(r->firstFrame, 10);
    EXPECT_FLOAT_EQ(r->period, 2.0f);
    // Both halves of the key have to match: the right code with another number, or the right
    // number with another code, finds nothing.
    EXPECT_EQ(t.Find(kTitleCodeType0, 2), nullptr);
    EXPECT_EQ(t.Find(kTitleCodeType1, 1), nullptr);
    EXPECT_TRUE(data_.BoxTexts().empty());
}

TEST_F(TitleTableTest, ALaterDuplicateKeyWinsAndTitleItemsListTheirTypeInNumberOrder) {
    WriteTable(BuildTitleTable({Rec(kTitleCodeType0, 7, 1), Rec(kTitleCodeType0, 2),
                                Rec(kTitleCodeType1, 1), Rec(kTitleCodeType0, 7, 9), Rec(0, 5)}));
    ByulhoDataMgt t(".");
    // Five records go in, but two share the key of type 0 and number 7. One entry is left for
    // them, with the 9 frames of the later record instead of 1.
    EXPECT_EQ(t.Size(), 4u);
    ASSERT_NE(t.Find(kTitleCodeType0, 7), nullptr);
    EXPECT_EQ(t.Find(kTitleCodeType0, 7)->frameCount, 9);

    struct Case {
        int64_t item;
        std::vector<int32_t> numbers;
    };
    // Two item ids lead to each type. The type 0 records were written as 7, 2, 7 and come back as
    // 2, 7. The third pair has a type without records in this table, so its list is empty.
    const Case cases[] = {
        {1008000189, {2, 7}}, {1008000200, {2, 7}}, {1008000191, {1}}, {1008000201, {1}},
        {1008000192, {}},     {1008000202, {}},     {1234, {5}},  // no type: code 0
    };
    for (const Case& c : cases) {
        std::vector<const TitleRecord*> out{nullptr};  // cleared first
        EXPECT_EQ(t.ListTitles(c.item, out), static_cast<int>(c.numbers.size())) << c.item;
        std::vector<int32_t> got;
        for (const TitleRecord* r : out)
            got.push_back(r->number);
        EXPECT_EQ(got, c.numbers) << c.item;
    }
}

TEST_F(TitleTableTest, FilesThatEndEarlyKeepTheirWholeRecords) {
    const std::vector<uint8_t> two =
        BuildTitleTable({Rec(kTitleCodeType0, 1), Rec(kTitleCodeType0, 2)});
    std::vector<uint8_t> huge = BuildTitleTable({Rec(kTitleCodeType0, 1)});
    const uint32_t all = 0xFFFFFFFFu;
    // Overwrites the count while the body still holds one record, so the reader has to stop at the
    // end of the data and not trust the count.
    std::memcpy(huge.data(), &all, 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
        bool logged;
    };
    // A record is kept only if all its bytes are there. The cut 50 bytes into the second record
    // keeps the first, and a file of just the count keeps none. None of these cases shows a box;
    // the early end is only logged.
    const Case cases[] = {
        {"empty file", {}, 0, true},
        {"cut count", {1, 0}, 0, true},
        {"count only", fakes::DataFixture::Cut(two, 4), 0, true},
        {"cut last record", fakes::DataFixture::Cut(two, 4 + kTitleRecordSize + 50), 1, true},
        {"count of 2^32-1", huge, 1, true},
        {"whole", two, 2, false},
    };
    for (const Case& c : cases) {
        // Each case has its own fixture, so a log line from a cut file cannot be found again by
        // the whole file, which expects none.
        fakes::DataFixture fixture;
        fixture.Write("datas/Scriptor/Byulho.cfg", c.bytes);
        ByulhoDataMgt t(".");
        EXPECT_EQ(t.Size(), c.kept) << c.what;
        EXPECT_EQ(fixture.LogContains("Byulho.cfg ends early"), c.logged) << c.what;
        EXPECT_TRUE(fixture.BoxTexts().empty()) << c.what;
    }
}

TEST_F(TitleTableTest, AMissingFileShowsOneBoxAndLeavesTheTableEmpty) {
    // The root has to be set before the first Get, because that call is the one that loads the
    // table.
    ByulhoDataMgt::SetInstallRootSource([] { return std::string("nowhere\\"); });
    ByulhoDataMgt& t = ByulhoDataMgt::Get();
    ByulhoDataMgt::Get();
    EXPECT_EQ(&t, &ByulhoDataMgt::Get());  // kept, never read again
    EXPECT_EQ(ByulhoDataMgt::GetInstance(), &t);
    ByulhoDataMgt::SetInstallRootSource(nullptr);
    EXPECT_EQ(t.Size(), 0u);
    // Several Get calls were made, yet there is one box: the failed load is not tried again.
    EXPECT_EQ(data_.BoxTexts(),
              std::vector<std::string>{
                  "[File: Byulho][Line: 29]\n[Note : nowhere\\datas\\Scriptor\\Byulho.cfg]|ERROR"});
}

}  // namespace
