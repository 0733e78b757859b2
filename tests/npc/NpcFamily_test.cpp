// The stone NPC's refused message and the NPC-family pet's follow steps (their distances and
// their 800 ms throttle, on an injected clock).
#include "npc/NpcFamily.h"

#include <cmath>

#include "fakes/NetFakeSocket.h"
#include "net/CLSock.h"
#include "npc/NpcTestWorld.h"

namespace {

using npctest::NpcWorld;

// An owner that answers as a character does: its position for a pointer, its two matrices for
// the parameters 0 and 1 (the second turned a quarter about the vertical axis).
class Owner final : public OBJECT {
public:
    Owner(float x, float z) : OBJECT(ObjectClassId::kPlayerCharacter, false), x_(x), z_(z) {
        layer = kNoLayer;
        turn_._11 = 0, turn_._13 = -1, turn_._31 = 1, turn_._33 = 0;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != ObjectMessageKind::kPositionQuery)
            return 0;
        if (param == 0 || param == 1)
            return reinterpret_cast<intptr_t>(param == 0 ? &world_ : &turn_);
        auto* p = reinterpret_cast<float*>(param);
        p[0] = x_, p[1] = 0, p[2] = z_;
        return 1;
    }
    modelfiles::Matrix turn_ = modelfiles::IdentityMatrix();

private:
    float x_, z_;
    modelfiles::Matrix world_ = modelfiles::IdentityMatrix();
};

constexpr int32_t kPetNumber = 15001;

TEST(NpcStone, RefusesMessage275UnlessToldToTakeIt) {
    CNPCStone stone(5);
    EXPECT_EQ(stone.classId, kNpcClass);
    EXPECT_EQ(stone.OnMessage(kNpcStoneRefused, 0, 0), 0);
    EXPECT_EQ(stone.OnMessage(276, 0, 0), 1) << "every other kind is the NPC's";
    stone.acceptMessage275 = 1;
    EXPECT_EQ(stone.OnMessage(kNpcStoneRefused, 0, 0), 1);
}

struct NpcPet : NpcWorld {
    uint32_t now = 100000;
    uint32_t angle = 0;  // degrees the step turns by
    Owner* owner = nullptr;
    PET* pet = nullptr;

    void SetUp() override {
        NpcWorld::SetUp();
        WriteMonster(kPetNumber, {21, 22, 23, 24, 25});
    }
    void TearDown() override {
        for (int i = 0; i < kObjectListSize; ++i)
            if (dynamic_cast<PET*>(ObjectAt(i)) || dynamic_cast<Owner*>(ObjectAt(i)))
                delete ObjectAt(i);
        NpcPetChainRepeats() = 0;
        NpcWorld::TearDown();
    }
    bool Moving() const { return pet->Machine()->IsInState(TcNpcMove::Instance()); }
    // The owner at (x, z); the pet starts at the owner's feet and is put at the origin.
    void Make(float ownerX, float ownerZ) {
        owner = new Owner(ownerX, ownerZ);
        pet = new PET(
            77, [this] { return now; }, [this] { return angle; });
        pet->Create(owner->slotIndex, kPetNumber);
        const float origin[3] = {0, 15, 0};
        pet->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(origin), 0);
    }
};

TEST_F(NpcPet, TakesTheOwnersPlaceAndClass) {
    Make(30, 0);
    EXPECT_EQ(pet->classId, kNpcPetClass);
    EXPECT_EQ(pet->ownerSlot, owner->slotIndex);
    EXPECT_EQ(pet->createdTick, now);
    EXPECT_EQ(pet->OnMessage(NpcMessage::kHit, 0, 0), 0);
    EXPECT_EQ(pet->OnMessage(NpcMessage::kTargeted, 0, 0), 1);
}

// The owner's distance decides whether the pet steps, runs or walks and how fast.
TEST_F(NpcPet, FollowsAnOwnerFartherThanSixUnits) {
    const struct {
        float ownerX;
        bool steps;
        int mode;
        float speed;
    } cases[] = {{5, false, 0, 0}, {6, false, 0, 0}, {30, true, 2, 2.5f}, {10, true, 2, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownerX);
        Make(c.ownerX, 0);
        now += 801;
        pet->FollowStep();
        if (!c.steps) {
            EXPECT_FALSE(Moving());
            EXPECT_EQ(pet->lastStepTick, now - 801);
        } else {
            EXPECT_TRUE(Moving());
            EXPECT_EQ(pet->lastMove.mode, c.mode);
            // No turn: the point 5 units from the owner on the pet's side.
            EXPECT_NEAR(pet->lastMove.x, c.ownerX - 5.0f, 1e-4);
            EXPECT_NEAR(pet->lastMove.z, 0.0f, 1e-4);
            EXPECT_FLOAT_EQ(pet->lastMove.distance, c.ownerX);
            EXPECT_FLOAT_EQ(pet->lastSpeed, c.speed);
            EXPECT_FLOAT_EQ(pet->model->ticksPerSecond, c.speed * kNormalAnimationSpeed);
        }
        delete pet;
        delete owner;
    }
}

TEST_F(NpcPet, TakesOneStepIn800Milliseconds) {
    Make(30, 0);
    angle = 90;  // a quarter turn about the owner
    now += 801;
    pet->FollowStep();
    ASSERT_TRUE(Moving());
    EXPECT_NEAR(std::hypot(pet->lastMove.x - 30.0f, pet->lastMove.z), 5.0f, 1e-4);
    EXPECT_GT(std::fabs(pet->lastMove.z), 4.9f) << "turned off the line to the owner";
    const uint32_t first = pet->lastStepTick;
    angle = 0;
    now += 800;  // not more than 800 ms later: no step
    pet->FollowStep();
    EXPECT_EQ(pet->lastStepTick, first);
    EXPECT_GT(std::fabs(pet->lastMove.z), 4.9f);
    now += 1;
    pet->FollowStep();
    EXPECT_EQ(pet->lastStepTick, now);
    EXPECT_NEAR(pet->lastMove.z, 0.0f, 1e-4);
}

TEST_F(NpcPet, MessageZeroStartsAndStopsTheChainAndAGoneOwnerEndsThePet) {
    Make(30, 0);
    pet->OnMessage(0, 0, 0);
    EXPECT_EQ(pet->petAction, NpcPetAction::kChain);
    EXPECT_EQ(pet->chainStep, 0);
    EXPECT_FLOAT_EQ(pet->model->modelMatrix._13, -1.0f) << "the owner's turn";
    NpcPetChainRepeats() = 2;
    EXPECT_EQ(pet->OnMessage(0, 2, 0), 0);
    EXPECT_EQ(pet->petAction, NpcPetAction::kFollow);
    EXPECT_EQ(NpcPetChainRepeats(), 0);
    const int slot = pet->slotIndex;
    delete owner;
    EXPECT_EQ(pet->OnMessage(ObjectMessageKind::kUpdate, 0, 0), 0);
    EXPECT_EQ(ObjectAt(slot), nullptr) << "the pet ended itself";
    pet = nullptr;
}

// The approach point lies 7 units from the target on the pet's side, on the ground; a point
// within 1 unit of the pet (or a target on the pet's spot) leaves the pet where it is.
TEST_F(NpcPet, ApproachesATargetToSevenUnitsOnItsOwnSide) {
    Make(30, 0);
    pet->groundHeight = 12;
    const struct {
        float targetX, targetZ;
        float x, z;
    } cases[] = {
        {0, 20, 0, 13},     // 20 away along z: 7 short of the target
        {-10, 0, -3, 0},    // along -x
        {7.5f, 0, 0, 0},    // the point lies 0.5 from the pet: it stays
        {0, 0, 0, 0},       // on the pet's spot
        {0, -8.5f, 0, -1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.targetX << ", " << c.targetZ);
        Owner target(c.targetX, c.targetZ);
        float at[3] = {1e9f, 1e9f, 1e9f};
        ASSERT_TRUE(pet->ApproachPoint(&target, at));
        EXPECT_NEAR(at[0], c.x, 1e-4);
        EXPECT_FLOAT_EQ(at[1], 12.0f);
        EXPECT_NEAR(at[2], c.z, 1e-4);
    }
    float at[3];
    EXPECT_FALSE(pet->ApproachPoint(nullptr, at));
}

// The movement report: 46 bytes, the pet's id, opcode 7, size 40; the move target, the model's
// x, the ground height and z, then 1, 1.0 and 0xFFFF; the unset bytes are zeros.
TEST_F(NpcPet, ReportsItsMoveInFortySixBytes) {
    Make(30, 0);
    pet->objectId = 40123;
    pet->groundHeight = 14;
    pet->moveTarget[0] = 25, pet->moveTarget[1] = 15, pet->moveTarget[2] = -4;
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
    SetGameConnection(&sock);
    pet->SendMoveReport();
    SetGameConnection(nullptr);
    const std::vector<uint8_t>& sent = transport.wire().sent;
    ASSERT_EQ(sent.size(), 4u + 46u + 2u);  // the frame: two bytes, the length, the packet, two
    const uint8_t* p = sent.data() + 4;
    uint16_t head[3];
    std::memcpy(head, p, 6);
    EXPECT_EQ(head[0], 40123);
    EXPECT_EQ(head[1], kNpcPetMoveReport);
    EXPECT_EQ(head[2], 40);
    EXPECT_EQ((std::vector<uint8_t>(p + 6, p + 10)), (std::vector<uint8_t>{0, 0, 0, 0}));
    float f[6];
    std::memcpy(f, p + 10, sizeof f);
    const platform::gfx::D3DXVECTOR3 me = pet->Position();
    EXPECT_EQ((std::vector<float>(f, f + 6)), (std::vector<float>{25, 15, -4, me.x, 14, me.z}));
    int32_t one = 0;
    float speed = 0;
    uint16_t none = 0;
    std::memcpy(&one, p + 34, 4);
    std::memcpy(&speed, p + 38, 4);
    std::memcpy(&none, p + 42, 2);
    EXPECT_EQ(one, 1);
    EXPECT_FLOAT_EQ(speed, 1.0f);
    EXPECT_EQ(none, 0xFFFF);
    EXPECT_EQ((std::vector<uint8_t>(p + 44, p + 46)), (std::vector<uint8_t>{0, 0}));
}

}  // namespace
