/*
 * Scans every object slot for the nearest dropped item, and for the HUD's pick-up hands the slot
 * found to WalkToObject. NearestGroundItem only searches and changes nothing on the character, so
 * auto-play can share it.
 */
#include "character/PinokioLoot.h"

#include <cmath>

#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

// A drop counts within 100 of the character.
constexpr float kLootReach = 100.0f;

}  // namespace

uint32_t NearestGroundItem(const Pinokio& me, float reach, bool autoPlayFilters) {
    const PinokioWindowLinks& w = PinokioWindows();
    uint32_t best = kNoSlot;
    float bestDistance = reach;
    for (int slot = 0; slot < kObjectListSize; ++slot) {
        OBJECT* o = ObjectAt(slot);
        if (!o || o->classId != ObjectClassId::kGroundItem)
            continue;
        float p[3] = {0, 0, 0};
        // An item that does not answer with a position is passed over.
        if (!o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
            continue;
        // Distance is measured on the ground plane; height does not count.
        const float d = std::hypot(p[0] - me.m_position.x, p[2] - me.m_position.z);
        // An item exactly at the reach still counts, and of two equally near the higher slot wins.
        if (d > bestDistance)
            continue;
        if (autoPlayFilters) {
            const auto item = static_cast<uint64_t>(
                o->OnMessage(ObjectMessageKind::kGroundItemNumberQuery, 0, 0));
            // A filter that is not set lets every item through.
            if (w.autoPlayPassesPickFilter && !w.autoPlayPassesPickFilter(item))
                continue;
            if (w.autoPlayIsHomeInRadius && !w.autoPlayIsHomeInRadius(p[0], p[2]))
                continue;
        }
        best = static_cast<uint32_t>(slot);
        bestDistance = d;
    }
    return best;
}

uint32_t LootNearestItem(Pinokio& me) {
    if (PinokioShared().inputBlocked)
        return kNoSlot;
    const uint32_t best = NearestGroundItem(me, kLootReach, false);
    if (best != kNoSlot)
        me.WalkToObject(best);
    return best;
}
