// The teleport charms. Once the client is ready on its map the character gets its saved places
// (4107: places 10 "Spawn" at the start point and 11 "Pond" a little way off the first time,
// whatever the run saved since after). Saving (4108: a 15-byte name, the place) keeps the
// character's spot under the place and is answered 4109 with result 1, the place and the name;
// deleting (4110) 4111 with result 1; a place outside 10..39 gets result 2 (saving) or no answer
// (deleting). Travelling (4101: the charm's bag slot, the destination, the premium flag) is
// answered 4104 with kind 1 (the charm used once, its count one lower), then the character is
// moved (121) to the saved place's spot; this server keeps no warp point nor death place, so
// destinations 1 and 2 move it to the start point. A saved place left empty moves nothing.
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kTeleport = 4101, kCharmUsed = 4104, kSavedPlaces = 4107, kUserWarp = 121;
constexpr uint16_t kSave = 4108, kSaveResult = 4109, kDelete = 4110, kDeleteResult = 4111;
constexpr int kFirstPlace = 10, kPlaces = 30, kNameBytes = 15, kRecordTail = 16;
// "Pond", the second of the first places, lies this far off the start point.
constexpr float kPondOffset[2] = {120.0f, 90.0f};

bool PlaceOk(int place) {
    return place >= kFirstPlace && place < kFirstPlace + kPlaces;
}

}  // namespace

void Server::SendSavedPlaces(Connection& c) {
    bool any = false;
    for (const std::string& p : c.saved_places)
        any = any || !p.empty();
    if (!any) {
        const Character* ch = CharacterOf(c);
        const int32_t map = ch ? ch->map : options_.start_map;
        c.saved_places[0] = "Spawn";
        c.saved_spots[0] = {options_.start_x, options_.start_z, map};
        c.saved_places[1] = "Pond";
        c.saved_spots[1] = {options_.start_x + kPondOffset[0], options_.start_z + kPondOffset[1],
                            map};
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

void Server::CharmTravel(Connection& c, int destination) {
    Character* ch = CharacterOf(c);
    if (!ch)
        return;
    char line[160];
    Connection::PlaceSpot spot{options_.start_x, options_.start_z, ch->map};
    std::string where = "the start point";
    if (PlaceOk(destination)) {
        const int e = destination - kFirstPlace;
        if (c.saved_places[e].empty()) {
            std::snprintf(line, sizeof line, "charm travel: place %d is empty, no move",
                          destination);
            Log(c, line);
            return;
        }
        spot = c.saved_spots[e];
        where = "place " + std::to_string(destination) + " " + c.saved_places[e];
    } else if (destination != 1 && destination != 2) {
        std::snprintf(line, sizeof line, "charm travel: no destination %d, no move", destination);
        Log(c, line);
        return;
    }
    Bytes payload;
    ByteWriter w(payload);
    w.F32(spot.x);
    w.F32(ch->y);
    w.F32(spot.z);
    w.I32(spot.map);
    w.I32(0);  // no arrival effect
    ch->x = spot.x;
    ch->z = spot.z;
    ch->map = spot.map;
    EmitGame(c, c.id, kUserWarp, payload);
    std::snprintf(line, sizeof line, "charm travel: %s, map %d at %.0f %.0f (121)", where.c_str(),
                  spot.map, static_cast<double>(spot.x), static_cast<double>(spot.z));
    Log(c, line);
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
        CharmTravel(c, destination);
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
    if (opcode == kSave) {
        const Character* ch = CharacterOf(c);
        c.saved_spots[place - kFirstPlace] =
            ch ? Connection::PlaceSpot{ch->x, ch->z, ch->map}
               : Connection::PlaceSpot{options_.start_x, options_.start_z, options_.start_map};
    }
    Log(c, line);
    w.U16(1);
    w.U16(static_cast<uint32_t>(place));
    w.FixedText(name, kNameBytes);
    EmitGame(c, c.id, opcode == kSave ? kSaveResult : kDeleteResult, payload);
    return true;
}

}  // namespace devserver
