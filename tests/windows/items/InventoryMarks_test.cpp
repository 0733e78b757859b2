// The item marks of "Mark.cfg": read whole and descrambled, every string inside the file; the
// last matching entry's picture wins; a missing or empty file stops the client and is never
// created.
#include "InventoryFixture.h"

#include <filesystem>

namespace invtest {
namespace {

using datatool::MarkConfigBytes;
using datatool::MarkConfigEntry;

TEST(MarkTable, ReadsTheWrittenEntriesAndNothingForAWrongTagOrCount) {
    const std::vector<MarkConfigEntry> entries = {{1001, 7, 1, "a"}, {2001, 0, 2, "b"}};
    const auto bytes = MarkConfigBytes(entries);
    const auto marks = ReadMarkTable(bytes.data(), bytes.size());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].itemId, 1001u);
    EXPECT_EQ(marks[0].key, 7);
    EXPECT_EQ(marks[1].second, 2);
    // The entry was written with the short name "b" and comes back as the full picture path.
    EXPECT_STREQ(marks[1].path, "..\\datas\\interface\\data\\Mark\\b.bmp");
    // A temporary vector lives until the end of the full expression, so data() is good for the
    // call. The size of the first vector fits because the entries are the same.
    EXPECT_TRUE(ReadMarkTable(MarkConfigBytes(entries, 4689).data(), bytes.size()).empty());
    EXPECT_TRUE(ReadMarkTable(MarkConfigBytes({}).data(), MarkConfigBytes({}).size()).empty());
}

TEST(MarkTable, CutAtEveryByteReadsOnlyWholeEntries) {
    const auto bytes = MarkConfigBytes({{1001, 7, 1, "sword"}, {2001, 0, 2, "potion"}});
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Each prefix is copied into a vector of exactly its length, so a read past the cut also
        // leaves the allocation, where a memory checker can see it. Since n stops before the full
        // size, the second entry is incomplete in each round.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        const auto marks = ReadMarkTable(cut.data(), cut.size());
        EXPECT_LE(marks.size(), 1u) << n;
        for (const InventoryMark& m : marks)
            EXPECT_EQ(m.itemId, 1001u) << n;
    }
}

TEST_F(InventoryTest, FindMarkTextureTakesTheLastMatch) {
    // Replaces the demo marks written by the constructor. This must come before Build, which reads
    // the file.
    WriteMarks(MarkConfigBytes({{1001, 7, 1, "first"}, {1001, 8, 1, "other"},
                                {1001, 7, 2, "last"}}));
    for (const char* name : {"first", "other", "last"})
        shell.AddImage(std::string("..\\datas\\interface\\data\\Mark\\") + name + ".bmp", 12,
                       12);
    Build();
    ASSERT_EQ(Inv().marks.size(), 3u);
    rozu::cTexture* last =
        shell.LoadInterfaceTexture("..\\datas\\interface\\data\\Mark\\last.bmp", true);
    ASSERT_NE(last, nullptr);
    // Entries one and three both match item 1001 with key 7, and the third wins. Key 9 has no
    // entry and gives null.
    EXPECT_EQ(Inv().FindMarkTexture(1001, 7, 0), last);
    EXPECT_EQ(Inv().FindMarkTexture(1001, 9, 0), nullptr);
    EXPECT_EQ(SlotHudLinks().itemMark(1001, 7), last) << "the item icons ask through the link";
}

class MissingMarks : public InventoryTest {
public:
    // The base constructor would write the marks file, so it has to be told not to before the test
    // body runs.
    MissingMarks() : InventoryTest(false) {}
};

TEST_F(MissingMarks, MissingOrEmptyFileStopsTheClientAndLeavesNoFile) {
    // The order matters: the first round needs the folder without the file, and the second writes
    // an empty one.
    for (bool empty : {false, true}) {
        if (empty)
            WriteMarks({});
        platform::base::ClearRecordedMessageBoxes();
        closes.clear();
        Build();
        std::vector<platform::base::MessageBoxRequest> boxes;
        for (const auto& b : platform::base::RecordedMessageBoxes())
            if (b.text.rfind("Mark", 0) == 0)
                boxes.push_back(b);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Mark.Cfg file Error");
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(closes, std::vector<std::string>{"Mark.Cfg file Error"});
        EXPECT_TRUE(Inv().marks.empty());
        // In the first round the file must still be missing after Build. In the second it exists
        // because the test wrote it.
        EXPECT_EQ(std::filesystem::exists(kMarkFileName), empty) << "never created";
        manager.reset();
    }
}

}  // namespace
}  // namespace invtest
