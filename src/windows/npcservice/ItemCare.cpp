/*
 * Helpers for windows that take, lock or repair bag items: arithmetic on item ids, bag lookups,
 * system lines, and the packing and parsing of the lock service's packets. The bag is reached
 * through the global BagList, and sending and the own id through hooks, so a missing one gives
 * null, 0 or no action. Bag scans go through BagItem, which does the bounds checks. The Build
 * functions only fill the caller's buffer and return the length that Send needs, while ReadResult
 * turns a raw answer into checked fields.
 */
#include "windows/npcservice/ItemCare.h"

#include <cstdio>
#include <cstring>

#include "framework/MsgTable.h"
#include "net/PacketFields.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace item_care {

// The limit itself counts as a small id. For 120345 the remainder 20345 gives digit 2; for
// 2120000005 the remainder 20000005 gives 2 as well.
int StateDigit(uint64_t id) {
    return id > 2000000001ULL ? static_cast<int>((id % 100000000ULL) / 10000000ULL)
                              : static_cast<int>((id % 100000ULL) / 10000ULL);
}

// Digits other than 1 and 2 are left alone: 120345 becomes 100345, but 130345 stays.
uint64_t WithoutStateDigit(uint64_t id) {
    const int d = StateDigit(id);
    const uint64_t unit = id > 2000000001ULL ? 10000000ULL : 10000ULL;
    return d == 1 || d == 2 ? id - static_cast<uint64_t>(d) * unit : id;
}

uint64_t WithoutLockDigit(uint64_t id) {
    if (StateDigit(id) != 2)
        return id;
    return id - (id > 2000000001ULL ? 20000000ULL : 20000ULL);
}

ItemClass* BagItem(int slot) {
    if (!BagList || slot < 0 || slot >= kBagSlotTotal || slot >= BagList->slotCount)
        return nullptr;
    return AsItem(BagList->At(slot));
}

int BagSlotOfSerial(uint64_t serial) {
    for (int i = 0; i < kBagSlotTotal; ++i)
        if (ItemClass* item = BagItem(i); item && item->serial == serial)
            return i;
    return -1;
}

// Keeping goes by item id, not serial, so every bag item with a kept id retains its mark.
void ClearBagMasks(std::initializer_list<uint64_t> keep) {
    for (int i = 0; i < kBagSlotTotal; ++i) {
        ItemClass* item = BagItem(i);
        if (!item)
            continue;
        bool kept = false;
        for (uint64_t id : keep)
            kept = kept || item->itemId == id;
        if (!kept)
            item->inUseMark = 0;
    }
}

void Send(const uint8_t* packet, int n) {
    if (const auto& send = ManagerMessages().send)
        send(packet, n);
}

int OwnId() {
    const auto& f = InterfaceWorld().ownId;
    return f ? f() : 0;
}

void SysLine(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

void FormatLine(int text, int colour, std::initializer_list<TraceArg> args, int scratch) {
    // The text is built in a local buffer first, so an argument may point into the scratch text
    // without being overwritten while it is read.
    char line[MsgTable::kTextSize];
    FormatTraceText(MainTextTable().GetText(static_cast<uint32_t>(text)), args.begin(),
                    args.size(), line, sizeof line);
    std::snprintf(MainTextTable().GetText(static_cast<uint32_t>(scratch)), MsgTable::kTextSize,
                  "%s", line);
    SysLine(scratch, colour);
}

void PlainLine(const char* line, int colour) {
    std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                  line);
    SysLine(static_cast<int>(MsgTable::kScratchText2), colour);
}

}  // namespace item_care

namespace item_lock {

namespace {

using namespace packet_fields;

// The header (own id, opcode 222, the payload's length) and the kind byte.
int Begin(uint8_t* out, uint8_t kind, int payload) {
    PutLE(out, static_cast<uint16_t>(item_care::OwnId()), 2);
    PutLE(out + 2, kRequestOpcode, 2);
    // The payload counts the kind byte but not the six header bytes: the code ask passes 3 and
    // gets 9 back.
    PutLE(out + 4, static_cast<uint64_t>(payload), 2);
    out[6] = kind;
    return 6 + payload;
}

}  // namespace

int BuildCodeAsk(uint8_t* out, uint16_t unlockItemSlot) {
    const int n = Begin(out, 1, 3);
    PutLE(out + 7, unlockItemSlot, 2);
    return n;
}

int BuildCancel(uint8_t* out) {
    return Begin(out, 2, 1);
}

int BuildLock(uint8_t* out, const Entry* entries, int count) {
    if (count < 0)
        count = 0;
    if (count > kMaxEntries)
        count = kMaxEntries;
    // Two entries make a payload of 39 and 45 bytes in all; five make 99, which is
    // kMaxRequestSize.
    const int n = Begin(out, 3, 3 + 18 * count);
    PutLE(out + 7, static_cast<uint16_t>(count), 2);
    for (int i = 0; i < count; ++i) {
        uint8_t* e = out + 9 + 18 * i;
        PutLE(e, entries[i].itemId, 8);
        PutLE(e + 8, entries[i].serial, 8);
        PutLE(e + 16, entries[i].bagSlot, 2);
    }
    return n;
}

int BuildCode(uint8_t* out, const char* code6, uint16_t itemSlot, uint16_t unlockSlot) {
    const int n = Begin(out, 4, 11);
    // Exactly six bytes are copied, without a terminator, so code6 must hold at least six.
    std::memcpy(out + 7, code6, kCodeSize);
    PutLE(out + 13, itemSlot, 2);
    PutLE(out + 15, unlockSlot, 2);
    return n;
}

// After false, out may already hold the kind and code, so callers must go by the return value.
bool ReadResult(const uint8_t* p, int length, Result* out) {
    using packet_fields::U16;
    using packet_fields::U32;
    using packet_fields::U64;
    *out = Result{};
    if (!p || length < 6 + 5 || U16(p, 2) != kResultOpcode)
        return false;
    out->kind = p[6];
    out->code = U32(p, 7);
    // A refusal is still a valid answer: true comes back with its code, and the item fields stay
    // zero.
    if (out->code != kSuccess)
        return true;
    if (out->kind == 3) {
        if (length < 6 + 7)
            return false;
        // Read as signed, so 0xFFFF becomes -1 and is refused below.
        const int n = static_cast<int16_t>(U16(p, 11));
        // The answer names at most the five items sent, each entry whole in the packet.
        if (n < 0 || n > kMaxEntries || length < 6 + 7 + 16 * n)
            return false;
        out->count = n;
        for (int i = 0; i < n; ++i) {
            out->ids[i] = U64(p, 13 + 16 * i);
            out->serials[i] = U64(p, 21 + 16 * i);
        }
    } else if (out->kind == 4) {
        if (length < 6 + 5 + 18)
            return false;
        out->itemId = U64(p, 11);
        out->serial = U64(p, 19);
        out->unlockSlot = U16(p, 27);
    }
    return true;
}

}  // namespace item_lock
