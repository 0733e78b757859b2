// The HUD's buff icons over a built interface manager: the real HUD with its slot grids, the
// packets dispatched as the game connection dispatches them, a manual clock, small game tables
// written field by field, and the lines and requests that come out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "DemoHud.h"
#include "HudFixture.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectList.h"
#include "framework/ScriptState.h"
#include "net/CharParser.h"
#include "ui/InterWindow.h"
#include "windows/hud/BenefitState.h"
#include "windows/hud/HudBuffs.h"
#include "windows/hud/InterMAIN.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/SlotsInstall.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr int kOwn = 7;
constexpr uint32_t kSkill = 5001;        // in the skill table
constexpr uint32_t kUnknownSkill = 5002;  // not in it

// The helpers named after messages build one packet each and pass it to Dispatch, so the real HUD
// handles it; the tests then read the icons back through Ids and At. Offsets in the packets count
// from the start, so payload byte 0 is at 6.
class Buffs : public fakes::ManagerFixture {
protected:
    Buffs() {
        hud.screenW = 1024;
        hud.screenH = 768;
        for (int i = 0; i < kMainButtonCount; ++i)
            MainButtonPos[i].y = 18;
        windows.Ops(S::kInterMAIN).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMAIN(300, 200, 0, &m);
        };
        // Every line with the text it showed (the scratch texts are cleared after a line).
        windows.Ops(S::kInterChat).chatLine = [this](OBJECT*, int text, int) {
            shown.emplace_back(MainTextTable().GetText(static_cast<uint32_t>(text)));
            // Both vectors grow together, so shown[i] is the text of line numbers[i].
            numbers.push_back(text);
        };
        windows.Apply();
        // The slot icons with the buff frame and the stat-effect icons.
        for (const datatool::DemoImage& d : datatool::SlotIconPictures())
            hud.AddImage(hudtest::PictureKey(d.path.c_str()), static_cast<uint32_t>(d.width),
                         static_cast<uint32_t>(d.height));
        InstallSlotControls();
        ResetGameData();
        GameData().SizeTables();
        // Row numbers are free to choose, since the lookups go by id. Skills 206, 210 and 250 are
        // the ones shown for kinds 3, 7 and 14 of message 138.
        Skill(0, kSkill, "Iron Skin", "Hardens the skin");
        Skill(1, 99, "Expiry", "Ends soon");
        Skill(2, 14, "Stealth", "Hidden");
        Skill(3, 210, "Focus", "Focused");
        Skill(4, 250, "Wind", "Swift");
        Skill(5, 206, "Guard", "Guarded");
        // The %d matters: message 135 fills it with a value, while message 323 shows it as it
        // stands.
        Item(0, 1000000012, "Red Elixir", "Strength up %d");
        Item(1, 1008000029, "Premium Pass", "Premium");
        Item(2, 1008000027, "Gold Pass", "Gold");
        Item(3, 1008000142, "Lucky Charm", "Luck");
        Item(4, 1008000033, "Small Potion", "Heals");
        Item(5, 999000047, "Banner B", "Group");
        Item(6, 1000000906, "Ring", "Ring");
        // These short words are joined into the tooltips, so an expected text such as "15up 3x" is
        // made of 15, text 327, 3 and text 3546.
        SetText(327, "up");
        SetText(326, "down");
        SetText(3546, "x");
        SetText(1702, "%d:%d");
        SetText(1701, "%d:%s");
        SetText(2724, "%s ended");
        SetText(1159, "%s works");
        SetText(1119, "already active");
        SetText(2131, "Premium benefit");
        SetText(2132, "More loot");
        SetText(3119, "Use %d?");
        TRLuaData::ResetForTests();
        // The script path is shared state that one test points at its own strings, so the
        // destructor puts this pointer back.
        savedScript = CoupleTooltipScriptPath();
        HudBuffLinks() = {};
        ownId = kOwn;
        Build();
        // Drops the lines posted while the windows were built, leaving each test with its own.
        shown.clear();
        numbers.clear();
    }
    ~Buffs() override {
        // The HUD goes first, because the grids, links and tables cleared after it are what it
        // works with.
        manager.reset();
        HudSlotGrids() = {};
        HudBuffLinks() = {};
        CoupleTooltipScriptPath() = savedScript;
        TRLuaData::ResetForTests();
        PremiumServiceFlag = 0;
        ResetGameData();
        // Pending entries live in the shared parser and would carry over to the next test. Ids
        // that were not passed to Touch are not cleared here.
        for (int id : pendingTouched)
            *TheCharParser().PendingDebuff(id) = PendingDebuffEntry{};
    }
    // Fills a record by bytes and copies no terminators, so it relies on the rest of the record
    // being zero. Writing a shorter text over a longer one would leave the old tail.
    void Skill(int at, uint32_t id, const char* name, const char* tip) {
        SkillRecord& r = GameData().skills[static_cast<size_t>(at)];
        r.SetU32(0, id);
        std::memcpy(r.bytes + SkillRecord::kNameOffset, name, std::strlen(name));
        std::memcpy(r.bytes + SkillRecord::kDescriptionOffset, tip, std::strlen(tip));
    }
    void Item(int at, uint64_t id, const char* name, const char* tip) {
        ItemRecord& r = GameData().items[static_cast<size_t>(at)];
        r.SetU64(0, id);
        std::memcpy(r.bytes + ItemRecord::kNameOffset, name, std::strlen(name));
        std::memcpy(r.bytes + 156, tip, std::strlen(tip));
    }
    InterMAIN& Hud() { return *manager->WindowAs<InterMAIN>(S::kInterMAIN); }
    ListCtrl& Grid() { return *dynamic_cast<ListCtrl*>(BuffList); }
    ListCtrl& Debuffs() { return *dynamic_cast<ListCtrl*>(Hud().m_pDebuffList); }
    // Gives null for an empty slot or an icon of another type, so a test checks Ids before it
    // reads through the pointer.
    QuickClass* At(int i) { return dynamic_cast<QuickClass*>(Grid().At(i)); }
    // Collects the occupied slots in slot order and skips the gaps. A comparison with the result
    // therefore checks order, duplicates and leftovers at once.
    std::vector<uint64_t> Ids() {
        std::vector<uint64_t> out;
        for (int i = 0; i < Grid().slotCount; ++i)
            if (Grid().At(i))
                out.push_back(Grid().At(i)->itemId);
        return out;
    }
    // Adds icons with consecutive ids to take up places. The buff list holds 50, so a test passes
    // 50 less the icons already shown to make it full. The default ids match none of the buffs
    // under test.
    void Fill(int n, uint64_t first = 7000000) {
        for (int i = 0; i < n; ++i) {
            auto* q = new QuickClass(0);
            q->itemId = first + static_cast<uint64_t>(i);
            ASSERT_TRUE(Grid().AddToFirstFreeSlot(q));
        }
    }
    // A target of 1 goes to the buff list and 2 to the debuff list. An amountKind of 1 gives a
    // plain amount and 2 a percentage. The default frame of 5 is below 12 and so takes the round
    // frame.
    void SkillBuff(uint32_t id, uint32_t on, uint64_t ms, uint32_t target = 1,
                   uint32_t amountKind = 0, int32_t amount = 0, uint32_t stack = 0,
                   int32_t frame = 5) {
        PacketWriter w(kOwn, 4234, 6 + 44);
        w.U32(6, id).U32(10, static_cast<uint32_t>(frame)).U32(14, on).S64(18, static_cast<int64_t>(ms));
        w.U32(26, target).U32(34, static_cast<uint32_t>(amount)).U32(38, amountKind).U32(46, stack);
        Dispatch(w);
    }
    // Mode 1 starts the effect and 0 ends it; unit 2 shows the amount as a percentage. The time is
    // fixed at 30 seconds, and who goes into the header as the character concerned.
    void StatEffect(int32_t kind, uint32_t mode, int32_t amount, uint32_t unit = 1,
                    int who = kOwn) {
        PacketWriter w(static_cast<uint16_t>(who), 142, 6 + 24);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, mode).S64(14, 30000);
        w.U32(22, static_cast<uint32_t>(amount)).U32(26, unit);
        Dispatch(w);
    }
    // The larger sizes some ids need are not covered here; those tests write their packet field by
    // field.
    void ItemState(uint64_t id, uint32_t on, uint64_t ms, int32_t value = 0, int size = 24) {
        PacketWriter w(kOwn, 135, 6 + size);
        w.S64(6, static_cast<int64_t>(id)).U32(14, static_cast<uint32_t>(value)).U32(18, on);
        w.S64(22, static_cast<int64_t>(ms));
        Dispatch(w);
    }
    // The payload is packed without gaps: one byte, four bytes, one byte, four bytes. That puts
    // the two end times at the odd-looking offsets 7 and 12 and makes 16 bytes with the header.
    void Benefit(uint8_t premium, int32_t end, uint8_t pcRoom = 0, int32_t pcEnd = 0) {
        PacketWriter w(kOwn, 249, 16);
        w.U8(6, premium).U32(7, static_cast<uint32_t>(end)).U8(11, pcRoom);
        w.U32(12, static_cast<uint32_t>(pcEnd));
        Dispatch(w);
    }
    // Opcodes are at bytes 2 and 3, low byte first; packets too short to hold one are passed over.
    std::vector<std::vector<uint8_t>> SentOf(int opcode) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : sent)
            if (p.size() >= 4 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // Call it for each character id a test leaves waiting, so that the destructor empties that
    // entry.
    void Touch(int id) { pendingTouched.push_back(id); }

    hudtest::HudShell hud;
    std::vector<std::string> shown;
    std::vector<int> numbers;
    std::vector<int> pendingTouched;
    const char* savedScript = nullptr;
};

// ---- skill buffs (4234) --------------------------------------------------------------------

TEST_F(Buffs, ASkillBuffAgainKeepsOneIconAndRewritesItsTooltip) {
    // Amount 15 of kind 1 and a stack of 3 are appended to the skill's description as "15up" and
    // "3x".
    SkillBuff(kSkill, 1, 60000, 1, 1, 15, 3);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{kSkill});
    EXPECT_STREQ(At(0)->longText, "Hardens the skin 15up 3x");
    EXPECT_NE(At(0)->overlay, nullptr) << "a frame value below 12 takes the round frame";
    EXPECT_EQ(At(0)->buffEntry, 1);
    EXPECT_NE(At(0)->coolRemaining, 0u);
    // Kind 2 puts a percent sign after the amount. A stack of 0 leaves the count out, and the
    // blank before it remains at the end of the text.
    SkillBuff(kSkill, 1, 60000, 1, 2, 20, 0);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{kSkill});
    EXPECT_STREQ(At(0)->longText, "Hardens the skin 20%up ");
    // Time 0: the icon without a timer.
    SkillBuff(kSkill, 1, 0);
    // The 60-second timer of the earlier message must be gone too, not just left to run on.
    EXPECT_EQ(At(0)->coolKind, QuickCoolKind::kNone);
    EXPECT_EQ(At(0)->buffEntry, 0);
    SkillBuff(kSkill, 0, 0);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(Buffs, ARepeatedBuffOfASkillOutsideTheTableKeepsItsTooltip) {
    SkillBuff(kUnknownSkill, 1, 60000, 1, 0);
    // A marker text: the second message has no skill record to build a tooltip from, so it must
    // leave this one in place.
    std::strcpy(At(0)->longText, "kept");
    SkillBuff(kUnknownSkill, 1, 60000, 1, 1, 10);
    EXPECT_STREQ(At(0)->longText, "kept");
}

// Target 2 sends the icon to the debuff list and also tells the character hook, noted as "+" at
// the start and "-" at the end.
TEST_F(Buffs, TheOwnDebuffTargetAndTheEndOfALinkedSkill) {
    std::vector<std::string> calls;
    HudBuffLinks().characterDebuffIcon = [&](OBJECT*, int32_t id, bool on) {
        calls.push_back(std::to_string(id) + (on ? "+" : "-"));
    };
    HudBuffLinks().clearOwnLinkedEffect = [&] { calls.push_back("linked"); };
    SkillBuff(kSkill, 1, 1000, 2);
    EXPECT_TRUE(Ids().empty());
    ASSERT_NE(Debuffs().FindById(kSkill), nullptr);
    SkillBuff(kSkill, 0, 0, 2);
    EXPECT_EQ(Debuffs().FindById(kSkill), nullptr);
    // The start and end of 441 and the end of 451 together must produce a single "linked" call.
    SkillBuff(441, 1, 1000);
    SkillBuff(441, 0, 0);
    SkillBuff(451, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"5001+", "5001-", "linked"}));
}

// ---- item buffs (323) ----------------------------------------------------------------------

TEST_F(Buffs, AnItemBuffWithSecondsOrAnEndDate) {
    // Kind 1 reads the value as an end date, kind 0 as seconds. The item id fills eight bytes from
    // offset 6.
    auto send = [&](uint16_t kind, uint32_t value, uint8_t on) {
        PacketWriter w(kOwn, 323, 6 + 17);
        w.S64(6, 1000000012).U16(16, kind).U32(18, value).U8(22, on);
        Dispatch(w);
    };
    // The digits are read in pairs as year, month, day, hour and minute: 13 12 31 23 59 becomes
    // 2013/12/31 23:59.
    send(1, 1312312359, 1);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{1000000012});
    EXPECT_STREQ(At(0)->longText, "2013/12/31 23:59 ^ Strength up %d");
    // For an end date the countdown holds this fixed number and is not worked out from the date.
    EXPECT_EQ(At(0)->coolRemaining, 2000000000u);
    send(0, 30, 1);
    EXPECT_EQ(Ids().size(), 1u) << "an item already shown is not added again";
    send(0, 30, 0);
    EXPECT_TRUE(Ids().empty());
    // After the removal the item can be added again: 30 seconds become 30000 ms, and the place
    // before the "^" is empty because there is no date.
    send(0, 30, 1);
    EXPECT_EQ(At(0)->coolRemaining, 30000u);
    EXPECT_STREQ(At(0)->longText, " ^ Strength up %d");
}

// ---- stat effects (142) --------------------------------------------------------------------

TEST_F(Buffs, TheNewestStatEffectOfAKindReplacesTheOlderWhateverItsSign) {
    // The icon id is the kind times 1000, plus 1 for a raised value or 2 for a lowered one. Kind 3
    // with -5 gives 3002, and with 5 it gives 3001.
    StatEffect(3, 1, -5);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{3002});
    EXPECT_NE(At(0)->icon, nullptr) << "the Random icon of the id";
    EXPECT_EQ(hud.loads.back(), hudtest::PictureKey("..\\datas\\interface\\ITEM\\Random\\3002.D2S"));
    StatEffect(3, 1, 5, 2);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{3001});
    // Text 304 is the name shown for kind 3; it is set here so that the tooltips and the end line
    // below have a name to show.
    SetText(304, "Power");
    StatEffect(3, 1, -5, 2);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{3002});
    // The sign is turned into the word "down" and the number is shown without it.
    EXPECT_STREQ(At(0)->longText, "Power 5%  down");
    // The positive counterpart of INT32_MIN, 2147483648, does not fit in 32 bits, so the amount
    // has to be made positive in a wider type.
    StatEffect(3, 1, INT32_MIN, 1);
    EXPECT_STREQ(At(0)->longText, "Power 2147483648  down") << "the least amount shown whole";
    // The end message has amount 0 and so names no sign, yet it must remove 3002 and post the end
    // line with the kind's name.
    StatEffect(3, 0, 0);
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(shown.back(), "Power ended");
}

TEST_F(Buffs, StatEffectKindsWithTheirOwnRules) {
    int moves = 0;
    HudBuffLinks().sendMoveInPlace = [&] { ++moves; };
    SetText(2982, "no effect");
    // Kinds 17 and 18 add no icon, and between them they post one line, 2982.
    StatEffect(17, 1, 1);
    StatEffect(18, 1, 1);
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(numbers, std::vector<int>{2982});
    // Kind 16 locks movement and sends one move in place as it starts, besides showing its icon
    // 16001.
    StatEffect(16, 1, 1);
    EXPECT_EQ(Hud().m_bMoveLock, 1);
    EXPECT_EQ(moves, 1);
    // Another character's end of 16 lets the lock go too; its 15 and 16 add no icon.
    StatEffect(16, 0, 0, 1, 12);
    EXPECT_EQ(Hud().m_bMoveLock, 0);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{16001}) << "another's end removes no own icon";
    StatEffect(15, 1, 1, 1, 12);
    EXPECT_EQ(Ids().size(), 1u);
    // A full list takes no new kind.
    Fill(49);
    StatEffect(4, 1, 1);
    EXPECT_EQ(Grid().FindById(4001), nullptr);
}

// ---- buffs of other objects (4235..4237) ---------------------------------------------------

TEST_F(Buffs, BuffsOfAbsentCharactersWaitAndAnIdPastTheTableEndsTheList) {
    std::vector<int32_t> applied;
    HudBuffLinks().characterDebuffIcon = [&](OBJECT*, int32_t id, bool) { applied.push_back(id); };
    // Character 20 exists, so its records apply at once, while those of 21 and 22 have to be kept.
    auto* present = new hudtest::OtherPlayer(20, 0, 0);
    Touch(21);
    Touch(22);
    PacketWriter one(kOwn, 4235, 6 + 12);
    // The icon id comes first, then the character at 10 and the mode at 14. As 21 is absent, all
    // of it goes to its pending entry.
    one.U32(6, 77).U32(10, 21).U32(14, 1);
    Dispatch(one);
    EXPECT_EQ(TheCharParser().PendingDebuff(21)->mode, 1);
    EXPECT_EQ(TheCharParser().PendingDebuff(21)->ids[0], 77);
    // 22 waits at its position; 3,500 ends the list before the present 20.
    PacketWriter list(kOwn, 4237, 6 + 4 + 3 * 52);
    list.U32(6, 3);
    // Records of 52 bytes start at 10, 62 and 114, each a character id followed by icon ids.
    // Offset 10 + 4 + 4 * 5 is the sixth icon id, so 88 must turn up in ids[5].
    list.U32(10, 22).U32(10 + 4 + 4 * 5, 88);
    list.U32(62, 3500).U32(66, 90);
    list.U32(114, 20).U32(118, 91);
    Dispatch(list);
    EXPECT_EQ(TheCharParser().PendingDebuff(22)->ids[5], 88);
    // Character 20 is present, but its record stands behind the one for 3500 and is not reached.
    EXPECT_TRUE(applied.empty());
    // A count past the payload reads only the records it holds.
    PacketWriter claims(kOwn, 4237, 6 + 4 + 52);
    // The count says 1000, while the payload has room for one record, so exactly one icon is
    // applied.
    claims.U32(6, 1000).U32(10, 20).U32(14, 92);
    Dispatch(claims);
    EXPECT_EQ(applied, std::vector<int32_t>{92});
    delete present;
}

// ---- the exclusive group and the timed entry -----------------------------------------------

TEST_F(Buffs, OneOfTheExclusiveGroupIsShownAtTheFront) {
    SkillBuff(kSkill, 1, 1000);
    // 999000046 is shown first; 999000047 of the same group then replaces it and stands before the
    // skill buff that was there earlier.
    ItemState(999000046, 1, 5000);
    ItemState(999000047, 1, 5000);
    EXPECT_EQ(Ids(), (std::vector<uint64_t>{999000047, kSkill}));
    ItemState(999000047, 0, 0);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{kSkill});
}

TEST_F(Buffs, TheTimedEntryIsRefreshedNotAddedTwice) {
    Hud().SetTimedBuff(99, 240000);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{99});
    clock.Advance(100000);
    // After 100 seconds 140000 ms would be left. The second call sets the full 240000 again on the
    // same icon.
    Hud().SetTimedBuff(99, 240000);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{99});
    EXPECT_EQ(At(0)->coolRemaining, 240000u);
    EXPECT_EQ(At(0)->coolKind, QuickCoolKind::kExpiry);
}

// ---- own buff states (135, 138) ------------------------------------------------------------

TEST_F(Buffs, OwnItemAndSkillBuffStatesByIdFamily) {
    struct Case {
        const char* what;
        uint64_t id;
        uint32_t on;
        int32_t value;
        std::vector<uint64_t> ids;
        std::vector<std::string> lines;
    } cases[] = {
        {"an elixir posts its line", 1000000012, 1, 25, {1000000012}, {"Red Elixir works"}},
        {"an elixir ends silently", 1000000012, 0, 0, {}, {}},
        {"an item of the middle range", 999000172, 0, 0, {999000172}, {}},
        {"a skill buff by its id", 700000 + kSkill, 1, 0, {kSkill}, {}},
        {"a technique id of 10 or less adds nothing", 9, 1, 0, {}, {}},
    };
    // The grid and lines are cleared for each case, so none depends on the one before. The id
    // 700000 + 5001 stands for skill 5001, and 999000172 shows its icon even with on at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid().Clear();
        shown.clear();
        ItemState(c.id, c.on, 60000, c.value);
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(shown, c.lines);
    }
    ItemState(1000000012, 1, 60000, 25);
    // The value 25 goes into the %d of the item's text. Although the message carries a time of
    // 60000, the elixir gets no countdown.
    EXPECT_STREQ(At(0)->longText, "Strength up 25") << "the tooltip as a format of the value";
    EXPECT_EQ(At(0)->coolKind, QuickCoolKind::kNone);
}

TEST_F(Buffs, MoreOwnBuffStateFamilies) {
    int mode = -1;
    // Returns -1 for no service record. The variable is captured by reference, so each case can
    // set its own mode.
    HudBuffLinks().serviceTimerMode = [&] { return mode; };
    Skill(6, 500, "Blessing", "Blessed");
    Skill(7, 90, "Aura", "Aura");
    struct Case {
        const char* what;
        uint64_t id;
        uint32_t on;
        int serviceMode;
        std::vector<uint64_t> ids;
        uint64_t remaining;
    } cases[] = {
        {"an NPC service buff without a service record", 500, 1, -1, {}, 0},
        {"an NPC service buff of timer mode 2", 500, 1, 2, {500}, 60000},
        {"an NPC service buff of timer mode 1 runs in seconds", 500, 1, 1, {500}, 60000000},
        {"700090 keeps its skill for a long time", 700090, 1, -1, {90}, 10000000000ULL},
        {"1100004 ends", 1100004, 0, -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid().Clear();
        mode = c.serviceMode;
        // The same time of 60000 is sent in each case: mode 2 takes it as milliseconds, mode 1 as
        // seconds and so 60000000 ms. 700090 ignores it and runs for 10000000000 ms.
        ItemState(c.id, c.on, 60000);
        EXPECT_EQ(Ids(), c.ids);
        if (!c.ids.empty()) {
            EXPECT_EQ(At(0)->coolRemaining, c.remaining);
        }
    }
    // The two twin techniques replace each other.
    Grid().Clear();
    // The other twin is put in the list first, so the start of 501302 has something to replace.
    Fill(1, 501303);
    ItemState(501302, 1, 60000);
    EXPECT_EQ(Grid().FindById(501303), nullptr);
}

TEST_F(Buffs, AWeaponLookEndsWithTheWeaponsModel) {
    SetText(3123, "%d min");
    std::vector<std::string> files;
    HudBuffLinks().reloadWeapon = [&](const char* f) { files.emplace_back(f); };
    HudBuffLinks().ownModelLetter = [] { return 'B'; };
    uint64_t weapon = 0;
    HudBuffLinks().ownWeaponItem = [&] { return weapon; };
    ItemState(1008000240, 1, 120000);
    // Two lines are posted: the first is text 3122, the second the scratch text 1023 holding the
    // time, where 120000 ms gives "2 min".
    EXPECT_EQ(numbers, (std::vector<int>{3122, 1023}));
    EXPECT_EQ(shown[1], "2 min");
    ItemState(1008000240, 0, 0);
    EXPECT_TRUE(files.empty()) << "no weapon worn: only the line";
    // The leading digits choose the prefix: 1002 gives "S_", 1001 gives "G_" and 1000 gives none.
    // The B is the letter from ownModelLetter, and the last three digits are the number, so
    // 1002000007 becomes S_WCB007.mdl.
    for (uint64_t w : {1002000007ULL, 1001000012ULL, 1000000345ULL}) {
        weapon = w;
        ItemState(1008000304, 0, 0);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"S_WCB007.mdl", "G_WCB012.mdl", "WCB345.mdl"}));
    EXPECT_EQ(numbers.back(), 320) << "group A's end line";
}

TEST_F(Buffs, AStealthBuffTakesTheFirstAutoUsedItemOff) {
    ItemState(1008000033, 1, 60000);
    // The id 700014 stands for skill 14, the stealth buff. Its start removes 1008000033, leaving
    // one icon.
    ItemState(700014, 1, 60000);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{14});
}

TEST_F(Buffs, AStateWithValuesFillsTheSkillsTooltipParts) {
    // The "^" marks divide the description into parts, each with a %d for one of the state's
    // values.
    std::strcpy(reinterpret_cast<char*>(GameData().skills[0].bytes + SkillRecord::kDescriptionOffset),
                "Attack %d^Defence %d^Speed %d");
    PacketWriter w(kOwn, 135, 6 + 46);
    // State 201 names its skill in the two bytes at offset 30, and the values follow from 32, two
    // bytes each.
    w.S64(6, 201).U32(18, 1).S64(22, 30).U16(30, kSkill);
    w.U16(32, 12).U16(34, 0).U16(36, 7);
    Dispatch(w);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{kSkill});
    // The values are 12, 0 and 7. A value of 0 drops its part altogether, so Defence is missing
    // rather than shown as 0.
    EXPECT_STREQ(At(0)->longText, "^Attack 12^Speed 7");
    EXPECT_EQ(At(0)->coolRemaining, 30000u) << "the state's time is in seconds";
    // Cut before its values, the state changes nothing.
    Grid().Clear();
    // One byte less than the 46 this state needs.
    PacketWriter cut(kOwn, 135, 6 + 45);
    cut.S64(6, 201).U32(18, 1).U16(30, kSkill);
    Dispatch(cut);
    EXPECT_TRUE(Ids().empty());
}

TEST_F(Buffs, SkillBuffStatesByKind) {
    // The time field at offset 14 is left at zero, which the handler turns into a very long timer
    // instead of an expired one.
    auto send = [&](int32_t kind, uint32_t mode, int32_t value, uint32_t display) {
        PacketWriter w(kOwn, 138, 6 + 24);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, mode).U32(22, static_cast<uint32_t>(value));
        w.U32(26, display);
        Dispatch(w);
    };
    send(3, 1, 40, 1);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{206});
    EXPECT_STREQ(At(0)->longText, "Guarded 40 up");
    EXPECT_EQ(At(0)->coolRemaining, 10000000000u) << "time 0 is a long timer";
    // Display 1 gives a plain amount with "up", while 10 gives a percentage with "down".
    send(7, 1, 9, 10);
    EXPECT_STREQ(At(1)->longText, "Focused 9% down");
    send(14, 1, 2, 1);
    EXPECT_EQ(Ids().back(), 250u);
    // The end line takes the icon's whole tooltip as its name, which is why "40 up" is part of it.
    send(3, 0, 0, 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Guarded 40 up ended"});
    EXPECT_EQ(Ids(), (std::vector<uint64_t>{210, 250}));
    // An unknown kind and an unknown mode are both passed over, so the two icons stay as they are.
    send(99, 1, 1, 1);
    send(7, 3, 1, 1);
    EXPECT_EQ(Ids().size(), 2u);
    // Two icons are left, so 48 more fill the 50 places.
    Fill(48);
    send(3, 1, 40, 1);
    EXPECT_EQ(Grid().FindById(206), nullptr) << "a full list drops it";
}

// The couple buff's tooltip rows come from the script; a script that cannot be loaded, or
// whose function fails, gives no rows but the icon.
TEST_F(Buffs, CoupleBuffTooltipsFromTheScript) {
    SetText(2930, "Together");
    SetText(2933, "Bonus %d");
    HudBuffLinks().coupleLevel = [] { return 2; };
    // The process id in the name keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("buffs-couple-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto script = [&](const char* name, const std::string& body) {
        const std::string path = (dir / name).string();
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before its path is returned.
        std::ofstream(path) << body;
        return path;
    };
    const std::string demo = DATATOOL_SOURCES_DIR "/scripts/COUPLE_TOOLTIP_DATA.CFL";
    // This script runs without an error but returns a number where tooltip rows are expected.
    const std::string number = script("number.cfl",
        "function CoupleBuffTooltipUpdate(item, on, level) return 3 end\n");
    // This one does not parse, so it fails at loading and not in the call.
    const std::string broken = script("broken.cfl", "function (\n");
    struct Case {
        std::string path;
        const char* tooltip;
        int extra;
    } cases[] = {
        {demo, "Together, Bonus 10", 10},
        {number, "", 0},
        {broken, "", 0},
        {(dir / "missing.cfl").string(), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Grid().Clear();
        // Just the pointer is stored, so the string in cases has to stay alive while the message
        // is handled.
        CoupleTooltipScriptPath() = c.path.c_str();
        ItemState(1000000892, 1, 60000);
        ASSERT_EQ(Ids(), std::vector<uint64_t>{1000000892});
        EXPECT_STREQ(At(0)->longText, c.tooltip);
        EXPECT_EQ(At(0)->extraValue, c.extra);
    }
    std::filesystem::remove_all(dir);
}

// ---- the benefit state (249) ---------------------------------------------------------------

TEST_F(Buffs, ThePremiumBenefitShowsItsIconWithEndAndCountdown) {
    PacketWriter clockSet(kOwn, 8496, 10);
    // Message 8496 sets the current time that the countdowns are measured from, in seconds.
    clockSet.U32(6, 1700000000);
    Dispatch(clockSet);
    // 7200 seconds after the time just set, hence the countdown of 7200000 ms below.
    const int32_t end = 1700000000 + 7200;
    Benefit(1, end);
    ASSERT_EQ(Ids(), std::vector<uint64_t>{1008000029});
    EXPECT_EQ(manager->m_wPremiumLevel, 1);
    EXPECT_EQ(At(0)->buffKind, 1);
    EXPECT_STREQ(At(0)->longText, "Premium benefit^More loot");
    EXPECT_EQ(At(0)->coolRemaining, 7200000u);
    std::tm local{};
    const std::time_t t = end;
    // The expected date is worked out in local time as well, so the test holds in any time zone.
    localtime_r(&t, &local);
    char date[64];
    std::snprintf(date, sizeof date, "%d/%d/%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    EXPECT_STREQ(At(0)->setText1, date);
    // An end already past starts no countdown; kind 13 shows 1008000027 in place of the old.
    Benefit(13, 1000);
    EXPECT_EQ(Ids(), (std::vector<uint64_t>{1008000029, 1008000027}));
    // Each benefit icon has its own kind: 1 for 1008000029 and 3 for 1008000027.
    EXPECT_EQ(At(1)->buffKind, 3);
    EXPECT_EQ(At(1)->coolKind, QuickCoolKind::kNone);
    Benefit(13, 0);
    EXPECT_EQ(Ids().size(), 2u) << "the earlier 1008000027 is replaced";
}

TEST_F(Buffs, PcRoomAndEndedBenefits) {
    bool button = false;
    InterfaceWindowOps& ops = windows.Ops(S::kInterPcRoomBenefit);
    // The two hooks stand in for the PC-room window: toggle stores the state, and query reports
    // it, so a change can be seen in button.
    ops.query = [&](OBJECT*, InterfaceQuery q, intptr_t) -> intptr_t {
        return q == InterfaceQuery::kShown && button;
    };
    ops.toggle = [&](OBJECT*, int on) { button = on != 0; };
    windows.Apply();
    // Kind 69 and the PC-room byte arrive together. The first sets premium level 6 and its icon,
    // the second the flag, the level and the button.
    Benefit(69, 0, 1, 0);
    EXPECT_EQ(manager->m_wPcRoomLevel, 1);
    EXPECT_EQ(PremiumServiceFlag, 1);
    EXPECT_TRUE(button);
    EXPECT_EQ(manager->m_wPremiumLevel, 6);
    EXPECT_EQ(Ids(), std::vector<uint64_t>{1008000311});
    Benefit(0, 0, 0, 0);
    EXPECT_EQ(PremiumServiceFlag, 0);
    EXPECT_FALSE(button);
    EXPECT_EQ(numbers, std::vector<int>{2662});
    EXPECT_EQ(Ids(), std::vector<uint64_t>{1008000311}) << "both 0 change no icon";
    // Another size or another character changes nothing.
    PacketWriter longer(kOwn, 249, 17);
    longer.U8(6, 1);
    Dispatch(longer);
    PacketWriter other(8, 249, 16);
    other.U8(6, 1);
    Dispatch(other);
    EXPECT_EQ(Ids().size(), 1u);
}

TEST_F(Buffs, BenefitKindsAndTheirEnds) {
    Item(7, 1008000124, "Gold Pass+", "Gold+");
    Item(8, 1008000225, "Old Pass", "Old");
    struct Case {
        const char* what;
        uint8_t kind;
        std::vector<uint64_t> ids;
        int premium, buffKind;
    } cases[] = {
        {"kind 35 shows 1008000124 with benefit kind 4", 35, {1008000124}, 3, 4},
        {"kind 65 only clears old icons", 65, {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid().Clear();
        // The level is put back to 0 so that kind 65 shows it leaves the level alone, not a value
        // left by kind 35.
        manager->m_wPremiumLevel = 0;
        Benefit(c.kind, 0);
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_EQ(manager->m_wPremiumLevel, c.premium);
        if (c.buffKind >= 0) {
            EXPECT_EQ(At(0)->buffKind, c.buffKind);
        }
    }
    // A full list of other buffs takes no benefit icon; the level is set all the same.
    Grid().Clear();
    // Fifty icons take every place of the list.
    Fill(50);
    Benefit(1, 0);
    EXPECT_EQ(Grid().FindById(1008000029), nullptr);
    // The premium ended while a PC-room benefit runs: its icon stays without a countdown. The
    // PC-room benefit ended: its skill 93 likewise, and with no premium icon left the premium
    // level goes to 0.
    Grid().Clear();
    PacketWriter clockSet(kOwn, 8496, 10);
    clockSet.U32(6, 1700000000);
    Dispatch(clockSet);
    // Ends 600 seconds after the time just set, so the icon has a countdown that the next message
    // can take away.
    Benefit(1, 1700000000 + 600);
    Hud().SetTimedBuff(93, 5000);
    Benefit(0, 0, 1, 0);
    EXPECT_EQ(Ids(), (std::vector<uint64_t>{1008000029, 93}));
    EXPECT_EQ(At(0)->coolKind, QuickCoolKind::kNone);
    EXPECT_EQ(manager->m_wPremiumLevel, 6);
    Benefit(65, 0, 0, 0);
    EXPECT_EQ(At(1)->coolRemaining, 0u);
    EXPECT_EQ(manager->m_wPremiumLevel, 6) << "a premium icon is still shown";
    // Slot 0 is the premium icon. With it gone, the same message that kept level 6 before now sets
    // the level to 0.
    Grid().RemoveSlot(0);
    Benefit(65, 0, 0, 0);
    EXPECT_EQ(manager->m_wPremiumLevel, 0);
}

TEST_F(Buffs, TheEndTimeTextByMinute) {
    for (int minute : {5, 30}) {
        std::tm local{};
        local.tm_year = 2030 - 1900;
        local.tm_mon = 5;
        local.tm_mday = 1;
        local.tm_hour = 14;
        local.tm_min = minute;
        // Leaves it to mktime to decide on summer time, so 14 o'clock stays 14 o'clock in any
        // zone.
        local.tm_isdst = -1;
        const int32_t end = static_cast<int32_t>(std::mktime(&local));
        Grid().Clear();
        Benefit(1, end);
        ASSERT_NE(At(0), nullptr);
        // Text 1702, "%d:%d", would show minute 5 as 14:5. Text 1701 takes the minutes as a
        // string, which leaves room for the leading zero.
        EXPECT_STREQ(At(0)->setText2, minute == 5 ? "14:05" : "14:30");
    }
}

// ---- item-use checks -----------------------------------------------------------------------

TEST_F(Buffs, ABuffItemThatClashesIsRefusedWithItsFamilysLine) {
    struct Case {
        const char* what;
        uint64_t held, used;
        int result;
        std::vector<int> lines;
    } cases[] = {
        {"a family member blocks", 1008000018, 1000000011, 0, {1394}},
        {"its own id blocks 1008000142 with 1119", 1008000142, 1008000142, 0, {1119}},
        {"another family is free", 1008000018, 1000000012, 1, {}},
        {"the default rule: its own id", 1000000906, 1000000906, 0, {1024}},
        {"the default rule: not held", 1000000012, 1000000906, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid().Clear();
        numbers.clear();
        shown.clear();
        // The held item is the sole icon in the list, so the result depends on this one pair.
        Fill(1, c.held);
        // A result of 0 refuses the use and posts a line; 1 allows it silently.
        EXPECT_EQ(Hud().CheckBuffItemConflict(static_cast<uint32_t>(c.used), 0), c.result);
        EXPECT_EQ(numbers, c.lines);
    }
    Grid().Clear();
    shown.clear();
    SetText(1689, "+");
    Fill(1, 1000000906);
    Hud().CheckBuffItemConflict(1000000906, 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Ring+ already active"})
        << "name, suffix, a blank and text 1119";
}

TEST_F(Buffs, SpecialItemsOnTheOwnCharacterAndOnOthers) {
    int body = 1, targetBody = 1;
    // The own body type and the target's are set apart, so a test can make them equal or
    // different.
    HudBuffLinks().bodyType = [&](int32_t id) { return id == kOwn ? body : targetBody; };
    // The call does more than check: when the item may be used, it sends request 225 itself.
    Hud().CanUseSpecialItem(1000000031, 4);
    auto reqs = SentOf(225);
    ASSERT_EQ(reqs.size(), 1u);
    ItemUseArgs a;
    // The arguments are read from behind the six-byte header, and the length is reduced to match.
    ASSERT_TRUE(a.Read(reqs[0].data() + 6, static_cast<int>(reqs[0].size()) - 6));
    EXPECT_EQ(a.flags, ItemUseFlag::kItemIds);
    EXPECT_EQ(a.itemId, 1000000031);
    EXPECT_EQ(a.slot, 4);
    EXPECT_EQ(a.itemIdCount, 0);
    sent.clear();
    Hud().CanUseSpecialItem(1000000032, 4);
    EXPECT_EQ(numbers, std::vector<int>{1024}) << "the other body type";
    // 132 on a player of the same body type while buff 96 runs.
    auto* other = new hudtest::OtherPlayer(30, 0, 0);
    player.SetSelectedTargetSlot(other->slotIndex);
    Fill(1, 96);
    numbers.clear();
    Hud().CanUseSpecialItem(1000000132, 2);
    EXPECT_EQ(numbers, std::vector<int>{1380});
    EXPECT_TRUE(SentOf(225).empty());
    // Now the body types differ, so the running buff 96 is no obstacle and the request goes out
    // with the target's id first and the own id second.
    targetBody = 2;  // relation 3 asks for buff 94
    Hud().CanUseSpecialItem(1000000536, 2);
    reqs = SentOf(225);
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_TRUE(a.Read(reqs[0].data() + 6, static_cast<int>(reqs[0].size()) - 6));
    EXPECT_EQ(a.itemIdCount, 3);
    EXPECT_EQ(a.itemIds[0], 30);
    EXPECT_EQ(a.itemIds[1], kOwn);
    // 0xFFFF means that no target is selected; the two items then answer with different lines.
    player.SetSelectedTargetSlot(0xFFFF);
    numbers.clear();
    Hud().CanUseSpecialItem(1000000132, 2);
    Hud().CanUseSpecialItem(1000000133, 2);
    EXPECT_EQ(numbers, (std::vector<int>{1383, 1024}));
    // A target past the character table has no body type: no relation, no refusal by buff 96.
    auto* far = new hudtest::OtherPlayer(3005, 0, 0);
    player.SetSelectedTargetSlot(far->slotIndex);
    // Equal to the own body type again, so a refusal by buff 96 would follow if this target were
    // asked for its type.
    targetBody = 1;
    sent.clear();
    numbers.clear();
    Hud().CanUseSpecialItem(1000000132, 2);
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(SentOf(225).size(), 1u);
    // The selection is cleared before the players are deleted, so it does not name a slot whose
    // object is gone.
    player.SetSelectedTargetSlot(0xFFFF);
    delete far;
    delete other;
}

TEST_F(Buffs, TheTransformedUsesOnATarget) {
    bool transformed = false;
    int body = 3, answer = 0;
    int32_t art = 0;
    HudBuffLinks().transformed = [&] { return transformed; };
    HudBuffLinks().bodyType = [&](int32_t) { return body; };
    HudBuffLinks().chooseMartialArt = [&] { return art; };
    std::vector<int32_t> asked;
    // Keeps the art it was asked about and returns the answer the test has set, so each outcome
    // can be tried without a server.
    HudBuffLinks().askSpecialUse = [&](int32_t a, uint64_t, int) {
        asked.push_back(a);
        return answer;
    };
    auto* other = new hudtest::OtherPlayer(30, 0, 0);
    player.SetSelectedTargetSlot(other->slotIndex);
    InterfaceWorld().mapMode = [] { return 1; };
    // The conditions are met one at a time: first the transformation is missing (1024), then the
    // martial art (1734). The answers 2 and 5 add one more line, 41, between them.
    Hud().CanUseSpecialItem(1000000133, 2);  // not transformed
    transformed = true;
    Hud().CanUseSpecialItem(1000000133, 2);  // no martial art of the level
    art = 100101;
    answer = 2;
    Hud().CanUseSpecialItem(1000000133, 2);
    answer = 5;
    Hud().CanUseSpecialItem(1000000133, 2);
    EXPECT_EQ(numbers, (std::vector<int>{1024, 1734, 41}));
    EXPECT_TRUE(SentOf(225).empty()) << "answers 2 and 5 send nothing here";
    answer = 0;
    Hud().CanUseSpecialItem(1000000133, 2);
    auto reqs = SentOf(225);
    ASSERT_EQ(reqs.size(), 1u);
    ItemUseArgs a;
    ASSERT_TRUE(a.Read(reqs[0].data() + 6, static_cast<int>(reqs[0].size()) - 6));
    EXPECT_EQ(a.itemIdCount, 1);
    EXPECT_EQ(a.itemIds[0], 100101);
    // The question carries the art with its top bit set, 0x80018705 for 100101, while the request
    // above carries the plain 100101.
    EXPECT_EQ(asked.back(), static_cast<int32_t>(100101u | 0x80000000u));
    // Another player on a map of mode 0 is refused.
    InterfaceWorld().mapMode = [] { return 0; };
    numbers.clear();
    Hud().CanUseSpecialItem(1000000133, 2);
    EXPECT_EQ(numbers, std::vector<int>{1733});
    player.SetSelectedTargetSlot(0xFFFF);
    delete other;
}

TEST_F(Buffs, AnsweredSpecialUses) {
    std::vector<int> fades;
    int dressed = 0;
    HudBuffLinks().startFade = [&](uint32_t ms, OBJECT*, int style) {
        // The duration is checked here because just the style is kept for the comparison at the
        // end.
        EXPECT_EQ(ms, 5000u);
        fades.push_back(style);
    };
    HudBuffLinks().dressTransformed = [&] { ++dressed; };
    auto* other = new hudtest::OtherPlayer(30, 0, 0);
    auto answer = [&](uint64_t item, int16_t result, std::vector<int64_t> ids, int who = kOwn) {
        ItemUseArgs a;
        a.flags = ItemUseFlag::kItemIds;
        a.itemId = static_cast<int64_t>(item);
        a.itemIdCount = static_cast<int16_t>(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            a.itemIds[i] = ids[i];
        a.result = result;
        std::vector<uint8_t> p(6 + kItemUseMaxBlock);
        // The buffer starts at the largest size and is cut to the length the builder returns, so
        // the packet goes out with its true size.
        p.resize(static_cast<size_t>(BuildItemUsePacket(a, static_cast<uint16_t>(who), p.data())));
        Dispatch(p);
    };
    answer(1000000536, 0, {kOwn, 30, 1});
    answer(1000000536, 0, {30, kOwn, 0});
    answer(1000000132, 5, {});
    answer(1000000031, 0, {});
    answer(1000000031, 0, {}, 8);  // another character's answer
    // Five answers lead to two fades, both of style 4.
    EXPECT_EQ(fades, (std::vector<int>{4, 4}));
    EXPECT_EQ(numbers, (std::vector<int>{4070, 4069, 878, 1024}));
    EXPECT_EQ(dressed, 1);
    delete other;
}

TEST_F(Buffs, TheConfirmationBoxShowsTheValue) {
    ASSERT_NE(Hud().m_pHudMsgBox, nullptr);
    Hud().AskUseItem(true, 3, 77);
    EXPECT_EQ(Hud().m_pHudMsgBox->visible, 1u);
    EXPECT_EQ(Hud().m_nAskPending, 77);
    // The number 3 is put into text 3119, and the result is left in the scratch text 1023.
    EXPECT_STREQ(MainTextTable().GetText(1023), "Use 3?");
    Hud().AskUseItem(false, 0, 5);
    EXPECT_EQ(Hud().m_pHudMsgBox->visible, 0u);
    // Hiding the box clears the pending request, and the 5 passed along is not stored.
    EXPECT_EQ(Hud().m_nAskPending, 0);
}

// ---- bad input -----------------------------------------------------------------------------

// Every buff message cut at every length changes nothing and reads nothing past its bytes.
TEST_F(Buffs, EveryBuffMessageCutShortChangesNothing) {
    // The shortest payload each message is read from.
    struct Full {
        uint16_t opcode;
        int size;
    } fulls[] = {{4234, 44}, {323, 17}, {142, 24}, {4235, 12}, {4236, 84}, {4237, 56},
                 {4233, 8},  {135, 24}, {138, 24}, {249, 10},  {225, 14}};
    for (const Full& f : fulls) {
        // Runs through every length from an empty payload up to one byte less than the message
        // needs.
        for (int n = 0; n < f.size; ++n) {
            SCOPED_TRACE(std::to_string(f.opcode) + " cut at " + std::to_string(n));
            // Filling with 1 instead of 0 makes ids, modes and on flags nonzero, so a handler that
            // went on with a cut packet would tend to add an icon.
            std::vector<uint8_t> p(static_cast<size_t>(6 + f.size), 0x01);
            p[0] = kOwn;
            p[1] = 0;
            p[2] = static_cast<uint8_t>(f.opcode);
            p[3] = static_cast<uint8_t>(f.opcode >> 8);
            // The header still claims the full size, so a handler has to go by the bytes received
            // and not by this field.
            p[4] = static_cast<uint8_t>(f.size);
            p[5] = 0;
            p.resize(static_cast<size_t>(6 + n));
            Dispatch(p);
            EXPECT_TRUE(Ids().empty());
            // Clears an icon that was wrongly added, so that one failing length does not make the
            // following ones fail too.
            Grid().Clear();
        }
    }
}

}  // namespace
