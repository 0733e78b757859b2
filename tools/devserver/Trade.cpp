// The player trade with the walker and the parcel post. With --walker, an invitation of the
// walker (151 command 1, target 2999) is echoed (152 command 1 about the own character) and
// accepted by the walker (152 command 2 with its name, guild, job and side). A placement (153)
// is echoed (154) and the first one is answered by the walker placing a demo item; the own
// confirmation (151 command 5) is echoed and followed by the walker's, and the trade ends with
// the own offer leaving the bag (34), the walker's item arriving (35) and the money and weight
// (124). A cancel (6), a decline (3) and a withdrawal (4) are echoed.
//
// Parcels: the waiting notice (8495, one ordinary parcel) once the client is ready; the list
// (8480 -> 8481 with two parcels, an item from the walker and a payment of money), a send
// (8482 -> 8483 result 0, then 124 for the fee), a take (8486 -> 8487 result 0 and the parcel's
// item arriving, 35) and a send-back (8488 -> 8489 result 0).
#include <cinttypes>
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"
#include "devserver/Walker.h"

namespace devserver {

namespace {

// The requests (151, 153) come in through the server's dispatch; these are the answers.
constexpr uint16_t kTradeAnswer = 152, kTradeItemAnswer = 154;
constexpr uint16_t kItemRemove = 34, kItemAdd = 35;
constexpr uint16_t kParcelList = 8480, kParcelListResult = 8481, kParcelSend = 8482,
                   kParcelSendResult = 8483, kParcelReceive = 8486, kParcelReceiveResult = 8487,
                   kParcelReturn = 8488, kParcelReturnResult = 8489, kParcelNotice = 8495;
constexpr const char* kWalkerGuild = "Wanderers";
constexpr int8_t kWalkerJob = 1, kWalkerSide = 1;
constexpr uint8_t kWalkerGrade = 1;
// What the walker puts into the trade: three of the demo bag's first item.
constexpr uint64_t kWalkerOfferId = 2001, kWalkerOfferSerial = 8001;
constexpr int64_t kWalkerOfferCount = 3;
constexpr int kWalkerOfferBagSlot = 6;
constexpr uint64_t kMoneyItemId = 2000000000;
// The demo parcels: an item from the walker and a payment.
constexpr uint32_t kItemParcelId = 501, kPaymentParcelId = 502;
constexpr uint64_t kParcelItemId = 1002;
constexpr int kParcelItemBagSlot = 7;

void TradeAnswer(Bytes& out, uint32_t command, uint32_t result) {
    ByteWriter w(out);
    w.U32(command);
    w.U32(result);
    w.U32(0);
    w.FixedText(kWalkerName, 21);
    w.FixedText(kWalkerGuild, 16);
    w.U8(static_cast<uint8_t>(kWalkerJob));
    w.U8(kWalkerGrade);
    w.U8(static_cast<uint8_t>(kWalkerSide));
}

void ItemBody(Bytes& out, uint32_t result, uint64_t serial, uint32_t slot, uint64_t id,
              int64_t count) {
    ByteWriter w(out);
    w.U32(1);
    w.U32(result);
    w.U32(0);
    w.U64(serial);
    w.U32(slot);
    w.U64(id);
    w.U64(static_cast<uint64_t>(count));
    w.Zeros(20 + 36 + 4 + 4);
}

// The item-add message: one record into a bag slot.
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

void ParcelRecord(Bytes& out, uint8_t kind, uint32_t id, const char* sender, const char* text,
                  uint64_t serial, uint64_t item, uint16_t count, int64_t money,
                  const uint8_t (&date)[5]) {
    ByteWriter w(out);
    w.U8(kind);
    w.Zeros(3);
    w.U32(id);
    w.FixedText(sender, 32);
    w.FixedText(text, 212);
    w.U64(serial);
    w.U64(item);
    w.U16(count);
    w.Zeros(88 - 18);
    w.U64(static_cast<uint64_t>(money));
    w.Raw(date, 5);
    w.Zeros(3);
}

}  // namespace

void Server::SendParcelNotice(Connection& c) {
    Bytes payload;
    ByteWriter w(payload);
    w.U16(0);
    w.U16(0);
    w.U16(1);
    EmitGame(c, c.id, kParcelNotice, payload);
    Log(c, "parcel notice: 1 waiting");
}

void Server::TradeCommand(Connection& c, uint32_t command, uint32_t target) {
    Bytes answer;
    char line[128];
    switch (command) {
        case 1:
            if (!options_.walker || target != kWalkerId) {
                Log(c, "trade invitation: nobody to trade with");
                return;
            }
            TradeAnswer(answer, 1, 1);
            EmitGame(c, c.id, kTradeAnswer, answer);
            answer.clear();
            TradeAnswer(answer, 2, 2);
            EmitGame(c, kWalkerId, kTradeAnswer, answer);
            c.trade = Connection::TradeState{};
            c.trade.open = true;
            Log(c, "trade: the walker accepts");
            return;
        case 3:
        case 4:
        case 6:
            TradeAnswer(answer, command, command);
            EmitGame(c, c.id, kTradeAnswer, answer);
            c.trade = Connection::TradeState{};
            std::snprintf(line, sizeof line, "trade: command %u", command);
            Log(c, line);
            return;
        case 5: {
            if (!c.trade.open) {
                Log(c, "trade: confirmation without a trade");
                return;
            }
            TradeAnswer(answer, 5, 5);
            EmitGame(c, c.id, kTradeAnswer, answer);
            answer.clear();
            TradeAnswer(answer, 5, 5);
            EmitGame(c, kWalkerId, kTradeAnswer, answer);
            // The goods change hands: the own offer leaves the bag, the walker's arrives.
            if (c.trade.ownSlot >= 0 && c.trade.ownSlot < 66) {
                Bytes gone;
                ByteWriter g(gone);
                g.U8(1);
                g.U8(static_cast<uint8_t>(c.trade.ownSlot));
                g.Zeros(2);
                g.U64(c.trade.ownItem);
                g.U8(1);  // reason: it left
                g.Zeros(3);
                g.I32(0);  // nothing remains
                g.Zeros(4);
                EmitGame(c, c.id, kItemRemove, gone);
                c.bag_bought[c.trade.ownSlot] = 0;
            }
            if (c.trade.walkerPlaced)
                EmitGame(c, c.id, kItemAdd,
                         ItemAdd(kWalkerOfferSerial, kWalkerOfferId, kWalkerOfferCount,
                                 kWalkerOfferBagSlot));
            SendMoneyWeight(c);
            std::snprintf(line, sizeof line, "trade done: item %" PRIu64 " for item %" PRIu64,
                          c.trade.ownItem, c.trade.walkerPlaced ? kWalkerOfferId : 0);
            Log(c, line);
            c.trade = Connection::TradeState{};
            return;
        }
        default:
            std::snprintf(line, sizeof line, "trade: command %u ignored", command);
            Log(c, line);
            return;
    }
}

void Server::TradeOffer(Connection& c, uint32_t slot, uint64_t serial, uint64_t item,
                        int64_t count) {
    if (!c.trade.open)
        return;
    Bytes echo;
    ItemBody(echo, 1, serial, slot, item, count);
    EmitGame(c, c.id, kTradeItemAnswer, echo);
    if (item != kMoneyItemId && c.trade.ownSlot < 0) {
        c.trade.ownSlot = static_cast<int>(slot);
        c.trade.ownItem = item;
    }
    if (!c.trade.walkerPlaced) {
        Bytes walker;
        ItemBody(walker, 1, kWalkerOfferSerial, 0, kWalkerOfferId, kWalkerOfferCount);
        EmitGame(c, kWalkerId, kTradeItemAnswer, walker);
        c.trade.walkerPlaced = true;
        Log(c, "trade: the walker places its item");
    }
}

bool Server::ParcelRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    ByteReader r(packet);
    r.Seek(6);
    char line[160];
    switch (opcode) {
        case kParcelList: {
            Bytes payload;
            ByteWriter w(payload);
            w.U16(2);  // first counter
            w.U16(0);  // second counter
            w.U16(5);  // third counter: sending is open
            w.U8(0);   // a list follows
            w.U16(2);  // total
            w.U16(2);  // records here
            const uint8_t date[5] = {26, 12, 20, 9, 0};
            ParcelRecord(payload, 3, kItemParcelId, kWalkerName, "A coat for the road.", 6001,
                         kParcelItemId, 1, 0, date);
            ParcelRecord(payload, 5, kPaymentParcelId, kWalkerName, "Thanks.", 0, kMoneyItemId, 1,
                         700, date);
            EmitGame(c, c.id, kParcelListResult, payload);
            Log(c, "parcel list: 2 parcels");
            return true;
        }
        case kParcelSend: {
            r.Seek(25);
            const std::string to = r.FixedText(15);
            r.Seek(254 + 8);
            const uint64_t item = r.U64();
            const uint16_t count = r.U16();
            r.Seek(342);
            const uint64_t money = r.U64();
            if (!r.ok()) {
                Log(c, "ignored: short parcel send");
                return true;
            }
            std::snprintf(line, sizeof line,
                          "parcel send to %s: item %" PRIu64 " count %u money %" PRIu64, to.c_str(),
                          item, count, money);
            Log(c, line);
            Bytes payload{0};
            EmitGame(c, c.id, kParcelSendResult, payload);
            SendMoneyWeight(c);
            return true;
        }
        case kParcelReceive: {
            const uint32_t id = r.U32();
            const uint8_t kind = r.U8();
            if (!r.ok()) {
                Log(c, "ignored: short parcel take");
                return true;
            }
            std::snprintf(line, sizeof line, "parcel take %u kind %u", id, kind);
            Log(c, line);
            Bytes payload{0};
            EmitGame(c, c.id, kParcelReceiveResult, payload);
            if (id == kItemParcelId)
                EmitGame(c, c.id, kItemAdd, ItemAdd(6001, kParcelItemId, 1, kParcelItemBagSlot));
            return true;
        }
        case kParcelReturn: {
            const uint32_t id = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short parcel send-back");
                return true;
            }
            std::snprintf(line, sizeof line, "parcel send-back %u", id);
            Log(c, line);
            Bytes payload{0};
            EmitGame(c, c.id, kParcelReturnResult, payload);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace devserver
