// The speech table file: what the writer stores the reader gets back, a block longer than the
// tables keeps 999 records and the next block still starts where it was written, a count of 0
// is reported with the other blocks loaded, and a file cut short keeps its whole records.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/SpeechInfo.h"

namespace {

SpeechTables Sample(int speakers, int speeches, int schedules) {
    SpeechTables t;
    for (int i = 0; i < speakers; ++i) {
        SpeakerRecord s;
        s.speakerId = 100 + i;
        s.displayValue = i % 9;
        for (int k = 0; k < kSpeakerLines; ++k)
            s.speechIds[k] = 1 + k;
        t.speakers.push_back(s);
    }
    for (int i = 0; i < speeches; ++i) {
        SpeechRecord r;
        r.speechId = 1 + i;
        r.frameKind = i % 4;
        r.tintKind = 1 + i % 3;
        r.usesName = i % 2;
        std::snprintf(r.text, sizeof r.text, "line %d \xE0\xE1", i);
        t.speeches.push_back(r);
    }
    for (int i = 0; i < schedules; ++i)
        t.schedules.push_back({1 + i, 0, 100 + i, 30 * i});
    return t;
}

TEST(SpeechInfo, WhatIsWrittenReadsBackAndTheBlocksAreStoredTransformed) {
    const SpeechTables in = Sample(3, 4, 2);
    const std::vector<uint8_t> bytes = WriteSpeechInfo(in);
    ASSERT_EQ(bytes.size(), 12u + 3 * kSpeakerRecordSize + 4 * kSpeechRecordSize +
                                2 * kScheduleRecordSize);
    // The first speaker id is not stored in the clear.
    int32_t stored;
    std::memcpy(&stored, bytes.data() + 12, 4);
    EXPECT_NE(stored, 100);

    SpeechTables out;
    const SpeechInfoReadResult r = ReadSpeechInfo(bytes.data(), bytes.size(), out);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.countMissing);
    ASSERT_EQ(out.speakers.size(), 3u);
    ASSERT_EQ(out.speeches.size(), 4u);
    ASSERT_EQ(out.schedules.size(), 2u);
    EXPECT_EQ(out.speakers[2].speakerId, 102);
    EXPECT_EQ(out.speakers[1].speechIds[9], 10);
    EXPECT_STREQ(out.speeches[3].text, in.speeches[3].text);
    EXPECT_EQ(out.speeches[2].frameKind, 2);
    EXPECT_EQ(out.schedules[1].intervalSeconds, 30);
}

TEST(SpeechInfo, ALongBlockKeeps999AndTheNextBlockStillReads) {
    const SpeechTables in = Sample(1000, 2, 1);
    const std::vector<uint8_t> bytes = WriteSpeechInfo(in);
    SpeechTables out;
    const SpeechInfoReadResult r = ReadSpeechInfo(bytes.data(), bytes.size(), out);
    EXPECT_EQ(out.speakers.size(), static_cast<size_t>(kSpeechTableMax));
    EXPECT_EQ(r.skipped[0], 1);
    EXPECT_EQ(out.speakers.back().speakerId, 100 + 998);
    ASSERT_EQ(out.speeches.size(), 2u);
    EXPECT_STREQ(out.speeches[1].text, in.speeches[1].text);
    ASSERT_EQ(out.schedules.size(), 1u);
}

TEST(SpeechInfo, ZeroCountsAndShortFiles) {
    std::vector<uint8_t> bytes = WriteSpeechInfo(Sample(0, 2, 1));
    SpeechTables out;
    SpeechInfoReadResult r = ReadSpeechInfo(bytes.data(), bytes.size(), out);
    EXPECT_TRUE(r.countMissing);
    EXPECT_TRUE(out.speakers.empty());
    EXPECT_EQ(out.speeches.size(), 2u);
    EXPECT_EQ(out.schedules.size(), 1u);

    bytes = WriteSpeechInfo(Sample(2, 2, 0));
    bytes.resize(12 + kSpeakerRecordSize + 10);  // the second speaker is cut
    r = ReadSpeechInfo(bytes.data(), bytes.size(), out);
    EXPECT_EQ(out.speakers.size(), 1u);
    EXPECT_TRUE(out.speeches.empty());
    EXPECT_FALSE(ReadSpeechInfo(bytes.data(), 8, out).opened);
}

}  // namespace
