// Action state 7: the emote table, emotes with and without motions, the fixed performance
// programs, the costume steps and their packets, the costume dances from the part table and
// the costume rule. Only the local character sends packets and touches the music.
#include <gtest/gtest.h>

#include "AroundWorld.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"

using namespace chartest;

namespace {

constexpr int kLoop = 0xFFFF;
constexpr int64_t kCostume = 26900123;

struct EmoteWorld : AroundWorld {
    Pinokio* me = nullptr;
    Pinokio* other = nullptr;

    void SetUp() override {
        AroundWorld::SetUp();
        // A part table with the costume's first dance: two further motions after 850 (count 2),
        // and a second dance of a single motion with the end digit set.
        std::vector<modelfiles::PartRecord> records(2);
        modelfiles::SetPartRecordId(records[0], kCostume);
        PutProgram(records[0], 20850, 77, "dance.mp3");
        modelfiles::SetPartRecordId(records[1], kCostume + 90000);
        PutProgram(records[1], 1860, 0, "..\\evil.mp3");
        folder.Write("datas/Scriptor/wonjak.cfg", modelfiles::WritePartTable(records, true));
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        SetModelManager(new D3DModel(dev.device, caps));
        me = MakeLocal(5);
        other = MakeOther(6);
    }
    void TearDown() override {
        delete other;
        delete me;
        AroundWorld::TearDown();
    }
    static void PutProgram(modelfiles::PartRecord& r, int32_t program, int32_t effect,
                           const char* music) {
        std::memcpy(r.data() + 24, &program, 4);
        std::memcpy(r.data() + 28, &effect, 4);
        std::strncpy(reinterpret_cast<char*>(r.data() + 96), music, 63);
    }
    static void Start(Pinokio* p, uint32_t step, uint32_t skill = 0) {
        p->m_action = ActionRecord{};
        p->m_action.state = 7;
        p->m_action.active = 1;
        p->m_action.step = step;
        p->m_action.skill = skill;
    }
    uint8_t Run(Pinokio* p, int end = 0) { return p->UpdateEmote(p->m_action, end); }
    std::vector<int> PerformanceBytes() {
        std::vector<int> out;
        for (const auto& s : SentWithOpcode(36))
            out.push_back(s.size() > 6 ? s[6] : -1);
        return out;
    }
};

TEST(EmoteTable, RowsAndIdsOutsideTheTable) {
    struct Row {
        uint32_t emote;
        uint8_t expression;
        int motion;
    };
    for (const Row r : {Row{1, 1, 0}, {5, 5, 801}, {10, 0, 806}, {15, 10, 811}, {19, 13, 0}}) {
        uint8_t e = 99;
        int m = -1;
        ASSERT_TRUE(EmoteTableRow(r.emote, &e, &m)) << r.emote;
        EXPECT_EQ(e, r.expression) << r.emote;
        EXPECT_EQ(m, r.motion) << r.emote;
    }
    uint8_t e;
    int m;
    EXPECT_FALSE(EmoteTableRow(0, &e, &m));
    EXPECT_FALSE(EmoteTableRow(20, &e, &m));
}

TEST_F(EmoteWorld, EmotesEndOnTheirMotionOrAfterSixSeconds) {
    Start(other, 0, 25);  // outside the table: nothing shown, ends on the next loop end
    Run(other);
    EXPECT_EQ(other->m_action.step, 1u);
    EXPECT_EQ(other->m_expression, 0);
    EXPECT_EQ(Run(other, kLoop), 0);
    EXPECT_EQ(other->m_action.active, 0);

    Start(other, 0, 3);  // expression without motion: held
    Run(other);
    EXPECT_EQ(other->m_action.step, 2u);
    EXPECT_EQ(other->m_expression, 3);
    clock.Advance(6000);
    EXPECT_EQ(Run(other, kLoop), 1);
    clock.Advance(1);
    EXPECT_EQ(Run(other), 0);
    EXPECT_EQ(other->m_expression, 0);
}

TEST_F(EmoteWorld, FixedPrograms) {
    Start(other, 99);
    Run(other);
    EXPECT_EQ(other->m_lastMotion, 827);
    EXPECT_EQ(other->m_action.step, 1u);
    EXPECT_EQ(Run(other, kLoop), 0);

    Start(other, 100);
    Run(other);
    EXPECT_EQ(other->m_lastMotion, 815);
    EXPECT_TRUE(music.empty());  // another character's performance plays no music here
    std::vector<int> motions;
    for (int i = 0; i < 12 && other->m_action.step != 106; ++i) {
        Run(other, kLoop);
        motions.push_back(other->m_lastMotion);
    }
    EXPECT_EQ(motions, (std::vector<int>{816, 817, 818, 819, 820, 820, 820, 820}));
    EXPECT_EQ(Run(other, kLoop), 0);
    EXPECT_EQ(other->m_action.active, 0);

    // The march needs costume 2 through steps 108 to 110; another costume ends it.
    Start(other, 107);
    other->m_costumeCode = 2;
    Run(other);
    EXPECT_EQ(other->m_action.step, 108u);
    for (uint32_t next : {109u, 110u, 1u}) {
        Run(other, kLoop);
        EXPECT_EQ(other->m_lastMotion, 828);
        EXPECT_EQ(other->m_action.step, next);
    }
    Start(other, 108);
    other->m_costumeCode = 3;
    Run(other, kLoop);
    EXPECT_EQ(other->m_action.step, 1u);

    Start(me, 100);
    me->m_costumeCode = 1;
    Run(me);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_NE(music[0].find("korea.mp3"), std::string::npos);
    EXPECT_EQ(buttons, (std::vector<int>{5}));
}

TEST_F(EmoteWorld, CostumeStepsSendTheirBytesAndWrongCostumesCancel) {
    struct Case {
        uint32_t step;
        int64_t costume;
        int motion;  // already playing
        int sent;
    };
    for (const Case c : {Case{114, 5, 826, 154}, {115, 6, 325, 160}, {117, 7, 819, 162},
                         {114, 6, 0, 0}, {115, 7, 0, 0}, {117, 5, 0, 0}}) {
        transport.wire().sent.clear();
        Start(me, c.step);
        me->m_costumeCode = c.costume;
        me->m_lastMotion = c.motion;
        Run(me);
        EXPECT_EQ(PerformanceBytes(), (std::vector<int>{c.sent})) << c.step << " " << c.costume;
        if (c.sent == 0) {
            EXPECT_EQ(me->m_action.step, 1u);
        }
    }
    // Another character with the wrong costume sends nothing.
    transport.wire().sent.clear();
    Start(other, 114);
    other->m_costumeCode = 6;
    Run(other);
    EXPECT_TRUE(PerformanceBytes().empty());
}

TEST_F(EmoteWorld, CostumeDanceFromThePartTable) {
    me->m_costumeCode = kCostume;
    me->m_requestedDance = static_cast<int32_t>(kCostume);
    Start(me, 163);
    Run(me, kLoop);
    EXPECT_EQ(me->m_lastMotion, 850);
    EXPECT_EQ(me->m_action.step, 164u);
    EXPECT_EQ(effects, (std::vector<int32_t>{77}));
    ASSERT_EQ(music.size(), 1u);
    EXPECT_NE(music[0].find("dance.mp3"), std::string::npos);
    Run(me, kLoop);
    EXPECT_EQ(me->m_lastMotion, 851);
    Run(me, kLoop);
    EXPECT_EQ(me->m_action.step, 1u);
    const auto reports = SentWithOpcode(36);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 15u);
    EXPECT_EQ(At<uint16_t>(reports[0], 4), 0);  // the length word stays 0
    EXPECT_EQ(reports[0][6], 163);
    EXPECT_EQ(At<int64_t>(reports[0], 7), kCostume);

    // The second dance: its music name climbs out of the sound folder, so none plays; the
    // single motion with the end digit takes step 174.
    music.clear();
    me->m_requestedDance = static_cast<int32_t>(kCostume + 90000);
    Start(me, 183);
    Run(me, kLoop);
    EXPECT_TRUE(music.empty());
    EXPECT_EQ(me->m_lastMotion, 860);
    EXPECT_EQ(me->m_action.step, 174u);
    EXPECT_EQ(Run(me, kLoop), 0);

    // A dance the player did not ask for is cancelled.
    transport.wire().sent.clear();
    me->m_costumeCode = kCostume;
    me->m_requestedDance = 1;
    Start(me, 163);
    Run(me, kLoop);
    EXPECT_EQ(PerformanceBytes(), (std::vector<int>{0}));
    EXPECT_EQ(me->m_costumeCode, 0);
}

TEST_F(EmoteWorld, OnlyTheLocalCharacterCancelsOrReports) {
    // Another character whose costume has no dance: no cancel packet, no music stop.
    other->m_costumeCode = 555;
    Start(other, 163);
    Run(other, kLoop);
    EXPECT_TRUE(PerformanceBytes().empty());
    EXPECT_EQ(musicStops, 0);
    EXPECT_EQ(other->m_action.step, 1u);
    // The same for the local character cancels.
    me->m_costumeCode = 555;
    Start(me, 163);
    Run(me, kLoop);
    EXPECT_EQ(PerformanceBytes(), (std::vector<int>{0}));
    EXPECT_EQ(musicStops, 1);

    // Another character's dance reaching its last step sends nothing.
    transport.wire().sent.clear();
    other->m_costumeCode = kCostume;
    Start(other, 163);
    Run(other, kLoop);
    Run(other, kLoop);
    Run(other, kLoop);
    EXPECT_EQ(other->m_action.step, 1u);
    EXPECT_TRUE(PerformanceBytes().empty());
}

TEST_F(EmoteWorld, APerformanceWithoutCostumeIsCancelledByTheLocalCharacter) {
    Start(me, 101);
    me->m_costumeCode = 0;
    PinokioShared().inputBlocked = 3;
    Run(me, 0);
    EXPECT_EQ(PerformanceBytes(), (std::vector<int>{0}));
    EXPECT_EQ(me->m_action.step, 1u);
    EXPECT_EQ(PinokioShared().inputBlocked, 0);
    Start(other, 101);
    Run(other, 0);
    EXPECT_EQ(PerformanceBytes().size(), 1u);
}

TEST_F(EmoteWorld, Emote101ReportsAfterTwoAndAHalfSeconds) {
    ActionRecord a;
    a.state = 7;
    a.active = 1;
    a.skill = 101;
    a.target = static_cast<uint32_t>(other->slotIndex);
    me->m_action = a;
    GetFrameClock().deltaSeconds = 0.05f;
    me->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_NE(me->m_emoteTick, 0u);
    clock.Advance(2400);
    me->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(SentWithOpcode(kEmoteTimeoutOpcode).empty());
    clock.Advance(200);
    me->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    const auto sent = SentWithOpcode(kEmoteTimeoutOpcode);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(At<int32_t>(sent[0], 10), 6);
}

}  // namespace
