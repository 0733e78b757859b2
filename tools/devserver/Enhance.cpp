// The enhancement windows' requests. A charm's opening (144 types 101 aging, 102 option charm,
// 103 attribute-stone charm, 138 attribute charm) is granted: 145 with the own id, the type and
// result 1. An item placed on a window's grid (80 subs 41-43, 51, 61-63, 71 and their charm
// forms 161-163) is accepted: 81 with result 1, the item's slot, id and option codes. OK (40,
// 50, 60, 70, 160) succeeds: 81 result 1 with the item's new option code; the option charm's OK
// is followed by the charm's removal (34) with the option it produced, which the client shows
// as the gained-option line. A cancel (49, 59, 69, 79, 169) is answered 81 result 1.
// The smith's enchant window (subs 20-23, 29 and the cash forms 140-143, 148, 149): its
// placements are accepted with the placed item, the first go of a run succeeds with the item's
// new option and the next fails, both with the cost (1,500); a cancel is answered result 1.
// The smith's aging window (subs 10-13, 19), the combination (30, 32, 39), the pet enchant
// window (100-103, 109), the pet item use (110, 112, 113, 119) and the accessory upgrade
// (200-205) and disassembly (206-208) windows are answered the same way: their placements are
// accepted with the placed item (the accessory's with result 21, which opens two common
// material slots and the book slot), the first go of each window's run succeeds and the next
// fails, each go with its cost; a cancel is answered result 1.
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kUpgradeResult = 81, kItemRemoved = 34;
// The option the demo's enhancements give: kind 3, value 25 (digit form).
constexpr uint32_t kGainedOption = 30000025;

bool IsCharmTalk(uint32_t type) {
    return type == 101 || type == 102 || type == 103 || type == 138;
}

bool IsPlacement(uint32_t sub) {
    return (sub >= 41 && sub <= 43) || sub == 51 || (sub >= 61 && sub <= 63) || sub == 71 ||
           (sub >= 161 && sub <= 163);
}

bool IsOk(uint32_t sub) {
    return sub == 40 || sub == 50 || sub == 60 || sub == 70 || sub == 160;
}

bool IsCancel(uint32_t sub) {
    return sub == 49 || sub == 59 || sub == 69 || sub == 79 || sub == 169;
}

// The smith's enchant window: go 20, the item 21, the stone 22, the extra 23, cancel 29, and
// their cash-mode forms 140 to 143, 148 and 149.
bool IsEnchantPlacement(uint32_t sub) {
    return (sub >= 21 && sub <= 23) || (sub >= 141 && sub <= 143);
}
// The cost of the demo's enchant, in money.
constexpr int64_t kEnchantCost = 1500;

}  // namespace

// The other enhancement windows' bands: the window's name in the log, its go, its cancel, and
// whether the sub-command places an item.
struct UpgradeBandRule {
    const char* name;
    uint32_t first, last, go, cancel;
    int64_t cost;  // of a go
};
constexpr UpgradeBandRule kUpgradeBands[] = {
    {"aging", 10, 19, 10, 19, 2000},
    {"combination", 30, 39, 30, 39, 1000},
    {"pet enchant", 100, 109, 100, 109, 1500},
    {"pet item use", 110, 119, 110, 119, 800},
    {"accessory upgrade", 200, 205, 200, 205, 5000},
    {"accessory disassembly", 206, 208, 207, 208, 0},
};

const UpgradeBandRule* UpgradeBandOf(uint32_t sub) {
    for (const UpgradeBandRule& b : kUpgradeBands) {
        // The aging and the pet enchant use their band's first four and its cancel; the
        // combination and the pet item use have no item placement (31, 111).
        const bool inBand = b.first >= 200 ? sub >= b.first && sub <= b.last
                            : b.first == 30 || b.first == 110
                                ? sub == b.go || sub == b.go + 2 || sub == b.cancel ||
                                      (b.first == 110 && sub == 113)
                                : (sub >= b.first && sub <= b.first + 3) || sub == b.cancel;
        if (inBand)
            return &b;
    }
    return nullptr;
}

bool IsEnchant(uint32_t sub) {
    return (sub >= 20 && sub <= 23) || sub == 29 || (sub >= 140 && sub <= 143) || sub == 148 ||
           sub == 149;
}

namespace {

}  // namespace

bool Server::CharmTalk(Connection& c, uint32_t type) {
    if (!IsCharmTalk(type))
        return false;
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type);
    w.U32(1);
    w.Zeros(20);
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, "charm talk 144 type " + std::to_string(type) + " -> 145 result 1");
    return true;
}

void Server::EnhanceRequest(Connection& c, uint32_t sub, uint32_t keySlot, uint64_t key,
                            uint32_t slot, uint64_t item, const uint32_t (&options)[5]) {
    if (IsEnchant(sub)) {
        EnchantRequest(c, sub, slot, item, options);
        return;
    }
    if (UpgradeBandOf(sub)) {
        NpcUpgradeRequest(c, sub, slot, item, options);
        return;
    }
    if (!IsPlacement(sub) && !IsOk(sub) && !IsCancel(sub))
        return;
    // The placed item's answer carries it back; OK's carries the enhanced item's new option.
    const bool placed = IsPlacement(sub);
    if (placed) {
        c.enhance_slot = slot;
        c.enhance_item = item;
    }
    char buf[160];
    // The option charm is used up: its removal carries the option it gave, and comes first,
    // while the client still waits for the charm's result.
    if (sub == 50) {
        Bytes removed;
        ByteWriter r(removed);
        r.U8(1);  // the bag
        r.U8(static_cast<uint8_t>(keySlot));
        r.U16(0);
        r.U64(key);
        r.U8(1);  // removed by use
        r.Zeros(3);
        r.U32(0);  // none left
        r.U32(kGainedOption);
        EmitGame(c, c.id, kItemRemoved, removed);
        std::snprintf(buf, sizeof buf, "enhance charm %" PRIu64 " used up -> 34 option %u", key,
                      kGainedOption);
        Log(c, buf);
    }
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(1);
    w.Zeros(12);
    w.U32(placed ? slot : c.enhance_slot);
    w.U64(placed ? item : c.enhance_item);
    for (int k = 0; k < 5; ++k)
        w.U32(placed ? options[k] : k == 1 && IsOk(sub) ? kGainedOption : 0);
    w.Zeros(36);
    w.U64(0);  // money paid
    w.U32(0);  // points
    w.U32(0);  // expiry
    EmitGame(c, c.id, kUpgradeResult, answer);
    std::snprintf(buf, sizeof buf, "enhance 80 sub %u item %" PRIu64 " slot %u -> 81 result 1",
                  sub, placed ? item : c.enhance_item, placed ? slot : c.enhance_slot);
    Log(c, buf);
}

// A placement is accepted with the placed item; the first go of a run succeeds (result 1, the
// item's new option, the cost) and the next fails (result 0, the same cost); a cancel and the
// cash mode's end are answered with result 1.
void Server::EnchantRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                            const uint32_t (&options)[5]) {
    const bool placed = IsEnchantPlacement(sub);
    const bool go = sub == 20 || sub == 140;
    if (placed && (sub == 21 || sub == 141)) {
        c.enhance_slot = slot;
        c.enhance_item = item;
    }
    uint16_t result = 1;
    if (go)
        result = c.enchant_goes++ == 0 ? 1 : 0;
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(result);
    w.Zeros(12);
    w.U32(placed ? slot : c.enhance_slot);
    w.U64(placed ? item : c.enhance_item);
    for (int k = 0; k < 5; ++k)
        w.U32(placed ? options[k] : k == 1 && go && result == 1 ? kGainedOption : 0);
    w.Zeros(36);
    w.U64(static_cast<uint64_t>(go || sub == 21 || sub == 141 ? kEnchantCost : 0));
    w.U32(0);  // count
    w.U32(0);  // expiry
    EmitGame(c, c.id, kUpgradeResult, answer);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "npc enchant 80 sub %u item %" PRIu64 " slot %u -> 81 result %u cost %" PRId64,
                  sub, placed ? item : c.enhance_item, placed ? slot : c.enhance_slot, result,
                  go || sub == 21 || sub == 141 ? kEnchantCost : int64_t{0});
    Log(c, buf);
}

// A placement is accepted with the placed item (the item slot's kept for the go's answer); the
// window's first go succeeds and the next fails, both with the window's cost; the accessory
// windows' go and cancel name the accessory themselves.
void Server::NpcUpgradeRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                               const uint32_t (&options)[5]) {
    const UpgradeBandRule& band = *UpgradeBandOf(sub);
    const bool go = sub == band.go;
    const bool cancel = sub == band.cancel;
    const bool accessoryRequest = band.first >= 200 && (go || cancel);
    const bool placed = !go && !cancel;
    // The item slot's placement: the aging's 11, the pet's 101 and 112, the accessories' 201 and
    // 206.
    const bool itemPlaced = sub == 11 || sub == 101 || sub == 112 || sub == 201 || sub == 206;
    if (itemPlaced) {
        c.enhance_slot = slot;
        c.enhance_item = item;
    }
    uint16_t result = 1;
    int* runs = band.first == 10    ? &c.aging_goes
                : band.first == 100 ? &c.pet_enchant_goes
                : band.first == 110 ? &c.pet_yongmuldan_goes
                : band.first == 30  ? &c.combination_goes
                                    : &c.accessory_goes;
    if (go)
        result = (*runs)++ == 0 ? 1 : 0;
    if (sub == 201)
        result = 21;
    const uint64_t shownItem = placed ? item : accessoryRequest ? item : c.enhance_item;
    const uint32_t shownSlot = placed ? slot : c.enhance_slot;
    const int64_t cost = go ? band.cost : 0;
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(result);
    w.Zeros(12);
    w.U32(shownSlot);
    w.U64(shownItem);
    for (int k = 0; k < 5; ++k)
        w.U32(placed ? options[k] : 0);
    w.Zeros(36);
    w.U64(static_cast<uint64_t>(cost));
    w.U32(0);  // count
    w.U32(0);  // expiry
    EmitGame(c, c.id, kUpgradeResult, answer);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "npc %s 80 sub %u item %" PRIu64 " slot %u -> 81 result %u cost %" PRId64,
                  band.name, sub, shownItem, shownSlot, result, cost);
    Log(c, buf);
}

// The manufacture union: a placement (81, 82, 83, 85) is accepted with the placed item, the
// third material's with the bag count as its first option value (the count the client shows);
// the first combination (80) of a run succeeds and the next fails, each with its cost; a cancel
// (89) is answered result 1. Other sub-commands of the band are logged and not answered.
void Server::UnionRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                          const uint32_t (&options)[5]) {
    constexpr int64_t kUnionCost = 3000;
    const bool go = sub == 80, cancel = sub == 89;
    const bool placed = sub == 81 || sub == 82 || sub == 83 || sub == 85;
    if (!go && !cancel && !placed) {
        Log(c, "npc manufacture union 80 sub " + std::to_string(sub) + " not answered");
        return;
    }
    const uint16_t result = go ? (c.union_goes++ == 0 ? 1 : 0) : 1;
    uint32_t first = placed ? options[0] : 0;
    if (sub == 83) {
        SetBagCounts(c);
        first = slot < std::size(c.bag_counts) && c.bag_counts[slot] ? c.bag_counts[slot] : 1;
    }
    const int64_t cost = go ? kUnionCost : 0;
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(result);
    w.Zeros(12);
    w.U32(placed ? slot : 0);
    w.U64(placed ? item : 0);
    w.U32(first);
    for (int k = 1; k < 5; ++k)
        w.U32(placed ? options[k] : 0);
    w.Zeros(36);
    w.U64(static_cast<uint64_t>(cost));
    EmitGame(c, c.id, kUpgradeResult, answer);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "npc manufacture union 80 sub %u item %" PRIu64 " slot %u -> 81 result %u "
                  "first option %u cost %" PRId64,
                  sub, placed ? item : 0, placed ? slot : 0, result, first, cost);
    Log(c, buf);
}

// A craft profession (1 to 3) is taken once a connection: 5945 with it; a second request, or
// a profession out of range, is refused (-1).
void Server::CraftProfessionRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const uint8_t profession = r.U8();
    if (!r.ok()) {
        Log(c, "ignored: short craft profession request");
        return;
    }
    int8_t result = -1;
    if (profession >= 1 && profession <= 3 && c.profession_taken == 0) {
        c.profession_taken = profession;
        result = static_cast<int8_t>(profession);
    }
    Bytes answer;
    ByteWriter w(answer);
    w.U8(static_cast<uint8_t>(result));
    w.Zeros(7);
    EmitGame(c, c.id, game::kCraftProfessionResult, answer);
    Log(c, "craft profession 5944 profession " + std::to_string(profession) + " -> 5945 result " +
               std::to_string(result));
}

}  // namespace devserver
