/*
 * Keeps the process-wide object slots and the indexes by class id and server id, so that a look-up
 * gives the first match in slot order without a scan. ObjectTable::Set is where objects enter and
 * leave: it unfiles the old occupant by the keys stored when it was filed, writes the slot, then
 * files the new one in each index. Assigning a new class id, server id or layer leads through
 * ObjectKeyChanged to Refile, which updates the same slot in place. Slot writes and refilings
 * raise a change count, by which walks decide whether their saved place still holds. Registration,
 * finders and deletion are built on these steps.
 */
#include "framework/ObjectList.h"

#include <algorithm>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

namespace {

constexpr int kReportedClassIds = 130;  // the full-table report counts class ids 0 to 129

bool StoreInFirstFreeSlot(ObjectTable& table, OBJECT* object) {
    const int slot = table.FirstFreeSlot();
    if (slot >= kObjectListSize)
        return false;
    object->slotIndex = slot;  // first: the table files the layer of an object in its own slot
    table.Set(slot, object);
    return true;
}

// Both ends of the range count: class ids 120 and 128 are purgeable, 119 and 129 are not.
bool IsPurgeable(const OBJECT* object) {
    return object->classId >= ObjectClassId::kPurgeableEffectFirst &&
           object->classId <= ObjectClassId::kPurgeableEffectLast;
}

}  // namespace

// ---- ObjectSlotSet ----

void ObjectSlotSet::MakeDense() {
    // Slot 4100 shows the layout: it is bit 4 of words[64], and word 64 is bit 0 of summary[1].
    // The object pointers are dropped here, so walks over a bitmap set read their objects from the
    // table by slot. Erase does not turn a bitmap back into a vector, however few members remain.
    dense_ = std::make_unique<Dense>();
    for (int slot : sorted_) {
        dense_->words[slot >> 6] |= uint64_t{1} << (slot & 63);
        dense_->summary[slot >> 12] |= uint64_t{1} << ((slot >> 6) & 63);
    }
    sorted_.clear();
    sorted_.shrink_to_fit();
    objects_.clear();
    objects_.shrink_to_fit();
}

// Inserting a slot twice does not count it twice. A small set takes over the new object pointer in
// that case; a bitmap stores no objects and ignores the argument.
void ObjectSlotSet::Insert(int slot, OBJECT* object) {
    if (dense_) {
        uint64_t& word = dense_->words[slot >> 6];
        const uint64_t bit = uint64_t{1} << (slot & 63);
        if (word & bit)
            return;
        word |= bit;
        dense_->summary[slot >> 12] |= uint64_t{1} << ((slot >> 6) & 63);
        ++count_;
        return;
    }
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), slot);
    const auto index = at - sorted_.begin();
    if (at != sorted_.end() && *at == slot) {
        objects_[static_cast<size_t>(index)] = object;
        return;
    }
    sorted_.insert(at, slot);
    objects_.insert(objects_.begin() + index, object);
    ++count_;
    // The 65th member triggers the switch. It is already in sorted_ by now, so MakeDense carries
    // it over and count_ stays right.
    if (count_ > kDenseThreshold)
        MakeDense();
}

void ObjectSlotSet::Erase(int slot) {
    if (dense_) {
        uint64_t& word = dense_->words[slot >> 6];
        const uint64_t bit = uint64_t{1} << (slot & 63);
        if (!(word & bit))
            return;
        word &= ~bit;
        // A summary bit must be set exactly while its word is non-zero. LowerBoundFar takes the
        // lowest bit of a word the summary names without testing it, and a zero word there would
        // yield 64, a slot belonging to the next word.
        if (word == 0)
            dense_->summary[slot >> 12] &= ~(uint64_t{1} << ((slot >> 6) & 63));
        --count_;
        return;
    }
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), slot);
    if (at == sorted_.end() || *at != slot)
        return;
    objects_.erase(objects_.begin() + (at - sorted_.begin()));
    sorted_.erase(at);
    --count_;
}

// Takes the cases the inline LowerBound does not settle. A negative start counts as slot 0, and a
// start past the table finds nothing. In a bitmap it tries the rest of the start's own word first,
// then lets the summary skip empty words. From 130 with 4100 as the next member: word 2 has
// nothing from bit 2 up, summary[0] has nothing from word 3 up, summary[1] names word 64, and its
// bit 4 gives 4100.
int ObjectSlotSet::LowerBoundFar(int from) const {
    if (from < 0)
        from = 0;
    if (from >= kObjectListSize || count_ == 0)
        return kObjectListSize;
    if (!dense_) {
        auto at = std::lower_bound(sorted_.begin(), sorted_.end(), from);
        return at == sorted_.end() ? kObjectListSize : *at;
    }
    int w = from >> 6;
    const uint64_t first = dense_->words[w] & (~uint64_t{0} << (from & 63));
    if (first != 0)
        return (w << 6) + std::countr_zero(first);
    // The next non-empty word, from the summary bits after w.
    ++w;
    for (int s = w >> 6; s < kSummaryWords; ++s) {
        uint64_t bits = dense_->summary[s];
        // Only the first summary word needs masking, to hide the words before w; later ones are
        // taken whole.
        if (s == (w >> 6))
            bits &= (w & 63) == 0 ? ~uint64_t{0} : (~uint64_t{0} << (w & 63));
        if (bits != 0) {
            const int word = (s << 6) + std::countr_zero(bits);
            return (word << 6) + std::countr_zero(dense_->words[word]);
        }
    }
    return kObjectListSize;
}

// The hint is checked before use, so a stale one costs a binary search but cannot give a wrong
// answer. With members 3, 8 and 20, from 4 and hint 1: 3 is below 4 and 8 is not, so 8 is returned
// and the hint becomes 2. A bitmap or a negative start leaves the hint untouched.
int ObjectSlotSet::LowerBound(int from, int32_t& hint) const {
    if (dense_ || from < 0)
        return LowerBound(from);
    const int n = static_cast<int>(sorted_.size());
    // hint is the answer's index when the slot before it is below from and it is not.
    const bool fits = hint >= 0 && hint <= n && (hint == 0 || sorted_[hint - 1] < from) &&
                      (hint == n || sorted_[hint] >= from);
    if (!fits)
        hint = static_cast<int32_t>(std::lower_bound(sorted_.begin(), sorted_.end(), from) -
                                    sorted_.begin());
    if (hint == n)
        return kObjectListSize;
    return sorted_[hint++];  // the next step starts after this one
}

int ObjectSlotSet::SmallIndex(int from) const {
    return static_cast<int>(std::lower_bound(sorted_.begin(), sorted_.end(), from) -
                            sorted_.begin());
}

// Members are sorted and unique, so the first one that differs from its own position marks the
// gap: 0, 1, 3 gives 2. In a bitmap the first word that is not all ones holds it. For a full table
// that is word 156, with 16 slots in use from 9984 on, and 9984 + 16 is kObjectListSize, which
// callers read as full.
int ObjectSlotSet::FirstGap() const {
    if (!dense_) {
        int slot = 0;
        for (int taken : sorted_) {
            if (taken != slot)
                break;
            ++slot;
        }
        return std::min(slot, kObjectListSize);
    }
    for (int w = 0; w < kWords; ++w) {
        if (dense_->words[w] != ~uint64_t{0})
            return std::min((w << 6) + std::countr_one(dense_->words[w]), kObjectListSize);
    }
    return kObjectListSize;
}

// ---- ObjectIdIndex ----

void ObjectIdIndex::Store(uint32_t at, const Entry& e) {
    // Entry and tag have to change together, because the SSE2 path of Find picks its candidates by
    // tag alone. The first 16 tags are copied past the end so that a 16-byte read from the last
    // home stays inside the array and sees the wrapped places.
    entries_[at] = e;
    const uint8_t tag =
        e.slot == kEmpty ? 0 : Tag(static_cast<uint32_t>(e.key) * 0x9E3779B1u);
    tags_[at] = tag;
    if (at < kGroup)
        tags_[at + kCapacity] = tag;
}

// Replaces the entry if the key is present, otherwise takes the first free place of its run. The
// loop ends because at most 10,000 of the 16,384 places are used.
void ObjectIdIndex::Put(int32_t key, int32_t slot, OBJECT* object) {
    for (uint32_t i = Home(key);; i = (i + 1) & kMask) {
        const Entry& e = entries_[i];
        if (e.slot == kEmpty) {
            Store(i, Entry{key, slot, object});
            ++count_;
            return;
        }
        if (e.key == key) {
            Store(i, Entry{key, slot, object});
            return;
        }
    }
}

void ObjectIdIndex::Erase(int32_t key) {
    uint32_t hole = Home(key);
    for (;; hole = (hole + 1) & kMask) {
        if (entries_[hole].slot == kEmpty)
            return;
        if (entries_[hole].key == key)
            break;
    }
    --count_;
    // Backward shift: every later entry of the run whose home lies outside (hole, here] moves
    // into the hole, so a probe never stops early at a gap left by the deletion.
    for (uint32_t i = (hole + 1) & kMask;; i = (i + 1) & kMask) {
        const Entry e = entries_[i];
        if (e.slot == kEmpty)
            break;
        const uint32_t home = Home(e.key);
        // Compares how far the entry sits from its home and from the hole; the mask keeps both
        // distances right across the end of the array. With the hole at 5, an entry at 7 whose
        // home is 6 stays (1 < 2), while one whose home is 5 moves (2 < 2 fails), since a probe
        // from 5 would stop at the hole.
        const bool stays = ((i - home) & kMask) < ((i - hole) & kMask);
        if (stays)
            continue;
        Store(hole, e);
        hole = i;
    }
    Store(hole, Entry{0, kEmpty, nullptr});
}

// ---- ObjectTable ----

ObjectTable::ObjectTable() : directClasses_(kDirectClasses) {}

// Without create, an unknown class id outside 0 to 255 gives null instead of leaving an empty set
// in the map.
ObjectSlotSet* ObjectTable::ClassSet(int32_t classId, bool create) {
    if (classId >= 0 && classId < kDirectClasses)
        return &directClasses_[classId];
    if (create)
        return &otherClasses_[classId];
    auto found = otherClasses_.find(classId);
    return found == otherClasses_.end() ? nullptr : &found->second;
}

const ObjectSlotSet* ObjectTable::ClassSet(int32_t classId) const {
    if (classId >= 0 && classId < kDirectClasses)
        return &directClasses_[classId];
    auto found = otherClasses_.find(classId);
    return found == otherClasses_.end() ? nullptr : &found->second;
}

// Expects slots_[slot] to be written already and the slot to be in no index. The keys are copied
// because by the time of Unfile the object may carry new ones or be gone.
void ObjectTable::File(int slot, const OBJECT* object) {
    filedClass_[slot] = object->classId;
    filedId_[slot] = object->objectId;
    filedLayer_[slot] = object->slotIndex == slot ? int32_t{object->layer} : kReadObject;
    OBJECT* filed = slots_[slot];
    occupied_.Insert(slot, filed);
    ClassSet(filedClass_[slot], true)->Insert(slot, filed);
    ids_[filedId_[slot]].Insert(slot, filed);
    const ObjectIdIndex::Entry* first = idFirst_.Find(filedId_[slot]);
    // An id may be filed in several slots, and the lowest one answers. With the id in slot 40,
    // filing it in 12 replaces the entry; filing it in 50 does not.
    if (first == nullptr || slot < first->slot)
        idFirst_.Put(filedId_[slot], slot, filed);
}

void ObjectTable::Unfile(int slot) {
    occupied_.Erase(slot);
    if (ObjectSlotSet* set = ClassSet(filedClass_[slot], false))
        set->Erase(slot);
    auto id = ids_.find(filedId_[slot]);
    if (id != ids_.end()) {
        id->second.Erase(slot);
        if (id->second.Empty()) {
            ids_.erase(id);  // server ids come and go: keep the map to the live ones
            idFirst_.Erase(filedId_[slot]);
        } else if (const ObjectIdIndex::Entry* first = idFirst_.Find(filedId_[slot]);
                   first != nullptr && first->slot == slot) {
            // The departing slot has already left the set, so First gives the next lowest holder
            // of the id.
            const int next = id->second.First();
            idFirst_.Put(filedId_[slot], next, slots_[next]);
        }
    }
}

void ObjectTable::Set(int slot, OBJECT* object) {
    ++changes_;
    if (slots_[slot] != nullptr)
        Unfile(slot);
    // Must come between the two calls: File takes the pointer it indexes from slots_.
    slots_[slot] = object;
    if (object != nullptr)
        File(slot, object);
}

// Objects outside the table also report their key changes. An unregistered one names slot 0xFFFF,
// past the end, and one taken out of its slot no longer matches the pointer there, so neither can
// disturb another object's filing.
void ObjectTable::Refile(const OBJECT& object) {
    const int slot = object.slotIndex;
    if (slot < 0 || slot >= kObjectListSize || slots_[slot] != &object)
        return;
    if (filedClass_[slot] == object.classId && filedId_[slot] == object.objectId) {
        // Only the layer: no index holds it, so no walk needs to hear of it; a kept draw-list
        // fill does.
        filedLayer_[slot] = object.layer;
        ++layerChanges_;
        return;
    }
    ++changes_;
    Unfile(slot);
    File(slot, &object);
}

int ObjectTable::FirstFreeSlot() const {
    return occupied_.FirstGap();
}

int ObjectTable::NextSlotOfClass(int32_t classId, int from) const {
    const ObjectSlotSet* set = ClassSet(classId);
    return set == nullptr ? kObjectListSize : set->LowerBound(from);
}

int ObjectTable::NextSlotOfClass(int32_t classId, int from, int32_t& hint) const {
    const ObjectSlotSet* set = ClassSet(classId);
    return set == nullptr ? kObjectListSize : set->LowerBound(from, hint);
}

const ObjectSlotSet* ObjectTable::SlotsOfId(int32_t objectId) const {
    auto found = ids_.find(objectId);
    return found == ids_.end() ? nullptr : &found->second;
}

// ---- the table's free functions ----

ObjectTable& ObjectList() {
    // Since the table is not destroyed at exit, an OBJECT with static lifetime can still free its
    // slot and lower the count from its destructor.
    static ObjectTable* table = new ObjectTable();  // lives to the end of the process
    return *table;
}

OBJECT* ObjectAt(int slot) {
    // ObjectTable::At and Set index the arrays unchecked, so the range test has to happen here.
    if (slot < 0 || slot >= kObjectListSize)
        return nullptr;
    return ObjectList().At(slot);
}

void SetObjectSlot(int slot, OBJECT* object) {
    if (slot < 0 || slot >= kObjectListSize)
        return;
    ObjectList().Set(slot, object);
}

int NextOccupiedSlot(int from) {
    return ObjectList().NextOccupiedSlot(from);
}

int32_t LiveObjectCount() {
    return ObjectList().liveObjectCount;
}

void ResetObjectListForTests() {
    ObjectList().ClearForTests();
}

void ObjectKeyChanged(const OBJECT& object) {
    ObjectList().Refile(object);
}

// On failure slotIndex is left as it was. OBJECT::Construct ignores the result, so the constructor
// still completes.
bool RegisterObject(OBJECT* object) {
    ObjectTable& table = ObjectList();
    if (StoreInFirstFreeSlot(table, object))
        return true;

    LogLine("ObjectList is FULL!!! EFX_CLS_ID_START **********************");
    for (int i = 0; i < kObjectListSize; ++i) {
        OBJECT* victim = table.At(i);
        if (victim == nullptr || !IsPurgeable(victim))
            continue;
        LogLine("OBJECT Idx : %05d\t\tClassID : %d", i, static_cast<int>(victim->classId));
        // The slot is emptied first, so the destructor finds that it no longer holds the victim
        // and leaves it alone.
        table.Set(i, nullptr);
        delete victim;
    }
    LogLine("ObjectList is FULL!!! EFX_CLS_ID_END **********************");

    if (StoreInFirstFreeSlot(table, object))
        return true;

    if (table.fullTableReported == 0) {
        int counts[kReportedClassIds] = {};
        for (int i = 0; i < kObjectListSize; ++i) {
            const OBJECT* o = table.At(i);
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
    return ObjectList().FirstOfId(objectId);
}

OBJECT* FindObjectByIdAndClass(int32_t objectId, int32_t classId) {
    // The first slot filed under both: walk the smaller of the two sets in slot order.
    const ObjectTable& table = ObjectList();
    const ObjectSlotSet* ids = table.SlotsOfId(objectId);
    const ObjectSlotSet* classes = table.SlotsOfClass(classId);
    if (ids == nullptr || classes == nullptr)
        return nullptr;
    // If the id is filed in one slot and the class in 500, a single object is looked at.
    const bool byId = ids->Count() <= classes->Count();
    const ObjectSlotSet& walk = byId ? *ids : *classes;
    for (int slot = walk.First(); slot < kObjectListSize; slot = walk.LowerBound(slot + 1)) {
        OBJECT* o = table.At(slot);
        // Membership in the walked set settles one key, so only the other is compared.
        if (byId ? o->classId == classId : o->objectId == objectId)
            return o;
    }
    return nullptr;
}

OBJECT* FindObjectByIdWithSlot(int32_t objectId, int* slot) {
    const ObjectTable& table = ObjectList();
    const int found = table.FirstSlotOfId(objectId);
    if (slot != nullptr)
        *slot = found < kObjectListSize ? found + 1 : kObjectListSize;
    return found < kObjectListSize ? table.At(found) : nullptr;
}

OBJECT* FindFirstObjectOfClass(int32_t classId, ObjectClassIterator& it) {
    it.classId = classId;
    it.nextSlot = 0;
    it.hint = 0;
    it.set = nullptr;
    return FindNextObjectOfClassAfterChange(it);
}

// Looks the class up again and records the change count, which lets FindNextObjectOfClass step
// without a look-up until the count moves. The walk resumes at nextSlot, so objects put into lower
// slots meanwhile are not visited. Once nothing is found, nextSlot is kObjectListSize and the walk
// stays exhausted.
OBJECT* FindNextObjectOfClassAfterChange(ObjectClassIterator& it) {
    const ObjectTable& table = ObjectList();
    it.table = &table;
    it.changes = table.Changes();
    it.set = table.SlotsOfClass(it.classId);
    const int found =
        it.set == nullptr ? kObjectListSize : it.set->LowerBound(it.nextSlot, it.hint);
    it.nextSlot = found < kObjectListSize ? found + 1 : kObjectListSize;
    return found < kObjectListSize ? table.At(found) : nullptr;
}

OBJECT* FindFirstObjectOfClass(int32_t classId) {
    ObjectClassIterator it;
    return FindFirstObjectOfClass(classId, it);
}

int DeleteObjectByIdAndClass(int32_t objectId, int32_t classId) {
    OBJECT* object = FindObjectByIdAndClass(objectId, classId);
    if (object == nullptr)
        return 0;
    // Copied because the number is needed for the effect, the target and the slot before the
    // object goes. The type query and effect removal run while the object is still in its slot.
    const int32_t slot = object->slotIndex;
    if (object->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeOwnsEffect) {
        if (EffectManagerLink* effects = EffectManager())
            effects->RemoveObjectEffect(slot);
    }
    if (LocalPlayerLink* player = LocalPlayer()) {
        if (player->SelectedTargetSlot() == slot)
            player->SetSelectedTargetSlot(kNoSlot);
    }
    SetObjectSlot(slot, nullptr);
    delete object;
    return 1;
}
