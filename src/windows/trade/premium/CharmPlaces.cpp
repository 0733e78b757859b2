/*
 * Holds the rules the two charm windows share: which items are return charms, how place numbers
 * map to table entries, and how the charm packets are laid out. Incoming lists are cut to the
 * bytes that arrived and copied name by name into the caller's table. Outgoing requests are built
 * in a zeroed fixed buffer, so fields not written, the header id among them, stay 0. The flags are
 * plain globals that other code sets and ClearCharmFlags resets together.
 */
#include "windows/trade/premium/CharmPlaces.h"

#include <cstring>

#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

uint8_t CharmSaveFlag = 0;
uint8_t CharmWarpFlag = 0;

namespace {

constexpr uint64_t kReturnCharms[] = {1007000002, 1007000003, 1007000020, 1007000021,
                                      1007000023, 1700001,    1700002,    1700003};
constexpr uint64_t kInstantCharm = 1007000008;

using namespace packet_fields;

// Stops at the smaller of the given slot count and the list's own count. A null list, an empty
// slot or an item that is not a charm is passed over without change.
void MarkList(ListCtrl* list, int slots, uint8_t mark, bool withInstant) {
    for (int s = 0; list && s < slots && s < list->slotCount; ++s)
        if (auto* item = dynamic_cast<ItemClass*>(list->At(s));
            item && IsReturnCharm(item->itemId, withInstant))
            item->inUseMark = mark;
}

}  // namespace

void ClearCharmFlags() {
    CharmSaveFlag = 0;
    CharmDeadFlag = 0;
    CharmWarpFlag = 0;
}

bool IsReturnCharm(uint64_t id, bool withInstant) {
    if (withInstant && id == kInstantCharm)
        return true;
    for (uint64_t c : kReturnCharms)
        if (c == id)
            return true;
    return false;
}

// Place 10 gives entry 0, and place 39 gives entry 29.
int SavedPlaceEntry(int place) {
    return place >= kFirstSavedPlace && place <= kLastSavedPlace ? place - kFirstSavedPlace : -1;
}

bool StoreSavedPlace(char (*table)[kSavedPlaceNameSize], int place, const uint8_t* name) {
    const int entry = SavedPlaceEntry(place);
    if (entry < 0 || !table)
        return false;
    char* out = table[entry];
    // The whole entry is wiped first, so a short name leaves no tail of a longer one. As the copy
    // stops at 14 bytes, the last byte stays zero and ends the string.
    std::memset(out, 0, kSavedPlaceNameSize);
    for (int i = 0; i < kSavedPlaceNameMax && name[i] != 0; ++i)
        out[i] = static_cast<char>(name[i]);
    return true;
}

int ReadSavedPlaces(const uint8_t* p, int length, char (*table)[kSavedPlaceNameSize]) {
    if (!p || length < kSavedPlacesHeaderSize)
        return 0;
    // The count is read as signed, so 0xFFFF becomes -1 and the loop does not run.
    const int count = static_cast<int16_t>(U16(p, 6));
    // Only whole records count: 80 bytes give (80 - 8) / 33 = 2, so a message claiming five
    // records still has just two read.
    const int held = (length - kSavedPlacesHeaderSize) / kSavedPlaceRecordSize;
    int stored = 0;
    for (int k = 0; k < count && k < held; ++k) {
        const uint8_t* r = p + kSavedPlacesHeaderSize + k * kSavedPlaceRecordSize;
        if (StoreSavedPlace(table, static_cast<int16_t>(U16(r, 0)), r + 2))
            ++stored;
    }
    return stored;
}

void MarkReturnCharms(uint8_t mark, bool withInstant) {
    MarkList(BagList, kBagSlotTotal, mark, withInstant);
    // The pet bag never holds the instant charm's mark.
    MarkList(FindGrid(GridList::kPetInventory), kPetInventorySlotTotal, mark, false);
}

// Three 16-bit fields follow the 6-byte header, which makes 12 bytes to send although the buffer
// holds 23.
CharmRequest TeleportRequest(int charmSlot, int destination, bool premiumGrade) {
    CharmRequest r;
    Put16(r.bytes, 2, CharmOpcode::kTeleport);
    Put16(r.bytes, 4, kTeleportPayload);
    Put16(r.bytes, 6, charmSlot);
    Put16(r.bytes, 8, destination);
    Put16(r.bytes, 10, premiumGrade ? 1 : 0);
    r.size = 6 + kTeleportPayload;
    return r;
}

// A null name sends 15 zero bytes. The name field starts at 6 and the place number follows at 21,
// giving 23 bytes in all.
CharmRequest PlaceRequest(uint16_t opcode, const char* name, int place) {
    CharmRequest r;
    Put16(r.bytes, 2, opcode);
    Put16(r.bytes, 4, kPlaceRequestPayload);
    for (int i = 0; name && i < kSavedPlaceNameMax && name[i] != 0; ++i)
        r.bytes[6 + i] = static_cast<uint8_t>(name[i]);
    Put16(r.bytes, 6 + kSavedPlaceNameSize, place);
    r.size = 6 + kPlaceRequestPayload;
    return r;
}

// A declared payload of 41 gives 47 bytes; if 40 were received the answer is 40, and with no
// receive count it is 47.
int CharmPacketLength(const uint8_t* packet) {
    if (!packet)
        return 0;
    const int declared = 6 + U16(packet, 4);
    const int received = ReceivedPacketLength();
    return received > 0 && received < declared ? received : declared;
}
