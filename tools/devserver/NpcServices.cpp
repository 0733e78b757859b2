// The town NPCs' menus. The shopkeeper (NPC 1) offers the shop (kind 1), her quests (2), the
// warehouse (3), the parcel post (149), the item lock (18), the number-card game (53), the outfit exchange (94)
// and the lottery (172, 173), the smith (NPC 2) the enchant (4), the aging (6), the repair (175),
// the attribute (17), the repair of every item (174), medicine making (93) and the costume
// upgrade, disassembly and transference (177, 178, 179; Costume.cpp), the shopkeeper also the
// item seal (129), the pet item use (25, whose first choice grants the demo pet item) and the
// manufacture union (121, 122; Enhance.cpp). A choice of a
// kind the NPC offers is granted (145 with the result equal to the type): the shop's answer
// carries its goods (three, the first of limited stock) and a rate; the warehouse's is followed
// by its two pages (150). Any other kind is refused (result -6). A buy (146 action 1) answers 147
// and sends the bag with the bought item; a buy of the limited goods is followed by their stock
// (16464). A sale answers 147 and leaves the bag as it is. A warehouse request (148) answers 149
// with the same kind; the warp (209) is logged. The smith's enchant choice first puts the plain
// enchant stone into the bag; the warehouse's, the synthesis tools and items (Synthesis.cpp).
// The shopkeeper also takes items apart (the disassembly, kind 142). The merchant (NPC 3, placed
// with --merchant) offers the lottery (172, 173), medicine making (93), the item lock (18), the
// number-card game (53), the outfit exchange (94), the repair of every item (174) and the guild
// uniform (31; with --merchant the character is the guild's master). The outfit
// exchange's choice first grants the festival robe the exchange takes, the number-card game's the
// three cards of its secret (3, 7 and 1; ItemCare.cpp judges the guesses).
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kShopTrade = 146, kShopTradeResult = 147;
constexpr uint16_t kStoreRequest = 148, kStoreResult = 149, kStoreContents = 150;
constexpr uint16_t kStockUpdate = 16464, kMapWarp = 209;
constexpr int kBagSlots = 66;
constexpr uint64_t kMoneyId = 2000000000;
constexpr uint16_t kShopRate = 110;
constexpr uint64_t kEnchantStone = 800000003;
constexpr uint64_t kAgingMaterial = 800000006;
// The festival robe (part 9): the exchange refuses the demo's old cloak 1003001 by its id.
constexpr uint64_t kOutfit = 1000000741;
// The number cards of digits 3, 7 and 1 (a card's digit is its id's last digit).
constexpr uint64_t kSecretCards[3] = {1008000203, 1008000207, 1008000211};
constexpr int kSecretCardSlots[3] = {18, 19, 26};

struct Goods {
    uint64_t id;
    int64_t stock;  // -1 not limited
};
// The limited goods come first: a click on the grid's first slot buys one.
constexpr Goods kGoods[] = {{1000000252, 5}, {2001, -1}, {1003, -1}};

bool Offers(uint32_t npc, int kind) {
    static const int kShopkeeper[] = {1, 2, 3,
                                      18,   // the item lock
                                      53,   // the number-card game
                                      94,   // the outfit exchange
                                      172,  // the lottery's buy window
                                      173,  // the lottery's exchange window
                                      115,  // the guild-war entry
                                      116,  // the guild-war record
                                      117,  // the guild-war withdrawal
                                      121,  // the manufacture union (weapons)
                                      122,  // the manufacture union (armour)
                                      149,   // the parcel post
                                      176,   // the consignment market
                                      129,   // the item seal
                                      142,   // the disassembly
                                      25};   // the pet item use
    static const int kSmith[] = {4, 6, 175, 17,
                                 174,  // the repair of every item
                                 93,   // medicine making
                                 5,    // the guild founding
                                 31,   // the guild uniform
                                 35,   // the guild wear synthesis
                                 176,   // the consignment market
                                 177,   // the costume upgrade
                                 178,   // the costume disassembly
                                 179};  // the costume transference
    // The merchant (NPC 3, --merchant) offers again what the two full menus cannot show.
    static const int kMerchant[] = {172, 173, 93, 18, 53, 94, 174, 31};
    // The officiant of the wedding hall (NPC 4): the application, the ceremony, the ring text.
    if (npc == 4)
        return kind == 137 || kind == 138 || kind == 139;
    // The arena keeper (NPC 5, --arena): the arena war's entry.
    if (npc == 5)
        return kind == 168;
    if (npc == 3) {
        for (int k : kMerchant)
            if (k == kind)
                return true;
    } else if (npc == 1) {
        for (int k : kShopkeeper)
            if (k == kind)
                return true;
    } else if (npc == 2) {
        for (int k : kSmith)
            if (k == kind)
                return true;
    }
    return false;
}

// One 88-byte warehouse record.
void PutStoreRecord(ByteWriter& w, uint64_t serial, uint64_t id, uint16_t count) {
    w.U64(serial);
    w.U64(id);
    w.U16(count);
    w.Zeros(88 - 18);
}

}  // namespace

void Server::NpcChoice(Connection& c, uint32_t type, uint32_t npc) {
    const int kind = static_cast<int>(type) - 2;
    // Function kind 134, which auto-play's supply run chooses before the warehouse, is the
    // run's own: granted while one runs.
    const bool offered = Offers(npc, kind) || (kind == 134 && c.supply_run);
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type);
    w.I32(offered ? static_cast<int32_t>(type) : -6);
    w.U32(npc);
    if (offered && kind == 1) {
        const int32_t stock = c.shop_stock;
        w.U32(3);  // the goods count
        w.Zeros(8);
        w.U16(0);
        w.U16(kShopRate);
        for (const Goods& g : kGoods) {
            w.U64(g.id);
            w.U64(0);  // no option values
            w.U64(static_cast<uint64_t>(static_cast<int64_t>(g.stock < 0 ? -1 : stock)));
        }
    } else {
        w.Zeros(16);
    }
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, "npc choice 144 type " + std::to_string(type) + " kind " + std::to_string(kind) +
               " npc " + std::to_string(npc) + " -> 145 " +
               (offered ? "granted" : "refused -6") +
               (offered && kind == 1 ? " with 3 goods at rate 110" : ""));
    if (offered && kind == 4) {
        GrantEnchantStone(c);
        return;
    }
    if (offered && kind == 177) {
        GrantCostumeItems(c);
        return;
    }
    if (offered && kind == 6) {
        GrantAgingMaterial(c);
        return;
    }
    if (offered && kind == 175) {
        GrantItemCareItems(c);
        return;
    }
    if (offered && kind == 25) {
        GrantOnce(c, kDemoPetItem, "pet item");
        return;
    }
    if (offered && kind == 53) {
        // The number-card game guesses with cards from the bag: the secret's three (3, 7, 1),
        // in slots the inventory shows right of the game's frame (else the first free ones).
        bool granted = false;
        for (int i = 0; i < 3; ++i) {
            if (GrantInSlot(c, kSecretCardSlots[i], kSecretCards[i], "number card"))
                granted = true;
            else
                GrantOnce(c, kSecretCards[i], "number card");
        }
        if (granted)
            SendBag(c);
    }
    if (offered && kind == 94) {
        GrantOnce(c, kOutfit, "outfit");
        return;
    }
    if (!offered || kind != 3)
        return;
    for (int page = 0; page < 2; ++page) {
        Bytes contents;
        ByteWriter p(contents);
        p.Zeros(8);
        p.U32(page == 0 ? 8 : 9);
        for (int slot = 0; slot < 60; ++slot) {
            if (page == 0 && slot < 2)
                PutStoreRecord(p, 8100u + static_cast<uint64_t>(slot), slot == 0 ? 2001 : 1003,
                               slot == 0 ? 12 : 1);
            else if (page == 1 && slot == 0)
                PutStoreRecord(p, 8200, 1002, 1);
            else
                PutStoreRecord(p, 0, 0, 0);
        }
        p.U64(static_cast<uint64_t>(c.store_money[page]));
        EmitGame(c, c.id, kStoreContents, contents);
        Log(c, "npc store page " + std::to_string(page) + " -> 150 money " +
                   std::to_string(c.store_money[page]));
    }
    GrantSynthesisItems(c);
}

// A service's item the demo bag lacks: the first time the service is chosen it goes into the
// first free bag slot, and the bag is sent again.
void Server::GrantOnce(Connection& c, uint64_t id, const char* what) {
    for (int s = 0; s < kBagSlots; ++s)
        if (c.bag_bought[s] == id)
            return;
    for (int s = 0; s < kBagSlots; ++s)
        if (!DemoBagItem(s) && !c.bag_bought[s]) {
            c.bag_bought[s] = id;
            SendBag(c);
            Log(c, std::string(what) + " " + std::to_string(id) + " granted in slot " +
                       std::to_string(s));
            return;
        }
}

// The smith's enchant needs a stone, the aging a material.
void Server::GrantEnchantStone(Connection& c) {
    GrantOnce(c, kEnchantStone, "enchant stone");
}

void Server::GrantAgingMaterial(Connection& c) {
    GrantOnce(c, kAgingMaterial, "aging material");
}

bool Server::NpcServiceRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize)
        return false;
    ByteReader r(packet);
    r.Seek(2);
    const uint16_t opcode = r.U16();
    if (opcode != kShopTrade && opcode != kStoreRequest && opcode != kMapWarp)
        return false;
    r.Seek(6);
    if (opcode == kMapWarp) {
        const uint32_t map = r.U32();
        if (!r.ok()) {
            Log(c, "ignored: short warp request");
            return true;
        }
        Log(c, "npc warp 209 map " + std::to_string(map));
        WarCall(c, map);
        return true;
    }
    const uint32_t action = r.U32();
    r.U32();
    const uint64_t id = r.U64();
    const int64_t count = static_cast<int64_t>(r.U64());
    r.U64();
    const uint64_t serial = r.U64();
    r.Seek(6 + 56);
    const int sourceList = r.U8();
    const int sourceSlot = r.U8();
    if (!r.ok()) {
        Log(c, "ignored: short deal " + std::to_string(opcode));
        return true;
    }
    if (opcode == kShopTrade && action == 1) {
        r.Seek(70);
        const uint64_t numbers = r.U64();
        if (r.ok() && LotteryTicketSale(c, id, numbers))
            return true;
    }
    if (opcode == kStoreRequest) {
        Bytes out;
        ByteWriter w(out);
        w.U32(action);
        w.U32(action);
        w.U64(id);
        int64_t amount = count;
        if (id == kMoneyId && action >= 3 && action <= 6) {
            const int page = action == 3 || action == 5 ? 0 : 1;
            c.store_money[page] += action <= 4 ? count : -count;
            amount = c.store_money[page];
        }
        w.U64(static_cast<uint64_t>(amount));
        w.Zeros(8);
        w.U64(serial);
        w.Zeros(63 - 46);
        w.U8(0);
        w.Zeros(130 - 64);
        EmitGame(c, c.id, kStoreResult, out);
        Log(c, "npc store 148 action " + std::to_string(action) + " item " + std::to_string(id) +
                   " count " + std::to_string(count) + " -> 149");
        if (action == 7 || action == 8)
            SendPetStoreContents(c, action, id, serial);
        return true;
    }
    // The shop: buy (1) or sell (2).
    int slot = -1;
    bool sold = false;
    if (action == 1) {
        const Goods* goods = nullptr;
        for (const Goods& g : kGoods)
            if (g.id == id)
                goods = &g;
        if (goods && (goods->stock < 0 || c.shop_stock > 0))
            for (int s = 0; s < kBagSlots && slot < 0; ++s)
                if (!DemoBagItem(s) && !c.bag_bought[s])
                    slot = s;
        if (slot >= 0) {
            c.bag_bought[slot] = id;
            if (goods->stock >= 0)
                --c.shop_stock;
        }
    } else if (action == 2) {
        sold = true;
        slot = sourceSlot;
    }
    Bytes out;
    ByteWriter w(out);
    w.U32(action);
    w.U32(slot >= 0 ? 1 : 0);
    w.U64(id);
    w.U64(1);
    w.U64(1000);
    w.U64(slot >= 0 ? 5000u + static_cast<uint64_t>(slot) : 0);
    w.Zeros(16);
    w.U8(1);
    w.U8(static_cast<uint32_t>(slot < 0 ? 0 : slot));
    w.Zeros(6 + 20 + 36 + 4 + 4 + 4);
    EmitGame(c, c.id, kShopTradeResult, out);
    Log(c, "npc shop 146 action " + std::to_string(action) + " item " + std::to_string(id) +
               " list " + std::to_string(sourceList) + " -> 147 " +
               (slot >= 0 ? "bag slot " + std::to_string(slot) : std::string("refused")));
    if (slot < 0 || sold)
        return true;
    SendBag(c);
    if (id == kGoods[0].id) {
        Bytes stock;
        ByteWriter s(stock);
        s.U32(1);
        s.U64(id);
        s.I32(c.shop_stock);
        EmitGame(c, c.id, kStockUpdate, stock);
        Log(c, "npc shop stock " + std::to_string(c.shop_stock) + " -> 16464");
    }
    return true;
}

}  // namespace devserver
