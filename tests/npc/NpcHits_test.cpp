// What a hit does to an NPC, and its buff slots, icons and damage over time.
#include "npc/NpcTestWorld.h"

namespace {

using npctest::Body;
using npctest::NpcWorld;

// Each test hands a hit record to an NPC as a message and then reads back what changed: hit
// points, the damage numbers alive in the world, the push on the model, or the state machine. The
// buff tests skip the message, fill slots and icons directly, and pass the damage clock a time of
// their own choosing.
constexpr int32_t kMonster = 15001;

// Only these four fields are filled; a test that needs another one, such as attackNumber, sets it
// on the returned record.
TechniqueHitRecord Attack(int32_t damage, int32_t result = 0, int32_t hitKind = 0,
                          int32_t skill = 0) {
    TechniqueHitRecord a;
    a.value = damage;
    a.byte14 = result;
    a.kind = hitKind;
    a.technique = skill;
    return a;
}

// The base SetUp runs first, before monsters are written and made. The attacker is placed at -10
// so that a push away from it points along positive x, and the hit names it by slot, not by
// pointer.
struct NpcHits : NpcWorld {
    NPC1* n = nullptr;
    Body* attacker = nullptr;
    HitDetail detail;
    void SetUp() override {
        NpcWorld::SetUp();
        WriteMonster(kMonster, {21, 22, 24, 27}, 480);
        WriteMonster(7, {21, 22});
        n = Make(10001, kMonster);
        attacker = new Body(ObjectClassId::kPlayerCharacter, 3, -10, 0);
        detail.userSlot = attacker->slotIndex;
    }
    // Both records travel as plain addresses inside the message arguments, so they need to live
    // only until OnMessage returns. That is why a temporary from Attack can be passed directly.
    void Hit(NPC1* who, const TechniqueHitRecord& a) {
        who->OnMessage(NpcMessage::kHit, reinterpret_cast<intptr_t>(&a),
                       reinterpret_cast<intptr_t>(&detail));
    }
};

TEST_F(NpcHits, ATownNpcAsksTheInterfaceManagerForItsTalk) {
    std::vector<std::pair<intptr_t, intptr_t>> sent;
    NpcInterface().managerMessage = [&](intptr_t p, intptr_t e) { sent.push_back({p, e}); };
    NPC1* town = Make(10002, 7);
    Hit(town, Attack(30));
    EXPECT_EQ(sent, (std::vector<std::pair<intptr_t, intptr_t>>{{0xFFFF, 7}}));
    EXPECT_EQ(town->hp, 100);
    EXPECT_TRUE(HitNumbers().empty());
}

TEST_F(NpcHits, DamageLowersHitPointsToZeroAtMostAndShowsItsNumber) {
    // The NPC has 100 hit points, so 150 overshoots: the life stops at 0 while the number still
    // shows the full 150.
    Hit(n, Attack(150));
    EXPECT_EQ(n->hp, 0);
    ASSERT_EQ(HitNumbers().size(), 1u);
    EXPECT_EQ(HitNumbers()[0]->value, 150);
    Hit(n, Attack(0));  // nothing but the hit words
    EXPECT_EQ(HitNumbers().size(), 1u);
    EXPECT_EQ(n->hitDamage, 0);
}

TEST_F(NpcHits, TheNumbersColourByResult) {
    struct Case {
        int32_t result, attackId, skill;
        uint32_t colour;
        // The first two rows differ only in skill, which changes the colour. Result 136 and attack
        // number 136 share a colour, but the style follows the result.
        int32_t style;
    } cases[] = {
        {1, 0, 0, 0xFFFFFFFFu, 1}, {1, 0, 100101, 0xFFC8F078u, 1}, {0, 136, 0, 0x002AA4FAu, 0},
        {134, 0, 0, 0xFFFFFFFFu, 1}, {136, 0, 0, 0x002AA4FAu, 1},  {0, 0, 0, 0xFFFF0000u, 0},
        {44, 0, 0, 0xFFFF0000u, 0},
    };
    for (const Case& c : cases) {
        // Clearing the earlier numbers makes the single number expected below belong to this case.
        for (HitNumber* h : HitNumbers())
            delete h;
        TechniqueHitRecord a = Attack(5, c.result, 0, c.skill);
        a.attackNumber = c.attackId;
        Hit(n, a);
        ASSERT_EQ(HitNumbers().size(), 1u) << c.result;
        EXPECT_EQ(HitNumbers()[0]->colour, c.colour) << c.result << " " << c.attackId;
        EXPECT_EQ(HitNumbers()[0]->style, c.style) << c.result;
    }
}

TEST_F(NpcHits, HitKindsTwoThreeAndFivePushTheModelAndMarkIt) {
    std::vector<int> marks;
    NpcEffects().hitMark = [&](int32_t, int32_t, int variant) { marks.push_back(variant); };
    for (int kind : {0, 2, 3, 5}) {
        n->model->hitShake = 0;
        Hit(n, Attack(1, 0, kind));
        EXPECT_EQ(n->model->hitShake > 0, kind != 0) << kind;
    }
    // The push goes away from the attacker.
    EXPECT_GT(n->model->knockDirection[0], 0.9f);
    EXPECT_EQ(marks, (std::vector<int>{0, 0}));  // kinds 2 and 5 only
}

TEST_F(NpcHits, AGroggyNpcDiesOfTheNextDamagingHit) {
    n->fadeStep = NpcFade::kGroggy;
    Hit(n, Attack(0));
    EXPECT_FALSE(n->Machine()->IsInState(TcNpcDead::Instance()));
    // Three damage could not use up the hit points, so the death comes from the groggy step.
    Hit(n, Attack(3));
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcDead::Instance()));
}

TEST_F(NpcHits, BuffSlotsAndIcons) {
    NpcBuffRecord r;
    r.start = 10, r.current = 11, r.duration = 5;
    n->SetBuffSlot(r, 25);
    n->SetBuffSlot(r, 26);  // no such slot: only its icon would go
    n->SetBuffSlot(r, 0);
    ASSERT_EQ(n->icons.size(), 2u);
    EXPECT_EQ(n->icons[0].id, 25);
    EXPECT_EQ(n->icons[1].id, 0);
    n->AddDebuffIcon(12);
    // A repeated id adds no second icon: two slot icons plus 12 and 3001 make four.
    n->AddDebuffIcon(12);
    n->AddDebuffIcon(3001);
    EXPECT_EQ(n->icons.size(), 4u);
    EXPECT_EQ(n->icons[2].textureIndex, 12);
    EXPECT_EQ(n->icons[3].textureIndex, -1);
    n->AddDebuffIcon(709);  // the element, no icon
    n->AddDebuffIcon(802);  // the target box's style
    EXPECT_EQ(n->element, 2);
    EXPECT_EQ(n->boxStyle, 2);
    EXPECT_EQ(n->icons.size(), 4u);
    // An empty record frees slot 0 and takes its icon away.
    n->SetBuffSlot(NpcBuffRecord{}, 0);
    EXPECT_EQ(n->icons.size(), 3u);
}

TEST_F(NpcHits, EachDamageOverTimeSlotKeepsItsOwnColour) {
    NpcBuffRecord r;
    r.start = 1, r.current = 1, r.duration = 10, r.damagePerTick = 4, r.intervalMs = 1000;
    n->SetBuffSlot(r, 16);
    n->SetBuffSlot(r, 18);
    // Counting from the NPC's own last tick makes the step exactly one interval. Both slots then
    // deal 4, taking 100 to 92.
    const uint32_t t0 = n->buffClockLast;
    n->TickDamageOverTime(t0 + 1000);
    std::vector<uint32_t> colours;
    for (HitNumber* h : HitNumbers())
        colours.push_back(h->colour);
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
    EXPECT_EQ(n->hp, 92);
    // A dead NPC clears its slots.
    n->dead = 1;
    n->TickDamageOverTime(t0 + 2000);
    EXPECT_EQ(n->buffs[16].duration, 0);
}

}  // namespace
