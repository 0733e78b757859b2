/*
 * Builds server packets byte by byte, dispatches them through the manager fixture, and checks the
 * character, pet and reset target records, the parser's table, the announced lines and the
 * callbacks they reach. The small writers at the top fix the field offsets, so a test states only
 * the values it cares about. The fixture swaps the callbacks into the game objects for recorders,
 * and the last test puts the real ones in to follow the same packets into a character object. Much
 * of the behaviour depends on earlier packets: experience, propensity and looks are judged against
 * what was stored before, and AnnounceChangesFlag decides whether many changes are shown.
 * FormatTextNumber is tested by itself.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ManagerFixture.h"
#include "character/Pinokio.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/GameEntryLinks.h"
#include "windows/manager/CharacterWindowLinks.h"
#include "windows/hud/GameEntryInterface.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// A character record of a user list (100, 5669): id, then the 276-byte body.
void PutCharacter(PacketWriter& w, int at, uint32_t id, const char* name, int level, int job,
                  int side = 1, int grade = 2) {
    w.U32(at, id);
    // Offsets below count from the body, which starts after the four id bytes. With the first
    // record at 10, the level at b + 39 is packet byte 53.
    const int b = at + 4;
    w.Text(b, name).U32(b + 16, 55).Text(b + 20, "Guild").U8(b + 35, 3).U16(b + 36, 9);
    w.U8(b + 38, static_cast<uint8_t>(side)).U8(b + 39, static_cast<uint8_t>(level));
    w.U8(b + 40, static_cast<uint8_t>(grade)).U8(b + 41, static_cast<uint8_t>(job));
    w.U8(b + 42, 11).U16(b + 44, 1234).U8(b + 49, 2).F32(b + 52, 10.5f).F32(b + 60, -4.0f);
    // Bytes 244 and 248 hold the state value and the second name flag that the real character test
    // reads back. Byte 268 is the state byte checked in the parser's table.
    w.U32(b + 244, 77).U8(b + 248, 1).U8(b + 268, 6);
}

// The count field and the number of records the packet has room for are separate arguments, so a
// test can make them disagree. Records start at byte 10, 280 bytes apart, and must be filled in by
// the caller.
PacketWriter UserList(uint16_t opcode, uint16_t header, int count, int records) {
    PacketWriter w(header, opcode, 10 + 280 * records);
    w.U32(6, static_cast<uint32_t>(count));
    return w;
}

// The object id travels in the packet header, so the same writer serves the own character and a
// pet, whose id is 40000 or more. The stored counter defaults to 0, which keeps the milestone line
// out of tests that do not ask for it.
PacketWriter Experience(uint16_t opcode, int id, int64_t exp, int64_t max, uint32_t ability,
                        uint32_t counter = 0) {
    PacketWriter w(static_cast<uint16_t>(id), opcode, 38);
    w.S64(6, exp).S64(14, max).U32(22, 5).U32(26, ability).U32(34, counter);
    return w;
}

PacketWriter Record107(int id, int level, int32_t propensity) {
    PacketWriter w(static_cast<uint16_t>(id), 107, 672);
    w.U8(6, static_cast<uint8_t>(level)).U16(8, 40).U32(394, 5).U32(406, 88);
    // 0xFFFE must be read back as a signed 16-bit value, -2, and propensity is likewise a signed
    // value sent through an unsigned field.
    w.U32(410, static_cast<uint32_t>(propensity)).U16(670, 0xFFFE).U32(666, 99);
    return w;
}

// Fixture for the record packets: it registers its own parser, records what the object callbacks
// are given, and calls Build before each test body. The recorders keep only the object pointers
// and the job, not the record bytes.
class ServerRecords_ : public fakes::ManagerFixture {
protected:
    ServerRecords_() {
        SetCharParserObject(&parser);
        // These callbacks capture this, so they may only run while the fixture is alive.
        ServerRecords().applyUserState = [this](OBJECT* o, const uint8_t*) { stateFor.push_back(o); };
        ServerRecords().applyStateList = [this](OBJECT* o, const uint8_t*, int job) {
            stateFor.push_back(o);
            jobs.push_back(job);
        };
        ServerRecords().applyLook = [this](OBJECT* o, const uint8_t*) { looks.push_back(o); };
        // Only the number of calls is kept; tests that run several cases reset it to 0 before each
        // one.
        ServerRecords().setRebirthOffer = [this](OBJECT*) { ++rebirthOffers; };
        Build();
    }
    // The parser is a member and dies with the fixture, so the global pointer to it is cleared
    // first.
    ~ServerRecords_() override { SetCharParserObject(nullptr); }

    // Makes the first experience message (which is silent) and turns announcing on.
    void Prime(int64_t exp, int64_t max, uint32_t ability, int level = 50) {
        // The level must be set before the packet is dispatched, because it selects the scale of
        // the experience values: at 50 they are stored as sent, at 110 they are multiplied by 10.
        OwnCharacterInfo().level = static_cast<uint8_t>(level);
        auto first = Experience(106, ownId, exp, max, ability);
        Dispatch(first);
        // The flag is raised only after the first message, so a test starts with stored values to
        // compare against and an empty list of lines.
        AnnounceChangesFlag = 1;
        lines.clear();
    }

    CharParser parser;
    std::vector<OBJECT*> stateFor, looks;
    std::vector<int> jobs;
    int rebirthOffers = 0;
};

TEST_F(ServerRecords_, UserRecordsFillTheOwnRecordTheTableAndThePetAndLogAWrongId) {
    fakes::RecordingObject other("other", 49);
    other.objectId = 12;
    // Three character records of 280 bytes end at byte 850, where an 84-byte pet record follows.
    // The count of 4 includes the pet, and its id, 40000 + 2 * ownId + 1, marks it as the own
    // character's second pet.
    PacketWriter w(0, 100, 10 + 280 * 3 + 84);
    w.U32(6, 4);
    PutCharacter(w, 10, ownId, "Me", 40, 7);
    PutCharacter(w, 290, 12, "Other", 30, 1, 2, 4);
    // No object has id 3000 in this test, so this record must end in the log line checked last,
    // while the pet record behind it is still read.
    PutCharacter(w, 570, 3000, "Far", 30, 1);
    w.U32(850, 40000 + 2 * ownId + 1).Text(854, "Pet").U8(854 + 20, 9);
    Dispatch(w);

    const CharacterInfo& me = OwnCharacterInfo();
    EXPECT_STREQ(me.name, "Me");
    EXPECT_EQ(me.level, 40);
    EXPECT_EQ(me.job, 12);  // 7 becomes 12 for a character header id
    EXPECT_EQ(me.guildId, 55u);
    EXPECT_STREQ(me.guildName, "Guild");
    EXPECT_EQ(me.guildRank, 3);
    EXPECT_EQ(me.looks2, 1234);
    EXPECT_EQ(me.classMark, 2);
    EXPECT_FLOAT_EQ(me.position[0], 10.5f);
    EXPECT_FLOAT_EQ(me.position[2], -4.0f);
    // The table entry of an object that exists gets the grade and the state byte.
    EXPECT_EQ(parser.PlayerEntry(12)->record[40], 4);
    EXPECT_EQ(parser.PlayerEntry(12)->record[268], 6);
    ASSERT_EQ(stateFor.size(), 2u);  // the own object and the other
    EXPECT_EQ(stateFor[1], &other);
    EXPECT_EQ(OwnPetInfo().present, 1);
    EXPECT_STREQ(OwnPetInfo().name, "Pet");
    EXPECT_EQ(OwnPetInfo().level, 9);
    const std::vector<std::string> logLines = log.Lines();
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("AckUserInfo->wrong nid = 3000"), std::string::npos);
}

TEST_F(ServerRecords_, JobsOfTheRecordListsMoveUpByFiveForCharacterHeaders) {
    struct Case {
        uint16_t opcode;
        uint16_t header;
        int job;
        int stored;
    } cases[] = {
        {100, 0, 6, 11},     {100, 0, 8, 13},     {100, 40001, 7, 7}, {100, 0, 9, 9},
        {5669, 0, 6, 11},    {5669, 0, 7, 12},    {5669, 0, 8, 8},    {5669, 40001, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.opcode) + " job " + std::to_string(c.job));
        // The header id decides whether a job moves: with header 0, job 7 is stored as 12, with
        // 40001 it stays 7. The upper bound differs by opcode, as 8 still moves in 100 but not in
        // 5669.
        auto w = UserList(c.opcode, c.header, 1, 1);
        PutCharacter(w, 10, ownId, "Me", 40, c.job);
        Dispatch(w);
        EXPECT_EQ(OwnCharacterInfo().job, c.stored);
    }
    // 5668: 6 or more, for the reset target.
    for (int job : {6, 9, 12}) {
        // This packet carries one record body at byte 14 with the same level and job offsets as a
        // list record. There is no upper bound among the jobs tried: 12 becomes 17.
        PacketWriter t(0, 5668, 14 + 276);
        t.U8(14 + 41, static_cast<uint8_t>(job)).U8(14 + 39, 33);
        Dispatch(t);
        EXPECT_EQ(ResetTargetInfo().job, job + 5);
        EXPECT_EQ(ResetTargetInfo().level, 33);
    }
}

TEST_F(ServerRecords_, TheStateListChangesObjectsOfEveryIdButWritesTheTableOnlyForCharacterIds) {
    fakes::RecordingObject far("far", 49);
    far.objectId = 3000;
    auto w = UserList(5669, 0, 1, 1);
    PutCharacter(w, 10, 3000, "Far", 50, 2);
    Dispatch(w);
    ASSERT_EQ(stateFor.size(), 1u);
    EXPECT_EQ(stateFor[0], &far);
    EXPECT_EQ(parser.PlayerEntry(3000), nullptr);

    // The own record clears the announce flag.
    AnnounceChangesFlag = 1;
    // The flag was set just above, so the 0 expected after this packet can only come from the own
    // record being handled. Side 1 and grade 5 go in, and the table must show the new level and
    // grade.
    auto own = UserList(5669, 0, 1, 1);
    PutCharacter(own, 10, ownId, "Me", 50, 2, 1, 5);
    Dispatch(own);
    EXPECT_EQ(AnnounceChangesFlag, 0);
    EXPECT_EQ(parser.PlayerEntry(ownId)->record[39], 50);
    EXPECT_EQ(parser.PlayerEntry(ownId)->record[40], 5);
}

// Every opcode cut at every length reads nothing past the packet; below its smallest size it
// changes nothing.
TEST_F(ServerRecords_, EveryOpcodeCutAtEveryLengthStaysInsideThePacket) {
    struct Case {
        uint16_t opcode;
        int full;
    } cases[] = {{100, 290}, {5669, 290}, {105, 36},   {5665, 36},   {106, 38},
                 {5666, 38}, {107, 672},  {5667, 672}, {108, 90},    {118, 2646},
                 {119, 8},   {126, 7},    {134, 10},   {160, 2782},  {5668, 290}};
    // A level that no packet carries, so a truncated record that was applied would show up as a
    // change from 10.
    OwnCharacterInfo().level = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        // The loop stops one byte short of the full size, so no packet here is ever complete and
        // none may be applied.
        for (int n = 0; n < c.full; ++n) {
            // A heap block of exactly n bytes: a read past it is caught by the sanitizer.
            std::vector<uint8_t> cut(static_cast<size_t>(n));
            // The source buffer is at least 300 bytes so that the writes below, up to byte 53, fit
            // even for opcodes whose packet is only 7 or 8 bytes long. Byte 53 is the level of the
            // first list record.
            PacketWriter w(static_cast<uint16_t>(ownId), c.opcode, c.full < 300 ? 300 : c.full);
            w.U32(6, 1).U32(10, static_cast<uint32_t>(ownId)).U8(10 + 4 + 39, 77);
            // An empty vector may return a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (n > 0)
                std::memcpy(cut.data(), w.Bytes().data(), cut.size());
            Dispatch(cut);
        }
    }
    EXPECT_NE(OwnCharacterInfo().level, 77);
    EXPECT_EQ(OwnCharacterInfo().level, 10);
}

TEST_F(ServerRecords_, ListCountsAreCheckedAgainstTheRecordsThePacketHolds) {
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u}) {
        SCOPED_TRACE(count);
        // Without this the level 41 left by one count would hide a later count that read nothing.
        ClearCharacterRecords();
        auto w = UserList(100, 0, 0, 2);
        w.U32(6, count);
        PutCharacter(w, 10, 12, "Other", 30, 1);
        // The own record comes second, so level 41 proves that the reader went through both
        // records. Count 3 stops after these two, and 0xFFFFFFFF, read as -1, stops before the
        // first.
        PutCharacter(w, 290, ownId, "Me", 41, 1);
        Dispatch(w);
        // A negative count reads nothing; a count past the records reads those present.
        EXPECT_EQ(OwnCharacterInfo().level, count == 0xFFFFFFFFu ? 0 : 41);
    }
    // The character record of 2772 bytes is complete, but the pet record after it has 399 of the
    // 400 bytes it needs. The first must be applied and the second skipped whole, so its name
    // stays empty.
    auto full = PacketWriter(0, 160, 10 + 2772 + 399);
    full.U32(6, 2).U32(10, static_cast<uint32_t>(ownId)).U8(14 + 40, 60);
    full.U32(10 + 2772, 40000 + 2 * ownId).Text(10 + 2772 + 4, "Cut");
    Dispatch(full);
    EXPECT_EQ(OwnCharacterInfo().level, 60);
    EXPECT_STREQ(OwnPetInfo().name, "");  // the pet record lacks one byte
}

TEST_F(ServerRecords_, TheFullRecordSetsTheMiniMapTellsTheHudOfAHighGradeAndGivesTheGuild) {
    std::vector<intptr_t> maps;
    windows.Ops(S::kInterMiniMap).query = [&](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
        if (q == InterfaceQuery::kSetMiniMap)
            maps.push_back(arg);
        return 0;
    };
    // The constructor has already called Build, so the changed query is applied and Build is
    // called again before packets arrive.
    windows.Apply();
    Build();
    int guilds = 0;
    // Seeing "Hall" in here shows that the own record is filled before the guild is handed on.
    ServerRecords().giveGuildAndTitles = [&](OBJECT* p, const CharacterInfo& info) {
        EXPECT_EQ(p, &playerObject);
        EXPECT_STREQ(info.guildName, "Hall");
        ++guilds;
    };
    for (int grade : {5, 6}) {
        PacketWriter w(0, 160, 10 + 2772);
        const int b = 14;
        w.U32(6, 1).U32(10, static_cast<uint32_t>(ownId)).Text(b, "Me").Text(b + 20, "Hall");
        w.U8(b + 40, 90).U8(b + 42, static_cast<uint8_t>(grade)).U8(b + 44, 8);
        // In this longer record the level, grade and job sit at 40, 42 and 44, not at the offsets
        // PutCharacter uses. The value 101 at 64 is what the mini map must receive, once per
        // packet.
        w.U32(b + 64, 101).U32(b + 76, 4).U8(b + 128, 0xAB);
        Dispatch(w);
        auto& hud = Slot(S::kInterMAIN)->received;
        int told = 0;
        for (const auto& m : hud)
            told += m.kind == 1136 && m.param == 0 && m.extra == 1;
        EXPECT_EQ(told, grade >= 6 ? 1 : 0) << grade;
        // The messages are cleared after each grade, so the count for grade 6 cannot include
        // anything left from grade 5.
        hud.clear();
    }
    const CharacterInfo& me = OwnCharacterInfo();
    EXPECT_EQ(me.level, 90);
    EXPECT_EQ(me.job, 13);
    EXPECT_EQ(me.milestoneCounter, 4u);
    EXPECT_EQ(me.look[0], 0xAB);
    EXPECT_EQ(maps, (std::vector<intptr_t>{101, 101}));
    EXPECT_EQ(guilds, 2);
}

TEST_F(ServerRecords_, ExperienceGainsAndLossesAreAnnouncedAfterTheFirstMessage) {
    OwnCharacterInfo().level = 50;
    auto first = Experience(106, ownId, 500, 1000, 3);
    Dispatch(first);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(OwnCharacterInfo().experience, 500);
    AnnounceChangesFlag = 1;

    struct Case {
        const char* what;
        int64_t exp, max;
        uint32_t ability;
        std::vector<std::string> scratch;
        int rebirth;
    } cases[] = {
        {"gain", 700, 1000, 3, {"200Message(34)"}, 0},
        {"level passed", 100, 1200, 4, {"1Message(33)", "400Message(34)"}, 0},
        {"loss", 40, 1200, 4, {"60Message(408)"}, 1},
        {"loss across a level", 1100, 900, 4, {"-160Message(408)"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        rebirthOffers = 0;
        // Each case is measured from the values the case before it stored. From 700 of 1000 to 100
        // of 1200 is 1000 - 700 + 100 = 400 gained. From 40 of 1200 to 1100 of 900 the maximum
        // falls, so it counts as a loss of 40 + (900 - 1100) = -160. The extra line in the second
        // case is the ability value going from 3 to 4.
        auto w = Experience(106, ownId, c.exp, c.max, c.ability);
        Dispatch(w);
        std::vector<std::string> got;
        for (const auto& l : lines)
            got.push_back(l.scratch);
        EXPECT_EQ(got, c.scratch);
        // Losses offer a rebirth and gains do not, whether or not a level was crossed.
        EXPECT_EQ(rebirthOffers, c.rebirth);
        EXPECT_EQ(OwnCharacterInfo().experience, c.exp);
    }
}

TEST_F(ServerRecords_, TheScaleAppliesOnceToALossAcrossALevel) {
    Prime(100, 1000, 2, 110);  // stored 1000 of 10000 after the scale of 10
    EXPECT_EQ(OwnCharacterInfo().experience, 1000);
    auto w = Experience(106, ownId, 200, 800, 2);  // 2000 of 8000: a loss across a level
    Dispatch(w);
    ASSERT_EQ(lines.size(), 1u);
    // 1000 + (8000 - 2000), not 1000 + 6000 * 10.
    EXPECT_EQ(lines[0].scratch, "7000Message(408)");
}

// Found by the fuzzer: a level of 105 scales wire values by ten, past what 64 bits hold.
// The own pet's object going (a new record for it, or the pet leaving) makes the next pet
// experience message one of a changed pet: it only stores, and shows no gain or loss measured
// from the other pet's values. Another character's pet going changes nothing.
TEST_F(ServerRecords_, TheOwnPetsRemovalMakesItsNextExperienceOnlyStore) {
    InstallGameEntryInterface();
    SetOwnObjectId(ownId);
    OwnPetInfo().level = 3;
    AnnounceChangesFlag = 1;
    // An even id, 40000 + 2 * ownId, is a character's first pet, so adding 2 gives the first pet
    // of the next character.
    const int petId = 40000 + 2 * ownId;
    for (int64_t exp : {10, 25}) {
        auto w = Experience(106, petId, exp, 100, 0);
        Dispatch(w);
    }
    // The message with 10 only stored its value; the one with 25 is the first that has something
    // to be compared with.
    ASSERT_EQ(lines.size(), 1u);

    lines.clear();
    parser.RemovePet(petId + 2, 0);  // the first pet of character 8
    auto other = Experience(106, petId, 30, 100, 0);
    Dispatch(other);
    EXPECT_EQ(lines.size(), 1u);

    lines.clear();
    parser.RemovePet(petId, 0);
    auto changed = Experience(106, petId, 90, 100, 0);
    Dispatch(changed);
    // Had the values of the removed pet been kept, going from 30 to 90 would have shown a gain of
    // 60 here.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(OwnPetInfo().experience, 90);
    auto next = Experience(106, petId, 95, 100, 0);
    Dispatch(next);
    EXPECT_EQ(lines.size(), 1u);

    // The flag, the own object id and the two links are global and outlive this test, so they are
    // cleared by hand.
    AnnounceChangesFlag = 0;
    SetOwnObjectId(-1);
    SetParserWindowsLink(nullptr);
    SetEntryInterfaceLink(nullptr);
}

TEST_F(ServerRecords_, HugeExperienceValuesWrapInsteadOfOverflowing) {
    // Level 105 already uses the scale of 10, and both values sent here exceed 64 signed bits once
    // scaled, so this first message wraps too.
    Prime(0x3E3E3E3E3E3E3E3ELL, 0x7FFFFFFFFFFFFFFFLL, 1, 105);
    auto w = Experience(106, ownId, INT64_MIN, 0x7FFFFFFFFFFFFFFFLL, 0);
    Dispatch(w);
    // The product is formed in unsigned arithmetic, where overflow is defined to wrap: 2^63 * 10
    // is a multiple of 2^64, so the stored value is 0.
    EXPECT_EQ(OwnCharacterInfo().experience,
              static_cast<int64_t>(static_cast<uint64_t>(INT64_MIN) * 10u));
}

TEST_F(ServerRecords_, AbilityPointsDownAndTheMilestoneAlwaysShow) {
    Prime(100, 1000, 5);
    // With the flag down, gains and losses would stay silent, which leaves these two lines as the
    // ones that ignore it. Experience is sent unchanged, the ability value drops from 5 to 2, and
    // the counter rises from 0 to 1.
    AnnounceChangesFlag = 0;
    SetText(323, "down %d");
    auto w = Experience(106, ownId, 100, 1000, 2, 1);
    Dispatch(w);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "down 3");
    EXPECT_EQ(lines[1].text, 2490);
    // The pet: first message silent, then the gain.
    OwnPetInfo().level = 3;
    AnnounceChangesFlag = 1;
    lines.clear();
    auto pet1 = Experience(106, 40000 + 2 * ownId, 10, 100, 0);
    Dispatch(pet1);
    EXPECT_TRUE(lines.empty());
    auto pet2 = Experience(106, 40000 + 2 * ownId, 25, 100, 0);
    Dispatch(pet2);
    ASSERT_EQ(lines.size(), 1u);
    // The pet's gain is measured from its own first message, 25 - 10 = 15, not from the
    // character's experience of 100.
    EXPECT_EQ(lines[0].scratch, "Message(1604) : 15");
}

TEST_F(ServerRecords_, PropensityChangesAreAnnouncedByTheirSize) {
    SetText(2118, "up %d");
    SetText(2115, "down %d");
    SetText(2119, "fifty %d");
    struct Case {
        int32_t from, to;
        std::vector<std::string> scratch;
        std::vector<int> texts;
    } cases[] = {
        {0, 1, {"up 1"}, {1023}},
        {100, 90, {"up 10"}, {1023}},
        {0, 20, {}, {}},
        {0, 50, {"fifty 50"}, {1023}},
        {0, 100, {"up 100"}, {1023}},
        {200, 50, {"down 150"}, {1023}},
        {0, 150, {"up 150"}, {1023}},
        {5, -20, {"", ""}, {2775, 2777}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // The starting value is written straight into the own record, so a case does not depend on
        // the one before it. The number shown is the size of the change: 100 to 90 gives 10, and
        // 200 to 50 gives 150. A change of 20 shows nothing, although 1, 10 and 50 do.
        OwnCharacterInfo().propensity = c.from;
        AnnounceChangesFlag = 1;
        lines.clear();
        auto w = Record107(ownId, 40, c.to);
        Dispatch(w);
        std::vector<std::string> got;
        for (const auto& l : lines)
            got.push_back(l.text == 1023 ? l.scratch : "");
        EXPECT_EQ(got, c.scratch);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(OwnCharacterInfo().propensity, c.to);
    }
    // The first record after the flag was cleared is quiet and sets it.
    AnnounceChangesFlag = 0;
    lines.clear();
    OwnCharacterInfo().propensity = 0;
    auto quiet = Record107(ownId, 41, 5);
    Dispatch(quiet);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(AnnounceChangesFlag, 1);
    EXPECT_EQ(OwnCharacterInfo().level, 41);
    EXPECT_EQ(OwnCharacterInfo().statExtra2, -2);
    EXPECT_EQ(OwnCharacterInfo().lastValue, 99u);
}

TEST_F(ServerRecords_, TheResetModeLeavesTheOwnRecordAndSendsMoneyToTheTarget) {
    // Gives the own record known values, level 50 and experience 100, before reset mode starts;
    // the checks at the end compare against these.
    Prime(100, 1000, 2);
    resetMode = true;
    auto list = UserList(100, 0, 1, 1);
    PutCharacter(list, 10, ownId, "Changed", 99, 1);
    Dispatch(list);
    PacketWriter gauges(static_cast<uint16_t>(ownId), 105, 36);
    gauges.U32(10, 500);
    Dispatch(gauges);
    auto exp = Experience(106, ownId, 900, 1000, 2);
    Dispatch(exp);
    auto rec = Record107(ownId, 99, 0);
    Dispatch(rec);
    // Unlike the four packets before it, this one has an effect in reset mode: the amount and the
    // weight land in the reset target, while the own money stays 0. The amount needs more than 32
    // bits, so a shortened read would fail.
    PacketWriter money(static_cast<uint16_t>(ownId), 108, 90);
    money.S64(6, 123456789012LL).U16(14, 30);
    Dispatch(money);
    EXPECT_EQ(OwnCharacterInfo().level, 50);
    EXPECT_STRNE(OwnCharacterInfo().name, "Changed");
    EXPECT_EQ(OwnCharacterInfo().gauges[0], 0u);
    EXPECT_EQ(OwnCharacterInfo().experience, 100);
    EXPECT_EQ(OwnCharacterInfo().money, 0);
    EXPECT_EQ(ResetTargetInfo().money, 123456789012LL);
    EXPECT_EQ(ResetTargetInfo().weight, 30);
}

TEST_F(ServerRecords_, ARepeatedLookWithin800MsIsDroppedButPetIdsNeverMatch) {
    fakes::RecordingObject other("other", 49);
    other.objectId = 12;
    fakes::RecordingObject pet("pet", 47);
    pet.objectId = 40100;
    auto look = [&](int id) {
        PacketWriter w(static_cast<uint16_t>(id), 118, 6 + 2640);
        w.U8(6, 0x5A);
        Dispatch(w);
    };
    look(12);
    clock.Advance(500);
    look(12);
    EXPECT_EQ(looks.size(), 1u);
    // This look comes exactly 800 ms after the one accepted and 300 ms after the one dropped. It
    // passes, so the limit itself is no longer a repeat and a dropped look does not restart the
    // wait.
    clock.Advance(300);
    look(12);
    EXPECT_EQ(looks.size(), 2u);
    look(40100);
    look(40100);
    // Looks for a pet arrive as messages to the pet object rather than through the applyLook
    // callback, so they are counted there. Both pass although no time lies between them.
    int petLooks = 0;
    for (const auto& m : pet.received)
        petLooks += m.kind == 1037 && m.extra == 1;
    EXPECT_EQ(petLooks, 2);
    // The own look is copied into the own record; the own pet's look is left alone.
    look(ownId);
    EXPECT_EQ(OwnCharacterInfo().look[0], 0x5A);
    EXPECT_EQ(looks.back(), &playerObject);
}

TEST_F(ServerRecords_, LevelLinesSkipTheCapsAndNameTheNewLevel) {
    OwnCharacterInfo().level = 104;
    PacketWriter same(static_cast<uint16_t>(ownId), 119, 8);
    // The level sent equals the stored one, so nothing is announced.
    same.U8(6, 104).U8(7, 0);
    Dispatch(same);
    EXPECT_TRUE(lines.empty());
    PacketWriter up(static_cast<uint16_t>(ownId), 119, 8);
    up.U8(6, 105).U8(7, 0);
    Dispatch(up);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "[105]Message(35)");
    // One offer in total over both packets, and the fixture's counter is not reset between them.
    EXPECT_EQ(rebirthOffers, 1);
    EXPECT_EQ(playerObject.received.back().kind, 0);
    // The grade line carries the class title and text 32.
    lines.clear();
    PacketWriter grade(static_cast<uint16_t>(ownId), 126, 7);
    grade.U8(6, 3);
    Dispatch(grade);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(OwnCharacterInfo().grade, 3);
    EXPECT_NE(lines[0].scratch.find("Message(32)"), std::string::npos);
}

TEST(FormatTextNumber, ReplacesTheFirstNumberAndDropsEveryOtherConversion) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {{"a %d b", "a 42 b"}, {"%d %d", "42 "}, {"%s%n%d", "42"},
                 {"100%% %d", "100% 42"}, {"%I64d!", "42!"}, {"tail %", "tail "}};
    for (const Case& c : cases) {
        char out[64];
        // A conversion other than the first number prints nothing, yet the text around it stays:
        // "%d %d" keeps its space and gives "42 ". "%%" still becomes a percent sign, and a lone
        // one at the end is dropped.
        FormatTextNumber(out, sizeof out, c.text, 42);
        EXPECT_STREQ(out, c.out) << c.text;
    }
    // Four bytes hold three digits and the terminator, so a long number is cut off and the result
    // is still a valid string.
    char small[4];
    FormatTextNumber(small, sizeof small, "%d", 123456);
    EXPECT_STREQ(small, "123");
}

}  // namespace

// The same records through the characters the client links: the user state and the state list
// reach a real character object.
TEST_F(ServerRecords_, UserStatesAndStateListsReachTheRealCharacter) {
    // Installing the real links changes global tables, so copies are taken first and put back at
    // the end.
    const ServerRecordLinks savedRecords = ServerRecords();
    const PinokioWindowLinks savedWindows = PinokioWindows();
    const InterfaceWorldLinks savedWorld = InterfaceWorld();
    InstallCharacterWindowLinks();
    {
        // The inner block destroys the character before the saved links are restored, so its whole
        // life is spent with the installed ones.
        Pinokio pino;
        pino.objectId = 12;
        auto w = UserList(100, 0, 1, 1);
        PutCharacter(w, 10, 12, "Other", 30, 1);
        // Adds the second name and its value to the record; the flag at 248 that goes with them
        // was already set to 1 by PutCharacter.
        w.Text(10 + 4 + 249, "Sworn").U32(10 + 4 + 264, 4321);
        Dispatch(w);
        EXPECT_EQ(pino.m_stateValue, 77u);
        EXPECT_EQ(pino.m_hasSecondName, 1);
        EXPECT_EQ(pino.m_secondName, "Sworn");
        EXPECT_EQ(pino.m_secondNameValue, 4321);

        // The state list uses the same record layout but changes other fields of the character:
        // side, level and grade. Each value differs from the one in the first packet, so a
        // leftover cannot pass.
        auto list = UserList(5669, 0, 1, 1);
        PutCharacter(list, 10, 12, "Other", 31, 0, 2, 5);
        Dispatch(list);
        EXPECT_EQ(pino.m_warSide, 2);
        EXPECT_EQ(pino.m_level, 31);
        EXPECT_EQ(pino.m_grade, 5);
    }
    ServerRecords() = savedRecords;
    PinokioWindows() = savedWindows;
    InterfaceWorld() = savedWorld;
}
