// The lottery and the lucky box. The lottery's info request (12576) is answered with the draw
// (12577) of the kind asked for: the buy window's draw 7 (40 numbers, six to pick, a money
// prize and a potion) with the draw schedule (12579) after it, or the exchange window's draw 7
// with the numbers 1 to 7 drawn; any other kind gets the error answer (kind 192, code 6). The
// exchange (12578) is logged. The NPC store's trade request (146) for a ticket sells one into
// the first empty bag slot (147, then the bag with the ticket's numbers and draw). A use (58) of
// a golden key or a hammer from the bag is answered as every use is (59, result 1) and followed
// by the lucky box's prize result (5708: the box and a potion).
#include <cinttypes>
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kInfoRequest = 12576, kInfoAnswer = 12577, kExchangeRequest = 12578,
                   kScheduleMessage = 12579, kPrizeResult = 5708, kShopTradeResult = 147;
constexpr uint16_t kBuyKind = 160, kExchangeKind = 176, kErrorKind = 192;
constexpr uint64_t kTicket = 1000000306, kMoney = 2000000000, kPotion = 2001;
constexpr uint64_t kLuckyBox = 1000000426;
constexpr uint16_t kDraw = 7;
constexpr uint32_t kFirstDate = 1798761600u, kSecondDate = 1799366400u;  // a week apart
constexpr int kBagSlots = 66;

void PutRecord(ByteWriter& w, uint16_t kind, uint64_t drawn) {
    w.U16(kDraw);
    w.U16(40);
    w.U16(6);
    w.U16(kind);
    w.U32(kFirstDate);
    w.U32(kSecondDate);
    w.U64(1000);  // the ticket's price
    w.U64(drawn);
    // Six prizes of 72 bytes: a million in money for the first rank, a potion for the second.
    for (int rank = 0; rank < 6; ++rank) {
        w.U64(rank == 0 ? kMoney : rank == 1 ? kPotion : 0);
        w.U64(rank == 0 ? 1000000 : 0);
        w.Zeros(72 - 16);
    }
}

}  // namespace

bool Server::LotteryRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(2);
    const uint16_t opcode = r.U16();
    if (opcode != kInfoRequest && opcode != kExchangeRequest)
        return false;
    if (opcode == kExchangeRequest) {
        r.Seek(6);
        const uint64_t id = r.U64();
        r.U16();
        const int slot = r.U16();
        const uint64_t mask = r.U64();
        if (!r.ok()) {
            Log(c, "ignored: short lottery exchange");
            return true;
        }
        char buf[128];
        std::snprintf(buf, sizeof buf,
                      "lottery exchange 12578 item %" PRIu64 " slot %d mask %" PRIx64, id, slot,
                      mask);
        Log(c, buf);
        return true;
    }
    r.Seek(6 + 6);
    const uint16_t kind = static_cast<uint16_t>(r.U16());
    if (!r.ok()) {
        Log(c, "ignored: short lottery request");
        return true;
    }
    Bytes out;
    ByteWriter w(out);
    if (kind == kBuyKind || kind == kExchangeKind) {
        PutRecord(w, kind, kind == kExchangeKind ? 0x7Fu : 0);
    } else {
        w.U16(6);  // the error code
        w.Zeros(4);
        w.U16(kErrorKind);
        w.Zeros(464 - 8);
    }
    EmitGame(c, c.id, kInfoAnswer, out);
    Log(c, "lottery 12576 kind " + std::to_string(kind) + " -> 12577 " +
               (kind == kBuyKind ? "buy draw 7" : kind == kExchangeKind ? "exchange draw 7"
                                                                         : "error 6"));
    if (kind != kBuyKind)
        return true;
    Bytes schedule;
    ByteWriter s(schedule);
    s.U32(1);
    s.U32(kDraw);
    s.U32(kFirstDate);
    s.U32(kSecondDate);
    s.Zeros(60 - 12);
    EmitGame(c, c.id, kScheduleMessage, schedule);
    Log(c, "lottery schedule -> 12579 draw 7");
    return true;
}

bool Server::LotteryTicketSale(Connection& c, uint64_t id, uint64_t mask) {
    if (id != kTicket)
        return false;
    int slot = -1;
    for (int s = 0; s < kBagSlots && slot < 0; ++s)
        if (!DemoBagItem(s) && !c.bag_bought[s])
            slot = s;
    if (slot >= 0) {
        c.bag_bought[slot] = id;
        c.ticket_masks[slot] = mask;
    }
    Bytes out;
    ByteWriter w(out);
    w.U32(1);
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
    char buf[128];
    std::snprintf(buf, sizeof buf, "lottery ticket 146 mask %" PRIx64 " -> 147 %s%d", mask,
                  slot >= 0 ? "bag slot " : "refused ", slot);
    Log(c, buf);
    if (slot >= 0)
        SendBag(c);
    return true;
}

void Server::LuckyBoxPrize(Connection& c, uint64_t tool) {
    if (tool != 1008000259u && tool != 1008000216u && tool != 1000000899u)
        return;
    Bytes out;
    ByteWriter w(out);
    w.FixedText("Hero", 16);
    w.U64(kLuckyBox);
    w.U64(kPotion);
    w.Zeros(8);
    EmitGame(c, c.id, kPrizeResult, out);
    Log(c, "lucky box opened with " + std::to_string(tool) + " -> 5708 prize 2001");
}

}  // namespace devserver
