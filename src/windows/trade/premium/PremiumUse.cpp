/*
 * Builds and sends the premium use request, and holds helpers for the bag, the answer's length and
 * one-argument texts. PremiumUsePacket turns the item-use arguments into bytes that
 * SendPremiumPacket hands to the manager's send link; without that link nothing is sent. The bag
 * is looked up anew on each call.
 */
#include "windows/trade/premium/PremiumUse.h"

#include <cstdio>
#include <cstring>

#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

std::vector<uint8_t> PremiumUsePacket(ItemUseArgs& args) {
    const uint8_t* block = args.Write();
    const int n = args.cursor;
    // Opcode and length go low byte first: a block of 300 bytes is written as 44, 1.
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(kPremiumUseOpcode),
                                static_cast<uint8_t>(kPremiumUseOpcode >> 8),
                                static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    out.insert(out.end(), block, block + n);
    return out;
}

void SendPremiumPacket(const std::vector<uint8_t>& bytes) {
    if (const auto& send = ManagerMessages().send)
        send(bytes.data(), static_cast<int>(bytes.size()));
}

void MaskBagItems(const uint64_t* ids, int count, uint8_t mask) {
    ListCtrl* bag = FindGrid(GridList::kBag);
    for (int i = 0; bag && i < kBagSlotCount; ++i) {
        auto* item = dynamic_cast<ItemClass*>(bag->At(i));
        if (!item)
            continue;
        for (int k = 0; k < count; ++k)
            if (item->itemId == ids[k])
                item->inUseMark = mask;
    }
}

bool BagSlotHolds(int slot) {
    ListCtrl* bag = FindGrid(GridList::kBag);
    return bag && slot >= 0 && slot < kBagSlotCount && bag->At(slot) != nullptr;
}

int PremiumPacketLength(const uint8_t* packet) {
    if (!packet)
        return 0;
    // Bytes 4 and 5 must be readable. With 10, 0 there the header declares 16 bytes; 12 received
    // gives 12, and an unknown length (0) falls back to 16.
    const int declared = 6 + (packet[4] | (packet[5] << 8));
    const int received = ReceivedPacketLength();
    return received > 0 && received < declared ? received : declared;
}

void FormatOneText(char* out, int size, const char* format, const char* arg) {
    if (!out || size <= 0)
        return;
    const char* f = format ? format : "";
    const char* at = std::strstr(f, "%s");
    // Filled only if the first '%' starts the "%s" and no other follows: "Use %s" is filled, "%d
    // of %s" is copied as it stands.
    if (at && !std::strchr(at + 2, '%') && std::strchr(f, '%') == at)
        std::snprintf(out, static_cast<size_t>(size), "%.*s%s%s", static_cast<int>(at - f), f,
                      arg ? arg : "", at + 2);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", f);
}
