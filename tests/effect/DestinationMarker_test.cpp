// The local player's destination marker through the real effect manager: a click on the ground
// makes one marker at the clicked point, the next click moves it, and a click with a target
// hides it; leaving the world takes it away with the character.
#include <gtest/gtest.h>

#include <cstring>

#include "character/CharacterTestEnv.h"
#include "effect/CAloneEffect.h"
#include "effect/CEffectManager.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "world/terrain/CTerrain.h"

namespace {

using namespace chartest;

// A flat map whose pick answers a set point.
class PickTerrain final : public CTerrain {
public:
    PickTerrain() : CTerrain(nullptr) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind != TerrainMsg::kPick)
            return CTerrain::OnMessage(kind, param, extra);
        std::memcpy(reinterpret_cast<float*>(extra), point, sizeof point);
        return 1;
    }
    float point[3] = {0, 0, 0};
};

int Markers() {
    int n = 0;
    for (int i = 0; i < kObjectListSize; ++i)
        if (OBJECT* o = ObjectAt(i))
            n += o->classId == EffectClass::kArrow;
    return n;
}

struct DestinationMarker : CharacterWorld {};

TEST_F(DestinationMarker, OneMarkerMovedFromClickToClick) {
    PickTerrain terrain;
    CreateEffectManager();
    SetOwnObjectId(3);
    Pinokio* me = Make(3, RecordBuilder("hero", 1, 1));
    SetLocalPlayer(me);
    me->m_action.target = kNoSlot;
    terrain.point[0] = 12, terrain.point[2] = -7;
    me->ShowDestinationArrow();
    auto* marker = dynamic_cast<CArrow*>(me->m_destinationArrow);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(Markers(), 1);
    EXPECT_EQ(marker->position.x, 12);
    EXPECT_EQ(marker->position.z, -7);
    terrain.point[0] = 30, terrain.point[2] = 4;
    me->ShowDestinationArrow();
    EXPECT_EQ(me->m_destinationArrow, marker) << "moved, not remade";
    EXPECT_EQ(Markers(), 1);
    EXPECT_EQ(marker->position.x, 30);
    EXPECT_EQ(marker->position.z, 4);
    EXPECT_EQ(marker->visible, 1);
    me->m_action.target = 12;
    me->ShowDestinationArrow();
    EXPECT_EQ(marker->visible, 0);
    // The sweep of the world's end: the character first, which ends its marker, then the rest.
    SendMessageToClass(ObjectClassId::kPlayerCharacter, ObjectMessageKind::kDumpOrDestroy, 0,
                       kDestroyExtra);
    EXPECT_EQ(Markers(), 0);
    delete TheEffectManager();
    ReturnEffectRegistryHolds();
    EXPECT_EQ(TheEffectManager(), nullptr);
    EXPECT_EQ(LiveEffectObjects(), 0);
}

}  // namespace
