// The teleport charms. Once the client is ready on its map the character gets its saved places
// (4107: places 10 "Spawn" and 11 "Pond" the first time, whatever the run saved since after).
// Saving (4108: a 15-byte name, the place) is answered 4109 with result 1, the place and the
// name; deleting (4110) 4111 with result 1; a place outside 10..39 gets result 2 (saving) or
// no answer (deleting). Travelling (4101: the charm's bag slot, the destination, the premium
// flag) is logged and answered 4104 with kind 1: the charm used once, its count one lower.
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kTeleport = 4101, kCharmUsed = 4104, kSavedPlaces = 4107;
constexpr uint16_t kSave = 4108, kSaveResult = 4109, kDelete = 4110, kDeleteResult = 4111;
constexpr int kFirstPlace = 10, kPlaces = 30, kNameBytes = 15, kRecordTail = 16;

bool PlaceOk(int place) {
    return place >= kFirstPlace && place < kFirstPlace + kPlaces;
}

}  // namespace

void Server::SendSavedPlaces(Connection& c) {
    bool any = false;
    for (const std::string& p : c.saved_places)
        any = any || !p.empty();
    if (!any) {
        c.saved_places[0] = "Spawn";
        c.saved_places[1] = "Pond";
    }
    Bytes payload;
    ByteWriter w(payload);
    w.U16(0);  // the count, patched below
    uint32_t count = 0;
    for (int e = 0; e < kPlaces; ++e) {
        if (c.saved_places[e].empty())
            continue;
        w.U16(static_cast<uint32_t>(kFirstPlace + e));
        w.FixedText(c.saved_places[e], kNameBytes);
        w.Zeros(kRecordTail);
        ++count;
    }
    w.PatchU16(0, count);
    EmitGame(c, c.id, kSavedPlaces, payload);
    Log(c, "saved places: " + std::to_string(count));
}

bool Server::CharmRequest(Connection& c, const Bytes& packet) {
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode != kTeleport && opcode != kSave && opcode != kDelete)
        return false;
    ByteReader r(packet);
    r.Seek(6);
    char line[160];
    Bytes payload;
    ByteWriter w(payload);
    if (opcode == kTeleport) {
        const int slot = r.U16(), destination = r.U16(), premium = r.U16();
        if (!r.ok()) {
            Log(c, "ignored: short charm teleport");
            return true;
        }
        std::snprintf(line, sizeof line, "charm teleport: slot %d destination %d premium %d",
                      slot, destination, premium);
        Log(c, line);
        const uint64_t id = slot >= 0 && slot < 66 ? DemoBagItem(slot) : 0;
        if (!id || c.bag_counts[slot] == 0) {
            Log(c, "charm teleport: no charm in that slot, no answer");
            return true;
        }
        --c.bag_counts[slot];
        w.U16(1);  // the charm was used
        w.U16(static_cast<uint32_t>(slot));
        w.U64(5000u + static_cast<uint64_t>(slot));  // the bag's serial of the slot
        w.U64(id);
        w.U16(c.bag_counts[slot]);
        w.I32(0);
        w.U16(0);
        EmitGame(c, c.id, kCharmUsed, payload);
        std::snprintf(line, sizeof line, "charm used: slot %d count %u", slot, c.bag_counts[slot]);
        Log(c, line);
        return true;
    }
    const std::string name = r.FixedText(kNameBytes);
    const int place = r.U16();
    if (!r.ok()) {
        Log(c, opcode == kSave ? "ignored: short place save" : "ignored: short place delete");
        return true;
    }
    std::snprintf(line, sizeof line, "%s: place %d name %s",
                  opcode == kSave ? "place saved" : "place deleted", place, name.c_str());
    if (!PlaceOk(place)) {
        Log(c, std::string(opcode == kSave ? "place save" : "place delete") +
                   ": place outside 10..39");
        if (opcode == kSave) {
            w.U16(2);
            w.U16(static_cast<uint32_t>(place));
            w.FixedText(name, kNameBytes);
            EmitGame(c, c.id, kSaveResult, payload);
        }
        return true;
    }
    c.saved_places[place - kFirstPlace] = opcode == kSave ? name : std::string();
    Log(c, line);
    w.U16(1);
    w.U16(static_cast<uint32_t>(place));
    w.FixedText(name, kNameBytes);
    EmitGame(c, c.id, opcode == kSave ? kSaveResult : kDeleteResult, payload);
    return true;
}

}  // namespace devserver
