// Ground items: the drop list (114), removals (115, 122), failed pick-ups (13).
#include <cmath>

#include "framework/Log.h"
#include "net/CharParser.h"
#include "net/CharParserDetail.h"
#include "platform/base/Clock.h"

using namespace charparser;

namespace {

// The link must answer true before the keys are compared: a and b start at 0, so without that test
// an object that gave no answer would match the key pair 0, 0.
bool HasKeys(OBJECT* o, int32_t key1, int32_t key2) {
    int32_t a = 0, b = 0;
    return L().npc->GroundItemKeys(o, a, b) && a == key1 && b == key2;
}

// The first ground-item object (slot order) with both keys, null when none.
OBJECT* FindGroundItem(int32_t key1, int32_t key2) {
    ObjectClassIterator it;
    // Each call starts again from the first object, so a caller may delete what it was given and
    // simply search again.
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kGroundItem, it); o;
         o = FindNextObjectOfClass(it))
        if (HasKeys(o, key1, key2))
            return o;
    return nullptr;
}

// Sends the two keys and leaves the other six words 0; ClearGroundItems fills its own words
// because its notice also carries the entry's values and position.
void Notify(int kind, int32_t key1, int32_t key2) {
    int32_t words[8] = {key1, key2, 0, 0, 0, 0, 0, 0};
    L().effect->NotifyGroundItem(kind, words);
}

}  // namespace

void CharParser::RemoveGroundItemEntry(int32_t key1, int32_t key2) {
    // One call removes one entry, the first that matches. The return must follow the erase
    // directly, since the erase invalidates the iterator the loop would advance.
    for (auto it = groundItems_.begin(); it != groundItems_.end(); ++it)
        if ((*it)->key1 == key1 && (*it)->key2 == key2) {
            groundItems_.erase(it);
            return;
        }
}

void CharParser::ClearGroundItems() {
    // An entry without an object in the world goes without a notice. Entries stay in the list
    // during the walk and are cleared together afterwards, which keeps the loop's iterators valid.
    for (auto& e : groundItems_) {
        if (OBJECT* o = FindGroundItem(e->key1, e->key2)) {
            int32_t words[8] = {e->key1, e->key2, e->a, e->b, e->c, 0, 0, 0};
            // The coordinates travel in integer words as their raw float bits; a plain conversion
            // would cut 12.5 to 12.
            std::memcpy(&words[5], &e->x, 4);
            std::memcpy(&words[6], &e->y, 4);
            std::memcpy(&words[7], &e->z, 4);
            L().effect->NotifyGroundItem(122, words);
            DeleteWorldObject(o);
        }
    }
    groundItems_.clear();
}

void CharParser::HandleItemOpcode(uint8_t* p, int len, uint16_t opcode, uint16_t id) {
    switch (opcode) {
        case 114: {
            if (len < 10)
                return;
            OBJECT* dropper = FindObjectById(id);
            const int n = EntriesThatFit(S32(p, 6), len, 10, kDropRecordSize);
            for (int i = 0; i < n; ++i) {
                const uint8_t* rec = p + 10 + i * kDropRecordSize;
                auto e = std::make_unique<GroundItemEntry>();
                e->key1 = S32(rec, 0);
                e->key2 = S32(rec, 4);
                e->a = S32(rec, 8);
                e->b = S32(rec, 12);
                e->c = S32(rec, 16);
                e->x = F32(rec, 20);
                e->z = F32(rec, 28);
                for (int k = 0; k < 5; ++k)
                    e->values[k] = S32(rec, 32 + 4 * k);
                // The height is the dropper's answer cut to a whole number, or 15 when no object
                // has that id; the record's bytes 24 to 27 are not read.
                e->y = dropper ? static_cast<float>(static_cast<int>(
                                     dropper->OnMessage(ParserMessage::kHeightQuery, 0, 0)))
                               : 15.0f;
                e->dropper = id;
                // Any coordinate off the world is a broken drop, not only the one bit pattern
                // the server is known to send: it would become a cell of the terrain's lookup.
                if (!IsWorldCoordinate(e->x) || !IsWorldCoordinate(e->z)) {
                    // The entry is not in the list yet, so leaving the loop body here frees it.
                    TraceStub("item missdrop");
                    continue;
                }
                // This case only lists the drop and makes no object for it.
                e->shown = 0;
                e->dropTime = platform::base::GetTickCount();
                groundItems_.push_back(std::move(e));
            }
            return;
        }
        case 115: {
            if (len < 14)
                return;
            const int32_t k1 = S32(p, 6), k2 = S32(p, 10);
            RemoveGroundItemEntry(k1, k2);
            bool first = true;
            // Deletes every object with this key pair. The loop ends because a deleted object is
            // no longer found by the next search.
            while (OBJECT* o = FindGroundItem(k1, k2)) {
                DeleteWorldObject(o);
                // The hover reset and the notice happen once, and only if an object was there;
                // case 122 does both for each record, with or without an object.
                if (first) {
                    SetHoveredObjectIndex(kNoSlot);
                    Notify(115, k1, k2);
                    first = false;
                }
            }
            return;
        }
        case 122: {
            if (len < 10)
                return;
            // Only records inside the packet are read and zeroed.
            const int n = EntriesThatFit(S32(p, 6), len, 10, 8);
            // With 30 bytes and a count of 5, (30 - 10) / 8 lets 2 records through.
            for (int i = 0; i < n; ++i) {
                uint8_t* rec = p + 10 + 8 * i;
                const int32_t k1 = S32(rec, 0), k2 = S32(rec, 4);
                RemoveGroundItemEntry(k1, k2);
                if (OBJECT* o = FindGroundItem(k1, k2))
                    DeleteWorldObject(o);
                SetHoveredObjectIndex(kNoSlot);
                Notify(122, k1, k2);
                // The keys were copied to k1 and k2 before this wipes them in the caller's buffer.
                std::memset(rec, 0, 8);
            }
            return;
        }
        case 13: {
            // Goes on only for the own character and a value other than 1 at offset 6; 18 bytes
            // cover both keys.
            if (len < 18 || id != OwnObjectId() || S32(p, 6) == 1)
                return;
            if (OBJECT* o = FindGroundItem(S32(p, 10), S32(p, 14)))
                L().npc->ClearPickupRequest(o);
            return;
        }
        default:
            return;
    }
}
