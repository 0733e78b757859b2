#pragma once
// What the two teleport-charm windows share: the saved-place table's numbering and its one
// reader of the saved-place list, the three "a destination exists" flags, the return-charm ids
// and their in-use marks, and the requests the premium charm window sends.
#include <cstdint>

#include "windows/manager/IFManager.h"

// Saved places are numbered 10..39; entry (place - 10) of IFManager::m_szSavedPlaceNames holds
// the name of place number place.
constexpr int kFirstSavedPlace = 10;
constexpr int kLastSavedPlace = kFirstSavedPlace + kSavedPlaceCount - 1;
// A stored name keeps at most 14 bytes and its terminating zero.
constexpr int kSavedPlaceNameMax = kSavedPlaceNameSize - 1;
constexpr int kSavedPlaceRecordSize = 33;
constexpr int kSavedPlacesHeaderSize = 8;  // header, then the int16 record count

namespace CharmOpcode {
constexpr uint16_t kTeleport = 4101;
constexpr uint16_t kSavedPlaces = 4107;
constexpr uint16_t kSave = 4108;
constexpr uint16_t kSaveResult = 4109;
constexpr uint16_t kDelete = 4110;
constexpr uint16_t kDeleteResult = 4111;
}  // namespace CharmOpcode

constexpr int kTeleportPayload = 6;
constexpr int kPlaceRequestPayload = 17;
constexpr int kPlaceResultSize = 25;  // header, result, place, 15 name bytes
// Destinations of the teleport request besides the saved places 10..39.
constexpr int kWarpDestination = 1;
constexpr int kDeathDestination = 2;

// 1 when a saved place is known (a saved-place list or a successful save).
extern uint8_t CharmSaveFlag;
// 1 when a warp point is known (the item use of an item that records one).
extern uint8_t CharmWarpFlag;
// CharmDeadFlag (the revive box sets it) lives with the HUD's actions.
// A completed zone move forgets all three destinations.
void ClearCharmFlags();

// The eight return charms; withInstant adds item 1007000008, which the window's release also
// un-dims in the bag.
bool IsReturnCharm(uint64_t id, bool withInstant = false);

// The entry of a place number, or -1 outside 10..39.
int SavedPlaceEntry(int place);
// The 15 name bytes of a record as a name of at most 14 bytes into the place's entry; false
// (nothing written) for a place outside 10..39.
bool StoreSavedPlace(char (*table)[kSavedPlaceNameSize], int place, const uint8_t* name);

// The saved-place list (4107) of length bytes into the table. The count is bounded by the
// records the bytes hold; records naming a place outside 10..39 are skipped. Returns the number
// of names stored (0 for a count of 0 or less, or a short message).
int ReadSavedPlaces(const uint8_t* packet, int length, char (*table)[kSavedPlaceNameSize]);

// The in-use mark of every return charm in the bag's 66 slots and the pet bag's 16 slots;
// withInstant also marks item 1007000008 in the bag.
void MarkReturnCharms(uint8_t mark, bool withInstant);

// The bytes of a received packet a reader may use: the receiver's count when it gives one,
// never more than the header declares.
int CharmPacketLength(const uint8_t* packet);

// Requests (a whole packet, header id 0).
struct CharmRequest {
    uint8_t bytes[6 + kPlaceRequestPayload] = {};
    int size = 0;
};
CharmRequest TeleportRequest(int charmSlot, int destination, bool premiumGrade);
// name: at most 14 bytes are sent, always followed by a zero within the 15.
CharmRequest PlaceRequest(uint16_t opcode, const char* name, int place);
