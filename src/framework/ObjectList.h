#pragma once
// The global object table: 10,000 slots of OBJECT pointers, the client's only registry of
// objects. The update pass and the draw lists walk it, queued messages address slots, packets
// find their target by server id and managers find each other by class id. Every finder answers
// as a scan from slot 0 would (the first match in slot order); the table keeps indexes by class
// id and by server id beside the slots so that none of them has to scan.
#include <bit>
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class OBJECT;

constexpr int kObjectListSize = 10000;

// A set of slot numbers, walked in slot order. Small sets are a sorted vector; a set that grows
// past kDenseThreshold becomes a bitmap with a summary word per 64 words, so inserting or
// removing a slot of a crowded class (every object starts out as class 0 with no server id)
// costs no shifting. A small set also keeps each member's object beside its slot, so a walk
// over it reads one short array instead of a table line per member.
class ObjectSlotSet {
public:
    void Insert(int slot, OBJECT* object);
    void Erase(int slot);
    // The lowest slot >= from in the set, else kObjectListSize. Inline for the common step of a
    // walk over a crowded set: the next member in the same 64-slot word.
    int LowerBound(int from) const {
        if (dense_) {
            if (from >= 0 && from < kObjectListSize) {
                const uint64_t word = dense_->words[from >> 6] & (~uint64_t{0} << (from & 63));
                if (word != 0)
                    return (from & ~63) + std::countr_zero(word);
            }
        } else if (count_ != 0 && from <= sorted_.front()) {
            return sorted_.front();  // a server id's one slot, the start of a walk
        }
        return LowerBoundFar(from);
    }
    // As LowerBound; hint is where the last answer left a walk (kept by the walker, any value
    // is safe): a walk over a small set then costs a comparison per step, not a search.
    int LowerBound(int from, int32_t& hint) const;
    int First() const { return LowerBound(0); }
    // The next member of a walk whose last step was LowerBound(from - 1, hint) or Following, on
    // a set not changed since: from is the slot after the one that step returned.
    int Following(int from, int32_t& hint) const {
        if (dense_)
            return LowerBound(from);
        return hint >= 0 && hint < count_ ? sorted_[static_cast<size_t>(hint++)] : kObjectListSize;
    }
    // The members above slot in slot's 64-slot word, as bits (bit k: slot (slot & ~63) + k);
    // 0 while the set is small, so a walk asks LowerBound for each step then.
    uint64_t WordAbove(int slot) const {
        if (!dense_ || slot < 0 || slot >= kObjectListSize)
            return 0;
        return dense_->words[slot >> 6] & ((~uint64_t{0} << (slot & 63)) << 1);
    }
    // The lowest slot not in the set, else kObjectListSize.
    int FirstGap() const;
    bool Empty() const { return count_ == 0; }
    int Count() const { return count_; }
    // A small set's members in slot order and their objects (null while the set is a bitmap).
    bool Small() const { return !dense_; }
    const int* SmallSlots() const { return sorted_.data(); }
    OBJECT* const* SmallObjects() const { return objects_.data(); }
    // The index in SmallSlots of the lowest member >= from (Count() when none). Small sets only.
    int SmallIndex(int from) const;

private:
    static constexpr int kDenseThreshold = 64;
    static constexpr int kWords = (kObjectListSize + 63) / 64;
    static constexpr int kSummaryWords = (kWords + 63) / 64;
    struct Dense {
        uint64_t words[kWords] = {};
        uint64_t summary[kSummaryWords] = {};
    };
    void MakeDense();
    int LowerBoundFar(int from) const;

    int count_ = 0;
    std::vector<int> sorted_;       // while dense_ is null
    std::vector<OBJECT*> objects_;  // beside sorted_: the object filed in each of its slots
    std::unique_ptr<Dense> dense_;  // once the set has grown large
};

// Server id -> the first slot filed under it and that slot's object: the answer of
// FindObjectById, which packets ask for several times each. Open addressing over one flat array
// (linear probing, deletion by backward shift), so a look-up reads one entry instead of a hash
// node, a slot set and its member array in turn. The table holds at most kObjectListSize keys,
// so the load stays under two thirds.
class ObjectIdIndex {
public:
    struct Entry {
        int32_t key;
        int32_t slot;  // kEmpty: no key here
        OBJECT* object;
    };
    static constexpr int32_t kEmpty = -1;

    ObjectIdIndex() : entries_(kCapacity, Entry{0, kEmpty, nullptr}) {}
    const Entry* Find(int32_t key) const {
        const uint32_t product = static_cast<uint32_t>(key) * 0x9E3779B1u;
        const uint32_t home = Home(product);
#if defined(__SSE2__)
        // The 16 places from the key's home at once, by a tag byte each, 16 KB the first-level
        // cache keeps: the places whose tag is the key's, before the first free one, are the
        // only ones whose entry is read, so that with thousands of ids a find costs one read of
        // the entries and no mispredicted branch where its probe runs past its home.
        const __m128i tags =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags_.data() + home));
        const uint32_t free = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_setzero_si128())));
        const uint32_t run = (free & (0u - free)) - 1;  // the places before the first free one
        uint32_t candidates =
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_set1_epi8(char(Tag(product)))))) &
            run;
        while (candidates != 0) {
            const Entry& e = entries_[(home + uint32_t(std::countr_zero(candidates))) & kMask];
            if (e.key == key) [[likely]]
                return &e;
            candidates &= candidates - 1;
        }
        if (free != 0)
            return nullptr;  // a free place ends the key's run before it was found
        for (uint32_t i = (home + kGroup) & kMask;; i = (i + 1) & kMask) {
#else
        for (uint32_t i = home;; i = (i + 1) & kMask) {
#endif
            const Entry& e = entries_[i];
            if (e.slot == kEmpty)
                return nullptr;
            if (e.key == key)
                return &e;
        }
    }
    void Put(int32_t key, int32_t slot, OBJECT* object);
    void Erase(int32_t key);
    int Count() const { return count_; }

private:
    static constexpr uint32_t kCapacity = 16384;  // a power of two over 1.5 x kObjectListSize
    static constexpr uint32_t kMask = kCapacity - 1;
    static_assert(kCapacity * 2 >= kObjectListSize * 3);
    static uint32_t Home(uint32_t product) {
        return product >> (32 - std::countr_zero(kCapacity));
    }
    static uint32_t Home(int32_t key) { return Home(static_cast<uint32_t>(key) * 0x9E3779B1u); }
    // A used place's tag: seven bits of the key's hash that its home does not use, and the top
    // bit set, so that no tag is 0, a free place's.
    static uint8_t Tag(uint32_t product) { return uint8_t(0x80u | (product & 0x7Fu)); }
    // Places a find looks at at once; the tags repeat their first kGroup places past the end,
    // so that a home near the end reads on without wrapping.
    static constexpr uint32_t kGroup = 16;
    void Store(uint32_t at, const Entry& e);
    std::vector<Entry> entries_;
    std::vector<uint8_t> tags_ = std::vector<uint8_t>(kCapacity + kGroup, 0);
    int count_ = 0;
};

class ObjectTable {
public:
    ObjectTable();

    OBJECT* At(int slot) const { return slots_[slot]; }  // slot must be inside the table
    // Puts the object (or null) into the slot and files it under its current class and server
    // id; whatever was there before is unfiled by the keys it was filed with, never touched.
    void Set(int slot, OBJECT* object);
    // The object's class id or server id changed: refiles its slot, if the slot it names holds it.
    void Refile(const OBJECT& object);

    int FirstFreeSlot() const;  // kObjectListSize when full
    int NextOccupiedSlot(int from) const { return occupied_.LowerBound(from); }  // >= from
    uint64_t OccupiedWordAbove(int slot) const { return occupied_.WordAbove(slot); }
    int NextSlotOfClass(int32_t classId, int from) const;
    int NextSlotOfClass(int32_t classId, int from, int32_t& hint) const;
    // The slots filed under a class id or a server id (null: none).
    const ObjectSlotSet* SlotsOfClass(int32_t classId) const {
        if (static_cast<uint32_t>(classId) < kDirectClasses)
            return &directClasses_[static_cast<size_t>(classId)];  // inline: every packet asks
        return ClassSet(classId);
    }
    const ObjectSlotSet* SlotsOfId(int32_t objectId) const;
    // The object in the lowest slot filed under the server id (null: none), and that slot.
    OBJECT* FirstOfId(int32_t objectId) const {
        const ObjectIdIndex::Entry* e = idFirst_.Find(objectId);
        return e == nullptr ? nullptr : e->object;
    }
    int FirstSlotOfId(int32_t objectId) const {
        const ObjectIdIndex::Entry* e = idFirst_.Find(objectId);
        return e == nullptr ? kObjectListSize : e->slot;
    }
    int OccupiedCount() const { return occupied_.Count(); }
    // The draw layer and class id of an occupied slot's object, kept as the object changes
    // them, so the draw-list fill reads two short arrays instead of every object. kReadObject
    // when the object does not name this slot as its own (its changes are then not reported
    // for the slot): read the object itself.
    static constexpr int32_t kReadObject = INT32_MIN;
    int32_t FiledLayer(int slot) const { return filedLayer_[slot]; }
    int32_t FiledClass(int slot) const { return filedClass_[slot]; }
    // Counts every slot write and refiling. A walk that saw the same count before and after a
    // handler's call knows the table did not change meanwhile, so the next slot it found before
    // the call is still the next one.
    uint32_t Changes() const { return changes_; }
    // Counts the changes of a filed draw layer alone (Changes() counts none of them): with
    // Changes() the same too, every slot holds the object, class and layer it held before.
    uint32_t LayerChanges() const { return layerChanges_; }
    // Empties the table as a fresh one, its change count going on (walks kept from before see a
    // change). Tests only.
    void ClearForTests() {
        const uint32_t changes = changes_;
        *this = ObjectTable{};
        changes_ = changes + 1;
    }

    int32_t liveObjectCount = 0;  // +1 per OBJECT constructed (registered or not), -1 per destroyed
    int32_t fullTableReported = 0;  // the per-class report of a full table is logged once

private:
    static constexpr int kDirectClasses = 256;  // class ids 0..255 index an array, others a map
    ObjectSlotSet* ClassSet(int32_t classId, bool create);
    const ObjectSlotSet* ClassSet(int32_t classId) const;
    void File(int slot, const OBJECT* object);
    void Unfile(int slot);

    OBJECT* slots_[kObjectListSize] = {};
    uint32_t changes_ = 0;
    uint32_t layerChanges_ = 0;
    int32_t filedClass_[kObjectListSize];  // the keys each occupied slot is filed under
    int32_t filedId_[kObjectListSize];
    int32_t filedLayer_[kObjectListSize];
    ObjectSlotSet occupied_;
    std::vector<ObjectSlotSet> directClasses_;
    std::unordered_map<int32_t, ObjectSlotSet> otherClasses_;
    std::unordered_map<int32_t, ObjectSlotSet> ids_;
    ObjectIdIndex idFirst_;  // the first member of each set in ids_, with its object
};

// A walk over the occupied slots in slot order, for passes whose handlers may create and delete
// objects. While the table reports no change the walk takes its next slot from the rest of the
// occupancy word it holds; after any change it asks the table afresh, as a walk re-reading each
// slot would see it.
class OccupiedSlotWalk {
public:
    explicit OccupiedSlotWalk(const ObjectTable& table, int from = 0) : table_(table) {
        Seek(from);
    }
    int Slot() const { return slot_; }
    bool Done() const { return slot_ >= kObjectListSize; }
    void Next() {
        if (rest_ != 0 && table_.Changes() == changes_) {
            slot_ = (slot_ & ~63) + std::countr_zero(rest_);
            rest_ &= rest_ - 1;
            return;
        }
        Seek(slot_ + 1);
    }

private:
    void Seek(int from) {
        slot_ = table_.NextOccupiedSlot(from);
        changes_ = table_.Changes();
        rest_ = table_.OccupiedWordAbove(slot_);
    }
    const ObjectTable& table_;
    int slot_ = kObjectListSize;
    uint32_t changes_ = 0;
    uint64_t rest_ = 0;
};

// The one table of the process (created on first use).
ObjectTable& ObjectList();
OBJECT* ObjectAt(int slot);  // null for a free slot or an index outside the table
// Writes a slot directly (taking an object out and putting it back, tests); the indexes follow.
void SetObjectSlot(int slot, OBJECT* object);
// The lowest occupied slot >= from (kObjectListSize when none): walks that skip free slots.
int NextOccupiedSlot(int from);
int32_t LiveObjectCount();
// Empties every slot without deleting anything and clears the counters. Tests only.
void ResetObjectListForTests();
// Called by OBJECT when its class id or server id is assigned.
void ObjectKeyChanged(const OBJECT& object);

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
    int32_t hint = 0;                    // the walk's place in the class index
    // While the table's change count is still `changes`, `set` is the class's index in `table`
    // and hint the walk's place in it, so the next step needs no look-up (null: look it up).
    uint32_t changes = 0;
    const ObjectTable* table = nullptr;
    const ObjectSlotSet* set = nullptr;
};

// The object in the lowest slot with that class id, else null; starts the walk in it.
OBJECT* FindFirstObjectOfClass(int32_t classId, ObjectClassIterator& it);
// The next object of the walk's class after the last one returned, else null.
OBJECT* FindNextObjectOfClassAfterChange(ObjectClassIterator& it);
inline OBJECT* FindNextObjectOfClass(ObjectClassIterator& it) {
    if (it.set == nullptr || it.table->Changes() != it.changes)
        return FindNextObjectOfClassAfterChange(it);
    if (it.set->Small()) {
        if (it.hint < 0 || it.hint >= it.set->Count()) {
            it.nextSlot = kObjectListSize;
            return nullptr;
        }
        const int at = it.hint++;
        it.nextSlot = it.set->SmallSlots()[at] + 1;
        return it.set->SmallObjects()[at];
    }
    const int found = it.set->Following(it.nextSlot, it.hint);
    it.nextSlot = found < kObjectListSize ? found + 1 : kObjectListSize;
    return found < kObjectListSize ? it.table->At(found) : nullptr;
}

// Calls visit(object) for every object of the class in slot order, as a walk with
// FindFirstObjectOfClass / FindNextObjectOfClass does: visit may create, delete and change
// objects (this walk's next object is then the class's first one after the last visited slot).
// The walk's place stays in registers between calls, for loops that run for every packet.
template <class Visit>
void ForEachObjectOfClass(int32_t classId, Visit&& visit) {
    const ObjectTable& table = ObjectList();
    int from = 0;
    for (;;) {
        const uint32_t changes = table.Changes();
        const ObjectSlotSet* set = table.SlotsOfClass(classId);
        if (set == nullptr)
            return;
        bool changed = false;
        if (set->Small()) {
            // Unchanged, the set's arrays stay where they are between the calls.
            const int n = set->Count();
            const int* slots = set->SmallSlots();
            OBJECT* const* objects = set->SmallObjects();
            for (int i = from == 0 ? 0 : set->SmallIndex(from); i < n; ++i) {
                from = slots[i] + 1;
                visit(objects[i]);
                if (table.Changes() != changes) {
                    changed = true;
                    break;
                }
            }
        } else {
            for (int slot = set->LowerBound(from); slot < kObjectListSize;
                 slot = set->LowerBound(from)) {
                from = slot + 1;
                visit(table.At(slot));
                if (table.Changes() != changes) {
                    changed = true;
                    break;
                }
            }
        }
        if (!changed || from >= kObjectListSize)
            return;
    }
}
// For callers that want only the first object of a class.
OBJECT* FindFirstObjectOfClass(int32_t classId);

// Deletes the first object with both values (after detaching its effect and clearing the local
// player's target on it). 1 when one was deleted, 0 otherwise.
int DeleteObjectByIdAndClass(int32_t objectId, int32_t classId);
