#pragma once
// The global object table: 10,000 slots of OBJECT pointers, the client's only registry of
// objects. The update pass and the draw lists walk it, queued messages address slots, packets
// find their target by server id and managers find each other by class id. Every finder is a
// linear scan from slot 0 that returns the first match.
#include <cstdint>

class OBJECT;

constexpr int kObjectListSize = 10000;

struct ObjectTable {
    OBJECT* slots[kObjectListSize] = {};
    int32_t liveObjectCount = 0;  // +1 per OBJECT constructed (registered or not), -1 per destroyed
    int32_t fullTableReported = 0;  // the per-class report of a full table is logged once
};

// The one table of the process (created on first use).
ObjectTable& ObjectList();
OBJECT* ObjectAt(int slot);  // null for a free slot or an index outside the table
int32_t LiveObjectCount();
// Empties every slot without deleting anything and clears the counters. Tests only.
void ResetObjectListForTests();

// Stores the object in the lowest free slot; when the table is full, deletes the purgeable
// effects (class ids 120 to 128) and tries again. False when no slot could be found.
bool RegisterObject(OBJECT* object);

OBJECT* FindObjectById(int32_t objectId);
OBJECT* FindObjectByIdAndClass(int32_t objectId, int32_t classId);
// As FindObjectById; slot receives the slot after the match (kObjectListSize when none).
OBJECT* FindObjectByIdWithSlot(int32_t objectId, int* slot);

// The state of one walk over the objects of a class. Each walk has its own, so an iteration
// started while handling another iteration's object leaves the outer one where it was.
struct ObjectClassIterator {
    int32_t classId = -1;
    int32_t nextSlot = kObjectListSize;  // a fresh iterator is exhausted
};

// The object in the lowest slot with that class id, else null; starts the walk in it.
OBJECT* FindFirstObjectOfClass(int32_t classId, ObjectClassIterator& it);
// The next object of the walk's class after the last one returned, else null.
OBJECT* FindNextObjectOfClass(ObjectClassIterator& it);
// For callers that want only the first object of a class.
OBJECT* FindFirstObjectOfClass(int32_t classId);

// Deletes the first object with both values (after detaching its effect and clearing the local
// player's target on it). 1 when one was deleted, 0 otherwise.
int DeleteObjectByIdAndClass(int32_t objectId, int32_t classId);
