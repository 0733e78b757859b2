#pragma once
// Look-ups in the object table that many layers make alike.
#include <cstdint>

#include "framework/OBJECT.h"
#include "framework/ObjectList.h"

// As ObjectAt, for a slot number held unsigned, as packets and targets carry it.
inline OBJECT* ObjectInSlot(uint32_t slot) {
    return slot < static_cast<uint32_t>(kObjectListSize) ? ObjectAt(static_cast<int>(slot))
                                                         : nullptr;
}

// The first object of the class, in slot order, that is a T; else null.
template <class T>
T* FindFirstObjectOfClassAs(int32_t classId) {
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(classId, it); o; o = FindNextObjectOfClass(it))
        if (auto* t = dynamic_cast<T*>(o))
            return t;
    return nullptr;
}
