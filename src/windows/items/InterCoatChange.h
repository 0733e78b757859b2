#pragma once
// The costume change window: the costume-change item (from the bag or the pet bag) opens it
// with one empty slot; the player drops a costume from the bag into it and presses change,
// which sends the extended item use 225 with the item and the costume; the answer's result
// picks the line shown, and the window closes.
#include <cstdint>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class ListCtrl;

constexpr uint64_t kCoatChangeItemId = 1008000020;
constexpr int kCoatChangeListId = 48;
extern const char* const kCoatChangeFrameImage;

// The line for an answer's result (0 when none is shown); result 0 reads the costume's id.
int CoatChangeResultText(int result, int64_t costumeId);

class InterCoatChange : public INTERBASE {
public:
    explicit InterCoatChange(IFManager* manager);
    ~InterCoatChange() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint64_t itemId, int slot, int listId);
    // A costume dropped onto the slot from bag slot bagSlot.
    void DropItem(int bagSlot, uint64_t costumeId, uint64_t serial);
    void Show(int part, int show);
    void ReleaseCostume();
    void SendRequest();
    void OnUseAnswer(const uint8_t* packet, int length);
    bool FrameShown() const;
    ListCtrl* Grid() const { return grid; }

    IFManager* manager = nullptr;
    InterWindow* frame = nullptr;
    ListCtrl* grid = nullptr;
    int usedSlot = -1;
    int sourceListId = 1;
    uint64_t usedItemId = 0;
    int costumeSlot = -1;
};
