#pragma once
// The put-down rules' shared working record and helpers (the files DragDrop*.cpp only).
#include <cstdint>

#include "windows/slots/DragDrop.h"
#include "windows/slots/DropPackets.h"

class Cursor;
class ListCtrl;
class ItemClass;
class SlotObject;

namespace drop {

// How a rule ends: the hand cleared, or the object kept in it (a queued clear keeps it until
// the next delivery of queued messages).
enum class After { kClear, kKeep };

struct Put {
    ListCtrl& grid;  // the grid the drop runs on (the target's, or the bag for a placement)
    Cursor& hand;
    SlotObject& object;
    ItemClass* item;  // the held object when it is an item
    int heldKind;
    int source;       // the held object's list and slot
    int sourceSlot;
    int target;
    int slot;
    uint32_t flags;   // the item's restriction bits
};

// A system line with colour code 9 (or the one given).
void Sys(int text, int colour = 9);
After Refuse(int text);
// Object message 0 to the cursor for the next delivery of queued messages.
void QueueClear(Cursor& hand);
// The grid of a list: the drop's own grid when it is that list, else the window's.
ListCtrl* GridOf(const Put& p, int list);
ItemClass* ItemAt(const Put& p, int list, int slot);
int FirstEmptySlot(ListCtrl* grid, int count);
// The deal body of the held item with the fields every deposit, withdrawal and sale carries.
ItemDealBody DealBodyOf(const ItemClass& item, uint32_t action, int64_t count, int sourceList,
                        int sourceSlot);
ExchangeItemBody ExchangeBodyOf(const ItemClass& item, int sourceSlot);
void SendDeal(uint16_t opcode, const ItemDealBody& body);
void SendExchange(const ExchangeItemBody& body);
void SendMove(const MoveItemPacket& move);
// The own character's values and the map.
int64_t OwnMoney();
int OwnLevel();
int OwnJob();
int OwnGrade();
int OwnId();
int CurrentMap();
// Class voice (kind 2) number n for the own character.
void PlayOwnVoice(int number);

// Step 17 of the item rules (the trading branches and the pet inventory's count box) and
// step 18 (the move request).
After GenericPath(Put& p);
After MoveRequest(Put& p);
// The branches of the trading put-downs that are rows of step 16.
After NpcSale(Put& p);
void PetStorageDeposit(Put& p);
// Technique combinations (held kind 2) and quick-slot shortcuts (held kind 4).
After TechniqueCombination(Put& p);
After QuickSlotShortcut(Put& p);

}  // namespace drop
