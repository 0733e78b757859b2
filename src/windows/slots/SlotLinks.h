#pragma once
// What the slot objects need of the windows that hold them and of the main HUD: one link table,
// filled by each owner as it lands. Until then every member keeps its empty default, which
// reads as "not worn, no party, no shop, no buff list": an item is never treated as worn, no
// timed buff entry appears and no mark is found.
#include <cstdint>
#include <functional>
#include <vector>

namespace rozu {
class cTexture;
}
class ItemClass;

struct SlotHudLinkSet {
    // The inventory window's lists (item windows): the object in slots 0..14 of the equipment
    // list (list 0) with the serial and its slot, and whether list 123 holds one.
    std::function<ItemClass*(uint64_t serial, int* slot)> equippedBySerial;
    std::function<bool(uint64_t serial)> inList123BySerial;
    // Objects with the id in the 66 bag slots and the 15 equipment slots.
    std::function<int(uint64_t itemId, bool bag, bool equipment)> countItemsById;
    // Every object of the equipment list, in slot order (the option bonus sums are taken
    // over them).
    std::function<std::vector<ItemClass*>()> wornItems;
    // The inventory's item-mark table: the texture of the last entry matching (id, first
    // option code), or null.
    std::function<rozu::cTexture*(uint64_t itemId, int32_t firstCode)> itemMark;
    // The main HUD's buff grid (list 12): a timed entry of a skill for a duration, and the
    // removal of every entry with the id.
    std::function<void(int32_t skill, uint32_t durationMs)> addTimedBuffEntry;
    std::function<void(uint64_t id)> removeBuffEntries;
    // The HUD's checks before an item use: false when a running buff refuses the item (a line
    // was shown); the special items' own use; the HUD's use confirmation box.
    std::function<bool(uint64_t id)> checkBuffItemConflict;
    std::function<void(uint64_t id, int bagSlot)> canUseSpecialItem;
    std::function<void(bool show, int32_t value, int32_t pending)> askUseItem;
    // The HUD's quick-slot use (held kind 4), and its message box for a pending bag use: the
    // HUD keeps (slot, list) and asks (mode 0 the use question, 1 the message text, 2 the
    // item's name with a text and a value).
    std::function<void(int slot)> useQuickSlot;
    std::function<void(int mode, int slot, int list, const char* name, int text, int value)>
        askHudUse;
    // A right click on the action grids: the macro's action (grid 53) and the action request
    // (grid 54), by the object's id.
    std::function<void(int32_t id)> runMacroAction;
    std::function<void(int32_t id)> sendActionRequest;
    // The NPC dialogue window's shop is open (NPC services).
    std::function<bool()> npcShopOpen;
    // The party window exists and its leader is the own character (party).
    std::function<bool()> ownIsPartyLeader;
    // The points the rank grade needs (status windows); 0 for none.
    std::function<int32_t(int32_t grade)> rankGradeThreshold;
    // The skill the own character has activated (characters); 0 for none.
    std::function<int32_t()> activatedSkill;
};
SlotHudLinkSet& SlotHudLinks();

// While set (1), item icons take their premium variants. The interface manager's item-buff
// message sets and clears it.
extern uint8_t PremiumServiceFlag;
// The amounts of option kinds 16 and 17 over the worn, unexpired items.
extern int32_t OptionBonusSum16;
extern int32_t OptionBonusSum17;
// Set once the short-time warning of a time-limited item has been posted in this run.
extern uint8_t ShortTimeWarningPosted;

// Takes the two bonus sums again from the worn items (none without the inventory's lists).
void RecomputeOptionBonusSums();

// The globals above back to their start values and the link table emptied (tests).
void ResetSlotGlobalsForTests();
