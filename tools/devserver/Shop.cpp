// The personal shop and the consignment market. The own shop's set-up (203) is answered
// (205): a title, an item, open and close all succeed and are echoed. With --walker the walker
// keeps a shop: its sign (202) follows the walker when it is shown; a visit (206 action 1 to
// the walker) is answered (207) with the shop's title and two demo items, a buy (206 action 2)
// with the purchase, the item arriving in the bag (35) and the money and weight (124), a leave
// (206 action 3) with its echo. (--walker-shop: the other roads' walker keeps no shop.)
//
// The market (325 -> 326) answers every action with success. A search returns the walker's
// entries that match its category values (each value not 0 must equal the entry's) and its
// text (a part of the entry's plain name), one page; a buy sends the item (35) and the money;
// a registration is kept, and the own sales list what this character registered (a cancel
// takes its entry off); a settlement answers its amount, the settlement list one entry.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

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

// The walker's entries on the market: their category path (the demo's ASCategory.cfg ids) and
// the plain name a search text is matched against.
struct MarketOffer {
    int64_t sale_id;
    uint64_t item;
    uint16_t count;
    int64_t price;
    int32_t remaining;
    uint16_t category[3];
    const char* plain_name;
};
constexpr MarketOffer kMarketOffers[] = {
    {41, 2001, 3, 600, 86400, {2, 21, 211}, "binh mau nho"},
    {42, 1002, 1, 2500, 43200, {1, 11, 111}, "ao vai"},
};

std::string Lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

bool Matches(const MarketOffer& o, const uint16_t (&category)[5], const std::string& text) {
    for (int k = 0; k < 3; ++k)
        if (category[k] != 0 && category[k] != o.category[k])
            return false;
    return text.empty() || std::string(o.plain_name).find(Lower(text)) != std::string::npos;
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
            // The goods cost their price: a buy above the money left is refused (result 22).
            const uint64_t money = (options_.merchant ? kMerchantMoney : kPlainMoney) - c.shop_spent;
            const int64_t cost = static_cast<int64_t>(count) * price;
            if (count <= 0 || price < 0 || static_cast<uint64_t>(cost) > money) {
                answer[1] = 22;
                w.U8(0);  // the shop stays
                EmitGame(c, c.id, kShopActionResult, answer);
                Log(c, "shop buy: not enough money");
                return true;
            }
            c.shop_spent += static_cast<uint64_t>(cost);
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
    if (opcode == kMarketRequest)
        return MarketRequest(c, packet);
    return false;
}

bool Server::MarketRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const uint16_t action = r.U16();
    if (!r.ok()) {
        Log(c, "ignored: short market request");
        return true;
    }
    // Fields a short request leaves out read as zero.
    auto at = [&packet](size_t off, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            if (off + static_cast<size_t>(i) < packet.size())
                v |= uint64_t{packet[off + static_cast<size_t>(i)]} << (8 * i);
        return v;
    };
    char line[200];
    Bytes answer;
    ByteWriter w(answer);
    w.U16(action);
    w.I32(1);
    switch (action) {
        case 1: {  // a registration: slot, period, total, count, item id
            Connection::MarketSale sale;
            sale.sale_id = c.market_next_sale++;
            sale.total = static_cast<int64_t>(at(6 + 8, 8));
            sale.count = static_cast<uint16_t>(at(6 + 16, 2));
            sale.item = at(6 + 18, 8);
            c.market_sales.push_back(sale);
            std::snprintf(line, sizeof line,
                          "market register: item %" PRIu64 " count %u total %" PRId64, sale.item,
                          sale.count, sale.total);
            break;
        }
        case 3: {  // a search page
            uint16_t category[5];
            for (int k = 0; k < 5; ++k)
                category[k] = static_cast<uint16_t>(at(6 + 6 + 2 * static_cast<size_t>(k), 2));
            std::string text;
            for (size_t i = 6 + 36; i < 6 + 36 + 65 && i < packet.size() && packet[i]; ++i)
                text.push_back(static_cast<char>(packet[i]));
            w.I32(1);
            w.Zeros(4);
            int found = 0;
            for (const MarketOffer& o : kMarketOffers)
                if (Matches(o, category, text)) {
                    MarketRecord(w, o.sale_id, kWalkerName, o.item, o.count, o.price, o.remaining);
                    ++found;
                }
            EmptyRecords(w, 10 - found);
            std::snprintf(line, sizeof line, "market search: category %u %u %u text '%s' -> %d",
                          category[0], category[1], category[2], text.c_str(), found);
            break;
        }
        case 4: {  // the own sales: what this character registered
            w.Zeros(8);
            int n = 0;
            for (const Connection::MarketSale& s : c.market_sales) {
                if (n == 10)
                    break;
                MarketRecord(w, s.sale_id, "", s.item, s.count, s.total, 7 * 86400);
                ++n;
            }
            EmptyRecords(w, 10 - n);
            std::snprintf(line, sizeof line, "market my sales: %d", n);
            break;
        }
        case 7:  // the settlement list: one entry
            w.Zeros(8);
            MarketRecord(w, 51, "", 1003, 1, 900, 0);
            EmptyRecords(w, 9);
            std::snprintf(line, sizeof line, "market: action %u", action);
            break;
        case 5:  // settled: the amount
            w.U64(900);
            std::snprintf(line, sizeof line, "market: action %u", action);
            break;
        case 6: {  // a cancel takes the entry off the own sales
            const int64_t sale = static_cast<int64_t>(at(6 + 6, 8));
            for (size_t i = 0; i < c.market_sales.size(); ++i)
                if (c.market_sales[i].sale_id == sale) {
                    c.market_sales.erase(c.market_sales.begin() + static_cast<long>(i));
                    break;
                }
            std::snprintf(line, sizeof line, "market cancel: sale %" PRId64, sale);
            break;
        }
        case 2: {
            const int64_t sale = static_cast<int64_t>(at(6 + 6, 8));
            uint64_t item = 2001;
            uint16_t count = 3;
            for (const MarketOffer& o : kMarketOffers)
                if (o.sale_id == sale) {
                    item = o.item;
                    count = o.count;
                }
            EmitGame(c, c.id, kMarketAnswer, answer);
            EmitGame(c, c.id, kItemAdd,
                     ItemAdd(static_cast<uint64_t>(sale) + 7000, item, count, kMarketBagSlot));
            c.bag_bought[kMarketBagSlot] = item;
            SendMoneyWeight(c);
            std::snprintf(line, sizeof line, "market buy: sale %" PRId64, sale);
            Log(c, "market: action 2");
            Log(c, line);
            return true;
        }
        default:
            std::snprintf(line, sizeof line, "market: action %u", action);
            break;
    }
    EmitGame(c, c.id, kMarketAnswer, answer);
    Log(c, line);
    return true;
}

}  // namespace devserver
