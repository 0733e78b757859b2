// The shared pet steps with a real character as the pet's owner: the pace a pet keeps behind
// its owner comes from where the character answers that it stands. (The pet itself and the
// terrain's answers are still the test's: their subsystems are not built yet.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AroundWorld.h"
#include "framework/TcComNpcState.h"

using namespace chartest;

namespace {

class OwnedPet final : public PetStateView {
public:
    PetStateValues v;
    OBJECT* owner = nullptr;
    std::vector<int> motions;
    PetStateValues& Values() override { return v; }
    OBJECT* GetTargetObject(int32_t, int mode) override { return mode == 1 ? owner : nullptr; }
    bool IsOwnedByLocalPlayer() override { return false; }
    void PlayMotion(int m, int) override { motions.push_back(m); }
    int FaceTowards(const float*, const float*) override { return 0; }
    bool FindPath(const float*, const float*) override { return true; }
    bool IsTargetInRange() override { return true; }
    bool IsAttackableNpc(int32_t) override { return false; }
    void MoveTo(const float*) override {}
    void ChangeState(PetStateKind) override {}
    void ClearPathAndTargets() override {}
    bool PathEmpty() override { return true; }
    void AppendWaypoint(const float*) override {}
    void MarkOwnerRiding(OBJECT*) override {}
    void SetLocalRidingSpeed(float) override {}
    bool OwnerForward(OBJECT*, float* f) override {
        f[0] = f[1] = 0;
        f[2] = 1;
        return true;
    }
};

struct PetOwnerWorld : AroundWorld {};

TEST_F(PetOwnerWorld, APetKeepsItsPaceByWhereItsCharacterOwnerStands) {
    Pinokio* owner = MakeOther(6);
    ASSERT_NE(owner, nullptr);
    struct Case {
        float distance;
        uint8_t pace;
        int motion;
    };
    for (const Case& c : {Case{14, PetPace::kStopped, 3}, Case{16, PetPace::kWalk, 3},
                          Case{45, PetPace::kWalk, 4}, Case{95, PetPace::kRun, 4}}) {
        owner->m_position = {c.distance, 0, 0};
        OwnedPet pet;
        pet.owner = owner;
        pet.v.sizeClass = 4;
        pet.v.motion = kPetMotionStand;
        EXPECT_EQ(ComNpcState().PaceFollowOwner(pet), 0);
        EXPECT_EQ(pet.v.pace, c.pace) << c.distance;
        EXPECT_EQ(pet.v.motion, c.motion) << c.distance;
    }
    delete owner;
}

}  // namespace
