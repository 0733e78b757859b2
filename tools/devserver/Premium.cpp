// The premium items. On the items road the hairdressing's done answer is preceded by the
// premium choice box, handed into bag slot 23 (the bag is sent again). A premium use (4115:
// the extended item-use block, the item, its slot, a slot list and an item list with the
// picks) of the box in its slot is answered 4116 with the block back, the first pick's name
// as its text and result 1, and the box leaves the bag; a use of anything else is answered
// with result 2 (not used).
//
// The premium cash item: a cash check (5920, the cash item's id) is answered 5921 with enough
// cash (the demo account holds 5,000), the account's cash after and before the purchase and the
// price (300); a purchase (5922) is answered 5923 with result 1 and the item's id.
// Scenario examples for the other answers (scripts/*.scenario, --scenario):
//   on 5922 once              the purchase fails once (the client shows the failure line)
//     send 5923 id=own i32:2 i64:1008000161
//   on 5920 once              not enough cash (the client shows the no-cash frame)
//     send 5921 id=own i32:0 i32:0 i32:0 i32:300
//   on connect                the server asks for the enhancement offer
//     send 5926 id=own
//   on 5920 once              the cash check waits: the notice, then its retry
//     send 6340 id=own i32:1
//     send 6340 id=own i32:2
//   on 9 once                 the own character dies with a premium rebirth on offer (not yet
//                             on a road): an
//     reply                   experience loss (after the entry's experience), then the death
//     send 106 id=own i64:0 i64:1000 u32:0 u32:0 u16:0 u16:0 u32:0
//     send 136 id=own i32:0 i32:0 u16:1
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kPremiumUse = 4115, kPremiumUseResult = 4116;
constexpr uint64_t kChoiceBox = 1008000124;
constexpr int kChoiceBoxSlot = 23;
constexpr uint16_t kSlotsFlag = 1, kIdsFlag = 2, kTextsFlag = 8;
constexpr uint16_t kCashQuery = 5920, kCashQueryResult = 5921, kCashUse = 5922,
                   kCashUseResult = 5923;
constexpr int kDemoCash = 5000, kCashPrice = 300;

std::string RewardName(uint64_t id) {
    switch (id) {
        case 1008000111: return "Ruby ring";
        case 1008000112: return "Jade ring";
        case 1008000113: return "Pearl ring";
        default: return "reward";
    }
}

}  // namespace

void Server::GrantPremiumChoiceBox(Connection& c) {
    if (c.bag_bought[kChoiceBoxSlot] != 0 || DemoBagItem(kChoiceBoxSlot) != 0)
        return;
    c.bag_bought[kChoiceBoxSlot] = kChoiceBox;
    SendBag(c);
    Log(c, "premium choice box granted: slot 23");
}

bool Server::PremiumCashRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != kCashQuery && opcode != kCashUse)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    const uint64_t item = r.U64();
    if (!r.ok()) {
        Log(c, "ignored: short premium cash request");
        return true;
    }
    char line[128];
    Bytes payload;
    ByteWriter w(payload);
    if (opcode == kCashQuery) {
        w.U32(1);
        w.U32(static_cast<uint32_t>(kDemoCash - kCashPrice));
        w.U32(static_cast<uint32_t>(kDemoCash));
        w.U32(static_cast<uint32_t>(kCashPrice));
        EmitGame(c, c.id, kCashQueryResult, payload);
        std::snprintf(line, sizeof line, "premium cash check: item %llu enough 1 price %d",
                      static_cast<unsigned long long>(item), kCashPrice);
    } else {
        w.U32(1);
        w.U64(item);
        EmitGame(c, c.id, kCashUseResult, payload);
        std::snprintf(line, sizeof line, "premium cash item sold: item %llu result 1",
                      static_cast<unsigned long long>(item));
    }
    Log(c, line);
    return true;
}

bool Server::PremiumRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (PremiumCashRequest(c, packet))
        return true;
    if (opcode != kPremiumUse)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    const uint16_t flags = r.U16();
    const uint64_t item = r.U64();
    const int slot = r.I16();
    uint64_t picks[3] = {};
    if (flags & kSlotsFlag) {
        const int n = r.I16();
        for (int i = 0; i < n && i < 3 && r.ok(); ++i)
            r.U16();
    }
    if (flags & kIdsFlag) {
        const int n = r.I16();
        for (int i = 0; i < n && i < 3 && r.ok(); ++i)
            picks[i] = r.U64();
    }
    r.U16();
    if (!r.ok()) {
        Log(c, "ignored: short premium use");
        return true;
    }
    char line[160];
    std::snprintf(line, sizeof line, "premium use: slot %d item %llu picks %llu %llu", slot,
                  static_cast<unsigned long long>(item), static_cast<unsigned long long>(picks[0]),
                  static_cast<unsigned long long>(picks[1]));
    Log(c, line);
    const bool held = slot >= 0 && slot < 66 && c.bag_bought[slot] == item && item == kChoiceBox;
    const std::string text = RewardName(picks[0]);
    Bytes payload;
    ByteWriter w(payload);
    w.U16(kTextsFlag);
    w.U64(item);
    w.U16(static_cast<uint32_t>(slot));
    w.U16(1);
    w.U16(static_cast<uint32_t>(text.size()));
    for (char ch : text)
        w.U8(static_cast<uint8_t>(ch));
    w.U16(held ? 1 : 2);
    EmitGame(c, c.id, kPremiumUseResult, payload);
    if (held) {
        c.bag_bought[slot] = 0;
        // The items road goes on with the pet look item (its pet comes out with it).
        GrantLooksPet(c);
        SendBag(c);
    }
    std::snprintf(line, sizeof line, "premium used: item %llu result %d",
                  static_cast<unsigned long long>(item), held ? 1 : 2);
    Log(c, line);
    return true;
}

}  // namespace devserver
