#include "framework/OBJECT.h"

#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"

namespace {
uint64_t NextSerial() {
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

OBJECT::OBJECT(bool noRegister) {
    Construct(ObjectClassId::kDefault, noRegister);
}

OBJECT::OBJECT(int32_t cls, bool noRegister) {
    Construct(cls, noRegister);
}

void OBJECT::Construct(int32_t cls, bool noRegister) {
    serial_ = NextSerial();
    owner = nullptr;
    slotIndex = kNoSlot;
    layer = kNoLayer;
    if (!noRegister)
        RegisterObject(this);
    classId = cls;
    layer = 0;
    objectId = -1;
    ObjectList().liveObjectCount += 1;
}

OBJECT::~OBJECT() {
    // A destroyed object must never receive another key message.
    RemoveObjectKeyHandlersOf(this);
    if (slotIndex >= 0 && slotIndex < kObjectListSize) {
        // Clear the slot only while it still holds this object: an object that was taken out of
        // its slot may have been replaced there by another one meanwhile.
        if (ObjectList().At(slotIndex) == this)
            ObjectList().Set(slotIndex, nullptr);
    }
    slotIndex = 0;
    ObjectList().liveObjectCount -= 1;
}

intptr_t OBJECT::OnMessage(int, intptr_t, intptr_t) {
    return 0;
}
