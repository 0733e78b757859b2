#pragma once
// Putting a held slot object down: the rules of ListCtrl::Drop as data (the restriction bits
// and their texts, the equipment parts, the id lists) and what the rules hand over to the
// windows around the grids. Those windows answer one registry query, kSlotHandOver, with a
// SlotHandOver record; a window that is not registered answers 0, which every rule reads as
// "not there".
#include <algorithm>
#include <cstdint>
#include <initializer_list>

class SlotObject;
class ItemClass;
class ListCtrl;
enum class InterfaceWindowSlot : int;

// ---- the data of the rules ---------------------------------------------------------------------

// One restriction bit of an item's record (byte 588): the target it refuses and its text
// (0: the hand is cleared silently). Bit 0 belongs to the click handler.
struct RestrictionRule {
    uint32_t bit;
    int targetList;
    int text;
};
constexpr RestrictionRule kRestrictionRules[] = {
    {0x002, 7, 882},   {0x004, 40, 769},  {0x008, 15, 382},  {0x010, 9, 1952},
    {0x020, 8, 383},   {0x040, 71, 1346}, {0x080, 60, 1346}, {0x200, 133, 3391},
    {0x200, 139, 0},   {0x400, 153, 4223},
};
constexpr uint32_t kRestrictQuickSlots = 0x100;
constexpr int kQuickSlotRestrictionText = 1196;

// The part an item needs on slot s of an equipment grid (list 0: 15 slots, list 123: 14).
constexpr int kEquipmentSlotParts[15] = {1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9, 20, 21, 22};

constexpr uint64_t kUntradeableIds[15] = {
    1000000159, 1000000200, 1000000213, 1000000415, 1000000416, 1000000425, 1000000631, 1000000632,
    1000000891, 1000000892, 1000000893, 1000000906, 1008000200, 1008000201, 1008000202};

// Items whose hasExpireAt keeps them off these targets (139 ends silently).
constexpr int kExpireAtRefusedTargets[14] = {21, 24, 60, 95, 96, 97, 99, 111, 114, 117, 125, 129,
                                             133, 148};

// Ids that go only onto a few targets; elsewhere 1346.
struct BoundIdRule {
    uint64_t ids[4];
    int targets[4];  // -1 ends the list
    bool never;      // the targets are the ones refused instead
};
constexpr BoundIdRule kBoundIdRules[] = {
    {{1000000867, 700907}, {0, 1, 8, -1}, false},
    {{1000000899}, {1, 7, 8, 9}, false},
    {{1000000438, 1000000439}, {1, 7, -1, -1}, false},
    {{1100004}, {1, -1, -1, -1}, false},
    {{1600002}, {60, -1, -1, -1}, true},
};
// Checked after the lottery grid.
constexpr BoundIdRule kLateBoundIdRules[] = {
    {{1008000172}, {1, 8, -1, -1}, false},
    {{1000000903, 1008000133, 1008000134, 1008000135}, {1, 7, -1, -1}, false},
};

// The NPC shop takes an optionStyle item only when it is one of these.
constexpr uint64_t kSellableStyleIds[] = {
    1008000003, 1008000133, 1008000134, 1008000135, 1008000203, 1008000204, 1008000205,
    1008000206, 1008000207, 1008000208, 1008000209, 1008000675, 1008000676, 16900296, 16900297,
    26900281,   26900282,   1007000021, 1008000100, 1008000173, 1008000174, 1008000175,
    1008000176, 1008000177, 1008000178, 1008000179, 1008000200, 1008000201, 1008000202,
    1008000218, 1008000224, 1008000503, 1000000210, 1008000331, 1008000332, 1008000333,
    1007000009, 1008000106, 1008000107, 1008000108, 1008000109};
// Never sold.
constexpr uint64_t kNeverSoldIds[] = {
    1000000701, 1000000627, 1000000132, 1000000210, 1000000536, 1008000095, 1008000096,
    1008000097, 1008000239, 1008000222, 1008000104, 1008000105, 1008000352, 1008000351,
    1008000354, 1008000355, 1008000358, 1008000359, 1008000362, 1008000363, 1008000350,
    1008000850, 1000000286, 1000000287, 1000000288, 1000000289, 1000000290, 13,
    700019,     1000000277, 1000000278, 1000000279, 1000000280, 1000000281, 1008000142,
    1600001,    1000000416, 1008000217, 1000000200, 1000000213, 1000000415};
// Bought one at a time whatever their record says.
constexpr uint64_t kSinglePurchaseIds[] = {1000000252, 1000000274, 1000000521, 1000000522,
                                           1000000523, 1000000619, 1008000301};

template <class T, size_t N>
constexpr bool Listed(const T (&list)[N], T value) {
    for (const T& v : list)
        if (v == value)
            return true;
    return false;
}
constexpr bool ListedIn(std::initializer_list<uint64_t> list, uint64_t value) {
    for (uint64_t v : list)
        if (v == value)
            return true;
    return false;
}
constexpr bool IsUntradeableId(uint64_t id) {
    return Listed(kUntradeableIds, id);
}

constexpr uint64_t kMoneyId = 2000000000;
constexpr int64_t kStoredMoneyLimit = 20000000000LL;
constexpr int64_t kFullStack = 9999;

// The restriction bits of the id's record (0 for an id no record has).
uint32_t ItemRestrictionFlags(uint64_t id);
// Stackable: a record whose kind is 3, or an id of at least 1,000,000,100, never kind 8; an id
// without a record never is.
bool IsStackableItem(uint64_t id);
// The id a variantB item's rules compare: the digit 2 taken out (below 2,000,000,002 the
// ten-thousands, else the ten-millions of the last eight digits). The object keeps its own.
uint64_t VariantStrippedId(uint64_t id);

// ---- hand-overs --------------------------------------------------------------------------------

enum class HandOverOp : int32_t {
    kPanelShown = 1,   // the panel or window holding grid `list` is shown (lottery: state 2,
                       // repair: active, consignment: its register popup)
    kAutoPlayClosePanels,
    kAutoPlaySetSlot,      // slot
    kAutoPlaySetSingle,
    kAutoPlaySetListSlot,  // slot
    kSajeRegister,         // id, slot
    kPetQuickRegister,     // list, slot (held kind 11)
    kIsPetArt,             // id
    kManufactureMaking,
    kManufactureMaterialMode,
    kManufactureRefresh,
    kManufactureSelectRecipe,  // id
    kManufacturePlaceSingle,   // id, slot
    kManufactureRemoveQueued,  // slot: a queued recipe dropped onto no list
    kLotteryPanelExists,
    kLotteryPlaceTicket,  // object
    kLotteryMessage,      // count = the code
    kLotteryToggleNumber,  // slot: a number picture clicked
    kHasPouch,            // answers 2 while the extended bag is open
    kShopPage,            // count = kind (8), record = PendingShopRecord*
    kParcelSingle,        // id, slot, count
    kParcelStack,         // id, slot, count
    kConsignmentRegister,  // slot, id
    kNumberCard,          // list, slot
    kAbilityPartnerLevel,  // the ability-reset partner's level + 1, 0 without a partner
    kShopSlotCount,       // slot: the count of the shop object there
    kCoatChangeTake,      // list, slot, id, record = the grid's kept values
    kOutfitPlace,         // list = the source list, slot, object: the outfit exchange's slot
    kAskEquip,            // slot, object: the HUD remembers the equip and asks with 2150
    // The item use's hand-overs to the service windows (the window slot names the window).
    kUseCheck,            // list, slot, id: the window's check-use takes the use over
    kUseRequestOpen,      // list, slot: the window opens for the item
    kUseKeepsItem,        // the slot the window keeps for its item (0: none)
    kUseShow,             // list, slot, id, count = the kind or value the window shows
    kUseBusy,             // the window's own busy state (ability reset, making)
    kConfirmBoxShown,     // list: the grid's window shows a box that holds its drops back
};

struct SlotHandOver {
    HandOverOp op = HandOverOp::kPanelShown;
    int32_t list = 0;
    int32_t slot = 0;
    int64_t count = 0;
    uint64_t id = 0;
    SlotObject* object = nullptr;
    const void* record = nullptr;
};

// The window's answer (0 when it is not registered or does not know the operation).
intptr_t HandOver(InterfaceWindowSlot window, const SlotHandOver& request);
// The same to the window that owns the list's grids.
intptr_t HandOverToOwner(int list, SlotHandOver request);
bool PanelShown(int list);

