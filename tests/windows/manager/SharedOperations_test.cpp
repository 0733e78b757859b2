/*
 * Checks the manager's shared operations, from number grouping and sound paths to the Escape chain
 * and the death window, against fakes in place of real windows. The free functions are called
 * directly, while the manager's methods run in a fixture that resets the global tables and gives
 * the window slots hooks. Those hooks write what they receive into the fixture's lists and answer
 * queries from a map the test fills. A test usually sets texts, answers and world links, builds
 * the manager, calls an operation and compares the lists. The lists grow from call to call, so a
 * test that checks several calls in a row clears them in between.
 */
#include "windows/manager/SharedOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "app/SoundMgr.h"
#include "character/Pinokio.h"
#include "fakes/InterfaceWindowFakes.h"
#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/OptionsRecord.h"
#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// The text goes through "%s", so a percent sign in it is stored as it stands; the class title test
// needs that to put "Rank %d" into the table. Anything longer than the table's text size is cut.
void SetText(int number, const char* text) {
    std::snprintf(MainTextTable().GetText(static_cast<uint32_t>(number)), MsgTable::kTextSize,
                  "%s", text);
}

TEST(ThousandsGrouping, FormatsParsesAndCutsToTheBuffer) {
    struct Case {
        int64_t value;
        const char* text;
    };
    // -123456 has a digit count divisible by three, so it would show a comma wrongly placed right
    // after the minus sign. INT64_MIN has no positive counterpart in 64 bits, so plain negation
    // before formatting would overflow.
    const Case cases[] = {{0, "0"},
                          {999, "999"},
                          {1000, "1,000"},
                          {-1234, "-1,234"},
                          {1234567, "1,234,567"},
                          {-123456, "-123,456"},
                          {INT64_MIN, "-9,223,372,036,854,775,808"},
                          {INT64_MAX, "9,223,372,036,854,775,807"}};
    for (const Case& c : cases) {
        // The longest result, that of INT64_MIN, takes 26 characters (sign, 19 digits, 6 commas)
        // and a terminator, so 40 bytes never cut a case.
        char out[40];
        FormatThousands(c.value, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.value;
        EXPECT_EQ(ParseThousands(out), c.value) << c.text;
    }
    // The buffer starts without a terminator, so the string comparison holds only if the function
    // ends the text itself. Four bytes leave room for "1,2" and the terminator.
    char shortBuffer[4] = {'x', 'x', 'x', 'x'};
    FormatThousands(1234567, shortBuffer, sizeof shortBuffer);
    EXPECT_STREQ(shortBuffer, "1,2");
    FormatThousands(5, shortBuffer, 0);  // nothing written
    EXPECT_STREQ(shortBuffer, "1,2");
    // Commas are skipped and the first other non-digit ends the number: 12, then 3, then x stops
    // it at 123. An empty text parses as 0.
    EXPECT_EQ(ParseThousands("12,3x4"), 123);
    EXPECT_EQ(ParseThousands(""), 0);
}

// Each comma removed takes one from, and each inserted adds one to, the four caret and length
// counters; a short output keeps the byte counters inside what was written.
TEST(ThousandsGrouping, TypedNumbersRegroupAndTheCaretCountersFollow) {
    struct Case {
        const char* typed;
        int size;
        int caret, chars;  // before: byte and character counters (caret and length alike)
        const char* shown;
        int caretAfter, lengthAfter, charsAfter;
    };
    // For "1,000,0" two commas go and one comes, so 7 - 2 + 1 = 6. In the row of size 6 only
    // "1,000" fits, with one comma: the character counters become 9 - 2 + 1 = 8, while the byte
    // counters are held to the 5 bytes written.
    const Case cases[] = {
        {"1234", 64, 4, 4, "1,234", 5, 5, 5},
        {"1,2345", 64, 6, 6, "12,345", 6, 6, 6},
        {"1,000,0", 64, 7, 7, "10,000", 6, 6, 6},
        {"1,000,000", 6, 9, 9, "1,000", 5, 5, 8},
        {"", 64, 0, 0, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CImeView view;
        // Caret and length start equal, which puts the caret at the end of the typed text.
        view.caret = c.caret, view.length = c.caret;
        view.caretChars = c.chars, view.lengthChars = c.chars;
        char out[64];
        ReformatThousandsInput(c.typed, out, c.size, view);
        EXPECT_STREQ(out, c.shown);
        EXPECT_EQ(view.caret, c.caretAfter);
        EXPECT_EQ(view.length, c.lengthAfter);
        EXPECT_EQ(view.caretChars, c.charsAfter);
        EXPECT_EQ(view.lengthChars, c.charsAfter);
    }
}

// The own job's three job skills: job x 100,000 + 201..203, the converted jobs 11..13 counting
// as 8..10; every other id (200 itself among them) is no job skill.
TEST(OwnJobSkills, IndexByJob) {
    // Job 11 counts as 8, so 800202 is its second skill, while 1100201, built from the unconverted
    // 11, gives 0. Job 0 is not refused: its base is 0 and 201 is its first skill.
    struct Case {
        int job;
        int32_t id;
        int index;
    } cases[] = {
        {1, 100201, 1}, {1, 100203, 3}, {1, 100200, 0}, {1, 100204, 0}, {1, 200201, 0},
        {11, 800202, 2}, {13, 1000203, 3}, {11, 1100201, 0}, {0, 201, 1}, {7, -1, 0},
    };
    for (const Case& c : cases) {
        OwnCharacterInfo().job = c.job;
        EXPECT_EQ(GetOwnJobSkillIndex(c.id), c.index) << c.job << " " << c.id;
    }
    // The own character's record is global, so the last job set here would otherwise carry over
    // into later tests.
    OwnCharacterInfo() = CharacterInfo{};
}

// The time of day by kind goes to the map manager; other kinds and no manager send nothing.
TEST(DayTime, KindsGoToTheMapManager) {
    // The journal is shared between tests and is emptied before this one starts.
    fakes::Journal().clear();
    SetDayTime(1);  // no manager: nothing, no fault
    {
        // The manager lives only in this block, so the call above it runs while no map manager is
        // registered.
        fakes::RecordingObject manager("map", ObjectClassId::kMapManager);
        for (int kind : {0, 1, 2, 3, 4, -1})
            SetDayTime(kind);
        // Only messages of kind 1045 are collected. Six kinds go in and four values come out, in
        // call order for kinds 1 to 4, so 0 and -1 must have sent nothing.
        std::vector<intptr_t> times;
        for (const auto& m : manager.received)
            if (m.kind == 1045)
                times.push_back(m.param);
        EXPECT_EQ(times, (std::vector<intptr_t>{10800, 12000, 16800, 18000}));
    }
}

// The lookup goes by the 64-bit id in the item table. An id with no record gives 0, which a caller
// can't tell from a record whose value is 0.
TEST(ItemRecords, TheValueAtByte424OfTheItemsRecord) {
    ResetGameData();
    ItemRecord r;
    r.SetU64(ItemRecord::kIdOffset, 1008000188);
    r.SetU32(424, 4242);
    GameData().items.push_back(r);
    EXPECT_EQ(GetItemRecordValue(1008000188), 4242u);
    EXPECT_EQ(GetItemRecordValue(1008000189), 0u);
    ResetGameData();
}

// An empty text passes because it holds no character that fails; a caller that needs at least one
// digit has to check the length itself. One bad character anywhere refuses the whole text.
TEST(TextChecks, HexDigits) {
    EXPECT_TRUE(IsHexString(""));
    EXPECT_TRUE(IsHexString("09afAF"));
    EXPECT_FALSE(IsHexString("0g"));
}

// The 77 in the voice check is made of the 29-character folder prefix, two 11-character INT_MIN
// values, the 20 characters of INT64_MIN, two separators and ".wav": 29 + 22 + 20 + 2 + 4. With
// its terminator that takes 78 bytes.
TEST(SoundPaths, ItemVoiceQuestAndComboPictures) {
    EXPECT_EQ(ItemSoundPath(12), "..\\datas\\interface\\SOUND\\ITEM\\12.wav");
    // This id does not fit in 32 bits, so the path is right only if the number stays 64 bits wide
    // all the way into the text.
    EXPECT_EQ(QuestSoundPath(5000000000LL), "..\\datas\\interface\\SOUND\\QUEST\\5000000000.wav");
    EXPECT_EQ(VoiceSoundPath(3, 1, 7), "..\\datas\\interface\\SOUND\\MSG\\3\\1\\7.wav");
    // The longest numbers still fit the 80 bytes.
    EXPECT_EQ(VoiceSoundPath(INT_MIN, INT_MIN, INT64_MIN).size(), 77u);
    EXPECT_STREQ(ComboAcquisitionPicture(3), "..\\datas\\interface\\data\\mugong_combo_acquisition3.bmp");
    // A number without a picture of its own, such as 9, falls back to the picture of 1 instead of
    // returning null.
    EXPECT_STREQ(ComboAcquisitionPicture(9), ComboAcquisitionPicture(1));
}

// The manager's operations over recording windows that answer the queries the test sets.
class ManagerOperations : public ::testing::Test {
protected:
    // The resets come first so that the hooks and the manager start from empty tables, a clear
    // busy flag and no world links. Slot 0 gets no hooks, as the loop starts at 1.
    ManagerOperations() {
        fakes::ResetFrameworkState();
        ResetGameData();
        ResetTextTables();
        WindowBusyFlag = 0;
        world = InterfaceWorldLinks{};
        for (int i = 1; i < kInterfaceSlotCount; ++i) {
            const auto slot = static_cast<S>(i);
            // Each query is logged before it is answered, so Asked also sees queries the test gave
            // no answer for. Those return 0, which the manager reads as no, none or closed.
            windows.Ops(slot).query = [this, i](OBJECT*, Q q, intptr_t arg) -> intptr_t {
                calls.push_back({i, q, arg});
                auto it = answers.find({i, static_cast<int>(q)});
                return it == answers.end() ? 0 : it->second;
            };
            // The step is logged even when the window declines it. A window takes the Escape only
            // if takesEscape names both this step and this slot, so a step offered to the wrong
            // window is not taken.
            windows.Ops(slot).escape = [this, i](OBJECT*, int step) {
                steps.push_back(step);
                return takesEscape.count(step) > 0 && takesEscape[step] == i;
            };
            // Close-all and warp steps go into the same list as the Escape steps, so a test that
            // uses more than one of these operations must clear the list between them.
            windows.Ops(slot).closeAll = [this](OBJECT*, int step) { steps.push_back(step); };
            windows.Ops(slot).warp = [this](OBJECT*, int step) { steps.push_back(step); };
            // Chat lines are recorded as text number and colour, not as the text itself.
            windows.Ops(slot).chatLine = [this](OBJECT*, int text, int colour) {
                lines.emplace_back(text, colour);
            };
        }
        // This has to follow the hook assignments; tests that later put in another query hook call
        // it again too.
        windows.Apply();
    }
    // World links set by a test may refer to its local variables, which are gone by now. Clearing
    // them here, before the members are destroyed, keeps the manager's destructor from calling
    // into them.
    ~ManagerOperations() override {
        world = InterfaceWorldLinks{};
        ResetGameData();
        ResetTextTables();
    }
    void Answer(S slot, Q q, intptr_t value) { answers[{static_cast<int>(slot), static_cast<int>(q)}] = value; }
    // Slot, query and argument must all match, and the whole log since the last clear is searched.
    // A negative check therefore means something only if no earlier call in the log made the same
    // query.
    bool Asked(S slot, Q q, intptr_t arg) const {
        for (const auto& c : calls)
            if (c.slot == static_cast<int>(slot) && c.query == q && c.arg == arg)
                return true;
        return false;
    }
    // Button presses reach a window as messages of kind 1012 with the button number as parameter;
    // other messages the window received are left out.
    std::vector<int> Clicks(S slot) {
        std::vector<int> out;
        for (const auto& m : windows.objects[static_cast<int>(slot)]->received)
            if (m.kind == 1012)
                out.push_back(static_cast<int>(m.param));
        return out;
    }
    // Building the manager is left to the test, because texts, answers and empty slots often have
    // to be in place before its constructor runs.
    void MakeManager() { manager = std::make_unique<IFManager>(); }

    struct Call {
        int slot;
        Q query;
        intptr_t arg;
    };
    fakes::ScopedWorkDir dir;
    // The clock stands still at 5000, which is why the death window test expects exactly 5000 as
    // the time argument of its queries.
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    fakes::RecordingInterfaceWindows windows;
    InterfaceWorldLinks& world = InterfaceWorld();
    // The key is the slot number and the query number; the query's argument plays no part in the
    // answer.
    std::map<std::pair<int, int>, intptr_t> answers;
    std::map<int, int> takesEscape;  // step -> slot
    std::vector<Call> calls;
    std::vector<int> steps;
    std::vector<std::pair<int, int>> lines;
    // Declared last, so it is destroyed first, while the fake windows, shell and clock it works
    // with still exist.
    std::unique_ptr<IFManager> manager;
};

// Which interface sound plays: the item's own sound number, a character's class voice by its
// two voice numbers (the own character by its id, others found in the object table), the
// quest sound; each only while its volume is up, nothing for kind 0, other kinds or id 0.
TEST_F(ManagerOperations, InterfaceSoundsByKind) {
    // Byte 117 of an item record holds its sound number. The second item leaves it unset and must
    // give no path, just like the id 1000000067, which has no record at all.
    ItemRecord potion;
    potion.SetU64(ItemRecord::kIdOffset, 1000000065);
    potion.SetU8(117, 12);
    GameData().items.push_back(potion);
    ItemRecord silent;
    silent.SetU64(ItemRecord::kIdOffset, 1000000066);
    GameData().items.push_back(silent);
    Pinokio own, other, mute;
    own.objectId = 7;
    own.m_voiceFolders[0] = 3;  // the second number 0 counts as 1
    other.objectId = 9;
    other.m_voiceFolders[0] = 4;
    other.m_voiceFolders[1] = 2;
    mute.objectId = 11;
    SetOwnObjectId(7);
    SetLocalPlayer(&own);
    const std::string msg = "..\\datas\\interface\\SOUND\\MSG\\";
    // Rows with a volume of 0 show which option governs which kind: the effect volume silences
    // items and quests, the voice volume characters. Character 11 exists without voice numbers and
    // character 12 does not exist; both give an empty path.
    const struct Case {
        int kind;
        int64_t id, character;
        int effects, voices;
        std::string path;
        int sampleKind;
        const OBJECT* source;
    } cases[] = {
        {1, 1000000065, 0, 100, 100, ItemSoundPath(12), kSoundKindEffect, nullptr},
        {1, 1000000065, 0, 0, 100, "", 0, nullptr},
        {1, 1000000066, 0, 100, 100, "", 0, nullptr},
        {1, 1000000067, 0, 100, 100, "", 0, nullptr},
        {2, 35, 7, 100, 100, msg + "3\\1\\35.wav", kSoundKindVoice, &own},
        {2, 22, 9, 100, 100, msg + "4\\2\\22.wav", kSoundKindVoice, &other},
        {2, 22, 9, 100, 0, "", 0, nullptr},
        {2, 22, 11, 100, 100, "", 0, nullptr},
        {2, 22, 12, 100, 100, "", 0, nullptr},
        {2, 0, 7, 100, 100, "", 0, nullptr},
        {3, 4001, 0, 100, 100, QuestSoundPath(4001), kSoundKindEffect, nullptr},
        {3, 4001, 0, 0, 100, "", 0, nullptr},
        {0, 35, 7, 100, 100, "", 0, nullptr},
        {4, 35, 7, 100, 100, "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " id " + std::to_string(c.id) +
                     " character " + std::to_string(c.character));
        Options().nEffectVolume = c.effects;
        Options().nVoiceVolume = c.voices;
        const InterfaceSound sound = ChooseInterfaceSound(c.kind, c.id, c.character);
        EXPECT_EQ(sound.path, c.path);
        // An empty path means that nothing plays, so the other two fields are not compared for it.
        if (c.path.empty())
            continue;
        EXPECT_EQ(sound.sampleKind, c.sampleKind);
        EXPECT_EQ(sound.source, c.source);
    }
    // The local player points at an object on this test's stack, so the global pointer has to be
    // cleared before the test returns.
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);
    ResetOptions();
}

TEST_F(ManagerOperations, ClassTitles) {
    TableVector<ClassTitleRecord>& titles = GameData().classTitles;
    // Record layout: text in bytes 0 to 63, then one byte each for kind, side, job and grade. The
    // record is zeroed first because the table was filled with 0xEE.
    auto put = [&](int i, const char* text, int kind, int side, int job, int grade) {
        ClassTitleRecord& r = titles[i];
        std::memset(r.bytes, 0, sizeof r.bytes);
        std::snprintf(reinterpret_cast<char*>(r.bytes), 64, "%s", text);
        r.bytes[64] = static_cast<uint8_t>(kind);
        r.bytes[65] = static_cast<uint8_t>(side);
        r.bytes[66] = static_cast<uint8_t>(job);
        r.bytes[67] = static_cast<uint8_t>(grade);
    };
    titles.assign(kClassTitleCount, ClassTitleRecord{});
    for (auto& r : titles)
        std::memset(r.bytes, 0xEE, sizeof r.bytes);  // no record matches by accident
    put(0, "Side2Blade", 1, 2, 1, 3);
    put(1, "AnyBlade", 2, 0, 1, 3);
    put(2, "EastSpear", 0, 1, 2, 4);
    put(3, "WestSpear", 0, 2, 2, 4);
    // The kind of the matched record picks the pair of lines: kind 1 gives texts 1689 and 1690,
    // kind 2 gives 1691 and 1692, and kind 0 leaves both empty.
    SetText(1689, "L1"), SetText(1690, "L2"), SetText(1691, "M1"), SetText(1692, "M2");
    SetText(1681, "Rank %d");
    SetText(1659, "Job8Grade2");
    // This copies texts out of the table, so it has to come after they are set.
    LoadInterfaceTexts();
    MakeManager();
    struct Case {
        int side, job, grade;
        bool plain;
        const char *title, *l1, *l2;
    };
    // Side 0 asks for both sides: records 2 and 3 share job 2 and grade 4, so their texts are
    // joined with a bar, and the plain form keeps only that of side 2. Job 6 has no record and
    // falls back to text 1681 with its grade, while job 8 with grade 2 takes the fixed text 1659.
    const Case cases[] = {
        {2, 1, 3, false, "Side2Blade", "L1", "L2"},  // exact
        {3, 1, 3, false, "AnyBlade", "M1", "M2"},    // side 0's record
        {0, 2, 4, false, "EastSpear|WestSpear", "", ""},
        {0, 2, 4, true, "WestSpear", "", ""},
        {0, 6, 3, false, "Rank 3", "", ""},
        {0, 8, 2, false, "Job8Grade2", "", ""},
        {1, 3, 9, false, "", "", ""},  // nothing matches: an empty title
    };
    for (const Case& c : cases) {
        // The buffers start with other text so that an expected empty string proves the method
        // wrote one. The call returns true even when no title was found.
        char title[64] = "junk", l1[8] = "junk", l2[8] = "junk";
        EXPECT_TRUE(manager->GetClassTitle(c.side, c.job, c.grade, title, sizeof title, l1, l2,
                                           c.plain));
        EXPECT_STREQ(title, c.title) << c.side << " " << c.job << " " << c.grade;
        EXPECT_STREQ(l1, c.l1);
        EXPECT_STREQ(l2, c.l2);
    }
    // A stray conversion in the table's format is shown as text, never read past the grade.
    SetText(1681, "Rank %s %d");
    // Text 1681 was changed without loading the interface texts again, and the new format still
    // shows, so this one is read from the table at the time of the call.
    char title[64], l1[4], l2[4];
    manager->GetClassTitle(0, 6, 3, title, sizeof title, l1, l2, false);
    EXPECT_STREQ(title, "Rank %s %d");
    // The title is cut to the size asked for.
    manager->GetClassTitle(2, 1, 3, title, 5, l1, l2, false);
    // Size 5 leaves four characters and the terminator.
    EXPECT_STREQ(title, "Side");
}

// The members come back as a bit mask with one bit per entry. State 2 is the leader of a party
// with room, 1 a member who is not the leader, and 0 covers no party or a full one. 0xFE also has
// seven bits set, but without the lowest bit it counts as no party.
TEST_F(ManagerOperations, PartyInviteStateCountsTheMembers) {
    MakeManager();
    world.ownId = [] { return 7; };
    EXPECT_EQ(manager->GetPartyInviteState(), 0);  // no party
    Answer(S::kInterParty, Q::kPartyLeaderId, 7);
    Answer(S::kInterParty, Q::kPartyMembers, 0xFF);
    EXPECT_EQ(manager->GetPartyInviteState(), 0);  // eight present
    Answer(S::kInterParty, Q::kPartyMembers, 0x7F);
    EXPECT_EQ(manager->GetPartyInviteState(), 2);  // seven
    Answer(S::kInterParty, Q::kPartyLeaderId, 8);
    EXPECT_EQ(manager->GetPartyInviteState(), 1);  // not the leader
    Answer(S::kInterParty, Q::kPartyMembers, 0xFE);
    EXPECT_EQ(manager->GetPartyInviteState(), 0);  // first entry empty
}

TEST_F(ManagerOperations, DeathWindowByMap) {
    SetText(706, "Arena");
    SetText(169, "Revive?");
    Answer(S::kInterMAIN, Q::kReviveBoxExists, 1);
    MakeManager();
    // The links capture these by reference, so assigning map changes what the manager sees at its
    // next call without setting the link again.
    int map = 0;
    bool warped = false;
    world.currentMap = [&] { return map; };
    world.isMapSet4001 = [](int m) { return m == 4100; };
    world.isMapSet2401 = [](int m) { return m == 2401; };
    world.sendWarpRequest = [&] { warped = true; };
    // On these maps neither the box nor the busy flag may appear. The flag matters because it
    // would stay set with no window there to clear it.
    for (int m : {801, 4001, 25900}) {
        map = m;
        calls.clear();
        manager->ShowDeathWindow();
        EXPECT_FALSE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0)) << m;
        EXPECT_EQ(WindowBusyFlag, 0u);
    }
    // The blood-battle part of the NPC dialog revives on 8001.
    map = 8001;
    Answer(S::kInterNpc, Q::kBloodBattleRevive, 1);
    manager->ShowDeathWindow();
    // The query carries the current time, and its non-zero answer makes the manager stop before
    // the box.
    EXPECT_TRUE(Asked(S::kInterNpc, Q::kBloodBattleRevive, 5000));
    EXPECT_FALSE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0));
    map = 4100;
    manager->ShowDeathWindow();
    // A map in the 4001 set sends the warp request in place of any dialog.
    EXPECT_TRUE(warped);
    EXPECT_FALSE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0));
    // Ordinary: the box, the modal flag and text 169 with a line break; the mini map showing
    // 801 gives text 706.
    map = 100;
    manager->ShowDeathWindow();
    // The argument selects the box: 0 is the ordinary one, 1 the premium one.
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0));
    EXPECT_EQ(WindowBusyFlag, 1u);
    std::string text;
    // The revive text arrives as a pointer inside the integer argument, so the hook copies it
    // during the call. It replaces the fixture's hook and must keep logging under slot 1, the main
    // window's number, or the Asked checks below would find nothing.
    windows.Ops(S::kInterMAIN).query = [&](OBJECT*, Q q, intptr_t arg) -> intptr_t {
        calls.push_back({1, q, arg});
        if (q == Q::kSetReviveText)
            text = reinterpret_cast<const char*>(arg);
        return q == Q::kReviveBoxExists ? 1 : q == Q::kReviveText3 ? answers[{1, int(Q::kReviveText3)}] : 0;
    };
    windows.Apply();
    manager->ShowDeathWindow();
    EXPECT_EQ(text, "Revive?\n");
    Answer(S::kInterMiniMap, Q::kMiniMapShownMap, 801);
    manager->ShowDeathWindow();
    EXPECT_EQ(text, "Arena");
    // Premium: the premium box, unless the third revive text is in force; on set 2401 the
    // premium level gives the ordinary box and the guild window is reset.
    manager->m_wPremiumLevel = 1;
    calls.clear();
    manager->ShowDeathWindow();
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kShowReviveBox, 1));
    // The new hook still reads this one answer from the map, so the test can switch the third
    // revive text on and off.
    answers[{1, int(Q::kReviveText3)}] = 1;
    calls.clear();
    manager->ShowDeathWindow();
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0));
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kSetReviveTime, 5000));
    answers[{1, int(Q::kReviveText3)}] = 0;
    map = 2401;
    calls.clear();
    manager->ShowDeathWindow();
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kShowReviveBox, 0));
    EXPECT_TRUE(Asked(S::kInterMunpa, Q::kGuildReset, 0));
    // The PC-room level gives the premium box on any map.
    manager->m_wPremiumLevel = 0;
    // The map is still 2401, where the premium level alone gave the ordinary box.
    manager->m_wPcRoomLevel = 1;
    calls.clear();
    manager->ShowDeathWindow();
    EXPECT_TRUE(Asked(S::kInterMAIN, Q::kShowReviveBox, 1));
}

TEST_F(ManagerOperations, PersonalShopRefusals) {
    MakeManager();
    int map = 100, mode = 0;
    world.currentMap = [&] { return map; };
    world.mapMode = [&] { return mode; };
    world.isMapSet2401 = [](int m) { return m == 2401; };
    world.isMapSet21001 = [](int m) { return m == 21001; };
    struct Case {
        int map, mode, text;
    };
    // Each row is refused for one reason: its map number, a map set, or in the last row a non-zero
    // map mode on an otherwise allowed map. The text number tells which reason was found.
    const Case cases[] = {{2401, 0, 1693}, {8001, 0, 40}, {9201, 0, 40}, {23002, 0, 761},
                          {24000, 0, 761}, {21001, 0, 2230}, {100, 1, 1244}};
    for (const Case& c : cases) {
        map = c.map, mode = c.mode;
        lines.clear();
        EXPECT_EQ(manager->OpenPersonalShop(1), 0);
        // The comparison covers the whole list, so a refusal must show exactly one line, in colour
        // 9.
        EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{c.text, 9}})) << c.map;
    }
    map = 100, mode = 0;
    lines.clear();
    // A busy shop is turned away without a chat line, unlike the refusals above; the list is still
    // empty at the end of the test.
    Answer(S::kInterPCStore, Q::kShopBusy, 1);
    manager->OpenPersonalShop(1);
    EXPECT_FALSE(Asked(S::kInterPCStore, Q::kShowPage, 6 * 16 + 1));
    Answer(S::kInterPCStore, Q::kShopBusy, 0);
    manager->OpenPersonalShop(1);
    EXPECT_TRUE(Asked(S::kInterChat, Q::kSecondStateByte, 1));
    EXPECT_EQ(Clicks(S::kInterChat), (std::vector<int>{10}));
    // Opening goes through the chat window first, with its state byte and button 10, and then asks
    // the store for page 6 * 16 + 1 = 97. Closing presses button 97 on the store.
    EXPECT_TRUE(Asked(S::kInterPCStore, Q::kShowPage, 6 * 16 + 1));
    manager->OpenPersonalShop(0);
    EXPECT_EQ(Clicks(S::kInterPCStore), (std::vector<int>{97}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(ManagerOperations, EscapeWalksTheChainUntilAWindowTakesIt) {
    MakeManager();
    // Nothing takes it: every step is offered in order, the options window last.
    manager->CloseTopWindow();
    EXPECT_EQ(shell.compositionCancels, 1);
    std::vector<int> expected;
    // Steps 3, 6 and 20 are missing because they reach no window's escape hook. The rest of the
    // test shows 3 to be the quest window's page state and 6 the active chat line.
    for (int s = 1; s <= 24; ++s)
        if (s != 3 && s != 6 && s != 20)
            expected.push_back(s);
    EXPECT_EQ(steps, expected);
    // Each step that takes it ends the chain there.
    for (int take : {1, 2, 9, 19, 21, 22}) {
        steps.clear();
        int n;
        // Steps count from 1 and the table from 0, so step 9 is entry 8. Taking the slot from the
        // table keeps the test in line with the order the manager walks.
        takesEscape = {{take, static_cast<int>(EscapeOrder(&n)[take - 1].slot)}};
        manager->CloseTopWindow();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), take);
    }
    takesEscape.clear();
    // The quest window by its page state: buttons, and state 5 ends the Escape without one.
    const std::pair<int, int> quest[] = {{1, 1000}, {2, 1001}, {3, 1002}, {6, 8804}, {7, 8806}, {5, 0}};
    for (auto [state, button] : quest) {
        steps.clear();
        // Earlier presses are dropped so that each state is compared with its own button only.
        windows.objects[int(S::kInterQuestEx)]->received.clear();
        Answer(S::kInterQuestEx, Q::kPageState, state);
        manager->CloseTopWindow();
        EXPECT_EQ(steps, (std::vector<int>{1, 2})) << state;
        EXPECT_EQ(Clicks(S::kInterQuestEx), button ? std::vector<int>{button} : std::vector<int>{});
    }
    // Left at 5, the page state would end the chain after step 2 and the chat line would never be
    // reached.
    Answer(S::kInterQuestEx, Q::kPageState, 0);
    // An active chat line keeps the Escape for itself.
    Answer(S::kInterChat, Q::kChatInputActive, 1);
    steps.clear();
    manager->CloseTopWindow();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 4, 5}));
}

TEST_F(ManagerOperations, EscapeStopsWithoutAnOptionsWindowOrAbilityResetWindow) {
    windows.Empty(S::kInterOption);
    windows.Ops(S::kInterOption) = {};
    MakeManager();
    manager->CloseTopWindow();
    // With the options slot empty the chain ends after step 19, so 21 to 24 are not offered even
    // though other windows are there for them.
    EXPECT_EQ(steps.back(), 19);
    // The first manager goes before the second set of windows is built, so that it is not left
    // working with the replaced set.
    manager.reset();
    steps.clear();
    fakes::RecordingInterfaceWindows fresh;  // every slot again
    // Only the escape hook is needed here; it records the step and declines it, so that the chain
    // runs as far as it can.
    for (int i = 1; i < kInterfaceSlotCount; ++i)
        fresh.Ops(S(i)).escape = [this](OBJECT*, int step) {
            steps.push_back(step);
            return false;
        };
    fresh.Empty(S::kInterInitiateAbility);
    fresh.Apply();
    MakeManager();
    manager->CloseTopWindow();
    EXPECT_EQ(steps.back(), 22);  // 23 without the window ends it
    manager.reset();  // its windows tell the fresh registry's flags, which go first
}

TEST_F(ManagerOperations, CloseAllAndWarpOrders) {
    MakeManager();
    Answer(S::kInterQuestEx, Q::kPageState, 3);
    EXPECT_TRUE(manager->CloseAllWindows());
    // One step may go to several windows, so numbers repeat: step 2 reaches two windows and step 5
    // five.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 2, 3, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Clicks(S::kInterQuestEx), (std::vector<int>{1002, 8806, 1001, 1000, 8804}));
    // The ability-reset mode keeps the status and martial-arts windows and refuses.
    world.abilityResetMode = [] { return true; };
    steps.clear();
    EXPECT_FALSE(manager->CloseAllWindows());
    // Compared with the full list above, both entries of step 2 are gone and everything else is
    // still closed, although the result is false.
    EXPECT_EQ(steps, (std::vector<int>{1, 3, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10}));
    // The mode is switched off again so that the busy shop is the only reason left for the next
    // refusal.
    world.abilityResetMode = nullptr;
    Answer(S::kInterPCStore, Q::kShopBusy, 1);
    EXPECT_FALSE(manager->CloseAllWindows());
    steps.clear();
    manager->CloseWindowsOnWarp();
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// A 70-slot list holds the sought id at slot 67 as well: the bag search stops at slot 65; a
// list of 10 slots bounds both the search and the marks.
TEST_F(ManagerOperations, BagSearchAndItemMarksStayInsideTheList) {
    fakes::LogCapture log;
    struct Item {
        uint64_t id;
        bool free;
    };
    // Seventy slots reach past the search limit but stay inside the range MaskItem accepts, so the
    // two limits can be told apart.
    std::vector<Item> list(70, Item{0, false});
    std::vector<intptr_t> marks;
    list[3] = {900000000001ull, false};  // locked or in use
    list[40] = {900000000001ull, true};
    list[67] = {777, true};
    list[9] = {555, true};
    // The hook reads the list by reference, so the later resize changes both the slot count and
    // the answers without another hook.
    windows.Ops(S::kInterInventory).query = [&](OBJECT*, Q q, intptr_t arg) -> intptr_t {
        const bool inside = arg >= 0 && arg < static_cast<intptr_t>(list.size());
        switch (q) {
            case Q::kItemSlotCount: return static_cast<intptr_t>(list.size());
            case Q::kItemSlotId: return inside ? static_cast<intptr_t>(list[arg].id) : 0;
            case Q::kItemSlotFree: return inside && list[arg].id && list[arg].free;
            case Q::kSetItemMark: marks.push_back(arg); return 0;
            default: return 0;
        }
    };
    windows.Apply();
    MakeManager();
    // Slot 3 holds the same id but is not free, so the search goes on to slot 40.
    EXPECT_EQ(manager->FindBagSlotByItemId(900000000001ull), 40);
    EXPECT_EQ(manager->FindBagSlotByItemId(777), -1);
    manager->MaskItem(40, 1);
    manager->MaskItem(3, 1);    // not free
    manager->MaskItem(5, 1);    // empty
    manager->MaskItem(67, 0);
    manager->MaskItem(115, 1);  // past the fixed range: logged
    manager->MaskItem(-1, 1);
    // A mark packs slot and state as slot * 2 + state: 40 * 2 + 1 = 81 and 67 * 2 + 0 = 134. Slot
    // 67 can be marked even though the bag search does not reach it.
    EXPECT_EQ(marks, (std::vector<intptr_t>{81, 134}));
    // Only 115 and -1 are logged as errors; the locked slot 3 and the empty slot 5 are passed over
    // without this message.
    const auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("MaskItem slot error") != std::string::npos;
                            }),
              2);

    list.resize(10);
    marks.clear();
    // Slot 40 is cut off now, and slot 3 still holds the id but is not free, so nothing is found.
    // Slot 9 is the last one left, and its mark is 9 * 2 + 1 = 19.
    EXPECT_EQ(manager->FindBagSlotByItemId(900000000001ull), -1);
    EXPECT_EQ(manager->FindBagSlotByItemId(555), 9);
    manager->MaskItem(40, 1);
    manager->MaskItem(9, 1);
    EXPECT_EQ(marks, (std::vector<intptr_t>{19}));
}

TEST_F(ManagerOperations, SystemLinesClearTheScratchTexts) {
    MakeManager();
    SetText(1022, "scratch one");
    SetText(500, "kept");
    // The chat hook sees only the numbers, so the table itself is read afterwards: 1022 has been
    // emptied after use, while an ordinary text such as 500 stays for the next time.
    manager->AddSysMessage(1022, 9);
    manager->AddSysMessage(500, 12);
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{1022, 9}, {500, 12}}));
    EXPECT_STREQ(MainTextTable().GetText(1022), "");
    EXPECT_STREQ(MainTextTable().GetText(500), "kept");
}

TEST(InterfaceTexts, CopiesAreCutToTheirBuffers) {
    ResetTextTables();
    // 600 characters exceed the largest copy, so the lengths below show the buffer sizes less the
    // terminator: 64, 32, 512 and 20 bytes.
    const std::string longText(600, 'a');
    SetText(13, longText.c_str());
    SetText(2290, longText.c_str());
    SetText(26, longText.c_str());
    SetText(1655, longText.c_str());
    LoadInterfaceTexts();
    EXPECT_EQ(std::strlen(LoadedInterfaceText(13)), 63u);
    EXPECT_EQ(std::strlen(LoadedInterfaceText(2290)), 31u);
    EXPECT_EQ(std::strlen(LoadedInterfaceText(26)), 511u);
    EXPECT_EQ(std::strlen(BuiltInClassTitle(3)), 19u);
    // Text 27 was not set after the reset, so its copy holds the table's placeholder with the
    // number in it.
    EXPECT_STREQ(LoadedInterfaceText(27), "Message(27)");
    EXPECT_STREQ(LoadedInterfaceText(32), "");  // not one of the copied texts
    EXPECT_EQ(GuildSummonTextTable(0)[0][0], 0);
    // The two tables differ in this row only at entries 2 to 4; comparing all seven values catches
    // a row taken from the wrong table.
    const uint16_t row2[7] = {1075, 1069, 1070, 1072, 1073, 1083, 1084};
    const uint16_t third2[7] = {1075, 1069, 1071, 514, 515, 1083, 1084};
    EXPECT_EQ(std::memcmp(GuildSummonTextTable(1)[2], row2, sizeof row2), 0);
    EXPECT_EQ(std::memcmp(GuildSummonTextTable(2)[2], third2, sizeof third2), 0);
    ResetTextTables();
}

}  // namespace
