// The time-of-day machine of the map manager: the server's time value picks a pair of phases
// and a blend, and the blend then climbs by 1/84 every 14,285 ms until it passes 1.0.
#include <cstdlib>

#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace {

struct ScheduleRow {
    int32_t first, last;  // time values, inclusive
    int32_t from, to;
    bool transition;      // the blend climbs from (v - first) / 1200
};

constexpr int32_t kTransitionLength = 1200;
constexpr ScheduleRow kSchedule[] = {
    {INT32_MIN, 10799, TimePhase::kDay, TimePhase::kEvening, false},
    {10800, 11999, TimePhase::kDay, TimePhase::kEvening, true},
    {12000, 13199, TimePhase::kEvening, TimePhase::kNight, true},
    {13200, 16799, TimePhase::kNight, TimePhase::kDawn, false},
    {16800, 17999, TimePhase::kNight, TimePhase::kDawn, true},
    {18000, 19199, TimePhase::kDawn, TimePhase::kDay, true},
};

float Channel(uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

void CMapMng::SetTimeOfDay(int32_t value) {
    const int32_t map = GetMapNumber();
    if (map >= 23001 && map <= 24000)
        value = kMapStartTime;
    if (map == MapNumber::kBloodBattle)
        value = 16800;
    TimeOfDayState& t = TimeOfDay();
    for (const ScheduleRow& row : kSchedule) {
        if (value < row.first || value > row.last)
            continue;
        t.fromPhase = row.from;
        t.toPhase = row.to;
        t.blend = row.transition
                      ? static_cast<float>(value - row.first) / static_cast<float>(kTransitionLength)
                      : 0.0f;
        stepInterval_ = row.transition ? kTransitionStepMs : kHoldStepMs;
        break;
    }
    BroadcastObjectMessage(kMsgLightChanged, value, 0);
    t.lastStepTime = platform::base::GetTickCount();
}

void CMapMng::StepTimeOfDay(intptr_t param) {
    TimeOfDayState& t = TimeOfDay();
    if (t.blend < 0.0f)
        return;
    const uint32_t now = platform::base::GetTickCount();
    // A signed difference, so that the tick counter's wrap is one short step.
    const int64_t diff = static_cast<int32_t>(now - t.lastStepTime);
    if (std::llabs(diff) <= static_cast<int64_t>(stepInterval_))
        return;
    if (t.blend > 1.0f)
        return;
    t.blend += kBlendStep;
    t.lastStepTime = now;
    if (t.blend > 1.0f)
        return;
    MapWorldParts* parts = GetMapWorldParts();
    if (OBJECT* meshes = parts ? parts->CurrentMeshManager() : nullptr)
        SendObjectMessage(meshes, kMsgLightChanged, param, 0);
    if (OBJECT* terrain = parts ? parts->CurrentTerrain() : nullptr)
        SendObjectMessage(terrain, kMsgLightChanged, param, 0);
    if (sky_)
        SendObjectMessage(sky_, kMsgLightChanged, param, 0);
    // The cloth flags read the blended colour: it follows every step, not only the set.
    UpdateLightColour();
}

void CMapMng::UpdateLightColour() {
    const TimeOfDayState& t = TimeOfDay();
    const auto& lights = PhaseLightColours();
    const int from = t.fromPhase >= 0 && t.fromPhase < TimePhase::kCount ? t.fromPhase : 0;
    const int to = t.toPhase >= 0 && t.toPhase < TimePhase::kCount ? t.toPhase : 0;
    const uint32_t f = lights[from], g = lights[to];
    const float b = t.blend;
    BlendedLightColour& out = CurrentBlendedLight();
    out.r = Channel(f, 16) + (Channel(g, 16) - Channel(f, 16)) * b;
    out.g = Channel(f, 8) + (Channel(g, 8) - Channel(f, 8)) * b;
    out.b = Channel(f, 0) + (Channel(g, 0) - Channel(f, 0)) * b;
    out.a = Channel(f, 24) + (Channel(g, 24) - Channel(f, 24)) * b;
}
