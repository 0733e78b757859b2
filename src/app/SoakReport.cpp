/*
 * Gathers counts of live objects, queued messages and cached resources, and formats them as log
 * lines. InstallSoakCounts registers one named reader for each count; SoakReportLines later runs
 * through the registered counts with ReadPoolCounts and packs the results into lines of limited
 * length. The helpers at the top only add up numbers that other modules keep.
 */
#include "app/SoakReport.h"

#include <cstdio>

#include "app/ModelLink.h"
#include "app/TRfont.h"
#include "core/ResourcePool.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/EntityManager.h"
#include "framework/MessageDispatcher.h"
#include "framework/MessageUnitList.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/PoolCounts.h"
#include "platform/gfx/MemoryTotals.h"
#include "platform/system/MemoryStatus.h"

namespace {

constexpr size_t kSoakLineSize = 200;

// Both ends of the range are included, and a class without a slot set adds nothing.
uint64_t OfClasses(int32_t first, int32_t last) {
    uint64_t n = 0;
    for (int32_t id = first; id <= last; ++id)
        if (const ObjectSlotSet* set = ObjectList().SlotsOfClass(id))
            n += static_cast<uint64_t>(set->Count());
    return n;
}

uint64_t OfClass(int32_t id) {
    return OfClasses(id, id);
}

// The registry test sits in the loop condition, so a missing registry yields 0; null entries in a
// group also count as 0.
uint64_t DeviceResources() {
    const rozu::ResourcePoolRegistry* registry = rozu::GetResourcePoolRegistry();
    uint64_t n = 0;
    for (int g = 0; registry && g < rozu::ResourcePoolRegistry::kGroupCount; ++g)
        for (const rozu::cResourcePoolInterface* pool : registry->Group(g))
            n += pool ? pool->NamedCount() : 0;
    return n;
}

uint64_t Surfaces() {
    uint64_t n = 0;
    for (const auto& s : platform::gfx::CurrentMemoryTotals().surfaces)
        n += s.count;
    return n;
}

}  // namespace

// The readers capture nothing and look up their source on each call, so no count is fixed at
// registration and a font that appears later is still picked up.
void InstallSoakCounts() {
    using namespace ObjectClassId;
    RegisterPoolCount("objects", [] {
        // A negative counter would turn huge in the unsigned cast, -1 becoming
        // 18446744073709551615, so it is reported as 0.
        return static_cast<uint64_t>(ObjectList().liveObjectCount > 0 ? ObjectList().liveObjectCount : 0);
    });
    RegisterPoolCount("object slots", [] { return static_cast<uint64_t>(ObjectList().OccupiedCount()); });
    RegisterPoolCount("npcs", [] { return OfClass(kNpc); });
    RegisterPoolCount("characters", [] { return OfClass(kPlayerCharacter); });
    RegisterPoolCount("pets", [] { return OfClass(kPet); });
    RegisterPoolCount("ground items", [] { return OfClass(kGroundItem); });
    // The effect manager's own objects and every effect class, the purgeable ones too.
    RegisterPoolCount("effects", [] {
        return OfClass(kEffectInterface) + OfClasses(kEffectFirst, kEffectLast) +
               OfClasses(kPurgeableEffectFirst, kPurgeableEffectLast);
    });
    RegisterPoolCount("hit numbers", [] { return OfClass(kHitNumber); });
    RegisterPoolCount("entities", [] { return static_cast<uint64_t>(EntityManager::GetInstance().Size()); });
    RegisterPoolCount("telegrams", [] {
        return static_cast<uint64_t>(MessageDispatcher::GetInstance().PendingCount());
    });
    RegisterPoolCount("message units", [] {
        return static_cast<uint64_t>(MessageUnitList::GetInstance().Size());
    });
    RegisterPoolCount("pooled resources", [] { return DeviceResources(); });
    RegisterPoolCount("textures", [] { return Surfaces(); });
    RegisterPoolCount("vertex buffers", [] { return platform::gfx::CurrentMemoryTotals().vertexBuffers; });
    RegisterPoolCount("index buffers", [] { return platform::gfx::CurrentMemoryTotals().indexBuffers; });
    RegisterPoolCount("text cache", [] {
        const TRfont* font = MainTextFont();
        return static_cast<uint64_t>(font ? font->UsedEntries() : 0);
    });
    RegisterPoolCount("model animations", [] { return static_cast<uint64_t>(GetModelLink().Cached().animations); });
    RegisterPoolCount("model bone trees", [] { return static_cast<uint64_t>(GetModelLink().Cached().boneTrees); });
    RegisterPoolCount("model meshes", [] { return static_cast<uint64_t>(GetModelLink().Cached().partMeshes); });
}

std::vector<std::string> SoakReportLines(long frame) {
    const std::string head = "Soak : frame " + std::to_string(frame);
    std::vector<std::string> lines;
    char rss[64];
    std::snprintf(rss, sizeof rss, " rss %llu KB",
                  static_cast<unsigned long long>(platform::system::ResidentSetBytes() / 1024));
    std::string line = head + rss;
    for (const auto& [name, count] : ReadPoolCounts()) {
        // A pair is never split between lines. With 190 characters in the line, " pets 12345" adds
        // 11 and makes 201, over the limit of 200, so the line goes out and the pair opens the
        // next one. Only the first line carries the rss figure.
        const std::string pair = " " + name + " " + std::to_string(count);
        // The log cuts a line at 255 characters: a full line goes out and the next begins.
        if (line.size() + pair.size() > kSoakLineSize) {
            lines.push_back(line);
            line = head;
        }
        line += pair;
    }
    // The last line is still pending after the loop, so the result holds at least one line even
    // when no counts are registered.
    lines.push_back(line);
    return lines;
}
