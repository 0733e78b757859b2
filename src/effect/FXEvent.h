#pragma once
// FX events: time-stamped changes in the life of an FX element. Each sets how one property
// changes until the next event of its own kind, so a sequence is sorted by time and each event
// chained to the next one of the same dynamic type before it is used.
#include <vector>

#include "effect/CFXElement.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace FX {

class IFXEvent {
public:
    IFXEvent() = default;
    virtual ~IFXEvent() = default;
    IFXEvent(const IFXEvent&) = delete;
    IFXEvent& operator=(const IFXEvent&) = delete;

    // Changes the element's rates from this event on.
    virtual void Apply(CFXElement& element) = 0;

    void SetTime(float time) { time_ = time; }
    float Time() const { return time_; }
    IFXEvent* Next() const { return next_; }
    void SetNext(IFXEvent* next) { next_ = next; }

private:
    float time_ = 0;
    IFXEvent* next_ = nullptr;  // the next event of the same kind in the sequence, not owned
};

// Drives an element's size: from its time on the size grows at the rate that reaches the next
// scale event's value by that event's time. It never sets the size itself.
class CFXScaleEvent : public IFXEvent {
public:
    CFXScaleEvent() = default;
    explicit CFXScaleEvent(float time, const platform::gfx::D3DXVECTOR3& value) : scale(value) {
        SetTime(time);
    }
    void Apply(CFXElement& element) override;

    platform::gfx::D3DXVECTOR3 scale{0, 0, 0};
};

// A sequence refers to its events; whoever builds it owns them.
using FXEventSequence = std::vector<IFXEvent*>;

// Sorts by ascending time (events of equal time in no fixed order), then links each event to
// the first later one of the same dynamic type; one without such a successor keeps its link.
void PrepareEventSequence(FXEventSequence& events);

// Deletes the events and empties the sequence.
void DestroyEventSequence(FXEventSequence& events);

}  // namespace FX
