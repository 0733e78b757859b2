// An NPC that owns a particle effect (type 3) asks the effects to move its particle each time it
// is placed; other NPCs do not.
#include "npc/NpcTestWorld.h"

namespace {

using npctest::NpcWorld;

TEST_F(NpcWorld, PlacingAnNpcThatOwnsAParticleMovesItsParticle) {
    constexpr int32_t kOwner = 15270, kMonster = 15001;
    WriteMonster(kOwner, {11});
    WriteMonster(kMonster, {11});
    std::vector<int32_t> followed;
    NpcEffects().followParticle = [&](int32_t slot) { followed.push_back(slot); };
    NPC1* owner = Make(10001, kOwner, 3, 4);
    NPC1* other = Make(10002, kMonster, 5, 6);
    ASSERT_EQ(followed, std::vector<int32_t>{owner->slotIndex}) << "placed once by Make";
    const float p[3] = {7, 0, 8};
    owner->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(p), 0);
    other->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(p), 0);
    EXPECT_EQ(followed, (std::vector<int32_t>{owner->slotIndex, owner->slotIndex}));
}

}  // namespace
