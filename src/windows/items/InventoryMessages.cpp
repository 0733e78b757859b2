// The inventory's server messages: they replace, add, remove, move, count and mark the items of
// the five lists (and the pet's bag), set the money and the weight and answer the durability
// query. Every count and slot the server sends is checked against the bytes received and the
// addressed list's own size before it is used; a bad one is logged and the message dropped.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Cursor.h"
#include "app/SoundMgr.h"
#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/UiHelpers.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

// Fields read from one record: serial at 0, item id at 8, count at 16, option codes at 20, time
// limit at 40, expiry at 80.
constexpr int kRecord = static_cast<int>(kItemSlotRecordSize);
constexpr int kOwnRecordHead = 10;       // 160: header and the record count
constexpr int kOwnRecordSize = 2772;     // the own record with its id
// Byte 132 of the own record: the 4-byte id and 128 further bytes come before the first item
// record.
constexpr int kOwnRecordLookAt = 4 + 128;  // the 29 item records lead the look record
constexpr int kEquipRecords = kEquipSlotTotal + kSecondEquipSlotTotal;
// Serial at 0, id at 8 and a 16-bit count at 16; unlike kRecord there is no room for option codes
// or an expiry.
constexpr int kQuestRecordSize = 20;
// The serial takes bytes 0 to 7 and a 32-bit id bytes 8 to 11; the last two bytes are not read
// here.
constexpr int kBlockedRecordSize = 14;
constexpr int kStackLimitCount = 9999;
// The comparisons are strict, so exactly 20000000000 is still accepted. OnItemAdd refuses a larger
// amount and keeps the old one, while OnMoneyWeight stores it and adds the refusal line.
constexpr uint64_t kMoneyCap = 20000000000ULL;
constexpr int kTextStackRefused = 379, kTextMoneyRefused = 374, kTextRemoved = 244,
              kTextAdded = 243, kTextBreakdown = 4126, kTextWorn = 4125;
constexpr const char* kBreakdownSound = "..\\datas\\sound\\item_breakdown.wav";
constexpr int kTakeOffMessage = 1038, kPutOnMessage = 1037;
constexpr uint64_t kNoResendStackItemId = 1000000995;
constexpr uint64_t kCharmItemId = 1008000026;
constexpr int kTextFactionFirst = 1689, kTextFactionSecond = 1691;
constexpr size_t kItemFactionOff = 72;

// Items whose removal names the faction they belong to.
bool IsFactionItem(uint64_t id) {
    return id == 1008000217 || id == 1000000416 || id == 1000000415 || id == 999000637 ||
           id == 999000638;
}

// The expiring charms whose cleared shortcut the HUD is told of.
bool IsNoticedCharm(uint64_t id) {
    return id == 1008000034 || id == 1008000035 || id == 1008000157;
}

// Null while there is no local player link, so callers must test the result before sending it
// messages.
OBJECT* OwnCharacter() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? player->PlayerObject() : nullptr;
}

// A chat line of the inventory's own words through the scratch text: every text-table entry
// used as a format goes through the checked formatter.
// Returns the line as it was added.
template <typename... Args>
std::string FormattedLine(int colour, const char* format, const Args&... args) {
    // The extra TraceArg(0) keeps the array from having zero length when a call passes no
    // arguments. The count handed to the formatter is sizeof...(Args), so the filler is not
    // counted as an argument.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    FormatTraceText(format ? format : "", list, sizeof...(Args), scratch, MsgTable::kTextSize);
    // Copied out because the scratch entry is shared: the next formatted line overwrites it, while
    // OnItemRemove keeps the returned text in lastRemovalLine.
    std::string line = scratch;
    SystemLine(static_cast<int>(MsgTable::kScratchText2), colour);
    return line;
}

// Tells NewItem which ids carry a look value in their second option code. The ranges include both
// ends.
bool IsLookItem(uint64_t id) {
    if (id == 1100004 || (id >= 1008000304 && id <= 1008000307) ||
        (id >= 1008000331 && id <= 1008000334) || (id >= 1008000887 && id <= 1008000890) ||
        (id >= 1008000894 && id <= 1008000898))
        return true;
    for (uint64_t v : {1008000240ull, 1008000241ull, 1008000242ull, 1008000244ull, 1008000247ull,
                       1008000250ull, 1008000251ull, 1008000309ull, 1008000325ull, 1008000326ull,
                       1008000892ull})
        if (id == v)
            return true;
    return false;
}

// The option codes and the time-limit record at `at` of a record (a ticket's block goes to the
// lottery instead), then the expiry.
void ApplyOptions(ItemClass& item, const uint8_t* codesAt, const uint8_t* limitAt,
                  int32_t expiry) {
    if (item.itemId == kLotteryTicketItemId) {
        if (const auto& f = InventoryWindowLinks().setTicketData)
            f(item, codesAt);
    } else {
        // The codes are 32-bit values packed one after another, so code k starts at byte 4 * k of
        // the block.
        int32_t codes[kItemOptionSlots];
        for (int k = 0; k < kItemOptionSlots; ++k)
            codes[k] = S32(codesAt, 4 * k);
        const ItemExtraInfo extra = ItemExtraInfo::FromBytes(limitAt, kItemExtraInfoSize);
        item.SetOption(codes, &extra);
    }
    // Set for lottery tickets too, whose codes and time limit skip SetOption above.
    item.SetExpireTime(expiry);
}

// Handles the part of a full record after the first 20 bytes; the caller has already used the
// serial, id and count. Messages with another spacing, such as the one of OnItemAdd, must call
// ApplyOptions with their own offsets.
void ApplyRecord(ItemClass& item, const uint8_t* r) {
    ApplyOptions(item, r + 20, r + 40, S32(r, 80));
}

// Builds an item that belongs to the caller until it is put in a list. The codes are used here
// just for the look value; the options themselves are set later through ApplyOptions or
// ApplyRecord.
ItemClass* NewItem(uint64_t id, uint64_t serial, int64_t count, int slot, const uint8_t* codes) {
    ItemClass* item =
        ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
    // The look value is the last three decimal digits of the second code: 12345 gives 345.
    if (IsLookItem(id))
        item->lookValue = S32(codes, 4) % 1000;
    return item;
}

// Deletes the item of a slot and leaves the slot null. A null list is accepted, but the slot must
// lie inside the list, since objects is indexed without a check here.
void Empty(ListCtrl* list, int slot) {
    if (!list)
        return;
    SlotObject* old = list->At(slot);
    // The slot is cleared before the delete, so the list does not point at a destroyed object
    // while the destructor runs.
    list->objects[slot] = nullptr;
    delete old;
}


// 0 EquipList, 1 BagList (the item add and remove messages).
ListCtrl* EquipOrBag(int list) {
    // Null for other values. The add and remove handlers then use the bag's size as the slot
    // bound, because a money message needs no target list.
    return list == 0 ? EquipList : list == 1 ? BagList : nullptr;
}

// The list of a move's list value: 0, 59, 60, 123 by name, any other value the bag.
ListCtrl* MoveList(int list) {
    switch (list) {
        case 0: return EquipList;
        case 59: return FindGrid(59);
        case 60: return FindGrid(GridList::kPetInventory);
        case 123: return SecondEquipList;
        default: return BagList;
    }
}

// The items of a list's first `count` slots, each looked up once.
int ItemsOf(ListCtrl* list, int count, ItemClass** out) {
    // Writes the items found without gaps and returns how many. The output must have room for
    // count pointers; a null list gives 0 and a list shorter than count ends the scan early.
    int n = 0;
    for (int j = 0; list && j < count && j < list->slotCount; ++j)
        if (ItemClass* item = ItemAt(list, j))
            out[n++] = item;
    return n;
}

// Every item of the first `own` entries marks the other entries that carry its serial. The
// entries are sorted by serial so that each run of one serial is seen once: an entry of the run
// is marked when the run holds an own entry other than itself. The same marks as comparing every
// own entry with every entry, without the n x m comparisons of each bag answer.
void MarkSharedSerials(ItemClass* const* items, int own, int all) {
    // Example: own is 2 and the serials are A, B, A. The run of A holds entries 0 and 2 with one
    // own entry; entry 0 is left alone (1 - 1 = 0) and entry 2 is marked (1 - 0 = 1). Two own
    // entries with one serial mark each other. Marks are set here and not cleared.
    struct Entry {
        uint64_t serial;
        int index;
    };
    // A fixed buffer sized for the bag and both equipment lists. A caller passing more items than
    // that would write past its end.
    Entry entries[kBagSlotTotal + kEquipSlotTotal + kSecondEquipSlotTotal];
    for (int j = 0; j < all; ++j)
        entries[j] = {items[j]->serial, j};
    // Sorting loses the original order, which is why each entry carries its index: index < own is
    // what tells an own item from the others.
    std::sort(entries, entries + all, [](const Entry& a, const Entry& b) {
        return a.serial < b.serial;
    });
    for (int first = 0; first < all;) {
        int end = first + 1;
        while (end < all && entries[end].serial == entries[first].serial)
            ++end;
        if (end - first > 1) {
            int owned = 0;
            for (int k = first; k < end; ++k)
                owned += entries[k].index < own;
            // An entry is subtracted from the owned count if it is own itself, so a single own
            // item does not get marked by its own presence.
            for (int k = first; k < end; ++k)
                if (owned - (entries[k].index < own ? 1 : 0) > 0)
                    items[entries[k].index]->unusableMark = 1;
        }
        first = end;
    }
}

}  // namespace

// The bag's items go first in the array, which makes them the own entries. A serial shared between
// bag and equipment therefore marks the equipped copy, and the bag copy is marked when a second
// bag item has that serial too. A serial found just in the equipment lists marks nothing.
void InterInventory::MarkDuplicateSerials() {
    ItemClass* items[kBagSlotTotal + kEquipSlotTotal + kSecondEquipSlotTotal];
    const int bag = ItemsOf(BagList, kBagSlotTotal, items);
    int all = bag + ItemsOf(EquipList, kEquipSlotTotal, items + bag);
    // The running total is the write offset, so the second equipment list follows directly after
    // the first.
    all += ItemsOf(SecondEquipList, kSecondEquipSlotTotal, items + all);
    MarkSharedSerials(items, bag, all);
}

// The same scheme for the pet: its bag supplies the own entries and grid 59 the others. A missing
// grid contributes no items.
void InterInventory::MarkPetDuplicateSerials() {
    ItemClass* items[kPetInventorySlotTotal + kPetEquipSlotTotal];
    const int bag = ItemsOf(FindGrid(GridList::kPetInventory), kPetInventorySlotTotal, items);
    const int all = bag + ItemsOf(FindGrid(59), kPetEquipSlotTotal, items + bag);
    MarkSharedSerials(items, bag, all);
}

// Finds the worst state of the repairable equipment: -1 for nothing to report, 1 for a durability
// from 1 to 100, 0 for one at zero or below. The scan ends at the first 0, so a worn item found
// later cannot replace it: 80 followed by 0 reports 0.
void InterInventory::CheckDurability() {
    int state = -1;
    for (int i = 0; EquipList && i < kEquipSlotTotal && state != 0; ++i) {
        ItemClass* item = ItemAt(EquipList, i);
        if (!item || !item->IsRepairable() || item->GetDurability() > 100)
            continue;
        state = item->GetDurability() > 0 ? 1 : 0;
    }
    // Told of the state on each check, -1 included, so the link also hears when there is nothing
    // left to warn about.
    if (const auto& warn = InventoryWindowLinks().durabilityWarning)
        warn(state);
    if (state == 0) {
        new CSoundSample(kBreakdownSound, nullptr, kSoundKindEffect);
        SystemLine(kTextBreakdown, 12);
    } else if (state == 1) {
        SystemLine(kTextWorn, 12);
    }
}

void InterInventory::AfterContents(bool quickSlots, bool petSlots) {
    // Before the first bag list the bag is empty, and a rebuild would take every item shortcut
    // off the bar for good: the rebuilds wait for the bag.
    if (quickSlots && bagReceived)
        if (const auto& rebuild = HudWindowLinks().rebuildQuickSlots)
            rebuild(nullptr);
    // Does not wait for bagReceived, unlike the quick slot rebuild.
    if (petSlots)
        if (const auto& f = InventoryWindowLinks().refreshPetSlots)
            f();
}

// Routes a message by the opcode at byte 2. Six bytes are the minimum because several handlers
// read the character id at byte 0 before testing their own length; anything beyond the header must
// be checked by the handler.
void InterInventory::OnServerPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    switch (U16(p, 2)) {
        // AfterContents runs here even if the handler dropped the message, as the handlers report
        // no result.
        case 27: OnItemLay(p, length); AfterContents(true, false); break;
        case 34: OnItemRemove(p, length); AfterContents(true, true); break;
        case 35: OnItemAdd(p, length); AfterContents(true, true); break;
        case 38: OnItemsBlocked(p, length); break;
        case 108:
            // This message has no payload read here: weight and money are shown from the values
            // already held.
            ShowWeight(true);
            if (InventoryMoney > kMoneyCap)
                SystemLine(kTextMoneyRefused, 9);
            ShowMoney();
            AfterContents(true, false);
            break;
        case kBagContentsOpcode: OnBagList(p, length); break;
        case 118: OnEquipOptions(p, length); break;
        case 124: OnMoneyWeight(p, length); break;
        case 129: OnQuestList(p, length); break;
        case 130: OnQuestItem(p, length); break;
        case 160: OnEquipLists(p, length); break;
        case kDurabilityAnswerOpcode: OnDurability(p, length); break;
        case 13: CmdItemGetResult(p, length); break;
        case 147: CmdShopTradeResult(p, length); break;
        case 59: UseItemResult(p, length); break;
        case 4104: UseReturnCharm(p, length); break;
        case 327:
        case 6368:
        case 6400:
        case 6423: OnSmallResult(p, length); break;
        case 5652: LimitimeNotice(p, length); break;
        case 4177: OnPetSummonAnswer(p, length); break;
        case 4178: OnPetReturned(p, length); break;
        default: break;
    }
}

// The character id at byte 0 chooses the bag: the own id means the player's bag, another id the
// pet's. Both layouts start their records at byte 14.
void InterInventory::OnBagList(const uint8_t* p, int length) {
    if (U16(p, 0) != OwnCharacterId()) {
        // The pet's bag: 16 records.
        ListCtrl* pet = FindGrid(GridList::kPetInventory);
        if (length < kPetBagContentsSize) {
            LogLine("pet bag list too short : %d", length);
            return;
        }
        for (int i = 0; pet && i < kPetInventorySlotTotal && i < pet->slotCount; ++i) {
            const uint8_t* r = p + 14 + kRecord * i;
            const uint64_t id = U64(r, 8);
            const uint16_t count = U16(r, 16);
            ItemClass* old = ItemAt(pet, i);
            // A pet slot is replaced when its record has a count and another item id; otherwise
            // the item in it stays as it is.
            if (count == 0 || (old && old->itemId == id))
                continue;
            // The new item is complete before Empty deletes the old one; InsertSlot then puts it
            // in the cleared slot.
            ItemClass* item = NewItem(id, U64(r, 0), count, i, r + 20);
            ApplyRecord(*item, r);
            Empty(pet, i);
            pet->InsertSlot(item, i);
        }
        MarkPetDuplicateSerials();
        // Loaded after the records are in the grid, by the pet's name.
        if (const auto& load = InventoryWindowLinks().loadPetSlotFile)
            load(OwnPetInfo().name);
        return;
    }
    // The loop below reads a record for each bag slot with no further length test, so a short
    // message is dropped here, before a slot has changed.
    if (length < kBagContentsSize) {
        LogLine("bag list too short : %d", length);
        return;
    }
    for (int i = 0; BagList && i < kBagSlotTotal; ++i) {
        const uint8_t* r = p + 14 + kRecord * i;
        const uint64_t id = U64(r, 8);
        const uint16_t count = U16(r, 16);
        ItemClass* old = ItemAt(BagList, i);
        // The message describes the whole bag, so an empty record clears its slot.
        if (count == 0 || id == 0) {
            Empty(BagList, i);
            continue;
        }
        // A stack with the same id and count keeps its object and just gets its options and expiry
        // again, which avoids rebuilding unchanged slots on each bag answer.
        if (old && old->itemId == id && old->GetCount() == count) {
            ApplyRecord(*old, r);
            continue;
        }
        ItemClass* item = NewItem(id, U64(r, 0), count, i, r + 20);
        ApplyRecord(*item, r);
        Empty(BagList, i);
        item->SetAltIcon(id, false);
        BagList->InsertSlot(item, i);
    }
    // Opens the gate in AfterContents: from now on other messages may rebuild the quick slots.
    bagReceived = true;
    // The pouch state is the 32-bit value at byte 10, directly before the records.
    if (pouch)
        pouch->SetState(static_cast<int>(U32(p, 10)));
    // Done once the whole bag is in place: replaced slots hold new objects, and the comparison
    // needs the final set of serials.
    MarkDuplicateSerials();
    int held = 0;
    for (int i = 0; BagList && i < kBagSlotTotal; ++i)
        held += BagList->At(i) != nullptr;
    bool rebuilt = false;
    if (const auto& rebuild = HudWindowLinks().rebuildQuickSlots) {
        // The flag is up just for the duration of the rebuild call and must be lowered again right
        // after it.
        QuickSlotRebuildFlag = 1;
        rebuilt = rebuild(nullptr);
        QuickSlotRebuildFlag = 0;
    }
    LogLine("bag contents : %d items%s", held, rebuilt ? ", quick slots rebuilt" : "");
}

// Finds the own record first and changes the lists afterwards, so a message without a complete own
// record leaves the equipment untouched.
void InterInventory::OnEquipLists(const uint8_t* p, int length) {
    if (U16(p, 0) != OwnCharacterId() || length < kOwnRecordHead)
        return;
    const int own = OwnCharacterId();
    const int32_t records = S32(p, 6);
    int pos = kOwnRecordHead;
    const uint8_t* body = nullptr;
    // The own record among the records; the others are the pets' (400 bytes each).
    for (int32_t i = 0; i < records && length - pos >= 4; ++i) {
        // The id decides the length of a record, so records must be walked in order. With a pet
        // record first, the own one starts at 10 + 404 = 414 and needs the message to reach byte
        // 3186. A record cut off by the end stops the walk.
        const bool mine = static_cast<int>(U32(p, pos)) == own;
        const int need = mine ? kOwnRecordSize : 4 + 400;
        if (length - pos < need)
            break;
        if (mine)
            body = p + pos;
        pos += need;
    }
    if (!body)
        return;
    optionTotals[0] = optionTotals[1] = 0;
    int equipped = 0;
    for (int k = 0; k < kEquipRecords; ++k) {
        const uint8_t* r = body + kOwnRecordLookAt + kRecord * k;
        ListCtrl* list = k < kEquipSlotTotal ? EquipList : SecondEquipList;
        // The records of both lists are consecutive: record kEquipSlotTotal is slot 0 of the
        // second list.
        const int slot = k < kEquipSlotTotal ? k : k - kEquipSlotTotal;
        if (!list)
            continue;
        const uint16_t count = U16(r, 16);
        // Emptied before the count is looked at, so a record with count 0 leaves the slot free.
        Empty(list, slot);
        if (count == 0)
            continue;
        const uint64_t id = U64(r, 8);
        ItemClass* item = NewItem(id, U64(r, 0), count, slot, r + 20);
        ApplyRecord(*item, r);
        list->InsertSlot(item, slot);
        ++equipped;
        if (slot == 12)
            SetStackSlotCount(count);
    }
    // The pet button is usable while equipment slot 14 holds something; OnItemLay applies the same
    // rule after a move.
    if (petButton)
        petButton->SetDisable(!EquipList || !EquipList->At(14));
    // Both checks read the finished lists, so they come after the loop.
    MarkDuplicateSerials();
    CheckDurability();
    LogLine("equipment lists : %d items", equipped);
}

// Refreshes the options, time limit and expiry of items already worn; it creates and removes none.
// The length test covers the six header bytes and one record per equipment slot.
void InterInventory::OnEquipOptions(const uint8_t* p, int length) {
    const int id = U16(p, 0);
    if (id >= 40000 || id != OwnCharacterId() || length < 6 + kEquipSlotTotal * kRecord)
        return;
    optionTotals[0] = optionTotals[1] = 0;
    ItemClass* twelve = nullptr;
    for (int k = 0; k < kEquipSlotTotal; ++k) {
        const uint8_t* r = p + 6 + kRecord * k;
        const uint64_t serial = U64(r, 0);
        ItemClass* found = nullptr;
        // Records are matched by serial and not by position, so record k may update an item that
        // sits in another slot.
        for (int s = 0; EquipList && s < kEquipSlotTotal && !found; ++s)
            if (ItemClass* item = ItemAt(EquipList, s); item && item->serial == serial)
                found = item;
        if (!found)
            continue;
        ApplyRecord(*found, r);
        // Slot 12 is judged by the record's position in the message, not by the slot where the
        // item was found.
        if (k == 12)
            twelve = found;
    }
    // A renewed stack item (the arrows of slot 12) while the character's position request still
    // waits for its answer: the request goes again.
    if (twelve && twelve->itemId != kNoResendStackItemId && g_pIFManager &&
        g_pIFManager->m_bBlockDrop)
        if (auto* me = dynamic_cast<Pinokio*>(OwnCharacter()))
            me->RequestDropItem(me->m_dropValue);
}

// Handles three cases: money sets the amount, an occupied slot has its item updated in place, and
// a free slot gets a new item. The 102 bytes reach the end of the expiry at byte 98.
void InterInventory::OnItemAdd(const uint8_t* p, int length) {
    if (length < 102 || S32(p, 6) != 1)
        return;
    // Read as a signed byte: 0xFF becomes -1, for which EquipOrBag gives no list.
    const int list = static_cast<int8_t>(p[34]);
    const int slot = p[35];
    ListCtrl* target = EquipOrBag(list);
    // The slot is checked against the list it addresses, not the bag's size alone.
    const int size = target ? target->slotCount : kBagSlotTotal;
    if (slot >= size || slot > 65) {
        LogLine("NfyItemAdd slot Error :%d", slot);
        return;
    }
    const uint64_t serial = U64(p, 10), id = U64(p, 18), count = U64(p, 26);
    if (count == 0)
        return;
    PlayItemSound(id, OwnCharacter());
    if (id == kMoneyItemId) {
        if (count > kMoneyCap) {
            SystemLine(kTextMoneyRefused, 9);
            return;
        }
        // The server sends the new amount: it is set, not added.
        InventoryMoney = count;
        ShowMoney();
        return;
    }
    // 9999 is accepted and 10000 refused. The test follows the money branch, since money has its
    // own, far larger cap.
    if (count > static_cast<uint64_t>(kStackLimitCount)) {
        SystemLine(kTextStackRefused, 9);
        return;
    }
    // Tested this late because money above is handled without a list.
    if (!target)
        return;
    // The item keeps its object and options; just the serial and count are replaced.
    if (ItemClass* item = ItemAt(target, slot)) {
        if (item->count == 0)
            return;
        item->serial = serial;
        item->count = static_cast<int64_t>(count);
        if (id >= 1000000321 && id <= 1000000328) {
            // Shows the change in the third option code, at byte 50: a stored 30 and a new 45 give
            // 15. The line must come before the next statement, which overwrites the old value.
            FormattedLine(9, MainText(3133), S32(p, 42 + 8) - item->recValue412);
            item->recValue412 = static_cast<uint32_t>(S32(p, 42 + 8));
        }
        if (list == 0 && slot == 12)
            SetStackSlotCount(static_cast<int>(count));
        return;
    }
    if (id >= 1000000065 && id <= 1000000068)
        SendGameOptionsRequest();
    ItemClass* item = NewItem(id, serial, static_cast<int64_t>(count), slot, p + 42);
    item->SetAltIcon(id, false);
    // The expiry follows the time limit block by 36 bytes here (62 to 98) but by 40 in a full
    // record (40 to 80), so ApplyRecord cannot be used on this message.
    ApplyOptions(*item, p + 42, p + 62, S32(p, 98));
    target->InsertSlot(item, slot);
    LogLine("item added : list %d slot %d item %" PRIu64 " count %" PRIu64, list, slot, id, count);
    if (id >= 800000046 && id <= 800000049)
        FormattedLine(9, MainText(3215), item->name);
}

// The count at byte 22 is what remains, not what was taken: zero removes the item, another value
// becomes the new count. The minimum of 30 bytes covers the value at byte 26 that is passed on for
// the charm.
void InterInventory::OnItemRemove(const uint8_t* p, int length) {
    if (length < 30)
        return;
    const int list = static_cast<int8_t>(p[6]);
    const int slot = p[7];
    ListCtrl* target = EquipOrBag(list);
    const int size = target ? target->slotCount : kBagSlotTotal;
    if (slot >= size || slot > 65) {
        LogLine("NfyItemRemove slot Error :%d", slot);
        return;
    }
    const uint64_t id = U64(p, 10);
    const int reason = p[18];
    const int32_t newCount = S32(p, 22);
    if (reason == 0)
        return;
    ItemClass* item = ItemAt(target, slot);
    if (id == 1000000867)
        if (ItemClass* bagItem = ItemAt(BagList, slot))
            FormattedLine(12, "%s%s %s", bagItem->name, bagItem->factionLabel1,
                          MainText(kTextRemoved));
    if (newCount != 0) {
        if (!item)
            return;
        // Taken before the count is overwritten: 10 held and 7 remaining gives 3 lost.
        const int64_t lost = item->count - newCount;
        if (id == 1000000714)
            FormattedLine(9, MainText(3519), item->name, lost);
        if (reason == 100)
            FormattedLine(9, MainText(3913), item->name, lost);
        item->count = newCount;
        return;
    }
    if (reason == 2 && item) {
        // The first option's kind chooses which recovery value the HUD clears: 100 or 201 the
        // first, 101 or 202 the second.
        const int kind = item->options[0].kind;
        if (const auto& clear = HudWindowLinks().clearRecoveryValue) {
            if (kind == 100 || kind == 201)
                clear(1);
            else if (kind == 101 || kind == 202)
                clear(2);
        }
        if (!WindowBusyFlag) {
            // The text is also kept in lastRemovalLine, and while WindowBusyFlag is set neither
            // the chat line nor the stored one changes.
            lastRemovalLine = FormattedLine(9, "%s%s %s", item->name, item->factionLabel1,
                                            MainText(kTextRemoved));
        }
        // A PC-room item's shortcut goes with it (shortcuts point at bag slots).
        if (item->optionStyle >= 128 && (item->optionStyle & 0x80) != 0 && target == BagList) {
            ShortcutRecord* table = ShortcutTable();
            for (int k = 0; k < kShortcutCount; ++k) {
                ShortcutRecord& r = table[k];
                // A shortcut must agree in kind, bag slot and item id. The loop stops at the first
                // match, so one shortcut is cleared per removal.
                if (r.kind != 0 || r.sourceSlot != slot || r.id != item->itemId)
                    continue;
                r = ShortcutRecord{};
                if (IsNoticedCharm(item->itemId))
                    expiredCharmShortcut = k;
                break;
            }
        }
    }
    if (id == 1000000263 && item)
        FormattedLine(9, "%s %s", item->name, MainText(kTextRemoved));
    // The name comes from the item table and not from the slot, so this line appears even when the
    // slot is already empty.
    if (IsFactionItem(id))
        if (const ItemRecord* rec = FindItemRecord(id)) {
            const int faction = rec->U8(kItemFactionOff);
            if (faction == 1 || faction == 2) {
                const std::string name(rec->Name());
                FormattedLine(9, "%s%s %s", name.c_str(),
                              MainText(faction == 1 ? kTextFactionFirst : kTextFactionSecond),
                              MainText(kTextRemoved));
            }
        }
    // Kept after the messages and the shortcut search, which still read the item; Empty deletes
    // it.
    Empty(target, slot);
    if (id == kCharmItemId)
        if (const auto& charm = InventoryWindowLinks().charmUsedUp)
            charm(S32(p, 26));
}

// Carries out a move the server has decided: both slots are emptied, the stacks are swapped,
// merged or split, and the results are put back. The character hears of items taken off before the
// insertion and of items put on after it. The 110 bytes reach the end of the expiry at byte 106.
void InterInventory::OnItemLay(const uint8_t* p, int length) {
    if (length < 110 || S32(p, 6) <= 0)
        return;
    const int fromList = static_cast<int8_t>(p[10]), fromSlot = p[11];
    const int toList = static_cast<int8_t>(p[12]), toSlot = p[13];
    const int32_t amount = S32(p, 14);
    // These list values have no case in MoveList and would otherwise be treated as the bag.
    if ((fromList == 8 && toList == 8) || (fromList == 9 && toList == 9))
        return;
    ListCtrl* from = MoveList(fromList);
    ListCtrl* to = MoveList(toList);
    // Each slot is checked against the list it addresses.
    if (!from || fromSlot >= from->slotCount) {
        LogLine("ItemLay from slot error: %d", fromSlot);
        return;
    }
    if (!to || toSlot >= to->slotCount) {
        LogLine("ItemLay to slot error: %d", toSlot);
        return;
    }
    OBJECT* me = OwnCharacter();
    if (!me)
        return;
    // Whatever the cursor carries is let go once the server has placed the items.
    if (Cursor* hand = TheCursor())
        PostObjectMessage(hand, kCursorMsgDragEnd, 0, 0);
    ItemClass* moved = ItemAt(from, fromSlot);
    ItemClass* other = ItemAt(to, toSlot);
    // Both slots are released without deleting, so from here moved and other are the sole holders
    // in this method: each must be inserted again or deleted.
    from->objects[fromSlot] = nullptr;
    to->objects[toSlot] = nullptr;
    if (moved)
        moved->SetAltIcon(moved->itemId, false);
    if (other)
        other->SetAltIcon(other->itemId, false);
    if (from == EquipList)
        me->OnMessage(kTakeOffMessage, fromSlot, 0);
    if (to == EquipList && other)
        me->OnMessage(kTakeOffMessage, toSlot, 0);

    ListCtrl* petBag = FindGrid(GridList::kPetInventory);
    // Stacks merge or split just for moves between the bag and the pet's bag and from the pet's
    // bag to the equipment. Other moves swap the two slots whole.
    const bool countable = (from == BagList && to == petBag && petBag) ||
                           (from == petBag && petBag && (to == BagList || to == EquipList));
    // The plain case is a swap; if the target was empty, other is null and the source slot stays
    // empty.
    ItemClass* intoFrom = other;
    ItemClass* intoTo = moved;
    if (countable && moved && other && moved->itemId == other->itemId) {
        // Merging 4 from a stack of 10 into one of 5 gives 9 in the target and returns 6 to the
        // source. Moving the full 10 leaves the source at 0, and its object is deleted.
        other->count += amount;
        moved->count -= amount;
        intoTo = other;
        intoFrom = moved->count > 0 ? moved : nullptr;
        // moved must not be used after this point; the code below works with intoFrom and intoTo.
        if (!intoFrom)
            delete moved;
    } else if (countable && moved && !other && amount > 0 && amount < moved->count) {
        // Splitting 4 from a stack of 10: the new object holds the 6 that stay behind with the old
        // serial, while moved carries 4 and takes the serial from byte 18. An amount equal to the
        // whole count does not come here and moves the stack as it is.
        auto* rest = ItemClass::ItemClassFromId(moved->itemId, moved->serial,
                                                moved->count - amount,
                                                static_cast<uint16_t>(fromSlot));
        // The factory is given just id, serial, count and slot, so the options and time limit are
        // copied over by hand.
        std::memcpy(rest->options, moved->options, sizeof rest->options);
        rest->extraInfo = moved->extraInfo;
        moved->count = amount;
        moved->serial = U64(p, 18);
        intoFrom = rest;
    }
    if (intoFrom)
        from->InsertSlot(intoFrom, fromSlot);
    if (intoTo)
        to->InsertSlot(intoTo, toSlot);
    const auto wear = [&](ListCtrl* list, ItemClass* item, int slot) {
        if (!item || list != EquipList)
            return;
        PlayItemSound(item->itemId, me);
        // The message carries a pointer into the packet, which is valid only as long as the
        // packet's bytes are.
        me->OnMessage(kPutOnMessage, slot, reinterpret_cast<intptr_t>(p + 18));
        item->SetExpireTime(S32(p, 106));
    };
    wear(to, intoTo, toSlot);
    // A swap that starts at the equipment can put the other item on in the source slot, so both
    // ends are tried.
    wear(from, intoFrom, fromSlot);
    if (to == EquipList && toSlot == 12 && intoTo)
        SetStackSlotCount(static_cast<int>(intoTo->count));
    else if (from == EquipList && fromSlot == 12 && S32(p, 6) != 2)
        SetStaticText(stackLabel, false, "");
    if (petButton)
        petButton->SetDisable(!EquipList || !EquipList->At(14));
    // A move inside one list does not change which items are worn, so the warning is not repeated.
    if (from != to)
        CheckDurability();
    LogLine("item moved : list %d slot %d to list %d slot %d", fromList, fromSlot, toList,
            toSlot);
}

void InterInventory::OnItemsBlocked(const uint8_t* p, int length) {
    if (length < 9)
        return;
    const int selector = p[6];
    // Three entries need 9 + 3 * 14 = 51 bytes. A negative count is refused before it can shrink
    // that sum.
    const int16_t count = static_cast<int16_t>(U16(p, 7));
    // The count is bounded by the bytes that came.
    if (count < 0 || 9 + count * kBlockedRecordSize > length) {
        LogLine("blocked items over : %d", count);
        return;
    }
    // Runs before the selector is examined, so duplicates are marked even when the message
    // addresses neither list.
    MarkDuplicateSerials();
    ListCtrl* list = selector == 1 ? BagList : selector == 2 ? EquipList : nullptr;
    if (!list)
        return;
    for (int k = 0; k < count; ++k) {
        const uint8_t* r = p + 9 + kBlockedRecordSize * k;
        const uint64_t serial = U64(r, 0);
        // The id has 32 bits in this message and is widened for the comparison with the item's
        // 64-bit id.
        const int64_t id = S32(r, 8);
        for (int s = 0; s < list->slotCount; ++s)
            if (ItemClass* item = ItemAt(list, s);
                item && static_cast<int64_t>(item->itemId) == id && item->serial == serial)
                item->unusableMark = 1;
    }
}

// Replaces the whole quest list. The count and length tests come before the clearing, so a refused
// message leaves the old items in place. Five records need 10 + 5 * 20 = 110 bytes.
void InterInventory::OnQuestList(const uint8_t* p, int length) {
    if (length < 10 || !QuestItemList)
        return;
    const int32_t count = S32(p, 6);
    if (count > kQuestItemSlotTotal || count < 0) {
        LogLine("PAGE_QUEST over : %d", count);
        return;
    }
    if (10 + count * kQuestRecordSize > length) {
        LogLine("PAGE_QUEST short : %d", length);
        return;
    }
    for (int i = 0; i < kQuestItemSlotTotal; ++i)
        Empty(QuestItemList, i);
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = p + 10 + kQuestRecordSize * i;
        const uint64_t id = U64(r, 8);
        const uint16_t n = U16(r, 16);
        // Skipped records do not shift the later ones: record i belongs to slot i, and a skipped
        // slot stays empty.
        if (id == 0)
            continue;
        if (n >= 10000) {
            SystemLine(kTextStackRefused, 9);
            continue;
        }
        QuestItemList->InsertSlot(NewItem(id, U64(r, 0), n, i, r), i);
    }
    LogLine("quest items : %d", count);
}

void InterInventory::OnQuestItem(const uint8_t* p, int length) {
    if (length < 24 || !QuestItemList)
        return;
    const uint64_t serial = U64(p, 6), id = U64(p, 14);
    const uint16_t count = U16(p, 22);
    // The id range chooses just the wording of the refusals below, not how the item is handled.
    const bool quest = id >= 890000000 && id <= 899999999;
    if (count > kStackLimitCount) {
        SystemLine(quest ? 3455 : kTextStackRefused, 9);
        return;
    }
    int firstEmpty = -1;
    for (int i = 0; i < kQuestItemSlotTotal && firstEmpty < 0; ++i)
        if (!QuestItemList->At(i))
            firstEmpty = i;
    if (firstEmpty < 0 || serial == ~0ULL) {
        SystemLine(quest ? 3454 : 227, 9);
        return;
    }
    if (count == 0) {
        // A serial of 0 stands for no particular stack: each item with the id is removed. With
        // another serial the stack must match it as well.
        for (int i = 0; i < kQuestItemSlotTotal; ++i)
            if (ItemClass* item = ItemAt(QuestItemList, i);
                item && item->itemId == id && (serial == 0 || item->serial == serial)) {
                // Written before Empty, which deletes the item whose name it uses.
                FormattedLine(12, "%s%s %s", item->name, item->factionLabel1,
                              MainText(kTextRemoved));
                Empty(QuestItemList, i);
            }
        return;
    }
    if (const auto& push = InventoryWindowLinks().pushItemProgress)
        push(id, count);
    for (int i = 0; i < kQuestItemSlotTotal; ++i) {
        ItemClass* item = ItemAt(QuestItemList, i);
        if (!item || item->itemId != id || item->serial != serial)
            continue;
        const int64_t old = item->count;
        // The count is the new total. Going from 8 to 5 shows the 3 removed; going from 5 to 8
        // shows the total 8, except for item 900000600, which shows the 3 added.
        if (old > count)
            FormattedLine(12, "%s(%lld)%s %s", item->name, static_cast<long long>(old - count),
                          item->factionLabel1, MainText(kTextRemoved));
        else if (id == 900000600)
            FormattedLine(12, "%s(%lld)%s %s", item->name, static_cast<long long>(count - old),
                          item->factionLabel2, MainText(kTextAdded));
        else
            FormattedLine(12, "%s(%lld)%s %s", item->name, static_cast<long long>(count),
                          item->factionLabel2, MainText(kTextAdded));
        item->count = count;
        return;
    }
    ItemClass* item = NewItem(id, serial, count, firstEmpty, p);
    QuestItemList->InsertSlot(item, firstEmpty);
    FormattedLine(12, "%s%s %s", item->name, item->factionLabel2, MainText(kTextAdded));
}

// Sets money, weight and weight limit to the server's values and redraws them. The 22 bytes reach
// the end of the limit at byte 18.
void InterInventory::OnMoneyWeight(const uint8_t* p, int length) {
    if (U16(p, 0) != OwnCharacterId() || length < 22)
        return;
    InventoryMoney = U64(p, 6);
    InventoryWeight = static_cast<uint16_t>(S32(p, 14));
    InventoryWeightLimit = static_cast<uint16_t>(U32(p, 18));
    ShowWeight(false);
    if (InventoryMoney > kMoneyCap)
        SystemLine(kTextMoneyRefused, 9);
    ShowMoney();
    LogLine("money and weight : %" PRIu64 " %u / %u", InventoryMoney, unsigned{InventoryWeight},
            unsigned{InventoryWeightLimit});
}

// One signed 16-bit durability per equipment slot, in slot order from byte 6. Values for empty
// slots and for items that cannot be repaired are passed over.
void InterInventory::OnDurability(const uint8_t* p, int length) {
    if (length < 6 + 2 * kEquipSlotTotal)
        return;
    for (int i = 0; i < kEquipSlotTotal; ++i)
        if (ItemClass* item = ItemAt(EquipList, i); item && item->IsRepairable())
            item->SetDurability(static_cast<int16_t>(U16(p, 6 + 2 * i)));
    // Called after the loop so that the warning reflects the whole set and appears at most once
    // per answer.
    CheckDurability();
}
