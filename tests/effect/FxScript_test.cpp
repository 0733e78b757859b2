// The effect-script grammar on a small kind of the tests' own: the header, BEGIN and END, the
// line numbers of the messages, the value forms, the render-state names and the key-frame lines
// the kinds share. The files are written by the scripts' writer (or byte for byte where the bytes
// themselves are the case) and the texts are read back from the debugger-output sink.
#include "effect/FxScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "effect/CEventList.h"
#include "effect/FxScriptWriter.h"
#include "fakes/LogCapture.h"
#include "platform/base/DebugOutput.h"

namespace {

// A small kind that records what the reader does to it. Each keyword it knows writes straight into
// a public field, so a test can compare the fields afterwards and tell an applied line from an
// ignored one. Fields that no line has set keep the defaults below.
struct TestKind : FxScriptKind {
    const char* Header() const override { return "TESTKIND:"; }
    void Prepare() override { ++prepared; }
    // The comma operator throws away the result of the value read, so a known keyword answers true
    // even when its value is missing or malformed. The field then keeps what it had and the
    // reading goes on; false is left for a word that nobody knows, which ends the reading with
    // kUnknownKeyword.
    bool Keyword(const FxScriptLine& line) override {
        if (line.KeywordIs("LIFE"))
            return line.Numbers(&life, 1), true;
        if (line.KeywordIs("EMITRATE"))
            return line.Numbers(emitRate, 2), true;
        if (line.KeywordIs("TEXTURE"))
            return line.Token(0, texture), true;
        std::string word;
        // The && keeps ReadFlag from running when the line has no word to convert, and the same
        // guard stands before the name lookups below.
        if (line.KeywordIs("LOOP"))
            return line.Token(0, word) && ReadFlag(word, loop), true;
        if (line.KeywordIs("SRCBLEND"))
            return line.Token(0, word) && ReadBlendName(word, srcBlend), true;
        if (line.KeywordIs("COLOROP"))
            return line.Token(0, word) && ReadStageOpName(word, colorOp), true;
        if (line.KeywordIs("COLORARG1"))
            return line.Token(0, word) && ReadStageArgName(word, colorArg), true;
        // Must stay last: its answer is also the answer for every word not matched above, so BOGUS
        // comes out of here as false.
        return ReadKeyFrameLine(line, events);
    }
    // The cases expect this to run only when END was reached, which makes the flag a check
    // separate from the result code.
    void Finish() override { finished = true; }

    int prepared = 0;
    bool finished = false;
    // No case writes LIFE 4800, so finding this value after a read means that no LIFE line was
    // applied.
    float life = 4800;
    float emitRate[2] = {800, 800};
    std::string texture = "none";
    bool loop = false;
    uint32_t srcBlend = 2, colorOp = 4, colorArg = 2;
    CEventList events;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the platform from translating line feeds, so LF, CRLF and NUL bytes reach
    // the file as given. The stream is a temporary that closes at the end of this statement, so
    // the bytes are on file before the reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the bytes as "test.fx" and gives the debugger-output texts written meanwhile.
FxScriptResult Read(const std::string& bytes, TestKind& kind, std::vector<std::string>& texts) {
    WriteBytes("test.fx", bytes);
    // Drops the texts of earlier reads, so that the list handed back belongs to this one alone.
    platform::base::ClearDebugOutput();
    const FxScriptResult r = ReadFxScript("test.fx", kind);
    texts = platform::base::DebugOutputLines();
    return r;
}

FxScriptFields Kind() {
    FxScriptFields f;
    // Has to match TestKind::Header, or each script built from these fields would end in
    // kBadHeader.
    f.header = "TESTKIND:";
    return f;
}

}  // namespace

TEST(FxScriptGrammar, FilesAndTheirOutcomes) {
    fakes::LogCapture scratch;
    // The first 255 characters hold "TEXTURE " and 247 letters. The other 292 - 247 = 45 letters
    // come back as a line of their own, number 4, and are taken for an unknown keyword.
    const std::string longName(292, 'a');  // "TEXTURE " and this make a 300-character line
    struct Case {
        const char* what;
        // A std::string, because one case carries a NUL byte. That case passes its length, 34,
        // since building from the literal alone would stop after the 22 bytes before the NUL.
        std::string bytes;
        FxScriptResult result;
        // Compared whole and in order, so a line feed at the end of a text, or the lack of one,
        // counts too.
        std::vector<std::string> texts;
        float life;
        bool finished;
    } cases[] = {
        {"leading blanks before the header", "   TESTKIND:\nBEGIN\nLIFE 5\nEND\n",
         FxScriptResult::kLoaded, {}, 5, true},
        {"lower-case header and keywords", "testkind:\nbegin\nlife 6\nend\n",
         FxScriptResult::kLoaded, {}, 6, true},
        {"only header, BEGIN and END", WriteFxScript(Kind()), FxScriptResult::kLoaded, {}, 4800,
         true},
        {"a blank line counts for the unknown keyword's line number",
         "TESTKIND:\nBEGIN\n\nBOGUS 1\nLIFE 9\nEND\n", FxScriptResult::kUnknownKeyword,
         {"Invalid data: BOGUS, 4, test.fx\n"}, 4800, false},
        {"an unknown keyword on line 7 keeps lines 3 to 6 and reads nothing after",
         WriteFxScript(Kind()
                           .Add("EMITRATE", {1, 2})
                           .Add("LIFE", {3})
                           .AddWords("LOOP", {"TRUE"})
                           .Add("LIFE", {7})
                           .Add("NOSUCH", {1})
                           .Add("LIFE", {99})),
         FxScriptResult::kUnknownKeyword, {"Invalid data: NOSUCH, 7, test.fx\n"}, 7, false},
        {"no END: the last line is read once and named",
         "TESTKIND:\nBEGIN\nLIFE 5\nADDCOLOR 0 1 1 1 1\n", FxScriptResult::kNoEnd,
         {"Unexpeted end of file: 4"}, 5, false},
        {"no END and no last line feed", "TESTKIND:\nBEGIN\nLIFE 5", FxScriptResult::kNoEnd,
         {"Unexpeted end of file: 3"}, 5, false},
        {"CRLF line ends", WriteFxScript(Kind().Add("LIFE", {12}), "\r\n"),
         FxScriptResult::kLoaded, {}, 12, true},
        {"a 300-character line is split after 255 characters",
         "TESTKIND:\nBEGIN\nTEXTURE " + longName + "\nEND\n", FxScriptResult::kUnknownKeyword,
         {"Invalid data: " + std::string(292 - 247, 'a') + ", 4, test.fx\n"}, 4800, false},
        {"wrong header word", "SPRITE:\nBEGIN\nEND\n", FxScriptResult::kBadHeader,
         {"Invalid data: test.fx:1"}, 4800, false},
        {"empty file", "", FxScriptResult::kBadHeader, {"Invalid data: test.fx:1"}, 4800, false},
        {"no BEGIN", "TESTKIND:\nLIFE 5\nEND\n", FxScriptResult::kNoBegin,
         {"Invalid data: test.fx"}, 4800, false},
        {"a NUL byte ends its line", std::string("TESTKIND:\nBEGIN\nLIFE 8\0 BOGUS\nEND\n", 34),
         FxScriptResult::kLoaded, {}, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new kind for each case, so that no value or flag carries over from the one before.
        TestKind kind;
        std::vector<std::string> texts;
        EXPECT_EQ(Read(c.bytes, kind, texts), c.result);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(kind.life, c.life);
        EXPECT_EQ(kind.finished, c.finished);
        // Holds for the failures as well, even for an empty file or a wrong header.
        EXPECT_EQ(kind.prepared, 1);
    }
}

TEST(FxScriptGrammar, WhatTheLinesBeforeAFailureLeave) {
    fakes::LogCapture scratch;
    TestKind kind;
    std::vector<std::string> texts;
    Read(WriteFxScript(Kind()
                           .Add("EMITRATE", {1, 2})
                           .AddWords("LOOP", {"TRUE"})
                           .AddWords("TEXTURE", {"..\\datas\\effect\\Glow.dxt"})
                           .Add("ADDCOLOR", {0, 1, 1, 1, 1})
                           .Add("BOGUS", {})
                           .Add("EMITRATE", {5, 6}),
                       "\r\n"),
         kind, texts);
    // Still 1 and 2, not the 5 and 6 that follow the unknown keyword.
    EXPECT_EQ(kind.emitRate[0], 1);
    EXPECT_EQ(kind.emitRate[1], 2);
    EXPECT_TRUE(kind.loop);
    EXPECT_EQ(kind.texture, "..\\datas\\effect\\Glow.dxt") << "no carriage return kept";
    // Keys added before the failure stay in the list; nothing is rolled back.
    EXPECT_EQ(kind.events.ColorKeys().size(), 1u);

    // The missing file.
    TestKind missing;
    // The read above left its message about BOGUS in the sink, which would otherwise show up in
    // the comparison below.
    platform::base::ClearDebugOutput();
    EXPECT_EQ(ReadFxScript("missing.fx", missing), FxScriptResult::kOpenFailed);
    EXPECT_EQ(platform::base::DebugOutputLines(),
              std::vector<std::string>{"Opend Failed: missing.fx \n"});
    EXPECT_EQ(missing.prepared, 1) << "the kind prepares before the file is opened";
}

TEST(FxScriptValues, NumbersFlagsAndNames) {
    fakes::LogCapture scratch;
    // Each case gives the full expected state, so a line that changes a field other than its own
    // fails too.
    struct Case {
        const char* line;
        // Numbers are taken from left to right and the first one that cannot be read ends the
        // line. In "x 9" the 9 is therefore not used, and both rates stay at 800.
        float rate0, rate1;
        bool loop;
        // Names match in either case but need their full prefix: "srcalpha" alone leaves the blend
        // at 2, where D3DBLEND_SRCALPHA gives 5.
        uint32_t srcBlend, colorOp, colorArg;
        std::string texture;
    } cases[] = {
        {"EMITRATE 1e2 .5", 100, 0.5f, false, 2, 4, 2, "none"},
        {"EMITRATE -3", -3, 800, false, 2, 4, 2, "none"},           // the second stays
        {"EMITRATE 2abc 9", 2, 800, false, 2, 4, 2, "none"},       // scanning stops at "abc"
        {"EMITRATE x 9", 800, 800, false, 2, 4, 2, "none"},        // nothing read
        {"EMITRATE 1e50 9", 800, 800, false, 2, 4, 2, "none"},     // out of range: unread
        {"EMITRATE nan inf", 800, 800, false, 2, 4, 2, "none"},    // no finite number
        {"EMITRATE +4 5.", 4, 5, false, 2, 4, 2, "none"},
        {"LOOP true", 800, 800, true, 2, 4, 2, "none"},
        {"LOOP maybe", 800, 800, false, 2, 4, 2, "none"},
        {"SRCBLEND D3DBLEND_SRCALPHA", 800, 800, false, 5, 4, 2, "none"},
        {"SRCBLEND d3dblend_bothinvsrcalpha", 800, 800, false, 13, 4, 2, "none"},
        {"SRCBLEND srcalpha", 800, 800, false, 2, 4, 2, "none"},
        {"COLOROP d3dtop_addsmooth", 800, 800, false, 2, 11, 2, "none"},
        {"COLOROP D3DTOP_MODULATE2X", 800, 800, false, 2, 4, 2, "none"},  // not a script name
        {"COLORARG1 D3DTA_DIFFUSE", 800, 800, false, 2, 4, 0, "none"},
        {"COLORARG1 D3DTA_SPECULAR", 800, 800, false, 2, 4, 2, "none"},
        {"TEXTURE", 800, 800, false, 2, 4, 2, "none"},  // no name: unchanged
        {"TEXTURE a.dxt b.dxt", 800, 800, false, 2, 4, 2, "a.dxt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestKind kind;
        std::vector<std::string> texts;
        EXPECT_EQ(Read(std::string("TESTKIND:\nBEGIN\n") + c.line + "\nEND\n", kind, texts),
                  FxScriptResult::kLoaded);
        EXPECT_TRUE(texts.empty()) << "bad values are silent";
        EXPECT_EQ(kind.emitRate[0], c.rate0);
        EXPECT_EQ(kind.emitRate[1], c.rate1);
        EXPECT_EQ(kind.loop, c.loop);
        EXPECT_EQ(kind.srcBlend, c.srcBlend);
        EXPECT_EQ(kind.colorOp, c.colorOp);
        EXPECT_EQ(kind.colorArg, c.colorArg);
        EXPECT_EQ(kind.texture, c.texture);
    }
}

TEST(FxScriptValues, ANameIsCutTo127Characters) {
    fakes::LogCapture scratch;
    TestKind kind;
    std::vector<std::string> texts;
    // With its keyword the line is 208 characters long, below the 255 at which lines are split, so
    // the cut seen here comes from the limit on a single word.
    Read("TESTKIND:\nBEGIN\nTEXTURE " + std::string(200, 'b') + "\nEND\n", kind, texts);
    EXPECT_EQ(kind.texture, std::string(127, 'b'));
}

TEST(FxScriptKeyFrames, EachLineAddsOneKeyAndShortLinesRepeatThePreviousKey) {
    fakes::LogCapture scratch;
    TestKind kind;
    std::vector<std::string> texts;
    // The first number of a key line is its time and the others are the value. An ASSERT, since
    // the checks below index into keys that exist only if the script was read.
    ASSERT_EQ(Read(WriteFxScript(Kind()
                                     .Add("ADDCOLOR", {0, 1, 0.5f, 0.25f, 1})
                                     .Add("ADDCOLOR", {2, 0})
                                     .Add("ADDSCALE", {1})
                                     .Add("ADDSCALE", {3, 2, 2, 2})
                                     .Add("ADDPOS", {0, 1, 2, 3})
                                     .Add("ADDROTATE", {})
                                     .Add("ADDROTATE", {1, 3.5f})),
                   kind, texts),
              FxScriptResult::kLoaded);
    const auto& colors = kind.events.ColorKeys();
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1].time, 2);
    // "ADDCOLOR 2 0" gives the time and the first component only; 0.5, 0.25 and 1 are carried over
    // from the key at time 0.
    EXPECT_EQ(colors[1].value, (FxColor{0, 0.5f, 0.25f, 1})) << "the rest from the key before";
    const auto& scales = kind.events.ScaleKeys();
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[0].time, 1);
    // "ADDSCALE 1" has a time but no value, and there is no earlier key to borrow from.
    EXPECT_EQ(scales[0].value, (platform::gfx::D3DXVECTOR3{0, 0, 0})) << "0 on the first key";
    EXPECT_EQ(scales[1].value, (platform::gfx::D3DXVECTOR3{2, 2, 2}));
    ASSERT_EQ(kind.events.PosKeys().size(), 1u);
    EXPECT_EQ(kind.events.PosKeys()[0].value, (platform::gfx::D3DXVECTOR3{1, 2, 3}));
    const auto& rotations = kind.events.RotateKeys();
    ASSERT_EQ(rotations.size(), 2u);
    // ADDROTATE without any numbers still adds a key, with time and value both 0.
    EXPECT_EQ(rotations[0].time, 0);
    EXPECT_EQ(rotations[0].value, 0);
    EXPECT_EQ(rotations[1].value, 3.5f);
}
