/*
 * Runs the options file through load, migration and save, with volume changes collected by a
 * recording sink instead of real sound. The tests build a record, write it to disk behind a
 * two-byte version word, load it and then read the process-wide record that Options() returns.
 * Because that record outlives a test, it has to be reset before each load whose result must not
 * depend on earlier ones. The last test needs no file and checks how a record is packed into a
 * message payload.
 */
#include "framework/OptionsRecord.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes/LogCapture.h"
#include "platform/fs/FileSystem.h"

namespace {

// A file as an older client would have written it: the version word and the given record.
void WriteOptionsFile(uint16_t version, OptionsRecord r, int recordBytes = kOptionsRecordSize) {
    auto rec = r.ToBytes();
    std::vector<uint8_t> bytes = {uint8_t(version), uint8_t(version >> 8)};
    bytes.insert(bytes.end(), rec.begin(), rec.begin() + recordBytes);
    ASSERT_TRUE(platform::fs::WriteWholeFile(kOptionsFileName, bytes.data(), bytes.size()));
}

struct Volumes {
    std::vector<std::pair<int, int>> applied;
    // The returned sink keeps a pointer to this object, so the Volumes must outlive each use of
    // the sink.
    OptionsVolumeSink Sink() {
        return [this](int v, int kind) { applied.emplace_back(v, kind); };
    }
};

}  // namespace

class OptionsRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ResetOptions(); }
    fakes::LogCapture dir_;
};

TEST_F(OptionsRecordTest, NoFileKeepsTheBuiltInRecord) {
    Volumes vol;
    EXPECT_FALSE(LoadOptions(vol.Sink()));
    EXPECT_TRUE(vol.applied.empty());
    EXPECT_EQ(Options().bWindowed, 0);
    EXPECT_EQ(Options().nResolution, 1);
    // Checking the byte form pins the position of each field as well as its default, since files
    // on disk depend on both.
    auto b = Options().ToBytes();
    EXPECT_EQ(b[4], 2);   // view distance
    EXPECT_EQ(b[20], 100);  // music volume
    EXPECT_EQ(b[52], 50);
    EXPECT_EQ(b[58], 1);  // costume view
    EXPECT_EQ(b[37], 1);
    EXPECT_EQ(b[50], 0);
}

TEST_F(OptionsRecordTest, MigrationByVersion) {
    // Every field set here differs from the value that some migration should give, so a skipped
    // step shows up as the stored value.
    OptionsRecord stored;
    stored.bOldCostumeView = 2;
    stored.wCostumeView = 0;
    stored.bTips = 0, stored.bServerChoice = 0, stored.bServerFlagB = 0, stored.bWeaponLook = 0;
    stored.bNpcStateEffect = 0;
    stored.bExtraChoice = 0;
    stored.nMusicSource = 100;
    stored.nMusicVolume = 70;
    struct Case {
        uint16_t version;
        uint16_t costume;
        uint8_t tips, npcEffect, extra;
        int music;
    } cases[] = {
        {9, 1, 0, 0, 1, 0},    // costume from the old byte, capped at 1
        {12, 0, 1, 0, 1, 0},   // the four bytes of version 10 to 12
        {13, 0, 0, 1, 1, 0},   // the NPC state effect
        {15, 0, 0, 0, 0, 70},  // taken unchanged but for the music source
    };
    for (const auto& c : cases) {
        // A load overlays the current record, so without this reset values from the previous case
        // could carry over.
        ResetOptions();
        WriteOptionsFile(c.version, stored);
        Volumes vol;
        ASSERT_TRUE(LoadOptions(vol.Sink()));
        const OptionsRecord& r = Options();
        EXPECT_EQ(r.wCostumeView, c.costume) << c.version;
        EXPECT_EQ(r.bTips, c.tips) << c.version;
        EXPECT_EQ(r.bServerChoice, c.tips) << c.version;
        EXPECT_EQ(r.bWeaponLook, c.tips) << c.version;
        EXPECT_EQ(r.bNpcStateEffect, c.npcEffect) << c.version;
        EXPECT_EQ(r.bExtraChoice, c.extra) << c.version;
        EXPECT_EQ(r.nMusicVolume, c.music) << c.version;
        EXPECT_EQ(r.nMusicSource, 0) << c.version;
        // The order counts too: music volume as kind 0 first, then kinds 2 and 3, here both 100.
        EXPECT_EQ(vol.applied,
                  (std::vector<std::pair<int, int>>{{c.music, 0}, {100, 2}, {100, 3}}));
    }
}

TEST_F(OptionsRecordTest, ShortFilesReplaceOnlyTheirBytes) {
    OptionsRecord stored;
    stored.bModelLight = 0;
    stored.nViewDistance = 0;
    stored.nResolution = 3;  // past the 10 bytes kept
    WriteOptionsFile(15, stored, 8);
    // A null sink is accepted: the record is still loaded.
    ASSERT_TRUE(LoadOptions(nullptr));
    EXPECT_EQ(Options().bModelLight, 0);
    EXPECT_EQ(Options().nViewDistance, 0);
    EXPECT_EQ(Options().nResolution, 1);

    ResetOptions();
    const uint8_t one = 0x0F;
    ASSERT_TRUE(platform::fs::WriteWholeFile(kOptionsFileName, &one, 1));
    Volumes vol;
    EXPECT_FALSE(LoadOptions(vol.Sink()));  // no version word: as if missing
    EXPECT_TRUE(vol.applied.empty());
}

TEST_F(OptionsRecordTest, SaveWritesVersion15AndTheRecord) {
    Options().nGlow = 60;
    ASSERT_TRUE(SaveOptions(kOptionsFileName));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::fs::ReadWholeFile(kOptionsFileName, bytes));
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(bytes[0], 0x0F);
    EXPECT_EQ(bytes[1], 0x00);
    // The glow byte sits at record offset 8, which is file offset 10 after the version word.
    EXPECT_EQ(bytes[2 + 8], 60);
    ResetOptions();
    ASSERT_TRUE(LoadOptions(nullptr));
    EXPECT_EQ(Options().nGlow, 60);
    EXPECT_FALSE(SaveOptions("no_such_folder/TRopt.cfg"));
}

TEST_F(OptionsRecordTest, GameOptionsPayload) {
    OptionsRecord r;
    r.wCostumeView = 2;
    r.nServerSlider = 50;
    r.bAcceptTrade = 0;
    r.bAcceptWhisper = 7;  // any non-zero value goes as 1
    auto p = BuildGameOptionsPayload(r, 4);
    // The last two bytes are the slider, low byte first: 50 is 32 00. The second argument, 4,
    // lands at index 7.
    const std::array<uint8_t, 14> expected = {1, 0, 1, 1, 2, 0, 0, 4, 1, 1, 1, 0, 0x32, 0x00};
    EXPECT_EQ(p, expected);
}
