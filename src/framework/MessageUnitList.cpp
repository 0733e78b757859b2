/*
 * Holds heap-allocated units that each perform one action when their time comes. Callers create a
 * unit, fill it and Add it to the list, which then owns it. ProcessAll tests each unit against the
 * frame clock according to its mode, calls the virtual Fire on those due and deletes those that
 * report being done.
 */
#include "framework/MessageUnitList.h"

#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"

TqMessageUnit_Basis::TqMessageUnit_Basis() = default;

// The argument's type selects the mode: float means seconds of delay, uint32_t a due time in
// milliseconds. A plain int or double is ambiguous and does not compile.
TqMessageUnit_Basis::TqMessageUnit_Basis(float delay)
    : mode(MessageUnitMode::kAfterDelay), delaySeconds(delay) {}

TqMessageUnit_Basis::TqMessageUnit_Basis(uint32_t due)
    : mode(MessageUnitMode::kAtTime), dueMs(due) {}

void TqMessageUnit_Basis::SetMessage(int32_t slot, int32_t messageKind, intptr_t messageParam,
                                     intptr_t messageExtra) {
    targetSlot = slot;
    kind = messageKind;
    param = messageParam;
    extra = messageExtra;
}

bool TqMessageUnit_Basis::Fire() {
    // The slot is resolved on firing, so the message goes to whichever object is there then, not
    // when the unit was added.
    if (OBJECT* object = ObjectAt(targetSlot))
        object->OnMessage(kind, param, extra);
    return true;
}

TqMessageUnit_DoorEvent::TqMessageUnit_DoorEvent(uint32_t doorEventId, bool openFlag, float delay)
    : TqMessageUnit_Basis(delay), doorEvent(doorEventId), open(openFlag ? 1 : 0) {}

bool TqMessageUnit_DoorEvent::Fire() {
    if (MapEventLink* events = CurrentMapEvents()) {
        if (open != 0) {
            events->OpenEvent(doorEvent);
        } else {
            events->CloseEvent(doorEvent);
        }
    }
    return true;
}

MessageUnitList& MessageUnitList::GetInstance() {
    static MessageUnitList list;
    return list;
}

MessageUnitList::~MessageUnitList() {
    Clear();
}

// The unit must come from new, because the list releases it with delete.
void MessageUnitList::Add(TqMessageUnit_Basis* unit) {
    if (unit != nullptr)
        units_.push_back(unit);
}

void MessageUnitList::ProcessAll() {
    // Both values are read once, so units appended during the run are judged by the same frame.
    const double frameSeconds = GetFrameSeconds();
    const uint32_t now = GetFrameTime();
    // std::list keeps iterators valid while Fire appends further units.
    for (auto it = units_.begin(); it != units_.end();) {
        TqMessageUnit_Basis* unit = *it;
        bool due = false;
        switch (unit->mode) {
            case MessageUnitMode::kNextRun:
                due = true;
                break;
            case MessageUnitMode::kAfterDelay:
                // A delay of 0.05 with frames of 0.02 leaves 0.03, 0.01 and -0.01, so it fires on
                // the third run. A unit whose Fire returns false stays due in later runs.
                unit->delaySeconds = static_cast<float>(unit->delaySeconds - frameSeconds);
                due = unit->delaySeconds <= 0;
                break;
            case MessageUnitMode::kAtTime:
                due = unit->dueMs <= now;
                break;
            default:
                break;  // a unit of any other mode never fires
        }
        if (due && unit->Fire()) {
            delete unit;
            it = units_.erase(it);
        } else {
            ++it;
        }
    }
}

// Units still waiting are deleted without firing. A Fire must not call this, since ProcessAll
// still holds its unit and iterator.
void MessageUnitList::Clear() {
    for (TqMessageUnit_Basis* unit : units_)
        delete unit;
    units_.clear();
}
