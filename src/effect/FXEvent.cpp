/*
 * Turns a sequence of timed events into linked chains and, for scale events, into growth rates on
 * an element. PrepareEventSequence has to run before Apply, which reads the link to the next
 * event.
 */
#include "effect/FXEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace FX {

void CFXScaleEvent::Apply(CFXElement& element) {
    const auto* next = dynamic_cast<const CFXScaleEvent*>(Next());
    if (next == nullptr)
        return;
    float span = next->Time() - Time();
    // Events at equal times would divide by zero, so the change is then spread over one unit of
    // time.
    if (!(span > 0.0f))
        span = 1.0f;
    const float perUnit = 1.0f / span;
    // Going from 1 at time 2 to 3 at time 4 gives a rate of 1.
    element.sizeRate.x = (next->scale.x - scale.x) * perUnit;
    element.sizeRate.y = (next->scale.y - scale.y) * perUnit;
    element.sizeRate.z = (next->scale.z - scale.z) * perUnit;
}

void PrepareEventSequence(FXEventSequence& events) {
    // Nulls go first because the sort key dereferences every entry.
    std::erase(events, nullptr);
    // A time that is no number sorts last, so that the order stays a strict weak one.
    const auto key = [](const IFXEvent* e) {
        const float t = e->Time();
        return std::isnan(t) ? std::numeric_limits<float>::infinity() : t;
    };
    std::sort(events.begin(), events.end(),
              [&](const IFXEvent* a, const IFXEvent* b) { return key(a) < key(b); });
    for (size_t i = 0; i < events.size(); ++i) {
        const IFXEvent& event = *events[i];
        const std::type_info& kind = typeid(event);
        for (size_t j = i + 1; j < events.size(); ++j) {
            const IFXEvent& later = *events[j];
            if (typeid(later) == kind) {
                events[i]->SetNext(events[j]);
                break;
            }
        }
    }
}

void DestroyEventSequence(FXEventSequence& events) {
    for (IFXEvent* e : events)
        delete e;
    events.clear();
}

}  // namespace FX
