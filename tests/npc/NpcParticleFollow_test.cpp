// An NPC that owns a particle effect (type 3) asks the effects to move its particle each time it
// is placed; other NPCs do not. On the buff-area map an NPC of an area-buff kind carries a circle
// the effects make, which its draw pass moves to it and hides while it fades.
#include "npc/NpcTestWorld.h"
#include "world/map/MapNumbers.h"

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

TEST_F(NpcWorld, AnAreaBuffNpcOnTheBuffAreaMapCarriesItsCircle) {
    constexpr int32_t kBuffer = 15010, kPlain = 15011;
    WriteMonster(kBuffer, {11});
    WriteMonster(kPlain, {11});
    TableRow(0, kBuffer, 0, 164);
    TableRow(1, kPlain, 0, 0);
    int made = 0, released = 0, style = -1;
    struct Placed {
        float x, z;
        bool shown;
    };
    std::vector<Placed> placed;
    static int circle;  // any address stands for the circle
    NpcEffects().createArea = [&](int s) -> void* {
        ++made;
        style = s;
        return &circle;
    };
    NpcEffects().placeArea = [&](void* a, const float* at, bool shown) {
        EXPECT_EQ(a, &circle);
        placed.push_back({at[0], at[2], shown});
    };
    NpcEffects().releaseArea = [&](void* a) {
        EXPECT_EQ(a, &circle);
        ++released;
    };
    SetMapNumber(802);
    Make(10001, kBuffer);
    EXPECT_EQ(made, 0) << "another map";
    SetMapNumber(801);
    Make(10002, kPlain);
    EXPECT_EQ(made, 0) << "no area-buff kind";
    NPC1* n = Make(10003, kBuffer, 12, -7);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(style, 1) << "kind 164";
    Frames(n, 1, 0.01f);
    ASSERT_FALSE(placed.empty());
    EXPECT_FLOAT_EQ(placed.back().x, 12);
    EXPECT_FLOAT_EQ(placed.back().z, -7);
    EXPECT_EQ(placed.back().shown, n->fadeStep == 0);
    delete n;
    EXPECT_EQ(released, 1);
    SetMapNumber(0);
}

}  // namespace
