#pragma once
// The shop of a merchant NPC: a grid of up to 60 goods (list 7) that the server sends with its
// answer to the shop choice. Buying and selling are the slot grids' drag, drop and click; the
// shop gives them the stock of a slot. While a shop is open the shop rate is nonzero, and item
// tooltips then show shop prices.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;
class ListCtrl;

constexpr const char* kNpcShopImage = "..\\datas\\interface\\DATA\\npc_box_trans.bmp";
constexpr int kShopGoodsSlots = 60;
constexpr int kShopGoodsList = 7;
constexpr int kShopOptionValues = 5;

// The shop rate: 0 while no shop is open.
extern int32_t NpcShopRate;

// One goods entry as read from the answer.
struct ShopGoodsEntry {
    uint64_t itemId = 0;
    int32_t options[kShopOptionValues] = {};
    int32_t stock = 0;
};
// Reads the goods entries of a shop answer (entries from payload offset 28, the count at 12).
// Each entry is read whole within the packet; its first four option values fill slots 1..4 of
// its own block and a fifth slot 0, further values are skipped; entries past 60 or past the
// packet's end are not read. Returns the entries read.
int ReadShopGoods(const uint8_t* packet, int length, ShopGoodsEntry (&out)[kShopGoodsSlots]);

class InterNPCTrans : public INTERBASE {
public:
    explicit InterNPCTrans(OBJECT* owner);
    ~InterNPCTrans() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void ShowAtNpc(int32_t npc, int x, int y);
    void FillGoods(const uint8_t* packet, int length);
    void SendNpcClose();
    int32_t GetStock(int slot) const;
    void SellHeldItem();
    // The stock counts of the goods (16464), matched by position.
    void OnStockUpdate(const uint8_t* packet, int length);
    bool Shown() const;

    InterWindow* frame = nullptr;
    ListCtrl* goods = nullptr;
    int32_t npcNumber = 0;
};
