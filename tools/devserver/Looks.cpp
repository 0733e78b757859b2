// The look items. A hair change (5639: the hairdressing item's bag slot, the hair code, the
// second code) is answered 5640 with result 1, the slot, its serial and item, the count one
// lower and the codes as asked (second code 0 means "by class mark"). A hair dye (4112: the
// dye's slot, the colour) is answered 4113 with result 1 and the colour. A slot that holds
// nothing of the kind, or is used up, gets no answer.
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kHairChange = 5639, kHairResult = 5640;
constexpr uint16_t kHairDye = 4112, kDyeResult = 4113;
constexpr uint64_t kHairItem = 1008000101, kDyeItem = 1008000015;

}  // namespace

bool Server::LooksRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != kHairChange && opcode != kHairDye)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    const int slot = r.U16();
    int hair = 0, second = 0, colour = 0;
    if (opcode == kHairChange) {
        hair = r.U8();
        second = r.U8();
    } else {
        colour = r.U16();
    }
    if (!r.ok()) {
        Log(c, opcode == kHairChange ? "ignored: short hair change" : "ignored: short hair dye");
        return true;
    }
    char line[160];
    if (opcode == kHairChange)
        std::snprintf(line, sizeof line, "hair change: slot %d hair %d second %d", slot, hair,
                      second);
    else
        std::snprintf(line, sizeof line, "hair dye: slot %d colour %x", slot, colour);
    Log(c, line);
    const uint64_t wanted = opcode == kHairChange ? kHairItem : kDyeItem;
    SetBagCounts(c);
    if (slot < 0 || slot >= 66 || DemoBagItem(slot) != wanted || c.bag_counts[slot] == 0) {
        Log(c, "look item: not in that slot, no answer");
        return true;
    }
    --c.bag_counts[slot];
    Bytes payload;
    ByteWriter w(payload);
    w.U16(1);
    w.U16(static_cast<uint32_t>(slot));
    w.U64(5000u + static_cast<uint64_t>(slot));  // the bag's serial of the slot
    w.U64(wanted);
    w.U16(c.bag_counts[slot]);
    if (opcode == kHairChange) {
        w.U8(static_cast<uint32_t>(hair));
        w.U8(static_cast<uint32_t>(second));
        // The items road goes on with the premium choice box, handed over before the done
        // answer so that the client has the box in its bag once it shows the new hair.
        GrantPremiumChoiceBox(c);
        EmitGame(c, c.id, kHairResult, payload);
        std::snprintf(line, sizeof line, "hair changed: hair %d count %u", hair,
                      c.bag_counts[slot]);
    } else {
        w.U16(static_cast<uint32_t>(colour));
        EmitGame(c, c.id, kDyeResult, payload);
        std::snprintf(line, sizeof line, "hair dyed: colour %x count %u", colour,
                      c.bag_counts[slot]);
    }
    Log(c, line);
    return true;
}

}  // namespace devserver
