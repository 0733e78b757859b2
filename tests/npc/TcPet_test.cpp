// The pet: its requests, the server's results, its hits and its target choice, its death and
// fade. The pets here have no model (the model is the drawing's); the owner is a real
// character made bare, the clock a manual one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "fakes/LogCapture.h"
#include "character/HitNumber.h"
#include "model/ModelParts.h"
#include "character/Pinokio.h"
#include "framework/EntityManager.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "net/CombatMessages.h"
#include "npc/NpcInstall.h"
#include "npc/NpcLinks.h"
#include "npc/ObjectPositions.h"
#include "npc/PetStates.h"
#include "npc/TcPet.h"
#include "platform/base/Clock.h"

namespace {

struct Sent {
    uint16_t opcode;
    int size;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> gSent;
int32_t gPending = 0xFFFF;
std::vector<int> gMarks;
std::vector<int32_t> gHiddenGauges;

// A monster that answers its position, its type and its death query, and records its hits.
class Monster final : public OBJECT {
public:
    Monster(int32_t id, float x, float z, int type = 2) : OBJECT(ObjectClassId::kNpc, false), x_(x), z_(z), type_(type) {
        objectId = id;
        layer = kNoLayer;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        switch (kind) {
            case ObjectMessageKind::kPositionQuery:
                if (param == 0 || param == 1)
                    return 0;
                reinterpret_cast<float*>(param)[0] = x_;
                reinterpret_cast<float*>(param)[1] = 0;
                reinterpret_cast<float*>(param)[2] = z_;
                return 1;
            case ObjectMessageKind::kTypeQuery:
                return type_;
            case ObjectMessageKind::kDrawStateQuery:
                return dead;
            case PetMsg::kHit:
                damages.push_back(reinterpret_cast<const HitDetail*>(extra)->damage);
                return 1;
            default:
                return 0;
        }
    }
    std::vector<int32_t> damages;
    int dead = 0;

private:
    float x_, z_;
    int type_;
};

// The terrain's move test of an open field: every step is allowed.
struct OpenGround final : NpcStateWorldLink {
    int TestMove(const float*, const float* to, float* out, int32_t*, const float*, bool) override {
        out[0] = to[0], out[1] = to[1], out[2] = to[2];
        return 1;
    }
};

struct PetTest : ::testing::Test {
    platform::base::ManualClock clock{100000};
    OpenGround ground;
    platform::base::ScopedClock scoped{clock};
    Pinokio* owner = nullptr;
    TcPet* pet = nullptr;

    void SetUp() override {
        gSent.clear();
        gMarks.clear();
        gHiddenGauges.clear();
        gPending = 0xFFFF;
        GetFrameClock().deltaSeconds = 0;
        GetFrameClock().now = platform::base::timeGetTime();
        PetReplaceTick() = 0;
        ThePetLinks().send = [](const uint8_t* p, int size) {
            uint16_t op;
            std::memcpy(&op, p + 2, 2);
            gSent.push_back({op, size, std::vector<uint8_t>(p, p + size)});
            return true;
        };
        ThePetLinks().quickSlotPending = [] { return gPending; };
        ThePetLinks().hidePetGauge = [](int32_t id) { gHiddenGauges.push_back(id); };
        NpcEffects().hitMark = [](int32_t, int32_t, int kind) { gMarks.push_back(kind); };
        SetNpcStateWorldLink(&ground);
        owner = MakeOwner(7, 0, 0);
        SetOwnObjectId(7);
        SetLocalPlayer(owner);
        pet = MakePet(owner);
    }
    void TearDown() override {
        SetNpcStateWorldLink(nullptr);
        SetLocalPlayer(nullptr);
        SetOwnObjectId(-1);
        for (int i = 0; i < kObjectListSize; ++i) {
            OBJECT* o = ObjectAt(i);
            if (dynamic_cast<TcPet*>(o) || dynamic_cast<Monster*>(o) || dynamic_cast<HitNumber*>(o))
                delete o;
        }
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* p = dynamic_cast<Pinokio*>(ObjectAt(i)))
                delete p;
        TheCharParser().Pets().clear();
        ResetHitNumberSharedForTests();
        EntityManager::GetInstance().Reset();
        ThePetLinks() = PetLinks{};
        NpcEffects() = NpcEffectLinks{};
        GetFrameClock().deltaSeconds = 0;
    }
    static Pinokio* MakeOwner(int32_t id, float x, float z) {
        auto* p = new Pinokio;
        p->objectId = id;
        p->SetPosition(platform::gfx::D3DXVECTOR3(x, 0, z));
        return p;
    }
    // A pet of the owner standing at its side, as the parser links it (without a model).
    static TcPet* MakePet(Pinokio* who, float x = 5, float z = 0) {
        auto* p = new TcPet(kPetFirstId + 2 * who->objectId);
        p->objectId = kPetFirstId + 2 * who->objectId;
        p->values.ownerSlot = who->slotIndex;
        p->values.targetSlot = who->slotIndex;
        p->look.bodyKind = 6;
        p->look.classIndex = 9;
        who->m_petSlot = p->slotIndex;
        p->SetPosition(x, 0, z);
        p->stateMachine = std::make_unique<TcStateMachine<TcPet>>(p);
        p->stateMachine->SetGlobalState(&TcPetGlobal::Instance());
        p->stateMachine->SetCurrentState(&TcPetStand::Instance());
        return p;
    }
    // The pets read the frame's time: the manual clock and the frame clock move together.
    void Advance(uint32_t ms) {
        clock.Advance(ms);
        GetFrameClock().now = platform::base::timeGetTime();
    }
    void Frames(int n, float dt) {
        GetFrameClock().deltaSeconds = dt;
        for (int i = 0; i < n; ++i) {
            Advance(static_cast<uint32_t>(dt * 1000));
            pet->OnMessage(PetMsg::kUpdate, 0, 0);
        }
    }
    // An attack report; `result` is the code of an attack result and the critical bits of a
    // hit list.
    static std::vector<uint8_t> Report(int32_t damage, int32_t skill, int32_t kind, uint8_t count,
                                       uint8_t result) {
        std::vector<uint8_t> r(PetAttackReport::kSize, 0);
        std::memcpy(r.data() + 4, &damage, 4);
        std::memcpy(r.data() + 24, &skill, 4);
        std::memcpy(r.data() + 28, &kind, 4);
        r[44] = result;
        r[45] = count;
        r[46] = result;
        return r;
    }
};

TEST_F(PetTest, RequestsCarryTheFieldValuesAtTheirSizes) {
    auto* m = new Monster(10001, 30, 0);
    const float to[3] = {20, 0, 0};
    pet->SendMoveRequest(to);  // following: the owner is the target
    pet->values.targetSlot = m->slotIndex;
    pet->SendMoveRequest(to);
    pet->SendAttackRequest(false);
    gPending = 3;
    pet->SendAttackRequest(true);
    gPending = 0xFFFF;
    EXPECT_TRUE(pet->SendSkillRequest(700101, false));
    gPending = 4;
    EXPECT_TRUE(pet->SendSkillRequest(700102, true));
    pet->SendPetCommand(3);
    const struct {
        uint16_t opcode;
        int size;
    } want[] = {{7, 46}, {7, 46}, {9, 26}, {196, 28}, {60, 30}, {197, 32}, {4180, 7}};
    ASSERT_EQ(gSent.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(gSent[i].opcode, want[i].opcode) << i;
        EXPECT_EQ(gSent[i].size, want[i].size) << i;
    }
    EXPECT_EQ(gSent[0].bytes[6], 100);  // toward the owner
    EXPECT_EQ(gSent[1].bytes[6], 101);
    uint16_t targetId;
    std::memcpy(&targetId, gSent[1].bytes.data() + 6 + 36, 2);
    EXPECT_EQ(targetId, 10001);
    float distance;
    std::memcpy(&distance, gSent[1].bytes.data() + 6 + 32, 4);
    EXPECT_FLOAT_EQ(distance, 15.0f);
    uint16_t pending;
    std::memcpy(&pending, gSent[3].bytes.data() + 26, 2);
    EXPECT_EQ(pending, 3);
    EXPECT_EQ(gSent[6].bytes[6], 3);
}

TEST_F(PetTest, NoRequestForItemsFarSlotsOrAnotherPlayersPet) {
    auto* item = new Monster(20001, 10, 0);
    item->classId = 51;
    pet->values.targetSlot = item->slotIndex;
    pet->SendAttackRequest(false);
    pet->values.targetSlot = 10000;
    pet->SendAttackRequest(false);
    EXPECT_FALSE(pet->SendSkillRequest(123, false));  // not a pet skill
    Pinokio* other = MakeOwner(9, 50, 0);
    TcPet* theirs = MakePet(other, 55, 0);
    const float to[3] = {60, 0, 0};
    theirs->SendMoveRequest(to);
    EXPECT_FALSE(theirs->SendSkillRequest(700101, false));
    EXPECT_TRUE(gSent.empty());
    // A ride skill only for the kinds that carry their owner.
    pet->look.bodyKind = 5;
    EXPECT_FALSE(pet->SendSkillRequest(700401, false));
    pet->look.bodyKind = 7;
    EXPECT_TRUE(pet->SendSkillRequest(700401, false));
}

TEST_F(PetTest, OnlyThePetsOwnOwnerPassesModeOne) {
    Pinokio* other = MakeOwner(9, 50, 0);
    TcPet* theirs = MakePet(other);
    EXPECT_EQ(pet->GetTargetObject(owner->slotIndex, 1), owner);
    EXPECT_EQ(pet->GetTargetObject(other->slotIndex, 1), nullptr);
    EXPECT_EQ(theirs->GetTargetObject(other->slotIndex, 1), other);
    EXPECT_EQ(pet->GetTargetObject(other->slotIndex, 0), other);
    EXPECT_EQ(pet->GetTargetObject(theirs->slotIndex, 0), nullptr);  // a pet is neither kind
    EXPECT_EQ(pet->GetTargetObject(kPetNoSlot, 2), nullptr);
}

TEST_F(PetTest, HitsShowNumbersFlinchAndMarks) {
    auto* m = new Monster(10001, 20, 0);
    HitDetail critical;
    critical.userSlot = m->slotIndex;
    critical.damage = 50;
    critical.one = 1;
    critical.resultKind = 1;
    pet->OnMessage(PetMsg::kHit, 0, reinterpret_cast<intptr_t>(&critical));
    EXPECT_EQ(pet->flinch, 1);
    EXPECT_EQ(gMarks, std::vector<int>{3});
    int numbers = 0;
    for (int i = 0; i < kObjectListSize; ++i)
        numbers += dynamic_cast<HitNumber*>(ObjectAt(i)) != nullptr;
    EXPECT_EQ(numbers, 1);
    // Flinch 2 (the flinch motion under way): no mark.
    pet->flinch = 2;
    HitDetail plain = critical;
    plain.resultKind = 0;
    pet->OnMessage(PetMsg::kHit, 0, reinterpret_cast<intptr_t>(&plain));
    EXPECT_EQ(gMarks.size(), 1u);
    // Damage 0 or 0xFFFF: nothing shown, the attacker kept.
    for (int32_t none : {0, 0xFFFF}) {
        auto* other = new Monster(10002 + none, 5, 5);
        HitDetail d;
        d.userSlot = other->slotIndex;
        d.damage = none;
        pet->flinch = 0;
        pet->OnMessage(PetMsg::kHit, 0, reinterpret_cast<intptr_t>(&d));
        EXPECT_EQ(pet->lastAttackerSlot, other->slotIndex);
    }
    EXPECT_EQ(gMarks.size(), 1u);
}

// The standing attacker's chase step: what becomes of action 201 by the target's state.
TEST_F(PetTest, AStandingAttackerStrikesChasesOrGivesUp) {
    struct Case {
        const char* name;
        float x;          // the monster's place (the pet stands at the origin); <0: no monster
        int dead;         // its death answer
        int32_t command;  // the pet's command before the frame
        bool confirmed;   // a confirmed attack waits
        int32_t command2, action2, motionState2;
        bool attacks, moveAsked;
    };
    const Case cases[] = {
        {"gone", -1, 0, PetCmd::kFollow, false, PetCmd::kFollow, PetAct::kFollow, 1, false, false},
        {"dead", 5, 1, PetCmd::kFollow, false, PetCmd::kFollow, PetAct::kFollow, 1, false, false},
        {"far", 300, 0, PetCmd::kFollow, false, PetCmd::kApproach, PetAct::kAttack, 1, false, true},
        {"asked, confirmed", 5, 0, PetCmd::kAttackAsked, true, PetCmd::kAttacking, PetAct::kAttack,
         201, true, false},
        {"asked, no longer attackable", 5, 1, PetCmd::kAttackAsked, false, PetCmd::kFollow,
         PetAct::kFollow, 1, false, false},
        {"asked, waiting", 5, 0, PetCmd::kAttackAsked, false, PetCmd::kAttackAsked, PetAct::kAttack,
         7, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monster* m = c.x < 0 ? nullptr : new Monster(10001, c.x, 0);
        pet->aiMode = 0;  // no target search of its own
        pet->SetPosition(0, 0, 0);
        pet->EmptyQueues();
        if (c.confirmed)
            pet->attackQueue.push_back({});
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        pet->values.targetSlot = m ? m->slotIndex : 0x7FFE;
        pet->values.action = PetAct::kAttack;
        pet->values.command = c.command;
        pet->motionState = 7;
        if (m)
            m->dead = c.dead;
        gSent.clear();
        Frames(1, 1.0f / 60);
        EXPECT_EQ(pet->values.command, c.command2);
        EXPECT_EQ(pet->values.action, c.action2);
        EXPECT_EQ(pet->motionState, c.motionState2);
        EXPECT_EQ(pet->Machine()->IsInState(TcPetAttack::Instance()), c.attacks);
        EXPECT_EQ(!gSent.empty() && gSent[0].opcode == 7, c.moveAsked);
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        delete m;
    }
}

TEST_F(PetTest, HitListsQueueTheirHits) {
    const struct {
        int32_t skill, kind;
        uint8_t count, result;
        size_t hits;
        std::vector<uint8_t> critical;
    } cases[] = {
        {710103, 303, 1, 0x05, 5, {1, 0, 1, 0, 0}},  // five hits; no critical past the third
        {0, 302, 1, 0x02, 3, {0, 1, 0}},
        {0, 201, 2, 0x07, 2, {1, 1}},
        {0, 201, 0x81, 0, 0, {}},  // bit 7: cancelled
        {0, 201, 9, 0, 5, {0, 0, 0, 0, 0}},  // longer than a report holds: cut at five
    };
    for (const auto& c : cases) {
        pet->EmptyQueues();
        pet->attackQueue.push_back({});
        auto r = Report(40, c.skill, c.kind, c.count, c.result);
        pet->OnMessage(PetMsg::kHitList, reinterpret_cast<intptr_t>(r.data()), 0);
        ASSERT_EQ(pet->hitQueue.size(), c.hits) << c.kind;
        for (size_t i = 0; i < c.hits; ++i)
            EXPECT_EQ(pet->hitQueue[i].critical, c.critical[i]) << c.kind << " hit " << i;
        if (c.count & 0x80) {
            EXPECT_TRUE(pet->attackQueue.empty());
        }
    }
    // Kind 150 is not the pet's.
    pet->EmptyQueues();
    auto r = Report(40, 0, 150, 1, 0);
    pet->OnMessage(PetMsg::kHitList, reinterpret_cast<intptr_t>(r.data()), 0);
    EXPECT_TRUE(pet->hitQueue.empty());
}

TEST_F(PetTest, AFiveHitSkillSplitsItsDamageExactly) {
    auto* m = new Monster(10001, 10, 0);
    auto confirmed = Report(101, 710103, 303, 1, 0);
    pet->OnMessage(PetMsg::kAttackResult, m->slotIndex, reinterpret_cast<intptr_t>(confirmed.data()));
    pet->OnMessage(PetMsg::kHitList, reinterpret_cast<intptr_t>(confirmed.data()), 0);
    ASSERT_EQ(pet->attackQueue.size(), 1u);
    Frames(2, 1.0f / 60);  // standing sees the confirmed attack; the attack lands its hits
    EXPECT_EQ(m->damages, (std::vector<int32_t>{20, 20, 20, 20, 21}));
    EXPECT_TRUE(pet->hitQueue.empty());
    // The skill played out, the pet strikes on with a plain attack (skill 0).
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 9);
    int32_t skill;
    std::memcpy(&skill, gSent[0].bytes.data() + 10, 4);
    EXPECT_EQ(skill, 0);
    // A negative damage is no damage.
    auto negative = Report(-30, 0, 201, 1, 0);
    pet->OnMessage(PetMsg::kAttackResult, m->slotIndex, reinterpret_cast<intptr_t>(negative.data()));
    pet->OnMessage(PetMsg::kHitList, reinterpret_cast<intptr_t>(negative.data()), 0);
    Frames(3, 1.0f / 60);
    ASSERT_EQ(m->damages.size(), 6u);
    EXPECT_EQ(m->damages.back(), 0);
}

TEST_F(PetTest, AMirroredMoveKeepsItsPaceWithinOneToThree) {
    Pinokio* other = MakeOwner(9, 0, 0);
    TcPet* theirs = MakePet(other, 0, 0);
    const struct {
        float toX, distance, factor;
    } cases[] = {
        {60, 10, 3},  // limited
        {5, 10, 1},
        {20, 10, 2},
        {20, 0, 1},
        {20, -4, 1},
        {20, std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        theirs->SetPosition(0, 0, 0);
        uint8_t body[PetMoveBody::kSize] = {};
        body[0] = 1;
        std::memcpy(body + 16, &c.toX, 4);
        std::memcpy(body + 32, &c.distance, 4);
        const uint16_t id = 9;
        std::memcpy(body + 36, &id, 2);
        theirs->OnMessage(PetMsg::kMoveReply, reinterpret_cast<intptr_t>(body), 0);
        EXPECT_FLOAT_EQ(theirs->lastSpeedFactor, c.factor) << c.toX << " / " << c.distance;
        EXPECT_TRUE(theirs->Machine()->IsInState(TcPetMove::Instance()));
        EXPECT_EQ(theirs->values.command, PetCmd::kFollow);
    }
    EXPECT_TRUE(gSent.empty());  // a mirrored pet never asks
}

TEST_F(PetTest, Result255RunsHome) {
    auto* m = new Monster(10001, 10, 0);
    pet->values.targetSlot = m->slotIndex;
    pet->values.action = PetAct::kAttack;
    auto r = Report(0, 0, 201, 0, 255);
    pet->OnMessage(PetMsg::kAttackResult, 0, reinterpret_cast<intptr_t>(r.data()));
    EXPECT_EQ(pet->engage, 2);
    EXPECT_EQ(pet->values.command, PetCmd::kFollow);
    EXPECT_EQ(pet->values.targetSlot, owner->slotIndex);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
    // The break-off lasts until the pet walks within 40 of its owner.
    for (const auto& [x, engage] : {std::pair{41.0f, 2}, std::pair{40.0f, 0}}) {
        pet->engage = 2;
        pet->SetPosition(x, 0, 0);
        pet->OnMessage(PetMsg::kUpdate, 0, 0);
        EXPECT_EQ(pet->engage, engage) << x;
    }
}

TEST_F(PetTest, TheAggressiveSearchTakesTheFirstFitInSlotOrder) {
    pet->SetPosition(150, 0, 0);
    auto* town = new Monster(1, 10, 0, 1);      // a town NPC: never a target
    auto* far = new Monster(10001, 160, 0);      // 160 from the owner
    auto* first = new Monster(10002, 100, 0);    // within 150 of the owner, first in order
    auto* nearest = new Monster(10003, 140, 0);  // nearer the pet, later in order
    (void)town, (void)far, (void)nearest;
    pet->aiMode = 2;
    pet->engage = 1;
    Advance(5000);
    pet->AutoAcquireTarget();
    EXPECT_EQ(pet->values.targetSlot, first->slotIndex);
    EXPECT_EQ(pet->values.command, PetCmd::kApproach);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 7);
}

TEST_F(PetTest, CommandsRefuseWhatDoesNotFit) {
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 700101, 0), 1);
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 700101, 0), 0);  // already queued
    EXPECT_EQ(pet->skillQueue.size(), 1u);
    // Mount: the owner must stand on the pet's kind of ground.
    ThePetLinks().ownerAttribute = [](OBJECT*) { return 4; };
    pet->cellAttribute = 2;
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 3, 5), 0);
    pet->cellAttribute = 4;
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 3, 5), 1);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 4180);
    EXPECT_TRUE(pet->skillQueue.empty());
    // Dismount needs a ridden pet.
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 4, 5), 0);
}

// With the installed links the owner's layer mask is the pet's ground: a pet placed beside its
// owner takes it, a mount needs the owner still on it, and a rider coming down lands on it.
TEST_F(PetTest, ThePetsGroundIsItsOwnersLayer) {
    InstallNpcWorldQueries();
    struct Restore {
        NpcStateWorldLink* ground;
        ~Restore() { SetNpcStateWorldLink(ground); }
    } restore{&ground};
    owner->m_regionMask = 240;
    pet->Appear(0);
    EXPECT_EQ(pet->cellAttribute, 240);
    owner->m_regionMask = 15;  // the owner went down a floor without its pet
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 3, 5), 0);
    EXPECT_TRUE(gSent.empty());
    owner->m_regionMask = 240;
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 3, 5), 1);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 4180);

    pet->values.command = PetCmd::kRidden;
    owner->m_regionMask = 15;
    pet->DropRider();
    EXPECT_EQ(owner->m_regionMask, 240);
}

TEST_F(PetTest, AKindThatCarriesNoOneStandsInsteadOfBeingMounted) {
    pet->look.bodyKind = 5;
    pet->OnMessage(PetMsg::kCommand, 3, 3);  // the server's mount result
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetGoUser::Instance()));
    Frames(60, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_NE(pet->values.command, PetCmd::kRidden);
    // Kinds 6 and 7 ride.
    pet->look.bodyKind = 6;
    owner->SetPosition(platform::gfx::D3DXVECTOR3(3, 0, 4));
    pet->OnMessage(PetMsg::kCommand, 3, 3);
    Frames(60, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRide::Instance()));
    EXPECT_FLOAT_EQ(pet->Position().x, 3.0f) << "under its rider";
    EXPECT_FLOAT_EQ(pet->Position().z, 4.0f);
    EXPECT_EQ(PetRideSet(pet->look), 0);
    ModelPartDesc k5;
    k5.bodyKind = 5;
    EXPECT_EQ(PetRideSet(k5), -1);
}

TEST_F(PetTest, ARiddenPetOfLoyaltyOneAndAHalfRidesAt7200) {
    pet->values.command = PetCmd::kRidden;
    pet->loyalty = 1.5f;
    pet->loyaltyApplied = 1;
    pet->Machine()->ChangeState(&TcPetRide::Instance());
    pet->rideGoal[0] = 40;
    pet->Machine()->ChangeState(&TcPetRideMove::Instance());
    EXPECT_FLOAT_EQ(pet->values.animationSpeed, 7200.0f);
    Frames(120, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRide::Instance()));
    EXPECT_FLOAT_EQ(pet->Position().x, 40.0f);
    EXPECT_FLOAT_EQ(owner->m_position.x, 40.0f);  // the rider went along
    EXPECT_EQ(pet->rideMoveMark, 30);
    // The rider gone on the way: the pet stands ridden where it is, its loyalty no more applied.
    pet->rideGoal[0] = 0;
    pet->Machine()->ChangeState(&TcPetRideMove::Instance());
    Frames(2, 1.0f / 60);
    pet->values.ownerSlot = kPetNoSlot;
    Frames(1, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRide::Instance()));
    EXPECT_EQ(pet->loyaltyApplied, 0);
    EXPECT_GT(pet->Position().x, 30.0f);
}

// A ride skill answered while the pet is ridden: its factor is the pet's loyalty and the local
// player's riding speed, the owner is marked as riding its pet (the flag the parser reads when
// the pet goes), and letting the rider down clears the mark.
TEST_F(PetTest, TheRideSkillSetsTheRidingSpeedAndMarksTheRider) {
    struct NoEffects final : EffectManagerLink {
        void RemoveObjectEffect(int32_t) override {}
    } effects;
    SetEffectManager(&effects);
    pet->values.command = PetCmd::kRidden;
    pet->values.action = PetAct::kBuff;
    pet->lastStateCode = 30;
    pet->skillId = 700402;
    owner->m_ridingSpeed = 1.0f;
    EXPECT_TRUE(PetRideOrBuff(pet));
    EXPECT_FLOAT_EQ(pet->loyalty, 1.5f);
    EXPECT_FLOAT_EQ(owner->m_ridingSpeed, 1.5f);
    EXPECT_EQ(owner->m_petCommand, 1);
    EXPECT_EQ(pet->values.action, PetAct::kRide);
    pet->DropRider();
    EXPECT_EQ(owner->m_petCommand, 0);
    SetEffectManager(nullptr);
}

TEST_F(PetTest, ADeadPetFadesOverTwoAndAHalfSecondsThenTheParserRemovesIt) {
    auto entry = std::make_unique<PetRecordEntry>();
    TheCharParser().Pets()[pet->objectId] = std::move(entry);
    pet->OnMessage(PetMsg::kCommand, 6, 3);  // dead, fading at once
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetDead::Instance()));
    EXPECT_EQ(pet->deathState, 2);
    Frames(149, 1.0f / 60);
    EXPECT_EQ(pet->deathState, 2);
    Frames(2, 1.0f / 60);
    EXPECT_EQ(pet->deathState, 3);
    Frames(1, 1.0f / 60);
    EXPECT_EQ(TheCharParser().Pets()[pet->objectId]->state, 10);
    EXPECT_EQ(gHiddenGauges, std::vector<int32_t>{pet->objectId});
}

TEST_F(PetTest, TheFadeTakesHalfASecondAndTheWatchdogsFiveSeconds) {
    pet->alpha = 0;
    pet->fadeDir = 1;
    Frames(29, 1.0f / 60);
    EXPECT_NE(pet->fadeDir, 0.0f);
    Frames(2, 1.0f / 60);
    EXPECT_EQ(pet->fadeDir, 0.0f);
    EXPECT_FLOAT_EQ(pet->alpha, 1.0f);
    // A move request that gets no answer is sent again after 5,000 ms.
    const float to[3] = {0, 0, 0};
    pet->SendMoveRequest(to);
    gSent.clear();
    Advance(5000);
    pet->FrameUpdate();
    EXPECT_TRUE(gSent.empty());
    Advance(1);
    pet->FrameUpdate();
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 7);
}

TEST_F(PetTest, TheLabelStandsThirteenUpWithoutAHeadAndMarksATarget) {
    pet->SetPosition(5, 2, 0);
    const float* p = pet->LabelPoint();
    EXPECT_FLOAT_EQ(p[1], 15.0f);
    pet->DrawNameLabel();
    EXPECT_EQ(pet->lastLabelFlags, 0x8000u);
    pet->OnMessage(PetMsg::kTargeted, 1, 0);
    pet->DrawNameLabel();
    EXPECT_EQ(pet->lastLabelFlags, 0x8800u);
}

TEST(PetLooks, APartNumberIsTheItemNumbersDigitsFromTheNinthOn) {
    EXPECT_EQ(PetLookPartNumber(12345678), 0);
    EXPECT_EQ(PetLookPartNumber(123456789), 9);
    EXPECT_EQ(PetLookPartNumber(1234567812), 12);
    EXPECT_EQ(PetLookPartNumber(0), 0);
}

TEST_F(PetTest, APetOfAnUnknownKindIsNotMade) {
    auto* p = new TcPet(kPetFirstId + 100);
    const int32_t appear = 1;
    for (int kind : {0, 5, -1})
        EXPECT_EQ(p->Create(owner->slotIndex, kind, &appear, "x", nullptr, 0, false), 0) << kind;
    EXPECT_EQ(p->Create(owner->slotIndex, 2, &appear, "x", nullptr, 3, false), 0);
    EXPECT_EQ(p->Create(kPetNoSlot, 2, &appear, "x", nullptr, 0, false), 0);
    EXPECT_EQ(p->model, nullptr);
}

TEST_F(PetTest, TheExitWindowsSavedCommandComesBack) {
    pet->values.command = PetCmd::kApproach;
    PetWindowSavedCommand() = pet->values.command;
    pet->savedCommand = pet->values.command;
    pet->values.command = static_cast<int32_t>(kPetSavedNone);
    EXPECT_EQ(pet->values.command, 0xFFDDEE);
    Frames(10, 1.0f / 60);  // a paused pet does nothing of its own
    EXPECT_TRUE(gSent.empty());
    pet->values.command = pet->savedCommand;
    EXPECT_EQ(pet->values.command, PetCmd::kApproach);
}


// ---- skills, buffs, corrections, joint motions ----

std::vector<uint8_t> SkillReply(int32_t skill, uint8_t result, uint8_t flag) {
    std::vector<uint8_t> r(6, 0);
    std::memcpy(r.data(), &skill, 4);
    r[4] = result;
    r[5] = flag;
    return r;
}

std::vector<std::pair<int32_t, int32_t>> gBuffs;

TEST_F(PetTest, AGrantedSkillIsPlayedAsABuffThenThePetAttacksOn) {
    ThePetLinks().buffEffect = [](int32_t slot, int32_t skill) { gBuffs.push_back({slot, skill}); };
    gBuffs.clear();
    auto* m = new Monster(10001, 15, 0);  // 10 from the pet: within the attack range
    pet->values.targetSlot = m->slotIndex;
    pet->engage = 1;
    auto reply = SkillReply(700301, 1, 0);
    pet->OnMessage(PetMsg::kCommand, reinterpret_cast<intptr_t>(reply.data()), 2);
    EXPECT_EQ(pet->values.action, PetAct::kBuff);
    EXPECT_EQ(pet->values.command, PetCmd::kSkill);
    EXPECT_EQ(pet->savedTargetSlot, m->slotIndex);
    Frames(1, 1.0f / 60);  // the stand state starts the buff
    ASSERT_EQ(gBuffs.size(), 1u);
    EXPECT_EQ(gBuffs[0].second, 700301);  // the buff of body kind 6
    Frames(1, 1.0f / 60);  // its motion ended: back to the target, which is in range
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_EQ(pet->lastStateCode, 204);
    EXPECT_EQ(pet->values.targetSlot, m->slotIndex);
    ASSERT_FALSE(gSent.empty());
    EXPECT_EQ(gSent.back().opcode, 9);
}

TEST_F(PetTest, ARefusedSkillResumesTheAttackOrTheFollow) {
    auto* far = new Monster(10001, 60, 0);  // within reach, out of the attack range
    pet->values.targetSlot = far->slotIndex;
    auto refused = SkillReply(700101, 0, 0);
    pet->OnMessage(PetMsg::kCommand, reinterpret_cast<intptr_t>(refused.data()), 2);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 7);
    EXPECT_EQ(pet->values.command, PetCmd::kApproach);
    EXPECT_EQ(pet->values.action, PetAct::kAttack);
    pet->values.targetSlot = owner->slotIndex;
    pet->OnMessage(PetMsg::kCommand, reinterpret_cast<intptr_t>(refused.data()), 2);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
    EXPECT_EQ(pet->values.command, PetCmd::kFollow);
    // The ride boost's end (a ride skill granted without the flag) takes the loyalty away.
    pet->loyalty = 1.5f;
    pet->loyaltyApplied = 1;
    auto ends = SkillReply(700402, 1, 0);
    pet->OnMessage(PetMsg::kCommand, reinterpret_cast<intptr_t>(ends.data()), 2);
    EXPECT_EQ(pet->loyalty, 0.0f);
    EXPECT_EQ(pet->loyaltyApplied, 0);
}

TEST_F(PetTest, QueuedSkillsAreAskedForOrWalkedTo) {
    EXPECT_EQ(pet->OnMessage(PetMsg::kCommand, 700101, 0), 1);
    Frames(1, 1.0f / 60);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 60);
    EXPECT_EQ(pet->values.command, PetCmd::kSkill);
    EXPECT_EQ(pet->values.action, PetAct::kUsingSkill);
    EXPECT_TRUE(pet->skillQueue.empty());
    // A skill the pet does not have is dropped, not asked for and not waited on.
    pet->values.command = PetCmd::kFollow;
    pet->values.action = PetAct::kFollow;
    pet->OnMessage(PetMsg::kCommand, 123, 0);
    Frames(1, 1.0f / 60);
    EXPECT_EQ(gSent.size(), 1u);
    EXPECT_TRUE(pet->skillQueue.empty());
    EXPECT_EQ(pet->values.command, PetCmd::kFollow);
    // An attack skill walks to a target out of range and stays queued.
    auto* far = new Monster(10001, 60, 0);
    pet->values.targetSlot = far->slotIndex;
    pet->OnMessage(PetMsg::kCommand, 700102, 1);
    pet->ProcessQueuedSkill();
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].opcode, 7);
    EXPECT_EQ(pet->engage, 1);
    EXPECT_EQ(pet->skillQueue.size(), 1u);
    // Engaged and in range: the attack request carries the skill.
    far->OnMessage(0, 0, 0);
    auto* near = new Monster(10002, 15, 0);
    pet->values.targetSlot = near->slotIndex;
    pet->ProcessQueuedSkill();
    ASSERT_EQ(gSent.size(), 3u);
    EXPECT_EQ(gSent[2].opcode, 9);
    int32_t skill;
    std::memcpy(&skill, gSent[2].bytes.data() + 10, 4);
    EXPECT_EQ(skill, 700102);
    // No target at all (none selected either): the attack skills are dropped.
    pet->values.targetSlot = owner->slotIndex;
    pet->ProcessQueuedSkill();
    EXPECT_TRUE(pet->skillQueue.empty());
}

// The owner's attack order (the pet bar's attack action): the pet asks to walk to the owner's
// target, walks the granted way and, once there, asks for its blow; then it waits for the
// server's confirmation without asking again.
TEST_F(PetTest, AnOrderedAttackWalksToTheTargetAndAsksForTheBlowThere) {
    auto* m = new Monster(10001, 60, 0);
    owner->SetSelectedTargetSlot(m->slotIndex);
    pet->OnMessage(PetMsg::kAttackOwnersTargetB, 0, 0);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 7);
    EXPECT_EQ(gSent[0].bytes[6], 101) << "a move to a target";
    PetMoveBody granted;
    granted.kind = 101;
    granted.position[0] = granted.destination[0] = 60;
    granted.distance = 55;
    granted.targetId = 10001;
    uint8_t body[PetMoveBody::kSize];
    granted.Write(body);
    pet->OnMessage(PetMsg::kMoveReply, reinterpret_cast<intptr_t>(body), 0);
    ASSERT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
    Frames(180, 1.0f / 60);
    ASSERT_EQ(gSent.size(), 2u) << "the blow is asked for at the walk's end";
    EXPECT_EQ(gSent[1].opcode, 9);
    uint16_t target = 0;
    std::memcpy(&target, gSent[1].bytes.data() + 6, 2);
    EXPECT_EQ(target, 10001);
    EXPECT_EQ(pet->values.command, PetCmd::kAttackAsked);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_NEAR(pet->values.position[0], 60.0f - pet->attackRange, 0.6f)
        << "it stops once the target is in its reach";
    Frames(120, 1.0f / 60);
    EXPECT_EQ(gSent.size(), 2u) << "no second request before the answer";
}

TEST_F(PetTest, OnlyADefendingPetGoesForItsOwnersAttacker) {
    auto* m = new Monster(10001, 40, 0);
    pet->aiMode = 1;
    pet->DefendOwner(m->slotIndex);
    EXPECT_TRUE(gSent.empty());
    pet->aiMode = 3;
    pet->OnMessage(PetMsg::kCommand, 700102, 1);  // a queued attack skill goes
    pet->DefendOwner(m->slotIndex);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].opcode, 7);
    EXPECT_EQ(pet->values.targetSlot, m->slotIndex);
    EXPECT_EQ(pet->engage, 1);
    EXPECT_TRUE(pet->skillQueue.empty());
    // Already engaged in something (command set): not again.
    auto* other = new Monster(10002, 30, 0);
    pet->DefendOwner(other->slotIndex);
    EXPECT_EQ(pet->values.targetSlot, m->slotIndex);
}

TEST_F(PetTest, TheReplacementTickPlacesPetsAtMostEveryThreeSeconds) {
    Pinokio* other = MakeOwner(9, 100, 0);
    TcPet* theirs = MakePet(other, 160, 0);
    pet->SetPosition(60, 0, 0);
    pet->motionState = PetMotionState::kStanding;
    theirs->motionState = PetMotionState::kStanding;
    pet->OnMessage(PetMsg::kReplace, 0, 0);
    EXPECT_LT(pet->DistanceToOwner(), 5.0f);  // beside its owner again
    theirs->OnMessage(PetMsg::kReplace, 0, 0);
    EXPECT_FLOAT_EQ(theirs->Position().x, 160.0f);  // the one time is shared
    Advance(3000);
    theirs->OnMessage(PetMsg::kReplace, 0, 0);
    EXPECT_FLOAT_EQ(theirs->Position().x, 160.0f);
    Advance(1);
    theirs->values.action = PetAct::kAttack;  // attacking: stays
    theirs->OnMessage(PetMsg::kReplace, 0, 0);
    EXPECT_FLOAT_EQ(theirs->Position().x, 160.0f);
    Advance(3001);
    theirs->values.action = PetAct::kFollow;
    theirs->OnMessage(PetMsg::kReplace, 0, 0);
    EXPECT_LT(theirs->DistanceToOwner(), 5.0f);
}

TEST_F(PetTest, LooksDressTheSaddleOrTheArmourOfTheKind) {
    struct Case {
        int kind;
        bool both;
        int32_t first, second;
        uint8_t selector;
        int slot, number;
    } cases[] = {
        {6, true, 0, 123456789, 0, 3, 9},       // both: the armour last, kind 6 in slot 3
        {7, true, 1234567812, 0, 0, 0, 1},      // kind 7 in slot 0; none dresses number 1
        {6, false, 1234567891, 0, 0, 2, 91},    // selector 0: the saddle
        {4, false, 123456781, 0, 3, 0, 1},      // selector 3: the armour (kind 4: slot 0)
        {5, false, 12345678, 0, 3, 3, 0},       // fewer than nine digits: part number 0
    };
    for (const Case& c : cases) {
        pet->look.bodyKind = c.kind;
        pet->look.partSlot = -1;
        pet->look.number = -1;
        uint8_t data[26] = {};
        if (c.both) {
            std::memcpy(data, &c.first, 4);
            std::memcpy(data + 12, &c.second, 4);
        } else {
            std::memcpy(data + 8, &c.first, 4);
            data[25] = c.selector;
        }
        pet->OnMessage(PetMsg::kLooks, reinterpret_cast<intptr_t>(data), c.both ? 1 : 0);
        EXPECT_EQ(pet->look.partSlot, c.slot) << c.kind << " " << c.first;
        EXPECT_EQ(pet->look.number, c.number) << c.kind << " " << c.first;
    }
    // Another selector dresses nothing; the reset puts number 1 back.
    uint8_t data[26] = {};
    data[25] = 5;
    pet->look.partSlot = -1;
    pet->OnMessage(PetMsg::kLooks, reinterpret_cast<intptr_t>(data), 0);
    EXPECT_EQ(pet->look.partSlot, -1);
    pet->look.bodyKind = 6;
    pet->OnMessage(PetMsg::kResetLook, 3, 0);
    EXPECT_EQ(pet->look.partSlot, 3);
    EXPECT_EQ(pet->look.number, 1);
}

TEST_F(PetTest, ACorrectionIsWalkedQuicklyAndNeverLeavesThePetWaiting) {
    auto* m = new Monster(10001, 20, 0);
    pet->values.targetSlot = m->slotIndex;
    auto report = Report(0, 0, 201, 1, 6);
    const float at[3] = {12, 0, 0};
    std::memcpy(report.data() + 32, at, sizeof at);
    pet->OnMessage(PetMsg::kAttackResult, 0, reinterpret_cast<intptr_t>(report.data()));
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRevisionMove::Instance()));
    EXPECT_EQ(pet->values.command, PetCmd::kCorrecting);
    EXPECT_FLOAT_EQ(pet->values.animationSpeed, 9600.0f);  // twice the pace
    Frames(1, 0.0f);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRevisionMove::Instance()))
        << "a frame without time takes no step and ends nothing";
    Frames(30, 1.0f / 60);  // 7 units at 60 a second
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_FLOAT_EQ(pet->Position().x, 12.0f);
    EXPECT_EQ(pet->lastStateCode, 2005);
    // The target 8 away is in range: the attack goes on.
    ASSERT_FALSE(gSent.empty());
    EXPECT_EQ(gSent.back().opcode, 9);
    EXPECT_EQ(pet->values.command, PetCmd::kAttackAsked);
    // A move correction (result 202) while following ends following, not correcting.
    pet->values.command = PetCmd::kFollow;
    pet->values.action = PetAct::kFollow;
    pet->values.targetSlot = owner->slotIndex;
    uint8_t body[PetMoveBody::kSize] = {};
    body[0] = 202;
    const float back[3] = {8, 0, 0};
    std::memcpy(body + 4, back, sizeof back);
    pet->OnMessage(PetMsg::kMoveReply, reinterpret_cast<intptr_t>(body), 0);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetRevisionMove::Instance()));
    Frames(30, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_NE(pet->values.command, PetCmd::kCorrecting);
}

TEST_F(PetTest, AJointMotionWalksToTheOwnerAndPlaysTheLooksMotion) {
    pet->OnMessage(PetMsg::kCommand, 1, 3);  // the server's result 1
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetGoUser::Instance()));
    EXPECT_EQ(owner->m_rideMotion, 1);  // the owner waits, carried
    // The way: round behind the owner (facing +z), then to its side, by the pet's size class.
    const PetDistanceTable& t = PetDistances(pet->values.sizeClass);
    EXPECT_FLOAT_EQ(pet->values.moveTarget[0], 0.0f);
    EXPECT_FLOAT_EQ(pet->values.moveTarget[2], t.behind);
    ASSERT_EQ(pet->waypoints.size(), 1u);
    EXPECT_FLOAT_EQ(pet->waypoints[0].x, -t.beside);
    EXPECT_FLOAT_EQ(pet->waypoints[0].z, 0.0f);
    bool behind = false;
    for (int i = 0; i < 60 && !pet->Machine()->IsInState(TcPetAction::Instance()); ++i) {
        Frames(1, 1.0f / 60);
        behind = behind || std::fabs(pet->Position().z - t.behind) < 0.6f;
    }
    ASSERT_TRUE(pet->Machine()->IsInState(TcPetAction::Instance()));
    EXPECT_TRUE(behind) << "the pet came round behind its owner";
    EXPECT_NEAR(pet->Position().x, -t.beside, 0.6f);
    EXPECT_NEAR(pet->Position().z, 0.0f, 0.6f);
    EXPECT_EQ(pet->values.motion, 101);
    EXPECT_EQ(owner->m_rideMotion, 613);  // kind 6 of variant 0 plays 613 with its owner
    Frames(1, 1.0f / 60);  // the motion ended: the owner is let go
    EXPECT_EQ(owner->m_rideMotion, 0);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_EQ(pet->values.command, PetCmd::kFollow);
    EXPECT_EQ(pet->lastStateCode, 100);
    // Result 2 while attacking changes nothing.
    pet->values.action = PetAct::kAttack;
    pet->OnMessage(PetMsg::kCommand, 2, 3);
    EXPECT_EQ(pet->values.action, PetAct::kAttack);
    EXPECT_NE(pet->values.motion, 102);
    {
        // Standing behind the owner already (no way to find there), the pet goes straight to
        // its side, never to the goal of an earlier walk.
        TcPet& p = *pet;
        p.Machine()->ChangeState(&TcPetStand::Instance());
        p.SetPosition(0, 0, t.behind);
        p.values.moveTarget[0] = 500, p.values.moveTarget[2] = 500;
        p.values.action = PetAct::kTogether;
        p.Machine()->ChangeState(&TcPetGoUser::Instance());
        Frames(1, 1.0f / 60);
        EXPECT_NEAR(p.values.moveTarget[0], -t.beside, 1e-3f);
        EXPECT_NEAR(p.values.moveTarget[2], 0.0f, 1e-3f);
    }
}

TEST_F(PetTest, ACriticalHitMidWalkFlinchesThenRunsOn) {
    ModelInstance body;  // the yaw offset lives in the model
    pet->model = &body;
    owner->SetPosition(platform::gfx::D3DXVECTOR3(200, 0, 0));
    pet->Machine()->ChangeState(&TcPetMove::Instance());
    Frames(1, 1.0f / 60);
    const float before = pet->Position().x;
    pet->flinch = 1;
    Frames(1, 1.0f / 60);
    EXPECT_EQ(pet->flinch, 2);
    EXPECT_FLOAT_EQ(body.turnAngle, 0.785398f);
    EXPECT_FLOAT_EQ(pet->Position().x, before);  // it stands while it flinches
    Frames(1, 1.0f / 60);  // the flinch motion ended (no animation to wait on)
    EXPECT_EQ(pet->flinch, 0);
    EXPECT_EQ(body.turnAngle, 0.0f);
    Frames(2, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
    EXPECT_GT(pet->Position().x, before);
    pet->model = nullptr;
}

// Called to its owner, the pet asks to go to a free spot beside it: 5 on from the owner toward
// the pet and aside by the size class (the region test refuses nothing here), not the owner's
// own place; going to another target it asks for the target's place.
TEST_F(PetTest, GoingToTheOwnerAsksForASpotBesideIt) {
    auto* m = new Monster(10001, 0, 60);
    const PetDistanceTable& t = PetDistances(pet->values.sizeClass);
    struct Case {
        bool toOwner;
        float x, z;
    } cases[] = {{true, 5.0f, -t.side}, {false, 0.0f, 60.0f}};
    for (const Case& c : cases) {
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        pet->SetPosition(100, 0, 0);
        pet->moveRequestTick = 0;
        pet->values.targetSlot = c.toOwner ? owner->slotIndex : m->slotIndex;
        gSent.clear();
        pet->Machine()->ChangeState(&TcPetMove::Instance());
        ASSERT_EQ(gSent.size(), 1u) << c.toOwner;
        ASSERT_EQ(gSent[0].opcode, 7);
        const PetMoveBody b = PetMoveBody::Read(gSent[0].bytes.data() + 6);
        EXPECT_FLOAT_EQ(b.destination[0], c.x) << c.toOwner;
        EXPECT_FLOAT_EQ(b.destination[2], c.z) << c.toOwner;
    }
    pet->Machine()->ChangeState(&TcPetStand::Instance());
    delete m;
}

// On its walk the pet's pace follows its owner's distance by its size class (the shared pace
// step after each step it takes): a sprint beyond 90, a run beyond the run distance, the walk's
// normal rate between, and the stand's motion inside the stop distance; the model's clock runs
// at the rate. Each frame's step goes at that rate.
TEST_F(PetTest, TheWalkKeepsItsPaceByTheOwnersDistance) {
    ModelInstance body;
    pet->model = &body;
    SetOwnObjectId(99);  // another player's pet: it never stops for an owner far ahead
    struct Case {
        int sizeClass;
        float distance;
        float rate;  // x 4,800
        int motion;
    } cases[] = {
        {4, 95, 2.3f, kPetMotionMove}, {4, 45, 1.7f, kPetMotionMove}, {4, 30, 1.0f, kPetMotionMove},
        {4, 10, 1.0f, kPetMotionStand}, {7, 95, 3.0f, kPetMotionMove}, {7, 45, 1.5f, kPetMotionMove},
        {5, 52, 1.6f, kPetMotionMove}, {6, 21, 1.0f, kPetMotionMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeClass * 1000 + c.distance);
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        pet->values.sizeClass = c.sizeClass;
        pet->values.animationSpeed = kNormalAnimationSpeed;
        // The owner stands aside of the pet's heading: it is never far ahead of it.
        owner->SetPosition(platform::gfx::D3DXVECTOR3(0, 0, 0));
        pet->SetPosition(c.distance + 0.5f, 2.0f, 0);
        pet->values.facing[0] = 0, pet->values.facing[1] = 1;
        pet->values.targetSlot = owner->slotIndex;
        pet->Machine()->ChangeState(&TcPetMove::Instance());
        const float x0 = pet->Position().x, z0 = pet->Position().z;
        Frames(1, 1.0f / 60);
        ASSERT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
        EXPECT_NEAR(pet->values.animationSpeed, c.rate * kNormalAnimationSpeed, 0.5f);
        EXPECT_NEAR(body.ticksPerSecond, c.rate * kNormalAnimationSpeed, 0.5f);
        EXPECT_EQ(pet->values.motion, c.motion);
        EXPECT_NEAR(std::hypot(pet->Position().x - x0, pet->Position().z - z0), 30.0f / 60, 1e-3f)
            << "the step at the rate before";
        Frames(1, 1.0f / 60);
        EXPECT_NEAR(std::hypot(pet->Position().x - x0, pet->Position().z - z0),
                    30.0f / 60 * (1.0f + c.rate), 1e-3f)
            << "the next at the new rate";
        EXPECT_FLOAT_EQ(pet->Position().y, 2.0f) << "the ground's height stays";
        EXPECT_FLOAT_EQ(body.world._41, pet->Position().x) << "the model stands where the pet is";
        EXPECT_FLOAT_EQ(body.world._43, pet->Position().z);
    }
    pet->Machine()->ChangeState(&TcPetStand::Instance());
    pet->model = nullptr;
    SetOwnObjectId(7);
}

// An own pet whose owner runs on far ahead of its heading (beyond the run distance + 20) stops
// following and stands; a pet of size class 4 (index 0) never does. A walk that ends with the
// owner gone on beyond 40 goes again; one that ends within it stands beside the owner.
TEST_F(PetTest, AWalkToTheOwnerEndsBesideItOrGoesAgain) {
    struct Ahead {
        int sizeClass;
        float z;
        bool stands;
    } ahead[] = {{5, 100, true}, {5, 60, false}, {4, 100, false}, {6, 100, true}};
    for (const Ahead& c : ahead) {
        SCOPED_TRACE(c.sizeClass * 1000 + c.z);
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        pet->values.sizeClass = c.sizeClass;
        pet->values.facing[0] = 0, pet->values.facing[1] = 1;
        pet->SetPosition(0, 0, 0);
        owner->SetPosition(platform::gfx::D3DXVECTOR3(1, 0, c.z));
        pet->values.targetSlot = owner->slotIndex;
        pet->Machine()->ChangeState(&TcPetMove::Instance());
        pet->values.command = PetCmd::kApproach;
        Frames(1, 1.0f / 60);
        EXPECT_EQ(pet->Machine()->IsInState(TcPetStand::Instance()), c.stands);
        if (c.stands) {
            EXPECT_EQ(pet->values.command, PetCmd::kFollow);
            EXPECT_EQ(pet->values.action, PetAct::kFollow);
        }
    }

    pet->Machine()->ChangeState(&TcPetStand::Instance());
    pet->values.sizeClass = 4;
    pet->SetPosition(20, 0, 0);
    owner->SetPosition(platform::gfx::D3DXVECTOR3(0, 0, 0));
    pet->values.targetSlot = owner->slotIndex;
    pet->Machine()->ChangeState(&TcPetMove::Instance());
    const float goal = pet->values.moveTarget[0];
    // The owner walks off while the pet is on its way: the walk's end finds it too far.
    owner->SetPosition(platform::gfx::D3DXVECTOR3(-80, 0, 0));
    Frames(40, 1.0f / 60);
    ASSERT_TRUE(pet->Machine()->IsInState(TcPetMove::Instance()));
    EXPECT_LT(pet->values.moveTarget[0], goal - 50.0f) << "a new spot beside the owner";
    fakes::LogCapture log;
    for (int i = 0; i < 600 && !pet->Machine()->IsInState(TcPetStand::Instance()); ++i)
        Frames(1, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_FLOAT_EQ(pet->Position().x, pet->values.moveTarget[0]) << "on the spot it went to";
    EXPECT_FLOAT_EQ(pet->Position().z, pet->values.moveTarget[2]);
    const float at[3] = {-80, 0, 0};
    EXPECT_LE(PlanarDistance(pet->values.position, at), 40.0f);
    bool logged = false;
    for (const std::string& l : log.Lines())
        logged |= l.find("stands beside its owner at -80 0") != std::string::npos;
    EXPECT_TRUE(logged);
    // A target that went while the pet walked to it: the walk's end finds nothing and the pet
    // stands, back to following its owner.
    auto* m = new Monster(10001, 0, 60);
    pet->Machine()->ChangeState(&TcPetStand::Instance());
    pet->values.targetSlot = m->slotIndex;
    pet->values.action = PetAct::kAttack;
    pet->values.command = PetCmd::kApproach;
    pet->Machine()->ChangeState(&TcPetMove::Instance());
    Frames(2, 1.0f / 60);
    delete m;
    for (int i = 0; i < 600 && !pet->Machine()->IsInState(TcPetStand::Instance()); ++i)
        Frames(1, 1.0f / 60);
    EXPECT_TRUE(pet->Machine()->IsInState(TcPetStand::Instance()));
    EXPECT_EQ(pet->values.command, PetCmd::kFollow);
    EXPECT_EQ(pet->values.action, PetAct::kFollow);
}

TEST_F(PetTest, ALongRestPlaysTheIdlePoseOnce) {
    pet->Machine()->ChangeState(&TcPetStand::Instance());
    Frames(1, 1.0f / 60);
    EXPECT_EQ(pet->loopMotion, 0);
    Advance(30001);
    pet->OnMessage(PetMsg::kUpdate, 0, 0);
    EXPECT_EQ(pet->loopMotion, 2);
    pet->OnMessage(PetMsg::kUpdate, 0, 0);
    EXPECT_EQ(pet->loopMotion, 2);  // once, not every frame
    pet->animationResult = 0xFFFC;  // the pose ended
    pet->Update();
    EXPECT_EQ(pet->loopMotion, 0);
}


// The terrain's ray test of the cursor: the box offered is under the mouse when it holds the
// point the test looks for (here: the pet's place).
class PickTerrain final : public OBJECT {
public:
    PickTerrain() : OBJECT(ObjectClassId::kDefault, false) { layer = kNoLayer; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != kCursorMsgTerrainPick || !param)
            return 0;
        const auto* r = reinterpret_cast<const CursorPickRecord*>(param);
        for (int i = 0; i < 3; ++i)
            if (!(r->boxMin[i] <= at[i] && at[i] <= r->boxMax[i]))
                return 0;
        return 1;
    }
    float at[3] = {5, 1, 0};
};

TEST_F(PetTest, APetUnderTheMouseBecomesTheCursorsHoveredObject) {
    fakes::LogCapture log;
    PickTerrain terrain;
    const CursorLinks saved = GetCursorLinks();
    CursorLinks links = saved;
    links.currentTerrain = [&terrain]() -> OBJECT* { return &terrain; };
    SetCursorLinks(links);
    auto* cursor = new Cursor;
    ModelPartMesh mesh;
    const float box[6] = {-2, 0, -2, 2, 15, 2};
    std::memcpy(mesh.bounds, box, sizeof box);
    ModelInstance body;
    body.parts[0] = &mesh;
    pet->model = &body;
    pet->FrameUpdate();
    EXPECT_EQ(pet->mouseOver, 1u);
    EXPECT_EQ(GetHoveredIndex(), pet->slotIndex);
    // The cursor's hover notice comes during the offer; the line still marks the pet's arrival
    // under the mouse, once.
    NearestPickDistance() = kNoPickDistance;
    pet->FrameUpdate();
    const std::string line = "pet under the mouse : " + std::to_string(pet->objectId);
    int seen = 0;
    for (const std::string& l : log.Lines())
        seen += l.find(line) != std::string::npos ? 1 : 0;
    EXPECT_EQ(seen, 1);
    // The mouse elsewhere (the pet's box offered where it stands now holds no longer the point).
    NearestPickDistance() = kNoPickDistance;
    terrain.at[0] = 50;
    pet->FrameUpdate();
    EXPECT_EQ(pet->mouseOver, 0u);
    // A dying pet is not offered at all.
    NearestPickDistance() = kNoPickDistance;
    terrain.at[0] = 5;
    pet->deathState = 1;
    pet->FrameUpdate();
    EXPECT_EQ(pet->mouseOver, 0u);
    pet->model = nullptr;
    body.parts[0] = nullptr;
    delete cursor;
    SetCursorLinks(saved);
}


TEST_F(PetTest, TheTerrainLightBlendsAndAColourMidBlendWaitsForTheNextRefresh) {
    ModelInstance body;
    pet->model = &body;
    const float dusk[4] = {0.8f, 0.6f, 0.4f, 1}, night[4] = {0.2f, 0.2f, 0.6f, 1},
                moon[4] = {0.4f, 0.4f, 0.4f, 1};
    pet->TakeTerrainColour(dusk);  // the first colour is taken at once
    EXPECT_EQ(pet->lightState, 1);
    EXPECT_FLOAT_EQ(body.materialColour[0], 0.8f);
    pet->TakeTerrainColour(night);  // then blended over 0.2 s
    EXPECT_EQ(pet->lightState, 2);
    GetFrameClock().deltaSeconds = 0.1f;
    pet->BlendLight();
    EXPECT_FLOAT_EQ(body.materialColour[0], 0.5f);  // half way
    pet->TakeTerrainColour(moon);  // mid-blend: not taken
    pet->BlendLight();
    pet->BlendLight();
    EXPECT_EQ(pet->lightState, 1);
    EXPECT_FLOAT_EQ(body.materialColour[0], 0.2f);
    EXPECT_FLOAT_EQ(body.materialColour[2], 0.6f);
    pet->TakeTerrainColour(moon);  // the next refresh takes it
    EXPECT_EQ(pet->lightState, 2);
    pet->model = nullptr;
}

}  // namespace
