// Pack archives and the pack manager over packs the writer makes in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "framework/OptionsRecord.h"
#include "framework/PackTable.h"
#include "framework/PackWriter.h"
#include "framework/TQPackManager.h"
#include "framework/XFILE.h"
#include "platform/fs/FileSystem.h"

namespace {

using packwriter::Bytes;
using packwriter::Member;

// Takes a literal without its closing NUL, so B("abc") is 3 bytes. The offsets and sizes expected
// in the tests rely on that.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Rewinds first, so earlier reads on the handle do not matter, and shrinks the string to the bytes
// really read, so a short read shows up as a length mismatch.
std::string ReadAll(XFILE& f) {
    std::string out(f.RegionSize(), '\0');
    f.Seek(0, XFILE::kSeekBegin);
    out.resize(f.Read(out.data(), out.size()));
    return out;
}

// Writes low byte first: 0x01020304 is stored as 04 03 02 01. The caller must make sure that four
// bytes exist at the position, as nothing is checked here.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Counterpart of PutU32. The cast comes before the shift because a byte would otherwise be
// promoted to signed int, and shifting it by 24 could reach the sign bit.
uint32_t GetU32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// Creates the parent folders first, so a test can name a new folder freely. Writing to the same
// path again replaces the file, which the size-field test uses to damage an index in place.
void Write(const std::filesystem::path& p, const Bytes& b) {
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(platform::fs::WriteWholeFile(p.string(), b.data(), b.size()));
}

class PackTest : public ::testing::Test {
protected:
    // The manager, the packs query, the options and the fallback folder are all process-wide, so
    // each is put back here to keep one test from steering the next. This runs before log_ is
    // destroyed, so the manager is gone while the scratch folder object still exists.
    void TearDown() override {
        TQPackManager::DestroyForTests();
        SetPacksEnabledQuery(nullptr);
        ResetOptions();
        SetPackFallbackFolder("");
    }
    std::string Path(const std::string& rel) const { return (log_.Dir() / rel).string(); }

    // A first-generation pack in folder "p" of the scratch folder.
    std::string WriteFirst(const std::vector<Member>& members, uint32_t maxData = 0x40000000u,
                           const std::string& folder = "p") {
        // maxData limits how much goes into one data file. The default is 1 GiB, so small packs
        // stay in a single file; tests that need several files pass 4096.
        auto pack = packwriter::WriteFirstGeneration(members, maxData);
        Write(log_.Dir() / folder / "file.ospki", pack.index);
        for (size_t i = 0; i < pack.dataFiles.size(); ++i) {
            char name[32];
            // Padding to three digits turns index 1 into file001.ospk, the name the dataPath
            // checks look for.
            std::snprintf(name, sizeof name, "file%03zu.ospk", i);
            Write(log_.Dir() / folder / name, pack.dataFiles[i]);
        }
        return Path(folder + "/file.ospki");
    }

    fakes::LogCapture log_;
};

// Each step rotates the running value left by one bit within the given width and then adds the
// next byte. For "ab", 97 rotates to 194, and adding 98 gives 292. A width of 0 yields -1, not a
// slot.
TEST(PackNameHash, RotatesWithinTheBitsAndAddsEachByte) {
    EXPECT_EQ(PackNameHash("a", 16), 97);
    EXPECT_EQ(PackNameHash("ab", 16), 292);
    EXPECT_EQ(PackNameHash("", 16), 0);
    EXPECT_EQ(PackNameHash("", 19), 0);
    EXPECT_EQ(PackNameHash("a", 0), -1);
    // The top bit comes round to bit 0: 0x80 rotated nine times is 1.
    const std::string high = std::string(1, static_cast<char>(0x80)) + std::string(9, '\0');
    // The nine NUL bytes add nothing but still count as steps. The first byte has to be added as
    // unsigned 128; a negative char value would not end as 1.
    EXPECT_EQ(PackNameHash(high, 16), 1);
    // The hash serves as an index into the slot table, so it must stay below the slot count for 19
    // bits.
    for (const std::string s : {"interface\\data\\x.bmp", "zurdata\\1\\1.tom"})
        EXPECT_LT(PackNameHash(s, 19), kPackSlotsSecond);
}

// Only blanks at the end are cut; leading and inner ones belong to the name and remain.
TEST(PackNameHash, PreparedPathsLoseCapitalsAndTrailingBlanks) {
    EXPECT_EQ(PreparePackPath("Interface\\A.BMP  "), "interface\\a.bmp");
    EXPECT_EQ(PreparePackPath(" a b "), " a b");
}

TEST(PackHelpers, BlanksAndFailureCodes) {
    EXPECT_EQ(CopyWithoutBlanks(" a b  c "), "abc");
    // A positive code keeps its low 16 bits under 0x80070000, so 0x12345 loses its top digit and
    // becomes 0x80072345. Zero and negative values pass through unchanged, so a code that is
    // already a failure is not wrapped twice.
    EXPECT_EQ(FailureCodeFromWin32(2), static_cast<int32_t>(0x80070002u));
    EXPECT_EQ(FailureCodeFromWin32(0x12345), static_cast<int32_t>(0x80072345u));
    EXPECT_EQ(FailureCodeFromWin32(0), 0);
    EXPECT_EQ(FailureCodeFromWin32(-5), -5);
}

TEST_F(PackTest, FirstGenerationMembersAreFoundAndRead) {
    // Odd sizes put later members at unaligned offsets of their data file; the small data-file
    // limit spreads them over several files.
    std::vector<Member> members = {{"interface\\a.bmp", B("abc"), 0},
                                   {"interface\\b.bmp", B("hello\r\nworld"), 0},
                                   {"models\\c.skin", B(std::string(5001, 'x')), 0}};
    // The members are 3, 12 and 5001 bytes long. The first two share file000, and the third would
    // pass the 4096 limit, so it starts file001 even though it is larger than the limit by itself.
    const std::string index = WriteFirst(members, 4096);
    xPackTable t;
    ASSERT_TRUE(t.OpenIndex(index, kPackLoadBody));
    EXPECT_EQ(t.kind(), xPackTable::kFirst);
    EXPECT_EQ(t.linkedEntries(), 3u);

    PackMemberInfo info;
    // Look-ups prepare the name first, so capitals and trailing blanks still reach the lower-case
    // entry. The offset of 3 is the length of the member before it.
    ASSERT_TRUE(t.Lookup("INTERFACE\\B.bmp  ", info));
    EXPECT_EQ(info.offset, 3u);
    EXPECT_EQ(info.size, 12u);
    EXPECT_NE(info.dataPath.find("file000.ospk"), std::string::npos);
    ASSERT_TRUE(t.Lookup("models\\c.skin", info));
    EXPECT_NE(info.dataPath.find("file001.ospk"), std::string::npos);
    EXPECT_FALSE(t.Contains("models\\d.skin"));
    EXPECT_TRUE(t.ContainsUnlocked("interface\\a.bmp"));
    EXPECT_FALSE(t.ContainsUnlocked(std::string(260, 'a')));

    // The caller owns the handle that OpenMember returns, hence the unique_ptr.
    std::unique_ptr<XFILE> f(t.OpenMember("Interface\\B.BMP"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->RegionStart(), 3u);  // unaligned
    char line[64];
    // ReadLine drops the CR LF. The last line has none and ends with the region instead; after
    // that AtEnd is true and a further call returns false.
    ASSERT_TRUE(f->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "hello");
    ASSERT_TRUE(f->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "world");
    EXPECT_TRUE(f->AtEnd());
    EXPECT_FALSE(f->ReadLine(line, sizeof line));

    std::vector<std::string> names;
    t.ListNames(names);
    // Sorted so that the check does not depend on the order in which ListNames walks the index.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"interface\\a.bmp", "interface\\b.bmp",
                                               "models\\c.skin"}));
}

// A member of the data file opened last takes that file's mapping by its number: members of
// two data files opened in turn, and a table loaded again from another folder whose data files
// have the same numbers, each read their own bytes.
TEST_F(PackTest, OpensInTurnAndAfterAReloadReadTheirOwnDataFile) {
    const std::vector<Member> members = {{"a.txt", B(std::string(3000, 'a')), 0},
                                         {"b.txt", B(std::string(3000, 'b')), 0}};
    const std::vector<Member> others = {{"a.txt", B(std::string(3000, 'A')), 0},
                                        {"b.txt", B(std::string(3000, 'B')), 0}};
    // Both packs use the same member names, sizes and file numbers and differ only in the case of
    // the fill letter, so a mapping left over from the wrong folder shows in the bytes. Two
    // members of 3000 bytes pass the 4096 limit together, which puts each in its own file.
    const std::string first = WriteFirst(members, 4096), second = WriteFirst(others, 4096, "q");
    xPackTable t;
    ASSERT_TRUE(t.OpenIndex(first, kPackLoadBody));
    PackMemberInfo info;
    ASSERT_TRUE(t.Lookup("b.txt", info));
    ASSERT_NE(info.dataPath.find("file001.ospk"), std::string::npos) << "one member a file";
    // The sequence has repeats, which can reuse the current mapping, and switches in both
    // directions, which must replace it.
    for (const char* name : {"a.txt", "a.txt", "b.txt", "a.txt", "b.txt", "b.txt"}) {
        std::unique_ptr<XFILE> f(t.OpenMember(name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(ReadAll(*f), std::string(3000, name[0])) << name;
    }
    std::unique_ptr<XFILE> kept(t.OpenMember("a.txt"));  // keeps the first folder's file mapped
    ASSERT_TRUE(t.OpenIndex(second, kPackLoadBody));
    for (const char* name : {"a.txt", "a.txt", "b.txt"}) {
        std::unique_ptr<XFILE> f(t.OpenMember(name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(ReadAll(*f), std::string(3000, char(name[0] - 'a' + 'A'))) << name;
    }
    // Reloading the table must not pull the data from under a handle given out before: this one
    // still reads the first folder's bytes.
    EXPECT_EQ(ReadAll(*kept), std::string(3000, 'a'));
}

// One handle reused member after member: each open gives it the member's own data file and
// region, in turn, after a reload from another folder (the same data file numbers), and after a
// member that is missing (an empty region, nothing read).
TEST_F(PackTest, OpensIntoOneHandleReadEachMembersOwnBytes) {
    // The lengths differ on purpose, 3000 against 2000, so a region size kept from the previous
    // open shows up in the length as well as in the letters. Together they pass 4096 and so lie in
    // two data files.
    const std::vector<Member> members = {{"a.txt", B(std::string(3000, 'a')), 0},
                                         {"b.txt", B(std::string(2000, 'b')), 0}};
    const std::vector<Member> others = {{"a.txt", B(std::string(3000, 'A')), 0},
                                        {"b.txt", B(std::string(2000, 'B')), 0}};
    const std::string first = WriteFirst(members, 4096), second = WriteFirst(others, 4096, "q");
    xPackTable t;
    ASSERT_TRUE(t.OpenIndex(first, kPackLoadBody));
    XFILE handle;
    auto expect = [&](const char* name, char fill) {
        ASSERT_TRUE(t.OpenMemberInto(name, handle)) << name;
        EXPECT_TRUE(handle.FromPack());
        // The buffer is larger than either member, so the length obtained proves that Read stopped
        // at the end of the region.
        std::string got(4096, '\0');
        got.resize(handle.Read(got.data(), got.size()));  // from the region's start
        EXPECT_EQ(got, std::string(name[0] == 'a' ? 3000 : 2000, fill)) << name;
    };
    for (const char* name : {"a.txt", "a.txt", "b.txt", "a.txt", "B.TXT", "b.txt"})
        expect(name, static_cast<char>(std::tolower(name[0])));
    // A failed open has to empty the handle; otherwise it would go on reading the previous member.
    // The open of b.txt that follows shows that the handle is still usable.
    EXPECT_FALSE(t.OpenMemberInto("c.txt", handle));
    EXPECT_EQ(handle.RegionSize(), 0u);
    char byte = 0;
    EXPECT_EQ(handle.Read(&byte, 1), 0u);
    expect("b.txt", 'b');
    ASSERT_TRUE(t.OpenIndex(second, kPackLoadBody));
    // b.txt comes first because it was also the last member opened before the reload. Its data
    // file number is unchanged, so only the folder tells the old mapping from the new one.
    for (const char* name : {"b.txt", "a.txt", "a.txt"})
        expect(name, static_cast<char>(std::toupper(name[0])));
}

TEST_F(PackTest, ReadsStopAtTheRegionAndTheBuffer) {
    const std::string index = WriteFirst({{"a", B("0123456789"), 0}, {"b", B("NEXT"), 0}});
    xPackTable t;
    ASSERT_TRUE(t.OpenIndex(index, kPackLoadBody));
    std::unique_ptr<XFILE> f(t.OpenMember("a"));
    ASSERT_NE(f, nullptr);
    // Zero-filled so that the ten bytes read are followed by a NUL when the buffer is turned into
    // a string.
    char buf[32] = {};
    EXPECT_EQ(f->Read(buf, sizeof buf), 10u);  // not into the next member
    EXPECT_EQ(std::string(buf), "0123456789");
    // Seek returns the new position and holds it within the region: from 10, going back 4 gives 6,
    // and going on 100 stops at 10.
    EXPECT_EQ(f->Seek(-4, XFILE::kSeekCurrent), 6u);
    EXPECT_EQ(f->Seek(100, XFILE::kSeekCurrent), 10u);
    EXPECT_EQ(f->Seek(0, XFILE::kSeekEnd), 10u);
    EXPECT_EQ(f->Seek(2, XFILE::kSeekBegin), 2u);
    // A line without CR LF longer than the buffer is cut at the buffer, NUL-terminated.
    char small[4];
    ASSERT_TRUE(f->ReadLine(small, sizeof small));
    EXPECT_STREQ(small, "234");
    // A seek by 0 just reports the position. It is 2 + 3 = 5, as the four-byte buffer took three
    // characters and the NUL, and the rest of the line is left for the next read.
    EXPECT_EQ(f->Seek(0, XFILE::kSeekCurrent), 5u);
}

TEST_F(PackTest, IndexWithTheSizeFieldOffByOneFails) {
    const std::string index = WriteFirst({{"a", B("x"), 0}});
    Bytes bytes;
    ASSERT_TRUE(platform::fs::ReadWholeFile(index, bytes));
    // The field at byte 4 holds the size of the whole index file. Only that number changes here,
    // so the refusal comes from the comparison with the real length, in both directions.
    for (int delta : {-1, 1}) {
        Bytes broken = bytes;
        PutU32(broken, 4, static_cast<uint32_t>(bytes.size() + delta));
        Write(index, broken);
        xPackTable t;
        EXPECT_FALSE(t.OpenIndex(index, kPackLoadBody)) << delta;
    }
    xPackTable none;
    EXPECT_FALSE(none.OpenIndex(Path("p/other.idx"), kPackLoadBody));
    // A table whose open failed keeps the kind kNone.
    EXPECT_EQ(none.kind(), xPackTable::kNone);
}

// Broken indexes: each refused at load or at the look-up, without reading outside the bytes.
TEST(PackIndex, BrokenIndexesAreRefused) {
    auto first = packwriter::WriteFirstGeneration({{"a\\b", B("xy"), 0}, {"c", B("z"), 0}});
    const Bytes good = first.index;
    const size_t header = 16;
    // The slots are four bytes each and start 4 bytes after the header. The hash of "c" is 99, so
    // its slot is at 16 + 4 + 396 = 416.
    const size_t slotA = header + 4 + 4 * static_cast<size_t>(PackNameHash("a\\b", 16));
    // Offsets stored in slots and entries count from the end of the header, which is why header is
    // added wherever they are followed. Zero means an empty slot or the end of a chain.
    const uint32_t entryA = GetU32(good, slotA);
    ASSERT_NE(entryA, 0u);
    const size_t slotC = header + 4 + 4 * static_cast<size_t>(PackNameHash("c", 16));
    const uint32_t entryC = GetU32(good, slotC);

    struct Case {
        const char* name;
        // Edits a copy of the good index. Cases that change the length also rewrite the size at
        // byte 4; otherwise the size check would refuse them before the intended damage was
        // reached.
        std::function<void(Bytes&)> damage;
    };
    const std::vector<Case> cases = {
        {"truncated header", [](Bytes& b) { b.resize(12); PutU32(b, 4, 12); }},
        {"truncated body", [](Bytes& b) { b.resize(1000); PutU32(b, 4, 1000); }},
        {"body offset into the header", [](Bytes& b) { PutU32(b, 8, 8); }},
        {"body offset past the end", [](Bytes& b) { PutU32(b, 8, static_cast<uint32_t>(b.size() + 1)); }},
        {"slot offset past the end", [&](Bytes& b) { PutU32(b, slotA, static_cast<uint32_t>(b.size())); }},
        {"slot offset into the slot table", [&](Bytes& b) { PutU32(b, slotA, 8); }},
        {"next offset into the header", [&](Bytes& b) { PutU32(b, header + entryA, 2); }},
        {"looping chain", [&](Bytes& b) { PutU32(b, header + entryA, entryA); }},
        {"two chains share an entry", [&](Bytes& b) { PutU32(b, slotC, entryA); }},
        {"path without NUL", [&](Bytes& b) { b.pop_back(); b.push_back('x'); PutU32(b, 4, static_cast<uint32_t>(b.size())); }},
    };
    (void)entryC;
    for (const Case& c : cases) {
        Bytes b = good;
        c.damage(b);
        xPackTable t;
        const bool loaded = t.LoadIndexBytes("file.ospki", b.data(), b.size(), kPackLoadBody);
        // Contains is called only when the load succeeded. The check after it is the stricter one:
        // the load itself has to refuse the index.
        EXPECT_FALSE(loaded && t.Contains("a\\b")) << c.name;
        EXPECT_FALSE(loaded) << c.name;
    }
    xPackTable t;
    // The undamaged bytes must load, which shows that the refusals above come from the damage and
    // not from the way the bytes are passed in.
    EXPECT_TRUE(t.LoadIndexBytes("file.ospki", good.data(), good.size(), kPackLoadBody));
    EXPECT_TRUE(t.Contains("a\\b"));
}

// The look-up finds a name only in the chain its slot hash leads to, whatever capitals the
// index or the caller writes: an entry filed under another slot is not found by its name.
TEST(PackIndex, NamesAreFoundInTheirOwnChainOnly) {
    const std::string longName = "Interface\\Data\\Picture_17.BMP";  // whole words and a tail
    auto first = packwriter::WriteFirstGeneration(
        {{"a\\b", B("xy"), 0}, {"c", B("z"), 0}, {longName, B("pic"), 0}});
    const Bytes good = first.index;
    const size_t header = 16;
    const size_t slotA = header + 4 + 4 * static_cast<size_t>(PackNameHash("a\\b", 16));
    const size_t slotC = header + 4 + 4 * static_cast<size_t>(PackNameHash("c", 16));
    const uint32_t entryA = GetU32(good, slotA), entryC = GetU32(good, slotC);
    ASSERT_NE(entryA, 0u);
    ASSERT_NE(entryC, 0u);
    // An entry begins with the offset of the next one in its chain, and 0 ends the chain.
    ASSERT_EQ(GetU32(good, header + entryA), 0u);  // each alone in its chain
    {
        // The stored name in capitals: "A\\b" is the same name.
        Bytes b = good;
        // kPackEntryHeadFirst is the distance from the start of an entry to its stored name. This
        // check confirms it before the letter is overwritten.
        ASSERT_EQ(b[header + entryA + kPackEntryHeadFirst], 'a');
        b[header + entryA + kPackEntryHeadFirst] = 'A';
        xPackTable t;
        ASSERT_TRUE(t.LoadIndexBytes("file.ospki", b.data(), b.size(), kPackLoadBody));
        PackMemberInfo info;
        EXPECT_TRUE(t.Lookup("a\\B", info));
        EXPECT_EQ(info.size, 2u);
        ASSERT_TRUE(t.Lookup("interface\\data\\picture_17.bmp", info));
        EXPECT_EQ(info.size, 3u);
        // One character fewer and one more must both miss, so the comparison has to cover the full
        // length of the name.
        EXPECT_FALSE(t.Contains("interface\\data\\picture_17.bm"));
        EXPECT_FALSE(t.Contains("interface\\data\\picture_17.bmpx"));
    }
    {
        // "a\\b" moved behind "c" in c's chain: still loaded, no longer found by its name.
        Bytes b = good;
        // Zeroing the slot empties the first chain, and c's next link then leads to the moved
        // entry, which still ends its chain with 0. All three entries stay linked, so the load
        // accepts them, but a look-up of "a\\b" starts at its own slot and finds nothing.
        PutU32(b, slotA, 0);
        PutU32(b, header + entryC, entryA);
        xPackTable t;
        ASSERT_TRUE(t.LoadIndexBytes("file.ospki", b.data(), b.size(), kPackLoadBody));
        EXPECT_EQ(t.linkedEntries(), 3u);
        EXPECT_FALSE(t.Contains("a\\b"));
        EXPECT_TRUE(t.Contains("c"));
    }
}

TEST(PackIndex, SecondGenerationFoldersMustBePlainNames) {
    std::vector<Member> members = {{"common\\x.txt", B("1"), 0},
                                   {"..\\evil.txt", B("2"), 0},
                                   {"\\abs.txt", B("3"), 0},
                                   {"c:\\drive.txt", B("4"), 0},
                                   {"nofolder.txt", B("5"), 0}};
    // The folder part of a member name becomes the folder and file name of its data file. A folder
    // that is "..", empty, a drive or absent is therefore refused, and this happens in Lookup: the
    // index as a whole still loads.
    auto pack = packwriter::WriteSecondGeneration(members);
    xPackTable t;
    // The bytes come from memory; the path given here only supplies the folder that data paths
    // start with, hence "x\\common\\common_0.opk".
    ASSERT_TRUE(t.LoadIndexBytes("x\\Data.opki", pack.index.data(), pack.index.size(), kPackLoadBody));
    EXPECT_EQ(t.kind(), xPackTable::kSecond);
    EXPECT_EQ(t.hashBits(), 19);
    PackMemberInfo info;
    ASSERT_TRUE(t.Lookup("Common\\X.txt", info));
    EXPECT_EQ(info.dataPath, "x\\common\\common_0.opk");
    EXPECT_EQ(info.storedSize, 1u);
    for (const char* bad : {"..\\evil.txt", "\\abs.txt", "c:\\drive.txt", "nofolder.txt"})
        EXPECT_FALSE(t.Lookup(bad, info)) << bad;
}

TEST_F(PackTest, SharedOpensReturnTheCachedHandleAfterTheFirstCopy) {
    const std::string index = WriteFirst({{"m", B("member"), 0}});
    xPackTable t;
    ASSERT_TRUE(t.OpenIndex(index, kPackLoadBody));
    // The first shared open hands out a separate copy that the caller must delete. From the second
    // open on, the table returns one handle that it keeps itself and that is released through
    // CloseCached.
    XFILE* copy = t.OpenMemberShared("m");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(t.IsCached(copy));
    // The same member in capitals, so the cache has to match names as the look-up does.
    XFILE* cached = t.OpenMemberShared("M");
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, copy);
    EXPECT_TRUE(t.IsCached(cached));
    EXPECT_EQ(t.OpenMemberShared("m"), cached);
    EXPECT_EQ(ReadAll(*copy), "member");
    // Closing the copy is no business of the cache; the cached handle stays usable.
    EXPECT_FALSE(t.CloseCached(copy));
    delete copy;
    EXPECT_EQ(ReadAll(*cached), "member");
    // CloseCached returns true only for a handle the table holds; afterwards the pointer no longer
    // counts as cached.
    EXPECT_TRUE(t.CloseCached(cached));
    EXPECT_FALSE(t.IsCached(cached));
}

TEST_F(PackTest, FallbackFolderIsOffUntilSet) {
    WriteFirst({{"m", B("x"), 0}});
    xPackTable t;
    // A bare file name is tried as given and fails. The same table can then open it once the
    // fallback folder is set, so a failed open does not block a later one.
    EXPECT_FALSE(t.OpenIndex("file.ospki", kPackLoadBody));  // not in the working folder
    SetPackFallbackFolder(Path("p"));
    EXPECT_TRUE(t.OpenIndex("file.ospki", kPackLoadBody));
}

TEST_F(PackTest, FolderPackOpensByFolder) {
    WriteFirst({{"n.txt", B("folder member"), 0}});
    TQPackManager& m = TQPackManager::Get();
    // The path names a member, not a pack: the manager opens the pack lying in that folder and
    // looks up the last part in it.
    XFILE* f = m.OpenFromFolderPack(Path("p/n.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(*f), "folder member");
    // The count can be exactly 1 because TearDown destroys the manager after each test, so no
    // folder tables from other tests remain.
    EXPECT_EQ(m.folderTableCount(), 1u);
    EXPECT_TRUE(CloseDataFile(f));
}

}  // namespace
