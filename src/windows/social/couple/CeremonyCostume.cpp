// The ceremony costume of a partner's own client: the server is told the costume is already
// worn (5724), and the first bag slot holding it is asked into equipment slot 11 (26).
#include "net/PacketFields.h"
#include "windows/social/couple/CoupleCommon.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/IFManager.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using namespace couple_detail;

namespace {

constexpr uint16_t kWornCostume = 5724;
constexpr uint16_t kItemMove = 26;
constexpr int kCostumeSlot = 11;

// The size argument is the number of payload bytes the caller appends afterwards: 0 for the bare
// 5724 message, 8 for the item move.
std::vector<uint8_t> Header(uint16_t id, uint16_t opcode, uint16_t size) {
    std::vector<uint8_t> b(packet_fields::kRequestHeaderSize);
    packet_fields::PutRequestHeader(b.data(), id, opcode, size);
    return b;
}

// The range is checked before the slot is read; a missing list or an empty slot counts as not
// holding the item.
bool Holds(ListCtrl* list, int slot, uint32_t item) {
    if (!list || slot < 0 || slot >= list->slotCount)
        return false;
    const ItemClass* o = AsItem(list->At(slot));
    return o && o->itemId == item;
}

}  // namespace

// The two steps are independent: after 5724 has gone out the bag is still searched.
void SendCeremonyCostume(uint32_t item) {
    if (Holds(SecondEquipList, kCostumeSlot, item)) {
        const auto& id = InterfaceWorld().ownId;
        Send(Header(static_cast<uint16_t>(id ? id() : 0), kWornCostume, 0));
    }
    for (int s = 0; s < kBagSlotTotal; ++s) {
        if (!Holds(BagList, s, item))
            continue;
        std::vector<uint8_t> b = Header(0, kItemMove, 8);
        // Byte 1 is the bag slot and byte 3 the equipment slot; from bag slot 5 the payload is 1,
        // 5, 0, 11, 1, 0, 0, 0.
        const uint8_t payload[8] = {1, static_cast<uint8_t>(s), 0, kCostumeSlot, 1, 0, 0, 0};
        b.insert(b.end(), payload, payload + 8);
        Send(b);
        LogLine("Wedding: costume %u from bag slot %d", item, s);
        // Stops at the first match, so a second copy in the bag sends no second move.
        return;
    }
}

bool OwnWearsItem(uint32_t item) {
    // A list that does not exist is passed over by the loop's own condition.
    for (ListCtrl* list : {EquipList, SecondEquipList})
        for (int s = 0; list && s < list->slotCount; ++s)
            if (Holds(list, s, item))
                return true;
    return false;
}
