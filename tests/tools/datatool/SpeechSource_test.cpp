// The speech table's source: the demo source builds a file the reader takes back whole, texts
// in the game's code page; malformed lines are refused with their line number.
#include <gtest/gtest.h>

#include <string>

#include "DataSources.h"
#include "framework/SpeechInfo.h"

namespace {

TEST(SpeechSource, LinesBecomeTheThreeTables) {
    const std::string src =
        "# comment\n"
        "speaker | 4 | 7 | 1 2 1 2 1 2 1 2 1 2\n"
        "line | 1 | 0 | 3 | 1 | 0 | Ch\xC3\xA0o ban\n"
        "line | 2 | 0 | 1 | 2 | 1 | %s, xin ch\xC3\xA0o\n"
        "schedule | 9 | 0 | 4 | 0\n";
    SpeechTables t;
    std::string error;
    ASSERT_TRUE(datatool::ParseSpeech(src, t, &error)) << error;
    const std::vector<uint8_t> bytes = WriteSpeechInfo(t);
    SpeechTables back;
    ReadSpeechInfo(bytes.data(), bytes.size(), back);
    ASSERT_EQ(back.speakers.size(), 1u);
    EXPECT_EQ(back.speakers[0].speechIds[9], 2);
    ASSERT_EQ(back.speeches.size(), 2u);
    EXPECT_EQ(back.speeches[0].frameKind, 3);
    EXPECT_EQ(std::string(back.speeches[0].text).substr(0, 2), "Ch");
    EXPECT_EQ(static_cast<uint8_t>(back.speeches[0].text[2]), 0xE0);  // the code page's letter
    EXPECT_EQ(back.speeches[1].usesName, 1);
    ASSERT_EQ(back.schedules.size(), 1u);
    EXPECT_EQ(back.schedules[0].key, 9);
}

TEST(SpeechSource, MalformedLinesAreRefused) {
    for (const char* bad : {"speaker | 4 | 7 | 1 2 3\n", "line | x | 0 | 0 | 0 | 0 | t\n",
                            "schedule | 1 | 0 | 2\n", "talk | 1\n"}) {
        SpeechTables t;
        std::string error;
        EXPECT_FALSE(datatool::ParseSpeech(std::string("\n") + bad, t, &error)) << bad;
        EXPECT_NE(error.find('2'), std::string::npos) << error;  // the line number
    }
}

}  // namespace
