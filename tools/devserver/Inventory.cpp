// The inventory window's messages. Once the client is ready on its map the character gets its
// equipment lists (160: the own record with the seeded look's coat, trousers and shoes in the
// first equipment slots), its quest items (129: one letter) and its money and weight (124);
// the bag itself comes with the quick bar's messages (Items.cpp). A move (26) is answered as
// asked (27, result 1) and followed by the money and weight; a bag item moved onto the
// equipment leaves the bag the server sends afterwards. The durability query (12582) is
// answered with every slot at 100 (12583), the bag refresh (5724) with the bag (113), the
// pouch request (5744) with result 1 (5745).
#include <cinttypes>
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kQuestItems = 129;
constexpr uint16_t kMoneyWeight = 124;
constexpr uint16_t kItemMoved = 27;
constexpr uint16_t kDurabilityQuery = 12582, kDurabilityAnswer = 12583;
constexpr uint16_t kBagRefresh = 5724;
constexpr uint16_t kPouchRequest = 5744, kPouchAnswer = 5745;
constexpr int kRecordSize = 88;
constexpr int kEquipSlots = 15;
constexpr uint64_t kDemoQuestItem = 890000001;
constexpr uint32_t kWeight = 35, kWeightLimit = 500;
// Where the seeded look's pieces sit in the equipment list: coat, trousers, shoes.
constexpr int kLookSlots[3] = {0, 4, 11};
constexpr int kLookPieces[3] = {0, 1, 4};

void PutRecord(Bytes& out, uint64_t serial, uint64_t id, uint16_t count) {
    ByteWriter w(out);
    w.U64(id ? serial : 0);
    w.U64(id);
    w.U16(id ? count : 0);
    w.Zeros(kRecordSize - 18);
}

}  // namespace

void Server::PutEquipmentRecords(Bytes& look, const Character& ch, const Connection& c) {
    for (int slot = 0; slot < 29; ++slot) {
        uint64_t id = 0;
        for (int k = 0; k < 3; ++k)
            if (slot == kLookSlots[k])
                id = static_cast<uint64_t>(ch.equipment[static_cast<size_t>(kLookPieces[k])]);
        if (slot < kEquipSlots && c.equipped[slot])
            id = c.equipped[slot];
        PutRecord(look, 7000u + static_cast<uint64_t>(slot), id, 1);
    }
}

void Server::SendMoneyWeight(Connection& c) {
    Bytes money;
    ByteWriter w(money);
    w.U64((options_.merchant ? kMerchantMoney : kPlainMoney) - c.shop_spent);
    w.U32(kWeight);
    w.U32(kWeightLimit);
    EmitGame(c, c.id, kMoneyWeight, money);
}

void Server::SendInventory(Connection& c) {
    if (const Character* ch = CharacterOf(c))
        EmitGame(c, c.id, game::kOwnFullRecord, OwnFullRecord(c, *ch));
    Bytes quest;
    ByteWriter w(quest);
    w.I32(1);
    w.U64(9001);
    w.U64(kDemoQuestItem);
    w.U16(1);
    w.U16(0);
    EmitGame(c, c.id, kQuestItems, quest);
    SendMoneyWeight(c);
}

void Server::MoveItem(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const int fromList = r.U8(), fromSlot = r.U8(), toList = r.U8(), toSlot = r.U8();
    const uint32_t amount = r.U32();
    if (!r.ok()) {
        Log(c, "ignored: short move request");
        return;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "move request: list %d slot %d to list %d slot %d count %u",
                  fromList, fromSlot, toList, toSlot, amount);
    Log(c, buf);
    uint64_t id = 0, serial = 0;
    if (fromList == 1 && fromSlot < 66 && !c.bag_moved[fromSlot]) {
        id = DemoBagItem(fromSlot);
        serial = 5000u + static_cast<uint64_t>(fromSlot);
    } else if (fromList == 0 && fromSlot < kEquipSlots) {
        id = c.equipped[fromSlot];
        serial = 7000u + static_cast<uint64_t>(fromSlot);
    }
    // The server keeps what the demo needs: a bag item put on, an equipped one taken off.
    if (fromList == 1 && toList == 0 && id && toSlot < kEquipSlots && fromSlot < 66) {
        c.bag_moved[fromSlot] = true;
        c.equipped[toSlot] = id;
    } else if (fromList == 0 && toList == 1 && fromSlot < kEquipSlots) {
        c.equipped[fromSlot] = 0;
    }
    Bytes answer;
    ByteWriter w(answer);
    w.I32(1);
    w.U8(static_cast<uint8_t>(fromList));
    w.U8(static_cast<uint8_t>(fromSlot));
    w.U8(static_cast<uint8_t>(toList));
    w.U8(static_cast<uint8_t>(toSlot));
    w.U32(amount);
    PutRecord(answer, serial, id, 1);  // 18: the moved item's record
    w.I32(0);                          // 106: its expiry
    std::snprintf(buf, sizeof buf, "item moved: item %" PRIu64 " to list %d slot %d", id, toList,
                  toSlot);
    Log(c, buf);
    EmitGame(c, c.id, kItemMoved, answer);
    SendMoneyWeight(c);
}

bool Server::InventoryRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < 6)
        return false;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | packet[3] << 8);
    switch (opcode) {
        case kDurabilityQuery: {
            Log(c, "durability query");
            Bytes answer;
            ByteWriter w(answer);
            for (int i = 0; i < kEquipSlots; ++i)
                w.U16(100);
            EmitGame(c, c.id, kDurabilityAnswer, answer);
            return true;
        }
        case kBagRefresh:
            Log(c, "bag refresh");
            SendBag(c);
            return true;
        case kPouchRequest: {
            Log(c, "pouch request");
            Bytes answer;
            ByteWriter w(answer);
            w.I32(1);
            EmitGame(c, c.id, kPouchAnswer, answer);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
