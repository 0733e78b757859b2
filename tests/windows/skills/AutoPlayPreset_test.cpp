/*
 * Checks how auto-play presets pass between raw bytes, the four in-memory records and a file on
 * disk. Test files are assembled by hand from a version word and four equal records, then parsed,
 * written back in the current layout, or loaded and saved by login id and character slot. Field
 * offsets are literal numbers here, so a shift in the reader's or writer's layout fails instead of
 * moving the expectation with it. A save needs the store that the load returned, since that
 * carries the file name.
 */
#include "windows/skills/AutoPlayPreset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fakes/InterfaceWindowFakes.h"
#include "platform/fs/FileSystem.h"

namespace {

// The read's result is dropped, so callers have to compare the size or content they get.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    platform::fs::ReadWholeFile(path, b);
    return b;
}
// A failed ASSERT leaves just this helper, and the calling test still runs on.
void Put(const std::string& path, const std::vector<uint8_t>& b) {
    ASSERT_TRUE(platform::fs::WriteWholeFile(path, b.data(), b.size()));
}
// The type of value decides how many bytes are written, which is why callers spell out
// uint64_t{...} or 40.0f: a plain 501501 would fill four bytes of an eight-byte id. The offset
// counts from the start of the file, not of a record.
template <class T>
void At(std::vector<uint8_t>& b, size_t offset, T value) {
    std::memcpy(b.data() + offset, &value, sizeof value);
}

// A file of the version with record size `record`: record k carries fields from every era of
// the layout (k + 1 in each) and a reserved byte, so a reader that misplaces a field or drops
// reserved bytes shows.
std::vector<uint8_t> MakeFile(uint32_t version, size_t record) {
    // With 1392-byte records this makes 4 + 4 * 1392 = 5572 bytes.
    std::vector<uint8_t> b(4 + 4 * record, 0);
    At(b, 0, version);
    for (size_t k = 0; k < 4; ++k) {
        // Records follow the version word without gaps: with 1392-byte records, record 2 starts at
        // 4 + 2784 = 2788.
        const size_t r = 4 + k * record;
        const auto v = static_cast<int32_t>(k + 1);
        b[r + 0] = 0;                                       // heal mode
        At(b, r + 4, 40.0f + static_cast<float>(k));        // huntRange
        At(b, r + 20, uint64_t{501501});                    // buffIds[0]
        // Six bytes, so that the terminator is copied along with the five letters.
        std::memcpy(b.data() + r + 169, "hello", 6);        // chatLines[0]
        b[r + 1183 + 8] = 1;                                // pickFilter[8]
        At(b, r + 1224, v);                                 // elixirMinCombo
        b[r + 2] = 0x5A;                                    // reserved
        // The oldest record ends at 1232, so without this guard these fields would land in the
        // next record, and for the last one beyond the buffer.
        if (record > 1232) {
            At(b, r + 1240, v * 10);                        // rebirthCount
            At(b, r + 1244 + 8 * 12, uint64_t{1000000148});  // supplyItems[12]
            b[r + 1360 + 8] = 1;                            // premiumFlags[8]
        }
        // Only the 1392-byte record has room for these last four bytes, 1388 to 1391.
        if (record > 1388)
            At(b, r + 1388, v + 5);                         // hpPotionPace
    }
    return b;
}

TEST(AutoPlayPresetFile, EveryVersionReadsItsOwnFields) {
    struct Case {
        uint32_t version;
        size_t record;
        bool premium, pace;
    };
    // Version 104 adds 156 bytes to the record of 103, and 105 adds four more; 106 has the same
    // size and fields as 105.
    const Case cases[] = {{103, 1232, false, false},
                          {104, 1388, true, false},
                          {105, 1392, true, true},
                          {106, 1392, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> b = MakeFile(c.version, c.record);
        AutoPlayPresetFile f;
        ASSERT_TRUE(ReadAutoPlayPresetFile(b.data(), b.size(), &f));
        for (int k = 0; k < 4; ++k) {
            const AutoPlayPreset& p = f.records[k];
            EXPECT_EQ(p.huntRange, 40.0f + static_cast<float>(k));
            EXPECT_EQ(p.buffIds[0], 501501u);
            EXPECT_STREQ(p.chatLines[0], "hello");
            EXPECT_EQ(p.pickFilter[8], 1);
            EXPECT_EQ(p.elixirMinCombo, k + 1);
            // A field that the version lacks must come out as zero: record 2 gives 30 from version
            // 104 but 0 from 103.
            EXPECT_EQ(p.rebirthCount, c.premium ? (k + 1) * 10 : 0);
            EXPECT_EQ(p.supplyItems[12], c.premium ? 1000000148u : 0u);
            EXPECT_EQ(p.premiumFlags[8], c.premium ? 1 : 0);
            // MakeFile stored v + 5 with v = k + 1, hence k + 6.
            EXPECT_EQ(p.hpPotionPace, c.pace ? k + 6 : 0);
        }
    }
}

TEST(AutoPlayPresetFile, ShortUnknownAndEmptyFilesReadNothing) {
    const std::vector<uint8_t> full = MakeFile(105, 1392);
    const std::vector<uint8_t> old = MakeFile(103, 1232);
    const std::vector<uint8_t> unknown = MakeFile(107, 1392);
    struct Case {
        const std::vector<uint8_t>* bytes;
        size_t size;
    };
    // The sizes cover no data, part of the version word, the word with no records, and a last
    // record one byte short. The final case has a full-size body, so its version alone must cause
    // the refusal.
    const Case cases[] = {{&full, 0}, {&full, 3}, {&full, 4}, {&full, full.size() - 1},
                          {&old, old.size() - 1}, {&unknown, unknown.size()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        AutoPlayPresetFile f;
        // Slot 1's defaults act as a marker: had a refused read still copied record 1, huntRange
        // would be 41 instead of 0.
        ClearAutoPlayPresets(&f, 1);
        EXPECT_FALSE(ReadAutoPlayPresetFile(c.bytes->data(), c.size, &f));
        EXPECT_EQ(f.records[1].huntAttack, 1);
        EXPECT_EQ(f.records[1].huntRange, 0.0f);
        EXPECT_EQ(f.records[0].huntAttack, 0);
    }
}

TEST(AutoPlayPresetFile, WriteKeepsReservedBytesAndTerminatesFullLines) {
    std::vector<uint8_t> b = MakeFile(104, 1388);
    // The offset is record 0's second chat line: 4 for the version word, 169 to the first line and
    // 78 past it.
    std::memset(b.data() + 4 + 169 + 78, 'x', 78);  // a second line with no end in its 78 bytes
    AutoPlayPresetFile f;
    ASSERT_TRUE(ReadAutoPlayPresetFile(b.data(), b.size(), &f));
    // The last of the 78 bytes has to give way to the terminator.
    EXPECT_EQ(std::strlen(f.records[0].chatLines[1]), 77u);
    const std::vector<uint8_t> out = WriteAutoPlayPresetFile(f);
    // The input was version 104, so each record grows from 1388 to 1392 bytes on the way out.
    ASSERT_EQ(out.size(), 4u + 4u * 1392u);
    uint32_t version = 0;
    std::memcpy(&version, out.data(), 4);
    EXPECT_EQ(version, 105u);
    for (size_t k = 0; k < 4; ++k) {
        // Record 1's reserved byte was at 1394 in the input and must now be at 1398, so copying
        // the old file through unchanged would fail.
        EXPECT_EQ(out[4 + k * 1392 + 2], 0x5A);  // reserved
        EXPECT_EQ(out[4 + k * 1392 + 0], 0);     // heal mode stays
    }
}

TEST(AutoPlayPresetFile, NamesOnlyForLoginIdsThatNameAFile) {
    EXPECT_EQ(AutoPlayPresetFileName("TEST"), "TEST.aut");
    // Path separators, a drive colon, leading dots and a control character must all give the empty
    // name, which SaveAutoPlayPresets answers with false.
    for (const char* bad : {"", "a/b", "a\\b", "c:x", "..x", "a\x01"})
        EXPECT_EQ(AutoPlayPresetFileName(bad), "") << bad;
    EXPECT_EQ(AutoPlayPresetFileName(nullptr), "");
}

TEST(AutoPlayPresetFile, RangeFloorTakesLowValuesAndNotANumber) {
    AutoPlayPreset p;
    p.huntRange = 19.9f;
    // Comparisons with a NaN are false, so a plain "less than 20" test would let it through; the
    // floor has to catch it as well.
    p.partyRadius = std::numeric_limits<float>::quiet_NaN();
    ApplyAutoPlayRangeFloor(&p);
    EXPECT_EQ(p.huntRange, 20.0f);
    EXPECT_EQ(p.partyRadius, 20.0f);
    p.huntRange = 20.5f;
    ApplyAutoPlayRangeFloor(&p);
    EXPECT_EQ(p.huntRange, 20.5f);
}

class AutoPlayPresetFiles : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so this guard is in place before a body uses a bare
    // name like TEST.aut.
    fakes::ScopedWorkDir dir;
};

TEST_F(AutoPlayPresetFiles, NewAccountHasTheCurrentSlotsDefaultsOnly) {
    AutoPlayPresetFile f;
    const AutoPlayPresetStore store = LoadAutoPlayPresets("TEST", 2, &f);
    EXPECT_EQ(store.fileName, "TEST.aut");
    EXPECT_FALSE(store.fileRead);
    const AutoPlayPreset& p = f.records[2];
    EXPECT_EQ(p.huntAttack, 1);
    EXPECT_EQ(p.huntOn, 1);
    EXPECT_EQ(p.hpPotionOn, 1);
    EXPECT_EQ(p.mpPotionOn, 1);
    EXPECT_EQ(p.pickUp, 0);
    EXPECT_EQ(p.chatOn, 0);
    // Defaults go to slot 2's record alone; the others stay cleared.
    EXPECT_EQ(f.records[0].huntAttack, 0);
    EXPECT_FALSE(platform::fs::Exists("TEST.aut"));  // loading makes no file
}

TEST_F(AutoPlayPresetFiles, SaveChangesTheCurrentRecordAndKeepsTheOtherThree) {
    const std::vector<uint8_t> original = MakeFile(105, 1392);
    Put("TEST.aut", original);
    AutoPlayPresetFile f;
    const AutoPlayPresetStore store = LoadAutoPlayPresets("TEST", 2, &f);
    ASSERT_TRUE(store.fileRead);
    f.records[2].pickUp = 1;
    f.records[2].hpPotionMin = 7;
    ASSERT_TRUE(SaveAutoPlayPresets(store, f));
    const std::vector<uint8_t> saved = Bytes("TEST.aut");
    ASSERT_EQ(saved.size(), 4u + 4u * 1392u);
    // Whole records are compared, reserved bytes included, so even a field rewritten with a
    // default would show.
    for (size_t k : {0u, 1u, 3u})
        EXPECT_EQ(std::memcmp(saved.data() + 4 + k * 1392, original.data() + 4 + k * 1392, 1392), 0)
            << k;
    // pickUp lies 147 bytes into a record, and hpPotionMin, checked next, 1200 bytes in.
    EXPECT_EQ(saved[4 + 2 * 1392 + 147], 1);
    int32_t min = 0;
    std::memcpy(&min, saved.data() + 4 + 2 * 1392 + 1200, 4);
    EXPECT_EQ(min, 7);
    // Slot 0 and slot 2 of the same account read their own records again.
    AutoPlayPresetFile again;
    // The slot does not limit what is loaded: opening as slot 0 still brings in record 2 with its
    // change.
    LoadAutoPlayPresets("TEST", 0, &again);
    EXPECT_EQ(again.records[0].pickUp, 0);
    EXPECT_EQ(again.records[2].pickUp, 1);
}

TEST_F(AutoPlayPresetFiles, AnUnreadableFileStaysUntilTheSave) {
    std::vector<uint8_t> cut = MakeFile(105, 1392);
    // The version word survives the cut, so the file is refused for its length.
    cut.resize(100);
    Put("TEST.aut", cut);
    AutoPlayPresetFile f;
    const AutoPlayPresetStore store = LoadAutoPlayPresets("TEST", 0, &f);
    EXPECT_FALSE(store.fileRead);
    EXPECT_EQ(f.records[0].huntAttack, 1);  // a new account's record
    EXPECT_EQ(Bytes("TEST.aut"), cut);
    // The failed read does not block saving; the save replaces the 100 bytes with a complete file.
    ASSERT_TRUE(SaveAutoPlayPresets(store, f));
    EXPECT_EQ(Bytes("TEST.aut").size(), 4u + 4u * 1392u);
}

TEST_F(AutoPlayPresetFiles, ALoginIdThatNamesNoFileKeepsThePresetsInMemory) {
    std::filesystem::create_directory("sub");
    // The file really exists, so it is the login id and not a missing file that keeps the load
    // away from it.
    Put("sub/x.aut", {'a', 'b', 'c', 'd'});
    AutoPlayPresetFile f;
    const AutoPlayPresetStore store = LoadAutoPlayPresets("sub/x", 0, &f);
    EXPECT_TRUE(store.fileName.empty());
    EXPECT_EQ(f.records[0].huntAttack, 1);
    EXPECT_FALSE(SaveAutoPlayPresets(store, f));
    EXPECT_EQ(Bytes("sub/x.aut").size(), 4u);
}

}  // namespace
