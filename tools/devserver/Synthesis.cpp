// The synthesis tools' windows. The first warehouse choice hands the player the ghost tool, a
// main item the ghost takes (a level-60 blade whose record carries the ghost's value at byte 26
// and the disassembly's flag at byte 2), a kind-27 gem and the soul-stone tool, in free bag
// slots. The tools' talks (144 types 146 ghost, 122 soul stone) are granted: 145 with the own
// id, the type and result 1. Every placement (80 subs 171-173, 191-193, 151, 153) is accepted:
// 81 result 1 with the placed item's slot, id and option codes; the tool's registration (174,
// 152) and the ends (179, 199, 159) are answered result 1. The go of a run's first ghost (170)
// and soul-stone (150) synthesis succeeds: the kind-27 gem is used up (34) and the answer
// carries the cost (1,000 for the ghost, none for the soul stone); the next fails (result 0).
// The first disassembly (190) takes the main item apart (34, cost 500); every later one is
// refused with result 2, which the client answers by emptying the disassembly's slots.
#include <cinttypes>
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kUpgradeResult = 81, kItemRemoved = 34;
constexpr uint64_t kGhostTool = 1000000330, kSoulTool = 1000000367;
constexpr uint64_t kGhostBlade = 1000000350, kGhostGem = 1000000351;
constexpr int kBagSlots = 66;
constexpr int64_t kGhostCost = 1000, kDisassemblyCost = 500;

bool IsPlacement(uint32_t sub) {
    return (sub >= 171 && sub <= 173) || (sub >= 191 && sub <= 193) || sub == 151 || sub == 153;
}

bool IsSynthesis(uint32_t sub) {
    return (sub >= 170 && sub <= 174) || sub == 179 || (sub >= 190 && sub <= 193) ||
           sub == 199 || (sub >= 150 && sub <= 153) || sub == 159;
}

}  // namespace

void Server::SynthesisRecord(uint64_t item, uint8_t* byte2, uint16_t* word26) {
    const bool blade = item == kGhostBlade;
    *byte2 = blade ? 1 : 0;
    *word26 = blade ? 1 : 0;
}

void Server::GrantSynthesisItems(Connection& c) {
    if (c.ghost_items_granted)
        return;
    c.ghost_items_granted = true;
    const uint64_t items[] = {kGhostTool, kGhostBlade, kGhostGem, kSoulTool};
    std::string slots;
    size_t next = 0;
    for (int s = 0; s < kBagSlots && next < std::size(items); ++s)
        if (!DemoBagItem(s) && !c.bag_bought[s]) {
            c.bag_bought[s] = items[next++];
            slots += (slots.empty() ? "" : " ") + std::to_string(s);
        }
    SendBag(c);
    Log(c, "synthesis items granted in slots " + slots);
}

bool Server::SynthesisTalk(Connection& c, uint32_t type) {
    if (type != 146 && type != 122)
        return false;
    Bytes reply;
    ByteWriter w(reply);
    w.U32(type);
    w.U32(1);
    w.Zeros(20);
    EmitGame(c, c.id, game::kNpcTalkReply, reply);
    Log(c, std::string(type == 146 ? "ghost" : "soul stone") + " tool talk 144 type " +
               std::to_string(type) + " -> 145 granted");
    return true;
}

bool Server::SynthesisRequest(Connection& c, uint32_t sub, uint32_t slot, uint64_t item,
                              const uint32_t (&options)[5]) {
    if (!IsSynthesis(sub))
        return false;
    const bool placed = IsPlacement(sub);
    if (placed && slot < kBagSlots) {
        c.synthesis_slots[sub] = slot;
        c.synthesis_items[sub] = item;
    }
    int16_t result = 1;
    int64_t cost = 0;
    // What a successful go uses up: the ghost's gem, the soul stone's main item, the
    // disassembly's main item.
    uint32_t usedSub = 0;
    if (sub == 170) {
        result = c.ghost_goes++ == 0 ? 1 : 0;
        cost = kGhostCost;
        usedSub = 172;
    } else if (sub == 190) {
        result = c.disassembly_goes++ == 0 ? 1 : 2;
        cost = result == 1 ? kDisassemblyCost : 0;
        usedSub = 191;
    } else if (sub == 150) {
        result = c.soul_goes++ == 0 ? 1 : 0;
        usedSub = 151;
    }
    char buf[200];
    if (result == 1 && usedSub && c.synthesis_items[usedSub]) {
        const uint32_t used = c.synthesis_slots[usedSub];
        Bytes removed;
        ByteWriter r(removed);
        r.U8(1);  // the bag
        r.U8(static_cast<uint8_t>(used));
        r.U16(0);
        r.U64(c.synthesis_items[usedSub]);
        r.U8(1);  // removed by use
        r.Zeros(3);
        r.U32(0);  // none left
        r.U32(0);
        EmitGame(c, c.id, kItemRemoved, removed);
        if (used < kBagSlots)
            c.bag_bought[used] = 0;
        std::snprintf(buf, sizeof buf, "synthesis used up item %" PRIu64 " in slot %u -> 34",
                      c.synthesis_items[usedSub], used);
        Log(c, buf);
        c.synthesis_items[usedSub] = 0;
    }
    Bytes answer;
    ByteWriter w(answer);
    w.U16(static_cast<uint16_t>(sub));
    w.U16(static_cast<uint16_t>(result));
    w.Zeros(12);
    w.U32(placed ? slot : 0);
    w.U64(placed ? item : 0);
    for (int k = 0; k < 5; ++k)
        w.U32(placed ? options[k] : 0);
    // The placed item's record: the blade's bytes as the bag carries them.
    uint8_t byte2 = 0;
    uint16_t word26 = 0;
    SynthesisRecord(placed ? item : 0, &byte2, &word26);
    w.U16(0);
    w.U8(byte2);
    w.Zeros(23);
    w.U16(word26);
    w.Zeros(8);
    w.U64(static_cast<uint64_t>(cost));
    w.U32(0);  // points
    w.U32(0);  // expiry
    EmitGame(c, c.id, kUpgradeResult, answer);
    std::snprintf(buf, sizeof buf,
                  "synthesis 80 sub %u item %" PRIu64 " slot %u -> 81 result %d cost %" PRId64, sub,
                  placed ? item : uint64_t{0}, placed ? slot : 0u, result, cost);
    Log(c, buf);
    return true;
}

}  // namespace devserver
