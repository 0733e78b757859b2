#pragma once
// The own bag as the quick slots, the mini map and the web mall read it: list 1 of 66 item
// slots (36..65 are the pouch's), filled by the server's bag message. It stands in the
// inventory window's slot of the interface manager and answers the inventory's item queries,
// so the manager's bag look-ups and marks work; the inventory window takes its place when it
// comes.
#include <cstddef>
#include <cstdint>

#include "ui/INTERBASE.h"

class ListCtrl;
class IFManager;

constexpr int kBagSlotTotal = 66;
constexpr int kBagPouchFirstSlot = 36;
constexpr size_t kItemSlotRecordSize = 88;
constexpr int kBagContentsOpcode = 113;
// Header, a word not read, the pouch state, then one record per slot.
constexpr int kBagContentsSize = 14 + kBagSlotTotal * static_cast<int>(kItemSlotRecordSize);

// The bag grid (list 1); null while no bag window exists.
extern ListCtrl* BagList;
// Set while the quick slots are rebuilt after a bag message: a quick-slot item whose second
// option kind is above 200 is then taken off the bar.
extern uint8_t QuickSlotRebuildFlag;
// The last pouch state the server sent (the pouch window takes it when it comes).
extern uint32_t BagPouchState;

class InterBagList : public INTERBASE {
public:
    explicit InterBagList(IFManager* manager);
    ~InterBagList() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Bag message 113 of length bytes (header included); the own id's only, a short one is
    // logged and changes nothing.
    void OnBagContents(const uint8_t* packet, int length);

    ListCtrl* grid = nullptr;
};

// Registers the bag list in the inventory window's slot and fills the links that read it.
void InstallBagList();
