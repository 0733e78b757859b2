// The own bag and the quick bar. Once the client is ready on its map (its interface exists
// then) the character gets its bag (113: the pouch state and
// 66 item records of 88 bytes; slot 0 holds the demo potion 2001 five times, slots 1 and 2 a
// wooden sword, enhanced and with an option, and a cloth coat) and the server clock (8496, seconds). A shortcut registration
// (4119) is answered with 4120: 1 registered, 4 removed, 2 refused (an index off the bar or
// another operation), each logged. A use of a bag item (58) is answered with the item's cool-time
// group (8497: category 1, the potion's group in the demo cool-time table) and the use result
// (59: result 1, the count one lower); a count already 0 gets no answer. The discard (14), the
// targeted use (5645) and the name change's check (12403) are decoded and logged.
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr int kBagSlots = 66;
constexpr int kRecordSize = 88;
constexpr int kQuickSlots = 30;

struct BagItem {
    int slot;
    uint64_t id;
    uint16_t count;
    uint32_t options[5];   // option codes, digit form
    uint8_t expansion = 0;  // the per-item record's expansion flag (its first key is 0)
};
// The sword comes enhanced (+3 attack), with an option of kind 3 (20) and the expansion key 0.
constexpr BagItem kDemoBag[] = {{0, 2001, 5, {}},
                                // The auto-play item (AutoPlay.cpp).
                                {29, 1700101, 1, {}},
                                {1, 1001, 1, {10000003, 30000020, 0, 0, 0}, 1},
                                {2, 1002, 1, {}},
                                // The status-reset item and the skill-slot reset item.
                                {3, 1008000010, 2, {}},
                                {4, 1008000074, 1, {}},
                                // The option charm and the sword it enhances (one option, no
                                // enhancement) of the items road.
                                {10, 1008000026, 1, {}},
                                {11, 1005, 1, {0, 30000020, 0, 0, 0}},
                                // A lucky box and a golden key to open it with.
                                {12, 1000000426, 1, {}},
                                {13, 1008000259, 1, {}},
                                // The master-and-disciple bond item, used on --partner's Suri.
                                {20, 1000000281, 1, {}},
                                // The return charm the teleport window opens with (Charms.cpp).
                                {14, 1007000002, 5, {}},
                                // The hairdressing and hair dye items (Looks.cpp).
                                {21, 1008000101, 2, {}},
                                {22, 1008000015, 2, {}}};

}  // namespace

void Server::SetBagCounts(Connection& c) {
    if (c.bag_counts_set)
        return;
    for (const BagItem& b : kDemoBag)
        c.bag_counts[b.slot] = b.count;
    c.bag_counts_set = true;
}

void Server::SendBagAndClock(Connection& c) {
    SetBagCounts(c);
    SendBag(c);

    Bytes clock;
    ByteWriter cw(clock);
    cw.U32(DemoServerClock(c));
    EmitGame(c, c.id, game::kServerClock, clock);
}

uint64_t Server::DemoBagItem(int slot) {
    for (const BagItem& b : kDemoBag)
        if (b.slot == slot)
            return b.id;
    return 0;
}

void Server::SendBag(Connection& c) {
    Bytes bag;
    ByteWriter w(bag);
    w.U32(0);  // not read
    w.U32(2);  // the pouch state: the extended bag is open
    for (int slot = 0; slot < kBagSlots; ++slot) {
        const BagItem* item = nullptr;
        for (const BagItem& b : kDemoBag)
            if (b.slot == slot && !c.bag_moved[slot])
                item = &b;
        // A slot the shop sold into holds one of what was bought.
        const uint64_t bought = item ? 0 : c.bag_bought[slot];
        w.U64(item || bought ? 5000u + static_cast<uint64_t>(slot) : 0);  // serial
        w.U64(item ? item->id : bought);
        w.U16(item ? c.bag_counts[slot] : bought ? 1 : 0);
        w.U16(0);
        if (bought && c.ticket_masks[slot]) {
            // A lottery ticket's block: its numbers and its draw.
            w.U64(c.ticket_masks[slot]);
            w.U32(7);
            w.Zeros(8);
        } else {
            for (int k = 0; k < 5; ++k)
                w.U32(item                                        ? item->options[k]
                      : k == 0 && bought == kDemoPetItem ? kDemoPetItemOption
                                                                  : 0);
        }
        // The 36-byte per-item record: two bytes, the flags byte, then zeros.
        uint8_t byte2 = 0;
        uint16_t word26 = 0;
        SynthesisRecord(bought, &byte2, &word26);
        w.U16(0);
        w.U8(item ? item->expansion : byte2);
        // A granted item's durability (the item care's worn blade) at the record's 24.
        const uint16_t durability =
            bought ? static_cast<uint16_t>(c.care.durability[slot]) : 0;
        for (int at = 43; at < kRecordSize; ++at)
            w.U8(at == 40 + 26   ? static_cast<uint8_t>(word26)
                 : at == 40 + 24 ? static_cast<uint8_t>(durability)
                 : at == 40 + 25 ? static_cast<uint8_t>(durability >> 8)
                                 : 0);
    }
    EmitGame(c, c.id, game::kBagContents, bag);
}

void Server::ShortcutRequest(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const uint64_t item = r.U64();
    const int bagSlot = r.U8();
    r.U8();
    const int operation = r.U16();
    const int index = r.U8();
    if (!r.ok()) {
        Log(c, "ignored: short shortcut request");
        return;
    }
    int16_t code = 2;
    if (index < kQuickSlots && operation == 2) {
        c.quick_bar[index] = item;
        code = 1;
    } else if (index < kQuickSlots && operation == 1) {
        c.quick_bar[index] = 0;
        code = 4;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "shortcut request: item %" PRIu64 " bag %d operation %d index %d -> %d", item,
                  bagSlot, operation, index, code);
    Log(c, buf);
    Bytes payload;
    ByteWriter w(payload);
    w.U64(item);
    w.U8(static_cast<uint8_t>(bagSlot));
    w.U8(0);
    w.U16(static_cast<uint16_t>(code));
    w.U8(static_cast<uint8_t>(index));
    EmitGame(c, c.id, game::kShortcutResult, payload);
}

void Server::ItemUse(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const int list = r.U8(), slot = r.U8();
    r.U16();
    const uint64_t item = r.U64();
    r.U32();
    const uint32_t count = r.U32();
    r.U32();
    const uint32_t target = r.U32();
    if (!r.ok()) {
        Log(c, "ignored: short item use");
        return;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "item use: list %d slot %d item %" PRIu64 " count %u target %u", list, slot,
                  item, count, target);
    Log(c, buf);
    const BagItem* demo = nullptr;
    for (const BagItem& b : kDemoBag)
        if (b.slot == slot && b.id == item)
            demo = &b;
    if (list == 1 && !demo && (UnlockCharmUse(c, slot, item) || AutoPlayPotionUse(c, slot, item)))
        return;
    if (list != 1 || !demo) {
        Log(c, "item use: not a bag item of the demo bag, no answer");
        return;
    }
    if (c.bag_counts[slot] == 0) {
        std::snprintf(buf, sizeof buf, "item use: item %" PRIu64 " count already 0, no answer",
                      item);
        Log(c, buf);
        return;
    }
    --c.bag_counts[slot];
    // The cool-time group first, on the object the bar shows; then the use result with the
    // count lowered, which the inventory's item-use answer applies to that same object.
    Bytes cool;
    ByteWriter w(cool);
    w.U32(1);  // the cool-time group of the potion's row
    w.U64(item);
    w.U32(0);
    EmitGame(c, c.id, game::kItemCoolTime, cool);
    std::snprintf(buf, sizeof buf, "item cool time: item %" PRIu64 " group 1", item);
    Log(c, buf);
    Bytes result;
    ByteWriter rw(result);
    rw.U8(1);  // the bag
    rw.U8(static_cast<uint32_t>(slot));
    rw.U16(0);
    rw.U64(item);
    rw.U8(1);  // used
    rw.Zeros(3);
    rw.I32(c.bag_counts[slot]);
    rw.I32(0);
    EmitGame(c, c.id, game::kItemUseResult, result);
    std::snprintf(buf, sizeof buf, "item use result: slot %d count %u", slot, c.bag_counts[slot]);
    Log(c, buf);
    LuckyBoxPrize(c, item);
}

void Server::ItemRequestLogged(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    const int header = r.U16();
    const int opcode = r.U16();
    r.U16();
    char buf[200];
    if (opcode == game::kDiscardItem) {
        const uint64_t serial = r.U64(), item = r.U64(), count = r.U64();
        const int list = r.U8(), slot = r.U8(), byte79 = r.U8(), part = r.U8(), level = r.U8(),
                  side = r.U8();
        if (!r.ok() || packet.size() < 102) {
            Log(c, "ignored: short discard");
            return;
        }
        std::snprintf(buf, sizeof buf,
                      "discard: header %d serial %" PRIu64 " item %" PRIu64 " count %" PRIu64
                      " list %d slot %d byte79 %d part %d level %d side %d",
                      header, serial, item, count, list, slot, byte79, part, level, side);
    } else if (opcode == game::kTargetItemUse) {
        const int32_t list = static_cast<int32_t>(r.U32());
        const uint32_t slot = r.U32();
        const uint64_t item = r.U64();
        const uint32_t target = r.U32();
        if (!r.ok()) {
            Log(c, "ignored: short targeted item use");
            return;
        }
        std::snprintf(buf, sizeof buf,
                      "targeted item use: list %d slot %u item %" PRIu64 " target %u", list, slot,
                      item, target);
    } else {
        r.U32();
        const uint64_t item = r.U64();
        if (!r.ok() || packet.size() < 38) {
            Log(c, "ignored: short name change check");
            return;
        }
        std::snprintf(buf, sizeof buf, "name change check: header %d item %" PRIu64, header,
                      item);
    }
    Log(c, buf);
}

}  // namespace devserver
