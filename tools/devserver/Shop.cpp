// The personal shop and the consignment market. The own shop's set-up (203) is answered
// (205): a title, an item, open and close all succeed and are echoed. With --walker the walker
// keeps a shop: its sign (202) follows the walker when it is shown; a visit (206 action 1 to
// the walker) is answered (207) with the shop's title and two demo items, a buy (206 action 2)
// with the purchase, the item arriving in the bag (35) and the money and weight (124), a leave
// (206 action 3) with its echo. (--walker-shop: the other roads' walker keeps no shop.)
//
// The market (325 -> 326) answers every action with success: a search page of two entries,
// a registration, a buy (and the item arriving, 35), the own sales (one entry), a settlement
// (with its amount), a cancel and the settlement list (one entry).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

constexpr uint16_t kShopSetup = 203, kShopSetupResult = 205, kShopAction = 206,
                   kShopActionResult = 207, kShopSign = 202, kItemAdd = 35;
constexpr uint16_t kMarketRequest = 325, kMarketAnswer = 326;
constexpr size_t kShopItemSize = 92;
constexpr const char* kWalkerShopTitle = "Walker's goods";
// The walker's goods: a cloth coat (one piece) and five small potions.
struct Goods {
    uint64_t id, serial;
    int16_t count;
    int64_t price;
};
constexpr Goods kWalkerGoods[2] = {{1002, 8101, 1, 1500}, {2001, 8102, 5, 200}};
// Where a bought item lands in the bag (the NPC shop's potion takes slot 5, the trade's 6, the
// parcel's 7).
constexpr int kShopBagSlot = 8;
constexpr int kMarketBagSlot = 9;

void ShopItem(ByteWriter& w, uint64_t id, uint64_t serial, int16_t count, int16_t slot,
              int64_t price) {
    w.U64(id);
    w.U64(serial);
    w.U16(static_cast<uint16_t>(count));
    w.U16(static_cast<uint16_t>(slot));
    w.U64(static_cast<uint64_t>(price));
    w.Zeros(kShopItemSize - 28);
}

Bytes ItemAdd(uint64_t serial, uint64_t id, uint64_t count, int slot) {
    Bytes out;
    ByteWriter w(out);
    w.I32(1);
    w.U64(serial);
    w.U64(id);
    w.U64(count);
    w.U8(1);  // the bag
    w.U8(static_cast<uint8_t>(slot));
    w.Zeros(102 - 36);
    return out;
}

// One market entry of 166 bytes.
void MarketRecord(ByteWriter& w, int64_t saleId, const char* seller, uint64_t item, uint16_t count,
                  int64_t price, int32_t remaining) {
    w.U64(static_cast<uint64_t>(saleId));
    w.Zeros(33);
    w.FixedText(seller, 23);
    w.U64(static_cast<uint64_t>(saleId) + 7000);  // the serial
    w.U64(item);
    w.U16(count);
    w.Zeros(2 + 20 + 36 + 12);
    w.U64(static_cast<uint64_t>(price));
    w.Zeros(2);
    w.I32(remaining);
}

void EmptyRecords(ByteWriter& w, int n) {
    w.Zeros(166 * static_cast<size_t>(n));
}

}  // namespace

void Server::SendWalkerShopSign(Connection& c) {
    if (!options_.walker || !options_.walker_shop)
        return;
    Bytes sign;
    ByteWriter w(sign);
    w.I32(1);
    w.I32(kWalkerId);
    w.I32(kWalkerId);
    w.U16(static_cast<uint16_t>(std::strlen(kWalkerShopTitle)));
    w.Raw(reinterpret_cast<const uint8_t*>(kWalkerShopTitle), std::strlen(kWalkerShopTitle));
    EmitGame(c, kWalkerId, kShopSign, sign);
    Log(c, "walker: shop sign shown");
}

bool Server::ShopRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[160];
    if (opcode == kShopSetup) {
        const uint8_t action = r.U8();
        if (!r.ok()) {
            Log(c, "ignored: short shop set-up");
            return true;
        }
        Bytes answer;
        ByteWriter w(answer);
        w.U8(action);
        w.U8(action);
        if (action == 1) {
            const std::string title = r.FixedText(r.U16());
            w.U16(static_cast<uint16_t>(title.size()));
            w.Raw(reinterpret_cast<const uint8_t*>(title.data()), title.size());
            std::snprintf(line, sizeof line, "shop set-up: title %s", title.c_str());
        } else if (action == 2) {
            const size_t at = r.pos();
            if (packet.size() < at + kShopItemSize) {
                Log(c, "ignored: short shop item");
                return true;
            }
            w.Raw(packet.data() + at, kShopItemSize);
            r.Seek(at);
            const uint64_t item = r.U64();
            r.U64();
            const int16_t count = r.I16();
            std::snprintf(line, sizeof line, "shop set-up: item %" PRIu64 " count %d", item, count);
        } else {
            std::snprintf(line, sizeof line, "shop set-up: %s",
                          action == 3 ? "open" : action == 4 ? "closed" : "unknown");
        }
        EmitGame(c, c.id, kShopSetupResult, answer);
        Log(c, line);
        return true;
    }
    if (opcode == kShopAction) {
        const uint8_t action = r.U8();
        const int32_t shop = r.I32();
        if (!r.ok()) {
            Log(c, "ignored: short shop action");
            return true;
        }
        Bytes answer;
        ByteWriter w(answer);
        if (!options_.walker || !options_.walker_shop || (shop != kWalkerId && action != 3)) {
            w.U8(action);
            w.U8(static_cast<uint8_t>(action * 10 + 1));  // no such shop
            w.I32(shop);
            w.U8(0);
            EmitGame(c, c.id, kShopActionResult, answer);
            Log(c, "shop action: no shop there");
            return true;
        }
        w.U8(action);
        w.U8(action);
        w.I32(kWalkerId);
        if (action == 1) {
            w.U16(static_cast<uint16_t>(std::strlen(kWalkerShopTitle)));
            w.Raw(reinterpret_cast<const uint8_t*>(kWalkerShopTitle), std::strlen(kWalkerShopTitle));
            w.U16(2);
            for (int i = 0; i < 2; ++i)
                ShopItem(w, kWalkerGoods[i].id, kWalkerGoods[i].serial, kWalkerGoods[i].count,
                         static_cast<int16_t>(i), kWalkerGoods[i].price);
            EmitGame(c, c.id, kShopActionResult, answer);
            Log(c, "shop visit: the walker's shop, 2 items");
            return true;
        }
        if (action == 2) {
            const uint64_t item = r.U64();
            const uint64_t serial = r.U64();
            const int16_t count = r.I16();
            const int16_t row = r.I16();
            const int64_t price = static_cast<int64_t>(r.U64());
            if (!r.ok()) {
                Log(c, "ignored: short shop buy");
                return true;
            }
            ShopItem(w, item, serial, count, row, price);
            w.U64(serial + 100);  // what remains of the row's stack
            EmitGame(c, c.id, kShopActionResult, answer);
            EmitGame(c, c.id, kItemAdd,
                     ItemAdd(serial + 200, item, static_cast<uint64_t>(count), kShopBagSlot));
            c.bag_bought[kShopBagSlot] = item;
            SendMoneyWeight(c);
            std::snprintf(line, sizeof line, "shop buy: item %" PRIu64 " count %d", item, count);
            Log(c, line);
            return true;
        }
        EmitGame(c, c.id, kShopActionResult, answer);
        Log(c, "shop leave");
        return true;
    }
    if (opcode == kMarketRequest) {
        const uint16_t action = r.U16();
        if (!r.ok()) {
            Log(c, "ignored: short market request");
            return true;
        }
        Bytes answer;
        ByteWriter w(answer);
        w.U16(action);
        w.I32(1);
        switch (action) {
            case 3:  // a search page: two entries of ten
                w.I32(1);
                w.Zeros(4);
                MarketRecord(w, 41, kWalkerName, 2001, 3, 600, 86400);
                MarketRecord(w, 42, kWalkerName, 1002, 1, 2500, 43200);
                EmptyRecords(w, 8);
                break;
            case 4:  // the own sales: one entry
            case 7:  // the settlement list: one entry
                w.Zeros(8);
                MarketRecord(w, 51, "", 1003, 1, 900, action == 4 ? 3600 : 0);
                EmptyRecords(w, 9);
                break;
            case 5:  // settled: the amount
                w.U64(900);
                break;
            case 2:
                EmitGame(c, c.id, kMarketAnswer, answer);
                EmitGame(c, c.id, kItemAdd, ItemAdd(7041, 2001, 3, kMarketBagSlot));
                c.bag_bought[kMarketBagSlot] = 2001;
                SendMoneyWeight(c);
                Log(c, "market: action 2");
                return true;
            default:
                break;
        }
        EmitGame(c, c.id, kMarketAnswer, answer);
        std::snprintf(line, sizeof line, "market: action %u", action);
        Log(c, line);
        return true;
    }
    return false;
}

}  // namespace devserver
