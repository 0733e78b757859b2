/*
 * Checks the files the manager keeps for a user: window positions, shortcuts and the small server
 * choice file. The first tests work on byte buffers, reading, writing and cutting them without a
 * manager. The later ones use a fixture with a temporary working directory: a test puts a file
 * there, builds the manager, whose constructor loads it, and then looks at the global shortcut
 * table, the fake windows and what a save writes back. Files therefore have to exist before the
 * manager is built.
 */
#include "windows/manager/UserFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/InterfaceWindowFakes.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/WindowPositions.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    platform::fs::ReadWholeFile(path, b);
    return b;
}
// The assertion returns from this helper only; the calling test is marked as failed but goes on.
void Put(const std::string& path, const std::vector<uint8_t>& b) {
    ASSERT_TRUE(platform::fs::WriteWholeFile(path, b.data(), b.size()));
}

TEST(PositionFile, FullShortAndMissing) {
    WindowPositions p;
    p.SetDefaults();
    // These values differ from the defaults, so the comparison after the full read can't succeed
    // on defaults alone.
    p.status = {1, 2, 1};
    p.pouchY = 77;
    const std::vector<uint8_t> full = WriteWindowPositions(p, 2);
    ASSERT_EQ(full.size(), 240u);
    WindowPositions read;
    // 9 is a marker that was not written to the file; it shows whether the reader touched the
    // page.
    uint32_t page = 9;
    ReadWindowPositions(full.data(), full.size(), &read, &page);
    EXPECT_EQ(std::memcmp(&read, &p, sizeof p), 0);
    EXPECT_EQ(page, 2u);
    // A short file fills what it holds; the rest keeps the defaults and the page its value.
    page = 9;
    // The same structure was filled by the full read before, yet status.y is back at 50: the
    // defaults are put in first and the file's bytes laid over them. The first 48 bytes reach
    // status.x but neither status.y nor the page, which sits in the last four of the 240 bytes.
    ReadWindowPositions(full.data(), 48, &read, &page);
    EXPECT_EQ(read.status.x, 1);
    EXPECT_EQ(read.status.y, 50);
    EXPECT_EQ(read.pouchX, 4688);
    EXPECT_EQ(page, 9u);
    ReadWindowPositions(full.data(), 0, &read, &page);
    EXPECT_EQ(read.inventory.x, 500);
    EXPECT_EQ(read.miniMap.open, 1);
    // The premium charm window keeps modes 1 and 2 only.
    EXPECT_EQ(PremiumCharmStartMode(1), 1);
    EXPECT_EQ(PremiumCharmStartMode(2), 2);
    EXPECT_EQ(PremiumCharmStartMode(3), 0);
    EXPECT_EQ(PremiumCharmStartMode(0), 0);
}

// Builds a file in format 1000: 15 name bytes, a 4-byte format, 30 records of 8 bytes, a pair
// count, one pair and ten colours, 291 bytes in all. The old records hold a 32-bit id where the
// newer ones hold 64 bits.
std::vector<uint8_t> OldFormatFile() {
    std::vector<uint8_t> b(15, 0);
    std::memcpy(b.data(), "Hero", 4);
    const uint32_t format = 1000;
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(&format),
             reinterpret_cast<const uint8_t*>(&format) + 4);
    for (int i = 0; i < 30; ++i) {
        // Three ids matter: 8100003 has its source slot replaced, the negative one tests the
        // widening to 64 bits, and 8100005 must be left alone. The other records stay 0.
        const int32_t id = i == 0 ? 8100003 : i == 1 ? -5 : i == 2 ? 8100005 : 0;
        const uint8_t head[4] = {1, 2, static_cast<uint8_t>(i), 0};
        b.insert(b.end(), head, head + 4);
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(&id),
                 reinterpret_cast<const uint8_t*>(&id) + 4);
    }
    const int32_t tail[] = {1, 3, 7};  // one technique pair
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(tail),
             reinterpret_cast<const uint8_t*>(tail) + sizeof tail);
    // The first five are the dye colours and the last five the guild colours, so dye entry 2 is 3
    // and guild entry 4 is 10.
    const uint16_t colours[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(colours),
             reinterpret_cast<const uint8_t*>(colours) + sizeof colours);
    return b;
}

TEST(ShortcutFileFormat, OldRecordsWidenAndTheSpecialIdsGetTheirSlots) {
    const std::vector<uint8_t> b = OldFormatFile();
    ShortcutFile f;
    ASSERT_TRUE(ReadShortcutFile(b.data(), b.size(), &f));
    EXPECT_EQ(f.format, 1000u);
    EXPECT_EQ(f.records[1].id, static_cast<uint64_t>(-5));  // sign-extended
    // Reading leaves the source slots as stored; setting them for the special ids is a separate
    // step that the caller has to run.
    FixShortcutSourceSlots(f.records);
    EXPECT_EQ(f.records[0].id, 8100003u);
    EXPECT_EQ(f.records[0].sourceSlot, 8);
    EXPECT_EQ(f.records[2].sourceSlot, 2);  // 8100005 keeps its own
    ASSERT_EQ(f.techniques.size(), 1u);
    EXPECT_EQ(f.techniques[0], std::make_pair(3, 7));
    EXPECT_TRUE(f.hasDyeColours);
    EXPECT_EQ(f.guildColours[4], 10);
    // Written again: format 1064, 12-byte records, read back the same.
    const std::vector<uint8_t> again = WriteShortcutFile("Hero", f);
    // Name, format, 30 records of 12 bytes, pair count, one pair and ten colours add up to 411
    // bytes.
    EXPECT_EQ(again.size(), 15u + 4 + 360 + 4 + 8 + 20);
    ShortcutFile g;
    ASSERT_TRUE(ReadShortcutFile(again.data(), again.size(), &g));
    EXPECT_EQ(g.format, 1064u);
    EXPECT_EQ(g.records[0].sourceSlot, 8);
    EXPECT_EQ(g.records[1].id, static_cast<uint64_t>(-5));
    // Any other format reads nothing.
    std::vector<uint8_t> other = again;
    // Byte 15, right after the name, is the low byte of the format: 1064 is 0x0428, so 0x29 there
    // makes it 1065.
    other[15] = 0x29;  // 1065
    EXPECT_FALSE(ReadShortcutFile(other.data(), other.size(), &g));
    // The structure still held the records of the earlier read, so the 0 shows that a refused file
    // also clears them.
    EXPECT_EQ(g.records[0].id, 0u);
}

TEST(ShortcutFileFormat, CutAtEveryFieldAndAHugePairCount) {
    ShortcutFile f;
    // Ids from 100 to 129 are all non-zero, so a record that was not read can't pass for one that
    // was.
    for (int i = 0; i < 30; ++i)
        f.records[i] = {1, 1, 1, static_cast<uint64_t>(100 + i)};
    f.techniques = {{0, 9}, {29, 8}};
    for (int i = 0; i < 5; ++i)
        f.dyeColours[i] = static_cast<uint16_t>(i + 1), f.guildColours[i] = static_cast<uint16_t>(i + 11);
    const std::vector<uint8_t> b = WriteShortcutFile("Hero", f);
    // Every possible length is tried, so a cut falls inside and between all the fields.
    for (size_t n = 0; n <= b.size(); ++n) {
        ShortcutFile g;
        const bool ok = ReadShortcutFile(b.data(), n, &g);
        // 19 bytes, the name and the format, are enough for success; whatever is missing after
        // them is simply left empty.
        EXPECT_EQ(ok, n >= 19) << n;
        // Only whole records count: 30 bytes leave 11 after the header and give none, 31 give the
        // first.
        const size_t records = n < 19 ? 0 : std::min<size_t>(30, (n - 19) / 12);
        for (size_t i = 0; i < 30; ++i)
            EXPECT_EQ(g.records[i].id, i < records ? 100 + i : 0u) << n << " " << i;
        // The ten colours fill the last 20 bytes, so the dye colours are complete once no more
        // than 10 bytes are missing, and the guild colours only at full length.
        EXPECT_EQ(g.hasDyeColours, n >= b.size() - 10) << n;
        EXPECT_EQ(g.hasGuildColours, n == b.size()) << n;
    }
    // Keeps the header and all 30 records and drops the rest, so that a pair count of the test's
    // own can follow.
    std::vector<uint8_t> huge(b.begin(), b.begin() + 19 + 360);
    const int32_t n = 0x7FFFFFFF;
    huge.insert(huge.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
    // Sixteen bytes are two pairs of 8. The reader has to stop where the data ends and not trust
    // the count, which would otherwise make it reserve or read far too much.
    huge.insert(huge.end(), 16, 1);  // two pairs, then the data ends
    ShortcutFile g;
    ASSERT_TRUE(ReadShortcutFile(huge.data(), huge.size(), &g));
    EXPECT_EQ(g.techniques.size(), 2u);
    EXPECT_FALSE(g.hasDyeColours);
}

TEST(ShortcutFileFormat, NamesThatNameNoFile) {
    // The third argument selects the naming: a tilde before the slot by default, nothing for 1 and
    // a dash for 2.
    EXPECT_EQ(ShortcutFileName("Hero", 2), "Hero~2.scs");
    EXPECT_EQ(ShortcutFileName("Hero", 2, 1), "Hero2.scs");
    EXPECT_EQ(ShortcutFileName("Hero", 2, 2), "Hero-2.scs");
    EXPECT_EQ(ShortcutFileName("a.b", 0), "a.b~0.scs");
    // A single dot inside a name is allowed, as "a.b" shows, but two in a row, a path separator, a
    // colon or a control character give an empty file name. That keeps a character name from
    // pointing outside the working directory.
    for (const char* bad : {"", "a/b", "a\\b", "c:x", "..", "a..b", "a\x01", "a\x7f"})
        EXPECT_EQ(ShortcutFileName(bad, 1), "") << bad;
    EXPECT_EQ(ShortcutFileName(nullptr, 1), "");
}

class ShortcutFiles : public ::testing::Test {
protected:
    // The name links return a pointer into the member, so a test may change name before it builds
    // the manager. With slot 2 the default shortcut file is "Hero~2.scs". The shortcut table is
    // global and is emptied here and again in the destructor.
    ShortcutFiles() {
        fakes::ResetFrameworkState();
        world = InterfaceWorldLinks{};
        world.ownName = [this] { return name.c_str(); };
        world.selectedCharacterName = [this] { return name.c_str(); };
        world.selectedCharacterSlot = [] { return 2; };
        world.guildColours = [this](uint16_t* five) { std::memcpy(five, guild, sizeof guild); };
        world.setGuildColours = [this](const uint16_t* five) { std::memcpy(guild, five, sizeof guild); };
        // The main window's fake logs the techniques it is given but does not keep them; when
        // asked, it reports a technique only for quick slot 4.
        windows.Ops(S::kInterMAIN).query = [this](OBJECT*, Q q, intptr_t arg) -> intptr_t {
            if (q == Q::kSetQuickSlotTechnique)
                techniques.push_back(arg);
            if (q == Q::kQuickSlotTechnique)
                return arg == 4 ? 321 : 0;
            return 0;
        };
        windows.Ops(S::kInterPremiumCharm).query = [this](OBJECT*, Q q, intptr_t) -> intptr_t {
            return q == Q::kSelectedMode ? premiumMode : 0;
        };
        windows.Empty(S::kCInterDye);  // the dye window is not built yet
        windows.Ops(S::kCInterDye) = {};
        windows.Apply();
        std::fill(ShortcutTable(), ShortcutTable() + kShortcutCount, ShortcutRecord{});
    }
    ~ShortcutFiles() override {
        world = InterfaceWorldLinks{};
        std::fill(ShortcutTable(), ShortcutTable() + kShortcutCount, ShortcutRecord{});
    }
    fakes::ScopedWorkDir dir;
    platform::base::ManualClock clock{1};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    fakes::RecordingInterfaceWindows windows;
    InterfaceWorldLinks& world = InterfaceWorld();
    std::string name = "Hero";
    uint16_t guild[5] = {};
    intptr_t premiumMode = 1;
    std::vector<intptr_t> techniques;
};

TEST_F(ShortcutFiles, LoadFixesSlotsTakesTechniquesAndSavesInTheNewFormat) {
    Put("Hero~2.scs", OldFormatFile());
    IFManager manager;
    EXPECT_EQ(ShortcutTable()[0].sourceSlot, 8);
    // Slot and technique travel in one argument, the slot in the upper 32 bits: the file's pair of
    // 3 and 7 becomes 3 << 32 | 7.
    EXPECT_EQ(techniques, (std::vector<intptr_t>{(intptr_t(3) << 32) | 7}));
    EXPECT_EQ(guild[0], 6);
    EXPECT_EQ(manager.m_aDyeColours[2], 3);  // held for the dye window
    // A record like this is saved blank: its id of 99 and its source slot both come back as 0.
    ShortcutTable()[5] = {0, 3, 0, 99};       // kind 0 without a count
    manager.SaveUserFiles();
    ShortcutFile saved;
    const std::vector<uint8_t> b = Bytes("Hero~2.scs");
    ASSERT_TRUE(ReadShortcutFile(b.data(), b.size(), &saved));
    EXPECT_EQ(saved.format, 1064u);
    // The name is padded with zero bytes up to the format field.
    EXPECT_EQ(std::memcmp(b.data(), "Hero\0\0\0", 7), 0);
    EXPECT_EQ(saved.records[5].id, 0u);
    EXPECT_EQ(saved.records[5].sourceSlot, 0);
    // The saved pairs come from asking the window and not from the loaded file, so the pair of 3
    // and 7 is gone and the fake's answer for slot 4 is there.
    EXPECT_EQ(saved.techniques, (std::vector<std::pair<int32_t, int32_t>>{{4, 321}}));
    EXPECT_EQ(saved.dyeColours[2], 3);  // nothing lost without the dye window
    EXPECT_EQ(saved.guildColours[0], 6);
    // TRpos.cfg with the premium charm window's mode, TRc.cfg with the server choice.
    const std::vector<uint8_t> pos = Bytes("TRpos.cfg");
    ASSERT_EQ(pos.size(), 240u);
    // Byte 236 starts the page field at the end of the file, and 1 is the mode the fake premium
    // charm window reports.
    EXPECT_EQ(pos[236], 1);
    EXPECT_EQ(Bytes("TRc.cfg").size(), 8u);
}

// The manager is built as the world is entered, before the server's own record names the
// character: the load goes by the select list's name of the chosen slot.
TEST_F(ShortcutFiles, TheLoadGoesByTheSelectListsNameBeforeTheOwnRecord) {
    // The own name is empty while the select list still says "Hero"; a load that went by the own
    // name would find no file.
    world.ownName = [] { return ""; };
    Put("Hero~2.scs", OldFormatFile());
    IFManager manager;
    EXPECT_EQ(ShortcutTable()[0].sourceSlot, 8);
    EXPECT_NE(ShortcutTable()[0].id, 0u);
}

TEST_F(ShortcutFiles, TechniquePairsOnlyForTheThirtyQuickSlots) {
    ShortcutFile f;
    f.techniques = {{-1, 1}, {0, 2}, {29, 3}, {30, 4}, {114, 5}};
    Put("Hero~2.scs", WriteShortcutFile("Hero", f));
    IFManager manager;
    // Slot 0 with technique 2 packs to plain 2, and slot 29 is the last one accepted. The pairs
    // for -1, 30 and 114 must not reach the window.
    EXPECT_EQ(techniques, (std::vector<intptr_t>{2, (intptr_t(29) << 32) | 3}));
}

TEST_F(ShortcutFiles, OlderNamesAreDeletedAndTheTableStartsEmpty) {
    // The table is filled beforehand, so the 0 below shows that building the manager emptied it
    // and took nothing from the older file.
    ShortcutTable()[0] = {1, 1, 1, 5};
    Put("Hero-2.scs", OldFormatFile());
    {
        IFManager manager;
        EXPECT_FALSE(platform::fs::Exists("Hero-2.scs"));
        EXPECT_EQ(ShortcutTable()[0].id, 0u);
    }
    Put("Hero2.scs", OldFormatFile());
    Put("Hero-2.scs", OldFormatFile());
    IFManager manager;
    EXPECT_FALSE(platform::fs::Exists("Hero2.scs"));
    EXPECT_TRUE(platform::fs::Exists("Hero-2.scs"));  // only the first of the two goes
}

TEST_F(ShortcutFiles, AnUnsafeNameReadsWritesAndDeletesNothing) {
    platform::fs::CreateDirectory("sub");
    // These files lie exactly where the unchecked name would lead, so loading, deleting or saving
    // through it would show.
    Put("sub/x~2.scs", OldFormatFile());
    Put("sub/x2.scs", OldFormatFile());
    name = "sub/x";
    IFManager manager;
    EXPECT_EQ(ShortcutTable()[0].id, 0u);
    EXPECT_TRUE(platform::fs::Exists("sub/x2.scs"));
    manager.SaveShortcuts();
    // A save would have rewritten the file in format 1064 with longer records, so identical bytes
    // prove it was not touched.
    EXPECT_EQ(Bytes("sub/x~2.scs"), OldFormatFile());
}

TEST_F(ShortcutFiles, WithoutThePremiumCharmWindowItsLoadedModeIsWrittenBack) {
    windows.Empty(S::kInterPremiumCharm);
    WindowPositions p;
    p.SetDefaults();
    // The fake window's mode is 1, so the 2 in this file can only come back if the loaded value
    // was kept.
    Put("TRpos.cfg", WriteWindowPositions(p, 2));
    IFManager manager;
    EXPECT_EQ(manager.m_nSavedPage, 2u);
    manager.SaveUserFiles();
    EXPECT_EQ(Bytes("TRpos.cfg")[236], 2);
}

TEST_F(ShortcutFiles, AModeOutsideZeroToThreeIsWrittenAsZero) {
    premiumMode = 7;
    IFManager manager;
    manager.SaveUserFiles();
    EXPECT_EQ(Bytes("TRpos.cfg")[236], 0);
}

}  // namespace
