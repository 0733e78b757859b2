#pragma once
// Timed message units: small heap objects that fire once (now, after a delay in frame seconds,
// or at a frame-clock time) and are then deleted. The basic unit sends an object message to an
// object slot; the door unit opens or closes a map event of the current map.
#include <cstddef>
#include <cstdint>
#include <list>

namespace MessageUnitMode {
constexpr int32_t kNextRun = 0;
constexpr int32_t kAfterDelay = 1;
constexpr int32_t kAtTime = 2;
}  // namespace MessageUnitMode

class TqMessageUnit_Basis {
public:
    TqMessageUnit_Basis();                             // mode 0
    explicit TqMessageUnit_Basis(float delaySeconds);  // mode 1
    explicit TqMessageUnit_Basis(uint32_t dueMs);      // mode 2, on the frame clock
    virtual ~TqMessageUnit_Basis() = default;

    void SetMessage(int32_t slot, int32_t messageKind, intptr_t messageParam,
                    intptr_t messageExtra);
    // True when done (the list deletes the unit); false keeps it for the next run. The basic
    // unit sends its message to the object in its slot, if any, and is done in any case.
    virtual bool Fire();

    int32_t targetSlot = 0;
    int32_t kind = 0;
    intptr_t param = 0;
    intptr_t extra = 0;
    int32_t mode = MessageUnitMode::kNextRun;
    float delaySeconds = 0;  // mode 1: counts down by the frame seconds
    uint32_t dueMs = 0;      // mode 2
};

class TqMessageUnit_DoorEvent : public TqMessageUnit_Basis {
public:
    TqMessageUnit_DoorEvent(uint32_t doorEventId, bool openFlag, float delaySeconds);
    // Opens or closes the event when a current map with an event manager exists; done in any
    // case.
    bool Fire() override;

    uint32_t doorEvent = 0;
    uint8_t open = 0;
};

class MessageUnitList {
public:
    static MessageUnitList& GetInstance();

    // Appends the unit; the list owns it from now on. Null is ignored.
    void Add(TqMessageUnit_Basis* unit);
    // Once a frame after FrameClockTick: first to last, units that are due fire; a fired unit
    // whose Fire returns true is deleted. Units added by a Fire are reached in the same run.
    void ProcessAll();
    // Deletes every unit.
    void Clear();
    size_t Size() const { return units_.size(); }

    ~MessageUnitList();

private:
    MessageUnitList() = default;
    std::list<TqMessageUnit_Basis*> units_;
};
