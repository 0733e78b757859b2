#pragma once
// The enhancement windows of the NPC box: shown at an NPC (titled with its name unless the
// window keeps a title of its own) or closed again, emptying their slots either way; holding the
// interaction lock while shown; and asking the NPC to end the talk with the number they keep.
#include <cstdint>

#include "windows/items/EnhanceWindow.h"
#include "windows/npcservice/NpcServiceRegistry.h"

class NpcUpgradeWindow : public EnhanceWindow {
public:
    virtual void ShowAtNpc(int npc, int x, int y);
    virtual void ClearSlots() = 0;
    void SendNpcClose();

    int32_t npcNumber = 0;

protected:
    // `entry` is the window's entry in the box (its band of the upgrade answer); `name` its name
    // in its log lines ("npc <name> window shown : npc 5").
    NpcUpgradeWindow(OBJECT* owner, NpcServiceWindow entry, const char* image, const char* name,
                     const char* maskLine, bool titledByNpc = true);
    // The upgrade answer when it is of the window's band and long enough for it, logged with its
    // sub-command and result; false for any other.
    bool ReadAnswer(const uint8_t* packet, int length, enhance::UpgradeResult* r);
    // The end of an answer: the slots emptied when asked, and after a go's answer (results 0 and
    // 1) the character's voice and the cost line (or the count, where the window shows one).
    void FinishAnswer(const enhance::UpgradeResult& r, bool clear, bool go, bool countToo = true);
    // Shows the frame at (x, y) for the NPC.
    virtual void Open(int npc, int x, int y);
    // Hides the frame (the premium offer put away with its cash icon when it serves the window).
    virtual void Close();
    void WhileShown() override;

    const char* name_;

private:
    NpcServiceWindow entry_;
    bool titledByNpc_;
};

// The accessory windows (its upgrade and its disassembly): titled with their own text, with the
// accessory's slot first, whose id every request carries; nothing is sent without one.
class AccessoryWindow : public NpcUpgradeWindow {
public:
    // The accessory now in its slot, 0 with the slot empty.
    uint64_t AccessoryInSlot() const;

    ListCtrl* accessoryGrid = nullptr;
    uint64_t acceptedAccessory = 0;  // the last accessory the server accepted

protected:
    AccessoryWindow(OBJECT* owner, NpcServiceWindow entry, const char* image, const char* name,
                    const char* maskLine, int title, int listId, const int32_t* xy);
    // The request names the accessory the slot holds now: an id remembered from an earlier
    // placement may no longer be the server's.
    void SendWithAccessory(uint32_t sub);
    // The accessory accepted in its slot; false when the answer placed none.
    bool PlaceAccessory(const enhance::UpgradeResult& r);

    int accessoryBagSlot_ = -1;
};

// The enchant window and its twin for a pet's item: the item, its stone and an optional extra
// material, the premium cash item's icon beside the extra (its list is the extra's: the look-ups
// by id give the extra), and the cost and count lines.
class EnchantTwinWindow : public NpcUpgradeWindow {
public:
    void ClearSlots() override;
    ListCtrl* GridOf(int listId) const;

    ListCtrl* itemGrid = nullptr;
    ListCtrl* stoneGrid = nullptr;
    ListCtrl* extraGrid = nullptr;

protected:
    // The lists follow one another from the item's: the item, the extra, the stone; the cash
    // icon stands at (158, cashY).
    EnchantTwinWindow(OBJECT* owner, NpcServiceWindow entry, const char* name,
                      const char* maskLine, int itemList, int cashY);
    // The answered item into the grid (its bag copy marked, a first one given back).
    void PlaceInto(ListCtrl* grid, const enhance::UpgradeResult& r);

private:
    int itemBagSlot_ = -1, extraBagSlot_ = -1, stoneBagSlot_ = -1;
};
