// The smith's costume windows and the shopkeeper's item seal.
//  - The smith's costume upgrade (talk kind 177) puts the demo costume and the upgrade stone into
//    free bag slots the first time it is chosen (the bag is sent again).
//  - A placement (80 subs 211 to 215) is accepted: 81 result 1 with the placed item's slot, id
//    and option codes (the demo costume with its grade option, which the bag does not carry). The first go of a run (217, 218, 219) is made: 81 result 1 with the cost,
//    then the bag follows: the upgraded costume stays, the disassembled one leaves the bag (34);
//    a later go is refused (-22). A cancel (210) is answered 81 result 1.
//  - The item seal's request (6018, the two bag slots) is answered 6019 sealed with a cost.
#include <cinttypes>
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kUpgradeResult = 81, kItemRemoved = 34;
constexpr uint16_t kItemSealRequest = 6018, kItemSealResult = 6019;
constexpr int kBagSlots = 66;
constexpr uint64_t kDemoCostume = 1000000560, kUpgradeStone = 1000000545;
// The costume's first option (kind 3, value 25): the upgrade window shows no warning for it.
constexpr uint32_t kCostumeOption = 30000025;
constexpr int64_t kCostumeCost = 2500, kSealCost = 800;

bool IsGo(uint32_t sub) {
    return sub == 217 || sub == 218 || sub == 219;
}

}  // namespace

bool IsCostumeSub(uint32_t sub) {
    return sub >= 210 && sub <= 219;
}

void Server::GrantCostumeItems(Connection& c) {
    for (uint64_t id : {kDemoCostume, kUpgradeStone}) {
        bool held = false;
        for (int s = 0; s < kBagSlots; ++s)
            held = held || c.bag_bought[s] == id;
        if (held)
            continue;
        for (int s = 0; s < kBagSlots; ++s)
            if (!DemoBagItem(s) && !c.bag_bought[s]) {
                c.bag_bought[s] = id;
                Log(c, "costume item " + std::to_string(id) + " granted in slot " +
                           std::to_string(s));
                break;
            }
    }
    SendBag(c);
}

void Server::CostumeRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                            const uint32_t (&options)[5]) {
    const bool go = IsGo(sub);
    const bool placed = sub >= 211 && sub <= 215;
    if (placed && (sub == 211 || sub == 215 || sub == 214)) {
        c.costume_slot = slot;
        c.costume_item = item;
    }
    int16_t result = 1;
    if (go)
        result = c.costume_goes++ == 0 ? 1 : -22;
    const int64_t cost = go ? kCostumeCost : 0;
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(static_cast<uint16_t>(result));
    w.Zeros(12);
    w.U32(placed ? slot : c.costume_slot);
    w.U64(placed ? item : c.costume_item);
    // The bag sends the demo costume without options; the server's record of it has its grade.
    const bool demoCostume = placed && item == kDemoCostume && options[0] == 0;
    for (int k = 0; k < 5; ++k)
        w.U32(demoCostume && k == 0 ? kCostumeOption : placed ? options[k] : 0);
    w.Zeros(36);
    w.U64(static_cast<uint64_t>(cost));
    w.U32(0);  // count
    w.U32(0);  // expiry
    EmitGame(c, c.id, kUpgradeResult, answer);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "npc costume 80 sub %u item %" PRIu64 " slot %u -> 81 result %d cost %" PRId64,
                  sub, placed ? item : c.costume_item, placed ? slot : c.costume_slot, result,
                  cost);
    Log(c, buf);
    if (!go || result != 1)
        return;
    const int bagSlot = static_cast<int>(c.costume_slot);
    if (sub == 218 && bagSlot >= 0 && bagSlot < kBagSlots) {
        // The disassembled costume leaves the bag.
        Bytes removed;
        ByteWriter r(removed);
        r.U8(1);  // the bag
        r.U8(static_cast<uint8_t>(bagSlot));
        r.U16(0);
        r.U64(c.costume_item);
        r.U8(1);
        r.Zeros(3);
        r.U32(0);  // none left
        r.U32(0);
        EmitGame(c, c.id, kItemRemoved, removed);
        if (c.bag_bought[bagSlot] == c.costume_item)
            c.bag_bought[bagSlot] = 0;
        Log(c, "costume " + std::to_string(c.costume_item) + " taken apart -> 34 slot " +
                   std::to_string(bagSlot));
        return;
    }
    SendBag(c);
}

bool Server::CostumeSealRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < game::kHeaderSize)
        return false;
    ByteReader r(packet);
    r.Seek(2);
    if (r.U16() != kItemSealRequest)
        return false;
    r.Seek(6);
    const uint32_t first = r.U32(), second = r.U32();
    if (!r.ok()) {
        Log(c, "ignored: short item seal request");
        return true;
    }
    Bytes answer;
    ByteWriter w(answer);
    w.U16(1);  // sealed
    w.U16(0);
    w.U64(static_cast<uint64_t>(kSealCost));
    EmitGame(c, c.id, kItemSealResult, answer);
    Log(c, "item seal 6018 slots " + std::to_string(first) + " " + std::to_string(second) +
               " -> 6019 sealed cost " + std::to_string(kSealCost));
    return true;
}

}  // namespace devserver
