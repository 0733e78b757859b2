#include "framework/ObjectList.h"

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

namespace {

constexpr int kReportedClassIds = 130;  // the full-table report counts class ids 0 to 129

bool StoreInFirstFreeSlot(ObjectTable& table, OBJECT* object) {
    for (int i = 0; i < kObjectListSize; ++i) {
        if (table.slots[i] == nullptr) {
            table.slots[i] = object;
            object->slotIndex = i;
            return true;
        }
    }
    return false;
}

bool IsPurgeable(const OBJECT* object) {
    return object->classId >= ObjectClassId::kPurgeableEffectFirst &&
           object->classId <= ObjectClassId::kPurgeableEffectLast;
}

// The first slot from `from` on whose object matches; kObjectListSize when none.
template <typename Match>
int ScanFrom(int from, Match match) {
    const ObjectTable& table = ObjectList();
    for (int i = from < 0 ? 0 : from; i < kObjectListSize; ++i) {
        const OBJECT* object = table.slots[i];
        if (object != nullptr && match(object))
            return i;
    }
    return kObjectListSize;
}

}  // namespace

ObjectTable& ObjectList() {
    static ObjectTable* table = new ObjectTable();  // lives to the end of the process
    return *table;
}

OBJECT* ObjectAt(int slot) {
    if (slot < 0 || slot >= kObjectListSize)
        return nullptr;
    return ObjectList().slots[slot];
}

int32_t LiveObjectCount() {
    return ObjectList().liveObjectCount;
}

void ResetObjectListForTests() {
    ObjectList() = ObjectTable{};
}

bool RegisterObject(OBJECT* object) {
    ObjectTable& table = ObjectList();
    if (StoreInFirstFreeSlot(table, object))
        return true;

    LogLine("ObjectList is FULL!!! EFX_CLS_ID_START **********************");
    for (int i = 0; i < kObjectListSize; ++i) {
        OBJECT* victim = table.slots[i];
        if (victim == nullptr || !IsPurgeable(victim))
            continue;
        LogLine("OBJECT Idx : %05d\t\tClassID : %d", i, victim->classId);
        table.slots[i] = nullptr;
        delete victim;
    }
    LogLine("ObjectList is FULL!!! EFX_CLS_ID_END **********************");

    if (StoreInFirstFreeSlot(table, object))
        return true;

    if (table.fullTableReported == 0) {
        int counts[kReportedClassIds] = {};
        for (const OBJECT* o : table.slots) {
            if (o != nullptr && o->classId >= 0 && o->classId < kReportedClassIds) {
                ++counts[o->classId];
            }
        }
        for (int cls = 0; cls < kReportedClassIds; ++cls) {
            if (counts[cls] != 0)
                LogLine("%d : %d", cls, counts[cls]);
        }
        table.fullTableReported = 1;
    }
    return false;
}

OBJECT* FindObjectById(int32_t objectId) {
    return ObjectAt(ScanFrom(0, [&](const OBJECT* o) { return o->objectId == objectId; }));
}

OBJECT* FindObjectByIdAndClass(int32_t objectId, int32_t classId) {
    return ObjectAt(ScanFrom(
        0, [&](const OBJECT* o) { return o->objectId == objectId && o->classId == classId; }));
}

OBJECT* FindObjectByIdWithSlot(int32_t objectId, int* slot) {
    int found = ScanFrom(0, [&](const OBJECT* o) { return o->objectId == objectId; });
    if (slot != nullptr)
        *slot = found < kObjectListSize ? found + 1 : kObjectListSize;
    return ObjectAt(found);
}

OBJECT* FindFirstObjectOfClass(int32_t classId, ObjectClassIterator& it) {
    it.classId = classId;
    it.nextSlot = 0;
    return FindNextObjectOfClass(it);
}

OBJECT* FindNextObjectOfClass(ObjectClassIterator& it) {
    const int32_t cls = it.classId;
    int found = ScanFrom(it.nextSlot, [&](const OBJECT* o) { return o->classId == cls; });
    it.nextSlot = found < kObjectListSize ? found + 1 : kObjectListSize;
    return ObjectAt(found);
}

OBJECT* FindFirstObjectOfClass(int32_t classId) {
    ObjectClassIterator it;
    return FindFirstObjectOfClass(classId, it);
}

int DeleteObjectByIdAndClass(int32_t objectId, int32_t classId) {
    OBJECT* object = FindObjectByIdAndClass(objectId, classId);
    if (object == nullptr)
        return 0;
    const int32_t slot = object->slotIndex;
    if (object->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeOwnsEffect) {
        if (EffectManagerLink* effects = EffectManager())
            effects->RemoveObjectEffect(slot);
    }
    if (LocalPlayerLink* player = LocalPlayer()) {
        if (player->SelectedTargetSlot() == slot)
            player->SetSelectedTargetSlot(kNoSlot);
    }
    ObjectList().slots[slot] = nullptr;
    delete object;
    return 1;
}
