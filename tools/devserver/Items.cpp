// The own bag and the quick bar. Once the client is ready on its map (its interface exists
// then) the character gets its bag (113: the pouch state and
// 66 item records of 88 bytes; slot 0 holds the demo potion 2001 five times, slots 1 and 2 a
// wooden sword, enhanced and with an option, and a cloth coat) and the server clock (8496, seconds). A shortcut registration
// (4119) is answered with 4120: 1 registered, 4 removed, 2 refused (an index off the bar or
// another operation), each logged.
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
                                {1, 1001, 1, {10000003, 30000020, 0, 0, 0}, 1},
                                {2, 1002, 1, {}}};

}  // namespace

void Server::SendBagAndClock(Connection& c) {
    Bytes bag;
    ByteWriter w(bag);
    w.U32(0);  // not read
    w.U32(0);  // the pouch state
    for (int slot = 0; slot < kBagSlots; ++slot) {
        const BagItem* item = nullptr;
        for (const BagItem& b : kDemoBag)
            if (b.slot == slot)
                item = &b;
        w.U64(item ? 5000u + static_cast<uint64_t>(slot) : 0);  // serial
        w.U64(item ? item->id : 0);
        w.U16(item ? item->count : 0);
        w.U16(0);
        for (int k = 0; k < 5; ++k)
            w.U32(item ? item->options[k] : 0);
        // The 36-byte per-item record: two bytes, the flags byte, then zeros.
        w.U16(0);
        w.U8(item ? item->expansion : 0);
        for (int at = 43; at < kRecordSize; ++at)
            w.U8(0);
    }
    EmitGame(c, c.id, game::kBagContents, bag);

    Bytes clock;
    ByteWriter cw(clock);
    cw.U32(static_cast<uint32_t>(std::time(nullptr)));
    EmitGame(c, c.id, game::kServerClock, clock);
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

}  // namespace devserver
