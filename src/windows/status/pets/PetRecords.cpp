/*
 * Decodes pet bytes into the structures the pet windows use. The two Read functions take values
 * from fixed offsets and get no length, so the caller must hand them a whole record. An item
 * record goes on through ItemFromPetRecord, which makes the slot item and has ApplyPetItemDetails
 * fill it in. The summary records live in one static array that the pet windows and the look
 * change share.
 */
#include "windows/status/pets/PetRecords.h"

#include <cstring>

#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "windows/manager/IFManager.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

int PetPacketLength(const uint8_t* packet) {
    if (!packet)
        return 0;
    // The 16-bit length at bytes 4 and 5, low byte first, leaves out the 6 header bytes: 0x58 0x02
    // declares 600 + 6 = 606.
    const int declared = 6 + (packet[4] | packet[5] << 8);
    const int received = ReceivedPacketLength();
    return received > 0 && received < declared ? received : declared;
}

bool IsOwnPetId(int id) {
    const auto& f = InterfaceWorld().ownId;
    const int own = f ? f() : -1;
    if (own < 0)
        return false;
    // Own id 7 gives 40014 and 40015.
    const int first = 2 * own + 40000;
    return id == first || id == first + 1;
}

int32_t PetLearnedSkill(const PetInfo& p, int i) {
    if (i < 0 || i >= kPetLearnedSkills)
        return 0;
    return S32(p.statusBlock, 4 * i);
}

PetItemRecord PetItemRecord::Read(const uint8_t* p) {
    PetItemRecord r;
    r.serial = U64(p, 0);
    r.itemId = U64(p, 8);
    r.count = U16(p, 16);
    for (int i = 0; i < kPetOptionCodes; ++i)
        r.options[i] = S32(p, 20 + 4 * i);
    std::memcpy(r.timeLimit, p + 40, sizeof r.timeLimit);
    r.expiry = S32(p, 76);
    return r;
}

void ApplyPetItemDetails(ItemClass& item, const int32_t (&options)[kPetOptionCodes],
                         const uint8_t* timeLimit, int32_t expiry) {
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(timeLimit, kItemExtraInfoSize);
    if (item.itemId == kPetStoredValueItem) {
        // The price record: the value in the first two codes, its kind in the third.
        item.SetShopMask(static_cast<uint64_t>(static_cast<uint32_t>(options[0])) |
                         static_cast<uint64_t>(static_cast<uint32_t>(options[1])) << 32);
        item.priceKind = static_cast<uint32_t>(options[2]);
        item.SetTimeLimit(&extra);
    } else {
        int32_t c[kItemOptionSlots];
        for (int i = 0; i < kItemOptionSlots; ++i)
            c[i] = options[i];
        item.SetOption(c, &extra);
    }
    item.SetExpireTime(expiry);
}

ItemClass* ItemFromPetRecord(const PetItemRecord& r, int slot) {
    ItemClass* item = ItemClass::ItemClassFromId(r.itemId, r.serial, r.count,
                                                 static_cast<uint16_t>(slot));
    if (item)
        ApplyPetItemDetails(*item, r.options, r.timeLimit, r.expiry);
    return item;
}

PetSummaryRecord PetSummaryRecord::Read(const uint8_t* p) {
    PetSummaryRecord r;
    std::memcpy(r.name, p, 20);
    // A name may fill its 20 bytes without a terminator.
    r.name[20] = '\0';
    r.kind = static_cast<int8_t>(p[20]);
    r.grade = static_cast<int8_t>(p[21]);
    r.level = U16(p, 22);
    r.hp = S32(p, 24);
    for (int i = 0; i < kPetOptionCodes; ++i)
        r.options[i] = S32(p, 28 + 4 * i);
    r.experience = U64(p, 48);
    r.experienceMax = U64(p, 56);
    r.serial = U64(p, 64);
    return r;
}

PetSummaryRecord* PetSummaries() {
    // The records keep their contents while windows come and go.
    static PetSummaryRecord records[kPetSummarySlots];
    return records;
}
