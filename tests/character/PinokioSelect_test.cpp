// Message 1075 selects a character by id: what a party row, the own status box and the world
// pick send the own character. The old selection's mark goes off, the new one's on, and the own
// character keeps the selected slot and id; an id nobody has takes only the old mark off.
#include <gtest/gtest.h>

#include "CharacterTestEnv.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"

using namespace chartest;

namespace {

using SelectById = CharacterWorld;

TEST_F(SelectById, TheCharacterWithTheIdBecomesTheSelectedTargetAndTheOldMarkGoesOff) {
    SetOwnObjectId(1);
    Pinokio* own = Make(1, RecordBuilder("own", 1, 1));
    Pinokio* ann = Make(31, RecordBuilder("ann", 1, 1));
    Pinokio* bob = Make(32, RecordBuilder("bob", 1, 1));
    ASSERT_EQ(FindObjectById(31), ann);

    own->OnMessage(PinokioMessage::kSelectById, 31, 0);
    EXPECT_EQ(own->m_selectedTarget, ann->slotIndex);
    EXPECT_EQ(own->SelectedCharacterId(), 31);
    EXPECT_EQ(ann->m_hoverState, 1);

    own->OnMessage(PinokioMessage::kSelectById, 32, 0);
    EXPECT_EQ(own->m_selectedTarget, bob->slotIndex);
    EXPECT_EQ(own->SelectedCharacterId(), 32);
    EXPECT_EQ(ann->m_hoverState, 0);
    EXPECT_EQ(bob->m_hoverState, 1);

    // Nobody has id 999: the old mark goes off, the selection stays where it was.
    own->OnMessage(PinokioMessage::kSelectById, 999, 0);
    EXPECT_EQ(bob->m_hoverState, 0);
    EXPECT_EQ(own->m_selectedTarget, bob->slotIndex);
    EXPECT_EQ(own->SelectedCharacterId(), 32);

    // The own id selects the own character (the own status box's press).
    own->OnMessage(PinokioMessage::kSelectById, 1, 0);
    EXPECT_EQ(own->m_selectedTarget, own->slotIndex);
    EXPECT_EQ(own->SelectedCharacterId(), 1);
    delete bob;
    delete ann;
    delete own;
}

}  // namespace
