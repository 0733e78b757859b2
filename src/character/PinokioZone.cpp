// The local character's requests to leave where it stands: the zone request (revive, town,
// return points) and the field request at a field's exit, and the shared map mode.
#include <cstring>

#include "character/Pinokio.h"
#include "net/CLSock.h"
#include "net/PacketFields.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainNeighbours.h"

namespace {

// These values go out as the kind field at offset 6 of the zone request, so they are part of the
// wire format.
constexpr int32_t kZoneRevive = 99, kZoneReviveSoccer = 106, kZoneTown = 100,
                  kZoneReturn = 102, kZoneBattle = 105;
constexpr int32_t kSoccerMap = 8001;

using namespace packet_fields;

// The maps whose field exit only counts while their war runs.
bool WarFieldMap(int32_t map) {
    return map == 201 || map == 301 || map == 801 || map == 1001 || map == 1101;
}

// Common body of the four SendWarpRequest methods, which differ only in the kind they pass. While
// m_sendBlock is set it builds nothing and returns false.
bool SendZoneRequest(Pinokio& who, int32_t kind) {
    if (who.m_sendBlock)
        return false;
    uint8_t p[kZoneRequestSize] = {};
    Put16(p, 2, kZoneRequestOpcode);
    // The length field leaves out the first six bytes of the packet.
    Put16(p, 4, kZoneRequestSize - 6);
    Put32(p, 6, kind);
    PutF32(p, 10, who.m_position.x);
    PutF32(p, 14, who.m_position.y);
    PutF32(p, 18, who.m_position.z);
    Put32(p, 22, GetMapNumber());
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, kZoneRequestSize);
    // Set whether or not a connection was found above, so true means the request was accepted
    // here, not that the server has it.
    who.m_awaitingWarp = 1;
    return true;
}

}  // namespace

bool Pinokio::SendWarpRequest() {
    if (m_sendBlock)
        return false;
    // Cleared only once the block test has passed; that is why the test stands here as well as in
    // SendZoneRequest.
    PinokioShared().attackStateWord = 0;
    return SendZoneRequest(*this, GetMapNumber() == kSoccerMap ? kZoneReviveSoccer : kZoneRevive);
}

bool Pinokio::SendWarpRequest100() {
    return SendZoneRequest(*this, kZoneTown);
}

bool Pinokio::SendWarpRequest102() {
    return SendZoneRequest(*this, kZoneReturn);
}

bool Pinokio::SendWarpRequest105() {
    return SendZoneRequest(*this, kZoneBattle);
}

bool Pinokio::SendFieldRequest(int value) {
    PinokioSharedState& s = PinokioShared();
    // One request per field exit: while this flag stays set, the repeated calls from
    // CheckFieldExit end here.
    if (s.fieldRequestSent)
        return false;
    // Folds the argument into three wire values: 1 stays 1, 2 and 3 both become 2, and anything
    // else, such as CheckFieldExit's 0, becomes 0.
    const uint16_t sent = value == 1 ? 1 : (value == 2 || value == 3) ? 2 : 0;
    uint8_t p[kFieldRequestSize] = {};
    Put16(p, 2, kFieldRequestOpcode);
    Put16(p, 4, 2);
    Put16(p, 6, sent);
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, kFieldRequestSize);
    s.fieldRequestSent = 1;
    return true;
}

void Pinokio::CheckFieldExit() {
    const PinokioSharedState& s = PinokioShared();
    if (!IsLocal() || s.mapMode <= 0)
        return;
    const int32_t map = GetMapNumber();
    // On the war maps the exit counts only while warStateWord is exactly 1; other maps skip this
    // test.
    if (WarFieldMap(map) && s.warStateWord != 1)
        return;
    CTerrain* t = CurrentTerrain();
    TerrainRegions* regions = t ? t->Regions() : nullptr;
    if (regions && regions->AttributesAt(m_position, 15) == 1)
        SendFieldRequest(0);
}
