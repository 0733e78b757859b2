// The readers of the guide-link list, the tips file and the interface scripts, the title grades,
// and the chat-line links built on the link list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/DataFixture.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/DataWriters.h"
#include "platform/fs/FileSystem.h"
#include "ui/CTextLinker.h"
#include "ui/InterScriptParser.h"
#include "ui/InterWindow.h"
#include "ui/TipMsg.h"
#include "ui/TitleGrades.h"

namespace {

namespace dw = datawriters;

// ---- tips ----

struct Tips : ::testing::Test {
    // Returns the text of one tip. The buffer is filled with 0x55 first, so zeros found afterwards
    // were written by LoadTip and were not there by chance. Its first four bytes must come back as
    // zero, and the text begins behind them.
    std::string Load(const dw::Bytes& file, int index) {
        data.Write("tips.cti", file);
        TipMsg tips(nullptr);
        tips.path = "tips.cti";
        char buffer[kTipBufferSize];
        std::memset(buffer, 0x55, sizeof buffer);
        tips.LoadTip(buffer, index);
        EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
        return buffer + 4;
    }
    // Uses a new TipMsg for each file, so no count is carried over from an earlier one.
    int Count(const dw::Bytes& file) {
        data.Write("tips.cti", file);
        TipMsg tips(nullptr);
        tips.path = "tips.cti";
        return tips.CountTips();
    }
    fakes::DataFixture data;
};

TEST_F(Tips, CountStopsAtAnEmptyRecordAndAtFiveHundredTwelve) {
    dw::Bytes three = dw::TipsFile({{"one"}, {"two"}, {"three"}});
    // A record of zeros ends the list, so the "after" record behind it is not counted and the
    // result is 3.
    dw::Bytes stop(datacontract::kTipRecordSize, 0);
    dw::Bytes more = dw::TipsFile({{"after"}});
    dw::Bytes file = three;
    file.insert(file.end(), stop.begin(), stop.end());
    file.insert(file.end(), more.begin(), more.end());
    EXPECT_EQ(Count(file), 3);
    // 600 records are present, but counting ends at 512, which is also the first index that
    // LoadTip refuses below.
    EXPECT_EQ(Count(dw::TipsFile(std::vector<dw::TipRecord>(600, dw::TipRecord("tip")))), 512);
    EXPECT_EQ(Count({}), 0);
    // A missing file counts as an empty one.
    TipMsg missing(nullptr);
    missing.path = "no such file";
    EXPECT_EQ(missing.CountTips(), 0);
}

TEST_F(Tips, TextsAndLengthFields) {
    const std::string long120(120, 'x');
    // The literal is split because a "b" straight after \x1A would be read as another hexadecimal
    // digit.
    const std::string binary = std::string("a\x1A") + "b\r\nc";
    // The record's second text is its length field, and index is the tip asked for. The length is
    // parsed as a number: "3" cuts "12345678" to "123" and " 2" is read past its blank, while
    // zero, a negative number or letters give an empty text. A length of 120 is still held to 88
    // characters.
    struct Case {
        dw::TipRecord record;
        int index;
        std::string text;
    } cases[] = {
        {{"hello"}, 0, "hello"},
        {{long120, "120"}, 0, std::string(88, 'x')},
        {{"12345678", "3"}, 0, "123"},  // the length stays within its four bytes
        {{"abc", "0"}, 0, ""},
        {{"abc", "-5"}, 0, ""},
        {{"abc", "zz"}, 0, ""},
        {{"abc", " 2"}, 0, "ab"},
        {{"9999abc", "0004"}, 0, "9999"},  // digits of the text are not read as the length
        {{binary}, 0, binary},  // 0x1A and CR LF are plain bytes
        {{"abc"}, -1, ""},
        {{"abc"}, 512, ""},
        {{"abc"}, 1, ""},
    };
    // Each file holds a single record, so index 1 already lies behind the end, just as -1 and 512
    // lie outside the permitted range.
    for (const Case& c : cases)
        EXPECT_EQ(Load(dw::TipsFile({c.record}), c.index), c.text) << c.record.text;
    // A record cut by the end of the file reads its bytes and zeros.
    EXPECT_EQ(Load(fakes::DataFixture::Cut(dw::TipsFile({{"abcdef"}}), 7), 0), "abc");
}

// ---- title grades ----

TEST(TitleGrades, TableOfFourteenCodes) {
    // The position is the distance from the first title code. Distances 0, 2 and 3 give grades 0,
    // 1 and 2, as do 11, 12 and 13; the codes between them have no grade and give -1.
    const int expected[kTitleItemCodes] = {0, -1, 1, 2, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2};
    for (int n = 0; n < kTitleItemCodes; ++n)
        EXPECT_EQ(GetByulhoItemGrade(kFirstTitleItemCode + n), expected[n]) << n;
    // The nearest codes on both sides of the table must not index into it.
    EXPECT_EQ(GetByulhoItemGrade(kFirstTitleItemCode - 1), -1);
    EXPECT_EQ(GetByulhoItemGrade(kFirstTitleItemCode + kTitleItemCodes), -1);
    // The lower 32 bits equal the first title code. Cutting the argument to 32 bits would return
    // grade 0 here, so the comparison has to use the full width.
    EXPECT_EQ(GetByulhoItemGrade((uint64_t{1} << 32) + kFirstTitleItemCode), -1);
}

// ---- interface scripts ----

struct Scripts : ::testing::Test {
    // The script is cleared before parsing, so nodes left from an earlier file cannot hide that
    // this one was refused. The name matters as well as the bytes, because its extension decides
    // whether the parser accepts the file.
    void Read(const std::string& name, const dw::Bytes& file) {
        data.Write(name, file);
        script.Clear();
        InterScriptParser parser;
        parser.Parse(name.c_str(), &script);
    }
    fakes::DataFixture data;
    InterScript script;
};

// Builds one node for the writer. The 7 is a marker that the tree test reads back, and the child
// count is left to the writer unless a test sets childCount itself.
dw::ScriptNodeContent Node(const char* name, std::vector<dw::ScriptNodeContent> children = {}) {
    dw::ScriptNodeContent n;
    n.texts[0] = name;
    n.values[0] = 7;
    n.children = std::move(children);
    return n;
}

TEST_F(Scripts, PreOrderTree) {
    // The records lie in the file as a, a1, a11, a2, b, each parent directly before its children.
    // The parser has to rebuild the levels from the child counts alone.
    Read("tree.isc", dw::InterScriptFile({Node("a", {Node("a1", {Node("a11")}), Node("a2")}),
                                          Node("b")}));
    ASSERT_EQ(script.nodes.size(), 2u);
    const InterScriptNode* a = script.nodes[0];
    EXPECT_STREQ(a->Text(0), "a");
    EXPECT_EQ(a->Value(0), 7);
    // The second value is the number of direct children: a1 and a2 count, the grandchild a11 does
    // not.
    EXPECT_EQ(a->Value(1), 2);
    EXPECT_EQ(a->parent, nullptr);
    ASSERT_EQ(a->children.size(), 2u);
    EXPECT_STREQ(a->children[0]->Text(0), "a1");
    EXPECT_EQ(a->children[0]->parent, a);
    ASSERT_EQ(a->children[0]->children.size(), 1u);
    EXPECT_STREQ(a->children[0]->children[0]->Text(0), "a11");
    EXPECT_STREQ(a->children[1]->Text(0), "a2");
    EXPECT_STREQ(script.nodes[1]->Text(0), "b");
    EXPECT_EQ(InterScriptParser::PermuteBits(0, 0), 0u);
}

TEST_F(Scripts, RefusedAndBrokenFiles) {
    const dw::Bytes one = dw::InterScriptFile({Node("x")});
    // Both names get the same well-formed bytes, so only the extension can be the reason for the
    // refusal. Each attempt shows one message box, and the list below checks their order too.
    Read("text.ift", one);
    Read("noextension", one);
    EXPECT_TRUE(script.nodes.empty());
    EXPECT_EQ(data.BoxTexts(), (std::vector<std::string>{ScriptErrorText(25) + "|ERROR",
                                                         ScriptErrorText(10) + "|ERROR"}));
    EXPECT_NE(ScriptErrorText(10).find("[Line: 10]"), std::string::npos);

    Read("longer.iftx", one);  // only exactly "ift" is the text form
    EXPECT_EQ(script.nodes.size(), 1u);

    // A child count beyond the records left stops at the end of the file.
    dw::ScriptNodeContent liar = Node("p", {Node("c")});
    // Overrides the count the writer would store. One record follows, so the parser must stop
    // after that child instead of trusting the million.
    liar.childCount = 1000000;
    Read("liar.isc", dw::InterScriptFile({liar}));
    ASSERT_EQ(script.nodes.size(), 1u);
    EXPECT_EQ(script.nodes[0]->children.size(), 1u);

    // A cut record is not made into a node.
    Read("cut.isc", fakes::DataFixture::Cut(dw::InterScriptFile({Node("a"), Node("b")}), 1000));
    // 1000 bytes hold the first record whole and the second only in part.
    EXPECT_EQ(script.nodes.size(), 1u);

    // Deep nesting is not followed without bound.
    dw::ScriptNodeContent deep = Node("leaf");
    // Wraps the leaf 200 times from the inside out. The check asks only that parsing returns with
    // some nodes and leaves the exact depth limit open.
    for (int i = 0; i < 200; ++i)
        deep = Node("d", {deep});
    Read("deep.isc", dw::InterScriptFile({deep}));
    EXPECT_FALSE(script.nodes.empty());
}

// ---- guide links ----

TEST(GuideLinkList, BrokenInputs) {
    std::vector<GuideLink> links;
    // The second row has a key and a target longer than their fields, to show that both are cut
    // and still end in a zero.
    const std::vector<dw::GuideLinkRow> rows = {{"1", "sword", "1", "page.html"},
                                                {"2", std::string(40, 'k'), "2", std::string(1100, 't')}};
    ASSERT_TRUE(ParseGuideLinkList(dw::GuideLinkListFile(rows), links));
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].id, 1);
    EXPECT_STREQ(links[0].key, "sword");
    EXPECT_EQ(links[0].kind, 1);
    EXPECT_STREQ(links[0].target, "page.html");
    // The 40 letters become 31 characters plus the closing zero.
    EXPECT_EQ(std::strlen(links[1].key), 31u);  // cut to the field
    // The writer keeps a text to 255 bytes; the field holds them.
    EXPECT_LE(std::strlen(links[1].target), 1023u);

    EXPECT_FALSE(ParseGuideLinkList({}, links));
    EXPECT_FALSE(ParseGuideLinkList(dw::GuideLinkListFile(rows, -1, 4689), links));
    // Counts far beyond the bytes present make no rows that are not there.
    ASSERT_TRUE(ParseGuideLinkList(dw::GuideLinkListFile(rows, 0x7FFFFFFF), links));
    // The vector already held two rows from the first call, so 2 also shows that a parse does not
    // append to old rows.
    EXPECT_EQ(links.size(), 2u);
    const dw::Bytes full = dw::GuideLinkListFile(rows);
    // Tries cut lengths in steps of 7 bytes. The results are ignored because a cut list may be
    // accepted or refused; the parser just has to return without reading behind the end.
    for (size_t n = 1; n < full.size(); n += 7)
        ParseGuideLinkList(fakes::DataFixture::Cut(full, n), links);
}

struct Links : ::testing::Test {
    Links() {
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage("..\\datas\\interface\\DATA\\web_bar_1024.bmp", 800, 40);
        shell.AddImage("..\\datas\\interface\\DATA\\web_bar_new_1024.bmp", 800, 40);
        shell.AddImage("..\\datas\\interface\\DATA\\web_btn_close.bmp", 16, 16);
        shell.AddImage("pic.bmp", 64, 64);
        // Replaces the opening of a web page. Each call is noted as the mode, followed by the page
        // if there is one, and the result tells the linker whether a web window was there.
        TextLinkLinks().openPage = [this](int mode, const char* page, int) {
            opened.push_back(std::to_string(mode) + (page ? std::string(" ") + page : ""));
            return webWindow;
        };
    }
    // The hook captures this fixture and sits in a shared table, so it must be gone before the
    // fixture is.
    ~Links() override { TextLinkLinks() = {}; }
    // The list has to be written first, because the linker reads it in its constructor.
    std::unique_ptr<CTextLinker> Make(const std::vector<dw::GuideLinkRow>& rows) {
        data.Write(kGuideLinkFile, dw::GuideLinkListFile(rows));
        return std::make_unique<CTextLinker>(nullptr);
    }
    // Entries with a negative link are unused places in the line's fixed set and are skipped.
    std::vector<std::pair<int, int>> Spots(const CTextLinker& l, int line) {
        std::vector<std::pair<int, int>> out;
        for (const LinkHotSpot& s : l.hotSpots[line])
            if (s.link >= 0)
                out.emplace_back(s.link, s.left);
        return out;
    }
    fakes::DataFixture data;
    // Members are built in the order of their declaration, so this resets the framework after the
    // data folder exists and before the shell and the recorder are set up. Moving it below them
    // would reset the state they have just installed.
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    std::vector<std::string> opened;
    bool webWindow = true;
};

TEST_F(Links, MissingListMeansNoLinksAndNoBox) {
    CTextLinker linker(nullptr);
    EXPECT_EQ(linker.loaded, 0);
    // Without a list a line is left to the caller: false means that the linker did not handle it.
    EXPECT_FALSE(linker.ScanLine(0, "anything at all", 0, 0, 100, 14));
    EXPECT_TRUE(data.BoxTexts().empty());
    EXPECT_TRUE(data.LogContains("Failed Load GuideLinkList.cfg!!!"));
    EXPECT_FALSE(platform::fs::Exists(kGuideLinkFile));
}

TEST_F(Links, KeysFoundInALine) {
    // The links in the expected spots are row positions from 0, not the ids in the first column:
    // "warrior" has id 2 but is link 1.
    auto l = Make({{"1", "war", "1", "w.html"},
                   {"2", "warrior", "1", "wr.html"},
                   {"3", "ab", "1", "x"},
                   {"4", "end", "2", "pic.bmp"}});
    ASSERT_EQ(l->loaded, 1);
    // For "a warrior" the key starts at byte 2, so its left edge is 10 + 2 * 6 = 22. Each "war "
    // advances by 24 pixels; the seventh would stand at 154 but is left out, because a line keeps
    // six links.
    struct Case {
        const char* text;
        std::vector<std::pair<int, int>> spots;  // link, left (6 pixels a byte from x 10)
    } cases[] = {
        {"a warrior", {{1, 22}}},          // the longer key wins
        {"ab ab ab", {}},                  // two-byte keys never match
        {"the end", {{3, 34}}},            // a key ending the line
        {"war war war war war war war", {{0, 10}, {0, 34}, {0, 58}, {0, 82}, {0, 106}, {0, 130}}},
    };
    int line = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(l->ScanLine(line, c.text, 10, 100, 500, 114));
        EXPECT_EQ(Spots(*l, line), c.spots) << c.text;
        ++line;
    }
    // The link is drawn in the link colour with a line under it.
    bool underline = false;
    // 114 is the bottom passed to ScanLine, so the underline lies on the lower edge of the row.
    for (const fakes::UiDrawCall& d : draws.calls)
        underline = underline || (d.kind == 'R' && d.color == kLinkColor && d.y1 == 114);
    EXPECT_TRUE(underline);
}

// A link word is logged when it comes to a place it did not have in the frame before: once
// while it stands still, again when its row moves.
TEST_F(Links, AWordLogsWhenItComesToANewPlace) {
    auto l = Make({{"7", "war", "1", "w.html"}});
    auto logged = [&] {
        int n = 0;
        for (const std::string& line : data.log().Lines())
            n += line.find("Guide link 7 shown in a chat row at") != std::string::npos;
        return n;
    };
    // One row position for each frame. The count rises at the fourth frame, when the word moves to
    // 114, and at the sixth, when it returns to 100: only the frame before is remembered, not
    // older places.
    const int rows[] = {100, 100, 100, 114, 114, 100};
    const int expected[] = {1, 1, 1, 2, 2, 3};
    for (size_t frame = 0; frame < std::size(rows); ++frame) {
        // Starts a new frame. The places of the last frame have to survive this call, or a word
        // standing still would be logged every time.
        l->ClearHotSpots();
        l->ScanLine(0, "a war", 10, rows[frame], 500, rows[frame] + 14);
        EXPECT_EQ(logged(), expected[frame]) << frame;
    }
    EXPECT_TRUE(data.LogContains("Guide link 7 shown in a chat row at 22,100"));
}

TEST_F(Links, HitTestEdgesAndOpening) {
    auto l = Make({{"1", "war", "1", "w.html"}, {"2", "end", "2", "pic.bmp"}, {"3", "odd", "7", "x"}});
    l->ScanLine(0, "war", 10, 100, 500, 114);  // 10..28 x 100..114
    l->ScanLine(1, "end", 10, 200, 500, 214);
    // All four edges are outside: x 11 to 27 and y 101 to 113 hit, while 10, 28, 100 and 114 miss.
    struct Case {
        int x, y;
        bool hit;
    } edges[] = {{10, 107, false}, {11, 107, true}, {27, 101, true}, {28, 107, false},
                 {20, 100, false}, {20, 114, false}};
    for (const Case& c : edges) {
        shell.mouseX = c.x;
        shell.mouseY = c.y;
        EXPECT_EQ(l->HitTest() != nullptr, c.hit) << c.x << "," << c.y;
    }
    shell.mouseX = 15;
    shell.mouseY = 107;
    // Opens the link under the mouse. A link of kind 1 goes to the page hook, here with mode 15,
    // and sets linkOpen.
    l->OnMessage(3, 120, 0);
    EXPECT_EQ(opened, std::vector<std::string>{"15 w.html"});
    EXPECT_EQ(l->linkOpen, 1);

    // Only y changes; x 15 also lies within "end" on the second line. Its kind 2 shows the picture
    // in the linker's own window.
    shell.mouseY = 207;
    l->OnMessage(3, 120, 0);
    EXPECT_TRUE(l->pictureWindow->visible);
    EXPECT_NE(l->picture, nullptr);
    l->OnMessage(1012, kLinkCloseButton, 0);  // the close button hides the picture only
    EXPECT_FALSE(l->pictureWindow->visible);
    // Neither showing nor hiding the picture called the page hook.
    EXPECT_EQ(opened.size(), 1u);

    // The mouse still rests on "end", so the picture opens again and Escape has something to
    // close.
    l->OnMessage(3, 120, 0);
    EXPECT_EQ(l->OnMessage(3, 1, 0), 1);  // Escape closes the web window and the picture
    EXPECT_EQ(opened.back(), "5");
    EXPECT_FALSE(l->pictureWindow->visible);
    EXPECT_EQ(l->linkOpen, 0);
    // The hook now reports no web window. Its answer decides what Escape returns, so the key stays
    // free for others even though a picture was opened.
    webWindow = false;
    l->OnMessage(3, 120, 0);
    EXPECT_EQ(l->OnMessage(3, 1, 0), 0);  // no web window: Escape is not taken
}

}  // namespace
