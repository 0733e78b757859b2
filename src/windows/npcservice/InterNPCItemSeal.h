#pragma once
// The item seal at an NPC: two bag items, one in each slot (list 101 an item of category 30,
// list 102 a time-limited one; the slot grids place local copies and mark the bag items), and
// OK sends both bag slots (6018). The answer (6019) says sealed (with the cost), refused (the
// items stay) or failed.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ListCtrl;

constexpr const char* kItemSealImage = "..\\datas\\interface\\data\\ItemSealRestriction.bmp";
constexpr uint16_t kItemSealRequestOpcode = 6018;
constexpr uint16_t kItemSealResultOpcode = 6019;
constexpr int kItemSealFirstList = 101, kItemSealSecondList = 102;

// The seal request: its size word says 8 (the two slots) while 110 bytes go out, the payload
// padded with zeros to 104 bytes as the server reads it.
struct ItemSealRequest {
    uint32_t firstSlot = 0;   // the bag slot of the item in list 101
    uint32_t secondSlot = 0;  // and in list 102
    static constexpr int kSize = 110;
    static constexpr uint16_t kSizeWord = 8;
    void Write(uint8_t (&out)[kSize]) const;
};

// The answer: a result (1 sealed, -2 refused, others failed) and the cost. False when the
// packet is not a 6019 or too short for both (header, i16 result, two bytes, i64 cost).
struct ItemSealResult {
    int16_t result = 0;
    int64_t cost = 0;
    static constexpr int kMinLength = 6 + 12;
    static bool Read(const uint8_t* packet, int length, ItemSealResult* out);
};

class InterNPCItemSeal : public INTERBASE {
public:
    explicit InterNPCItemSeal(OBJECT* owner);
    ~InterNPCItemSeal() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int npc, int x, int y);
    bool Shown() const;
    void ClearSlots();
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    void SendNpcClose();
    void OnSealResult(const uint8_t* packet, int length);
    ListCtrl* GridOf(int listId) const;

    InterWindow* frame = nullptr;
    ListCtrl* first = nullptr;   // 101
    ListCtrl* second = nullptr;  // 102
    int32_t npcNumber = 0;

private:
    void Ok();
};

// Registers the window in the NPC box's registry (talk kind 129).
void InstallItemSealWindow();
