#include "character/PinokioLoot.h"

#include <cmath>

#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

// A drop counts within 100 of the character; the search starts from a bound beyond it.
constexpr float kLootReach = 100.0f, kLootBound = 300.0f;

}  // namespace

uint32_t LootNearestItem(Pinokio& me) {
    if (PinokioShared().inputBlocked)
        return kNoSlot;
    uint32_t best = kNoSlot;
    float bestDistance = kLootBound;
    for (int slot = 0; slot < kObjectListSize; ++slot) {
        OBJECT* o = ObjectAt(slot);
        if (!o || o->classId != ObjectClassId::kGroundItem)
            continue;
        float p[3] = {0, 0, 0};
        if (!o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
            continue;
        const float d = std::hypot(p[0] - me.m_position.x, p[2] - me.m_position.z);
        if (d <= kLootReach && d < bestDistance) {
            best = static_cast<uint32_t>(slot);
            bestDistance = d;
        }
    }
    if (best != kNoSlot)
        me.WalkToObject(best);
    return best;
}
