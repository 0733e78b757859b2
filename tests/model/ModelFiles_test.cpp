/*
 * Round-trips the part table and the fixed-width names through buffers in memory, written by the
 * format's writers and read back through a NetReader. Sample records are scrambled into the wide
 * or the older form and must come back equal from both. Damaged input is made by raising a count,
 * cutting the buffer short or leaving out a terminating zero.
 */
#include "model/ModelFiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/MemArchive.h"
#include "net/NetReader.h"

using namespace modelfiles;

namespace {

PartRecord Record(int64_t id, const char* a, const char* b, const char* c) {
    // The zero fill also ends the three texts, which are copied without their terminators.
    PartRecord r{};
    SetPartRecordId(r, id);
    r[8] = 0x5A;
    std::memcpy(r.data() + 32, a, std::strlen(a));
    std::memcpy(r.data() + 96, b, std::strlen(b));
    std::memcpy(r.data() + kPartThirdText, c, std::strlen(c));
    return r;
}

TEST(PartTable, BothFormsRoundTripScrambled) {
    const std::vector<PartRecord> recs = {Record(0x123456789LL, "A", "B", "C"),
                                          Record(-5, "ab", "cd", "ef")};
    for (bool wide : {true, false}) {
        Bytes b = WritePartTable(recs, wide);
        // For two records that is 8 + 560 = 568 bytes when wide and 4 + 424 = 428 in the older
        // form.
        EXPECT_EQ(b.size(), (wide ? 8u : 4u) + recs.size() * (wide ? 280u : 212u));
        // Stored scrambled: the plain id is not in the file.
        uint8_t plain[8];
        std::memcpy(plain, recs[0].data(), 8);
        EXPECT_NE(std::memcmp(b.data() + (wide ? 8 : 4), plain, 8), 0);
        NetReader r(b.data(), static_cast<int>(b.size()));
        std::vector<PartRecord> back;
        std::string error;
        ASSERT_TRUE(ReadPartTable(r, back, &error)) << error;
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back, recs) << wide;  // the older record's third text lands at 228
        EXPECT_EQ(PartRecordId(back[1]), -5);
    }
}

TEST(PartTable, CountsPastTheFileFail) {
    Bytes b = WritePartTable({Record(1, "", "", "")}, true);
    // The count sits in the second four bytes of the wide header. It now claims three records
    // where one follows.
    b[4] = 3;
    NetReader r(b.data(), static_cast<int>(b.size()));
    std::vector<PartRecord> back;
    std::string error;
    EXPECT_FALSE(ReadPartTable(r, back, &error));
    EXPECT_TRUE(back.empty());
    // Cuts of 0 to 3 bytes are too short even for the older form's header.
    for (size_t n = 0; n < 4; ++n) {
        NetReader cut(b.data(), static_cast<int>(n));
        EXPECT_FALSE(ReadPartTable(cut, back, &error));
    }
}

TEST(FixedName, StopsAtZeroAndKeepsWidthLessOne) {
    Bytes b;
    PutFixedName(b, std::string(60, 'x'), kNameBytes);
    ASSERT_EQ(b.size(), 50u);
    NetReader r(b.data(), 50);
    EXPECT_EQ(ReadFixedName(r, kNameBytes), std::string(49, 'x'));
    uint8_t raw[50];
    std::memset(raw, 'y', 50);
    NetReader r2(raw, 50);
    EXPECT_EQ(ReadFixedName(r2, kNameBytes).size(), 49u);  // no zero: cut, never past the field
}

}  // namespace
