// The effect records: what a fresh record and its trail pool hold, the setters, and that a
// record owns its pool exactly once.
#include <gtest/gtest.h>

#include "character/CharacterEffects.h"

namespace gfx = platform::gfx;

TEST(EffectRecords, AFreshRecordAndItsPool) {
    auto record = std::make_unique<CBILLBOARD_DATA>();
    EXPECT_EQ(record->visible, 1);
    EXPECT_EQ(record->enabled, 1);
    EXPECT_EQ(record->emitting, 0);
    EXPECT_EQ(record->playing, 0);
    EXPECT_EQ(record->time, 0);
    const gfx::D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(record->matrix, identity);
    ASSERT_NE(record->trails, nullptr);
    EXPECT_EQ(record->trails->GetCount(), 0);
    EXPECT_EQ(TrailPool::Capacity(), 70);
    // The first slot, the last of the 70 and the template stand for the whole pool; the template
    // is an extra segment outside the 70.
    for (const TRAIL* t : {&record->trails->GetAt(0), &record->trails->GetAt(69),
                           &record->trails->Template()}) {
        EXPECT_EQ(t->age, 0);
        EXPECT_EQ(t->scale, (gfx::D3DXVECTOR3{1, 1, 1}));
        EXPECT_EQ(t->position, (gfx::D3DXVECTOR3{0, 0, 0}));
        EXPECT_EQ(t->rotation, identity);
        EXPECT_EQ(t->second, identity);
        EXPECT_EQ(t->color[3], 0);
        EXPECT_EQ(t->lifetime, 0);
        EXPECT_EQ(t->texture, nullptr);
    }

    // The translation 4, 5, 6 sits in the last row of the matrix.
    const gfx::D3DXMATRIX placed(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    record->SetMatrix(placed);
    record->StartEmitting();
    record->Play();
    EXPECT_EQ(record->matrix, placed);
    EXPECT_EQ(record->emitting, 1);
    EXPECT_EQ(record->playing, 1);
    // Stop hides the record as well as ending its emission, so Show is needed before it is visible
    // again.
    record->Stop();
    EXPECT_EQ(record->visible, 0);
    EXPECT_EQ(record->emitting, 0);
    record->Show();
    EXPECT_EQ(record->visible, 1);
}

TEST(EffectRecords, ARecordDestroyedAtOnceDeletesItsPoolOnce) {
    // The counts are compared with this starting value, so segments alive elsewhere do not matter.
    const int before = LiveTrailSegments();
    {
        CBILLBOARD_DATA record;
        EXPECT_EQ(LiveTrailSegments(), before + 71) << "70 segments and the template";
    }
    EXPECT_EQ(LiveTrailSegments(), before);
    {
        // Eight records bring 8 * 71 = 568 segments, and the end of the block must release them
        // all; a pool shared or deleted twice would upset the count.
        CBILLBOARD_DATA records[8];  // an NPC's set
        (void)records;
        EXPECT_EQ(LiveTrailSegments(), before + 8 * 71);
    }
    EXPECT_EQ(LiveTrailSegments(), before);
}
