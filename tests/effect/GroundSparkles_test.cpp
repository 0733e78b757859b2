// The sparkles over ground items: the drop records of message 1006 add and remove them by the
// item's 64-bit id, and only those within 150 of the local player run and draw.
#include <gtest/gtest.h>

#include <cstring>

#include "EffectTestPlayer.h"
#include "effect/ManagerParticleLists.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

using Me = effect_test::StandingPlayer;

using Player = effect_test::TestPlayer;

// Lays out a drop record the way OnRecord reads it: the low half of the id in word 0, the high
// half in word 1, the position in words 5 to 7. The floats are copied bit for bit because
// assigning them to int32_t words would convert them.
void Record(int32_t (&w)[8], int32_t k1, int32_t k2, float x, float y, float z) {
    w[0] = k1, w[1] = k2;
    std::memcpy(&w[5], &x, 4);
    std::memcpy(&w[6], &y, 4);
    std::memcpy(&w[7], &z, 4);
}

struct GroundSparkleList : ::testing::Test {
    void SetUp() override { ResetObjectListForTests(); }
    void TearDown() override {
        // A player set by a test is a local of its body and is already destroyed here, so the
        // global pointer must be cleared before anything reads it again.
        SetLocalPlayer(nullptr);
        ResetObjectListForTests();
    }
    GroundItemParticleList list;
};

TEST_F(GroundSparkleList, DropRecordsAddAndRemoveByTheirSixtyFourBitId) {
    int32_t w[8] = {};
    Record(w, 5, 1, 10, 2, -3);
    list.OnRecord(w, 114);
    ASSERT_EQ(list.Count(), 1u);
    // Word 1 is the high half: k1 = 5 and k2 = 1 give 0x0000000100000005.
    const CPART_DATA* instance = list.Find(0x0000000100000005ull);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->matrix._41, 10);
    EXPECT_FLOAT_EQ(instance->matrix._42, 2);
    EXPECT_FLOAT_EQ(instance->matrix._43, -3);
    EXPECT_EQ(instance->emitting, 1);
    const CPART_DATA* first = instance;
    Record(w, 5, 1, 99, 99, 99);
    list.OnRecord(w, 114);
    EXPECT_EQ(list.Find(0x0000000100000005ull), first) << "the first one stays";
    // Same low half with another high half is a different item, so the count grows to 2.
    Record(w, 5, 2, 0, 0, 0);
    list.OnRecord(w, 114);
    list.OnRecord(w, 13);  // another number: nothing
    EXPECT_EQ(list.Count(), 2u);
    Record(w, 5, 9, 0, 0, 0);
    list.OnRecord(w, 115);  // not in the list: nothing
    EXPECT_EQ(list.Count(), 2u);
    Record(w, 5, 1, 0, 0, 0);
    list.OnRecord(w, 115);
    Record(w, 5, 2, 0, 0, 0);
    // Number 122 removes a sparkle just as 115 does.
    list.OnRecord(w, 122);
    EXPECT_EQ(list.Count(), 0u);
    list.OnRecord(nullptr, 114);
}

TEST_F(GroundSparkleList, OnlySparklesWithin150OfThePlayerRun) {
    list.Add(1, {150, 0, 0});
    // 90 * 90 + 120 * 120 = 22500 = 150 * 150; the height of 5 adds nothing, and the limit itself
    // is inside.
    list.Add(2, {90, 5, 120});    // exactly 150 away
    list.Add(3, {150.1f, 0, 0});  // just beyond
    list.Add(4, {0, 500, 0});     // height does not count
    list.Update(0.1f);
    EXPECT_EQ(list.UpdatedLastFrame(), 0) << "no local player: nothing is in range";
    Me me;
    Player player;
    player.object = &me;
    SetLocalPlayer(&player);
    list.Update(0.1f);
    EXPECT_EQ(list.UpdatedLastFrame(), 3);
    // From x = -1 sparkle 1 is 151 away and sparkle 2 gives 91 * 91 + 120 * 120 = 22681, just over
    // 22500, so both drop out.
    me.at[0] = -1;
    list.Update(0.1f);
    EXPECT_EQ(list.UpdatedLastFrame(), 1) << "one step back: only the one above the player";
    EXPECT_EQ(list.Count(), 4u) << "out of range is never removed";
}

}  // namespace
