#pragma once
// The pouch beside the inventory: it places, enables and draws bag slots 36..65 (three
// columns, ten rows) and offers the pouch request. Its state comes from the server: 0 no pouch,
// 1 the slots shown but locked, 2 the extended bag open.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ButtonClass;
class InterInventory;

constexpr uint16_t kPouchRequestOpcode = 5744;
constexpr uint16_t kPouchAnswerOpcode = 5745;
constexpr int kPouchCloseButton = 0, kPouchButton = 1;
constexpr int kPouchDefaultOffsetX = 305;
constexpr int kPouchColumns = 3;
extern const char* const kPouchImage;
extern const char* const kPouchButtonImage;

class InterPouch : public INTERBASE {
public:
    InterPouch(int x, int y, InterInventory* inventory);
    ~InterPouch() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Show(int flag);
    void SetState(int state);
    int GetState() const { return state; }
    // store 0: the player moved the pouch, its offset is kept; 1: the pouch follows the
    // inventory at (x, y) (-1, -1: the inventory frame's own place), clamped to the screen.
    void FollowInventory(int store, int x, int y);
    void PlaceBeside(int x, int y);
    void Raise(bool activate);
    bool Shown() const;

    InterInventory* inventory = nullptr;
    InterWindow* frame = nullptr;
    ButtonClass* closeButton = nullptr;
    ButtonClass* pouchButton = nullptr;
    int32_t offsetX = kPouchDefaultOffsetX, offsetY = 0;
    int32_t state = 0;

private:
    void UpdateSlots();
    void LockPouchItems(bool lock);
    void OnAnswer(const uint8_t* packet, int length);
};
