#include "windows/skills/AutoPlayEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "fakes/RecordingObject.h"
#include "windows/skills/AutoPlayFakes.h"
#include "windows/skills/AutoPlaySupply.h"
#include "framework/GameDataTables.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

using namespace autoplay;
using fakes::FakeHost;

constexpr uint64_t kHpPotion = 1000000001, kMpPotion = 1000000002, kBoth = 1000000003;
constexpr uint64_t kScroll = 1000000004, kLoot = 1000000005;

// A monster, a player or a dropped item standing at a point.
class Standing : public OBJECT {
public:
    Standing(int32_t cls, float x, float z, int type = 2) : type_(type) {
        classId = cls;
        at_[0] = x, at_[2] = z;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            auto* p = reinterpret_cast<float*>(param);
            p[0] = at_[0], p[1] = at_[1], p[2] = at_[2];
            return 1;
        }
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return dead ? 1 : 0;
        if (kind == ObjectMessageKind::kTypeQuery)
            return type_;
        return 0;
    }
    bool dead = false;

private:
    float at_[3] = {0, 0, 0};
    int type_;
};

class AutoPlayEngineTest : public ::testing::Test {
protected:
    AutoPlayEngineTest() {
        fakes::ResetFrameworkState();
        ResetGameData();
        GameData().SizeTables();
        SetItem(0, kHpPotion, 38);
        SetItem(1, kMpPotion, 40);
        SetItem(2, kBoth, 44);
        SetItem(3, kScroll, 42);
        SetItem(4, kLoot, 0, 3);
        // A new account's options: attack mode, hunting and both potions on, ranges 20.
        AutoPlayPresetFile f;
        ClearAutoPlayPresets(&f, 0);
        options = f.records[0];
        ApplyAutoPlayRangeFloor(&options);
        options.hpRatio = options.mpRatio = 0.5f;
        for (BagItem& b : host.bag)
            b.id = 99;  // a full bag unless a test frees a slot
    }
    ~AutoPlayEngineTest() override {
        things.clear();
        ResetGameData();
        fakes::ResetFrameworkState();
    }
    static void SetItem(size_t index, uint64_t id, uint32_t kind, uint8_t cls = 0) {
        GameData().items[index].SetU64(0, id);
        GameData().items[index].SetU32(424, kind);
        GameData().items[index].SetU8(80, cls);
    }
    Standing* Put(int32_t cls, float x, float z, int type = 2) {
        things.push_back(std::make_unique<Standing>(cls, x, z, type));
        return things.back().get();
    }
    // One round of frames at one time: with no target and nothing walking the buff pass holds
    // the frames while it walks its 12 entries, the hunting step comes after.
    void Run(uint32_t advanceMs = 0) {
        host.ms += advanceMs;
        for (int i = 0; i <= kAutoPlayBuffSlots && host.running; ++i)
            engine.Step();
    }

    FakeHost host;
    AutoPlayPreset options;
    Engine engine{host, options};
    std::vector<std::unique_ptr<Standing>> things;
};

TEST_F(AutoPlayEngineTest, HpPotionBelowTheRatioOnlyAndCountedKinds) {
    options.huntOn = 0;
    options.mpPotionOn = 0;
    host.quick[1] = {kHpPotion, 10, 0, 0};
    struct Case {
        int hp;
        uint64_t potion;
        bool drinks;
    };
    const Case cases[] = {{49, kHpPotion, true}, {50, kHpPotion, false}, {10, kBoth, true},
                          {10, kMpPotion, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        host.keys.clear();
        host.hp = c.hp;
        host.quick[1].id = c.potion;
        Run(2000);
        EXPECT_EQ(host.Count(60), c.drinks ? 1 : 0);
    }
    // Kind 44 serves the MP step too (quick slot 3, key 62).
    options.mpPotionOn = 1;
    host.quick[3] = {kBoth, 5, 0, 0};
    host.mp = 10;
    host.keys.clear();
    Run(2000);
    EXPECT_EQ(host.Count(62), 1);
}

TEST_F(AutoPlayEngineTest, HpPotionPaceFollowsTheOption) {
    options.huntOn = 0;
    host.quick[1] = {kHpPotion, 10, 0, 0};
    host.hp = 10;
    struct Case {
        int pace;
        uint32_t ms;
    };
    for (const Case& c : {Case{10, 500}, Case{0, 1000}, Case{4, 800}}) {
        SCOPED_TRACE(c.pace);
        options.hpPotionPace = c.pace;
        Run(5000);
        host.keys.clear();
        Run(c.ms);  // exactly the pace: not yet
        EXPECT_EQ(host.Count(60), 0);
        Run(1);
        EXPECT_EQ(host.Count(60), 1);
    }
}

TEST_F(AutoPlayEngineTest, AStackOfExactlyTheMinimumIsShortButStillDrunk) {
    options.huntOn = 0;
    options.mpPotionOn = 0;
    options.hpPotionMin = 3;
    options.hpOutStop = 1;
    host.quick[1] = {kHpPotion, 4, 0, 0};
    host.hp = 10;
    Run();
    EXPECT_EQ(host.keys, std::vector<int>{60});
    EXPECT_EQ(host.stops, 0);
    host.quick[1].stack = 3;
    host.keys.clear();
    Run(2000);
    EXPECT_EQ(host.keys, (std::vector<int>{60, kKeyF6}));
    EXPECT_EQ(host.stops, 1);
}

TEST_F(AutoPlayEngineTest, Kind42ItemsAndTheNoPartyKeyArePaced) {
    options.huntOn = 0;
    options.hpPotionOn = options.mpPotionOn = 0;
    options.useKind42 = 1;
    options.noPartyKey = 1;
    host.partyWindow = true;
    host.bag[4].id = kScroll;
    host.bag[9].id = kScroll;
    for (int i = 0; i < 10; ++i)
        Run(100);  // one second of frames
    EXPECT_EQ(host.uses, (std::vector<int>{4, 9}));
    EXPECT_EQ(host.Count(kKeyF6), 1);
    Run(1000);  // a further second and a bit since the first
    Run(1);
    EXPECT_EQ(host.uses.size(), 4u);
    EXPECT_EQ(host.Count(kKeyF6), 2);
    host.inParty = true;
    Run(2000);
    EXPECT_EQ(host.Count(kKeyF6), 2);
}

TEST_F(AutoPlayEngineTest, HuntingRangeTwentyChoosesAtTwentyNeverAtTwentyOne) {
    options.hpPotionOn = options.mpPotionOn = 0;
    engine.Start();
    Put(ObjectClassId::kNpc, 21, 0);
    Put(ObjectClassId::kNpc, 0, 30);
    Run();
    EXPECT_EQ(host.target, kNone);
    EXPECT_EQ(host.homeWalks, 1);
    EXPECT_EQ(host.attacks, 0);
    Standing* near = Put(ObjectClassId::kNpc, 12, 16);  // 20 away
    Run(501);
    EXPECT_EQ(host.target, near->slotIndex);
    EXPECT_EQ(host.attacks, 1);
}

TEST_F(AutoPlayEngineTest, TheNearestLivingMonsterOfTypeTwoWins) {
    engine.Start();
    options.huntRange = 100;
    Put(ObjectClassId::kNpc, 5, 0)->dead = true;
    Put(ObjectClassId::kNpc, 6, 0, 1);                 // a town NPC
    Put(ObjectClassId::kPlayerCharacter, 7, 0);        // another player
    Standing* far = Put(ObjectClassId::kNpc, 0, 40);
    Standing* nearer = Put(ObjectClassId::kNpc, 30, 0);
    EXPECT_EQ(engine.FindNearestMonster(), nearer->slotIndex);
    nearer->dead = true;
    EXPECT_EQ(engine.FindNearestMonster(), far->slotIndex);
}

TEST_F(AutoPlayEngineTest, AttackModeIsPacedAndKeepsItsTarget) {
    options.hpPotionOn = options.mpPotionOn = 0;
    engine.Start();
    Put(ObjectClassId::kNpc, 5, 0);
    Run();
    ASSERT_EQ(host.attacks, 1);
    Run(499);
    EXPECT_EQ(host.attacks, 1);
    host.actionState = 5;  // busy in the attack
    Run(600);
    EXPECT_EQ(host.attacks, 1);
    host.actionState = 0;
    Run(600);
    EXPECT_EQ(host.attacks, 2);
}

TEST_F(AutoPlayEngineTest, HealModePressesF1EverySecondOnTheOwnCharacter) {
    options.huntAttack = 0;
    options.hpPotionOn = options.mpPotionOn = 0;
    engine.Start();
    Put(ObjectClassId::kNpc, 5, 0);
    for (int i = 0; i < 30; ++i)
        Run(100);
    EXPECT_EQ(host.Count(kKeyF1), 3);
    EXPECT_EQ(host.attacks, 0);
    EXPECT_EQ(host.target, kNone);
    ASSERT_FALSE(host.selects.empty());
    for (int id : host.selects)
        EXPECT_EQ(id, 7);
}

TEST_F(AutoPlayEngineTest, LeashWalksHomeAndReleasesTheTarget) {
    options.hpPotionOn = options.mpPotionOn = 0;
    engine.Start();
    options.partyRadius = 30;
    host.target = 12;
    host.own = {25, 0, 0};  // beyond the range, inside the second radius
    Run();
    EXPECT_EQ(host.homeWalks, 0);
    host.own = {31, 0, 0};
    Run(600);
    EXPECT_EQ(host.homeWalks, 1);
    EXPECT_EQ(host.target, kNone);
}

TEST_F(AutoPlayEngineTest, OneSecondOneStepDirection) {
    options.hpPotionOn = options.mpPotionOn = 0;
    engine.Start();
    // The idle timer runs out: a random step each time.
    Run(8001);
    Run(8001);
    ASSERT_EQ(host.moves.size(), 2u);
    EXPECT_EQ(std::fabs(host.moves[0].x), 5.0f);
    EXPECT_EQ(std::fabs(host.moves[0].z), 5.0f);
    EXPECT_EQ(host.moves[0].x, host.moves[1].x);
    EXPECT_EQ(host.moves[0].z, host.moves[1].z);
    // Across some seconds both directions of a coordinate turn up.
    bool minus = false, plus = false;
    for (int s = 0; s < 20; ++s) {
        host.seconds += 1;
        Run(8001);
        (host.moves.back().x < 0 ? minus : plus) = true;
    }
    EXPECT_TRUE(minus && plus);
}

TEST_F(AutoPlayEngineTest, SelfBuffsOnTheOwnCharacterAndTheirBarIcons) {
    options.hpPotionOn = options.mpPotionOn = 0;
    options.huntOn = 0;
    options.buffIds[0] = 501501;
    options.buffParty[0] = 1;
    options.buffIds[1] = 501201;
    options.buffParty[1] = 1;
    host.inParty = true;
    host.members[0] = {true, 21};
    engine.Start();
    for (int i = 0; i < 12; ++i)
        Run(2600);
    EXPECT_EQ(host.casts, (std::vector<uint64_t>{501501, 501201, 501201}));
    std::vector<int> ids = host.selects;
    EXPECT_EQ(ids, (std::vector<int>{7, 7, 21}));
    // 501301's icon on the bar counts as 501501 being up.
    host.buffBar[0] = 501301;
    EXPECT_TRUE(engine.IsBuffActive(501501));
    EXPECT_FALSE(engine.IsBuffActive(501201));
    host.buffBar[0] = 0;
    host.buffBar[1] = 501201;  // icons after the first empty one are not read
    EXPECT_FALSE(engine.IsBuffActive(501201));
}

// A stone (none is in the item table, so each reads as class 0) passes only the entry of its
// kind, in the pick-up filter and in the supply filter, and never the "anything else" entry.
TEST_F(AutoPlayEngineTest, EachStoneKindPassesOnlyItsOwnFilterEntry) {
    struct Case {
        uint64_t id;
        int pickEntry, supplyEntry;
    } cases[] = {
        {800000001, 5, 3}, {800000061, 5, 3}, {800000024, 6, 4}, {800000013, 7, 5}, {123, 4, 8},
    };
    options.pickFilterOn = 1;
    for (const Case& c : cases)
        for (int e = 0; e < kAutoPlayPickFilters; ++e) {
            for (int i = 0; i < kAutoPlayPickFilters; ++i)
                options.pickFilter[i] = i == e;
            uint8_t supply[9] = {};
            supply[e] = 1;
            EXPECT_EQ(PassesPickFilter(options, c.id), e == c.pickEntry) << c.id << " " << e;
            EXPECT_EQ(PassesSupplyFilter(supply, c.id, false), e == c.supplyEntry)
                << c.id << " " << e;
        }
}

TEST_F(AutoPlayEngineTest, PickUpFilterAndDropsNearHomeOnly) {
    options.hpPotionOn = options.mpPotionOn = 0;
    options.pickUp = 1;
    engine.Start();
    host.bag[20].id = 0;  // one free slot
    Put(ObjectClassId::kNpc, 5, 0);
    Run();  // attacks: a drop is now pending
    host.target = kNone;
    Run(600);
    // The character picks (its filter and home radius are the window's, asked by the character).
    EXPECT_EQ(host.pickReaches, std::vector<float>{kPickUpReach});
    Run(600);
    EXPECT_EQ(host.pickReaches.size(), 1u) << "one pick-up for one attack";
    // With the filter on, only ticked entries pass (class 3 is entry 0).
    options.pickFilterOn = 1;
    EXPECT_FALSE(PassesPickFilter(options, kLoot));
    options.pickFilter[0] = 1;
    EXPECT_TRUE(PassesPickFilter(options, kLoot));
    EXPECT_FALSE(PassesPickFilter(options, kScroll));
    options.pickFilter[8] = 1;
    EXPECT_TRUE(PassesPickFilter(options, kScroll));
    EXPECT_FALSE(PassesPickFilter(options, 123));  // not in the table: class 0 ...
    options.pickFilter[4] = 1;
    EXPECT_TRUE(PassesPickFilter(options, 123));  // ... which is "anything else"
    EXPECT_TRUE(engine.IsHomeInRadius({20, 0, 0}));
    EXPECT_FALSE(engine.IsHomeInRadius({20.01f, 0, 0}));
}

TEST_F(AutoPlayEngineTest, AFullBagStopsWithF6WhenAsked) {
    options.hpPotionOn = options.mpPotionOn = 0;
    options.pickUp = 1;
    options.bagFullStop = 1;
    engine.Start();
    Put(ObjectClassId::kNpc, 5, 0);
    Run();
    host.target = kNone;
    Run(600);
    EXPECT_EQ(host.Count(kKeyF6), 1);
    EXPECT_EQ(host.stops, 1);
}

}  // namespace
