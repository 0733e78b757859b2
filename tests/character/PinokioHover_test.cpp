// Another character under the mouse offers itself to the cursor each frame: the record the
// terrain's ray test reads holds the character's box about its position and the mouse point,
// and the nearest offer becomes the hovered object that a click then selects or attacks. The
// own character and one out of view are never offered.
#include <gtest/gtest.h>

#include <cstring>

#include "CharacterTestEnv.h"
#include "app/CDirectInput.h"
#include "app/Cursor.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"

using namespace chartest;

namespace {

// The terrain's side of the offer: it keeps the record it was asked about and answers whether
// the mouse ray meets the box.
class RayTerrain final : public OBJECT {
public:
    RayTerrain() : OBJECT(ObjectClassId::kTerrain, false) { layer = kNoLayer; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != kCursorMsgTerrainPick)
            return 0;
        std::memcpy(&asked, reinterpret_cast<const void*>(param), sizeof asked);
        ++questions;
        return hits;
    }
    CursorPickRecord asked;
    int questions = 0;
    int hits = 1;
};

struct Hover : CharacterWorld {
    void SetUp() override {
        CharacterWorld::SetUp();
        SetCursorLinks({[this]() -> OBJECT* { return &terrain; }, nullptr, nullptr, nullptr, nullptr, nullptr});
        cursor = new Cursor;
        SetOwnObjectId(1);
        MousePosition() = InputPoint{321, 234};
    }
    void TearDown() override {
        delete cursor;
        SetCursorLinks({});
        MousePosition() = InputPoint{0, 0};
        CharacterWorld::TearDown();
    }
    Pinokio* Other(int32_t id, float x, float z) {
        Pinokio* p = Make(id, RecordBuilder("pc", 1, 1));
        p->m_position = {x, 6.0f, z};
        p->m_inView = 1;
        return p;
    }
    RayTerrain terrain;
    Cursor* cursor = nullptr;
};

TEST_F(Hover, AnotherCharacterUnderTheMouseBecomesTheHoveredObject) {
    Pinokio* walker = Other(2999, -5.0f, -25.0f);
    ASSERT_NE(walker->m_instance, nullptr);
    ASSERT_NE(walker->m_instance->parts[0], nullptr);
    walker->OfferToCursor();
    ASSERT_EQ(terrain.questions, 1);
    EXPECT_EQ(HoveredObjectIndex(), walker->slotIndex);
    EXPECT_EQ(walker->m_nameHover, 1);
    const float* b = walker->m_instance->parts[0]->bounds;
    EXPECT_FLOAT_EQ(terrain.asked.boxMin[0], -5.0f + b[0]);
    EXPECT_FLOAT_EQ(terrain.asked.boxMax[1], 6.0f + b[4]);
    EXPECT_FLOAT_EQ(terrain.asked.boxMax[2], -25.0f + b[5]);
    EXPECT_EQ(terrain.asked.screenX, 321);
    EXPECT_EQ(terrain.asked.screenY, 234);

    // A miss of the ray leaves the hover where it was and the character not hovered.
    terrain.hits = 0;
    walker->OfferToCursor();
    EXPECT_EQ(walker->m_nameHover, 0);
    delete walker;
}

TEST_F(Hover, TheOwnCharacterAndOneOutOfViewAreNotOffered) {
    Pinokio* own = Other(1, 0.0f, 0.0f);
    Pinokio* away = Other(7, 10.0f, 10.0f);
    away->m_inView = 0;
    own->OfferToCursor();
    away->OfferToCursor();
    EXPECT_EQ(terrain.questions, 0);
    EXPECT_EQ(HoveredObjectIndex(), kNoSlot);
    delete own;
    delete away;
}

}  // namespace
