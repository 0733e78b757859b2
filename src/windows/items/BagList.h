#pragma once
// The inventory's item lists as every other window reads them: the equipment (list 0, 15
// slots), the bag (list 1, 66 slots, 36..65 the pouch's), the money slot (list 2), the quest
// items (list 3, 36 slots) and the second equipment set (list 123, 14 slots). The inventory
// window creates them and keeps them equal to the server's item messages; they are null while
// no inventory exists. Money and weight are the last values the server sent.
#include <cstddef>
#include <cstdint>

class ListCtrl;

constexpr int kBagSlotTotal = 66;
constexpr int kBagPouchFirstSlot = 36;
constexpr int kEquipSlotTotal = 15;
constexpr int kSecondEquipSlotTotal = 14;
constexpr int kQuestItemSlotTotal = 36;
constexpr int kPetInventorySlotTotal = 16;
constexpr int kPetEquipSlotTotal = 4;
constexpr size_t kItemSlotRecordSize = 88;
constexpr int kBagContentsOpcode = 113;
// Header, a word not read, the pouch state, then one record per slot.
constexpr int kBagContentsSize = 14 + kBagSlotTotal * static_cast<int>(kItemSlotRecordSize);
// The pet's bag comes in the same message with 16 records.
constexpr int kPetBagContentsSize =
    14 + kPetInventorySlotTotal * static_cast<int>(kItemSlotRecordSize);

extern ListCtrl* EquipList;
extern ListCtrl* BagList;
extern ListCtrl* MoneyList;
extern ListCtrl* QuestItemList;
extern ListCtrl* SecondEquipList;
// Set while the quick slots are rebuilt after a bag message: a quick-slot item whose second
// option kind is above 200 is then taken off the bar.
extern uint8_t QuickSlotRebuildFlag;
// The money (unsigned 64-bit) and the carried weight and its limit as the server sent them.
extern uint64_t InventoryMoney;
extern uint16_t InventoryWeight;
extern uint16_t InventoryWeightLimit;
// The use stamp of items 1000000901 and 1007000013: the tick of their last use result (0: none).
// The bag refuses a second use of item 1000000901 within 6,000 ms of it; the item-use answer
// sets it, the inventory's construction clears it.
extern uint32_t InventoryUseStamp;

// An own offer's source shown as in use: the money slot for the money item, else the bag item of
// that id and serial (the first one). Nothing while the lists do not exist.
void MarkOfferSource(uint64_t itemId, uint64_t serial);

// Registers the inventory window in its slot of the interface manager and fills the links that
// read its lists.
void InstallInventory();
