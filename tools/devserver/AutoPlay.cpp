// Auto-play at the development server. Once the client is ready on its map the character's
// auto-play item (1700101, bag slot 29) is announced with the item notice (59, in the item-use
// answer's layout: the item id, the show-the-bar byte 1 and the feature value 1111, every feature
// group). The state request
// (6424: one byte, 1 started, 0 stopped) is logged; the town warp the client sends when the
// item is gone is the zone request (72, kind 81), logged with the others.
#include <cstdio>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kItemNotice = 59;
constexpr uint16_t kAutoPlayState = 6424;
constexpr uint64_t kAutoPlayItem = 1700101;
constexpr int32_t kAutoPlayFeatures = 1111;
constexpr uint8_t kAutoPlaySlot = 29;

}  // namespace

void Server::SendAutoPlayNotice(Connection& c) {
    Bytes payload;
    ByteWriter w(payload);
    // The item-use answer's layout, which the inventory reads too: the bag, the item's slot, the
    // item, 1 (for the window: show the bar), its count (unchanged) and the value.
    w.U8(1);
    w.U8(kAutoPlaySlot);
    w.U16(0);
    w.U64(kAutoPlayItem);
    w.U8(1);
    w.Zeros(3);
    w.I32(1);
    w.I32(kAutoPlayFeatures);
    EmitGame(c, c.id, kItemNotice, payload);
    Log(c, "auto-play item notice: 1111");
}

bool Server::AutoPlayRequest(Connection& c, const Bytes& packet) {
    if (packet.size() < 4 || (packet[2] | packet[3] << 8) != kAutoPlayState)
        return false;
    if (packet.size() < 7) {
        Log(c, "ignored: short auto-play state");
        return true;
    }
    char line[64];
    std::snprintf(line, sizeof line, "auto-play state %d", packet[6]);
    Log(c, line);
    return true;
}

}  // namespace devserver
