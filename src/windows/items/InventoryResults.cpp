// The inventory's answers about gained items, shop trades and item use: each changes the lists
// and puts its chat line, voice or look change. Every field is read within the bytes received
// (a message too short for its fields is dropped), every slot is checked against the list it
// addresses, and every text-table entry used as a format goes through the checked formatter.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "character/Pinokio.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/MessageUnit.h"
#include "windows/manager/HudLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterItemReg.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/items/ItemWorldValues.h"
#include "windows/slots/BuffIcons.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "framework/LinkTables.h"

// Decodes item messages by fixed byte offsets and brings EquipList, BagList, the pet inventory
// grid and InventoryMoney in line with them. Each message handler stands on its own: a refusal
// ends in a text line and sometimes a voice, while an accepted result works through the shared
// helpers NewItem, Empty and Formatted. The lists own their items, so whatever a line needs from
// an item is taken before Empty deletes it. The gain, trade and use handlers finish with
// AfterContents, which their early returns skip. Other windows are reached through the callbacks
// in ItemResultLinks, tested before they are called. SendItemOperation works in the opposite
// direction and builds a request.
int32_t CharmUseSlot = 0;

// The set is built on the first call, so code that fills in links during static initialisation
// gets a constructed object whatever order the source files start in.
ItemResultLinkSet& ItemResultLinks() {
    static ItemResultLinkSet links;
    return links;
}

namespace {

using S = InterfaceWindowSlot;
using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

// Largest stack a shop trade may leave in a bag or pet slot: 9990 held plus 9 more is accepted,
// plus 10 is refused.
constexpr int kCountLimit = 9999;
// Upper bound for money held and for a trade's count. It is far below the 64-bit limit, so adding
// two bounded values cannot overflow.
constexpr int64_t kMoneyCap = 20000000000LL;
// Highest slot index accepted from the gain, purchase and use messages; counting from 0 this
// matches a bag of 66 slots.
constexpr int kMaxSlot = 65;
constexpr int kTextStackRefused = 379, kTextMoneyRefused = 374;
constexpr uint32_t kBuffCoolMs = 100000000;
// Top bit of the result byte in UseItemResult. A byte of 0x81 means result 1 with the flag set.
constexpr uint8_t kKeepFlag = 0x80;

using item_values::Map;
using item_values::Own;

// Returns null while there is no player link. Callers that need a Pinokio pass the result straight
// to dynamic_cast, which turns null into null, so one test covers both cases.
OBJECT* OwnObject() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? player->PlayerObject() : nullptr;
}

// Takes the number of a text entry, not the text itself. Without an interface manager the line is
// dropped.
void Line(int text, int colour = 9) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// A line through the scratch text 1023, formatted with the checked formatter.
template <typename... Args>
void Formatted(int colour, const char* format, const Args&... args) {
    // The extra TraceArg(0) keeps the array from having zero length when there are no arguments.
    // The count passed on leaves it out, so it is never offered to the format.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    // Each call overwrites the same scratch entry, so the line has to be put before the next call
    // formats its own text.
    char* scratch = MainTextTable().GetText(MsgTable::kScratchText2);
    FormatTraceText(format ? format : "", list, sizeof...(Args), scratch, MsgTable::kTextSize);
    Line(static_cast<int>(MsgTable::kScratchText2), colour);
}

// Returns an owned string, so several results can stand in one Formatted call without sharing a
// buffer.
std::string Thousands(int64_t v) {
    char buf[40];
    FormatThousands(v, buf, sizeof buf);
    return buf;
}

// Removes and deletes the item in a slot. A null list or a slot outside the list is ignored, and
// an already empty slot is harmless because deleting null does nothing. Pointers to the item that
// the caller still holds are dangling afterwards.
void Empty(ListCtrl* list, int slot) {
    if (!list || slot < 0 || slot >= list->slotCount)
        return;
    SlotObject* old = list->At(slot);
    // The slot is cleared before the delete, so the list never holds a pointer to a freed item.
    list->objects[slot] = nullptr;
    delete old;
}

// The item table's name of an id and its faction label (three characters at most).
struct NameAndFaction {
    std::string name, faction;
};
// Serves lines about items that are not in a list here, such as another member's gain. The name
// stays empty when the id has no record. The faction label is read from a temporary item, which
// this function must delete itself.
NameAndFaction Describe(uint64_t id) {
    NameAndFaction out;
    if (const ItemRecord* r = FindItemRecord(id))
        out.name = std::string(r->Name());
    ItemClass* probe = ItemClass::ItemClassFromId(id, 0, 1, 0);
    out.faction = std::string(probe->factionLabel2).substr(0, 3);
    delete probe;
    return out;
}

void Voice(int n) {
    drop::PlayOwnVoice(n);
}

void ItemSound(uint64_t id) {
    PlayItemSound(id, OwnObject());
}

// Both ends belong to the range.
bool InRange(uint64_t id, uint64_t a, uint64_t b) {
    return id >= a && id <= b;
}

bool OneOf(uint64_t id, std::initializer_list<uint64_t> ids) {
    for (uint64_t v : ids)
        if (v == id)
            return true;
    return false;
}

// Ids whose in-use marks are cleared together by ClearReturnCharmMarks.
bool IsReturnCharm(uint64_t id) {
    return OneOf(id, {1007000002, 1007000003, 1007000020, 1007000021, 1007000023, 1700001,
                      1700002, 1700003});
}

// Ids for which UseItemResult answers results 2 and 3 with text 1557 and stops, ahead of its
// general handling of result 3.
bool IsNoRepeat(uint64_t id) {
    return OneOf(id, {1000000011, 1000000012, 1000000089, 1008000018, 1008000019, 1008000046,
                      1008000047, 1008000055, 1008000082, 1008000100, 1008000104, 1008000105,
                      1008000162, 1008000163, 1008000176, 1008000177, 1008000182, 1008000185,
                      1008000197});
}

// Ids that get no "used" line in UseItemResult, and text 391 in place of 1394 when the result is
// 4.
bool IsSilent(uint64_t id) {
    return id == 1008000237 || InRange(id, 1008000261, 1008000300);
}

// Look items: NewItem and UseItemResult keep a lookValue for them, and a successful use may swap
// the weapon add-on.
bool IsLook(uint64_t id) {
    if (id == 1100004 || InRange(id, 1008000304, 1008000307) ||
        InRange(id, 1008000331, 1008000334) || InRange(id, 1008000887, 1008000890) ||
        InRange(id, 1008000894, 1008000898))
        return true;
    return OneOf(id, {1008000240, 1008000241, 1008000242, 1008000244, 1008000247, 1008000250,
                      1008000251, 1008000309, 1008000325, 1008000326, 1008000892});
}

// The weapon add-on number of a look item.
int LookAddOnNumber(uint64_t id) {
    // The tests run from specific to general, and an id matched by none of them gets 1. Within the
    // range 1008000331 to 1008000334, for example, 331 falls through to 1, 332 gives 2, and 333
    // and 334 give 3.
    if (OneOf(id, {1008000250, 1008000251, 1008000332}))
        return 2;
    if (InRange(id, 1008000304, 1008000307) || OneOf(id, {1008000309, 1008000333, 1008000334}))
        return 3;
    if (OneOf(id, {1008000325, 1008000326}))
        return 4;
    return 1;
}

// The options and time limit of a message, then the expiry, as the contents messages apply them.
void ApplyOptions(ItemClass& item, const uint8_t* codesAt, const uint8_t* limitAt,
                  int32_t expiry) {
    // The codes lie in the message as consecutive 4-byte values. The caller must have checked that
    // the message is long enough for all of them and for the kItemExtraInfoSize bytes at limitAt.
    int32_t codes[kItemOptionSlots];
    for (int k = 0; k < kItemOptionSlots; ++k)
        codes[k] = S32(codesAt, 4 * k);
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(limitAt, kItemExtraInfoSize);
    item.SetOption(codes, &extra);
    item.SetExpireTime(expiry);
}

// Builds an item from message fields. The caller owns it until it is handed to a list with
// InsertSlot. The pointers codes and limit must lie in a message whose length has already been
// checked.
ItemClass* NewItem(uint64_t id, uint64_t serial, int64_t count, int slot, const uint8_t* codes,
                   const uint8_t* limit, int32_t expiry, bool altIcon) {
    ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
    if (altIcon)
        item->SetAltIcon(id, false);
    ApplyOptions(*item, codes, limit, expiry);
    // For look items the second option code also carries the look in its last three decimal
    // digits: a code of 200037 gives 37.
    if (IsLook(id))
        item->lookValue = S32(codes, 4) % 1000;
    return item;
}

// The used line's own texts that replace it (step 15): 0 when the item has none.
int64_t StatusTextValue(uint64_t id) {
    // The five ids step by ten: 1000000286 gives 10 and 1000000290 gives 50.
    if (InRange(id, 1000000286, 1000000290))
        return static_cast<int64_t>(id - 1000000285) * 10;
    // A result of 0 tells UseItemResult to keep its ordinary line, so an id listed here needs a
    // value other than zero.
    switch (id) {
        case 1000000282: return 60;
        case 1000000291: return 70;
        case 1000000293: return 80;
        case 1000000294: return 90;
        case 1000000299: return 100;
        case 1000000275: return 1000;
        default: return 0;
    }
}

// Clears the mark on every return charm in the bag and the pet inventory, not just on the one an
// answer names. A list that does not exist is skipped by the loop condition.
void ClearReturnCharmMarks() {
    for (ListCtrl* list : {BagList, FindGrid(GridList::kPetInventory)})
        for (int s = 0; list && s < list->slotCount; ++s)
            if (ItemClass* item = ItemAt(list, s); item && IsReturnCharm(item->itemId))
                item->inUseMark = 0;
}


// The own character's weapon part takes the add-on of a look item.
void AttachLookAddOn(uint64_t id) {
    // The swap needs the own character as a Pinokio, its model instance and the add-on manager. If
    // one of them is absent the look is left as it is, and the rest of the use answer still runs.
    auto* me = dynamic_cast<Pinokio*>(OwnObject());
    D3DAddOn* addOns = AddOnManager();
    if (!me || !me->m_instance || !addOns)
        return;
    const std::string name = LookAddOnFileName(id, ClassLetter(me->m_look.classIndex));
    LogLine("look add-on : %s", name.c_str());
    addOns->SwapWeapon(*me->m_instance, name);
}

}  // namespace

// The weapon add-on's file name of a look item for a class letter (the tests read it).
std::string LookAddOnFileName(uint64_t itemId, char classLetter) {
    char name[32];
    // The number is padded to three digits: item 1008000250 with class letter A gives
    // M_WCA002.mdl.
    std::snprintf(name, sizeof name, "M_WC%c%03d.mdl", classLetter, LookAddOnNumber(itemId));
    return name;
}

// Handles a gain in stages: refusals, another party member's gain, then the own gain as money,
// equipment stack or bag item. For a stack that already exists the message's count is the new
// total, so the amount gained is worked out as a difference.
void InterInventory::CmdItemGetResult(const uint8_t* p, int length) {
    // The fixed fields end at byte 106. The name that follows is present just for another member's
    // gain and is checked separately there.
    if (length < 106)
        return;
    const int32_t result = S32(p, 6);
    const int header = U16(p, 0);
    const int own = Own();
    if (result != 1) {
        struct Answer {
            int result, text, voice;
        };
        // Columns are result, text number and voice number, where voice 0 means none. A result
        // missing from the table is dropped without a line.
        static constexpr Answer kAnswers[] = {
            {2, 219, 23}, {3, 220, 24}, {4, 221, 0},   {5, 222, 25},   {6, 374, 0},
            {7, 922, 0},  {8, 2171, 0}, {9, 2424, 0},  {10, 207, 0},   {11, 2548, 0},
            {12, 2420, 0}, {99, 782, 28}, {100, 1675, 0}};
        for (const Answer& a : kAnswers)
            if (a.result == result) {
                // For result 99 the voice comes before the text; the other voiced results put the
                // text first.
                if (a.voice && result == 99)
                    Voice(a.voice);
                Line(a.text);
                if (a.voice && result != 99)
                    Voice(a.voice);
            }
        return;
    }
    const uint64_t serial = U64(p, 10), id = U64(p, 18);
    const int64_t count = static_cast<int64_t>(U64(p, 26));
    const int list = static_cast<int8_t>(p[34]);
    const int slot = p[35];
    // This runs ahead of the slot, list and count checks, so on this map it happens even for a
    // gain that those checks then drop.
    if (header == own && Map() == 24000) {
        Line(2537);
        if (auto* chat = g_pIFManager ? dynamic_cast<InterChat*>(g_pIFManager->Window(S::kInterChat))
                                      : nullptr)
            chat->ClearTimer15();
    }
    // From here the message concerns someone else, so it may only produce a line; the own lists
    // and money must stay untouched.
    if (header != own) {
        // Another party member's gain: the name is bounded by its 15 bytes.
        if (length < 121 || !(ChatWorld().inParty && ChatWorld().inParty()))
            return;
        // strnlen stops at 15 bytes, so a name that fills the field without a terminating zero is
        // still read within the message.
        const std::string name(reinterpret_cast<const char*>(p + 106), strnlen(reinterpret_cast<const char*>(p + 106), 15));
        if (name.empty())
            return;
        const NameAndFaction d = Describe(id);
        Formatted(9, "%s%s %s%s %s", name, MainText(293), d.name, d.faction, MainText(243));
        return;
    }
    if (slot > kMaxSlot) {
        LogLine("CmdItemGetResult slot Error : %d ", slot);
        return;
    }
    // For list 60 the gain is announced but no list is changed here.
    if (list == 60) {
        const NameAndFaction d = Describe(id);
        Formatted(9, "%s%s %s", d.name, d.faction, MainText(217));
        return;
    }
    if (count == 0)
        return;
    // Money comes as an item id with a signed count: a negative count is a loss and takes text 216
    // in place of 215.
    if (id == kMoneyItemId) {
        // Both terms are bounded before they are added: the sum cannot overflow.
        const bool bounded = count >= -kMoneyCap && count <= kMoneyCap &&
                             InventoryMoney <= static_cast<uint64_t>(kMoneyCap);
        // The value -1 marks terms outside the bounds, so the single test below refuses them
        // together with a negative balance and one above the cap. Holding 300 and losing 500 gives
        // -200, which is refused as well.
        const int64_t money = bounded ? static_cast<int64_t>(InventoryMoney) + count : -1;
        if (money < 0 || money > kMoneyCap) {
            Line(kTextMoneyRefused);
            return;
        }
        // The line shows the amount without its sign, since the choice of text already tells gain
        // from loss.
        Formatted(9, "%s%s", Thousands(count < 0 ? -count : count),
                  MainText(count < 0 ? 216 : 215));
        InventoryMoney = static_cast<uint64_t>(money);
        ShowMoney();
        ItemSound(kMoneyItemId);
        return;
    }
    // Tested after the money branch, because money amounts may well exceed the stack limit.
    if (count >= 10000 || count < 0) {
        Line(kTextStackRefused);
        return;
    }
    ListCtrl* target = list == 0 ? EquipList : BagList;
    if (list == 0) {
        // Slot 12 is the one equipment slot that holds a stack; a gain for another equipment slot
        // is ignored.
        if (slot != 12)
            return;
        ItemClass* item = ItemAt(EquipList, 12);
        if (!item)
            return;
        // The line is put before the count is stored, because the gain is the difference from the
        // old count: 100 held and 150 in the message shows 50.
        Formatted(9, "%s%s %s%s", item->name, item->factionLabel2,
                  std::to_string(count - item->count), MainText(218));
        SetStackSlotCount(static_cast<int>(count));
    } else if (ItemClass* item = ItemAt(target, slot)) {
        // The old count is needed for the difference and so is read before it is replaced. The
        // count in the message is the whole stack: 10 held and 15 received means 5 gained.
        const int64_t gained = count - item->count;
        item->count = count;
        item->serial = serial;
        item->SetExpireTime(S32(p, 98));
        // The test is on the new total, so the form without a number is used when the stack now
        // stands at one.
        if (count == 1)
            Formatted(9, "%s%s %s", item->name, item->factionLabel2, MainText(217));
        else
            Formatted(9, "%s%s %s%s", item->name, item->factionLabel2, Thousands(gained),
                      MainText(218));
    } else {
        if (!target)
            return;
        ItemClass* fresh = NewItem(id, serial, count, slot, p + 42, p + 62, S32(p, 98), true);
        // The list takes over the item here, and the pointer stays in use for the line below.
        target->InsertSlot(fresh, slot);
        if (id == 1008000238 || id == 1008000315)
            Formatted(12, MainText(3195), fresh->name);
        else if (count == 1)
            Formatted(9, "%s%s %s", fresh->name, fresh->factionLabel2, MainText(217));
        else
            Formatted(9, "%s%s %s%s", fresh->name, fresh->factionLabel2, Thousands(count),
                      MainText(218));
    }
    // Reached by bag gains and the slot 12 stack; the money branch plays its sound and returns by
    // itself.
    ItemSound(id);
    AfterContents(true, false);
}

// Applies the answer to a trade of kind 1 to 8. Unlike a gain message, the count here is the
// amount traded, so it is added to or taken from the held stack. Cases that break out of the
// switch go on to AfterContents, while those that return skip it.
void InterInventory::CmdShopTradeResult(const uint8_t* p, int length) {
    // The last field read is the 4-byte value at 134, which ends at byte 138. Messages addressed
    // to another character are dropped here as well.
    if (length < 138 || U16(p, 0) != Own())
        return;
    const int32_t kind = S32(p, 6), result = S32(p, 10);
    const uint64_t id = U64(p, 14);
    // A count is an item count or a money amount: anything above the money cap is no count at
    // all, and the sums below stay far inside 64 bits.
    if (U64(p, 22) > static_cast<uint64_t>(kMoneyCap)) {
        LogLine("CmdShopTradeResult count error : %llu",
                static_cast<unsigned long long>(U64(p, 22)));
        return;
    }
    const int64_t count = static_cast<int64_t>(U64(p, 22));
    const uint64_t money = U64(p, 30), serial = U64(p, 38);
    const int list = static_cast<int8_t>(p[62]);
    const int slot = p[63];
    const int32_t expiry = S32(p, 126), extra = S32(p, 134);
    // An accepted trade repeats its own kind as the result: kind 5 succeeds with result 5, and any
    // other value is looked up as a refusal.
    const bool success = result == kind || (kind == 1 && result == 1);
    const std::string moneyText = Thousands(static_cast<int64_t>(money));
    // Captures moneyText by reference, so it is valid only inside this call.
    const auto moneyLine = [&](int text) { Formatted(9, "%s%s", moneyText, MainText(text)); };

    if (!success) {
        struct Answer {
            int kinds;  // bit k: trade kind k
            int result, text, voice;
        };
        // One row can serve several kinds. 3 << 5 | 1 << 8 is 352, with bits 5, 6 and 8 set, so it
        // matches kinds 5, 6 and 8 but not 7. The first matching row wins.
        static constexpr Answer kAnswers[] = {
            {1 << 1, 10, 924, 0},  {1 << 1, 11, 225, 26}, {1 << 1, 12, 379, 0},
            {1 << 1, 13, 226, 27}, {1 << 1, 14, 227, 28}, {1 << 1, 18, 2136, 0},
            {1 << 1, 19, 378, 28}, {1 << 1, 28, 1620, 0}, {1 << 2, 17, 1621, 0},
            {1 << 2, 21, 3757, 0}, {3 << 3, 10, 346, 0},  {3 << 3, 12, 379, 0},
            {3 << 3, 14, 227, 29}, {1 << 3, 16, 375, 0},  {1 << 4, 16, 376, 0},
            {3 << 5 | 1 << 8, 11, 238, 31}, {3 << 5, 12, 379, 0},
            {3 << 5 | 1 << 8, 13, 237, 30}, {3 << 5 | 1 << 8, 14, 227, 32},
            {3 << 5, 22, 4421, 0}, {3 << 5, 23, 4422, 0}, {1 << 6, 20, 2162, 0}};
        // The range test must come before the table search, which shifts by kind: a negative or
        // very large shift count is undefined.
        if (kind >= 1 && kind <= 8) {
            // Handled outside the table because the text depends on the character: weaponKind
            // below 10 gets 3401, anything else, including a missing character, gets the money
            // refusal.
            if (result == 15 && (kind == 2 || kind == 5 || kind == 6)) {
                auto* me = dynamic_cast<Pinokio*>(OwnObject());
                Line(me && me->m_look.weaponKind < 10 ? 3401 : kTextMoneyRefused);
                return;
            }
            for (const Answer& a : kAnswers)
                if ((a.kinds >> kind & 1) && a.result == result) {
                    Line(a.text);
                    if (a.voice)
                        Voice(a.voice);
                    return;
                }
        }
        return;
    }
    ListCtrl* petBag = FindGrid(GridList::kPetInventory);
    switch (kind) {
        case 1: {
            if (id == kMoneyItemId) {
                // The amount is cut to the cap while still unsigned, so the conversion cannot make
                // it negative and the negation below cannot overflow.
                const int64_t paid = money > static_cast<uint64_t>(kMoneyCap)
                                         ? kMoneyCap
                                         : static_cast<int64_t>(money);
                Formatted(9, "%s%s", Thousands(-paid), MainText(229));
                return;
            }
            if (slot > kMaxSlot) {
                LogLine("CmdShopTradeResult slot Error : %d", slot);
                return;
            }
            if (count == 0)
                return;
            // The equipment stack in slot 12 has its own path: no limit of 9999, no item sound and
            // no AfterContents.
            if (list == 0 && slot == 12) {
                ItemClass* item = ItemAt(EquipList, 12);
                if (!item) {
                    if (!EquipList)
                        return;
                    // A new stack starts at 0, because the addition below applies to both the new
                    // and the existing item.
                    item = NewItem(id, serial, 0, 12, p + 70, p + 90, expiry, false);
                    EquipList->InsertSlot(item, 12);
                }
                item->count += count;
                // The slot's count is an int: a sum past it stays the largest count. Cut to
                // an int as it was, it could read as none, and an empty count takes the item
                // out of the slot (and frees it) while this answer still names it.
                SetStackSlotCount(static_cast<int>(
                    std::min<int64_t>(item->count, std::numeric_limits<int32_t>::max())));
                // The item is looked up again since the call above may have removed it; the old
                // pointer must not be used for the line.
                item = ItemAt(EquipList, 12);
                if (!item)
                    return;
                Formatted(9, "%s%s %s%s", item->name, item->factionLabel2,
                          std::to_string(count), MainText(230));
                moneyLine(229);
                return;
            }
            ItemClass* item = ItemAt(BagList, slot);
            if (item) {
                // The sum is tested before anything is written, so a refused purchase leaves both
                // the count and the serial as they were.
                if (item->count + count > kCountLimit) {
                    Line(kTextStackRefused);
                    return;
                }
                item->count += count;
                item->serial = serial;
            } else {
                if (count > kCountLimit) {
                    Line(kTextStackRefused);
                    return;
                }
                if (!BagList)
                    return;
                item = NewItem(id, serial, count, slot, p + 70, p + 90, expiry, true);
                BagList->InsertSlot(item, slot);
            }
            // Text 2120 is itself the format and takes the extra value as its argument.
            if (extra != 0)
                Formatted(9, MainText(2120), extra);
            ItemSound(id);
            if (InRange(id, 1000000065, 1000000068))
                SendGameOptionsRequest();
            if (count == 1)
                Formatted(9, "%s%s %s", item->name, item->factionLabel2, MainText(228));
            else
                Formatted(9, "%s%s %s%s", item->name, item->factionLabel2, Thousands(count),
                          MainText(230));
            moneyLine(229);
            break;
        }
        case 2: {
            ItemClass* item = ItemAt(BagList, slot);
            if (!item)
                return;
            // The sound uses the held item's own id and must be played before Empty can delete the
            // item.
            ItemSound(item->itemId);
            // Copies, not references: the item may be gone when the line is put.
            const std::string name = item->name, suffix = item->factionLabel2;
            // A count equal to or above the stack empties the slot, so the remainder cannot go
            // below zero. With 10 held, a count of 4 leaves 6 and a count of 10 or 12 removes the
            // item.
            if (count >= item->count) {
                Empty(BagList, slot);
            } else {
                item->count -= count;
                item->serial = serial;
            }
            Formatted(9, "%s%s %s", name, suffix, MainText(231));
            moneyLine(232);
            break;
        }
        case 3:
        case 4: {
            // List 2 stands for money in this case: a line is put, but InventoryMoney is not
            // changed here.
            if (list == 2) {
                if (id == kMoneyItemId)
                    Formatted(9, "%s%s", Thousands(count), MainText(234));
                return;
            }
            // List 60 takes the item from the pet inventory; any other remaining value means the
            // bag.
            ListCtrl* from = list == 60 ? petBag : BagList;
            ItemClass* item = ItemAt(from, slot);
            if (!item)
                return;
            // Copied for the same reason as in kind 2: the line follows a possible delete.
            const std::string name = item->name, suffix = item->factionLabel2;
            if (count >= item->count) {
                Empty(from, slot);
            } else {
                item->count -= count;
                item->serial = serial;
            }
            if (count == 1)
                Formatted(9, "%s%s %s", name, suffix, MainText(235));
            else
                Formatted(9, "%s %s%s", name, Thousands(count), MainText(236));
            break;
        }
        case 5:
        case 6: {
            if (count == 0)
                return;
            // For list 2 just the money item is accepted, and the charge is checked against the
            // cap before it is shown.
            if (list == 2) {
                if (id != kMoneyItemId)
                    return;
                if (money > static_cast<uint64_t>(kMoneyCap)) {
                    Line(kTextMoneyRefused);
                    return;
                }
                Formatted(9, MainText(239), Thousands(count));
                Formatted(9, MainText(229), moneyText);
                ItemSound(kMoneyItemId);
                return;
            }
            if (list == 0) {
                if (slot != 12 || !EquipList)
                    return;
                ItemClass* item = ItemAt(EquipList, 12);
                if (!item) {
                    item = NewItem(id, serial, 0, 12, p + 70, p + 90, expiry, false);
                    EquipList->InsertSlot(item, 12);
                }
                item->count += count;
                SetStackSlotCount(static_cast<int>(item->count));
                Formatted(9, MainText(242), std::to_string(count));
                Formatted(9, MainText(229), moneyText);
                return;
            }
            // List 60 puts the item into the pet inventory. The slot is checked against the chosen
            // list's own size, as the two grids need not be equally large.
            ListCtrl* into = list == 60 ? petBag : BagList;
            if (!into || slot >= into->slotCount)
                return;
            ItemClass* item = ItemAt(into, slot);
            // There are three outcomes: add to the stack, create an item in a free slot, or
            // refuse. The refusal covers a sum or a new stack above 9999 and comes before any
            // change.
            if (item && item->count + count <= kCountLimit) {
                item->count += count;
                item->serial = serial;
            } else if (!item && count <= kCountLimit) {
                // The alternative icon is set just for items going into the bag, not for those in
                // the pet inventory.
                item = NewItem(id, serial, count, slot, p + 70, p + 90, expiry, into == BagList);
                into->InsertSlot(item, slot);
            } else {
                Line(kTextStackRefused);
                return;
            }
            ItemSound(id);
            if (count == 1)
                Formatted(9, "%s%s %s", item->name, item->factionLabel2, MainText(241));
            else
                Formatted(9, "%s%s %lld%s", item->name, item->factionLabel2,
                          static_cast<long long>(count), MainText(242));
            Formatted(9, MainText(229), moneyText);
            break;
        }
        case 7: {
            ItemClass* item = ItemAt(BagList, slot);
            // The whole stack must go at once: a count that differs from the one held changes
            // nothing.
            if (!item || item->count != count)
                return;
            // The line is put first because Empty deletes the item whose name it uses.
            Formatted(9, "%s%s %s", item->name, item->factionLabel2, MainText(235));
            Empty(BagList, slot);
            break;
        }
        case 8: {
            // This kind never adds to a stack: the slot must exist and be free, otherwise the
            // answer is dropped.
            if (count == 0 || !BagList || slot >= BagList->slotCount || ItemAt(BagList, slot))
                return;
            ItemClass* item = NewItem(id, serial, count, slot, p + 70, p + 90, expiry, true);
            BagList->InsertSlot(item, slot);
            Formatted(9, "%s%s %s", item->name, item->factionLabel2, MainText(241));
            moneyLine(229);
            ItemSound(id);
            break;
        }
        default:
            return;
    }
    AfterContents(true, false);
}

// Runs numbered steps whose order matters, because many of them return and so hide the later ones.
// The early steps handle refusals and texts by item id, step 17 lets just bag kind 1 through, and
// step 21 applies the use to the held item. The count is updated at the very end, so an early
// return leaves the stack as it was.
void InterInventory::UseItemResult(const uint8_t* p, int length) {
    if (length < 30)
        return;
    const int own = Own();
    const int header = U16(p, 0);
    // Besides the own number, two values derived from it are accepted: for 5 these are 40010 and
    // 40011.
    if (header != own && header != own * 2 + 40000 && header != own * 2 + 40001)
        return;
    const int bagKind = p[6];
    const int slot = p[7];
    if (slot > kMaxSlot) {
        LogLine("UseItemResult slot Error :%d", slot);
        return;
    }
    const uint64_t id = U64(p, 10);
    // The keep flag is this answer's own: the packet is shared by every window of the fan-out,
    // so it is read into a local and the code's bit is never written back.
    bool keep = (p[18] & kKeepFlag) != 0;
    // Clearing the top bit leaves a result from 0 to 127, so the comparisons below need not
    // consider the flag.
    const int result = p[18] & ~kKeepFlag;
    const int32_t remaining = S32(p, 22), value = S32(p, 26);
    LogLine("item use result : item %" PRIu64 " slot %d result %d remaining %d", id, slot, result,
            remaining);
    // 2.
    if (const auto& trace = ItemUseLinks().traceFlag; trace && trace()) {
        const uint32_t now = platform::base::GetTickCount();
        char text[128];
        // The unsigned subtraction gives the right elapsed time even if the tick counter has
        // wrapped round since the request.
        const TraceArg args[] = {TraceArg(static_cast<long long>(id)),
                                 TraceArg(static_cast<int>(now - ItemUseRequestTime)),
                                 TraceArg(static_cast<int>(now))};
        // The trace line's 64-bit conversion in the portable spelling.
        FormatTraceText("INDEX:%lld TIME:%d %d", args, 3, text, sizeof text);
        MessageUnit* unit = MessageUnit::MessageUnitNamed("RESULT", text, 0, true, 0,
                                                          static_cast<uint32_t>(-1));
        // A non-zero answer means the chat window has taken the unit. Without a manager, or with
        // an answer of zero, the unit is still owned here and must be deleted.
        if (!g_pIFManager ||
            !g_pIFManager->Query(S::kInterChat, InterfaceQuery::kAddMessageUnit,
                                 reinterpret_cast<intptr_t>(unit)))
            delete unit;
        ItemUseRequestTime = 0;
    }
    // 3.
    switch (result) {
        // These results hold for any item and end the answer before a list or an in-use mark is
        // touched.
        case 12: Line(2245); return;
        case 13: Line(4192); return;
        case 14: Line(731); return;
        case 20: Line(3317); return;
        case 21: Line(4436); return;
        case 22: Line(40); return;
        case 77: Line(838); return;
        default: break;
    }
    // May be null when the slot is empty. Steps up to 20 can still put their lines without an
    // item, so the general test for null comes only in step 21.
    ItemClass* held = ItemAt(BagList, slot);
    // 4.
    if (held && held->kind == 31)
        keep = true;
    // 5.
    if (IsNoRepeat(id) && (result == 2 || result == 3)) {
        // Must come before step 14, which would give result 3 the general text 1394.
        Line(1557);
        return;
    }
    const bool charmBook = id == 1000000415 || id == 1000000416;
    // 6.
    if (charmBook && result == 15) {
        Line(3477);
        return;
    }
    // No return here: step 12 ends the handling of both ids, and its table has no entry for 17, so
    // this is the one line put.
    if (charmBook && result == 17)
        Line(3327);
    // 7.
    if ((id == 1008000016 || id == 1008000017) && result == 0)
        for (int s = 0; BagList && s < kBagSlotTotal; ++s)
            if (ItemClass* item = ItemAt(BagList, s); item && item->itemId == id)
                item->inUseMark = 0;
    // 8.
    if (id == 1000000261) {
        // Result 0 is a refusal; otherwise the value field is the amount shown.
        if (result == 0)
            Line(kTextMoneyRefused);
        else
            Formatted(9, "%s%s", Thousands(value), MainText(215));
    }
    // 9.
    if (IsLook(id)) {
        if (result == 0) {
            Line(1119);
            return;
        }
        if (result == 2) {
            Line(3121);
            return;
        }
        // The swap needs a character, the weapon look option switched on and an item in equipment
        // slot 3. If one is missing, the use still continues.
        if (result == 1 && OwnObject() && Options().bWeaponLook != 0 && ItemAt(EquipList, 3))
            AttachLookAddOn(id);
    }
    // 10.
    if (id == 1008000074) {
        if (result == 0) {
            Line(731);
            return;
        }
        if (result == 2) {
            Line(3515);
            return;
        }
        if (result == 1)
            if (const auto& learn = ItemResultLinks().showLearnPage)
                learn(slot);
    }
    // 11.
    if ((InRange(id, 1000000815, 1000000829) || id == 1000000839) && result == 0)
        Line(2685);
    if (InRange(id, 1000000841, 1000000852)) {
        if (result == 2)
            Line(2686);
        else if (result == 3)
            Line(1394);
        else if (result == 4)
            Line(1340);
        // Passing the item's own coolKind back changes the time but leaves the kind as it is.
        if (id == 1000000851 && result == 4 && held)
            held->SetCoolTime(500, held->coolKind);
    }
    // 12.
    if (charmBook) {
        // Indexed by result, with 0 for results that put no line: 3 gives 703, while 2 gives
        // nothing. The range test must stay in front of the lookup.
        static constexpr int kTexts[] = {0, 2838, 0, 703, 2839, 2995, 2963, 2937};
        if (result >= 1 && result <= 7 && kTexts[result])
            Line(kTexts[result]);
        // Returns for every result, so these two ids never reach the steps that change the bag.
        return;
    }
    // 13.
    if (id == 1008000049) {
        if (result == 0) {
            Line(3515);
            return;
        }
        // Result 1 goes on after its line, so the item is still counted down at the end; results 0
        // and 2 stop here.
        if (result == 1)
            Line(3517);
        if (result == 2) {
            Line(3516);
            return;
        }
    }
    if (id == 1008000048 && (result == 0 || result == 2 || result == 3)) {
        Line(result == 0 ? 3515 : result == 2 ? 3302 : 1325);
        return;
    }
    // 14.
    if (result == 3) {
        Line(1394);
        return;
    }
    // 15.
    bool ownText = false;
    if (const int64_t v = StatusTextValue(id)) {
        // The flag keeps step 21 from adding the general "used" line to this one.
        Formatted(9, MainText(2555), v);
        ownText = true;
    }
    // 16.
    if ((id == 1000000967 || id == 1000000968) && result == 0)
        Line(146);
    // 17.
    if (bagKind != 1)
        return;
    // 18.
    int code = result;
    if (code == 4) {
        if (held && IsSilent(held->itemId)) {
            Line(391);
            return;
        }
        Line(1394);
        // Turning 4 into 0 sends the answer through step 20, which returns before the item is used
        // up.
        code = 0;
    } else if (code == 10) {
        if (id == 1000000896) {
            Line(2998);
            return;
        }
        // The registration window is given the slot; the code stays 10, so the steps below still
        // run.
        if (auto* box = g_pIFManager ? dynamic_cast<InterItemReg*>(
                                           g_pIFManager->Window(S::kInterItemReg))
                                     : nullptr)
            box->Show(1, slot);
    } else if (code == 11) {
        Line(1325);
        return;
    }
    // 19.
    if (OneOf(id, {1008000120, 1008000122, 1008000123}) && remaining == 0) {
        Empty(BagList, slot);
        // Empty has deleted the item, so the pointer is cleared and step 21 stops at its null
        // test.
        held = nullptr;
    }
    // 20.
    if (code == 0) {
        // Code 0 is a refusal: some ids add a text of their own, and the return leaves the stack
        // unchanged.
        if (OneOf(id, {1008000145, 1008000146, 1008000147, 1008000257, 1008000342, 1008000343}))
            Line(2466);
        else if (OneOf(id, {1008000233, 1008000234, 1008001040, 1008001041, 1100004}))
            Line(1119);
        return;
    }
    // 21.
    if (!held)
        return;
    if (held->kind == 5 && code == 1)
        if (ListCtrl* grid = hudbuffs::Grid()) {
            // The icon is a new object owned here. It goes to the grid if a buff slot was found
            // and is deleted otherwise.
            QuickClass* icon = hudbuffs::IconFrom(*held);
            const int at = hudbuffs::FindBuffSlot(static_cast<int64_t>(held->itemId));
            if (icon && at >= 0) {
                icon->SetCoolTime(kBuffCoolMs, icon->coolKind);
                grid->InsertSlot(icon, at);
            } else {
                delete icon;
            }
        }
    if ((InRange(id, 1000000521, 1000000523) || InRange(id, 1008000865, 1008000867)) &&
        (code == 126 || code == 127)) {
        Line(code == 126 ? 3438 : 3437);
        return;
    }
    // Reached by a code the steps above let through. The line is left out when keep is set, when
    // the item is silent, or when step 15 has already put its own text.
    if (!keep && !IsSilent(held->itemId)) {
        if (!ownText)
            Formatted(9, "%s%s %s", held->name, held->factionLabel2, MainText(223));
    } else if (id == 1008000238 || id == 1008000315) {
        // Being in the else branch, this line appears for the two ids just when keep is set, as
        // neither of them is silent.
        Formatted(12, MainText(3195), held->name);
    }
    if (id == 1000000901 || id == 1007000013)
        InventoryUseStamp = platform::base::GetTickCount();
    if (id == 1000000700) {
        held->SetCoolTime(5000, held->coolKind);
        if (auto* bar = dynamic_cast<ListCtrl*>(QuickSlotList))
            for (int q = 0; q < bar->slotCount; ++q)
                if (auto* quick = dynamic_cast<QuickClass*>(bar->At(q)); quick && quick->itemId == id) {
                    // Gives the same cool time to the first quick slot holding this id, then
                    // stops; further copies on the bar are not touched.
                    quick->SetCoolTime(5000, quick->coolKind);
                    break;
                }
    }
    if (OneOf(id, {1008000086, 1008000087, 1008000135, 1000000618})) {
        if (code == 2) {
            // A link that is not set counts as "not shown", so the mark is still set and the show
            // callback tried. Code 2 returns without changing the count.
            const auto& shown = ItemResultLinks().npcUnlockShown;
            if (!(shown && shown())) {
                held->inUseMark = 1;
                if (const auto& show = ItemResultLinks().showNpcUnlock)
                    show();
            }
            return;
        }
        // Any other code that gets this far releases the mark, then goes on to the count update.
        held->inUseMark = 0;
    }
    if ((id == 1100004 || IsLook(id)) && code == 1 && value != 0)
        held->lookValue = value % 1000;
    // Picks out the two decimal digits above the last five: id 1006500000 gives 10065, and its
    // last two digits are 65, which lies within 60 to 80.
    if (const uint64_t group = id / 100000 % 100; group >= 60 && group <= 80) {
        ItemOption decoded;
        DecodeItemOption(decoded, value);
        // The amount alone is replaced, and only in options of the listed kinds; each option keeps
        // its kind. Kind 200 also drives the look, so lookValue has to follow it.
        for (ItemOption& o : held->options)
            if (OneOf(static_cast<uint64_t>(o.kind), {100, 101, 110, 111, 200, 201, 202})) {
                o.amount = decoded.amount;
                if (o.kind == 200)
                    held->lookValue = decoded.amount;
            }
    }
    if (InRange(id, 8200005, 8200019)) {
        if (const auto& macro = ItemResultLinks().addMacroAction)
            macro(id);
        Formatted(9, MainText(1518), held->name);
    }
    // The first id clears the pet status unconditionally; the second does so, and puts its line,
    // only when the condition callback is set and agrees.
    if (id == 1000000082) {
        if (const auto& clear = ItemResultLinks().clearPetStatus)
            clear(true);
    } else if (id == 1008000102) {
        const auto& condition = ItemResultLinks().petStatusCondition;
        if (condition && condition()) {
            if (const auto& clear = ItemResultLinks().clearPetStatus)
                clear(true);
            Line(2092);
        }
    }
    // Must stay behind all uses of held, since Empty deletes the item. The remaining count from
    // the message replaces the old one; it is not subtracted from it.
    if (remaining != 0) {
        held->count = remaining;
    } else {
        Empty(BagList, slot);
    }
    AfterContents(true, false);
}

// Answers for return charms, told apart by kind. Kind 1 changes the stack and the quick slots,
// kinds 2 to 6 at most clear marks and put a line, and the others just put a line.
void InterInventory::UseReturnCharm(const uint8_t* p, int length) {
    if (length < 34)
        return;
    const int kind = U16(p, 6), slot = U16(p, 8);
    const uint64_t serial = U64(p, 10), id = U64(p, 18);
    const int remaining = U16(p, 26);
    const int32_t option = S32(p, 28);
    const int outcome = U16(p, 32);
    // The slot matters for kinds 1 to 6 only, so the other kinds are not rejected for a large slot
    // value.
    if (kind >= 1 && kind <= 6 && slot > 114) {
        LogLine(kind >= 5 ? "UseReturnCharm slot error : %d" : "UseReturnCharm slot error: %d",
                slot);
        return;
    }
    // The bag holds 66 slots: a larger slot names no item.
    ItemClass* item = slot < kBagSlotTotal ? ItemAt(BagList, slot) : nullptr;
    switch (kind) {
        case 1: {
            // Automatic play is stopped before the bag changes; with either link unset this is
            // skipped.
            const auto& running = ItemResultLinks().autoPlayRunning;
            if (running && running())
                if (const auto& stop = ItemResultLinks().stopAutoPlay)
                    stop();
            // Must come before Empty below: the walk reads the items, and the charm loses its mark
            // while it still exists.
            if (item)
                ClearReturnCharmMarks();
            // Both id and serial must match, so an answer does not alter a different item that now
            // lies in the slot.
            if (item && item->itemId == id && item->serial == serial) {
                item->count = remaining;
                DecodeItemOption(item->options[0], option);
                // Option kind 200 holds the look, so lookValue is refreshed from the newly decoded
                // option.
                if (item->options[0].kind == 200)
                    item->lookValue = item->options[0].amount;
                if (remaining == 0)
                    Empty(BagList, slot);
            }
            // Runs after the bag update, even if the item did not match, so the rebuilt quick
            // slots see the new contents.
            if (const auto& rebuild = HudWindowLinks().rebuildQuickSlots)
                rebuild(nullptr);
            if (outcome == 1)
                Line(916);
            else if (outcome == 2)
                Line(917);
            else if (outcome == 10)
                Line(918);
            // Reset in kind 1 alone, whatever the outcome was.
            CharmUseSlot = 0;
            return;
        }
        case 2:
        case 3:
        case 4:
        case 5:
            if (item)
                ClearReturnCharmMarks();
            Line(kind == 2 ? 919 : kind == 3 ? 920 : 921);
            return;
        case 6:
            if (item)
                ClearReturnCharmMarks();
            return;
        case 14: Line(3335); return;
        case 15: Line(3477); return;
        case 17: Line(3327); return;
        case 77: Line(838); return;
        default: return;
    }
}

// Chooses by the message number at byte 2; each branch then checks the length its own fields need.
void InterInventory::OnSmallResult(const uint8_t* p, int length) {
    switch (U16(p, 2)) {
        case 327: {
            if (length < 10)
                return;
            const int32_t r = S32(p, 6);
            // Indexed by the negated result: 0 gives 2214 and -3 gives 867. The range test comes
            // first, so the negation and the index stay within 0 to 7.
            static constexpr int kTexts[] = {2214, 1252, 1252, 867, 2723, 2121, 4265, 4266};
            if (r <= 0 && r >= -7)
                Line(kTexts[-r]);
            return;
        }
        case 6400: {
            if (length < 14)
                return;
            const uint64_t id = U64(p, 6);
            // Ids outside these four are ignored without a line.
            if (InRange(id, 1000000771, 1000000774))
                Formatted(9, MainText(3134), Describe(id).name);
            return;
        }
        case 6368: {
            if (length < 30)
                return;
            // Read as signed, so the check has to exclude negative slots as well as those past the
            // end.
            const int32_t kind = S32(p, 6), slot = S32(p, 10);
            // The slot addresses the bag: it is checked against the bag's 66 slots.
            if (slot < 0 || slot >= kBagSlotTotal) {
                LogLine("CmdUngsinguInfo slot error :%d", slot);
                return;
            }
            ItemClass* item = ItemAt(BagList, slot);
            if (!item)
                return;
            const int32_t value = S32(p, 26), second = S32(p, 22);
            if (kind == 1) {
                item->ungsinguFlag = 1;
                Formatted(12, MainText(3194), item->name);
            } else if (kind == 2) {
                item->ungsinguFlag = 0;
            } else if (kind == 3) {
                // Widened to 64 bits before subtracting, since the difference of two 32-bit values
                // may not fit in 32 bits. The old value must be read before it is replaced below.
                const int64_t diff = static_cast<int64_t>(value) - item->recipeValueA;
                // Just a rise is announced: going from 40 to 55 shows 15, while an equal or lower
                // value is stored silently.
                if (diff > 0)
                    Formatted(12, MainText(3193), diff, item->name);
                item->recipeValueA = value;
                item->recipeValueB = second;
            }
            return;
        }
        case 6423:
            if (length >= 10 && S32(p, 6) == 0)
                Line(128);
            return;
        default:
            return;
    }
}

// Builds message 6422 with a 6-byte header and a 96-byte body. The eight arguments fill the first
// 30 bytes of the body, and the rest stays zero.
void InterInventory::SendItemOperation(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                       uint32_t a4, uint32_t a5, uint32_t a6, uint32_t a7) {
    uint8_t request[6 + 96] = {};
    // The number is stored low byte first: 6422 is 0x1916, so 0x16 goes into byte 2 and 0x19 into
    // byte 3.
    request[2] = static_cast<uint8_t>(6422 & 0xFF);
    request[3] = static_cast<uint8_t>(6422 >> 8);
    request[4] = 96;
    const uint32_t six[6] = {a0, a1, a2, a3, a4, a5};
    for (int k = 0; k < 6; ++k)
        for (int b = 0; b < 4; ++b)
            request[6 + 4 * k + b] = static_cast<uint8_t>(six[k] >> (8 * b));
    for (int b = 0; b < 4; ++b)
        request[6 + 24 + b] = static_cast<uint8_t>(a6 >> (8 * b));
    // a7 is sent as 16 bits, so its upper half is dropped: 70000 would arrive as 4464.
    request[6 + 28] = static_cast<uint8_t>(a7);
    request[6 + 29] = static_cast<uint8_t>(a7 >> 8);
    // If no send link is set the request is discarded, but the log line below is still written.
    if (const auto& send = ManagerMessages().send)
        send(request, static_cast<int>(sizeof request));
    LogLine("item operation sent : %u %u", a0, a1);
}

// A new link needs its name in this list as well as a member in the set. The handlers above treat
// a link that is not set as a step to skip.
CLIENT_LINK_TABLE(ItemResultLinkSet, ItemResultLinks(), addMail, npcUnlockShown, showNpcUnlock,
                  addMacroAction, autoPlayCharmPageShown, autoPlayRunning, stopAutoPlay,
                  showLearnPage, savePetSlotsAndClear, clearPetStatus, togglePetNaming,
                  petStatusCondition);
