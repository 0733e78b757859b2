#pragma once
// The warehouse an NPC keeps for the player: two pages of 60 item slots (lists 8 and 9) with a
// money slot each (lists 10 and 11). The window shows what the server says the warehouse holds
// and applies its results of deposits, withdrawals and moves; the requests are the slot grids'
// drag and drop. Its packet switch also carries the shop's stock update.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class InterSTATIC;
class ListCtrl;
class ItemClass;

constexpr const char* kStorePage0Image = "..\\datas\\interface\\DATA\\npc_box_store1.bmp";
constexpr const char* kStorePage1Image = "..\\datas\\interface\\DATA\\npc_box_store2.bmp";
constexpr int kStoreSlots = 60;
constexpr uint64_t kStoreMoneyId = 2000000000;
constexpr int64_t kStoreMoneyLimit = 20000000000LL;
constexpr int64_t kStoreStackLimit = 10000;

class InterNPCStore : public INTERBASE {
public:
    explicit InterNPCStore(OBJECT* owner);
    ~InterNPCStore() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, int x, int y);
    void SendNpcClose();
    bool Shown() const;
    int Page() const;
    // The page's item grid (0 or 1) and money grid.
    ListCtrl* Items(int page) const { return items_[page & 1]; }
    ListCtrl* Money(int page) const { return money_[page & 1]; }
    int64_t MoneyAmount(int page) const;
    const char* MoneyText(int page) const;

    void OnItemResult(const uint8_t* packet, int length);
    void OnContents(const uint8_t* packet, int length);
    void OnItemLay(const uint8_t* packet, int length);
    void OnMarkList(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    int32_t npcNumber = 0;

private:
    void SetMoney(int page, int64_t amount);
    ItemClass* At(int page, int slot) const;
    void Sound(uint64_t itemId);

    ListCtrl* items_[2] = {};
    ListCtrl* money_[2] = {};
    InterSTATIC* moneyText_[2] = {};
};
