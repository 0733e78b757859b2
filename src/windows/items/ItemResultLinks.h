#pragma once
// What the inventory's item results, time limits and pet summon ask of windows that are not
// built yet. Each member is null until its window lands; a null member does nothing.
#include <cstdint>
#include <functional>

// One mail of the mail window's receive box, as the inventory makes it.
struct InventoryMail {
    int32_t id = 0;
    uint8_t kind = 2;
    char sender[21] = {};
    // Two-digit year, month, day, hour, minute.
    int date[5] = {};
    char title[201] = {};
};

struct ItemResultLinkSet {
    // The mail window: a new mail in the receive box, the box shown (kind 4).
    std::function<void(const InventoryMail& mail)> addMail;
    // The NPC unlock window: whether either sub-window is shown; open it.
    std::function<bool()> npcUnlockShown;
    std::function<void()> showNpcUnlock;
    // The macro window takes the action of a macro item.
    std::function<void(uint64_t itemId)> addMacroAction;
    // The auto-play window: its charm page is shown; it is running, then stop it.
    std::function<bool()> autoPlayCharmPageShown;
    std::function<bool()> autoPlayRunning;
    std::function<void()> stopAutoPlay;
    // The status window: its learn page for the slot's following target choice.
    std::function<void(int slot)> showLearnPage;
    // The pet windows: the quick-slot bar saves its layout and clears; the status window is
    // closed and cleared (its option lines alone with clearLinesOnly); the naming window.
    std::function<void()> savePetSlotsAndClear;
    std::function<void(bool clearLinesOnly)> clearPetStatus;
    std::function<void()> togglePetNaming;
    // The pet status window's own condition for the option lines' reset item.
    std::function<bool()> petStatusCondition;
};
ItemResultLinkSet& ItemResultLinks();

// The teleport charm window's used slot (0: none), reset by the return-charm answer.
extern int32_t CharmUseSlot;
// The own pet is out (set by the summon answer, cleared when it goes back).
extern uint8_t OwnPetOutFlag;

// The weapon add-on file a look item puts on a character of the class letter.
#include <string>
std::string LookAddOnFileName(uint64_t itemId, char classLetter);
